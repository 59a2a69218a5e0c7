// The window an administrator reads at a glance and works from the keyboard: every text
// whole at the first and the smallest size, the badge that says what is shown, totals in
// readable units, graphs titled for the unit whose record is shown, the one-off view of a
// clicked point, idle texts after a failed Connect, the menus' shortcuts and help without a
// web site. Replays run on record files written here, so no firewall is needed.

#include "WindowTestSupport.h"

#include "gui/graph/PushGraph.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/window/ConnectionFields.h"
#include "gui/window/ReplayControls.h"
#include "gui/window/StatusPanes.h"
#include "gui/window/TimeTexts.h"
#include "gui/window/TotalBandwidthText.h"
#include "gui/window/UnitKind.h"
#include "gui/window/ViewStateBadge.h"
#include "gui/window/WindowTexts.h"
#include "recording/RecordFileWriter.h"
#include "session/DisplayColumns.h"
#include "testsupport/AddressText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>

namespace qm::testing {
namespace {

using gui::MessageResult;
using gui::ViewState;

TEST(ViewStateTest, SaysWhetherTheViewIsLiveReplayedOrHeld)
{
    // A fixed now keeps each case independent of the clock.
    const std::int64_t now = 1700000000;
    const struct {
        const char* what;
        bool paused;
        bool connected;
        std::int64_t focusTime;
        ViewState state;
    } cases[] = {
        {"nothing shown", false, false, 0, ViewState::Idle},
        {"connected, first poll to come", false, true, 0, ViewState::Live},
        {"the newest poll", false, true, now - 3, ViewState::Live},
        {"two intervals late", false, true, now - 15, ViewState::Live},
        {"an older poll while connected", false, true, now - 600, ViewState::Replay},
        {"recorded data without a connection", false, false, now - 3, ViewState::Replay},
        {"held", true, true, now - 3, ViewState::Paused},
        {"held replay", true, false, now - 600, ViewState::Paused},
    };
    // With a 5-second interval, a poll 15 seconds old still counts as Live and one 600 seconds old
    // as Replay; a focus time of 0 while connected is Live; paused gives Paused whatever else
    // holds; and with nothing paused, connected or focused the view is Idle.
    for (const auto& c : cases)
        EXPECT_EQ(gui::ViewStateOf(c.paused, c.connected, c.focusTime, now, 5), c.state) << c.what;
    EXPECT_EQ(gui::ViewStateText(ViewState::Live), "LIVE");
}

TEST(TotalBandwidthTextTest, ShowsEachSideInItsUnitWithItsAlertMark)
{
    const struct {
        const char* engine;
        const char* shown;
    } cases[] = {
        {"12,345/678", "12.3 Mbit/s / 678 kbit/s"},
        {"12,345*/678", "12.3 Mbit/s* / 678 kbit/s"},
        {"4,523,453/753,429*", "4.52 Gbit/s / 753 Mbit/s*"},
        {"0/0", "0 kbit/s / 0 kbit/s"},
        {"", ""},
        {"n/a", "n/a"},  // another form stays as it is
    };
    // Each side of the engine's "in/out" text is scaled on its own and keeps its "*" mark: 12,345
    // becomes "12.3 Mbit/s", 4,523,453 becomes "4.52 Gbit/s", and 678 stays in kbit/s; empty text
    // stays empty and any text not in that form is returned unchanged.
    for (const auto& c : cases) EXPECT_EQ(gui::TotalBandwidthFieldText(c.engine).toStdString(), c.shown) << c.engine;
}

TEST(UnitKindTest, TheModelTellsAFortiGateFromACisco)
{
    const struct {
        const char* model;
        bool fallback;
        bool fortiGate;
    } cases[] = {
        {"FortiGate-60E", false, true}, {"FortiWiFi-61E", false, true}, {"FGT60E", false, true},
        {"ASA5510", true, false},       {"PIX-515E", true, false},      {"WS-SVC-FWM-1", true, false},
        {"", true, true},               {"", false, false},             {"Model Error", true, true},
    };
    // A recognised model decides on its own (an ASA is a Cisco even when the fallback is true),
    // while an empty model or "Model Error" yields the fallback.
    for (const auto& c : cases) {
        FirewallIdentity unit;
        unit.model = c.model;
        EXPECT_EQ(gui::IsFortiGateUnit(unit, c.fallback), c.fortiGate) << c.model;
    }
}

// ---- The window ---------------------------------------------------------------------------

constexpr std::int64_t kRecordStep = 5;

// The profile every window test starts from: a FortiGate recorded every 5 seconds, saved as "fgt"
// in SetUp.
ConnectionProfile FortiGateProfile()
{
    ConnectionProfile profile;
    profile.address = "192.0.2.99";
    profile.firewallType = kFirewallFortiGate;
    profile.loginName = "admin";
    profile.recordInterval = 5;
    return profile;
}

// Polls of a Cisco unit recorded every 5 seconds, in the record store's dated folders.
class RecordedCisco {
public:
    // The start is the current time rounded down to the whole minute, minus one hour: at 10:37:25
    // it is 09:37:00, so index 4 is 09:37:20 and every record lies in the past.
    explicit RecordedCisco(std::filesystem::path firewallFolder)
        : folder_(std::move(firewallFolder)), start_(QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600)
    {
    }

