// The dialog pictures of --dialog-screenshots on a scratch data and settings folder: every
// expected picture written as a real image, one distinct picture per settings page, the
// store left as it was, a clear failure when a picture cannot be written, and the option's
// own parsing.

#include "WindowTestSupport.h"

#include "alerts/AlertProfile.h"
#include "gui/window/DialogScreenshots.h"
#include "session/FilterProfiles.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qm::testing {
namespace {

// The pictures the user guide links to.
const std::vector<std::string> kExpectedSettingsPictures = {
    "settings-default-profiles",      "settings-address-resolution",
    "settings-recording",             "settings-cisco-direct-connections",
    "settings-monitoring-connection", "settings-do-not-show-messages",
    "settings-check-for-updates",     "settings-fortigate-settings",
    "settings-export",                "settings-cumulative-totals",
    "settings-email-notification",    "settings-graph-scale",
    "settings-startup-password",
};
// The editor and message-box pictures. With the settings list above they make the full set of 20
// that WriteDialogScreenshots must write, no more and no fewer.
const std::vector<std::string> kExpectedEditorPictures = {
    "connection-profile-editor", "connect-profile-editor", "session-filter-profile-editor",
    "edit-active-filter",        "alert-profile-editor",   "startup-password",
    "message-box",
};

// Small dialogs are a few hundred pixels across; anything outside this is a broken grab.
constexpr int kMinSide = 80;
constexpr int kMaxSide = 4000;

// SetUp saves one connection profile, one filter profile and one alert profile into the scratch
// folders, so the editor dialogs have stored entries to show. The ASSERTs end the test if either
// store save fails.
class DialogScreenshotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConnectionProfile lab;
        lab.firewallType = kFirewallFortiGate;
        lab.address = "192.0.2.1";
        lab.loginName = "admin";
        lab.loginPassword = "lab-secret";
        folders.SaveProfile("Lab FortiGate", lab);

        SettingsStore store = folders.Store();
        SessionFilterRecord web;
        web.dstSvcFlt = "80 443";
        web.dstIPFlt = "198.51.100.0/24";
        const FilterProfileResult filterSaved =
            SaveFilterProfile(store, "Web traffic", web, ExistingFilterProfile::Overwrite);
        ASSERT_TRUE(filterSaved) << (filterSaved.messages.empty() ? "" : filterSaved.messages.front());
        AlertProfile busy;
        busy.inbound = {true, 50000, 60};
        const AlertProfileChange alertSaved = SaveAlertProfile(store, "Busy uplink", busy);
        ASSERT_TRUE(alertSaved.done) << alertSaved.error;
    }

    // The fixture never creates this subfolder, so in the first test WriteDialogScreenshots has to
    // create it itself.
    std::filesystem::path OutputFolder() const { return output.Path() / "shots"; }

    WindowFolders folders;
    ScratchFolder output;
};

