/*
 * Runs the Idle, Above and Raised cycle of one threshold alert. Evaluate compares each quantity
 * with the threshold and moves between the states, while AdvanceClock, called separately, counts
 * the seconds spent above. The raise happens on the first Evaluate after the clock has passed the
 * duration, and a clear or a reset happens on the first one below the threshold.
 */
#include "alerts/ThresholdAlert.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

// -1 below, 0 equal, 1 above; a threshold is never negative when stored through a profile,
// but a hand-edited one must not wrap round.
int CompareToThreshold(std::uint64_t quantity, std::int32_t threshold)
{
    // A negative threshold counts every quantity as above it, instead of being converted into a
    // huge unsigned limit.
    if (threshold < 0) return 1;
    const auto limit = static_cast<std::uint64_t>(threshold);
    return quantity < limit ? -1 : quantity > limit ? 1 : 0;
}

}  // namespace

void ThresholdAlert::Apply(const ThresholdSettings& settings)
{
    *this = ThresholdAlert(kind_);
    settings_ = settings;
}

AlertOutcome ThresholdAlert::Evaluate(std::uint64_t quantity, std::string_view recordPath)
{
    AlertOutcome outcome;
    if (!settings_.enabled) return outcome;
    const int comparison = CompareToThreshold(quantity, settings_.threshold);

    if (comparison > 0 && state_ == AlertState::Idle) {
        state_ = AlertState::Above;
        clock_ = 0;
        startRecord_ = recordPath;
        outcome.transition = AlertTransition::Active;
    } else if (comparison < 0 && state_ != AlertState::Idle) {
        const bool wasRaised = state_ == AlertState::Raised;
        state_ = AlertState::Idle;
        if (wasRaised) {
            endRecord_ = recordPath;
            outcome.transition = AlertTransition::Cleared;
            outcome.episode = Episode(true);
        } else {
            outcome.transition = AlertTransition::Reset;
        }
        clock_ = 0;
        return outcome;
    }

    // The clock must be strictly longer than the duration: with a duration of 60, the raise needs
    // a clock of 61 or more.
    if (state_ == AlertState::Above && comparison > 0 && clock_ > settings_.duration) {
        state_ = AlertState::Raised;
        endRecord_ = recordPath;
        outcome.transition = AlertTransition::Raised;
        outcome.episode = Episode(false);
    }
    return outcome;
}

void ThresholdAlert::AdvanceClock(std::int64_t seconds)
{
    if (state_ == AlertState::Idle || seconds <= 0) return;
    const std::int64_t sum = std::int64_t{clock_} + seconds;
    // The clock saturates at the int32 maximum instead of wrapping. It keeps running while Raised
    // until the alert clears.
    clock_ = static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

AlertEpisode ThresholdAlert::Episode(bool cleared) const
{
    AlertEpisode episode;
    episode.kind = kind_;
    episode.cleared = cleared;
    episode.threshold = settings_.threshold;
    episode.duration = settings_.duration;
    episode.clock = clock_;
    episode.startRecord = startRecord_;
    episode.endRecord = endRecord_;
    return episode;
}

}  // namespace qm
