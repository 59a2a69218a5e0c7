/*
 * Checks that the FortiGate renderers print what a monitor reading the unit expects: system
 * status, the interface list, the session timeout table and the session list. Each test builds a
 * unit and its traffic with MakeSimulatedUnit, renders through RenderToString and reads the text
 * back with the shared line and number helpers. Session listings are parsed by
 * ReadFortiGateListing into blocks and matched by serial against the traffic model's sessions, so
 * every printed field is compared with the value it came from. One test advances the traffic by an
 * interval between two renders to check that counters grow by each session's rate.
 */
#include "FwsimTestSupport.h"
#include "model/FortiGateRenderer.h"
#include "model/ListingQuirks.h"
#include "model/ServiceTraits.h"
#include "model/TextWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace qm::fwsim {
namespace {

using testing::AddressText;
using testing::Contains;
using testing::Lines;
using testing::MakeSimulatedUnit;
using testing::NumberAfter;
using testing::ReadFortiGateListing;

// Renders the session list from the traffic's current state; calling it again after
// AdvanceInterval shows the next interval.
std::string SessionList(const testing::SimulatedUnit& simulated)
{
    return RenderToString([&](TextWriter& out) { RenderFortiGateSessionList(simulated.unit, *simulated.traffic, out); });
}

// Every line the unit prints ends in CR LF and stays far within the monitor's line bound,
// though some run well past 500 characters, as a busy policy's do.
void ExpectDeviceLines(const std::string& text)
{
    // Checked first so that the two-character tail taken below exists.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Every line feed must come right after a carriage return; a bare one would make a reader that
    // splits on CR LF see a different set of lines.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at " << at;
    for (const std::string_view line : Lines(text)) ASSERT_LT(line.size(), 4096U) << line;
}

TEST(FortiGateRendererTest, SystemStatusNamesModelFirmwareBuildSerialAndHost)
{
    // Seed 17 fixes the unit's drawn values; the hostname is set by hand so that the Hostname line
    // can be matched exactly.
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 0, 17);
    simulated.unit.hostname = "FGT-Branch7";
    const std::string text =
        RenderToString([&](TextWriter& out) { RenderFortiGateSystemStatus(simulated.unit, 1709546400, out); });
    ExpectDeviceLines(text);
    const auto lines = Lines(text);
    EXPECT_EQ(lines.front(), "Version: FortiGate-60E v6.2.5,build1142,200819 (GA)");
    // Counts every line that holds "Version:" anywhere, not only at its start.
    int versionLines = 0;
    for (const std::string_view line : lines) versionLines += Contains(line, "Version:") ? 1 : 0;
    EXPECT_EQ(versionLines, 1) << "another Version: line would be read as the model";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Serial-Number: " + simulated.unit.serial), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Hostname: FGT-Branch7"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Current HA mode: standalone"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System time: Mon Mar  4 10:00:00 2024"), lines.end());
    // The serial is 16 characters with no space, so taking everything after "Serial-Number: "
    // yields it whole.
    EXPECT_EQ(simulated.unit.serial.size(), 16U);
    EXPECT_EQ(simulated.unit.serial.find(' '), std::string::npos);
}

TEST(FortiGateRendererTest, InterfaceListGivesEveryInterfaceANameAndAnIndex)
{
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 0);
    const std::string text =
        RenderToString([&](TextWriter& out) { RenderFortiGateInterfaceList(simulated.unit, 1709546400, out); });
    ExpectDeviceLines(text);
    std::map<std::string, std::uint64_t> indexByName;
    for (const std::string_view line : Lines(text)) {
        // Only lines that carry both keys are interface entries; all other lines are skipped.
        if (!Contains(line, "if=") || !Contains(line, "index=")) continue;
        ASSERT_EQ(line.substr(0, 3), "if=");
        // The name runs from just after "if=" up to the first space.
        const std::string name(line.substr(3, line.find(' ') - 3));
        // emplace fails on a repeated name, and the message reports which name it was.
        EXPECT_TRUE(indexByName.emplace(name, NumberAfter(line, "index=")).second) << name;
    }
    // A count equal to the profile's means that every interface was printed exactly once.
    EXPECT_EQ(indexByName.size(), simulated.unit.interfaces.size());
    std::set<std::uint64_t> indexes;
    for (const auto& [name, index] : indexByName) indexes.insert(index);
    EXPECT_EQ(indexes.size(), indexByName.size()) << "indexes are unique";
    // The default external interfaces of a connection profile are "wan1, wan2, external, port2".
    for (const char* name : {"wan1", "wan2", "internal", "dmz"}) EXPECT_EQ(indexByName.count(name), 1U) << name;
    // Printed indexes must equal InterfaceIndex, the same numbers the session blocks' dev= fields
    // are checked against.
    EXPECT_EQ(indexByName["wan1"], InterfaceIndex(simulated.unit, InterfaceRole::Wan1));
    EXPECT_EQ(indexByName["dmz"], InterfaceIndex(simulated.unit, InterfaceRole::Dmz));
}