TEST_F(DialogScreenshotsTest, WritesEveryDialogAsAnImageAndStoresNothing)
{
    // The settings file is read before the run and compared byte for byte at the end, so any write
    // to the store while taking pictures fails the test.
    const std::string storedBefore = ReadWholeFile(folders.Store().File());
    const gui::DialogScreenshotOutcome outcome = gui::WriteDialogScreenshots(folders.Start(), OutputFolder());
    ASSERT_TRUE(outcome.Succeeded()) << outcome.error;

    std::vector<std::string> expected = kExpectedSettingsPictures;
    expected.insert(expected.end(), kExpectedEditorPictures.begin(), kExpectedEditorPictures.end());
    std::set<std::filesystem::path> expectedFiles;
    for (const std::string& name : expected) expectedFiles.insert(OutputFolder() / (name + ".png"));
    // Comparing as sets checks the names and the folder, but a set folds repeats together. The
    // size check catches that case: for example, 20 expected and 21 written with one repeat gives
    // equal sets but different sizes.
    EXPECT_EQ(std::set<std::filesystem::path>(outcome.written.begin(), outcome.written.end()), expectedFiles);
    EXPECT_EQ(outcome.written.size(), expectedFiles.size()) << "a picture was taken twice";

    for (const std::filesystem::path& file : expectedFiles) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_GT(std::filesystem::file_size(file), 0U);
        // Decoding as PNG shows the file is a real image, not just non-empty; a null image means
        // decoding failed.
        const QImage image(QString::fromStdString(file.string()), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), kMinSide);
        EXPECT_GE(image.height(), kMinSide);
        EXPECT_LE(image.width(), kMaxSide);
        EXPECT_LE(image.height(), kMaxSide);
    }

    // Each page was brought to the front before its picture: no two are the same.
    std::vector<QImage> pages;
    for (const std::string& name : kExpectedSettingsPictures)
        pages.emplace_back(QString::fromStdString((OutputFolder() / (name + ".png")).string()), "PNG");
    // Every pair of the 13 settings pages is compared, which is 78 pairs. Two equal pictures mean
    // a page was not brought to the front before its grab.
    for (std::size_t i = 0; i < pages.size(); ++i)
        for (std::size_t j = i + 1; j < pages.size(); ++j)
            EXPECT_NE(pages[i], pages[j]) << kExpectedSettingsPictures[i] << " and " << kExpectedSettingsPictures[j];

    EXPECT_EQ(ReadWholeFile(folders.Store().File()), storedBefore);
}

TEST_F(DialogScreenshotsTest, FailsClearlyWhenAPictureCannotBeWritten)
{
    // The same environment serves both failure cases.
    const ProgramEnvironment environment = folders.Start();

    // The folder is a file.
    WriteWholeFile(output / "not-a-folder", "x");
    const gui::DialogScreenshotOutcome noFolder = gui::WriteDialogScreenshots(environment, output / "not-a-folder");
    EXPECT_FALSE(noFolder.Succeeded());
    EXPECT_NE(noFolder.error.find("not-a-folder"), std::string::npos) << noFolder.error;
    EXPECT_TRUE(noFolder.written.empty());

    // The first picture's name is taken by a folder: nothing is claimed as written.
    std::filesystem::create_directories(OutputFolder() / "settings-default-profiles.png");
    const gui::DialogScreenshotOutcome blocked = gui::WriteDialogScreenshots(environment, OutputFolder());
    EXPECT_FALSE(blocked.Succeeded());
    // The error names the blocked picture file, so the user can see which write failed.
    EXPECT_NE(blocked.error.find("settings-default-profiles.png"), std::string::npos) << blocked.error;
    EXPECT_TRUE(blocked.written.empty());
}

// TakeDialogScreenshotsOption removes the option and its value from the arguments in place and
// returns the folder. It accepts both the separate-value and the "=value" forms, and sets an error
// for a missing or empty value. Other arguments keep their order.
TEST(DialogScreenshotsOption, IsTakenOutOfTheArguments)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string folder;  // empty: none
        std::vector<std::string> rest;
        bool error;
    };
    const std::vector<Case> cases = {
        {{"--profile", "lab"}, "", {"--profile", "lab"}, false},
        {{"--dialog-screenshots", "docs/shots", "--data-dir", "d"}, "docs/shots", {"--data-dir", "d"}, false},
        {{"--config-dir", "c", "--dialog-screenshots=out"}, "out", {"--config-dir", "c"}, false},
        {{"--dialog-screenshots"}, "", {}, true},
        {{"--dialog-screenshots="}, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        std::string error;
        const std::optional<std::filesystem::path> folder = gui::TakeDialogScreenshotsOption(arguments, error);
        // An error is judged by non-empty text. For error cases the folder and the remaining
        // arguments are not checked.
        EXPECT_EQ(!error.empty(), c.error) << error;
        if (c.error) continue;
        // value_or with an empty path makes "no option" compare as "", matching the cases where no
        // folder is expected.
        EXPECT_EQ(folder.value_or(std::filesystem::path()).string(), c.folder);
        EXPECT_EQ(arguments, c.rest);
    }
}

}  // namespace
}  // namespace qm::testing
