#pragma once
// LIVE, REPLAY or PAUSED beside the focus time: whether the table and graphs show the
// firewall as it is now, recorded data, or a held moment, readable at a glance.

#include <QLabel>
#include <QString>

#include <cstdint>

namespace qm::gui {

enum class ViewState { Idle, Live, Replay, Paused };

// What the view shows. Live: connected, not paused, and the record shown is fresh (at most
// two record intervals and a few seconds old, so a slow build does not flicker to REPLAY);
// paused: held; replay: any other record shown; idle: nothing shown and no connection.
ViewState ViewStateOf(bool paused, bool connected, std::int64_t focusTime, std::int64_t now,
                      std::int32_t recordIntervalSeconds);

QString ViewStateText(ViewState state);

class ViewStateBadge : public QLabel {
    Q_OBJECT

public:
    explicit ViewStateBadge(QWidget* parent = nullptr);

    void Show(ViewState state);
    ViewState State() const { return state_; }

private:
    ViewState state_ = ViewState::Idle;
};

}  // namespace qm::gui
