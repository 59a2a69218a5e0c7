// The main window on a scratch data and settings folder: the connection-profile list, quick
// connect, the start state, the exit questions and the window position, and one run against
// a simulated FortiGate from choosing its profile to a clean exit (and one refused for a
// changed SSH host key).

#include "WindowTestSupport.h"

#include "acquisition/KnownHosts.h"
#include "gui/graph/PushGraph.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/window/ConnectionFields.h"
#include "gui/window/ReplayControls.h"
#include "gui/window/StatusPanes.h"
#include "gui/window/TimeTexts.h"
#include "gui/window/ViewStateBadge.h"
#include "recording/ReplayNavigator.h"
#include "server/FaultPlan.h"
#include "server/FwsimServer.h"
#include "server/SimulatedDevice.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::testing {
namespace {

using gui::MessageResult;

// These are the credentials the simulated unit is given as its account; ProfileOf logs in with
// them.
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Pw-s3cret";

// Every field has a non-default value, so a test can tell whether the window filled the fields
// from this profile or cleared them.
ConnectionProfile StoredLabProfile()
{
    ConnectionProfile profile;
    profile.address = "10.9.9.9";
    profile.firewallType = kFirewallAsaPix;
    profile.loginName = "monitor";
    profile.loginPassword = "login-secret";
    profile.enableUserName = "enabler";
    profile.enablePassword = "enable-secret";
    profile.recordInterval = 60;
    return profile;
}

// Picks a position of the connection-profile list as the user does.
void ChooseProfile(gui::MainWindow& window, int position)
{
    // setCurrentIndex only moves the selection; Qt emits activated only for a user's choice. So it
    // is emitted by hand to run the window's profile-choice handling.
    QComboBox* list = window.Fields().ProfileList();
    list->setCurrentIndex(position);
    emit list->activated(position);
}

// Each test gets fresh scratch folders and a scripted message service. Its queued answers stand in
// for the user's replies, and it records every message shown.
class MainWindowTest : public ::testing::Test {
protected:
    WindowFolders folders;
    gui::ScriptedMessageService messages;
};

// Both starts are covered: with no profile in use (QuickConnect) and with a named one. Answering
// No must leave the list position, the typed field values and the current profile as they were.
TEST_F(MainWindowTest, NoToConnectToProfileRestoresTheListAndChangesNothing)
{
    folders.SaveProfile("lab", StoredLabProfile());
    folders.SaveProfile("other", StoredLabProfile());
    struct Case {
        const char* startProfile;  // the profile in use
        const char* chosen;
    };
    for (const Case& c : {Case{"", "lab"}, Case{"lab", "other"}}) {
        SCOPED_TRACE(c.startProfile);
        // The message service lives in the fixture across loop passes, so it is cleared to count
        // only this case's question.
        messages.Clear();
        auto window = MakeWindow(folders, messages, c.startProfile);
        gui::ConnectionFieldsPanel& fields = window->Fields();
        const int inUse = fields.ProfilePosition();
        EXPECT_EQ(fields.ProfileNameAt(inUse).toStdString(), c.startProfile);
        // A typed address that is in no profile: if the No answer reloaded the fields from the
        // profile, the comparison with before would catch it.
        fields.AddressField()->setText(QStringLiteral("192.0.2.1"));
        const gui::ConnectionFieldValues before = fields.Values();

        // The answer is queued before the choice, so it is there when the question is asked.
        messages.QueueAnswer(MessageResult::No);
        ChooseProfile(*window, fields.ProfilePositionOf(QString::fromLatin1(c.chosen)));
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages().front().text.toStdString(), std::string("Connect to Profile ") + c.chosen + "?");
        EXPECT_EQ(fields.ProfilePosition(), inUse);
        EXPECT_EQ(fields.Values(), before);
        EXPECT_EQ(window->CurrentProfileName(), c.startProfile);
    }
}