TEST(FortiGateRendererTest, TimeoutTableListsDefaultAndPerServiceTimeouts)
{
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 0);
    const std::string text = RenderToString([&](TextWriter& out) { RenderFortiGateSessionTtl(simulated.unit, out); });
    ExpectDeviceLines(text);
    const auto lines = Lines(text);
    std::size_t entries = 0;
    bool sawDefault = false;
    for (const std::string_view line : lines) {
        if (Contains(line, "Default timeout=")) {
            sawDefault = true;
            EXPECT_EQ(NumberAfter(line, "Default timeout="), 3600U);
        }
        if (Contains(line, "protocol=") && Contains(line, "port=") && Contains(line, "timeout=")) {
            // Entries must come in the table's order, since the n-th matching line is compared
            // with the n-th table entry.
            const FortiGateTtl& expected = FortiGateTtlTable()[entries++];
            EXPECT_EQ(NumberAfter(line, "protocol="), expected.protocol);
            EXPECT_EQ(NumberAfter(line, "port="), expected.port);
            // The leading space keeps the match on the standalone timeout key rather than on a
            // longer key that ends in "timeout=".
            EXPECT_EQ(NumberAfter(line, " timeout="), expected.timeout);
        }
    }
    EXPECT_TRUE(sawDefault);
    EXPECT_EQ(entries, FortiGateTtlTable().size());
}

TEST(FortiGateRendererTest, EverySessionBlockCarriesWhatTheMonitorReads)
{
    // With 3000 sessions and seed 9 there are enough blocks for the rare cases below to occur
    // within clear bounds.
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 3000, 9);
    const std::string text = SessionList(simulated);
    ExpectDeviceLines(text);
    const auto listing = ReadFortiGateListing(text);
    // wellFormed requires each block to be closed by its serial line and no keyword to appear
    // outside a block.
    ASSERT_TRUE(listing.wellFormed);
    ASSERT_TRUE(listing.sawTotal);
    EXPECT_EQ(listing.total, 3000U);
    ASSERT_EQ(listing.blocks.size(), 3000U);

    std::map<std::uint32_t, const SimSession*> sessions;
    // Keyed by serial, the number each block ends with, so blocks can be matched in any order.
    for (const SimSession& s : simulated.traffic->Sessions()) sessions[s.serial] = &s;
    const std::set<std::uint64_t> wanIndexes = {InterfaceIndex(simulated.unit, InterfaceRole::Wan1),
                                                InterfaceIndex(simulated.unit, InterfaceRole::Wan2)};
    std::size_t inbound = 0;
    std::size_t withoutStatistic = 0;
    std::size_t longPolicyLines = 0;
    const std::int64_t now = simulated.traffic->Now();
    for (const auto& block : listing.blocks) {
        ASSERT_EQ(sessions.count(block.serial), 1U);
        const SimSession& s = *sessions[block.serial];
        // One line of each kind, so no keyword is read twice or from the wrong line; now and
        // then a block lacks its statistic line, as real units print.
        ASSERT_EQ(block.timeoutLines, 1);
        // OmitsStatistic at the model's current time decides whether a block lacks its statistic
        // line, so each omission is predicted exactly.
        ASSERT_EQ(block.statisticLines, OmitsStatistic(s, now) ? 0 : 1);
        ASSERT_EQ(block.orgHookLines, 1);
        ASSERT_EQ(block.devLines, 1);
        ASSERT_EQ(block.policyLines, 1);
        withoutStatistic += block.statisticLines == 0 ? 1 : 0;
        longPolicyLines += PolicyProfileLength(s) > 0 ? 1 : 0;
        EXPECT_EQ(block.proto, static_cast<std::uint64_t>(s.protocol));
        EXPECT_EQ(block.expire, s.ExpireSeconds());
        EXPECT_EQ(block.timeout, s.timeoutSeconds);
        // Without a statistic line the parsed byte counts stay at zero, so they are compared only
        // when the line is present.
        if (block.statisticLines == 1) {
            EXPECT_EQ(block.orgBytes, s.bytesOrg);
            EXPECT_EQ(block.replyBytes, s.bytesReply);
        }
        EXPECT_EQ(block.policyId, s.policyId);
        // The originator's address starts at the first digit of the line and ends at its first
        // ":"; the destination follows the first "->".
        const std::string& org = block.orgLine;
        const std::size_t firstDigit = org.find_first_of("0123456789");
        EXPECT_EQ(org.substr(firstDigit, org.find(':') - firstDigit), AddressText(s.origAddr)) << org;
        EXPECT_EQ(NumberAfter(org, ":"), s.origPort);
        const std::string afterArrow = org.substr(org.find("->") + 2);
        // A session opened from outside shows its NAT address as destination; one opened from
        // inside shows the responder's address.
        const std::uint32_t expectedDst = s.OriginatesOutside() ? s.natAddr : s.respAddr;
        EXPECT_EQ(afterArrow.substr(0, afterArrow.find(':')), AddressText(expectedDst)) << org;
        // A session from outside enters on an uplink.
        EXPECT_EQ(wanIndexes.count(block.inIndex) == 1, s.OriginatesOutside()) << org;
        // The in and out interfaces differ for every session.
        EXPECT_NE(block.inIndex, block.outIndex);
        inbound += s.OriginatesOutside() ? 1 : 0;
    }
    EXPECT_GT(inbound, 0U);
    // Omissions must be rare but present: between 21 and 149 of the 3000 blocks, under 5%.
    EXPECT_GT(withoutStatistic, 20U);
    EXPECT_LT(withoutStatistic, 150U);
    // More than 200 sessions carry a policy profile, which is what makes their policy lines long.
    EXPECT_GT(longPolicyLines, 200U);
    std::size_t longest = 0;
    for (const std::string_view line : Lines(text)) longest = std::max(longest, line.size());
    // At least one line passes 1000 characters while staying under the 4096 bound that
    // ExpectDeviceLines applies.
    EXPECT_GT(longest, 1000U);
}