    std::int64_t TimeOf(int index) const { return start_ + kRecordStep * index; }
    // Local time picks the day folder, then the hour folder, then a file named after the poll's
    // second, all with the ".qmr" extension.
    std::filesystem::path FileOf(int index) const
    {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(TimeOf(index));
        return folder_ / local.toString(QStringLiteral("yy-MM-dd")).toStdString() /
               (local.toString(QStringLiteral("HH")).toStdString() + "-hour") /
               (local.toString(QStringLiteral("yyMMdd-HHmmss")).toStdString() + ".qmr");
    }
    // Writes the record of index; its sessions carry rates that grow with the index.
    void Write(int index) const
    {
        RecordHeader header;
        header.model = "ASA5510";
        header.serial = "JMX1234X0AB";
        header.firmware = "8.2(5)";
        header.hostName = "asa-lab";
        header.configuredAddress = "10.0.0.1";
        header.pollTime = TimeOf(index);
        const std::filesystem::path file = FileOf(index);
        // The dated folders are created first, because the writer is given the full path.
        std::filesystem::create_directories(file.parent_path());
        RecordFileWriter writer;
        // ASSERT in a void function returns from Write at once, so a failed Open writes nothing
        // more.
        ASSERT_TRUE(writer.Open(file, header));
        for (const std::int32_t port : {80, 443}) {
            SessionRecord session{};
            session.srcAddr = testing::IpOf("10.1.1.1");
            session.srcPort = 40000 + port;
            session.dstAddr = testing::IpOf("192.0.2.7");
            session.dstPort = port;
            session.protocol = 6;
            session.direction = kDirectionOutbound;
            // For index 1 the two sessions carry 200,080 and 200,443 inbound, 400,523 in all, and
            // 10,000 outbound; the test later expects "3,129/78" for that record.
            session.rateIn = static_cast<std::uint64_t>(100000 * (index + 1) + port);
            session.rateOut = 5000;
            session.pollsSeen = 1;
            writer.Add(session);
        }
        ASSERT_TRUE(writer.Close()) << writer.ErrorText();
    }

private:
    std::filesystem::path folder_;
    std::int64_t start_;
};

class WindowReadingTest : public ::testing::Test {
protected:
    // Each test's window starts from the saved "fgt" profile.
    void SetUp() override { folders.SaveProfile("fgt", FortiGateProfile()); }

