/*
 * Checks the simulated firewall session table that TrafficModel keeps. Each test builds a unit
 * with MakeSimulatedUnit from a personality, a session count and a seed, and optionally an
 * interval and an idle-session switch. It then steps the unit with AdvanceInterval or Advance and
 * inspects Sessions(). Sessions are matched across steps by serial: BySerial snapshots the table
 * before a step, and the checks compare each survivor with its earlier copy. The properties
 * covered are determinism per seed, counter growth by rate times step, churn that keeps the table
 * size fixed, unique identities, idle timeouts, and the mix of services, paths and addresses.
 */
#include "FwsimTestSupport.h"
#include "model/ListingQuirks.h"
#include "model/NetworkPlan.h"
#include "model/SessionFactory.h"
#include "model/ServiceTraits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace qm::fwsim {
namespace {

using testing::kAllPersonalities;
using testing::AddressText;
using testing::MakeSimulatedUnit;

// Compares all sizeof(SimSession) bytes, padding included, so two sessions match only when they
// were built bit for bit alike, which is stricter than comparing their fields.
bool SameSession(const SimSession& a, const SimSession& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Keys a copy of the table by serial, so a session can be found again after a step even if its
// position in Sessions() has moved; emplace keeps the first copy if a serial repeats.
std::map<std::uint32_t, SimSession> BySerial(const TrafficModel& traffic)
{
    std::map<std::uint32_t, SimSession> sessions;
    for (const SimSession& session : traffic.Sessions()) sessions.emplace(session.serial, session);
    return sessions;
}

bool IsPrivate(std::uint32_t address)
{
    return (address >> 24U) == 10 || (address >> 16U) == Ipv4(192, 168, 0, 0) >> 16U ||
           (address >> 20U) == Ipv4(172, 16, 0, 0) >> 20U;
}

// Two units from seed 11 must match session by session over four polls, while seed 12 must differ
// at almost every one of its 3000 positions and give another unit serial.
TEST(TrafficModelTest, SameSeedGivesTheSameTrafficAndAnotherSeedDoesNot)
{
    auto first = MakeSimulatedUnit(Personality::Asa8, 3000, 11);
    auto second = MakeSimulatedUnit(Personality::Asa8, 3000, 11);
    auto other = MakeSimulatedUnit(Personality::Asa8, 3000, 12);
    // Each poll compares the tables first and advances afterwards, so the states after advances 0
    // to 3 are checked.
    for (int poll = 0; poll < 4; ++poll) {
        ASSERT_EQ(first.traffic->Sessions().size(), second.traffic->Sessions().size());
        for (std::size_t i = 0; i < first.traffic->Sessions().size(); ++i)
            ASSERT_TRUE(SameSession(first.traffic->Sessions()[i], second.traffic->Sessions()[i]))
                << "poll " << poll << " session " << i;
        first.traffic->AdvanceInterval();
        second.traffic->AdvanceInterval();
    }
    // At this point first has had four advances while other is still as built, so this compares
    // tables from different seeds and also from different times.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < other.traffic->Sessions().size(); ++i)
        differing += SameSession(first.traffic->Sessions()[i], other.traffic->Sessions()[i]) ? 0 : 1;
    // At most 100 of the 3000 positions may coincide.
    EXPECT_GT(differing, 2900U);
    EXPECT_NE(first.unit.serial, other.unit.serial);
}

TEST(TrafficModelTest, SurvivingCountersGrowByRateTimesStep)
{
    // Steps of the configured interval and of other lengths (the simulator advances by
    // wall-clock time).
    for (const std::uint32_t interval : {5U, 7U}) {
        // The fourth argument sets the configured interval, which is 5 or 7 here; the unit has
        // seed 3 and 4000 sessions.
        auto simulated = MakeSimulatedUnit(Personality::FortiGate, 4000, 3, interval);
        TrafficModel& traffic = *simulated.traffic;
        // All three step lengths run in turn on the same model, so the 1-second and 60-second
        // steps start from wherever the previous step left the table.
        for (const std::uint32_t step : {interval, 1U, 60U}) {
            const auto before = BySerial(traffic);
            traffic.Advance(step);
            std::size_t survivors = 0;
            std::size_t growing = 0;
            for (const SimSession& now : traffic.Sessions()) {
                const auto found = before.find(now.serial);
                // Sessions that started during this step have no earlier copy and are skipped.
                if (found == before.end()) continue;
                const SimSession& then = found->second;
                ++survivors;
                growing += now.IsIdle() ? 0 : 1;
                ASSERT_EQ(now.rateOrg, then.rateOrg);
                ASSERT_EQ(now.rateReply, then.rateReply);
                // Now and then a unit's counters start again: then they hold this step's traffic.
                const bool restarted = now.bytesOrg < then.bytesOrg || now.bytesReply < then.bytesReply;
                // A drop in either counter is allowed only where CountersRestart says so for this
                // session at the model's current time, and growth is then measured from zero.
                // Example: rateOrg 200 and step 5 means bytesOrg rises by exactly 1000, or reads
                // 1000 after a restart.
                if (restarted) ASSERT_TRUE(CountersRestart(now, traffic.Now())) << now.serial;
                const std::uint64_t orgBefore = restarted ? 0 : then.bytesOrg;
                const std::uint64_t replyBefore = restarted ? 0 : then.bytesReply;
                // The rate is widened to 64 bits before multiplying, so a large rate times a
                // 60-second step cannot wrap.
                ASSERT_EQ(now.bytesOrg - orgBefore, std::uint64_t{then.rateOrg} * step) << now.serial;
                ASSERT_EQ(now.bytesReply - replyBefore, std::uint64_t{then.rateReply} * step) << now.serial;
                ASSERT_EQ(now.ageSeconds, then.ageSeconds + step);
                // Which branch applies depends on whether the session was idle before the step. An
                // idle one gains the step in idleSeconds and loses it from its expiry; a busy one
                // stays at idle 0 with its expiry equal to the full timeout.
                if (then.IsIdle()) {
                    // An idle session's expiry counts down by the step.
                    ASSERT_EQ(now.idleSeconds, then.idleSeconds + step);
                    ASSERT_EQ(now.ExpireSeconds() + step, then.ExpireSeconds());
                } else {
                    ASSERT_EQ(now.idleSeconds, 0U);
                    ASSERT_EQ(now.ExpireSeconds(), now.timeoutSeconds);
                }
            }
            // More than 1000 of the 4000 sessions must survive every step, the 60-second one
            // included, and more than half of the survivors must still carry traffic.
            EXPECT_GT(survivors, 1000U) << "interval " << interval << " step " << step;
            EXPECT_GT(growing, survivors / 2);
        }
    }
}

TEST(TrafficModelTest, SomeSessionsEndAndAsManyStartEachPoll)
{
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 20000, 5);
    TrafficModel& traffic = *simulated.traffic;
    for (int poll = 0; poll < 3; ++poll) {
        const auto before = BySerial(traffic);
        std::uint32_t highestBefore = 0;
        // The highest serial before the step; every session started in the step must be above it.
        for (const auto& [serial, session] : before) highestBefore = std::max(highestBefore, serial);

        const AdvanceReport report = traffic.AdvanceInterval();
        // The table stays at 20000 sessions because each ended session is replaced.
        ASSERT_EQ(traffic.Sessions().size(), 20000U);
        std::size_t started = 0;
        std::size_t survived = 0;
        for (const SimSession& session : traffic.Sessions()) {
            if (before.count(session.serial) == 1) {
                ++survived;
                continue;
            }
            ++started;
            // New sessions carry higher serials and started within the step.
            EXPECT_GT(session.serial, highestBefore);
            EXPECT_LT(session.ageSeconds, traffic.Options().intervalSeconds);
        }
        // Each new session replaces exactly one ended session, so started equals report.ended, and
        // survivors plus ended make up the whole table.
        EXPECT_EQ(started, report.ended);
        EXPECT_EQ(survived + report.ended, 20000U);
        // About 5% close, plus the idle ones whose timeout ran out.
        EXPECT_GT(report.ended, 20000U * 4 / 100);
        EXPECT_LT(report.ended, 20000U * 9 / 100);
    }
    // Three polls of the default 5-second interval move the clock 15 seconds past startTime.
    EXPECT_EQ(traffic.Now(), traffic.Options().startTime + 3 * 5);
}

// For every personality over five polls, serials, TupleOf keys and the protocol/address/port
// five-tuple must each be unique; a repeated insert returns false and fails the check.
TEST(TrafficModelTest, IdentitiesAreUniqueInEveryPoll)
{
    for (const Personality personality : kAllPersonalities) {
        auto simulated = MakeSimulatedUnit(personality, 6000, 21);
        for (int poll = 0; poll < 5; ++poll) {
            std::set<std::uint32_t> serials;
            std::set<SessionTuple> tuples;
            // The protocol is cast to int to fill the first slot of this tuple.
            std::set<std::tuple<int, std::uint32_t, int, std::uint32_t, int>> fiveTuples;
            for (const SimSession& s : simulated.traffic->Sessions()) {
                EXPECT_TRUE(serials.insert(s.serial).second);
                EXPECT_TRUE(tuples.insert(TupleOf(s)).second) << PersonalityName(personality);
                EXPECT_TRUE(fiveTuples
                                .insert({static_cast<int>(s.protocol), s.origAddr, s.origPort, s.respAddr, s.respPort})
                                .second);
            }
            simulated.traffic->AdvanceInterval();
        }
    }
}

// Over 40 polls, no session may reach its timeout while idle or have been idle longer than it has
// existed. At least one idle session must be seen in total, so the check is not vacuous.
TEST(TrafficModelTest, IdleSessionsNeverOutliveTheirTimeout)
{
    for (const Personality personality : {Personality::FortiGate, Personality::Asa7}) {
        auto simulated = MakeSimulatedUnit(personality, 3000, 8);
        std::size_t idle = 0;
        for (int poll = 0; poll < 40; ++poll) {
            for (const SimSession& s : simulated.traffic->Sessions()) {
                ASSERT_LT(s.idleSeconds, s.timeoutSeconds);
                ASSERT_LE(s.idleSeconds, s.ageSeconds);
                idle += s.IsIdle() ? 1 : 0;
            }
            simulated.traffic->AdvanceInterval();
        }
        EXPECT_GT(idle, 0U);
    }
}

TEST(TrafficModelTest, WithoutIdleSessionsEverySessionCarriesTrafficBothWays)
{
    // The fifth argument false builds the model without idle sessions, so every session must have
    // nonzero rates in both directions.
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 3000, 8, 5, false);
    for (int poll = 0; poll < 3; ++poll) {
        for (const SimSession& s : simulated.traffic->Sessions()) {
            ASSERT_GT(s.rateOrg, 0U);
            ASSERT_GT(s.rateReply, 0U);
        }
        simulated.traffic->AdvanceInterval();
    }
}

