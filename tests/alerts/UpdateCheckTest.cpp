// The update check: versions, the version page, the dialog texts, the skip values, and the
// whole check through the event sender against a web site on loopback.

#include "alerts/UpdateCheck.h"

#include "HttpTestServer.h"
#include "alerts/EventReportSender.h"
#include "config/SettingsStore.h"
#include "support/EventReports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::HasSubstr;

// Tests the update check: reading and comparing version texts, evaluating the version page against
// UpdateSkips, building the dialog lines, saving skips in the settings, and checking web site
// addresses. It also runs the whole check: QueueUpdateCheck hands work to an EventReportSender,
// which fetches /VersionCheck.htm from a loopback HttpTestServer through an UpdateCheck. The check
// reports offers to a RecordingObserver. kCurrent fixes the running version at 2.24 build 170221,
// so the expectations do not depend on the real build.
const ProgramVersion kCurrent{"2.24", "170221"};

// Each text is parsed; those that parse are compared with kCurrent. Dotted parts compare as
// numbers, with the build breaking ties, and an extra part such as 2.24.1 counts as newer. Text
// after the build (e.g. "</p>") is accepted. A missing "b" or build, a leading "v", or a number
// too large is refused.
TEST(ProgramVersionTest, ReadsAndComparesByNumbers)
{
    const struct {
        const char* text;
        bool parses;
        bool newerThanCurrent;
    } cases[] = {
        {"2.25b170501", true, true},
        {"2.24b170221", true, false},
        {"2.24b170222", true, true},
        {"2.24 b170221</p>", true, false},
        {"2.100b1", true, true},  // a text comparison would call this older
        {"3b1", true, true},
        {"2.23b999999", true, false},
        {"2.24.1b170221", true, true},
        {"b170221", false, false},
        {"2.24", false, false},
        {"2.24b", false, false},
        {"v2.25b1", false, false},
        {"99999999999b1", false, false},
    };
    for (const auto& c : cases) {
        const std::optional<ProgramVersion> version = ParseProgramVersion(c.text);
        ASSERT_EQ(version.has_value(), c.parses) << c.text;
        if (version) {
            EXPECT_EQ(IsNewerVersion(*version, kCurrent), c.newerThanCurrent) << c.text;
        }
    }
    // A space between the version and "b" is accepted.
    EXPECT_EQ(ParseProgramVersion("2.24 b170221"), kCurrent);
    // The text form of the running version must parse back to the same value.
    EXPECT_EQ(ParseProgramVersion(CurrentProgramVersion().Text()), CurrentProgramVersion());
}