    std::unique_ptr<gui::MainWindow> Window()
    {
        gui::MainWindowOptions options;
        options.environment = folders.Start("fgt");
        options.messages = &messages;
        // Addresses are collected rather than opened, so the help test can inspect them.
        options.openAddress = [this](const QUrl& address) { opened.push_back(address); };
        options.adjustEngine = [](MonitorEngineSettings& settings) { settings.global.addressToName = 0; };
        auto window = std::make_unique<gui::MainWindow>(std::move(options));
        window->show();
        // Waits until the window is on screen, so widget sizes and clicks are real.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    // The folder is named from the configured address and host name that Write puts in each
    // header.
    RecordedCisco Recorded() const { return RecordedCisco(folders.DataFolder() / "RecordedData" / "10.0.0.1 asa-lab"); }
    static bool Shows(const gui::MainWindow& window, std::int64_t focusTime)
    {
        // Compares the focus-time field with the formatted time of a record, which lets the test
        // wait until the replay has reached that record.
        return window.FocusTimeField()->text() == gui::FieldTimeText(focusTime);
    }
    static void ChoosePlayInterval(gui::MainWindow& window, int seconds)
    {
        QComboBox* list = window.Replay().PlayIntervalList();
        // The list index is passed as the number of seconds, so 0 picks the first entry; setting
        // the index does not emit activated, so the test emits it by hand as a user's choice
        // would.
        list->setCurrentIndex(seconds);
        emit list->activated(seconds);
    }

    WindowFolders folders;
    gui::ScriptedMessageService messages;
    std::vector<QUrl> opened;
};

TEST_F(WindowReadingTest, AReplayShowsTheRecordedUnitAndAClickedPointOnlyOnce)
{
    const RecordedCisco recorded = Recorded();
    // Five records, indexes 0 to 4; playing from the first should end on index 4.
    for (int i = 0; i < 5; ++i) recorded.Write(i);
    auto window = Window();
    // The profile in use is a FortiGate's; the records are a Cisco's.
    window->OpenRecordFile(recorded.FileOf(0));
    ChoosePlayInterval(*window, 0);
    ASSERT_TRUE(WaitUntil([&] { return Shows(*window, recorded.TimeOf(4)); }));
    EXPECT_EQ(window->InboundGraph().Title(), "INBOUND - sessions Kbits/s over time");
    EXPECT_EQ(window->OutboundGraph().Title(), "OUTBOUND - sessions Kbits/s over time");
    EXPECT_EQ(window->UnitNameField()->text(), "asa-lab");
    EXPECT_EQ(window->ViewBadge().State(), ViewState::Replay);
    // endsWith looks only at the outbound side, which every record keeps at 2 × 5000.
    EXPECT_TRUE(window->BandwidthField()->text().endsWith(QStringLiteral("kbit/s"))) << window->BandwidthField()->text().toStdString();
    // One point is drawn per record, so five after the replay reaches index 4.
    ASSERT_TRUE(WaitUntil([&] { return window->InboundGraph().Lines().front().points.size() == 5; }));

    // A click on the second point: asked, shown, marked, held; the history stays.
    QTest::mouseClick(window->Replay().PauseButton(), Qt::LeftButton);
    EXPECT_EQ(window->ViewBadge().State(), ViewState::Paused);
    QSignalSpy shown(window.get(), &gui::MainWindow::TimePointShown);
    // Ok is queued as the answer to the question the window asks before showing the point.
    messages.QueueAnswer(MessageResult::Ok);
    window->OpenTimePoint(recorded.TimeOf(1));
    ASSERT_TRUE(WaitUntil([&] { return shown.count() == 1 && Shows(*window, recorded.TimeOf(1)); }));
    // The signal's argument is true when the point was shown.
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_EQ(window->Engine().Navigator().CurrentRecordFile(), recorded.FileOf(4)) << "the replay position stays";
    EXPECT_EQ(window->InboundGraph().Lines().front().points.size(), 5u) << "no point was added";
    EXPECT_EQ(window->InboundGraph().ViewedTime(), recorded.TimeOf(1));
    EXPECT_EQ(window->ViewBadge().State(), ViewState::Paused);
    EXPECT_TRUE(window->Replay().PlayButton()->isEnabled());
    // The second record holds 400,523 inbound and 10,000 outbound, the sums written by Write for
    // index 1.
    EXPECT_EQ(window->BandwidthField()->text(), gui::TotalBandwidthFieldText("3,129/78"));  // the second record's

    // PLAY goes on from the replay position, not from the clicked point.
    recorded.Write(5);
    QTest::mouseClick(window->Replay().PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Shows(*window, recorded.TimeOf(5)); }));
    EXPECT_EQ(window->Engine().Navigator().CurrentRecordFile(), recorded.FileOf(5));
    EXPECT_EQ(window->InboundGraph().Lines().front().points.size(), 6u);
    // A viewed time of 0 means the one-off view was left when play resumed.
    EXPECT_EQ(window->InboundGraph().ViewedTime(), 0);

