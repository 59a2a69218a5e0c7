// The generated captures read by the monitor's own parsers, quirks and all: every session is
// recognised with its identity, and every session seen again gets the rate its counters
// give over the time since they were last read.

#include "FwsimTestSupport.h"
#include "model/CaptureGenerator.h"
#include "model/ListingQuirks.h"
#include "model/TrafficModel.h"
#include "model/UnitProfile.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/FirewallPoll.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <memory>
#include <string>

namespace qm::fwsim {
namespace {

using qm::testing::ScratchFolder;
using testing::kAllPersonalities;

// Generates three polls of captures for each unit personality, with idle sessions on and off, and
// parses them with the monitor's poll parser. Alongside, it replays the same seeded traffic model
// so the test knows what each listing held. Generate must run before Poll, and Poll must run for
// polls 1, 2 and 3 in order: the first identifies the unit, and each later one advances the model
// one interval to match its capture. The test keeps the previous poll's live list to find
// survivors by identity and, for FortiGate, the poll whose block last carried counts, then checks
// each survivor's rate against its counter growth.
constexpr std::uint32_t kInterval = 5;
constexpr std::size_t kSessions = 1000;

// An inside host: a private IPv4 address, or an IPv6 one in the site's 2001:db8::/32.
bool IsInside(const IpAddress& address)
{
    if (address.IsIPv6()) return address.Bytes()[0] == 0x20 && address.Bytes()[1] == 0x01 &&
                                 address.Bytes()[2] == 0x0d && address.Bytes()[3] == 0xb8;
    // ntohl puts the address in host order so the shifts read its leading bits: the 10/8,
    // 192.168/16 and 172.16/12 prefixes.
    const std::uint32_t host = ntohl(address.IPv4());
    return (host >> 24U) == 10 || (host >> 16U) == 0xc0a8U || (host >> 20U) == 0xac1U;
}

class ParserRoundTripTest : public ::testing::TestWithParam<std::tuple<Personality, bool>> {
protected:
    // The traffic options mirror the generator's: personality, session count, seed, interval, idle
    // flag and IPv6 share must all match, or the model's sessions are not the ones in the captures
    // and the serial lookups in the test fail.
    void Generate(Personality personality, bool idleSessions)
    {
        GenerateOptions options;
        options.personality = personality;
        options.sessions = kSessions;
        options.polls = kPolls;
        options.seed = 42;
        options.intervalSeconds = kInterval;
        options.idleSessions = idleSessions;
        options.outFolder = scratch_.Path();
        std::string error;
        ASSERT_TRUE(GenerateCaptures(options, {}, error)) << error;
        // Every Cisco personality shares one parser kind; the test checks the old or new format
        // flags only after identification.
        settings_.kind = IsCisco(personality) ? FirewallKind::Cisco : FirewallKind::FortiGate;
        data_.SplitExternalInterfaces("wan1, wan2, external, port2");  // the profile default
        // The same traffic as the captures, to know what each listing held.
        TrafficOptions traffic;
        traffic.personality = personality;
        traffic.sessionCount = kSessions;
        traffic.seed = options.seed;
        traffic.intervalSeconds = kInterval;
        traffic.idleSessions = idleSessions;
        traffic.ipv6Share = options.ipv6Share;
        // An empty hostname and the traffic start time give the profile whose network the model is
        // built on.
        unit_ = MakeUnitProfile(personality, options.seed, "", traffic.startTime);
        model_ = std::make_unique<TrafficModel>(unit_.network, traffic);
    }

    // Polls are numbered from 1 and name their capture folders. The parser is always handed one
    // interval as elapsed time, while the test works out longer FortiGate spans itself.
    void Poll(int poll)
    {
        const CaptureLocation location{scratch_.Path() / PollFolderName(poll), ""};
        // Identification runs only before the first parse. The model advances before every later
        // one so it stands at the time of the capture being read.
        if (poll == 1) IdentifyUnit(data_, location, settings_);
        if (poll > 1) model_->AdvanceInterval();
        PollContext context;
        context.elapsedSeconds = kInterval;
        const PollParseResult result = ParsePoll(data_, location, settings_, context, names_);
        ASSERT_TRUE(result.Succeeded());
        EXPECT_EQ(result.sessionsParsed, static_cast<std::int32_t>(kSessions));
        // Every listed session is its own live session: no identity shared, no line dropped.
        ASSERT_EQ(data_.liveList.size(), kSessions);
    }

    // Three polls give two intervals in which a session can survive.
    static constexpr int kPolls = 3;

