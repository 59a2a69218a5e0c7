/*
 * Turns bandwidth and session figures into threshold alerts, and filter matches into alert mails
 * and pause requests. Each entry point takes the mutex, updates the three alerts or the paused
 * flag, and writes its log lines. It collects mails, any new set of raised marks and a pause
 * request into a Notices value. Deliver then passes these to the mail sink and observer after the
 * lock is released. Marks are compared before and after each change, so the observer only hears
 * when some alert's raised state moved.
 */
#include "alerts/AlertMonitor.h"

#include "session/GraphFeed.h"
#include "session/SessionFilter.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

// The alert names as the "active" and "reset" lines spell them.
const char* LogName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::InboundBandwidth: return "Inbound bandwidth";
    case AlertKind::OutboundBandwidth: return "Outbound bandwidth";
    case AlertKind::SessionCount: return "Session count";
    }
    // A kind outside the three gives an empty name.
    return "";
}

std::string OrStar(const std::string& text)
{
    return text.empty() ? std::string("*") : text;
}

}  // namespace

std::string FilterMatchDescription(const SessionFilterRecord& filter)
{
    const char* direction = "*";
    // Only the first character of origIntFlt sets the direction; an empty field or any other
    // character keeps "*".
    if (!filter.origIntFlt.empty() && filter.origIntFlt[0] == '1') direction = "Outbound";
    if (!filter.origIntFlt.empty() && filter.origIntFlt[0] == '0') direction = "Inbound";
    // Empty fields print as *, e.g. a filter with only dstSvcFlt "80" reads "D=* S/DP=80 SIP=*
    // SP=* DIP=* IPP=* PID=*".
    return std::string("D=") + direction + " S/DP=" + OrStar(filter.dstSvcFlt) + " SIP=" + OrStar(filter.srcIPFlt) +
           " SP=" + OrStar(filter.sourcePrtFlt) + " DIP=" + OrStar(filter.dstIPFlt) +
           " IPP=" + OrStar(filter.ipProtFlt) + " PID=" + OrStar(filter.policyIDFlt);
}

// mail and observer may be null; Deliver checks each before use.
AlertMonitor::AlertMonitor(AlertMonitorSettings settings, MailSink* mail, AlertObserver* observer)
    : mail_(mail), observer_(observer), settings_(std::move(settings))
{
}

void AlertMonitor::SetSettings(AlertMonitorSettings settings)
{
    std::lock_guard lock(mutex_);
    // Affects later alert texts and attachments only; alert states are untouched.
    settings_ = std::move(settings);
}

void AlertMonitor::ApplyProfile(const AlertProfile& profile)
{
    Notices notices;
    {
        std::lock_guard lock(mutex_);
        // A snapshot of the marks, compared once the three alerts have taken the new profile, so
        // that only a real change reaches the observer.
        const AlertMarks before = MarksLocked();
        Alert(AlertKind::InboundBandwidth).Apply(profile.inbound);
        Alert(AlertKind::OutboundBandwidth).Apply(profile.outbound);
        Alert(AlertKind::SessionCount).Apply(profile.sessions);
        if (MarksLocked() != before) notices.marks = MarksLocked();
    }
    Deliver(std::move(notices));
}

void AlertMonitor::Tick(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // The first tick, or one whose time runs backwards, only sets the reference point.
    if (!counted_ || now < *counted_) {
        counted_ = now;
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *counted_);
    // Under a whole second since the reference nothing advances, and the reference stays put so
    // the time keeps adding up.
    if (seconds.count() <= 0) return;
    // The fraction left over counts towards the next second.
    *counted_ += seconds;
    // Every alert advances by the same whole seconds; e.g. reference 10.0 s and now 12.7 s advance
    // by 2 and move the reference to 12.0 s.
    for (ThresholdAlert& alert : alerts_) alert.AdvanceClock(seconds.count());
}

void AlertMonitor::OnGraphFeed(const GraphFeedResult& feed, const LoadedRecord& record)
{
    // The first poll after a Connect knows no rates: its zeros would clear a raised alert.
    if (!feed.fed || !feed.ratesKnown) return;
    Notices notices;
    {
        std::lock_guard lock(mutex_);
        const AlertMarks before = MarksLocked();
        // Only the two bandwidth alerts are fed here; the session count arrives through
        // OnDisplayBuilt.
        Evaluate(AlertKind::InboundBandwidth, feed.TotalInKbits(), record, notices);
        Evaluate(AlertKind::OutboundBandwidth, feed.TotalOutKbits(), record, notices);
        if (MarksLocked() != before) notices.marks = MarksLocked();
    }
    Deliver(std::move(notices));
}

void AlertMonitor::OnDisplayBuilt(std::int64_t viewTotal, const LoadedRecord& record)
{
    Notices notices;
    {
        std::lock_guard lock(mutex_);
        const AlertMarks before = MarksLocked();
        // A negative total is taken as zero before the unsigned conversion.
        Evaluate(AlertKind::SessionCount, static_cast<std::uint64_t>(viewTotal < 0 ? 0 : viewTotal), record, notices);
        if (MarksLocked() != before) notices.marks = MarksLocked();
    }
    Deliver(std::move(notices));
}