// Starting from a loaded profile with the firewall and protocol changed gives every field that
// QuickConnect resets a non-default value first.
TEST_F(MainWindowTest, QuickConnectClearsTheFieldsAndSetsFiveSeconds)
{
    folders.SaveProfile("lab", StoredLabProfile());
    auto window = MakeWindow(folders, messages, "lab");
    gui::ConnectionFieldsPanel& fields = window->Fields();
    ASSERT_EQ(fields.AddressField()->text().toStdString(), "10.9.9.9");
    ASSERT_EQ(fields.Values().recordInterval, 60);
    fields.FirewallList()->setCurrentIndex(gui::kFirewallPositionFortiGate);
    fields.ProtocolList()->setCurrentIndex(gui::kProtocolPositionTelnet);
    messages.Clear();  // the Telnet warning

    // Position 0 is QuickConnect, as the start-state test checks.
    ChooseProfile(*window, 0);
    const gui::ConnectionFieldValues values = fields.Values();
    EXPECT_TRUE(values.address.isEmpty());
    EXPECT_TRUE(values.password.isEmpty());
    EXPECT_TRUE(values.enablePassword.isEmpty());
    EXPECT_TRUE(values.login.isEmpty());
    EXPECT_TRUE(values.enableUser.isEmpty());
    // The interval becomes 5 and its list text "5 seconds". Firewall and protocol go back to their
    // first positions, with port 22 for SSH.
    EXPECT_EQ(values.recordInterval, 5);
    EXPECT_EQ(fields.RecordIntervalList()->currentText().toStdString(), "5 seconds");
    EXPECT_EQ(values.firewall, gui::kFirewallPositionAsaPix);
    EXPECT_EQ(values.protocol, gui::kProtocolPositionSsh);
    EXPECT_EQ(values.port.toStdString(), "22");
    EXPECT_EQ(fields.EnableUserLabel()->text().toStdString(), "Enable Username");
    EXPECT_TRUE(fields.EnablePasswordField()->isEnabled());
    EXPECT_TRUE(window->CurrentProfileName().empty());
    // The reset also reaches the window's own profile: default external interfaces, auto reconnect
    // on, and a basic table view.
    EXPECT_EQ(window->Profile().externalInterfaces, kDefaultExternalInterfaces);
    EXPECT_TRUE(window->Profile().autoReconnect);
    EXPECT_EQ(window->Table().Filter().viewMode, kViewBasic);
    EXPECT_TRUE(messages.Messages().empty()) << "no question for QuickConnect";
    EXPECT_TRUE(messages.Warnings().empty());
}

// With no profile and no connection, the replay controls and the record-interval list are
// disabled, only Connect is usable, and the focus time shows its zero placeholder.
TEST_F(MainWindowTest, StartsWithNothingToViewAndItsFixedTexts)
{
    auto window = MakeWindow(folders, messages);
    EXPECT_EQ(window->windowTitle().toStdString(), "Quillmarten");
    gui::ReplayControls& replay = window->Replay();
    EXPECT_FALSE(replay.PlayButton()->isEnabled());
    EXPECT_FALSE(replay.PauseButton()->isEnabled());
    EXPECT_FALSE(replay.ResetButton()->isEnabled());
    EXPECT_FALSE(replay.PlayIntervalList()->isEnabled());
    EXPECT_FALSE(window->Fields().RecordIntervalList()->isEnabled());
    EXPECT_TRUE(window->Fields().ConnectButton()->isEnabled());
    EXPECT_EQ(window->FocusTimeField()->text().toStdString(), "00:00:00  00/00/0000");
    EXPECT_EQ(window->Fields().ConnectButton()->toolTip().toStdString(),
              "Connect: complete connection information and then press to connect");
    EXPECT_EQ(replay.PauseButton()->toolTip().toStdString(),
              "Pause: pause playing firewall activity - ideal for filtering into specific traffic");
    for (QLineEdit* field : {window->SessionsField(), window->BandwidthField(), window->ProgressField()})
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(255, 69, 0));
    EXPECT_EQ(window->Fields().ConnectButton()->palette().color(QPalette::ButtonText), QColor(255, 69, 0));
    EXPECT_EQ(window->Fields().ProfileList()->itemText(0).toStdString(), "QuickConnect");

    // No product web site: of the help menu only the installed guide and the About box are
    // offered.
    std::vector<std::string> visible;
    // Only visible actions that are not separators are collected, so hidden entries do not count.
    for (QAction* action : window->HelpMenu()->actions())
        if (action->isVisible() && !action->isSeparator()) visible.push_back(action->text().toStdString());
    EXPECT_EQ(visible, (std::vector<std::string>{"User Guide", "About Quillmarten"}));
}

