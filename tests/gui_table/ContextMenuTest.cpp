// The right-click menu's items and what its address items start.
#include "TableTestSupport.h"

#include "gui/table/ContextMenuItems.h"
#include "gui/table/ExternalActions.h"
#include "gui/table/Ipv4Text.h"
#include "session/SessionFilter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qm::gui {
namespace {

using testing::MakeRow;
using testing::RecordingActions;
using testing::SessionSpec;
using testing::StartedActions;
using testing::TableTest;

// Keeps only the texts, so whole menus compare as one vector in order.
std::vector<std::string> Texts(const std::vector<ContextMenuItem>& items)
{
    std::vector<std::string> texts;
    for (const ContextMenuItem& item : items) texts.push_back(item.text);
    return texts;
}

// The items every menu has, in this order; address items go between "Edit Active Filter" and the
// help item.
const std::vector<std::string> kGeneralItems = {"Default Table View", "Advanced View Mode", "Edit Active Filter",
                                                "Help \u2013 Session Table Explained"};

// A row summarising two sessions from one source: its destination is several addresses, so only
// the source column holds a single address.
SessionRecord SummarisedBySource()
{
    SessionRecord row = MakeRow(SessionSpec{.sessionCount = 2});
    row.dstAddr = IpAddress::Several();
    return row;
}

TEST(ContextMenuItemsTest, AddressItemsOnlyForOneAddressInTheAddressColumns)
{
    const SessionRecord lone = MakeRow(SessionSpec{});
    const SessionRecord summarised = SummarisedBySource();
    // As the cases show, column 3 is the source and 5 the destination; the direction, service,
    // sessions and source-port columns give no address items.
    const struct {
        const char* name;
        const SessionRecord* row;
        int column;
        const char* address;  // null: general items only
    } cases[] = {
        {"no row", nullptr, 3, nullptr},
        {"source", &lone, 3, "10.1.1.1"},
        {"destination", &lone, 5, "192.0.2.7"},
        {"direction", &lone, 0, nullptr},
        {"service", &lone, 1, nullptr},
        {"source port", &lone, 4, nullptr},
        {"sessions", &lone, 2, nullptr},
        {"several destinations", &summarised, 5, nullptr},
        {"source of a summarised row", &summarised, 3, "10.1.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The click carries the row, the column, the view mode, the Cisco flag and the restricted
        // flag.
        const auto items = ContextMenuItems(ContextMenuClick{c.row, c.column, kViewBasic, false, false});
        if (c.address == nullptr) {
            EXPECT_EQ(Texts(items), kGeneralItems);
            continue;
        }
        const std::string a = c.address;
        const std::vector<std::string> expected = {
            "Default Table View", "Advanced View Mode", "Edit Active Filter", "Ping " + a, "TraceRt " + a, "HTTP " + a,
            "Copy " + a + " to clipboard", "IP Information of " + a, "\"QM-Custom.sh " + a + "\" command line",
            "Help \u2013 Session Table Explained"};
        EXPECT_EQ(Texts(items), expected);
        // Every item that names the address must also carry it, since RunAddressAction reads
        // item.address and not the text.
        for (const ContextMenuItem& item : items) {
            if (item.text.find(a) != std::string::npos) {
                EXPECT_EQ(item.address, a);
            }
        }
    }
}

TEST(ContextMenuItemsTest, TheViewModeItemOffersTheOtherMode)
{
    // With no row and column -1 only general items appear; index 1 is the view-mode item.
    const auto basic = ContextMenuItems(ContextMenuClick{nullptr, -1, kViewBasic, false, false});
    EXPECT_EQ(basic[1].text, "Advanced View Mode");
    EXPECT_EQ(basic[1].viewMode, kViewAdvanced);
    const auto advanced = ContextMenuItems(ContextMenuClick{nullptr, -1, kViewAdvanced, false, false});
    EXPECT_EQ(advanced[1].text, "Basic View Mode");
    EXPECT_EQ(advanced[1].viewMode, kViewBasic);
}

TEST(ContextMenuItemsTest, CiscoConfigOnlyForACiscoWithoutRestriction)
{
    const auto has = [](bool cisco, bool restricted) {
        const auto items = ContextMenuItems(ContextMenuClick{nullptr, -1, kViewBasic, cisco, restricted});
        return std::any_of(items.begin(), items.end(),
                           [](const ContextMenuItem& item) { return item.text == "View Cisco config"; });
    };
    // The item appears only for a Cisco that is not restricted.
    EXPECT_TRUE(has(true, false));
    EXPECT_FALSE(has(true, true));
    EXPECT_FALSE(has(false, false));
}

// Only four decimal parts from 0 to 255 with nothing around them pass. Spaces, a newline, shell
// text, a hex prefix, a sign and an extra or missing part are all refused.
TEST(Ipv4TextTest, OnlyPlainDottedQuads)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"1.2.3.4", true},        {"255.255.255.255", true}, {"0.0.0.0", true},
        {"1.2.3.4; rm -rf /", false}, {"1.2.3.4 ", false},   {" 1.2.3.4", false},
        {"256.1.1.1", false},     {"1.2.3", false},          {"1.2.3.4.5", false},
        {"...", false},           {"", false},               {"0x1.2.3.4", false},
        {"-1.2.3.4", false},      {"1.2.3.4\n", false},      {"$(reboot)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIpv4Address(c.text), c.valid) << c.text;
}

class AddressActionTest : public TableTest {
protected:
    // The IP information address is built from the prefix, the address and the suffix, as the web
    // test shows.
    void SetUp() override
    {
        TableTest::SetUp();
        context_.dataFolder = QString::fromStdString(DataFolder().string());
        context_.ipInformationPre = "https://whois.example.net/ip/";
        context_.ipInformationPost = ".html";
    }
    void WriteScript(const char* name)
    {
        // Only that the file exists matters here, because RecordingActions only records what would
        // be started.
        qm::testing::WriteWholeFile(DataFolder() / name, "#!/bin/sh\n");
    }
    QString ScriptPath(const char* name) const { return QString::fromStdString((DataFolder() / name).string()); }
    static ContextMenuItem Item(ContextAction action, const char* address)
    {
        ContextMenuItem item;
        item.action = action;
        item.address = address;
        return item;
    }