void AlertMonitor::OnFilterMatch(std::size_t displayedRows, const SessionFilterRecord& filter,
                                 const LoadedRecord& record)
{
    // No displayed rows means nothing matched, so neither alert nor pause happens.
    if (displayedRows == 0) return;
    Notices notices;
    {
        std::lock_guard lock(mutex_);
        // The paused flag is taken once, before anything pauses, so that pause-on-match does
        // not swallow the alert of the same match.
        if (paused_) return;
        // Logging and mail happen only when the filter alerts; a filter with pauseOnMatch alone
        // pauses silently.
        if (filter.alertOnFilterMatchEnabled) {
            const std::string description = FilterMatchDescription(filter);
            const std::string subject = FilterMatchSubject(settings_.alertText, settings_.connectionProfile);
            WriteAlert(LOG_GENERAL, "[%s] %s - Filter Matched ", settings_.alertText.c_str(),
                       settings_.connectionProfile.c_str());
            WriteAlert(LOG_GENERAL, "Connection Pofile: %s", settings_.connectionProfile.c_str());
            WriteAlert(LOG_GENERAL, "Alert QMR path: %s", record.path.c_str());
            WriteAlert(LOG_GENERAL, "Filter Matched: %s", description.c_str());
            MailMessage message;
            message.subject = subject;
            message.htmlBody = FilterMatchHtmlBody(description, record.path,
                                                   {record.identity, settings_.versionText, settings_.webSite});
            // The record that matched, so that the moment can be replayed.
            if (settings_.attachRecord) message.attachment = record.path;
            notices.mails.push_back(std::move(message));
        }
        // Once paused, later matches return early above until SetPaused(false), so a run of
        // matches yields at most one mail.
        if (filter.alertOnFilterMatchEnabled || filter.pauseOnMatch) {
            paused_ = true;
            notices.pause = true;
        }
    }
    Deliver(std::move(notices));
}

void AlertMonitor::SetPaused(bool paused)
{
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool AlertMonitor::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

AlertMarks AlertMonitor::Marks() const
{
    std::lock_guard lock(mutex_);
    return MarksLocked();
}

AlertState AlertMonitor::State(AlertKind kind) const
{
    std::lock_guard lock(mutex_);
    return Alert(kind).State();
}

std::int32_t AlertMonitor::ClockSeconds(AlertKind kind) const
{
    std::lock_guard lock(mutex_);
    return Alert(kind).Clock();
}

void AlertMonitor::Evaluate(AlertKind kind, std::uint64_t quantity, const LoadedRecord& record, Notices& notices)
{
    // The alert itself decides the transition and whether an episode is finished; this method logs
    // the transition and turns a finished episode into a mail.
    const AlertOutcome outcome = Alert(kind).Evaluate(quantity, record.path);
    const char* profile = settings_.connectionProfile.c_str();
    switch (outcome.transition) {
    case AlertTransition::None: return;
    case AlertTransition::Active:
        WriteAlert(LOG_GENERAL, "%s alert active for Connection Profile: %s", LogName(kind), profile);
        break;
    case AlertTransition::Reset:
        WriteAlert(LOG_GENERAL, "%s alert reset for Connection Profile: %s", LogName(kind), profile);
        break;
    // Cleared is logged with the same "reset" wording as Reset.
    case AlertTransition::Cleared:
        WriteAlert(LOG_GENERAL, "%s alert reset for Connection Profile: %s", LogName(kind), profile);
        break;
    // Raised logs nothing here; an episode it carries is still reported below.
    case AlertTransition::Raised: break;
    }
    if (outcome.episode) RaiseAlert(*outcome.episode, record, notices);
}

void AlertMonitor::RaiseAlert(const AlertEpisode& episode, const LoadedRecord& record, Notices& notices)
{
    const std::string subject = AlertSubject(settings_.alertText, settings_.connectionProfile, episode);
    WriteAlert(LOG_GENERAL, "%s", subject.c_str());
    // A cleared episode logs only its subject; otherwise the start and end record paths follow.
    if (!episode.cleared) {
        const char* name = AlertName(episode.kind);
        WriteAlert(LOG_GENERAL, "Connection Pofile: %s", settings_.connectionProfile.c_str());
        WriteAlert(LOG_GENERAL, "%s alert start QMR path: %s", name, episode.startRecord.c_str());
        WriteAlert(LOG_GENERAL, "%s alert   end QMR path: %s", name, episode.endRecord.c_str());
    }
    MailMessage message;
    message.subject = subject;
    message.htmlBody = AlertHtmlBody(episode, {record.identity, settings_.versionText, settings_.webSite});
    // The attachment is the episode's end record, not the record passed to this call.
    if (settings_.attachRecord) message.attachment = episode.endRecord;
    notices.mails.push_back(std::move(message));
}

AlertMarks AlertMonitor::MarksLocked() const
{
    // Only the Raised state counts as marked.
    return {Alert(AlertKind::InboundBandwidth).State() == AlertState::Raised,
            Alert(AlertKind::OutboundBandwidth).State() == AlertState::Raised,
            Alert(AlertKind::SessionCount).State() == AlertState::Raised};
}

void AlertMonitor::Deliver(Notices notices)
{
    // Outside the lock: a sink or observer may call back into the monitor.
    if (mail_ != nullptr)
        for (MailMessage& message : notices.mails) mail_->Submit(std::move(message));
    // Mails are submitted before the observer hears of marks or the pause.
    if (observer_ == nullptr) return;
    if (notices.marks) observer_->AlertMarksChanged(*notices.marks);
    // When both are present, the pause request follows the marks change.
    if (notices.pause) observer_->PauseRequested();
}

}  // namespace qm
