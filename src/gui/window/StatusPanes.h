#pragma once
// The four panes of the main window's status bar: recording (stretches), refresh countdown
// and login progress, connection state and reconnect countdown, recording time.

#include <QString>

#include <array>

class QLabel;
class QStatusBar;

namespace qm::gui {

inline constexpr std::array<int, 4> kStatusPaneWidths{0, 105, 115, 270};  // 0: stretches

class StatusPanes {
public:
    // Adds the panes to the status bar, which owns them.
    explicit StatusPanes(QStatusBar& bar);

    void SetText(int pane, const QString& text);
    QString Text(int pane) const;
    QLabel* Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

private:
    std::array<QLabel*, 4> panes_{};
};

}  // namespace qm::gui