    // A point whose record was rotated away is reported, and the view plays on.
    std::filesystem::remove(recorded.FileOf(2));
    // Clearing the messages makes the count of two refer only to this attempt, the last of them
    // the error.
    messages.Clear();
    messages.QueueAnswer(MessageResult::Ok);
    window->OpenTimePoint(recorded.TimeOf(2));
    ASSERT_TRUE(WaitUntil([&] { return shown.count() == 2; }));
    EXPECT_FALSE(shown.at(1).at(0).toBool());
    ASSERT_TRUE(WaitUntil([&] { return messages.Messages().size() == 2; }));
    EXPECT_TRUE(messages.Messages().back().text.startsWith(QStringLiteral("Error opening file"))) << messages.Messages().back().text.toStdString();
    // A failed point does not stop the replay that was playing.
    EXPECT_TRUE(window->Replay().Playing());
    EXPECT_FALSE(window->Engine().Navigator().Paused());
}

TEST_F(WindowReadingTest, AFailedConnectLeavesTheIdleTexts)
{
    // A port nobody listens on: one the system just handed out and took back.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    // sin_port is in network byte order, so it is converted before use.
    const int port = ntohs(address.sin_port);
    auto window = Window();
    gui::ConnectionFieldsPanel& fields = window->Fields();
    fields.AddressField()->setText(QStringLiteral("127.0.0.1"));
    fields.PortField()->setText(QString::number(port));
    // What an earlier run left.
    window->UnitNameField()->setText(QStringLiteral("old-unit"));
    window->SessionsField()->setText(QStringLiteral("12/40"));
    window->FocusTimeField()->setText(gui::FieldTimeText(1700000000));
    window->Panes().SetText(2, QStringLiteral(" Authenticating."));
    QSignalSpy finished(window.get(), &gui::MainWindow::ConnectFinished);
    window->Connect();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    // A fixed wait gives the table's rebuild time to finish before the fields are read.
    QTest::qWait(300);  // the rebuild of the emptied table has come and gone
    EXPECT_TRUE(window->UnitNameField()->text().isEmpty());
    EXPECT_TRUE(window->SessionsField()->text().isEmpty());
    // The idle form of the focus-time field is all zeros, not an empty text.
    EXPECT_EQ(window->FocusTimeField()->text().toStdString(), "00:00:00  00/00/0000");
    // Panes 0 to 2 must all be empty, including pane 2 set above.
    for (int pane = 0; pane < 3; ++pane) EXPECT_TRUE(window->Panes().Text(pane).isEmpty()) << pane;
    EXPECT_EQ(window->ViewBadge().State(), ViewState::Idle);
    EXPECT_EQ(window->InboundGraph().Title(), "INBOUND - Kbits/s over time by Service/Destination Port");
    EXPECT_EQ(window->windowTitle().toStdString(), "Quillmarten");
}

// Whether a widget shows its whole text, measured with the font it uses.
std::string CutText(QWidget* widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Word-wrapped labels are skipped, since they break lines instead of cutting text.
        if (label->text().isEmpty() || label->wordWrap()) return {};
        // A label with a buddy shows its "&" as an underline.
        const QString shown = label->buddy() != nullptr ? QString(label->text()).remove(QLatin1Char('&')) : label->text();
        // The room is the contents width less the margin on both sides.
        if (metrics.horizontalAdvance(shown) > label->contentsRect().width() - 2 * label->margin())
            return "label " + label->text().toStdString();
        return {};
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->sizeHint().width() > box->width() ? "check box " + box->text().toStdString() : std::string();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->sizeHint().width() > button->width() ? "button " + button->text().toStdString() : std::string();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The room is the edit field's rectangle from the style, which leaves out the arrow and
        // frame.
        const int room = combo->style()
                             ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                             .width();
        // Every item is measured, not only the current one, since any of them can be chosen.
        for (int item = 0; item < combo->count(); ++item)
            if (metrics.horizontalAdvance(combo->itemText(item)) > room)
                return "combo item " + combo->itemText(item).toStdString();
        return {};
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        // An empty field is measured by its placeholder.
        const QString text = field->text().isEmpty() ? field->placeholderText() : field->text();
        // Non-normal echo modes are skipped, since they do not show the text itself.
        if (field->echoMode() != QLineEdit::Normal || text.isEmpty()) return {};
        const QMargins margins = field->textMargins();
        // The frame and the line edit's own inner margin of 2 pixels on each side.
        const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
        // Room = width − 2 × frame − 4 − the text margins, less the field's height when a clear
        // button shows; a 120-pixel field with a 1-pixel frame and no margins leaves 114.
        const int room = field->width() - 2 * frame - 4 - margins.left() - margins.right() -
                         (field->isClearButtonEnabled() && !field->text().isEmpty() ? field->height() : 0);
        return metrics.horizontalAdvance(text) > room ? "field " + text.toStdString() : std::string();
    }
    return {};
}

