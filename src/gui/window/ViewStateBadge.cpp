/*
 * Decides from the pause flag, the connection and the age of the shown record whether the view is
 * idle, live, replaying or paused, and shows that state as a fixed-width coloured label. LookOf
 * maps each state to its word and background colour, and ViewStateText and Show both use it.
 */
#include "gui/window/ViewStateBadge.h"

#include <QFontMetrics>

#include <algorithm>

namespace qm::gui {

namespace {

// Added to the freshness window so that a record arriving a little late does not turn LIVE into
// REPLAY.
constexpr std::int64_t kLiveSlackSeconds = 5;

struct BadgeLook {
    const char* text;
    const char* background;
};

BadgeLook LookOf(ViewState state)
{
    switch (state) {
    case ViewState::Live: return {"LIVE", "#1b8a2e"};
    case ViewState::Replay: return {"REPLAY", "#1f5fbf"};
    case ViewState::Paused: return {"PAUSED", "#c26a00"};
    case ViewState::Idle: break;
    }
    // Idle, and any value outside the enum, fall through to the grey IDLE look.
    return {"IDLE", "#7a7a7a"};
}

}  // namespace

ViewState ViewStateOf(bool paused, bool connected, std::int64_t focusTime, std::int64_t now,
                      std::int32_t recordIntervalSeconds)
{
    // With no record shown yet, a connection counts as live or paused; without one the view is
    // idle.
    if (focusTime == 0) return connected ? (paused ? ViewState::Paused : ViewState::Live) : ViewState::Idle;
    if (paused) return ViewState::Paused;
    // For example, a 10 s record interval gives 2*10+5 = 25 s. An interval of 0 or less counts as
    // 1 s, giving 7 s.
    const std::int64_t fresh = 2 * std::max<std::int64_t>(recordIntervalSeconds, 1) + kLiveSlackSeconds;
    // With 25 s of freshness, a record 25 s old is still LIVE and one 26 s old is REPLAY; a focus
    // time in the future has a negative age and also counts as fresh.
    if (connected && now - focusTime <= fresh) return ViewState::Live;
    return ViewState::Replay;
}

QString ViewStateText(ViewState state)
{
    return QString::fromLatin1(LookOf(state).text);
}

ViewStateBadge::ViewStateBadge(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Room for the longest word, so the badge never changes size.
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const ViewState state : {ViewState::Idle, ViewState::Live, ViewState::Replay, ViewState::Paused})
        widest = std::max(widest, metrics.horizontalAdvance(ViewStateText(state)));
    // The extra 16 px cover the 4 px left and right padding that Show's style sheet adds.
    setFixedWidth(widest + 16);
    // Sets the text, colour and tooltip through the same path that later changes use.
    Show(ViewState::Idle);
}

void ViewStateBadge::Show(ViewState state)
{
    state_ = state;
    const BadgeLook look = LookOf(state);
    setText(QString::fromLatin1(look.text));
    setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 3px; padding: 1px 4px; }")
                      .arg(QString::fromLatin1(look.background)));
    setToolTip(state == ViewState::Live     ? QStringLiteral("Showing the firewall's newest poll")
               : state == ViewState::Replay ? QStringLiteral("Showing recorded data")
               : state == ViewState::Paused ? QStringLiteral("The view is held: PLAY goes on")
                                            : QStringLiteral("Nothing shown yet: Connect or open recorded data"));
}

}  // namespace qm::gui