// Versions come from the "Release:" and "Beta:" labels and count only with a closing tag. A
// skipped kind gives an empty line. A kind that is not skipped and not newer gives the "no later
// release" wording. A newer kind that is skipped offers nothing on its own, and unreadable
// versions offer nothing. The expected beta line ends with a space.
TEST(UpdateCheckPageTest, OffersOnlyNewerVersionsOfKindsNotSkipped)
{
    const std::string release = "There is no later official release available.";
    const std::string beta = "There is no beta release available for testing.";
    const struct {
        const char* what;
        const char* page;
        UpdateSkips skips;
        bool offered;
        std::string releaseLine;
        std::string betaLine;
    } cases[] = {
        {"newer release", "<html>Release:2.25b170501 Beta:2.24b170221</html>", {}, true,
         "The following official release is available: 2.25 b170501", beta},
        {"newer beta", "<html>Release:2.24b170221 Beta:2.26b180101</html>", {}, true, release,
         "The following beta release is available: 2.26 b180101 "},
        {"nothing newer", "<html>Release:2.24b170221 Beta:2.23b160101</html>", {}, false, "", ""},
        {"no end tag", "<html>Release:2.25b170501", {}, false, "", ""},
        {"no labels", "<html>maintenance</html>", {}, false, "", ""},
        {"releases skipped, newer beta", "<html>Release:2.25b170501 Beta:2.26b180101</html>", {true, false}, true,
         "", "The following beta release is available: 2.26 b180101 "},
        {"releases skipped, only a newer release", "<html>Release:2.25b170501</html>", {true, false}, false, "", ""},
        {"both skipped", "<html>Release:2.25b170501 Beta:2.26b180101</html>", {true, true}, false, "", ""},
        {"garbage offered", "<html>Release:<script> Beta:</html>", {}, false, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<UpdateOffer> offer = EvaluateVersionPage(c.page, kCurrent, c.skips);
        ASSERT_EQ(offer.has_value(), c.offered) << c.what;
        if (!offer) continue;
        const UpgradeDialogTexts texts = UpgradeDialogTextsFor(*offer);
        // The version line always comes from kCurrent, whatever the page offers.
        EXPECT_EQ(texts.versionLine, "You are using Quillmarten version: 2.24 b170221") << c.what;
        EXPECT_EQ(texts.releaseLine, c.releaseLine) << c.what;
        EXPECT_EQ(texts.betaLine, c.betaLine) << c.what;
    }
}

// A fresh store gives both skips false. Each combination is then saved and loaded back, and the
// release skip is stored as 1 or 0 under SkipReleaseCheck; the -1 default would show through if
// the value were absent.
TEST(UpdateSkipsTest, RoundTripThroughTheSettingsAndAbsentMeansAsk)
{
    testing::ScratchFolder folder;
    SettingsStore store(folder.Path() / kSettingsFileName);
    const UpdateSkips absent = ReadUpdateSkips(store.Load().data);
    EXPECT_FALSE(absent.release);
    EXPECT_FALSE(absent.beta);
    for (const UpdateSkips skips : {UpdateSkips{true, false}, UpdateSkips{false, true}, UpdateSkips{true, true}}) {
        ASSERT_TRUE(SaveUpdateSkips(store, skips));
        const SettingsData data = store.Load().data;
        EXPECT_EQ(ReadUpdateSkips(data).release, skips.release);
        EXPECT_EQ(ReadUpdateSkips(data).beta, skips.beta);
        EXPECT_EQ(data.Number(kDoNotShowSection, "SkipReleaseCheck", -1), skips.release ? 1 : 0);
    }
}

// A missing scheme becomes http, a trailing slash is dropped, and a host with port and path is
// kept. An empty text, another scheme, a query, user info or a line break is refused, and each
// refusal must fill in the error text.
TEST(WebSiteAddressTest, BaseAddressesAndTheBrowserPage)
{
    const struct {
        const char* site;
        const char* base;  // null: refused
    } cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"https://www.example.org/", "https://www.example.org"},
        {"127.0.0.1:8080/qm/", "http://127.0.0.1:8080/qm"},
        {"", nullptr},
        {"ftp://www.example.org", nullptr},
        {"www.example.org/?a=b", nullptr},
        {"http://user:pw@www.example.org", nullptr},
        {"www.example.org\r\nX: y", nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<std::string> base = WebSiteBase(c.site, &error);
        EXPECT_EQ(base.has_value(), c.base != nullptr) << c.site;
        if (base && c.base) {
            EXPECT_EQ(*base, c.base) << c.site;
        }
        if (!base) {
            EXPECT_NE(error, "") << c.site;
        }
    }
    // The browser address is the base plus the check page, with the version and build as query
    // values; an empty site gives an empty address.
    EXPECT_EQ(VersionCheckBrowserAddress("www.example.org", kCurrent),
              "http://www.example.org/Quillmarten_Version_Check.php?version=2.24&build=170221");
    EXPECT_EQ(VersionCheckBrowserAddress("", kCurrent), "");
}

// Collects each offer; the tests read the list only after the sender reports it is idle.
struct RecordingObserver : UpdateCheckObserver {
    void OnNewerVersionOffered(const UpdateOffer& offer) override { offers.push_back(offer); }
    std::vector<UpdateOffer> offers;
};

