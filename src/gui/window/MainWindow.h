#pragma once
// The main window: connection fields and Connect, the unit identity and time fields, the two
// bandwidth graphs, the replay controls, the status fields, the session table panel, the
// four-pane status bar and the menus. It owns the monitor engine; the engine's observer
// calls reach it through QueuedMonitorObserver on the window's thread, and the engine calls
// that may block (Connect, Exit) run on a worker thread of their own.

#include "alerts/AlertTexts.h"
#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
#include "config/SettingsStore.h"
#include "monitor/EngineClock.h"
#include "monitor/MonitorEngine.h"
#include "monitor/MonitorObserver.h"
#include "monitor/ProgramStart.h"
#include "session/DisplayBuild.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;

namespace qm {
class MailWorker;
}

namespace qm::gui {

class ConnectionFieldsPanel;
class EngineWorker;
class MessageService;
class PushGraph;
class QueuedMonitorObserver;
class ReplayControls;
class SessionTablePanel;
class StatusPanes;
class TokenPrompt;
class ViewStateBadge;

struct MainWindowOptions {
    // What start-up established: data folder, settings file, configuration.
    ProgramEnvironment environment;
    // How messages are shown; null: real dialogs remembering answers in the settings store.
    MessageService* messages = nullptr;
    // The engine's clock; null: the system clock.
    EngineClock* clock = nullptr;
    // Lets tests adjust the engine's settings (timings, name look-ups) before it starts.
    std::function<void(MonitorEngineSettings&)> adjustEngine;
    // Opens files and web pages; empty: the desktop's open action.
    std::function<void(const QUrl&)> openAddress;
    // Asks for a FortiGate's token on the window's thread; empty: the "FortiGate Token" dialog.
    std::function<QString(QWidget*)> askToken;
};

// The About box text: "Quillmarten Version <version>" and, once a unit was identified, its
// model, serial number, firmware version and build, and name.
QString AboutText(const char* versionText, const FirewallIdentity* unit);

// The help menu's pages on the product web site, by menu text; empty when no usable site is
// set.
QUrl ProductPageAddress(const std::string& productWebSite, const char* page);

class MainWindow : public QMainWindow, private MonitorObserver {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Connect: the fields into the profile, then the engine's Connect on the worker thread;
    // ConnectFinished tells the result.
    void Connect();
    // Start-up with a record file: replay it at a 2-second play interval without a connection.
    void ReplayFromCommandLine(const std::filesystem::path& recordFile);
    // Open Recorded Data with a chosen file.
    void OpenRecordFile(const std::filesystem::path& recordFile);
    // The close box, "Exit" and the Escape key (escape: logged as the key's exit).
    void RequestExit(bool escape = false);
    // Exit without asking (the screenshot run): keeps this run's files.
    void ExitWithoutQuestions();
    bool Exiting() const { return exiting_; }
    bool ExitDone() const { return exitDone_; }

    // What the user picked in the connection-profile list.
    void ChooseConnectionProfile(int position);
    // A point clicked in a graph: the record of that time is shown once, without a point
    // added to the graphs; the view stays paused where it was, and PLAY goes on from there.
    void OpenTimePoint(std::int64_t focusTime);
    // Disconnect: the connection ends as Exit ends it; the program and the view stay.
    void Disconnect();

    // For tests and the screenshot.
    ConnectionFieldsPanel& Fields() const { return *fields_; }
    ReplayControls& Replay() const { return *replay_; }
    SessionTablePanel& Table() const { return *table_; }
    PushGraph& InboundGraph() const { return *inbound_; }
    PushGraph& OutboundGraph() const { return *outbound_; }
    StatusPanes& Panes() const { return *panes_; }
    QLineEdit* SessionsField() const { return sessions_; }
    QLineEdit* BandwidthField() const { return bandwidth_; }
    QLineEdit* ProgressField() const { return progress_; }
    QLineEdit* FocusTimeField() const { return focusTime_; }
    QLineEdit* RealTimeField() const { return realTime_; }
    QLineEdit* UnitNameField() const { return unitName_; }
    MonitorEngine& Engine() const { return *engine_; }
    const ConnectionProfile& Profile() const { return profile_; }
    const std::string& CurrentProfileName() const { return currentProfileName_; }
    QMenu* HelpMenu() const { return helpMenu_; }
    ViewStateBadge& ViewBadge() const { return *viewBadge_; }
    QSplitter* GraphTableSplitter() const { return splitter_; }
    // Every menu action that has a keyboard shortcut, by its menu text.
    QList<QAction*> ShortcutActions() const;

signals:
    void ConnectFinished(bool connected);
    void ExitFinished();
    // A one-off view of a clicked point ended: shown, or not (message shown, view unpaused).
    void TimePointShown(bool shown);
    void DisconnectFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // ---- MonitorObserver, on the window's thread (through QueuedMonitorObserver) ----------
    void SetPane1Text(std::string text) override;
    void SetPane2Text(std::string text) override;
    void ReportInsufficientRights() override;
    void SetRecordingText(std::string text) override;
    void SetRecordingTimeText(std::string text) override;
    void UpdateViewingStatus(std::string text) override;
    void SetSessionsText(std::string text) override;
    void SetTotalBandwidthText(std::string text) override;
    void DiskUsageCheck() override;
    void OfferQuickConnectSave() override;
    void FilterMatchPaused(std::string text) override;
    void AutoBackupNotice(std::string text) override;
    void ShowMessage(std::string text, MonitorMessageKind kind) override;
    void OfferHostKeyForget(HostKeyRefusal refusal) override;
    void UnitShown(FirewallIdentity identity) override;
    void GraphFed(const GraphFeedResult& feed, bool clearGraphs) override;
    void NewerVersionOffered(UpdateOffer offer) override;
    void TableDisplayed(std::shared_ptr<const DisplayTable> table) override;
    void PollDisplayed(DisplayedPoll poll) override;

