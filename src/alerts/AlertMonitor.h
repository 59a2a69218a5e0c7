#pragma once
// The alerts of the monitored firewall: the three threshold alerts and the filter-match
// alert, driven by explicit calls from the monitor's threads (graph feed, display build,
// the one-second tick), writing the alert log and handing e-mails to a mail sink.

#include "alerts/AlertObserver.h"
#include "alerts/AlertProfile.h"
#include "alerts/AlertTexts.h"
#include "alerts/MailMessage.h"
#include "alerts/ThresholdAlert.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct GraphFeedResult;
struct SessionFilterRecord;

struct AlertMonitorSettings {
    std::string connectionProfile;  // the active connection profile's name
    std::string alertText = "Quillmarten Alert";
    bool attachRecord = false;      // SendAlertQMR
    std::string webSite;            // the product web site; empty for none
    std::string versionText;        // the program's version text
};

// The record just loaded for display, live or replayed.
struct LoadedRecord {
    std::string path;
    FirewallIdentity identity;
};

// "D=%s S/DP=%s SIP=%s SP=%s DIP=%s IPP=%s PID=%s" from the filter, "*" for an empty text.
std::string FilterMatchDescription(const SessionFilterRecord& filter);

class AlertMonitor {
public:
    using Clock = std::chrono::steady_clock;

    // mail and observer may be null; both must outlive the monitor.
    AlertMonitor(AlertMonitorSettings settings, MailSink* mail, AlertObserver* observer);
    AlertMonitor(const AlertMonitor&) = delete;
    AlertMonitor& operator=(const AlertMonitor&) = delete;

    void SetSettings(AlertMonitorSettings settings);

    // Clears the whole state of the three alerts, then takes the profile's settings.
    void ApplyProfile(const AlertProfile& profile);

    // Adds the whole seconds passed since the previous tick to the clock of every alert that
    // is above its threshold; the first tick only starts the count.
    void Tick(Clock::time_point now);

    // The bandwidth alerts, after every record load; a feed without sessions, or whose rates
    // are not known yet (the first poll after a Connect), evaluates nothing.
    void OnGraphFeed(const GraphFeedResult& feed, const LoadedRecord& record);
    // The session-count alert, at the end of every display build, with the build's view total.
    void OnDisplayBuilt(std::int64_t viewTotal, const LoadedRecord& record);
    // The filter-match alert, right after a display build that left displayedRows rows.
    void OnFilterMatch(std::size_t displayedRows, const SessionFilterRecord& filter, const LoadedRecord& record);

    // The monitor's paused flag, as the main window sets it.
    void SetPaused(bool paused);
    bool Paused() const;

    AlertMarks Marks() const;
    AlertState State(AlertKind kind) const;
    std::int32_t ClockSeconds(AlertKind kind) const;

private:
    struct Notices {
        std::optional<AlertMarks> marks;
        bool pause = false;
        std::vector<MailMessage> mails;
    };

    ThresholdAlert& Alert(AlertKind kind) { return alerts_[static_cast<std::size_t>(kind)]; }
    const ThresholdAlert& Alert(AlertKind kind) const { return alerts_[static_cast<std::size_t>(kind)]; }
    void Evaluate(AlertKind kind, std::uint64_t quantity, const LoadedRecord& record, Notices& notices);
    void RaiseAlert(const AlertEpisode& episode, const LoadedRecord& record, Notices& notices);
    AlertMarks MarksLocked() const;
    void Deliver(Notices notices);

    MailSink* mail_;
    AlertObserver* observer_;
    mutable std::mutex mutex_;
    AlertMonitorSettings settings_;
    std::array<ThresholdAlert, 3> alerts_{ThresholdAlert(AlertKind::InboundBandwidth),
                                          ThresholdAlert(AlertKind::OutboundBandwidth),
                                          ThresholdAlert(AlertKind::SessionCount)};
    std::optional<Clock::time_point> counted_;  // the moment up to which seconds were counted
    bool paused_ = false;
};

}  // namespace qm