class UpdateCheckOverHttpTest : public testing::AlertLogTest {
protected:
    // Event reports are taken at both ends, so reports queued by one test are not seen by the
    // next.
    void SetUp() override
    {
        AlertLogTest::SetUp();
        TakeEventReports();
        // server_ is built as a member before SetUp runs, so its start-up failure can only be
        // checked here.
        ASSERT_EQ(server_.Error(), "");
    }
    void TearDown() override
    {
        TakeEventReports();
        AlertLogTest::TearDown();
    }
    // A short idle poll and retry delay, so WaitUntilIdle returns soon after each queued check.
    static EventReportSenderOptions Quick()
    {
        EventReportSenderOptions options;
        options.idlePoll = std::chrono::milliseconds(10);
        options.retryDelay = std::chrono::milliseconds(1);
        return options;
    }

    // Initialised from folder_ of the base class, which is constructed first.
    testing::HttpTestServer server_{folder_.Path() / "site"};
};

TEST_F(UpdateCheckOverHttpTest, FetchesTheVersionPageAndTellsTheObserver)
{
    // Release 2.25 is newer than kCurrent, while the beta equals it, so only the release is
    // offered.
    server_.SetVersionPage("<html><body>Release:2.25b170501<br>Beta:2.24b170221</body></html>\r\n");
    RecordingObserver observer;
    UpdateSkips skips;
    // skips is captured by reference, so changing it later changes what the next check reads.
    const UpdateCheck check(kCurrent, [&] { return skips; }, observer);
    EventReportSettings settings;
    settings.productWebSite = server_.Site();
    EventReportSender sender(settings, &check, Quick());

    QueueUpdateCheck();
    ASSERT_TRUE(sender.WaitUntilIdle(std::chrono::seconds(30)));
    ASSERT_EQ(observer.offers.size(), 1u);
    EXPECT_TRUE(observer.offers[0].releaseNewer);
    EXPECT_FALSE(observer.offers[0].betaNewer);
    EXPECT_EQ(observer.offers[0].release, (ProgramVersion{"2.25", "170501"}));

    // The skip values are read at each check.
    skips.release = true;
    QueueUpdateCheck();
    ASSERT_TRUE(sender.WaitUntilIdle(std::chrono::seconds(30)));
    // With releases skipped and the beta not newer, the second check offers nothing. The page was
    // still fetched, as the two requests show.
    EXPECT_EQ(observer.offers.size(), 1u);
    EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"/VersionCheck.htm", "/VersionCheck.htm"}));
}

TEST_F(UpdateCheckOverHttpTest, NoRequestWithoutSiteOrWithTheSwitchOffAndAMissingPageOffersNothing)
{
    // A page that would offer 9.0 if it were ever fetched.
    server_.SetVersionPage("<html>Release:9.0b1</html>");
    RecordingObserver observer;
    const UpdateCheck check(kCurrent, {}, observer);
    const struct {
        std::string site;
        bool autoUpdateCheck;
    } quiet[] = {{"", true}, {server_.Site(), false}};
    for (const auto& c : quiet) {
        EventReportSettings settings;
        settings.productWebSite = c.site;
        settings.autoUpdateCheck = c.autoUpdateCheck;
        EventReportSender sender(settings, &check, Quick());
        QueueUpdateCheck();
        ASSERT_TRUE(sender.WaitUntilIdle(std::chrono::seconds(30)));
    }
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_TRUE(observer.offers.empty());

    // With the page file removed, the check must offer nothing and write the quoted line to the
    // debug log.
    std::filesystem::remove(folder_.Path() / "site" / "VersionCheck.htm");
    EventReportSettings settings;
    settings.productWebSite = server_.Site();
    EventReportSender sender(settings, &check, Quick());
    QueueUpdateCheck();
    ASSERT_TRUE(sender.WaitUntilIdle(std::chrono::seconds(30)));
    EXPECT_TRUE(observer.offers.empty());
    EXPECT_THAT(DebugLog(), HasSubstr("Init: HTTP logging failed"));
}

}  // namespace
}  // namespace qm