// A table of wide values: the largest counters, a long service name and named addresses.
std::shared_ptr<DisplayTable> WideTable()
{
    auto table = std::make_shared<DisplayTable>();
    // Three rows with the largest values: session counts of 2147483647, byte counters at the
    // maximum, rates at the maximum divided by 1, 2 or 3, and a ten-digit policy.
    for (int i = 0; i < 3; ++i) {
        SessionRecord row{};
        row.srcAddr = testing::IpOf("203.0.113.254");
        row.dstAddr = testing::IpOf("198.51.100.254");
        row.srcPort = 65535;
        row.dstPort = 65535;
        row.protocol = 6;
        row.direction = kDirectionInbound;
        row.sessionCount = 2147483647;
        row.rateIn = std::numeric_limits<std::uint64_t>::max() / (i + 1);
        row.rateOut = std::numeric_limits<std::uint64_t>::max() / (i + 2);
        row.bytesIn = std::numeric_limits<std::uint64_t>::max();
        row.bytesOut = std::numeric_limits<std::uint64_t>::max() / 7;
        row.policyId = 4000000000u;
        table->rows.push_back(row);
        table->colours.push_back(0x00FFFFFFu);
    }
    return table;
}

TEST_F(WindowReadingTest, NoTextIsCutAtTheFirstOrTheSmallestSize)
{
    auto window = Window();
    window->Table().ShowTable(WideTable());
    // The longest texts the fields and panes carry.
    const std::int64_t late = QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)).toSecsSinceEpoch();
    window->FocusTimeField()->setText(gui::FieldTimeText(late));
    window->RealTimeField()->setText(gui::FieldTimeText(late));
    window->BandwidthField()->setText(gui::TotalBandwidthFieldText("999,999*/999,999*"));
    window->SessionsField()->setText(QStringLiteral("1000000/1000000*"));
    window->ProgressField()->setText(QStringLiteral("Complete"));
    window->Panes().SetText(1, QStringLiteral(" Refresh in: 600 secs"));
    window->Panes().SetText(2, QStringLiteral(" Reconnect in: 3600 secs"));
    window->Panes().SetText(3, QStringLiteral(" Recording time:   999 days 23 hours 59 mins 59 secs"));
    // The first size fits a 1366 x 768 screen with a title bar and a panel; the smallest a
    // 1024 x 768 one.
    EXPECT_LE(window->width(), 1366);
    EXPECT_LE(window->height(), 768 - 70);
    EXPECT_LE(window->minimumWidth(), 1024);
    EXPECT_LE(window->minimumHeight(), 768 - 70);
    // Every check runs at the window's first size and again at its minimum size.
    for (const QSize size : {window->size(), window->minimumSize()}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // The short wait lets the layout settle after the resize.
        QTest::qWait(50);
        std::vector<std::string> cut;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Only visible widgets can show a cut text.
            if (!widget->isVisible()) continue;
            const std::string problem = CutText(widget);
            if (!problem.empty()) cut.push_back(problem);
        }
        // Every column holds its title with the sort arrow and every value of the table.
        const QTableView* view = window->Table().TableView();
        const QAbstractItemModel* model = view->model();
        const QFontMetrics cells(view->font());
        const QFontMetrics titles(view->horizontalHeader()->font());
        // Each column must be at least as wide as its title and as the widest of its cells.
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            int needed = titles.horizontalAdvance(title);
            for (int row = 0; row < model->rowCount(); ++row)
                needed = std::max(needed, cells.horizontalAdvance(model->data(model->index(row, column)).toString()));
            if (view->columnWidth(column) < needed) cut.push_back("column " + title.toStdString());
        }
        // All cut texts are reported together, so one run names every offender.
        EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    }
}