// The inner block destroys the first window before the second is made, so the size can only come
// from what was stored on exit.
TEST_F(MainWindowTest, ExitAsksAndKeepsItsPositionForTheNextStart)
{
    {
        auto window = MakeWindow(folders, messages);
        window->show();
        window->resize(1111, 722);
        // No keeps the window running with Connect enabled. Yes sets Exiting, disables Connect,
        // and finishes the exit asynchronously, which is why ExitDone is polled.
        messages.QueueAnswer(MessageResult::No);
        window->RequestExit();
        ASSERT_EQ(MessageTexts(messages), std::vector<std::string>{"Do you want to Exit?"});
        EXPECT_FALSE(window->Exiting());
        EXPECT_TRUE(window->Fields().ConnectButton()->isEnabled());

        messages.QueueAnswer(MessageResult::Yes);
        window->RequestExit();
        EXPECT_TRUE(window->Exiting());
        EXPECT_FALSE(window->Fields().ConnectButton()->isEnabled());
        ASSERT_TRUE(WaitUntil([&] { return window->ExitDone(); }));
        EXPECT_FALSE(window->isVisible());
    }
    // The window position is stored as bytes under the key WP in the window-position section.
    EXPECT_TRUE(folders.Store().Load().data.Bytes(kWindowPositionSection, "WP").has_value());
    auto again = MakeWindow(folders, messages);
    again->show();
    // The new window comes up at the size set before the exit, 1111 by 722.
    EXPECT_EQ(again->size(), QSize(1111, 722));
}

// Asking for a time with no dated record first asks an OK/Cancel question. Cancel ends there. Ok
// leads to the invalid record-path message, and no record file is opened.
TEST_F(MainWindowTest, GraphPointWithoutADatedRecordIsRefused)
{
    auto window = MakeWindow(folders, messages);
    messages.QueueAnswer(MessageResult::Cancel);
    window->OpenTimePoint(1700000000);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages().front().buttons, gui::MessageButtons::OkCancel);

    messages.Clear();
    messages.QueueAnswer(MessageResult::Ok);
    window->OpenTimePoint(1700000000);
    EXPECT_EQ(MessageTexts(messages).back(), kRecordPathFormatInvalid);
    EXPECT_TRUE(window->Engine().Navigator().CurrentRecordFile().empty()) << "nothing was opened";
}

// ---- End to end ---------------------------------------------------------------------------

class SimulatedFortiGate {
public:
    // fault: one simulator fault item, empty for none.
    explicit SimulatedFortiGate(std::string_view fault = {})
    {
        // The unit is set up with a fixed session count and seed, and an account matching kUser
        // and kPassword.
        fwsim::DeviceOptions options;
        options.personality = fwsim::Personality::FortiGate;
        options.sessions = 40;
        options.seed = 7;
        options.accounts = {kUser, kPassword, ""};
        // An empty optional from ApplyFault means the fault item was taken; a value fails the
        // test, showing the item.
        if (!fault.empty()) EXPECT_FALSE(fwsim::ApplyFault(fault, options.faults).has_value()) << fault;
        device_ = fwsim::MakeSimulatedDevice(options);
        // The server shares the device through the shared pointer held here.
        server_ = std::make_unique<fwsim::FwsimServer>(device_);
        // Port 0 lets the system pick free ports, read back through Port and TelnetPort. The SSH
        // host key is written into the scratch folder. Because of &&, Telnet is not started if SSH
        // fails, and error_ holds the failure.
        started_ = server_->StartSsh("127.0.0.1", 0, folder_.Path() / "host_key", error_) &&
                   server_->StartTelnet("127.0.0.1", 0, error_);
    }
    // Stopping in the body runs before any member is destroyed. The members then go in reverse
    // order of declaration, so folder_, which holds the host key, outlives server_.
    ~SimulatedFortiGate() { server_->Stop(); }
    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    int Port() const { return server_->SshPort(); }
    int TelnetPort() const { return server_->TelnetPort(); }

private:
    ScratchFolder folder_;
    std::shared_ptr<const fwsim::SimulatedDevice> device_;
    std::unique_ptr<fwsim::FwsimServer> server_;
    std::string error_;
    bool started_ = false;
};

// The unit's profile over that protocol, polled every recordInterval seconds.
ConnectionProfile ProfileOf(const SimulatedFortiGate& unit, std::int32_t protocol, std::int32_t recordInterval = 1)
{
    // The server port matching the protocol is chosen, and portText is kept in step with the
    // number. The interval defaults to 1 second so records build up quickly.
    ConnectionProfile profile;
    profile.address = "127.0.0.1";
    profile.protocol = protocol;
    profile.port = protocol == kProtocolTelnet ? unit.TelnetPort() : unit.Port();
    profile.portText = std::to_string(profile.port);
    profile.firewallType = kFirewallFortiGate;
    profile.loginName = kUser;
    profile.loginPassword = kPassword;
    profile.recordInterval = recordInterval;
    return profile;
}

