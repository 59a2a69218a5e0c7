/*
 * Forwards each notification through Both, which calls the second observer with fresh copies of
 * the arguments and only then hands the originals on to the front end, which may take them by
 * move. Each override differs only in the member it names. GraphFed is written out because it
 * takes the feed by const reference and the same object can go to both. A new MonitorObserver
 * notification needs its own override here, or the tee keeps the empty default and neither
 * observer hears it.
 */
#pragma once
// Hands every notification of the monitor to two observers, so that a second listener (the
// metrics) can sit beside the front end. The second hears it first, so that whatever the
// front end shows is already counted; it gets its own copy of the texts.

#include "monitor/MonitorObserver.h"

namespace qm {

// first_ is required and second_ optional. The tee owns neither, so the observers' lifetimes
// govern the tee's.
class MonitorObserverTee : public MonitorObserver {
public:
    // second may be null; both must outlive the tee.
    MonitorObserverTee(MonitorObserver& first, MonitorObserver* second) : first_(first), second_(second) {}

    void SetPane1Text(std::string text) override { Both(&MonitorObserver::SetPane1Text, std::move(text)); }
    void SetPane2Text(std::string text) override { Both(&MonitorObserver::SetPane2Text, std::move(text)); }
    void ReportInsufficientRights() override { Both(&MonitorObserver::ReportInsufficientRights); }
    void SetRecordingText(std::string text) override { Both(&MonitorObserver::SetRecordingText, std::move(text)); }
    void SetRecordingTimeText(std::string text) override
    {
        Both(&MonitorObserver::SetRecordingTimeText, std::move(text));
    }
    void UpdateViewingStatus(std::string text) override { Both(&MonitorObserver::UpdateViewingStatus, std::move(text)); }
    void SetSessionsText(std::string text) override { Both(&MonitorObserver::SetSessionsText, std::move(text)); }
    void SetTotalBandwidthText(std::string text) override
    {
        Both(&MonitorObserver::SetTotalBandwidthText, std::move(text));
    }
    void DiskUsageCheck() override { Both(&MonitorObserver::DiskUsageCheck); }
    void OfferQuickConnectSave() override { Both(&MonitorObserver::OfferQuickConnectSave); }
    void FilterMatchPaused(std::string text) override { Both(&MonitorObserver::FilterMatchPaused, std::move(text)); }
    void AutoBackupNotice(std::string text) override { Both(&MonitorObserver::AutoBackupNotice, std::move(text)); }
    void ShowMessage(std::string text, MonitorMessageKind kind) override
    {
        Both(&MonitorObserver::ShowMessage, std::move(text), kind);
    }
    void UnitShown(FirewallIdentity identity) override { Both(&MonitorObserver::UnitShown, std::move(identity)); }
    void GraphFed(const GraphFeedResult& feed, bool clearGraphs) override
    {
        // No copy is made here: both observers read the same feed object, the second first.
        if (second_ != nullptr) second_->GraphFed(feed, clearGraphs);
        first_.GraphFed(feed, clearGraphs);
    }
    void NewerVersionOffered(UpdateOffer offer) override { Both(&MonitorObserver::NewerVersionOffered, std::move(offer)); }
    void AlertMarksChanged(AlertMarks marks) override { Both(&MonitorObserver::AlertMarksChanged, marks); }
    void TableDisplayed(std::shared_ptr<const DisplayTable> table) override
    {
        Both(&MonitorObserver::TableDisplayed, std::move(table));
    }
    void PollDisplayed(DisplayedPoll poll) override { Both(&MonitorObserver::PollDisplayed, std::move(poll)); }
    void OfferHostKeyForget(HostKeyRefusal refusal) override
    {
        Both(&MonitorObserver::OfferHostKeyForget, std::move(refusal));
    }
    void RecordingFailed(std::string reason, std::int64_t failures) override
    {
        Both(&MonitorObserver::RecordingFailed, std::move(reason), failures);
    }
    void ConnectionEnded(std::string reason) override { Both(&MonitorObserver::ConnectionEnded, std::move(reason)); }
    void PollFinished(PollReport report) override { Both(&MonitorObserver::PollFinished, report); }
    void ReconnectAttempted(bool connected) override { Both(&MonitorObserver::ReconnectAttempted, connected); }

private:
    // The pointer to a virtual member still dispatches virtually, so each observer's own override
    // runs.
    template <typename... Params, typename... Args>
    void Both(void (MonitorObserver::*notify)(Params...), Args&&... args)
    {
        // Params(args)... builds a new value of each parameter type from the caller's arguments
        // while they are still intact. The later forward may then move them into the first
        // observer. Reversing the two calls would give the second moved-from strings.
        if (second_ != nullptr) (second_->*notify)(Params(args)...);
        (first_.*notify)(std::forward<Args>(args)...);
    }

    MonitorObserver& first_;
    // Null when no second listener was given; checked on every call.
    MonitorObserver* second_;
};

}  // namespace qm
