/*
 * Builds the do-not-show warning dialog: one word-wrapped plain-text label per paragraph, an
 * optional link, the check box and a lone OK button. The caller reads the check box after the
 * dialog ends and decides whether to store the flag.
 */
#include "gui/widgets/DoNotShowWarningDialog.h"

#include "gui/widgets/HyperlinkLabel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::gui {

DoNotShowWarningDialog::DoNotShowWarningDialog(DoNotShowWarning warning, QWidget* parent)
    : QDialog(parent), warning_(std::move(warning))
{
    setWindowTitle(warning_.title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    for (const QString& paragraph : warning_.paragraphs) {
        auto* label = new QLabel(paragraph, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The link needs both text and address; otherwise link_ stays null, which is what Link()
    // reports.
    if (!warning_.linkText.isEmpty() && !warning_.linkAddress.isEmpty()) {
        link_ = new HyperlinkLabel(warning_.linkText, warning_.linkAddress, this);
        layout->addWidget(link_);
    }
    doNotShow_ = new QCheckBox(QString::fromLatin1(kDoNotShowAgainText), this);
    layout->addWidget(doNotShow_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Only accepted is wired, so Escape or the title bar's close goes through QDialog's reject and
    // leaves the result Rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool DoNotShowWarningDialog::DoNotShowAgain() const
{
    return doNotShow_->isChecked();
}

void DoNotShowWarningDialog::SetDoNotShowAgain(bool on)
{
    doNotShow_->setChecked(on);
}

}  // namespace qm::gui
