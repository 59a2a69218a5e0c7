// The desktop program's command line and its other start-up checks.

#include "gui/window/CommandLine.h"
#include "gui/window/MainWindow.h"
#include "gui/window/StartChecks.h"
#include "gui/window/TimeTexts.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::testing {
namespace {

using gui::CommandLineAction;

// One command line and the outcome it must parse to; profile, recordFile, screenshot and delay are
// checked only when the action is not Error.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandLineAction action;
    std::string profile;
    std::string recordFile;
    std::string screenshot;
    int delay;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Parses)
{
    const CommandLineCase& c = GetParam();
    const gui::CommandLine parsed = gui::ParseCommandLine(c.arguments);
    // The parser's error text is printed if the action differs, to show why.
    EXPECT_EQ(parsed.action, c.action) << parsed.error;
    if (c.action == CommandLineAction::Error) {
        // Any Error must come with a message, and the other fields are left unchecked.
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    EXPECT_EQ(parsed.profile, c.profile);
    EXPECT_EQ(parsed.recordFile.string(), c.recordFile);
    EXPECT_EQ(parsed.screenshotFile.string(), c.screenshot);
    EXPECT_EQ(parsed.screenshotDelaySeconds, c.delay);
}

constexpr int kDelay = gui::kDefaultScreenshotDelaySeconds;
// One character over the limit; the 254-character name below is still taken.
const std::string kLongName(255, 'p');

// Each case is named after its first field. Usage wins over a profile given before it. A delay
// needs a screenshot and must be a non-negative whole number. A profile needs a non-empty value,
// and more than one record file is refused. A scene needs a screenshot and must be known, and
// find= needs a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, CommandLineAction::Run, "", "", "", kDelay},
        CommandLineCase{"ClassicProfile", {"/Profile:Lab Firewall"}, CommandLineAction::Run, "Lab Firewall", "", "",
                        kDelay},
        CommandLineCase{"LongProfile", {"--profile", "lab"}, CommandLineAction::Run, "lab", "", "", kDelay},
        CommandLineCase{"LongProfileWithEquals", {"--profile=lab"}, CommandLineAction::Run, "lab", "", "", kDelay},
        CommandLineCase{"Usage", {"/?"}, CommandLineAction::ShowUsage, "", "", "", kDelay},
        CommandLineCase{"UsageWins", {"/Profile:lab", "/?"}, CommandLineAction::ShowUsage, "", "", "", kDelay},
        CommandLineCase{"Help", {"--help"}, CommandLineAction::PrintHelp, "", "", "", kDelay},
        CommandLineCase{"Version", {"--version"}, CommandLineAction::PrintVersion, "", "", "", kDelay},
        CommandLineCase{"RecordFile", {"/data/RecordedData/a/26-12-12/10-hour/261212-101500.qmr"},
                        CommandLineAction::Run, "", "/data/RecordedData/a/26-12-12/10-hour/261212-101500.qmr", "",
                        kDelay},
        CommandLineCase{"Screenshot", {"--screenshot", "shot.png", "--screenshot-after", "12"}, CommandLineAction::Run,
                        "", "", "shot.png", 12},
        CommandLineCase{"ScreenshotDefaultDelay", {"--screenshot=shot.png"}, CommandLineAction::Run, "", "",
                        "shot.png", kDelay},
        CommandLineCase{"DelayWithoutScreenshot", {"--screenshot-after", "5"}, CommandLineAction::Error, "", "", "",
                        0},
        CommandLineCase{"DelayNotANumber", {"--screenshot", "a.png", "--screenshot-after", "5s"},
                        CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"DelayNegative", {"--screenshot", "a.png", "--screenshot-after", "-1"},
                        CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"ProfileMissingValue", {"--profile"}, CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"EmptyClassicProfile", {"/Profile:"}, CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"ProfileTooLong", {"/Profile:" + kLongName}, CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"UnknownOption", {"--colour"}, CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"TwoRecordFiles", {"a.qmr", "b.qmr"}, CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"Scene", {"--screenshot", "a.png", "--screenshot-scene", "find=10.1.1.1"},
                        CommandLineAction::Run, "", "", "a.png", kDelay},
        CommandLineCase{"UnknownScene", {"--screenshot", "a.png", "--screenshot-scene", "sunset"},
                        CommandLineAction::Error, "", "", "", 0},
        CommandLineCase{"EmptyFind", {"--screenshot", "a.png", "--screenshot-scene=find="}, CommandLineAction::Error,
                        "", "", "", 0},
        CommandLineCase{"SceneWithoutScreenshot", {"--screenshot-scene", "hover"}, CommandLineAction::Error, "", "",
                        "", 0}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param) { return std::string(param.param.name); });