    ScratchFolder scratch_;
    CUnitData data_;
    AddressNameResolver names_;
    FirewallParseSettings settings_;
    UnitProfile unit_;
    std::unique_ptr<TrafficModel> model_;
};

// One counter of a session that survived from the poll before: rate and growth since the
// counter was last read, span seconds ago; a counter that went down started again.
void ExpectRate(std::uint64_t rate, std::uint64_t now, std::uint64_t then, std::uint64_t span, const char* what)
{
    // The check multiplies rather than divides: a growth of 1500 bytes over a 10 second span needs
    // a rate of exactly 150.
    if (now < then) {
        EXPECT_EQ(rate, 0U) << what << ": a restarted counter gives no rate";
        return;
    }
    EXPECT_EQ(rate * span, now - then) << what << ": the growth over the " << span << " seconds since the reading";
}

TEST_P(ParserRoundTripTest, SurvivorsGetTheirGrowthOverTheTimeSinceTheirCountWasRead)
{
    const auto [personality, idleSessions] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Generate(personality, idleSessions));
    const bool fortiGate = personality == Personality::FortiGate;
    std::map<std::uint32_t, int> lastRead;  // FortiGate serial: the poll whose block gave its counts
    std::size_t survivors = 0;
    std::size_t moving = 0;
    std::size_t inbound = 0;
    std::size_t unreadSurvivors = 0;
    std::size_t spreadRates = 0;
    std::size_t ipv6 = 0;
    // The previous poll's live list, copied at the end of each poll; it is empty on poll 1, so
    // nothing survives there.
    LiveSessionList before;
    for (int poll = 1; poll <= kPolls; ++poll) {
        SCOPED_TRACE("poll " + std::to_string(poll));
        ASSERT_NO_FATAL_FAILURE(Poll(poll));
        if (poll == 1) {
            EXPECT_EQ(data_.ciscoNewFormat, personality == Personality::Asa8);
            EXPECT_EQ(data_.ciscoOldFormat, personality == Personality::Asa7);
        }
        std::map<std::uint32_t, const SimSession*> bySerial;
        // The model's sessions at this poll, indexed by serial, which FortiGate records carry as
        // sessionKey.
        for (const SimSession& s : model_->Sessions()) bySerial[s.serial] = &s;
        for (const SessionRecord& record : data_.liveList) {
            const std::string text = FormatAddress(record.srcAddr).CString();
            ASSERT_TRUE(record.srcAddr.IsIPv4() || record.srcAddr.IsIPv6()) << text;
            ASSERT_TRUE(record.dstAddr.IsIPv4() || record.dstAddr.IsIPv6()) << FormatAddress(record.dstAddr).View();
            ASSERT_NE(record.srcAddr.IPv4Bytes(), 0U) << text;
            EXPECT_EQ(record.srcAddr.IsIPv6(), record.dstAddr.IsIPv6()) << text;
            // Direction and IPv6 are tallied only on the last poll, so each listed session is
            // counted once.
            if (poll == kPolls) {
                ipv6 += record.srcAddr.IsIPv6() ? 1 : 0;
                if (record.direction == kDirectionInbound) {
                    ++inbound;
                    // Inbound sessions must come from outside the site; every other direction must
                    // start from an inside host.
                    EXPECT_FALSE(IsInside(record.srcAddr)) << text;
                } else {
                    EXPECT_TRUE(IsInside(record.srcAddr)) << text;
                }
            }
            // A survivor is a record whose identity was in the previous poll's list.
            const SessionRecord* previous = before.Find(IdentityOf(record));
            bool read = true;
            if (fortiGate) {
                ASSERT_EQ(bySerial.count(record.sessionKey), 1U);
                const SimSession& s = *bySerial[record.sessionKey];
                EXPECT_EQ(record.policyId, s.policyId) << "policy lines long with profiles read whole";
                // A FortiGate block can lack its statistic line at this model time, and the parser
                // then has no fresh counts for it.
                read = !OmitsStatistic(s, model_->Now());
            }
            if (previous == nullptr) {
                // Only a block that carried counts starts the record of when counts were last
                // read.
                if (fortiGate && read) lastRead[record.sessionKey] = poll;
                continue;
            }
            ++survivors;
            if (!read) {
                // A block without its counts moves nothing.
                ++unreadSurvivors;
                EXPECT_EQ(record.bytesIn, previous->bytesIn);
                EXPECT_EQ(record.bytesOut, previous->bytesOut);
                EXPECT_EQ(record.rateIn, previous->rateIn);
                EXPECT_EQ(record.rateOut, previous->rateOut);
                continue;
            }
            // For non-FortiGate units lastRead stays empty, and readBefore is dereferenced only on
            // the FortiGate path.
            const auto readBefore = lastRead.find(record.sessionKey);
            if (fortiGate && readBefore == lastRead.end()) {
                // The first count read: a first sighting.
                EXPECT_EQ(record.rateIn + record.rateOut, 0U);
            } else {
                // Counts read at poll 1, missing at poll 2 and read again at poll 3 give
                // pollsSince 2 and a 10 second span, because the growth accrued over both
                // intervals.
                const int pollsSince = fortiGate ? poll - readBefore->second : 1;
                const std::uint64_t span = kInterval * static_cast<std::uint64_t>(pollsSince);
                spreadRates += pollsSince > 1 ? 1 : 0;
                ExpectRate(record.rateIn, record.bytesIn, previous->bytesIn, span, "in");
                ExpectRate(record.rateOut, record.bytesOut, previous->bytesOut, span, "out");
            }
            // Refreshed only on reads; unread survivors leave by the continue above and keep their
            // older poll.
            if (fortiGate) lastRead[record.sessionKey] = poll;
            const bool carriesTraffic = record.rateOut + record.rateIn > 0;
            moving += carriesTraffic ? 1 : 0;
        }
        before = data_.liveList;
    }
    // Two intervals of 1000 sessions allow at most 2000 survivor sightings; more than 1700 and
    // fewer than 2000 means most sessions persist but some end.
    EXPECT_GT(survivors, (kPolls - 1) * kSessions * 85 / 100);
    EXPECT_LT(survivors, (kPolls - 1) * kSessions);
    EXPECT_GT(moving, survivors / 2);
    EXPECT_GT(inbound, 0U);
    // The default share of IPv6 sessions: some tens of the thousand.
    EXPECT_GT(ipv6, kSessions / 40) << "IPv6 sessions listed and tracked";
    // With the check above: more than 25 and fewer than 200 of the 1000 sessions.
    EXPECT_LT(ipv6, kSessions / 5);
    // Unread blocks and spread spans are tracked only for FortiGate, and the seeded traffic must
    // produce at least one of each.
    if (fortiGate) {
        EXPECT_GT(unreadSurvivors, 0U) << "blocks without a statistic line were met";
        EXPECT_GT(spreadRates, 0U) << "and the count after them spread over both intervals";
    }
}

// Names each case after its personality, adding _no_idle when idle sessions are off.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Personality, bool>>& info)
{
    return std::string(PersonalityName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "" : "_no_idle");
}

// Every personality runs with idle sessions both on and off.
INSTANTIATE_TEST_SUITE_P(AllUnits, ParserRoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kAllPersonalities), ::testing::Bool()), CaseName);

