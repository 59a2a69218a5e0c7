#pragma once
// The bridge from the monitor engine's worker threads to the window's thread: every observer
// call is re-posted, with its values, to the thread of a context object and handed there to
// the window's own observer. A call never waits for the window.
//
// Status texts and the displayed table only matter in their newest state: while one is still
// waiting to be delivered a newer value replaces it, so a busy engine cannot flood the
// window's event queue. Everything else (graph feeds, messages, notices) is delivered once
// per call, in order.

#include "monitor/MonitorObserver.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace qm::gui {

class QueuedMonitorObserver final : public MonitorObserver {
public:
    // target is called on context's thread only. Calls still queued when context is destroyed
    // are dropped. target must live as long as context, and context as long as anyone calls
    // this observer (the engine is stopped before its window goes).
    QueuedMonitorObserver(QObject& context, MonitorObserver& target);
    ~QueuedMonitorObserver() override;
    QueuedMonitorObserver(const QueuedMonitorObserver&) = delete;
    QueuedMonitorObserver& operator=(const QueuedMonitorObserver&) = delete;

    void SetPane1Text(std::string text) override;
    void SetPane2Text(std::string text) override;
    void ReportInsufficientRights() override;
    void SetRecordingText(std::string text) override;
    void SetRecordingTimeText(std::string text) override;
    void UpdateViewingStatus(std::string text) override;
    void SetSessionsText(std::string text) override;
    void SetTotalBandwidthText(std::string text) override;
    void DiskUsageCheck() override;
    void OfferQuickConnectSave() override;
    void FilterMatchPaused(std::string text) override;
    void AutoBackupNotice(std::string text) override;
    void ShowMessage(std::string text, MonitorMessageKind kind) override;
    void OfferHostKeyForget(HostKeyRefusal refusal) override;
    void UnitShown(FirewallIdentity identity) override;
    void GraphFed(const GraphFeedResult& feed, bool clearGraphs) override;
    void NewerVersionOffered(UpdateOffer offer) override;
    void AlertMarksChanged(AlertMarks marks) override;
    void TableDisplayed(std::shared_ptr<const DisplayTable> table) override;
    void PollDisplayed(DisplayedPoll poll) override;

private:
    // The newest value of one kind waiting for delivery.
    template <typename Value>
    class Latest;

    // Runs call on the context's thread.
    void Post(std::function<void()> call);

    template <typename Value>
    void PostLatest(const std::shared_ptr<Latest<Value>>& slot, Value value, void (MonitorObserver::*deliver)(Value));

    QObject& context_;
    MonitorObserver& target_;
    // Shared with the queued calls, which may run after this observer has gone.
    std::shared_ptr<Latest<std::string>> pane1_, pane2_, recording_, recordingTime_, viewing_, sessions_, bandwidth_;
    std::shared_ptr<Latest<std::shared_ptr<const DisplayTable>>> table_;
};

}  // namespace qm::gui