TEST_F(WindowReadingTest, TheMenusShowTheKeysThatWorkThem)
{
    auto window = Window();
    std::map<std::string, std::string> shortcuts;
    // Each shortcut action must sit in a menu, so that its key is shown beside its text.
    for (QAction* action : window->ShortcutActions()) {
        // PortableText gives the same form on every platform, for example "Ctrl+O".
        shortcuts[action->text().toStdString()] = action->shortcut().toString(QKeySequence::PortableText).toStdString();
        bool inMenu = false;
        for (QObject* owner : action->associatedObjects()) inMenu = inMenu || qobject_cast<QMenu*>(owner) != nullptr;
        EXPECT_TRUE(inMenu) << action->text().toStdString();
    }
    const std::map<std::string, std::string> expected = {
        {"Open Recorded Data", "Ctrl+O"}, {"Export Session Table", "Ctrl+E"}, {"Global Settings", "Ctrl+,"},
        {"Exit", "Ctrl+Q"},               {"Play", "Ctrl+P"},                {"Reset to the Newest Data", "Ctrl+R"},
        {"Disconnect", "Ctrl+D"},         {"Find in Session Table", "Ctrl+F"}, {"User Guide", "F1"},
    };
    // Comparing whole maps also fails on any extra or missing shortcut.
    EXPECT_EQ(shortcuts, expected);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The platform's standard Find key must put the focus in the table's find field.
    QTest::keySequence(window.get(), QKeySequence(QKeySequence::Find));
    EXPECT_TRUE(window->Table().FindField()->hasFocus());
}

TEST_F(WindowReadingTest, HelpWithoutAWebSiteOpensTheInstalledGuide)
{
    auto window = Window();
    QAction* guide = nullptr;
    // If several actions are named "User Guide", the last one found is used.
    for (QAction* action : window->HelpMenu()->actions())
        if (action->text() == QStringLiteral("User Guide")) guide = action;
    ASSERT_NE(guide, nullptr);
    // A hidden action would mean no guide file was found.
    ASSERT_TRUE(guide->isVisible()) << "the build puts the guide beside the configuration file";
    guide->trigger();
    // The inbound graph's help request opens a second address that points into the guide.
    emit window->InboundGraph().HelpRequested();
    // Exactly two addresses: the guide itself, then the guide at the graphs section.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(std::filesystem::is_regular_file(opened[0].toLocalFile().toStdString())) << opened[0].toString().toStdString();
    EXPECT_EQ(opened[1].fragment(), "the-graphs");
    // The section it names is in the guide.
    const std::string page = ReadWholeFile(opened[1].toLocalFile().toStdString());
    EXPECT_NE(page.find("id=\"the-graphs\""), std::string::npos);
    EXPECT_NE(page.find("id=\"the-session-table\""), std::string::npos);
}

TEST_F(WindowReadingTest, TheSplitBetweenGraphsAndTableIsKeptWithTheWindowsPlace)
{
    QList<int> sizes;
    {
        auto window = Window();
        QSplitter* splitter = window->GraphTableSplitter();
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        // Moves 40 pixels from the table to the graphs; the sizes are read back, since the
        // splitter may adjust what it was given.
        splitter->setSizes({total / 2 + 40, total / 2 - 40});
        sizes = splitter->sizes();
        // Yes is queued as the answer to the exit question, so RequestExit can finish.
        messages.QueueAnswer(MessageResult::Yes);
        window->RequestExit();
        ASSERT_TRUE(WaitUntil([&] { return window->ExitDone(); }));
    }
    // A new window started from the same folders must restore the saved split.
    auto again = Window();
    EXPECT_EQ(again->GraphTableSplitter()->sizes(), sizes);
}

}  // namespace
}  // namespace qm::testing
