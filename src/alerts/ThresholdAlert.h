#pragma once
// One threshold alert (inbound bandwidth, outbound bandwidth or session count): a quantity
// that must stay above its threshold for longer than its duration before the alert is
// raised, and that clears the alert when it falls below again.

#include "alerts/AlertProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum class AlertKind { InboundBandwidth, OutboundBandwidth, SessionCount };

enum class AlertState : std::int32_t {
    Idle = 0,    // at or below the threshold
    Above = 1,   // above, the clock running, not yet raised
    Raised = 2,  // raised and notified
};

// What one evaluation did.
enum class AlertTransition {
    None,
    Active,   // went above the threshold
    Reset,    // fell below before the alert was raised
    Raised,   // stayed above for longer than the duration
    Cleared,  // fell below after having been raised
};

// A raised or cleared alert, as it is logged and e-mailed.
struct AlertEpisode {
    AlertKind kind = AlertKind::InboundBandwidth;
    bool cleared = false;
    std::int32_t threshold = 0;
    std::int32_t duration = 0;
    std::int32_t clock = 0;   // seconds above the threshold when raised or cleared
    std::string startRecord;  // record loaded when the quantity first went above
    std::string endRecord;    // record loaded when the alert was raised or cleared

    bool operator==(const AlertEpisode&) const = default;
};

struct AlertOutcome {
    AlertTransition transition = AlertTransition::None;
    std::optional<AlertEpisode> episode;  // for Raised and Cleared
};

class ThresholdAlert {
public:
    explicit ThresholdAlert(AlertKind kind) : kind_(kind) {}

    AlertKind Kind() const { return kind_; }
    const ThresholdSettings& Settings() const { return settings_; }
    AlertState State() const { return state_; }
    std::int32_t Clock() const { return clock_; }

    // Clears the whole state, then takes the new settings: a raised alert ends silently.
    void Apply(const ThresholdSettings& settings);

    // One evaluation of the quantity against the threshold; nothing when disabled. A
    // quantity equal to the threshold changes nothing.
    AlertOutcome Evaluate(std::uint64_t quantity, std::string_view recordPath);

    // Adds whole seconds to the clock while the quantity is above the threshold.
    void AdvanceClock(std::int64_t seconds);

private:
    AlertEpisode Episode(bool cleared) const;

    AlertKind kind_;
    ThresholdSettings settings_;
    AlertState state_ = AlertState::Idle;
    std::int32_t clock_ = 0;
    std::string startRecord_;
    std::string endRecord_;
};

}  // namespace qm
