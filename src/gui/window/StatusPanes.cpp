/*
 * Creates one status-bar label per entry of kStatusPaneWidths and gives index-checked access to
 * their texts.
 */
#include "gui/window/StatusPanes.h"

#include <QLabel>
#include <QStatusBar>

namespace qm::gui {

StatusPanes::StatusPanes(QStatusBar& bar)
{
    for (std::size_t pane = 0; pane < panes_.size(); ++pane) {
        auto* label = new QLabel(&bar);
        label->setTextFormat(Qt::PlainText);  // texts carry firewall names
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        const int width = kStatusPaneWidths[pane];
        // A positive width makes a permanent pane at the bar's right; 0 makes a normal widget with
        // stretch 1 that takes the leftover space, at least 100 px.
        if (width > 0) {
            // At least the width the texts were written for; wider fonts get more.
            label->setMinimumWidth(width);
            bar.addPermanentWidget(label, 0);
        } else {
            label->setMinimumWidth(100);
            bar.addWidget(label, 1);
        }
        panes_[pane] = label;
    }
}

void StatusPanes::SetText(int pane, const QString& text)
{
    // An out-of-range pane is ignored rather than indexed, and Text returns an empty string for
    // one.
    if (pane < 0 || pane >= static_cast<int>(panes_.size())) return;
    panes_[static_cast<std::size_t>(pane)]->setText(text);
}

QString StatusPanes::Text(int pane) const
{
    if (pane < 0 || pane >= static_cast<int>(panes_.size())) return {};
    return panes_[static_cast<std::size_t>(pane)]->text();
}

}  // namespace qm::gui
