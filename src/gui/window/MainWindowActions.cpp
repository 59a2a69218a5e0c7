// The main window's keyboard actions, Disconnect, the one-off view of a clicked graph point
// and the LIVE / REPLAY / PAUSED badge.

#include "gui/window/MainWindow.h"

#include "gui/graph/GraphFeedApply.h"
#include "gui/graph/PushGraph.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/widgets/MessageBox.h"
#include "gui/window/ConnectionFields.h"
#include "gui/window/EngineWorker.h"
#include "gui/window/ReplayControls.h"
#include "gui/window/StatusPanes.h"
#include "gui/window/TimeTexts.h"
#include "gui/window/ViewStateBadge.h"
#include "gui/window/WindowTexts.h"
#include "recording/ReplayNavigator.h"

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace qm::gui {

using namespace window_text;

namespace {

constexpr const char* kPauseMenuText = "Pause";
constexpr const char* kPlayMenuText = "Play";
constexpr const char* kDisconnectedText = " Disconnected";

}  // namespace

void MainWindow::AddKeyboardActions(QMenu& /*file*/, QMenu& view, QMenu& connections, QMenu& filters)
{
    const auto add = [this](QMenu& menu, const char* text, const QKeySequence& keys, auto slot) {
        QAction* action = menu.addAction(QString::fromLatin1(text), this, slot);
        action->setShortcut(keys);
        shortcutActions_.append(action);
        return action;
    };
    view.addSeparator();
    // One key for both buttons: it does what the enabled one of PLAY and PAUSE would.
    playPauseAction_ = add(view, kPauseMenuText, QKeySequence(Qt::CTRL | Qt::Key_P), [this] { TogglePlay(); });
    add(view, "Reset to the Newest Data", QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        if (replay_->ResetButton()->isEnabled()) ResetClicked();
    });
    connections.addSeparator();
    disconnectAction_ = add(connections, "Disconnect", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { Disconnect(); });
    disconnectAction_->setEnabled(false);
    filters.addSeparator();
    add(filters, "Find in Session Table", QKeySequence::Find, [this] { table_->FocusFind(); });
}

QList<QAction*> MainWindow::ShortcutActions() const
{
    return shortcutActions_;
}

void MainWindow::TogglePlay()
{
    if (replay_->PauseButton()->isEnabled()) PauseClicked();
    else if (replay_->PlayButton()->isEnabled()) PlayClicked();
}

void MainWindow::UpdateViewState()
{
    const bool paused = engine_->Navigator().Paused();
    const ViewState state = ViewStateOf(paused, engine_->Connected(), shownFocusTime_,
                                        QDateTime::currentSecsSinceEpoch(), profile_.recordInterval);
    if (state != viewBadge_->State()) viewBadge_->Show(state);
    if (playPauseAction_ != nullptr)
        playPauseAction_->setText(QString::fromLatin1(replay_->Playing() ? kPauseMenuText : kPlayMenuText));
    // The mark of a clicked point stays while the view holds it.
    if (!paused)
        for (PushGraph* graph : {inbound_, outbound_})
            if (graph->ViewedTime() != 0) graph->SetViewedTime(0);
}

void MainWindow::ShowIdleTexts()
{
    for (QLineEdit* field : {unitName_, unitAddress_, model_, firmware_, progress_, sessions_, bandwidth_})
        field->clear();
    for (int pane = 0; pane < 3; ++pane) panes_->SetText(pane, QString());
    shownFocusTime_ = 0;
    focusTime_->setText(FieldTimeText(0));
    for (PushGraph* graph : {inbound_, outbound_}) {
        graph->ClearPoints();
        graph->SetUpdateLabel(UpdateLabelText(0));
    }
    SetGraphTitles(*inbound_, *outbound_, GraphTitlesFor(global_, profile_.IsFortiGate()));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    idleAfterFailedConnect_ = true;
    UpdateViewState();
}

void MainWindow::Disconnect()
{
    // Also while the connection is lost: Disconnect stops the automatic reconnect.
    if (exiting_ || connecting_ || !disconnectAction_->isEnabled()) return;
    disconnectAction_->setEnabled(false);
    // The poll that runs ends first: off the window's thread.
    engineWorker_->Run([this] {
        engine_->Disconnect();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!exiting_) {
                    panes_->SetText(1, QString());
                    panes_->SetText(2, QString::fromLatin1(kDisconnectedText));
                    setWindowTitle(QString::fromLatin1(kWindowTitle));
                    identityPending_ = false;  // About goes on naming the unit last identified
                    UpdateViewState();
                }
                emit DisconnectFinished();
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::OpenTimePoint(std::int64_t focusTime)
{
    // Both graphs' clicks are answered by this one view.
    inbound_->TakeClickedTime();
    outbound_->TakeClickedTime();
    if (focusTime == 0 || exiting_ || showingTimePoint_) return;
    const bool wasPlaying = replay_->Playing();
    engine_->Pause();
    replay_->SetPlaying(false);
    UpdateViewState();
    const std::int64_t shown = focusTime + static_cast<std::int64_t>(timeZoneOffset_) * 3600;
    MessageSpec question = QuestionMessage(QString::fromLatin1(kOpenTimePointQuestion).arg(QuestionTimeText(shown)));
    question.buttons = MessageButtons::OkCancel;
    if (messages_->Ask(this, question) != MessageResult::Ok) {
        TimePointDone(false, wasPlaying);
        return;
    }
    const TimePointFile target = PathForTimePoint(engine_->Navigator().CurrentRecordFile(),
                                                  static_cast<std::time_t>(focusTime), timeZoneOffset_);
    if (!target.Ok()) {
        messages_->Open(this, ErrorMessage(QString::fromStdString(target.error)));  // the view stays paused
        emit TimePointShown(false);
        return;
    }
    // A million sessions take a while to read: off the window's thread. The engine reports a
    // file it cannot read (rotated away, damaged) itself.
    showingTimePoint_ = true;
    fileWorker_->Run([this, file = target.file, focusTime, wasPlaying] {
        const bool shownOnce = engine_->ShowRecordOnce(file);
        QMetaObject::invokeMethod(
            this,
            [this, shownOnce, focusTime, wasPlaying] {
                showingTimePoint_ = false;
                if (shownOnce && !exiting_)
                    for (PushGraph* graph : {inbound_, outbound_}) graph->SetViewedTime(focusTime);
                TimePointDone(shownOnce, wasPlaying);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::TimePointDone(bool shown, bool wasPlaying)
{
    // Not shown: the view goes on as before the click.
    if (!shown && wasPlaying && !exiting_) {
        engine_->Play();
        replay_->SetPlaying(true);
    }
    UpdateViewState();
    emit TimePointShown(shown);
}

}  // namespace qm::gui