TEST_F(MainWindowTest, ChosenProfileConnectsShowsTheFirewallAndExitsCleanly)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    folders.SaveProfile("lab", ProfileOf(unit, kProtocolSsh));

    auto window = MakeWindow(folders, messages);
    window->show();
    bool connected = false;
    // The lambda only records the result, and connected outlives the window's use of it.
    QObject::connect(window.get(), &gui::MainWindow::ConnectFinished, [&connected](bool ok) { connected = ok; });
    messages.QueueAnswer(MessageResult::Yes);
    ChooseProfile(*window, window->Fields().ProfilePositionOf(QStringLiteral("lab")));
    EXPECT_EQ(window->Fields().AddressField()->text().toStdString(), "127.0.0.1");
    EXPECT_EQ(window->CurrentProfileName(), "lab");

    // Sessions text such as "12/40" or "40/40*": two counts, a slash and an optional star.
    const QRegularExpression sessionsText(QStringLiteral("^\\d+/\\d+\\*?$"));
    // The wait needs every part of a poll to have arrived: a successful connect, the sessions
    // text, table rows, a plotted line and a focus time past the placeholder. Checking only some
    // of them could pass before the rest land.
    const auto showing = [&] {
        const auto& lines = window->InboundGraph().Lines();
        const bool plotted =
            std::any_of(lines.begin(), lines.end(), [](const auto& line) { return !line.points.empty(); });
        // The poll's focus time comes in a call of its own, queued after the table's.
        return connected && sessionsText.match(window->SessionsField()->text()).hasMatch() &&
               window->Table().TableView()->model()->rowCount() > 0 && plotted &&
               window->FocusTimeField()->text() != QStringLiteral("00:00:00  00/00/0000");
    };
    ASSERT_TRUE(WaitUntil(showing)) << "sessions field: " << window->SessionsField()->text().toStdString()
                                    << "; messages: " << ::testing::PrintToString(MessageTexts(messages));
    EXPECT_TRUE(window->Replay().PauseButton()->isEnabled());
    EXPECT_FALSE(window->Replay().PlayButton()->isEnabled());
    EXPECT_TRUE(window->Replay().ResetButton()->isEnabled());
    EXPECT_EQ(window->UnitNameField()->text().isEmpty(), false);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Quillmarten")));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("127.0.0.1 ")));
    EXPECT_TRUE(window->Panes().Text(0).startsWith(QStringLiteral(" Recording: ")));
    EXPECT_NE(window->FocusTimeField()->text().toStdString(), "00:00:00  00/00/0000");
    EXPECT_EQ(window->ViewBadge().State(), gui::ViewState::Live);
    // Matches text such as "1.5 Mbit/s / 200 kbit/s*": two rates with a unit prefix from k to T,
    // each optionally starred.
    const QRegularExpression bandwidthText(QStringLiteral("^[0-9.]+ [kMGT]bit/s\\*? / [0-9.]+ [kMGT]bit/s\\*?$"));
    EXPECT_TRUE(bandwidthText.match(window->BandwidthField()->text()).hasMatch())
        << window->BandwidthField()->text().toStdString();

    // PAUSE and PLAY hold and release the view; RESET goes back to the newest record.
    gui::ReplayControls& replay = window->Replay();
    // QTest::mouseClick goes through the buttons as a user's click would.
    QTest::mouseClick(replay.PauseButton(), Qt::LeftButton);
    EXPECT_TRUE(window->Engine().Navigator().Paused());
    EXPECT_TRUE(replay.PlayButton()->isEnabled());
    EXPECT_FALSE(replay.PauseButton()->isEnabled());
    QTest::mouseClick(replay.PlayButton(), Qt::LeftButton);
    EXPECT_FALSE(window->Engine().Navigator().Paused());
    QTest::mouseClick(replay.PauseButton(), Qt::LeftButton);
    // Reset also releases a pause: the view is live again and Pause is usable.
    QTest::mouseClick(replay.ResetButton(), Qt::LeftButton);
    EXPECT_FALSE(window->Engine().Navigator().Paused());
    EXPECT_TRUE(replay.PauseButton()->isEnabled());

    // A click on a graph point shows the record of that moment and holds the view there,
    // the live position kept.
    const auto& firstLine = window->InboundGraph().Lines().front();
    ASSERT_TRUE(WaitUntil([&] { return firstLine.points.size() >= 2; }));
    // The oldest plotted point is used, so recorded files around that time already exist.
    const std::int64_t clicked = firstLine.points.front().time;
    ASSERT_NE(clicked, 0);
    messages.Clear();
    messages.QueueAnswer(MessageResult::Ok);
    // The spy is made before the call, so a signal emitted during OpenTimePoint is still counted.
    QSignalSpy shown(window.get(), &gui::MainWindow::TimePointShown);
    window->OpenTimePoint(clicked);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(messages.Messages().front().text.startsWith(QStringLiteral("Open Recorded Data for ")));
    ASSERT_TRUE(WaitUntil([&] { return shown.count() == 1 && window->FocusTimeField()->text() == gui::FieldTimeText(clicked); }));
    EXPECT_TRUE(window->Engine().Navigator().Paused());
    EXPECT_TRUE(replay.PlayButton()->isEnabled());
    EXPECT_EQ(window->ViewBadge().State(), gui::ViewState::Paused);
    // The record opened is named for a time later than the click. value_or(0) makes a name with no
    // readable time fail.
    EXPECT_GT(gui::RecordNameTime(window->Engine().Navigator().CurrentRecordFile()).value_or(0), clicked);

    // About names the unit, serial number included.
    messages.Clear();
    // The About action is found by its text and triggered directly.
    for (QAction* action : window->HelpMenu()->actions())
        if (action->text() == QStringLiteral("About Quillmarten")) action->trigger();
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\nSerial number: \\S+\\n")).match(messages.Messages().front().text).hasMatch())
        << messages.Messages().front().text.toStdString();

    // Disconnect ends the connection and keeps the window with what it recorded.
    QSignalSpy disconnected(window.get(), &gui::MainWindow::DisconnectFinished);
    // Disconnect finishes asynchronously, so the spy on DisconnectFinished is polled.
    window->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return disconnected.count() == 1; }));
    EXPECT_FALSE(window->Engine().Connected());
    EXPECT_EQ(window->Panes().Text(2).toStdString(), " Disconnected");
    EXPECT_TRUE(window->Fields().ConnectButton()->isEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Quillmarten");

    // This run recorded files: the exit asks whether to keep them.
    messages.Clear();
    // Yes to the keep question keeps this run's recorded files on disk for the replay below.
    messages.QueueAnswer(MessageResult::Yes);
    window->RequestExit();
    ASSERT_TRUE(WaitUntil([&] { return window->ExitDone(); }));
    ASSERT_FALSE(messages.Messages().empty());
    EXPECT_EQ(messages.Messages().front().text.toStdString(),
              "You have new data collected for lab, would you like to keep the recorded files?");
    EXPECT_FALSE(window->isVisible());
    // The first window is destroyed before the replaying window is made on the same folders.
    window.reset();

    // The kept records replay from the command line, 2 seconds apart, without a connection.
    std::vector<std::filesystem::path> records;
    // Records are found anywhere below RecordedData by their .qmr extension. They are sorted by
    // path so the file chosen does not depend on directory order.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folders.DataFolder() / "RecordedData"))
        if (entry.path().extension() == ".qmr") records.push_back(entry.path());
    ASSERT_GE(records.size(), 2u);
    std::sort(records.begin(), records.end());
    // A fresh window replays a file with no connection: the title stays bare and the engine is not
    // connected.
    auto replaying = MakeWindow(folders, messages);
    replaying->ReplayFromCommandLine(records.front());
    EXPECT_EQ(replaying->Replay().PlayIntervalList()->currentText().toStdString(), "2 seconds");
    EXPECT_TRUE(replaying->Replay().PauseButton()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return replaying->SessionsField()->text().contains(QLatin1Char('/')); }));
    EXPECT_EQ(replaying->UnitNameField()->text().isEmpty(), false);
    EXPECT_FALSE(replaying->Engine().Connected());
    EXPECT_EQ(replaying->windowTitle().toStdString(), "Quillmarten");
}