    // ---- Building ---------------------------------------------------------------------------
    void BuildControls();
    void BuildMenus();
    void StartEngine(MainWindowOptions& options);
    void WireControls();
    void ShowStartState();

    // ---- Connection fields --------------------------------------------------------------------
    void ReloadConnectionProfiles();
    void QuickConnect();
    bool SelectProfile(const QString& name);
    void RecordIntervalChosen(std::int32_t seconds);
    void ConnectDone(bool connected);
    void OfferQuickConnectSaveNow();
    void ShowViewMode(int mode);
    void ApplyViewMode(int mode);
    void UpdateAlertSettings();

    // ---- Replay -----------------------------------------------------------------------------
    void TogglePlay();
    void UpdateViewState();
    void TimePointDone(bool shown, bool wasPlaying);
    void PlayClicked();
    void PauseClicked();
    void ResetClicked();
    void PlayIntervalChosen(int seconds);
    void EnableViewingControls();
    void OpenRecordedDataChosen();

    // ---- Menus ------------------------------------------------------------------------------
    // Shortcuts on the menu actions and the actions beyond the classic menus (Disconnect,
    // PLAY/PAUSE, RESET, quick find, the user guide).
    void AddKeyboardActions(QMenu& file, QMenu& view, QMenu& connections, QMenu& filters);
    void ShowIdleTexts();
    QString PortNameOf(std::int32_t port, std::int32_t protocol) const;
    void OpenAddress(const QUrl& address);
    void OpenDataFile(const std::filesystem::path& file);
    void ExportSessionTable();
    void ShowGlobalSettings();
    void ApplyChangedGlobalSettings(const GlobalSettings& settings);
    void EditConnectionProfilesChosen();
    void EditFilterProfilesChosen();
    void EditActiveFilterChosen();
    void SaveFilterChosen();
    void ShowAbout();

    // ---- Exit -------------------------------------------------------------------------------
    void BeginExit(bool keepRecordedFiles);
    void SaveWindowPosition();
    void RestoreWindowPosition();

    ProgramEnvironment environment_;
    SettingsStore store_;
    std::unique_ptr<MessageService> ownMessages_;
    MessageService* messages_ = nullptr;
    std::function<void(const QUrl&)> openAddress_;
    GlobalSettings global_;
    std::int32_t timeZoneOffset_ = 0;  // hours
    // The connection settings in use; the fields are taken into it at Connect.
    ConnectionProfile profile_;
    std::string currentProfileName_;

    // Widgets (owned by their Qt parents).
    ConnectionFieldsPanel* fields_ = nullptr;
    QLineEdit* unitName_ = nullptr;
    QLineEdit* unitAddress_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLineEdit* firmware_ = nullptr;
    QLineEdit* focusTime_ = nullptr;
    QLineEdit* realTime_ = nullptr;
    QLineEdit* progress_ = nullptr;
    QLineEdit* sessions_ = nullptr;
    QLineEdit* bandwidth_ = nullptr;
    ViewStateBadge* viewBadge_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QAction* playPauseAction_ = nullptr;
    QAction* disconnectAction_ = nullptr;
    PushGraph* inbound_ = nullptr;
    PushGraph* outbound_ = nullptr;
    ReplayControls* replay_ = nullptr;
    SessionTablePanel* table_ = nullptr;
    std::unique_ptr<StatusPanes> panes_;
    QAction* basicAction_ = nullptr;
    QAction* advancedAction_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QList<QAction*> shortcutActions_;
    QTimer* realTimeTimer_ = nullptr;

    // State.
    bool connecting_ = false;
    bool exiting_ = false;
    bool exitDone_ = false;
    bool positionRestored_ = false;
    bool identityPending_ = false;  // Connect succeeded; the unit's first record names the title
    bool unitIdentified_ = false;
    FirewallIdentity identifiedUnit_;
    std::shared_ptr<const DisplayTable> shownTable_;
    bool showingTimePoint_ = false;  // a one-off view is being read
    // A Connect failed and reset the data: the rebuild that follows shows nothing to read.
    bool idleAfterFailedConnect_ = false;
    std::int64_t shownFocusTime_ = 0;

    // The engine and what it calls; destroyed in reverse order (workers first).
    SystemEngineClock systemClock_;
    std::unique_ptr<QueuedMonitorObserver> observer_;
    std::unique_ptr<TokenPrompt> tokenPrompt_;
    std::unique_ptr<MailWorker> mail_;
    std::unique_ptr<MonitorEngine> engine_;
    std::unique_ptr<EngineWorker> engineWorker_;
    std::unique_ptr<EngineWorker> fileWorker_;
};

}  // namespace qm::gui
