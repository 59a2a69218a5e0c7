// The generated captures read by the monitor's own parsers: every session is recognised
// with its identity, and every session seen in both polls gets the rate the model gave it.

#include "FwsimTestSupport.h"
#include "model/CaptureGenerator.h"
#include "session/AddressNameResolver.h"
#include "session/CUnitData.h"
#include "session/FirewallPoll.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <string>

namespace qm::fwsim {
namespace {

using qm::testing::ScratchFolder;
using testing::kAllPersonalities;

constexpr std::uint32_t kInterval = 5;
constexpr std::size_t kSessions = 500;

bool IsPrivate(std::uint32_t networkOrder)
{
    const std::uint32_t address = ntohl(networkOrder);
    return (address >> 24U) == 10 || (address >> 16U) == 0xc0a8U || (address >> 20U) == 0xac1U;
}

class ParserRoundTripTest : public ::testing::TestWithParam<std::tuple<Personality, bool>> {
protected:
    void Generate(Personality personality, bool idleSessions)
    {
        GenerateOptions options;
        options.personality = personality;
        options.sessions = kSessions;
        options.polls = 2;
        options.seed = 42;
        options.intervalSeconds = kInterval;
        options.idleSessions = idleSessions;
        options.outFolder = scratch_.Path();
        std::string error;
        ASSERT_TRUE(GenerateCaptures(options, {}, error)) << error;
        settings_.kind = IsCisco(personality) ? FirewallKind::Cisco : FirewallKind::FortiGate;
        data_.SplitExternalInterfaces("wan1, wan2, external, port2");  // the profile default
    }

    void Poll(int poll)
    {
        const CaptureLocation location{scratch_.Path() / PollFolderName(poll), ""};
        if (poll == 1) IdentifyUnit(data_, location, settings_);
        PollContext context;
        context.elapsedSeconds = kInterval;
        const PollParseResult result = ParsePoll(data_, location, settings_, context, names_);
        ASSERT_TRUE(result.Succeeded());
        EXPECT_EQ(result.sessionsParsed, static_cast<std::int32_t>(kSessions));
        // Every listed session is its own live session: no identity shared, no line dropped.
        ASSERT_EQ(data_.liveList.size(), kSessions);
    }

    ScratchFolder scratch_;
    CUnitData data_;
    AddressNameResolver names_;
    FirewallParseSettings settings_;
};

TEST_P(ParserRoundTripTest, SurvivorsGetTheirGrowthOverTheInterval)
{
    const auto [personality, idleSessions] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Generate(personality, idleSessions));
    ASSERT_NO_FATAL_FAILURE(Poll(1));
    EXPECT_EQ(data_.ciscoNewFormat, personality == Personality::Asa8);
    EXPECT_EQ(data_.ciscoOldFormat, personality == Personality::Asa7);
    const LiveSessionList first = data_.liveList;
    ASSERT_NO_FATAL_FAILURE(Poll(2));

    std::size_t survivors = 0;
    std::size_t moving = 0;
    std::size_t inbound = 0;
    for (const auto& [identity, record] : data_.liveList) {
        ASSERT_NE(record.srcAddr, 0U) << record.srcAddrText;
        ASSERT_NE(record.dstAddr, 0U) << record.dstAddrText;
        if (record.direction == kDirectionInbound) {
            ++inbound;
            EXPECT_FALSE(IsPrivate(record.srcAddr)) << record.srcAddrText;
        } else {
            EXPECT_TRUE(IsPrivate(record.srcAddr)) << record.srcAddrText;
        }
        const SessionRecord* before = first.Find(identity);
        if (before == nullptr) continue;
        ++survivors;
        const std::uint64_t grownOut = record.bytesOut - before->bytesOut;
        const std::uint64_t grownIn = record.bytesIn - before->bytesIn;
        ASSERT_EQ(grownOut % kInterval, 0U) << record.srcAddrText << " -> " << record.dstAddrText;
        ASSERT_EQ(grownIn % kInterval, 0U);
        ASSERT_EQ(record.rateOut, grownOut / kInterval) << record.srcAddrText << " -> " << record.dstAddrText;
        ASSERT_EQ(record.rateIn, grownIn / kInterval);
        const bool carriesTraffic = record.rateOut + record.rateIn > 0;
        moving += carriesTraffic ? 1 : 0;
        if (!idleSessions) {
            ASSERT_TRUE(carriesTraffic) << record.srcAddrText << " -> " << record.dstAddrText;
        }
    }
    EXPECT_GT(survivors, kSessions * 85 / 100);
    EXPECT_LT(survivors, kSessions);
    EXPECT_GT(moving, survivors / 2);
    EXPECT_GT(inbound, 0U);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Personality, bool>>& info)
{
    return std::string(PersonalityName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "" : "_no_idle");
}

INSTANTIATE_TEST_SUITE_P(AllUnits, ParserRoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kAllPersonalities), ::testing::Bool()), CaseName);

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
        if (personality == Personality::FortiGate) {
            EXPECT_EQ(data.ttlTable.defaultTimeout, 3600);
            EXPECT_EQ(data.interfaceTable.size(), unit.interfaces.size());
        }
    }
}

}  // namespace
}  // namespace qm::fwsim