// A FortiGate that wants a token after the password asks for it in the window, while the
// login runs on its own thread; and the Escape key leaves as the Exit button does, asking
// whether to keep what the run recorded.
TEST_F(MainWindowTest, FortiGateTokenIsAskedInTheWindowAndEscapeAsksToKeepTheRecords)
{
    // The fault item makes the unit ask for a token after the password. The window's token
    // callback answers with the same value.
    SimulatedFortiGate unit("token=424242");
    ASSERT_TRUE(unit.Started()) << unit.Error();
    folders.SaveProfile("lab", ProfileOf(unit, kProtocolTelnet));

    int asked = 0;
    QWidget* askedOver = nullptr;
    bool onWindowThread = false;
    // The callback counts how often it is asked, over which widget, and whether it runs on that
    // widget's thread. The login runs elsewhere, so this shows the question is handed to the
    // window's thread.
    auto window = MakeWindow(folders, messages, {}, [&](QWidget* parent) {
        ++asked;
        askedOver = parent;
        onWindowThread = QThread::currentThread() == parent->thread();
        return QStringLiteral("424242");
    });
    window->show();
    bool connected = false;
    QObject::connect(window.get(), &gui::MainWindow::ConnectFinished, [&connected](bool ok) { connected = ok; });
    messages.QueueAnswer(MessageResult::Yes);
    ChooseProfile(*window, window->Fields().ProfilePositionOf(QStringLiteral("lab")));
    // The wait also needs at least one run file, so there is something to keep and the keep
    // question is asked on Escape.
    ASSERT_TRUE(WaitUntil([&] { return connected && window->Engine().Store().RunFileCount() > 0; }))
        << ::testing::PrintToString(MessageTexts(messages));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedOver, window.get());
    EXPECT_TRUE(onWindowThread);

    const std::string keepQuestion = "You have new data collected for lab, would you like to keep the recorded files?";
    messages.Clear();
    // Cancel on the keep question stops the exit. Only that question is asked, with no separate
    // exit question, and the window is not exiting.
    messages.QueueAnswer(MessageResult::Cancel);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(MessageTexts(messages), std::vector<std::string>{keepQuestion});
    EXPECT_FALSE(window->Exiting());

    // Yes on the second Escape exits, and every run file still exists afterwards.
    messages.QueueAnswer(MessageResult::Yes);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return window->ExitDone(); }));
    const auto files = window->Engine().Store().RunFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// A host that offers another SSH key than the one on record is refused; the window offers