// Ten sessions and a fixed hostname suffice here. The expected identity comes from MakeUnitProfile
// with the same seed and hostname, so model, firmware, serial and build must match what
// identification read from poll-1.
TEST(ParserRoundTripIdentityTest, UnitIdentityReadsBack)
{
    for (const Personality personality : kAllPersonalities) {
        SCOPED_TRACE(std::string(PersonalityName(personality)));
        ScratchFolder scratch;
        GenerateOptions options;
        options.personality = personality;
        options.sessions = 10;
        options.hostname = "site-fw";
        options.outFolder = scratch.Path();
        std::string error;
        ASSERT_TRUE(GenerateCaptures(options, {}, error)) << error;
        const UnitProfile unit = MakeUnitProfile(personality, options.seed, options.hostname, 0);

        CUnitData data;
        FirewallParseSettings settings;
        settings.kind = IsCisco(personality) ? FirewallKind::Cisco : FirewallKind::FortiGate;
        IdentifyUnit(data, {scratch.Path() / "poll-1", ""}, settings);
        EXPECT_EQ(FixedText(data.unit.hostName), "site-fw");
        EXPECT_EQ(FixedText(data.unit.liveModel), unit.model);
        EXPECT_EQ(FixedText(data.unit.liveFirmware), unit.version);
        EXPECT_EQ(FixedText(data.unit.liveSerial), unit.serial);
        EXPECT_EQ(FixedText(data.unit.liveBuild), unit.build);
        // FortiGate identification also fills a timeout table and the interface list, checked
        // against the profile.
        if (personality == Personality::FortiGate) {
            EXPECT_EQ(data.ttlTable.defaultTimeout, 3600);
            EXPECT_EQ(data.interfaceTable.size(), unit.interfaces.size());
        }
    }
}

}  // namespace
}  // namespace qm::fwsim