// Tallies for one table snapshot, filled by CountMix; map entries start at zero the first time
// operator[] touches them.
struct MixCounts {
    std::map<SimService, std::size_t> services;
    std::map<SimPath, std::size_t> paths;
    std::size_t idle = 0;
    std::size_t heavy = 0;  // over 1 MB/s
    // Sessions whose uplink is SimUplink::Wan2.
    std::size_t wan2 = 0;
};

MixCounts CountMix(const TrafficModel& traffic)
{
    MixCounts counts;
    for (const SimSession& s : traffic.Sessions()) {
        ++counts.services[s.service];
        ++counts.paths[s.path];
        counts.idle += s.IsIdle() ? 1 : 0;
        // Both rates are summed in 64 bits, so two large 32-bit rates cannot wrap before the
        // comparison with 1000000.
        counts.heavy += std::uint64_t{s.rateOrg} + s.rateReply > 1000000 ? 1 : 0;
        counts.wan2 += s.uplink == SimUplink::Wan2 ? 1 : 0;
    }
    return counts;
}

TEST(TrafficModelTest, TrafficLooksLikeASite)
{
    for (const Personality personality : kAllPersonalities) {
        SCOPED_TRACE(std::string(PersonalityName(personality)));
        auto simulated = MakeSimulatedUnit(personality, 20000, 4);
        MixCounts mix = CountMix(*simulated.traffic);
        const std::size_t n = 20000;
        // operator[] gives 0 for a path that never occurs, so a model with no inbound sessions
        // fails the lower bound instead of throwing.
        const std::size_t inbound = mix.paths[SimPath::WanToDmz];
        // Inbound sessions must number 1000 to 4000 of 20000, idle ones 2000 to 12000, and heavy
        // ones at least one but under 1000.
        EXPECT_GT(inbound, n * 5 / 100);
        EXPECT_LT(inbound, n * 20 / 100);
        EXPECT_GT(mix.idle, n * 10 / 100);
        EXPECT_LT(mix.idle, n * 60 / 100);
        EXPECT_GT(mix.heavy, 0U);
        EXPECT_LT(mix.heavy, n * 5 / 100);
        for (const SimService service : {SimService::Https, SimService::Http, SimService::Dns, SimService::Ntp,
                                         SimService::Smtp, SimService::Ssh, SimService::Rdp, SimService::FtpControl,
                                         SimService::FtpData, SimService::Ping})
            EXPECT_GT(mix.services[service], 0U) << static_cast<int>(service);
        // ESP and GRE sessions must appear under the Asa8 personality and under no other; Wan2
        // sessions appear only under Personality::FortiGate.
        const bool asa8 = personality == Personality::Asa8;
        EXPECT_EQ(mix.services[SimService::Esp] > 0, asa8);
        EXPECT_EQ(mix.services[SimService::Gre] > 0, asa8);
        EXPECT_EQ(mix.wan2 > 0, personality == Personality::FortiGate);

        for (const SimSession& s : simulated.traffic->Sessions()) {
            // A session originates inside unless OriginatesOutside says otherwise, and the
            // responder is inside for the three paths that end in the DMZ or the LAN. Inside
            // addresses must be private, outside ones must not, and an outside originator must
            // also pass IsPublicUnicast.
            const bool origInside = !s.OriginatesOutside();
            const bool respInside = s.path == SimPath::WanToDmz || s.path == SimPath::WanToLan || s.path == SimPath::LanToDmz;
            ASSERT_EQ(IsPrivate(s.origAddr), origInside) << AddressText(s.origAddr);
            ASSERT_EQ(IsPrivate(s.respAddr), respInside) << AddressText(s.respAddr);
            if (!origInside) {
                ASSERT_TRUE(IsPublicUnicast(s.origAddr));
            }
            // The timeout and protocol must equal exactly what SessionTimeout and ProtocolOf give
            // for this personality and service.
            ASSERT_EQ(s.timeoutSeconds, SessionTimeout(personality, s.service));
            ASSERT_EQ(s.protocol, ProtocolOf(s.service));
            // FTP data sessions must come from outside into the LAN with source port 20.
            if (s.service == SimService::FtpData) {
                EXPECT_EQ(s.path, SimPath::WanToLan);
                EXPECT_EQ(s.origPort, 20);
            }
        }
    }
}

TEST(TrafficModelTest, SmallAndEmptyTablesWork)
{
    // Tables of 0, 1 and 3 sessions run 50 polls and must keep their size, so churn on an empty or
    // tiny table neither fails nor grows it.
    for (const std::size_t sessions : {0U, 1U, 3U}) {
        auto simulated = MakeSimulatedUnit(Personality::Pix, sessions, 2);
        for (int poll = 0; poll < 50; ++poll) simulated.traffic->AdvanceInterval();
        EXPECT_EQ(simulated.traffic->Sessions().size(), sessions);
    }
}

}  // namespace
}  // namespace qm::fwsim
