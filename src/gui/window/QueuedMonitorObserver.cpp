/*
 * Relays monitor engine observer calls to the thread of a context object by posting each one as a
 * queued lambda, which then calls the window's observer. Status texts and the displayed table go
 * through a Latest slot per kind, shared with the posted lambdas. The first Store into an empty
 * slot posts one delivery, later Stores only replace the waiting value, and the delivery takes
 * whatever is newest. All other calls capture their arguments by value and post one delivery each,
 * which the event queue runs in posting order.
 */
#include "gui/window/QueuedMonitorObserver.h"

#include <QMetaObject>

#include <mutex>
#include <optional>
#include <utility>

namespace qm::gui {

// An empty optional means no delivery is queued. A held value means one delivery is queued and
// will take it. The mutex is needed because Store runs on engine threads while Take runs on the
// context's thread.
template <typename Value>
class QueuedMonitorObserver::Latest {
public:
    // Keeps value as the newest; true when no delivery is pending yet (the caller posts one).
    bool Store(Value value)
    {
        std::lock_guard lock(mutex_);
        // The emptiness test and the write happen under one lock, so when two Stores race, only
        // one of them sees the slot empty and posts.
        const bool idle = !value_.has_value();
        value_ = std::move(value);
        return idle;
    }
    Value Take()
    {
        std::lock_guard lock(mutex_);
        // Take runs only from the delivery that PostLatest posts after finding the slot empty, so
        // a value is present here. Resetting the slot lets the next Store post a fresh delivery.
        Value value = std::move(*value_);
        value_.reset();
        return value;
    }

private:
    std::mutex mutex_;
    std::optional<Value> value_;
};

QueuedMonitorObserver::QueuedMonitorObserver(QObject& context, MonitorObserver& target)
    : context_(context),
      target_(target),
      pane1_(std::make_shared<Latest<std::string>>()),
      pane2_(std::make_shared<Latest<std::string>>()),
      recording_(std::make_shared<Latest<std::string>>()),
      recordingTime_(std::make_shared<Latest<std::string>>()),
      viewing_(std::make_shared<Latest<std::string>>()),
      sessions_(std::make_shared<Latest<std::string>>()),
      bandwidth_(std::make_shared<Latest<std::string>>()),
      table_(std::make_shared<Latest<std::shared_ptr<const DisplayTable>>>())
{
}

QueuedMonitorObserver::~QueuedMonitorObserver() = default;

void QueuedMonitorObserver::Post(std::function<void()> call)
{
    // The call returns at once. The lambda runs later from the context's event loop.
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

template <typename Value>
void QueuedMonitorObserver::PostLatest(const std::shared_ptr<Latest<Value>>& slot, Value value,
                                       void (MonitorObserver::*deliver)(Value))
{
    // Three SetSessionsText calls "10", "11" and "12" made before the window's queue runs: the
    // first Store returns true and posts, the other two return false and only overwrite, and the
    // single delivery hands over "12".
    if (!slot->Store(std::move(value))) return;  // the pending delivery takes the new value
    MonitorObserver* target = &target_;
    // The slot is captured as a shared_ptr copy, so it stays alive even if this observer is
    // destroyed before the delivery runs. The member pointer is called virtually and reaches the
    // target's override.
    Post([slot, target, deliver] { (target->*deliver)(slot->Take()); });
}

void QueuedMonitorObserver::SetPane1Text(std::string text)
{
    PostLatest(pane1_, std::move(text), &MonitorObserver::SetPane1Text);
}

void QueuedMonitorObserver::SetPane2Text(std::string text)
{
    PostLatest(pane2_, std::move(text), &MonitorObserver::SetPane2Text);
}

void QueuedMonitorObserver::SetRecordingText(std::string text)
{
    PostLatest(recording_, std::move(text), &MonitorObserver::SetRecordingText);
}

void QueuedMonitorObserver::SetRecordingTimeText(std::string text)
{
    PostLatest(recordingTime_, std::move(text), &MonitorObserver::SetRecordingTimeText);
}

void QueuedMonitorObserver::UpdateViewingStatus(std::string text)
{
    PostLatest(viewing_, std::move(text), &MonitorObserver::UpdateViewingStatus);
}

void QueuedMonitorObserver::SetSessionsText(std::string text)
{
    PostLatest(sessions_, std::move(text), &MonitorObserver::SetSessionsText);
}

void QueuedMonitorObserver::SetTotalBandwidthText(std::string text)
{
    PostLatest(bandwidth_, std::move(text), &MonitorObserver::SetTotalBandwidthText);
}

void QueuedMonitorObserver::TableDisplayed(std::shared_ptr<const DisplayTable> table)
{
    PostLatest(table_, std::move(table), &MonitorObserver::TableDisplayed);
}

void QueuedMonitorObserver::ReportInsufficientRights()
{
    Post([target = &target_] { target->ReportInsufficientRights(); });
}

void QueuedMonitorObserver::DiskUsageCheck()
{
    Post([target = &target_] { target->DiskUsageCheck(); });
}

void QueuedMonitorObserver::OfferQuickConnectSave()
{
    Post([target = &target_] { target->OfferQuickConnectSave(); });
}

void QueuedMonitorObserver::FilterMatchPaused(std::string text)
{
    // The lambda is mutable so the captured text can be moved out again when it is delivered.
    Post([target = &target_, text = std::move(text)]() mutable { target->FilterMatchPaused(std::move(text)); });
}

void QueuedMonitorObserver::AutoBackupNotice(std::string text)
{
    Post([target = &target_, text = std::move(text)]() mutable { target->AutoBackupNotice(std::move(text)); });
}

void QueuedMonitorObserver::ShowMessage(std::string text, MonitorMessageKind kind)
{
    Post([target = &target_, text = std::move(text), kind]() mutable { target->ShowMessage(std::move(text), kind); });
}

void QueuedMonitorObserver::OfferHostKeyForget(HostKeyRefusal refusal)
{
    Post([target = &target_, refusal = std::move(refusal)]() mutable {
        target->OfferHostKeyForget(std::move(refusal));
    });
}

void QueuedMonitorObserver::UnitShown(FirewallIdentity identity)
{
    Post([target = &target_, identity = std::move(identity)]() mutable { target->UnitShown(std::move(identity)); });
}

void QueuedMonitorObserver::GraphFed(const GraphFeedResult& feed, bool clearGraphs)
{
    // Every feed is a point on the graphs: none may be dropped.
    Post([target = &target_, feed, clearGraphs] { target->GraphFed(feed, clearGraphs); });
}

void QueuedMonitorObserver::NewerVersionOffered(UpdateOffer offer)
{
    Post([target = &target_, offer = std::move(offer)]() mutable { target->NewerVersionOffered(std::move(offer)); });
}

void QueuedMonitorObserver::AlertMarksChanged(AlertMarks marks)
{
    Post([target = &target_, marks] { target->AlertMarksChanged(marks); });
}

void QueuedMonitorObserver::PollDisplayed(DisplayedPoll poll)
{
    Post([target = &target_, poll = std::move(poll)]() mutable { target->PollDisplayed(std::move(poll)); });
}

}  // namespace qm::gui