// to forget the recorded key, and the next Connect records the new one.
TEST_F(MainWindowTest, AChangedHostKeyIsRefusedWithTheOfferToForgetIt)
{
    SimulatedFortiGate unit;
    ASSERT_TRUE(unit.Started()) << unit.Error();
    folders.SaveProfile("lab", ProfileOf(unit, kProtocolSsh, 60));
    KnownHosts knownHosts(folders.DataFolder() / kKnownHostsFileName);
    // A made-up fingerprint is stored for the server's address and port, so the key the server
    // really offers differs from it.
    ASSERT_TRUE(knownHosts.Remember("127.0.0.1", unit.Port(), {"ssh-ed25519", "SHA256:theKeyOnRecordBefore"}));

    auto window = MakeWindow(folders, messages);
    window->show();
    int finished = 0;
    bool connected = false;
    QObject::connect(window.get(), &gui::MainWindow::ConnectFinished, [&](bool ok) {
        ++finished;
        connected = ok;
    });
    // The answers are used in the order the questions come: first the connect question, then the
    // forget offer.
    messages.QueueAnswer(MessageResult::Yes);  // connect to the profile
    messages.QueueAnswer(MessageResult::Yes);  // forget the recorded key
    ChooseProfile(*window, window->Fields().ProfilePositionOf(QStringLiteral("lab")));
    // Three messages are expected: the connect question, the refusal with its forget offer, and
    // the confirmation. A single ConnectFinished marks the failed attempt.
    ASSERT_TRUE(WaitUntil([&] { return finished == 1 && messages.Messages().size() >= 3; }))
        << ::testing::PrintToString(MessageTexts(messages));
    EXPECT_FALSE(connected);
    const std::string refusal = messages.Messages()[1].text.toStdString();
    EXPECT_NE(refusal.find("The SSH host key of 127.0.0.1:" + std::to_string(unit.Port()) + " has changed"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("Forget the recorded key now?"), std::string::npos) << refusal;
    EXPECT_EQ(messages.Messages()[2].text.toStdString(),
              "The SSH host key of 127.0.0.1:" + std::to_string(unit.Port()) +
                  " was forgotten. Connect again to record the key it offers now.");
    // The known-hosts list holds no entry after the forget, so the next Connect can record the new
    // key.
    EXPECT_TRUE(knownHosts.Entries().empty());

    // ExitWithoutQuestions asks nothing, so no answer has to be queued for this exit.
    window->ExitWithoutQuestions();
    ASSERT_TRUE(WaitUntil([&] { return window->ExitDone(); }));
}

}  // namespace
}  // namespace qm::testing
