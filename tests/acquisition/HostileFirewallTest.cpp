// A firewall is not trusted input: one that echoes the passwords, one whose listing never
// ends and one that sends terminal escape sequences, each met end to end over the network.

#include "ConnectionControlTestSupport.h"

#include "recording/RecordFileFormat.h"
#include "recording/RecordFileReader.h"
#include "support/HarrowUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qm::testing {
namespace {

using fwsim::Personality;

// Every file under folder, with its content.
std::vector<std::pair<std::filesystem::path, std::string>> FilesUnder(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.emplace_back(entry.path(), ReadWholeFile(entry.path()));
    return files;
}

// The process-wide debug log in a scratch folder at every level, for the test's life.
class VerboseLog {
public:
    VerboseLog() { CHarrowUtils::Instance().OpenDebugChannel(folder_ / kDebugLogFileName, "QMTEST", true, 0xFF); }
    ~VerboseLog() { CHarrowUtils::Instance().Reset(); }
    std::string Text() const { return ReadWholeFile(folder_ / kDebugLogFileName); }

private:
    ScratchFolder folder_;
};

// The unit asks for a token that nobody can give here, after echoing the password: the
// login fails and the log shows the last text received, which holds the echo.
TEST(EchoedPasswordTest, TheEchoReachesTheLogOnlyMasked)
{
    VerboseLog log;
    fwsim::FaultPlan faults;
    faults.echoPassword = true;
    faults.token = true;
    SimulatedUnit sim(Personality::FortiGate, faults);
    MonitorRun run(sim, true, true);
    run.settings.profile.switches.logLevel = 0xFF;
    EXPECT_FALSE(run.Session().ConnectAndLogin());

    const std::string text = log.Text();
    const std::size_t problem = text.find("FortiGate token asked for, none given, last messages:");
    ASSERT_NE(problem, std::string::npos) << text;
    EXPECT_NE(text.find("********\r\nToken:", problem), std::string::npos) << text.substr(problem);
    EXPECT_EQ(text.find(kSimPassword), std::string::npos);
    for (const auto& [path, content] : FilesUnder(run.folder.Path()))
        EXPECT_EQ(content.find(kSimPassword), std::string::npos) << path;
}

TEST(EchoedPasswordTest, ACiscoUnitEchoingBothPasswordsIsPolledWithoutEitherInAnyFile)
{
    VerboseLog log;
    fwsim::FaultPlan faults;
    faults.echoPassword = true;
    SimulatedUnit sim(Personality::Asa8, faults);
    MonitorRun run(sim, false, true);
    run.settings.profile.switches.logLevel = 0xFF;
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    ASSERT_TRUE(run.Poll().Succeeded());
    run.session.reset();

    const std::string text = log.Text();
    EXPECT_NE(text.find("PromptReceived"), std::string::npos);
    EXPECT_EQ(text.find(kSimPassword), std::string::npos);
    EXPECT_EQ(text.find(kSimEnablePassword), std::string::npos);
    for (const auto& [path, content] : FilesUnder(run.folder.Path())) {
        EXPECT_EQ(content.find(kSimPassword), std::string::npos) << path;
        EXPECT_EQ(content.find(kSimEnablePassword), std::string::npos) << path;
    }
}

struct EndlessCase {
    const char* name;
    Personality personality;
};

std::string UnitName(const ::testing::TestParamInfo<EndlessCase>& info)
{
    return info.param.name;
}

class EndlessListingTest : public ::testing::TestWithParam<EndlessCase> {};

// The listing streams at full speed and never ends: the capture stops at its limit, is
// removed, the poll fails saying why and the connection is dropped for the reconnect.
TEST_P(EndlessListingTest, TheCaptureStopsAtItsLimitAndTheConnectionIsDropped)
{
    fwsim::FaultPlan faults;
    faults.endlessListing = true;
    SimulatedUnit sim(GetParam().personality, faults);
    const bool fortiGate = GetParam().personality == Personality::FortiGate;
    MonitorRun run(sim, fortiGate, false);
    run.settings.captureLimits = CaptureLimits{.maxBytes = 1u << 20, .diskReserve = 0};
    run.settings.profile.autoReconnect = true;
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();

    const PollResult result = run.Poll();
    EXPECT_EQ(result.status, PollStatus::ConnectionLost);
    EXPECT_EQ(result.message, std::string("The firewall's output passed the capture limit of 1 MiB; the capture 4242") +
                                  (fortiGate ? kUnitSessionFile : kPixConnectionFile) +
                                  " was abandoned. The connection was dropped.");
    const char* listing = fortiGate ? kUnitSessionFile : kPixConnectionFile;
    EXPECT_FALSE(std::filesystem::exists(run.settings.capture.PathOf(listing)));
    EXPECT_EQ(run.RecordCount(), 0u);
    EXPECT_EQ(run.Session().Control().reconnectCounter.load(), 1);
    EXPECT_FALSE(run.Poll().Succeeded()) << "no connection is left to poll";
}

INSTANTIATE_TEST_SUITE_P(Units, EndlessListingTest,
                         ::testing::Values(EndlessCase{"FortiGate", Personality::FortiGate},
                                           EndlessCase{"Asa8", Personality::Asa8}),
                         UnitName);

class EscapeTextsTest : public ::testing::TestWithParam<EndlessCase> {};

// Escape sequences in the version and the interface names reach the unit, the record and
// the log only escaped.
TEST_P(EscapeTextsTest, TheUnitsTextsAreKeptEscaped)
{
    VerboseLog log;
    fwsim::FaultPlan faults;
    faults.escapeTexts = true;
    SimulatedUnit sim(GetParam().personality, faults);
    const bool fortiGate = GetParam().personality == Personality::FortiGate;
    MonitorRun run(sim, fortiGate, false);
    run.settings.profile.switches.logLevel = 0xFF;
    ASSERT_TRUE(run.Session().ConnectAndLogin()) << run.Session().Message();
    ASSERT_TRUE(run.Poll().Succeeded());

    // The version field is too short for its escape: it keeps the version before it.
    const std::string firmware(FixedText(run.data.unit.liveFirmware));
    EXPECT_EQ(firmware.find('\x1b'), std::string::npos);
    EXPECT_FALSE(firmware.empty());
    if (fortiGate) {
        ASSERT_FALSE(run.data.interfaceTable.empty());
        for (const UnitInterface& entry : run.data.interfaceTable) {
            EXPECT_EQ(std::string(entry.name).find('\x1b'), std::string::npos);
            EXPECT_NE(std::string(entry.name).find("\\x1b"), std::string::npos) << entry.name;
        }
    }
    const RecordFileContents record = ReadRecordFile(run.recorder->LastWritten());
    ASSERT_TRUE(record.ok) << record.message;
    EXPECT_EQ(record.header.firmware, firmware);
    // The header's text fields, as stored: the poll time, record size and port between them
    // are binary and may hold any byte (a monitor port of 27 reads as an escape).
    for (const auto& [path, content] : FilesUnder(run.folder.Path() / "RecordedData")) {
        EXPECT_EQ(content.substr(0, kPollTimeOffset).find('\x1b'), std::string::npos) << path;
        EXPECT_EQ(content.substr(kFilterOffset, kFilterSize).find('\x1b'), std::string::npos) << path;
        EXPECT_EQ(content.substr(kConfiguredAddressOffset, kConfiguredAddressSize + kMonitorAddressSize).find('\x1b'),
                  std::string::npos)
            << path;
    }
    const std::string text = log.Text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("\\x1b[2J\\x1b]0;owned\\x07"), std::string::npos) << "the dumps show what came, escaped";
}

INSTANTIATE_TEST_SUITE_P(Units, EscapeTextsTest,
                         ::testing::Values(EndlessCase{"FortiGate", Personality::FortiGate},
                                           EndlessCase{"Asa8", Personality::Asa8}),
                         UnitName);

}  // namespace
}  // namespace qm::testing