// Sets the profile limit at 254 characters, one below the case that fails.
TEST(CommandLineTest, ProfileOfTheLongestStorableLengthIsTaken)
{
    const std::string name(254, 'p');
    EXPECT_EQ(gui::ParseCommandLine({"/Profile:" + name}).profile, name);
}

TEST(StartChecksTest, ScreenBelow1024By768IsRefusedUnlessIgnored)
{
    // A null text means the program may open.
    struct Case {
        int width;
        int height;
        bool ignore;
        const char* text;  // nullptr: may open
    };
    // The limit is exclusive: 1024x768 passes, and one pixel less in either dimension is refused
    // with the actual size in the text. Ignoring lets even 640x480 open.
    const Case cases[] = {
        {1024, 768, false, nullptr},
        {1023, 768, false, "Screen resolution 1023x768 too low!\n1024x768 is minimum requirement."},
        {1024, 767, false, "Screen resolution 1024x767 too low!\n1024x768 is minimum requirement."},
        {640, 480, true, nullptr},
    };
    for (const Case& c : cases) {
        const auto text = gui::ScreenTooSmallText(QSize(c.width, c.height), c.ignore);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.has_value()) << c.width << "x" << c.height;
        } else {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->toStdString(), c.text);
        }
    }
}

TEST(TimeTextsTest, FieldsSeparateTimeAndDateWithTwoBlanks)
{
    // Time zero gives fixed zero fields rather than a date from the locale.
    EXPECT_EQ(gui::FieldTimeText(0).toStdString(), "00:00:00  00/00/0000");
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString text = gui::FieldTimeText(1700000000, locale);
    ASSERT_GE(text.size(), 10);
    // Eight characters of time are followed by two blanks at positions 8 and 9, and from position
    // 10 the locale's short date.
    EXPECT_EQ(text.mid(8, 2).toStdString(), "  ") << text.toStdString();
    EXPECT_EQ(text.mid(10).toStdString(),
              locale.toString(QDateTime::fromSecsSinceEpoch(1700000000).date(), QLocale::ShortFormat).toStdString());
}

TEST(TimeTextsTest, RecordNamesGiveTheirPollTime)
{
    const std::int64_t moment = 1700000000;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(moment);
    // The record's stem is its local poll time as yyMMdd-HHmmss, and RecordNameTime must turn it
    // back into the same seconds.
    const std::string stem = local.toString(QStringLiteral("yyMMdd-HHmmss")).toStdString();
    EXPECT_EQ(gui::RecordNameTime("/r/x/" + stem + ".qmr"), moment);
    // A stem not in that pattern, and an empty path, give no time.
    EXPECT_FALSE(gui::RecordNameTime("/r/x/not-a-record.qmr").has_value());
    EXPECT_FALSE(gui::RecordNameTime("").has_value());
}

TEST(AboutTextTest, NamesTheUnitOnceIdentified)
{
    // Without an identified unit only the version line is written.
    EXPECT_EQ(gui::AboutText("1.0 b261212", nullptr).toStdString(), "Quillmarten Version 1.0 b261212");
    // Each part is looked for on its own, so the test holds whatever order and separators the text
    // uses.
    const FirewallIdentity unit{"FGT60E", "10.1.1.1", "FortiGate-60E", "v6.2.5", "1142", "FGT60E4Q16000001"};
    const std::string text = gui::AboutText("1.0 b261212", &unit).toStdString();
    for (const char* part : {"Quillmarten Version 1.0 b261212", "Model: FortiGate-60E", "Serial number: FGT60E4Q16000001",
                             "Firmware: v6.2.5 1142", "Unit name: FGT60E"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(ProductPageTest, PagesNeedAUsableSite)
{
    // An empty site or a non-web scheme gives an empty address.
    EXPECT_TRUE(gui::ProductPageAddress("", "/help/").isEmpty());
    EXPECT_TRUE(gui::ProductPageAddress("ftp://example.com", "/help/").isEmpty());
    EXPECT_EQ(gui::ProductPageAddress("example.com/qm/", "/help/").toString().toStdString(),
              "http://example.com/qm/help/");
}

}  // namespace
}  // namespace qm::testing