TEST(FortiGateRendererTest, RenderedCountersGrowByRateTimesInterval)
{
    // 2000 sessions with seed 13 and a 10 s interval, so each counter should grow by ten times its
    // rate.
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 2000, 13, 10);
    const auto first = ReadFortiGateListing(SessionList(simulated));
    std::map<std::uint32_t, SimSession> rates;
    // Copies are taken before the advance, so the rates and idle state are the ones the interval
    // was run with.
    for (const SimSession& s : simulated.traffic->Sessions()) rates[s.serial] = s;
    simulated.traffic->AdvanceInterval();
    const auto second = ReadFortiGateListing(SessionList(simulated));

    std::map<std::uint32_t, const testing::FortiGateBlock*> before;
    for (const auto& block : first.blocks) before[block.serial] = &block;
    std::size_t compared = 0;
    // Starts at the number of blocks in the first listing and counts down for each serial seen
    // again; whatever remains ended during the interval.
    std::size_t vanished = first.blocks.size();
    std::size_t restarted = 0;
    for (const auto& block : second.blocks) {
        const auto found = before.find(block.serial);
        if (found == before.end()) continue;
        --vanished;
        const SimSession& s = rates[block.serial];
        // A block that lacks its statistic line in either listing has no counters to compare.
        if (block.statisticLines == 0 || found->second->statisticLines == 0) continue;
        ++compared;
        // Now and then the unit's counters start again: then they hold this step's traffic.
        const bool restart =
            block.orgBytes < found->second->orgBytes || block.replyBytes < found->second->replyBytes;
        restarted += restart ? 1 : 0;
        const std::uint64_t orgBefore = restart ? 0 : found->second->orgBytes;
        const std::uint64_t replyBefore = restart ? 0 : found->second->replyBytes;
        // Example: a session with rateOrg 120 shows org bytes 1200 higher than before, or 1200
        // outright after a restart.
        ASSERT_EQ(block.orgBytes - orgBefore, std::uint64_t{s.rateOrg} * 10);
        ASSERT_EQ(block.replyBytes - replyBefore, std::uint64_t{s.rateReply} * 10);
        // An idle session's expire counts down by exactly the 10 s interval.
        if (s.IsIdle()) {
            ASSERT_EQ(block.expire + 10, found->second->expire);
        }
    }
    // More than 1700 of the 2000 pairs must be compared, so few sessions end or lack a statistic
    // line.
    EXPECT_GT(compared, 1700U);
    EXPECT_GT(vanished, 0U);
    // Counter restarts stay rare, at fewer than 20.
    EXPECT_LT(restarted, 20U);
}

TEST(FortiGateRendererTest, AnEmptyTableStillEndsWithItsTotal)
{
    auto simulated = MakeSimulatedUnit(Personality::FortiGate, 0);
    // With no sessions only the total line is printed, still ended by CR LF.
    EXPECT_EQ(SessionList(simulated), "total session 0\r\n");
}

}  // namespace
}  // namespace qm::fwsim