    AddressActionContext context_;
    StartedActions started_;
    // Starts and copies are recorded in started_, and nothing is run.
    RecordingActions actions_{&started_};
};

TEST_F(AddressActionTest, ScriptsGetTheAddressAsTheirOneArgument)
{
    const struct {
        ContextAction action;
        const char* script;
    } cases[] = {{ContextAction::Ping, "QM-Ping.sh"},
                 {ContextAction::TraceRt, "QM-TraceRt.sh"},
                 {ContextAction::CustomCommand, "QM-Custom.sh"}};
    for (const auto& c : cases) {
        WriteScript(c.script);
        // Reset for each case, so every case must record exactly one start.
        started_ = {};
        ASSERT_TRUE(RunAddressAction(Item(c.action, "10.1.1.1"), context_, actions_)) << c.script;
        ASSERT_EQ(started_.scripts.size(), 1u);
        // The script is started by its full path in the data folder, with the address as its only
        // argument.
        EXPECT_EQ(started_.scripts[0].first, ScriptPath(c.script));
        EXPECT_EQ(started_.scripts[0].second, "10.1.1.1");
    }
}

TEST_F(AddressActionTest, AMissingScriptStartsNothing)
{
    // With no script file the call fails. With an empty data folder, even a script that exists is
    // not found.
    EXPECT_FALSE(RunAddressAction(Item(ContextAction::Ping, "10.1.1.1"), context_, actions_));
    context_.dataFolder.clear();
    WriteScript("QM-Ping.sh");
    EXPECT_FALSE(RunAddressAction(Item(ContextAction::Ping, "10.1.1.1"), context_, actions_));
    EXPECT_TRUE(started_.scripts.empty());
}

TEST_F(AddressActionTest, AnythingButOneAddressIsRefusedByEveryItem)
{
    WriteScript("QM-Ping.sh");
    WriteScript("QM-TraceRt.sh");
    WriteScript("QM-Custom.sh");
    // Each address is checked for every action, including web, IP information and copy, not only
    // the scripts.
    for (const char* address : {"1.2.3.4; rm -rf /", "...", "", "1.2.3.4 -f", "host.example"}) {
        for (ContextAction action : {ContextAction::Ping, ContextAction::TraceRt, ContextAction::CustomCommand,
                                     ContextAction::Http, ContextAction::IpInformation, ContextAction::CopyAddress})
            EXPECT_FALSE(RunAddressAction(Item(action, address), context_, actions_)) << address;
    }
    EXPECT_TRUE(started_.scripts.empty());
    EXPECT_TRUE(started_.urls.empty());
    EXPECT_TRUE(started_.copied.empty());
}

TEST_F(AddressActionTest, WebItemsOpenTheirAddresses)
{
    ASSERT_TRUE(RunAddressAction(Item(ContextAction::Http, "192.0.2.7"), context_, actions_));
    ASSERT_TRUE(RunAddressAction(Item(ContextAction::IpInformation, "192.0.2.7"), context_, actions_));
    ASSERT_TRUE(RunAddressAction(Item(ContextAction::CopyAddress, "192.0.2.7"), context_, actions_));
    // Copying goes to copied, not urls, so only Http and IP information open addresses.
    ASSERT_EQ(started_.urls.size(), 2u);
    EXPECT_EQ(started_.urls[0].toString(), "http://192.0.2.7");
    EXPECT_EQ(started_.urls[1].toString(), "https://whois.example.net/ip/192.0.2.7.html");
    ASSERT_EQ(started_.copied.size(), 1u);
    EXPECT_EQ(started_.copied[0], "192.0.2.7");
}

TEST_F(AddressActionTest, IpInformationOpensOnlyWebPages)
{
    // A prefix with a file scheme gives a page that is not a web page, and it is refused.
    context_.ipInformationPre = "file:///usr/bin/";
    context_.ipInformationPost = "";
    EXPECT_FALSE(RunAddressAction(Item(ContextAction::IpInformation, "192.0.2.7"), context_, actions_));
    EXPECT_TRUE(started_.urls.empty());
}

TEST_F(AddressActionTest, TheRealScriptReceivesTheAddressWithoutAShell)
{
    const auto output = DataFolder() / "ping-argument.txt";
    // The script writes its argument count and first argument to a temporary file and then renames
    // it, so the poll below never reads a half-written file.
    qm::testing::WriteWholeFile(DataFolder() / "QM-Ping.sh",
                                "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + output.string() + ".tmp'\nmv '" +
                                    output.string() + ".tmp' '" + output.string() + "'\n");
    // Made executable for its owner so it can be started directly.
    QFile::setPermissions(ScriptPath("QM-Ping.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Unlike RecordingActions, this really starts the script.
    DesktopActions desktop;
    ASSERT_TRUE(RunAddressAction(Item(ContextAction::Ping, "10.1.1.1"), context_, desktop));
    // Polls up to 200 times 50 ms, that is 10 seconds, for the output.
    for (int i = 0; i < 200 && !std::filesystem::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(qm::testing::ReadWholeFile(output), "1|10.1.1.1");
}

}  // namespace
}  // namespace qm::gui
