/*
 * Builds the monitor's main window and drives the monitor engine from it. The constructor runs in
 * a fixed order: controls, menus, engine, signal wiring, start state. User actions become engine
 * calls; Connect and Exit run on engineWorker_ and CSV export on fileWorker_, so the window's
 * thread never waits on them, and each job posts its result back with a queued invokeMethod. The
 * engine reports through observer_ to the MonitorObserver methods here. exiting_, set once by
 * BeginExit, makes the handlers that check it return early.
 */
#include "gui/window/MainWindow.h"

#include "qm/Version.h"

#include "acquisition/KnownHosts.h"
#include "alerts/AlertProfile.h"
#include "alerts/MailWorker.h"
#include "alerts/ProductWebSite.h"
#include "alerts/ProgramVersion.h"
#include "alerts/SmtpClient.h"
#include "alerts/SmtpSettings.h"
#include "gui/editors/Editors.h"
#include "gui/graph/GraphFeedApply.h"
#include "gui/graph/PushGraph.h"
#include "gui/settings/GlobalSettingsSheet.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/widgets/HelpAddress.h"
#include "gui/widgets/MessageBox.h"
#include "gui/window/ConnectionFields.h"
#include "gui/window/EngineWorker.h"
#include "gui/window/MonitorSetup.h"
#include "gui/window/QueuedMonitorObserver.h"
#include "gui/window/ReplayControls.h"
#include "gui/window/StatusPanes.h"
#include "gui/window/TimeTexts.h"
#include "gui/window/TokenDialog.h"
#include "gui/window/TotalBandwidthText.h"
#include "gui/window/UnitKind.h"
#include "gui/window/UpgradeCheckDialog.h"
#include "gui/window/ViewStateBadge.h"
#include "gui/window/WindowIcon.h"
#include "gui/window/WindowStyle.h"
#include "gui/window/WindowTexts.h"
#include "recording/DiskUsage.h"
#include "recording/ReplayNavigator.h"
#include "session/CaptureFiles.h"
#include "session/CsvExport.h"
#include "session/FilterProfiles.h"
#include "support/HarrowUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace qm::gui {

using namespace window_text;

namespace {

constexpr int kQuickConnectOfferDelayMs = 1000;
// The delay before Connect for a start-up profile that connects by itself and for a profile chosen
// from the list, so Connect runs from the event loop and not inside the caller.
constexpr int kAutoConnectDelayMs = 500;
// At 500 ms the shown real time is never more than half a second behind the clock.
constexpr int kRealTimePeriodMs = 500;
constexpr int kReplayStartInterval = 2;  // seconds: command line and Open Recorded Data

QString Latin1(const char* text) { return QString::fromLatin1(text); }
QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The help menu: its items and their pages on the product web site.
struct HelpItem {
    const char* text;
    const char* page;
};

constexpr HelpItem kOnlineHelp{"Online Help", "/help/"};
constexpr HelpItem kTrainingVideo{"Training video (10 minutes)", "/help/TrainingVideo.htm"};
constexpr HelpItem kFaqItems[] = {
    {"Setting Up Your Cisco ASA/PIX Firewall for Quillmarten", "/help/SetupCiscoAsaPix.htm"},
    {"Setting Up Your FortiNet FortiGate Firewall for Quillmarten", "/help/SetupFortiGate.htm"},
    {"Managing Disk Space", "/help/ManagingDiskSpace.htm"},
    {"Quillmarten Controls and Views", "/help/ControlsAndViews.htm"},
    {"View Modes: Basic and Advanced", "/help/ViewModes.htm"},
    {"Understanding Zoom In, Active Filters and Summary Filters", "/help/ActiveAndSummaryFilters.htm"},
    {"How to \"find\" an IP address in Quillmarten", "/help/FindAnIpAddress.htm"},
    {"Quillmarten Error Messages (Help Codes)", "/help/HelpCodes.htm"},
    {"Troubleshooting", "/help/Troubleshooting.htm"},
};
constexpr HelpPage kDiskSpaceHelp{"/help/ManagingDiskSpace.htm", "where-its-files-live"};
constexpr const char* kDownloadPage = "/download/";
constexpr HelpPage kGraphHelp{"/help/GraphicalBandwidthPlotting.htm", "the-graphs"};
// The graph/table split and the smallest graph height.
constexpr const char* kSplitterValue = "Splitter";
constexpr int kMinimumGraphHeight = 140;

// Information, and any value not listed in the switch, falls through to an information message.
MessageSpec MessageOfKind(const QString& text, MonitorMessageKind kind)
{
    switch (kind) {
    case MonitorMessageKind::Warning: return WarningMessage(text);
    case MonitorMessageKind::Error: return ErrorMessage(text);
    case MonitorMessageKind::Information: break;
    }
    return InformationMessage(text);
}

// A read-only field in the status text colour; a null tip leaves the field without a tool tip.
QLineEdit* StatusField(QWidget* parent, const char* tip)
{
    QLineEdit* field = ReadOnlyField(parent);
    UseStatusTextColour(*field);
    if (tip != nullptr) field->setToolTip(Latin1(tip));
    return field;
}

// A caption above its field, in a grid cell pair.
void PlaceField(QGridLayout& grid, int column, const char* caption, QWidget* field)
{
    // The caption takes the field's parent, so the field must already have one; setBuddy lets the
    // caption's mnemonic move focus to the field.
    QLabel* label = PlainLabel(Latin1(caption), field->parentWidget());
    label->setBuddy(field);
    grid.addWidget(label, 0, column);
    grid.addWidget(field, 1, column);
}

}  // namespace

// With a null unit only the version line is returned; otherwise a blank line and five identity
// lines follow, firmware and build joined by one blank, e.g. firmware "7.0" and build "1234" show
// as "Firmware: 7.0 1234".
QString AboutText(const char* versionText, const FirewallIdentity* unit)
{
    QString text = Latin1(kAboutVersionPrefix) + QLatin1Char(' ') + Latin1(versionText);
    if (unit != nullptr) {
        text += QStringLiteral("\n\nModel: %1\nSerial number: %2\nFirmware: %3 %4\nUnit name: %5")
                    .arg(FromStd(unit->model), FromStd(unit->serial), FromStd(unit->firmware), FromStd(unit->build),
                         FromStd(unit->name));
    }
    return text;
}

// An empty QUrl when WebSiteBase yields no base; OpenAddress opens nothing for an empty address,
// and BuildMenus hides the site's items. Otherwise page is appended to the base text unchanged.
QUrl ProductPageAddress(const std::string& productWebSite, const char* page)
{
    const std::optional<std::string> base = WebSiteBase(productWebSite, nullptr);
    if (!base) return {};
    return QUrl(FromStd(*base) + Latin1(page));
}

// ---- Construction -------------------------------------------------------------------------

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      environment_(std::move(options.environment)),
      store_(environment_.settingsFile),
      openAddress_(std::move(options.openAddress)),
      global_(environment_.configuration.global),
      timeZoneOffset_(environment_.configuration.effective.timeZoneOffset),
      profile_(StartupConnectionProfile(environment_)),
      currentProfileName_(profile_.name)
{
    // Without a given service the window makes its own DialogMessageService and owns it through
    // ownMessages_; messages_ always points at whichever service is used.
    if (options.messages != nullptr) {
        messages_ = options.messages;
    } else {
        ownMessages_ = std::make_unique<DialogMessageService>(store_);
        messages_ = ownMessages_.get();
    }
    // A given opener is kept; without one, addresses go to the desktop's handler.
    if (!openAddress_) openAddress_ = [](const QUrl& address) { QDesktopServices::openUrl(address); };

    setWindowTitle(Latin1(kWindowTitle));
    setWindowIcon(ApplicationIcon());
    // The order matters: StartEngine configures the table and graphs made by BuildControls, and
    // ShowStartState needs the menu actions, the engine and the wiring in place.
    BuildControls();
    BuildMenus();
    StartEngine(options);
    WireControls();
    ShowStartState();
}

MainWindow::~MainWindow()
{
    // The workers first: a Connect or Exit they run ends before the engine goes, and the
    // engine's threads stop before the observer and the widgets they report to. A login
    // waiting for a token is let go first.
    tokenPrompt_->Cancel();
    engineWorker_.reset();
    fileWorker_.reset();
    engine_.reset();
    // mail_ goes last: the engine was given mail_.get() and is already gone.
    mail_.reset();
}

// Lays out top to bottom: the connection fields, the unit identity with the two clocks, then a
// vertical splitter with the graphs above and the replay controls, status fields and session table
// below. Every widget is parented to central or one of its boxes, so Qt deletes them with the
// window.
void MainWindow::BuildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);

    fields_ = new ConnectionFieldsPanel(*messages_, central);
    auto* connectionBox = new QGroupBox(central);
    auto* connectionLayout = new QVBoxLayout(connectionBox);
    connectionLayout->setContentsMargins(6, 4, 6, 4);
    connectionLayout->addWidget(fields_);

    // The unit whose record is shown, and the two clocks.
    auto* identityBox = new QGroupBox(central);
    auto* identity = new QGridLayout(identityBox);
    identity->setContentsMargins(6, 4, 6, 4);
    identity->setVerticalSpacing(2);
    unitName_ = ReadOnlyField(identityBox);
    unitAddress_ = ReadOnlyField(identityBox);
    model_ = ReadOnlyField(identityBox);
    firmware_ = ReadOnlyField(identityBox);
    focusTime_ = ReadOnlyField(identityBox);
    realTime_ = ReadOnlyField(identityBox);
    PlaceField(*identity, 0, kUnitNameLabel, unitName_);
    PlaceField(*identity, 1, kUnitAddressLabel, unitAddress_);
    PlaceField(*identity, 2, kModelLabel, model_);
    PlaceField(*identity, 3, kFirmwareLabel, firmware_);
    // The focus time with the badge that says whether it is live.
    viewBadge_ = new ViewStateBadge(identityBox);
    auto* focus = new QWidget(identityBox);
    auto* focusRow = new QHBoxLayout(focus);
    focusRow->setContentsMargins(0, 0, 0, 0);
    focusRow->setSpacing(4);
    focusRow->addWidget(focusTime_, 1);
    focusRow->addWidget(viewBadge_, 0);
    QLabel* focusLabel = PlainLabel(Latin1(kFocusTimeLabel), identityBox);
    focusLabel->setBuddy(focusTime_);
    identity->addWidget(focusLabel, 0, 4);
    identity->addWidget(focus, 1, 4);
    PlaceField(*identity, 5, kRealTimeLabel, realTime_);
    // A time field holds "HH:MM:SS  " and the longest short date whole.
    const int timeWidth = focusTime_->fontMetrics().horizontalAdvance(
                              FieldTimeText(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)).toSecsSinceEpoch())) +
                          16;
    // Both clocks get the same width, so the two time fields line up; the 16 added pixels leave
    // room beyond the text.
    focusTime_->setMinimumWidth(timeWidth);
    realTime_->setMinimumWidth(timeWidth);
    // Columns 0 to 3 (unit name, address, model, firmware) stretch by 2, the focus and real-time
    // columns by 3, so the clocks get the larger share of extra width.
    for (int column = 0; column < 6; ++column)
        identity->setColumnStretch(column, column < 4 ? 2 : 3);

    // The graphs side by side.
    inbound_ = new PushGraph(central);
    outbound_ = new PushGraph(central);
    auto* graphs = new QHBoxLayout;
    graphs->setSpacing(6);
    graphs->addWidget(inbound_, 1);
    graphs->addWidget(outbound_, 1);
    inbound_->setMinimumHeight(kMinimumGraphHeight);
    outbound_->setMinimumHeight(kMinimumGraphHeight);

    // Replay controls and the three status fields.
    replay_ = new ReplayControls(central);
    auto* statusBox = new QGroupBox(central);
    auto* status = new QGridLayout(statusBox);
    status->setContentsMargins(6, 4, 6, 4);
    status->setVerticalSpacing(2);
    progress_ = StatusField(statusBox, nullptr);
    sessions_ = StatusField(statusBox, kSessionsTip);
    bandwidth_ = StatusField(statusBox, kTotalBandwidthTip);
    PlaceField(*status, 0, kTableBuildProgressLabel, progress_);
    PlaceField(*status, 1, kSessionsLabel, sessions_);
    PlaceField(*status, 2, kTotalBandwidthLabel, bandwidth_);
    // The bandwidth field gets twice the extra width of the progress and sessions fields.
    status->setColumnStretch(0, 1);
    status->setColumnStretch(1, 1);
    status->setColumnStretch(2, 2);
    auto* middle = new QHBoxLayout;
    middle->addWidget(replay_, 0);
    middle->addWidget(statusBox, 1);

    table_ = new SessionTablePanel(central);
    table_->TableView()->setToolTip(Latin1(kSessionListTip));

    // The graphs and the table share what the window has beyond the fixed rows; the splitter
    // between them trades graph height for table rows.
    auto* upper = new QWidget(central);
    upper->setLayout(graphs);
    graphs->setContentsMargins(0, 0, 0, 0);
    auto* lower = new QWidget(central);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(middle, 0);
    lowerLayout->addWidget(table_, 1);
    splitter_ = new QSplitter(Qt::Vertical, central);
    // Neither side can be dragged down to nothing, so the graphs keep at least
    // kMinimumGraphHeight.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(upper);
    splitter_->addWidget(lower);
    // Stretch factors of 2 and 3 share the height added when the window grows.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 3);
    // Proportions, until the user moves the splitter (remembered with the window's place).
    splitter_->setSizes({4, 5});

    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 4, 6, 2);
    column->setSpacing(4);
    column->addWidget(connectionBox, 0);
    column->addWidget(identityBox, 0);
    column->addWidget(splitter_, 1);

    // The four panes of the status bar: pane 0 carries the recording text and the closing text, 1
    // and 2 the engine's pane texts, 3 the recording time.
    panes_ = std::make_unique<StatusPanes>(*statusBar());
    // The smallest size holds every control whole on a 1024 x 768 screen; the first size
    // fits a 1366 x 768 one with its title bar and panel.
    setMinimumSize(1000, 640);
    resize(1340, 690);

    // Twice a second the real-time field shows the current time and the view state is refreshed;
    // ShowStartState starts the timer and BeginExit stops it.
    realTimeTimer_ = new QTimer(this);
    realTimeTimer_->setInterval(kRealTimePeriodMs);
    connect(realTimeTimer_, &QTimer::timeout, this, [this] {
        realTime_->setText(FieldTimeText(QDateTime::currentSecsSinceEpoch()));
        UpdateViewState();
    });
}

void MainWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    shortcutActions_.append(file->addAction(QStringLiteral("Open Recorded Data"), this, &MainWindow::OpenRecordedDataChosen));
    shortcutActions_.back()->setShortcut(QKeySequence::Open);
    shortcutActions_.append(file->addAction(QStringLiteral("Export Session Table"), this, &MainWindow::ExportSessionTable));
    shortcutActions_.back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    // The path is read from environment_ at click time and opened as a local-file URL through the
    // address opener.
    file->addAction(QStringLiteral("Open Quillmarten.ini"), this,
                    [this] { OpenDataFile(environment_.configuration.file); });
    file->addAction(QStringLiteral("Open QuillmartenDebug.txt"), this,
                    [this] { OpenDataFile(environment_.dataFolder / kDebugLogFileName); });
    file->addAction(QStringLiteral("Open QuillmartenAlert.txt"), this,
                    [this] { OpenDataFile(environment_.dataFolder / kAlertLogFileName); });
    file->addSeparator();
    shortcutActions_.append(file->addAction(QStringLiteral("Global Settings"), this, &MainWindow::ShowGlobalSettings));
    shortcutActions_.back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    file->addSeparator();
    // The Exit item passes false (not Escape), which in RequestExit only changes the log line.
    shortcutActions_.append(file->addAction(QStringLiteral("Exit"), this, [this] { RequestExit(false); }));
    shortcutActions_.back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* mode = view->addMenu(QStringLiteral("Mode"));
    // A QActionGroup is exclusive by default, so checking one mode unchecks the other.
    auto* modes = new QActionGroup(this);
    basicAction_ = mode->addAction(QStringLiteral("Basic"), this, [this] { ApplyViewMode(kViewBasic); });
    advancedAction_ = mode->addAction(QStringLiteral("Advanced"), this, [this] { ApplyViewMode(kViewAdvanced); });
    for (QAction* action : {basicAction_, advancedAction_}) {
        action->setCheckable(true);
        modes->addAction(action);
    }

    QMenu* connections = menuBar()->addMenu(QStringLiteral("&Connections"));
    connections->addAction(QStringLiteral("Connection Profile Editor"), this, &MainWindow::EditConnectionProfilesChosen);
    QMenu* filters = menuBar()->addMenu(QStringLiteral("F&ilters"));
    filters->addAction(QStringLiteral("Session Filter Profile Editor"), this, &MainWindow::EditFilterProfilesChosen);
    filters->addAction(QStringLiteral("Edit Active Session Filter"), this, &MainWindow::EditActiveFilterChosen);
    AddKeyboardActions(*file, *view, *connections, *filters);
    menuBar()
        ->addMenu(QStringLiteral("&Alerts"))
        ->addAction(QStringLiteral("Alert Profile Editor"), this, [this] { EditAlertProfiles(this, store_); });

    // Pages of the product web site; without a usable site they are not offered at all.
    helpMenu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    // The online-help page serves as the probe: every site item is built on the same base, so an
    // empty address here means none of them can be opened.
    const bool siteSet = !ProductPageAddress(global_.productWebSite, kOnlineHelp.page).isEmpty();
    // The address is built when the item is clicked, from the product web site held in global_ at
    // that moment.
    const auto addPage = [this, siteSet](QMenu* menu, const HelpItem& item) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text), this, [this, page = item.page] {
            OpenAddress(ProductPageAddress(global_.productWebSite, page));
        });
        action->setVisible(siteSet);
    };
    // The guide installed with the program, web site or not.
    QAction* guide = helpMenu_->addAction(QStringLiteral("User Guide"), this,
                                          [this] { OpenAddress(LocalUserGuideAddress()); });
    guide->setShortcut(QKeySequence::HelpContents);
    // The installed guide is offered whenever it exists, whether or not a web site is set.
    guide->setVisible(LocalUserGuide().has_value());
    shortcutActions_.append(guide);
    addPage(helpMenu_, kOnlineHelp);
    addPage(helpMenu_, kTrainingVideo);
    QMenu* faq = helpMenu_->addMenu(QStringLiteral("FAQ"));
    for (const HelpItem& item : kFaqItems) addPage(faq, item);
    faq->menuAction()->setVisible(siteSet);
    QAction* updates = helpMenu_->addAction(QStringLiteral("Check for Updates Online"), this, [this] {
        OpenAddress(QUrl(FromStd(VersionCheckBrowserAddress(global_.productWebSite, CurrentProgramVersion()))));
    });
    updates->setVisible(siteSet);
    // addSeparator returns its action, so hiding it drops the separator along with the site items.
    helpMenu_->addSeparator()->setVisible(siteSet);
    helpMenu_->addAction(QStringLiteral("About Quillmarten"), this, &MainWindow::ShowAbout);
}

// Prepares the engine settings before the engine exists: the update-skip reader and the token
// provider are set, then options.adjustEngine may change anything last. mail_ and observer_ must
// exist before engine_, which takes both; the two workers are made after it, so no job can run
// before the engine is ready.
void MainWindow::StartEngine(MainWindowOptions& options)
{
    SessionFilterRecord filter =
        LoadStartupSessionFilter(store_, environment_.configuration.values,
                                 environment_.configuration.effective.sessionFilterProfile);
    MonitorEngineSettings settings = EngineSettingsFor(environment_, profile_, filter);
    // Asked on the event sender's thread: a copy of the store, which only names the file.
    settings.readUpdateSkips = [store = store_] { return ReadUpdateSkips(store.Load().data); };
    tokenPrompt_ = std::make_unique<TokenPrompt>(this, std::move(options.askToken));
    // The provider holds a raw pointer to the prompt; the destructor cancels the prompt and drops
    // the workers and the engine while tokenPrompt_ still exists.
    settings.tokenProvider = [prompt = tokenPrompt_.get()] { return prompt->Ask(); };
    if (options.adjustEngine) options.adjustEngine(settings);

    // Alert e-mails leave through one worker, so alert evaluation never waits on the server.
    const SmtpSettings smtp = SmtpSettingsFrom(global_);
    // smtp is captured by value, so the mail worker sends with the SMTP settings taken from
    // global_ here.
    mail_ = std::make_unique<MailWorker>([smtp](const MailMessage& message) { return SendMail(smtp, message); });
    // The cast picks the window's MonitorObserver base as the target that observer_ calls.
    observer_ = std::make_unique<QueuedMonitorObserver>(*this, static_cast<MonitorObserver&>(*this));
    // An injected clock is used when given; otherwise the window's own systemClock_.
    EngineClock& clock = options.clock != nullptr ? *options.clock : systemClock_;
    engine_ = std::make_unique<MonitorEngine>(std::move(settings), *observer_, clock, mail_.get());
    const SettingsLoad loaded = store_.Load();
    engine_->Alerts().ApplyProfile(LoadAlertProfileForUse(
        loaded.data, EffectiveAlertProfileName(profile_, global_), AlertProfileOrigin::StartUp));
    engineWorker_ = std::make_unique<EngineWorker>();
    fileWorker_ = std::make_unique<EngineWorker>();

    table_->SetSettingsStore(store_);
    table_->SetDataFolder(QString::fromStdString(environment_.dataFolder.string()));
    table_->SetHelpSite(FromStd(global_.productWebSite));
    table_->SetZoomInPause(environment_.configuration.values.zoomInPause);
    // The diagnostic columns are shown only at a log level above 1.
    table_->SetDiagnosticColumns(profile_.switches.logLevel > 1);
    table_->SetFilter(filter);
    table_->SetPortNames(environment_.configuration.values.tables.Ports());
    table_->RestoreColumnWidths();
    for (PushGraph* graph : {inbound_, outbound_})
        graph->SetPortNamer([this](std::int32_t port, std::int32_t protocol) { return PortNameOf(port, protocol); });
}

QString MainWindow::PortNameOf(std::int32_t port, std::int32_t /*protocol*/) const
{
    return FromStd(environment_.configuration.values.tables.LookupPortText(port).longName);
}

void MainWindow::WireControls()
{
    connect(fields_, &ConnectionFieldsPanel::ProfileChosen, this, &MainWindow::ChooseConnectionProfile);
    connect(fields_, &ConnectionFieldsPanel::RecordIntervalChosen, this, &MainWindow::RecordIntervalChosen);
    connect(fields_, &ConnectionFieldsPanel::ConnectClicked, this, &MainWindow::Connect);

    connect(replay_, &ReplayControls::PlayClicked, this, &MainWindow::PlayClicked);
    connect(replay_, &ReplayControls::PauseClicked, this, &MainWindow::PauseClicked);
    connect(replay_, &ReplayControls::ResetClicked, this, &MainWindow::ResetClicked);
    connect(replay_, &ReplayControls::PlayIntervalChosen, this, &MainWindow::PlayIntervalChosen);

    connect(inbound_, &PushGraph::PointClicked, this, [this](qint64 time) { OpenTimePoint(time); });
    connect(outbound_, &PushGraph::PointClicked, this, [this](qint64 time) { OpenTimePoint(time); });
    for (PushGraph* graph : {inbound_, outbound_}) {
        connect(graph, &PushGraph::HelpRequested, this,
                [this] { OpenAddress(HelpPageAddress(global_.productWebSite, kGraphHelp)); });
    }

    // A filter changed in the table goes straight to the engine, on the window's thread.
    connect(table_, &SessionTablePanel::FilterChanged, this,
            [this](const SessionFilterRecord& filter) { engine_->SetFilter(filter); });
    connect(table_, &SessionTablePanel::PauseRequested, this, &MainWindow::PauseClicked);
    connect(table_, &SessionTablePanel::EditActiveFilterRequested, this, &MainWindow::EditActiveFilterChosen);
    connect(table_, &SessionTablePanel::SaveFilterRequested, this, &MainWindow::SaveFilterChosen);
    connect(table_, &SessionTablePanel::ViewModeChanged, this, &MainWindow::ShowViewMode);
}

void MainWindow::ShowStartState()
{
    ReloadConnectionProfiles();
    // Neither SelectProfilePosition nor SetValues emits a signal, so showing the start-up profile
    // does not ask to connect.
    fields_->SelectProfilePosition(fields_->ProfilePositionOf(FromStd(currentProfileName_)));
    fields_->SetValues(FieldValuesOf(profile_));
    replay_->ShowPlayInterval(environment_.configuration.values.playInterval);
    ShowViewMode(table_->Filter().viewMode);

    // Nothing to view yet: the viewing controls wait for a Connect or a replay.
    table_->SetControlsEnabled(false);
    fields_->SetRecordIntervalEnabled(false);
    replay_->SetActive(false);
    replay_->SetResetEnabled(false);
    replay_->SetPlayIntervalEnabled(false);

    const std::vector<SPortColour>& colours = environment_.configuration.values.tables.Colours();
    for (PushGraph* graph : {inbound_, outbound_}) {
        graph->InitLines(colours);
        graph->SetMaxGraphHeight(global_.maxGraphHeight);
        graph->SetUpdateLabel(Latin1(kNoUpdateLabel));
    }
    // The titles follow the profile's firewall type until UnitShown titles them for the unit of a
    // record.
    SetGraphTitles(*inbound_, *outbound_, GraphTitlesFor(global_, profile_.IsFortiGate()));
    // FieldTimeText(0) is shown until the first poll gives a focus time.
    focusTime_->setText(FieldTimeText(0));
    realTime_->setText(FieldTimeText(QDateTime::currentSecsSinceEpoch()));
    realTimeTimer_->start();
    UpdateViewState();

    // A start-up profile that connects by itself does so once the window runs.
    if (profile_.autoConnect && !profile_.address.empty())
        QTimer::singleShot(kAutoConnectDelayMs, this, &MainWindow::Connect);
}

// ---- Connection fields --------------------------------------------------------------------

void MainWindow::ReloadConnectionProfiles()
{
    // Rebuilds the list from the store and reselects currentProfileName_; a name no longer stored
    // gives position 0, the QuickConnect entry.
    const SettingsLoad loaded = store_.Load();
    fields_->SetProfileNames(ListConnectionProfiles(loaded.data));
    fields_->SelectProfilePosition(fields_->ProfilePositionOf(FromStd(currentProfileName_)));
}

void MainWindow::ChooseConnectionProfile(int position)
{
    if (exiting_) return;
    // Position 0 is QuickConnect, and a negative position, meaning no selection, is treated the
    // same way.
    if (position <= 0) {
        QuickConnect();
        return;
    }
    const QString name = fields_->ProfileNameAt(position);
    const MessageResult answer = messages_->Ask(this, QuestionMessage(Latin1(kConnectToProfileQuestion).arg(name)));
    // An answer other than Yes, or a profile that cannot be read, puts the list back on the
    // position of the profile still in force.
    if (answer != MessageResult::Yes || !SelectProfile(name)) {
        fields_->SelectProfilePosition(fields_->ProfilePositionOf(FromStd(currentProfileName_)));
        return;
    }
    fields_->SelectProfilePosition(position);
    // The connect waits kAutoConnectDelayMs and runs from the event loop, after this signal
    // handler has returned.
    QTimer::singleShot(kAutoConnectDelayMs, this, &MainWindow::Connect);
}

// Starts from the current profile passed through ResetConnectionProfile and then sets the
// quick-connect values: no name, a 5-second record interval, no auto-connect, automatic reconnect,
// no download filter, the default external interfaces and the basic view.
void MainWindow::QuickConnect()
{
    currentProfileName_.clear();
    ConnectionProfile profile = profile_;
    ResetConnectionProfile(profile);
    profile.name.clear();
    profile.recordInterval = kQuickConnectRecordInterval;
    profile.autoConnect = false;
    profile.autoReconnect = true;
    profile.downloadFilter.clear();
    profile.externalInterfaces = kDefaultExternalInterfaces;
    profile.viewMode = kViewBasic;
    profile_ = std::move(profile);
    fields_->SetValues(FieldValuesOf(profile_));
    fields_->SelectProfilePosition(0);
    ApplyViewMode(kViewBasic);
    // The alert settings are rebuilt so they carry the now empty profile name.
    UpdateAlertSettings();
}

// Reads the profile stored under exactly this name and makes it current. When none is stored, it
// writes a debug line and returns false with nothing changed.
bool MainWindow::SelectProfile(const QString& name)
{
    const SettingsLoad loaded = store_.Load();
    std::optional<ConnectionProfile> stored = ReadConnectionProfile(loaded.data, name.toStdString());
    if (!stored) {
        WriteDebug(LOG_GENERAL, "Connection profile not loaded: %s", name.toStdString().c_str());
        return false;
    }
    // What the stored profile does not hold stays as start-up set it.
    stored->switches = profile_.switches;
    stored->processIdText = profile_.processIdText;
    stored->programFolder = profile_.programFolder;
    stored->timeZoneOffset = profile_.timeZoneOffset;
    stored->ciscoEnableCommand = profile_.ciscoEnableCommand;
    WriteDebug(LOG_DETAIL, "SocketTimeout=%d", static_cast<int>(stored->socketTimeout));
    profile_ = std::move(*stored);
    currentProfileName_ = profile_.name;
    fields_->SetValues(FieldValuesOf(profile_));

    // The profile's default filter replaces the filter in force only when it loads; otherwise the
    // table and engine keep their filter.
    if (!profile_.defaultSessionFilterProfile.empty()) {
        SessionFilterRecord filter = table_->Filter();
        if (ApplyFilterProfile(store_, profile_.defaultSessionFilterProfile, filter)) {
            table_->SetFilter(filter);
            table_->SelectFilterProfile(QString::fromStdString(profile_.defaultSessionFilterProfile));
            engine_->SetFilter(filter);
        }
    }
    // Any view mode other than basic is applied as advanced.
    ApplyViewMode(profile_.viewMode == kViewBasic ? kViewBasic : kViewAdvanced);
    // The alert profile is read from the same store load as the connection profile.
    engine_->Alerts().ApplyProfile(LoadAlertProfileForUse(
        loaded.data, EffectiveAlertProfileName(profile_, global_), AlertProfileOrigin::MainWindow));
    UpdateAlertSettings();
    return true;
}

// Rebuilt whole from the current profile name and global_ each time; called after any change of
// profile and after a change of global settings.
void MainWindow::UpdateAlertSettings()
{
    AlertMonitorSettings settings;
    settings.connectionProfile = currentProfileName_;
    settings.alertText = global_.alertText;
    settings.attachRecord = global_.sendAlertQMR;
    settings.webSite = global_.productWebSite;
    settings.versionText = kVersionText;
    engine_->Alerts().SetSettings(std::move(settings));
}

void MainWindow::RecordIntervalChosen(std::int32_t seconds)
{
    // profile_ keeps the interval, so a later Connect hands it to the engine with the rest of the
    // profile.
    profile_.recordInterval = seconds;
    WriteDebug(LOG_GENERAL, "Record Interval=%d", static_cast<int>(seconds));
    engine_->SetRecordInterval(seconds);
}

void MainWindow::Connect()
{
    // A second Connect is ignored while one runs or once exit has begun.
    if (connecting_ || exiting_) return;
    ApplyConnectionFields(fields_->Values(), profile_);
    // ApplyConnectionFields takes only the fields, so the name is set here to match the list: the
    // chosen profile's name, empty for a quick connect.
    profile_.name = currentProfileName_;
    engine_->Navigator().SetPlayInterval(replay_->PlayInterval());
    setWindowTitle(Latin1(kWindowTitle));
    SetGraphTitles(*inbound_, *outbound_, GraphTitlesFor(global_, profile_.IsFortiGate()));
    // identityPending_ lets the first UnitShown after this login name the window; unitIdentified_
    // stays false until SetRecordingText reports the unit identified.
    identityPending_ = true;
    unitIdentified_ = false;
    idleAfterFailedConnect_ = false;
    connecting_ = true;
    fields_->SetConnectEnabled(false);
    const CaptureLocation capture{environment_.dataFolder, profile_.processIdText};
    // The table learns whether the unit is a Cisco unit and the path of the Pix configuration file
    // in this process's capture location.
    table_->SetUnit(!profile_.IsFortiGate(), QString::fromStdString(capture.PathOf(kPixConfigFile).string()));

    // Connect blocks while the firewall logs the monitor in: never on the window's thread.
    engineWorker_->Run([this, profile = profile_] {
        engine_->SetProfile(profile);
        const bool connected = engine_->Connect();
        QMetaObject::invokeMethod(this, [this, connected] { ConnectDone(connected); }, Qt::QueuedConnection);
    });
}

// Runs on the window's thread. During exit only the flags change, and ConnectFinished is still
// emitted so anything waiting learns the result.
void MainWindow::ConnectDone(bool connected)
{
    connecting_ = false;
    if (!exiting_) {
        fields_->SetConnectEnabled(true);
        disconnectAction_->setEnabled(connected);
        if (connected) {
            EnableViewingControls();
            replay_->SetResetEnabled(true);
            replay_->SetPlaying(!engine_->Navigator().Paused());
        } else {
            // Nothing is connected and the data was reset: the login's progress texts and
            // the last unit's fields would mislead.
            ShowIdleTexts();
        }
    }
    // A failed connect ends the wait for the unit's identity; after a success it stays pending
    // until UnitShown takes the unit.
    if (!connected) identityPending_ = false;
    UpdateViewState();
    emit ConnectFinished(connected);
}

void MainWindow::OfferQuickConnectSaveNow()
{
    // Checked again after the delay: the offer is made only while a quick connect is still in
    // force, with no profile name and the list at position 0.
    if (exiting_ || !currentProfileName_.empty() || fields_->ProfilePosition() != 0) return;
    // The suggested name is the identified unit's name, or the address when the unit gave no name.
    const QString suggested =
        !identifiedUnit_.name.empty() ? FromStd(identifiedUnit_.name) : FromStd(profile_.address);
    const std::optional<QString> saved = gui::OfferQuickConnectSave(this, store_, profile_, suggested);
    // Declined: the quick connect stays unnamed and nothing is reloaded.
    if (!saved) return;
    currentProfileName_ = saved->toStdString();
    profile_.name = currentProfileName_;
    ReloadConnectionProfiles();
    UpdateAlertSettings();
}

void MainWindow::ApplyViewMode(int mode)
{
    // ApplyViewMode sets the table and the menu; ShowViewMode, which the table's ViewModeChanged
    // calls, only checks the matching menu item.
    table_->SetViewMode(mode);
    ShowViewMode(mode);
}

void MainWindow::ShowViewMode(int mode)
{
    (mode == kViewBasic ? basicAction_ : advancedAction_)->setChecked(true);
}

// ---- Replay -------------------------------------------------------------------------------

void MainWindow::PlayClicked()
{
    if (exiting_) return;
    engine_->Play();
    replay_->SetPlaying(true);
    UpdateViewState();
}

void MainWindow::PauseClicked()
{
    if (exiting_) return;
    engine_->Pause();
    replay_->SetPlaying(false);
    UpdateViewState();
}

void MainWindow::ResetClicked()
{
    if (exiting_) return;
    // The replay controls show playing only when the engine reports that the reset succeeded; the
    // view state is refreshed either way.
    if (engine_->Reset()) replay_->SetPlaying(true);
    UpdateViewState();
}

void MainWindow::PlayIntervalChosen(int seconds) { engine_->Navigator().SetPlayInterval(seconds); }

void MainWindow::EnableViewingControls()
{
    table_->SetControlsEnabled(true);
    fields_->SetRecordIntervalEnabled(true);
    replay_->SetPlayIntervalEnabled(true);
    replay_->SetActive(true);
}

void MainWindow::ReplayFromCommandLine(const std::filesystem::path& recordFile)
{
    WriteDebug(LOG_GENERAL, "Command line QMR load:, %s", recordFile.c_str());
    OpenRecordFile(recordFile);
}

// The viewing controls are enabled before the file opens, and the play interval of
// kReplayStartInterval seconds is set on the engine and shown on the replay controls so both
// agree.
void MainWindow::OpenRecordFile(const std::filesystem::path& recordFile)
{
    if (exiting_) return;
    EnableViewingControls();
    engine_->OpenRecordFile(recordFile);
    engine_->Navigator().SetPlayInterval(kReplayStartInterval);
    replay_->ShowPlayInterval(kReplayStartInterval);
    replay_->SetPlaying(true);
}

void MainWindow::OpenRecordedDataChosen()
{
    const std::filesystem::path root = RecordRootOf(environment_);
    std::error_code error;
    // A missing root, or one that cannot be checked, gives the no-recorded-data message instead of
    // a file dialog; the error_code form of is_directory never throws.
    if (!std::filesystem::is_directory(root, error)) {
        messages_->Ask(this, InformationMessage(Latin1(kNoRecordedData)));
        return;
    }
    const QString chosen = QFileDialog::getOpenFileName(this, Latin1(kRecordedDataTitle),
                                                        QString::fromStdString(root.string()),
                                                        Latin1(kRecordedDataFilter));
    // A cancelled file dialog returns an empty string, and nothing is opened.
    if (!chosen.isEmpty()) OpenRecordFile(chosen.toStdString());
}

// ---- Observer calls -------------------------------------------------------------------------

void MainWindow::SetPane1Text(std::string text) { panes_->SetText(1, FromStd(text)); }

void MainWindow::SetPane2Text(std::string text) { panes_->SetText(2, FromStd(text)); }

void MainWindow::SetRecordingText(std::string text)
{
    // Pane 0 shows the recording text; this call also marks the unit identified, which UnitShown
    // and ShowAbout rely on.
    panes_->SetText(0, FromStd(text));
    // The unit was identified: the view plays live again.
    unitIdentified_ = true;
    if (!exiting_) replay_->SetPlaying(!engine_->Navigator().Paused());
    if (!exiting_) disconnectAction_->setEnabled(true);
}

void MainWindow::SetRecordingTimeText(std::string text) { panes_->SetText(3, FromStd(text)); }

// After a failed Connect the build of the emptied table has nothing to tell.
void MainWindow::UpdateViewingStatus(std::string text)
{
    if (!idleAfterFailedConnect_) progress_->setText(FromStd(text));
}

void MainWindow::SetSessionsText(std::string text)
{
    if (!idleAfterFailedConnect_) sessions_->setText(FromStd(text));
}

void MainWindow::SetTotalBandwidthText(std::string text)
{
    if (!idleAfterFailedConnect_) bandwidth_->setText(TotalBandwidthFieldText(text));
}

void MainWindow::ReportInsufficientRights() { messages_->Open(this, WarningMessage(Latin1(kInsufficientRightsText))); }

void MainWindow::DiskUsageCheck()
{
    if (exiting_) return;
    // The disk-usage warning is chosen from the store's maximum file count; the estimates use the
    // record interval and the size of the last file written.
    const std::int32_t maxCount = engine_->Store().MaxFileCount();
    const std::int64_t seconds = profile_.recordInterval;
    const std::uint64_t lastSize = engine_->Store().LastFileSize();
    DoNotShowWarning warning;
    warning.linkAddress = HelpPageAddress(global_.productWebSite, kDiskSpaceHelp);
    // The warning service skips a warning whose "do not show" value is set.
    switch (ChooseDiskUsageWarning(maxCount, false, false)) {
    case DiskUsageWarning::MaxFileCount: {
        const MaxFileCountTexts texts = MaxFileCountWarningTexts(maxCount, seconds, lastSize);
        warning.title = Latin1(kMaxFileCountDlgTitle);
        warning.paragraphs = {FromStd(texts.countText), FromStd(texts.estimateText)};
        warning.doNotShowName = Latin1(kDoNotShowMaxCountValue);
        warning.linkText = QStringLiteral("Online Help");
        break;
    }
    case DiskUsageWarning::Space:
        warning.title = Latin1(kSpaceDlgTitle);
        warning.paragraphs = {Latin1(kSpaceDlgKeepAllText), Latin1(kSpaceDlgEstimateText),
                              FromStd(DailyVolumeText(seconds, lastSize))};
        warning.doNotShowName = Latin1(kDoNotShowSpaceValue);
        warning.linkText = QStringLiteral("here");
        break;
    // No warning applies: Warn is never called.
    case DiskUsageWarning::None: return;
    }
    messages_->Warn(this, warning);
}

void MainWindow::OfferQuickConnectSave()
{
    // The offer comes a second later, through OfferQuickConnectSaveNow, which checks again that
    // the quick connect is still in force.
    QTimer::singleShot(kQuickConnectOfferDelayMs, this, &MainWindow::OfferQuickConnectSaveNow);
}

void MainWindow::FilterMatchPaused(std::string text)
{
    // The engine paused already; the buttons follow.
    if (!exiting_) replay_->SetPlaying(false);
    UpdateViewState();
    messages_->Open(this, InformationMessage(FromStd(text)));
}

void MainWindow::AutoBackupNotice(std::string text) { messages_->Open(this, InformationMessage(FromStd(text))); }

void MainWindow::ShowMessage(std::string text, MonitorMessageKind kind)
{
    messages_->Open(this, MessageOfKind(FromStd(text), kind));
}

void MainWindow::OfferHostKeyForget(HostKeyRefusal refusal)
{
    // The question is opened without waiting for its answer; the refusal is moved into the
    // callback, which runs once the user answers.
    MessageSpec question =
        QuestionMessage(FromStd(refusal.message) + QStringLiteral("\n\n") + Latin1(kForgetHostKeyQuestion));
    question.icon = MessageIcon::Error;
    // No is the default, so a dismissed question keeps the stored host key.
    question.defaultResult = MessageResult::No;
    messages_->Open(this, question, [this, refusal = std::move(refusal)](MessageResult answer) {
        if (answer != MessageResult::Yes) return;
        const KnownHostsChange forgotten = KnownHosts(refusal.knownHostsFile).Forget(refusal.host, refusal.port);
        // A failed forget shows its error text, and no debug line is written.
        if (!forgotten) {
            messages_->Open(this, ErrorMessage(FromStd(forgotten.error)));
            return;
        }
        WriteDebug(LOG_GENERAL, "SSH host key of %s forgotten",
                   KnownHosts::EntryName(refusal.host, refusal.port).c_str());
        messages_->Open(this, InformationMessage(Latin1(kHostKeyForgottenText)
                                                     .arg(FromStd(KnownHosts::EntryName(refusal.host, refusal.port)))));
    });
}

void MainWindow::UnitShown(FirewallIdentity identity)
{
    // The graphs are titled for the unit of the record shown, which a replay may have taken
    // from another firewall than the one connected.
    idleAfterFailedConnect_ = false;
    SetGraphTitles(*inbound_, *outbound_, GraphTitlesFor(global_, IsFortiGateUnit(identity, profile_.IsFortiGate())));
    unitName_->setText(FromStd(identity.name));
    unitAddress_->setText(FromStd(identity.address));
    model_->setText(FromStd(identity.model));
    // The firmware field joins firmware and build with one blank.
    firmware_->setText(FromStd(identity.firmware + " " + identity.build));
    // The first record after a successful login is the connected unit's.
    if (identityPending_ && unitIdentified_) {
        identityPending_ = false;
        identifiedUnit_ = identity;
        setWindowTitle(Latin1(kIdentifiedTitleFormat).arg(FromStd(profile_.address), FromStd(identity.name)));
    }
}

void MainWindow::GraphFed(const GraphFeedResult& feed, bool clearGraphs)
{
    // TODO(engine): take the record's focus time from the feed once the observer carries it;
    // the current record's name gives the same poll time meanwhile.
    const std::int64_t focusTime = RecordNameTime(engine_->Navigator().CurrentRecordFile()).value_or(0);
    ApplyGraphFeed(*inbound_, *outbound_, feed, clearGraphs, focusTime);
}

void MainWindow::NewerVersionOffered(UpdateOffer offer)
{
    if (exiting_) return;
    // Not modal: the offer waits beside the running monitor until the user closes it.
    const QUrl downloadPage = ProductPageAddress(global_.productWebSite, kDownloadPage);
    auto* dialog = new UpgradeCheckDialog(offer, downloadPage, store_, this);
    // WA_DeleteOnClose frees the dialog when the user closes it, so each offer makes a new dialog
    // and leaves none behind.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::TableDisplayed(std::shared_ptr<const DisplayTable> table)
{
    // The latest table is kept for Export Session Table; the shared_ptr lets an export go on
    // holding it after a newer table replaces it.
    shownTable_ = table;
    table_->ShowTable(std::move(table));
}

void MainWindow::PollDisplayed(DisplayedPoll poll)
{
    // After a failed connect, polls change neither the focus time nor the view state.
    if (idleAfterFailedConnect_) return;
    shownFocusTime_ = poll.focusTime;
    focusTime_->setText(FieldTimeText(poll.focusTime));
    UpdateViewState();
}

// ---- Menus ----------------------------------------------------------------------------------

void MainWindow::OpenAddress(const QUrl& address)
{
    // An empty address, as ProductPageAddress gives without a usable site, opens nothing.
    if (!address.isEmpty()) openAddress_(address);
}

void MainWindow::OpenDataFile(const std::filesystem::path& file)
{
    OpenAddress(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

// A playing view is paused while the file dialog is open and resumed when the dialog is cancelled
// or after the file has been written. The table is taken before the dialog, so the rows written
// are those shown then; with no table shown nothing is written. The writing runs on fileWorker_,
// so a second export waits behind the first.
void MainWindow::ExportSessionTable()
{
    const bool wasPlaying = replay_->Playing() && !exiting_;
    if (wasPlaying) PauseClicked();
    QFileDialog dialog(this, Latin1(kExportDialogTitle),
                       QString::fromStdString((environment_.dataFolder / kExportDefaultName).string()),
                       Latin1(kExportFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const std::shared_ptr<const DisplayTable> table = shownTable_;
    // Cancelled, no file chosen or no table shown: the view resumes if it was playing and nothing
    // is written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !table) {
        if (wasPlaying) PlayClicked();
        return;
    }
    const std::filesystem::path file = dialog.selectedFiles().front().toStdString();
    const int viewMode = table_->Filter().viewMode;
    // A million rows take a while to write: off the window's thread.
    fileWorker_->Run([this, table, file, viewMode, wasPlaying] {
        // Built on the worker thread; it reads the configuration tables of environment_ there.
        const CsvExportContext context{environment_.configuration.values.tables, viewMode, nullptr};
        const bool written = ExportSessionsCsv(table->rows, file, context);
        QMetaObject::invokeMethod(
            this,
            [this, written, file, wasPlaying] {
                if (!written) {
                    messages_->Open(this, ErrorMessage(QStringLiteral("Error exporting to CSV (%1)")
                                                           .arg(QString::fromStdString(file.string()))));
                } else if (global_.exportOpenFolder) {
                    OpenDataFile(file.parent_path());
                }
                if (wasPlaying) PlayClicked();
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::ShowGlobalSettings()
{
    SettingsServices services{store_, *messages_};
    services.openAddress = openAddress_;
    // ApplyChangedGlobalSettings is the callback the sheet gets for the settings the user changes.
    OpenGlobalSettings(this, environment_.dataFolder, std::move(services),
                       [this](const GlobalSettings& settings) { ApplyChangedGlobalSettings(settings); });
}

void MainWindow::ApplyChangedGlobalSettings(const GlobalSettings& settings)
{
    // The changed settings reach the engine's store, the graphs, the graph titles, the table's
    // help link and the alert settings.
    global_ = settings;
    engine_->Store().SetMaxFileCount(settings.maxFileCount);
    engine_->Store().SetAutoExport(settings.autoExport, settings.autoExportDelete);
    for (PushGraph* graph : {inbound_, outbound_}) graph->SetMaxGraphHeight(settings.maxGraphHeight);
    SetGraphTitles(*inbound_, *outbound_, GraphTitlesFor(global_, profile_.IsFortiGate()));
    table_->SetHelpSite(FromStd(global_.productWebSite));
    UpdateAlertSettings();
}

void MainWindow::EditConnectionProfilesChosen()
{
    EditConnectionProfiles(this, store_);
    // The list is rebuilt after the editor, because profiles may have been added, renamed or
    // removed there.
    ReloadConnectionProfiles();
}

void MainWindow::EditFilterProfilesChosen()
{
    EditFilterProfiles(this, store_, table_->Filter());
    // The table's filter profile list is rebuilt after the editor for the same reason.
    table_->ReloadFilterProfiles();
}

void MainWindow::EditActiveFilterChosen()
{
    const std::optional<SessionFilterRecord> edited = EditActiveFilter(this, store_, table_->Filter());
    if (edited) table_->ApplyEditedFilter(*edited);
}

void MainWindow::SaveFilterChosen()
{
    if (SaveFilterAsProfile(this, store_, table_->Filter())) table_->ReloadFilterProfiles();
}

void MainWindow::ShowAbout()
{
    // The unit is shown only once its identity has been taken for the current connection; during a
    // pending login only the version is shown.
    MessageSpec about = InformationMessage(AboutText(kVersionText, unitIdentified_ && !identityPending_
                                                                        ? &identifiedUnit_
                                                                        : nullptr));
    about.title = QStringLiteral("About Quillmarten");
    messages_->Ask(this, about);
}

// ---- Window events and exit -------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The position is restored at the first show only, so later shows keep where the user put the
    // window.
    if (!positionRestored_) {
        positionRestored_ = true;
        RestoreWindowPosition();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close is refused until exit has finished; the final close() queued by BeginExit finds
    // exitDone_ set and is accepted.
    if (exitDone_) {
        event->accept();
        return;
    }
    event->ignore();
    RequestExit(false);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape asks the same exit question as the Exit item.
    if (event->key() == Qt::Key_Escape) {
        RequestExit(true);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::RequestExit(bool escape)
{
    // Pauses while the user decides; resume plays again only when the view was playing before.
    if (exiting_) return;
    // The view freezes while the user decides.
    const bool wasPlaying = replay_->Playing();
    engine_->Pause();
    replay_->SetPlaying(false);
    const auto resume = [this, wasPlaying] {
        if (!wasPlaying) return;
        engine_->Play();
        replay_->SetPlaying(true);
    };
    bool keepRecordedFiles = false;
    // The Escape key asks as the Exit button does: leaving never deletes recordings unasked.
    if (engine_->KeepFilesQuestionNeeded()) {
        MessageSpec question = QuestionMessage(FromStd(engine_->KeepFilesQuestion()));
        question.buttons = MessageButtons::YesNoCancel;
        const MessageResult answer = messages_->Ask(this, question);
        // Any answer other than Yes or No, such as Cancel or a closed question, keeps the window
        // running and resumes the view.
        if (answer != MessageResult::Yes && answer != MessageResult::No) {
            resume();
            return;
        }
        keepRecordedFiles = answer == MessageResult::Yes;
    } else if (messages_->Ask(this, QuestionMessage(Latin1(kExitQuestion))) != MessageResult::Yes) {
        resume();
        return;
    }
    // escape only chooses which log line is written.
    WriteDebug(LOG_GENERAL, "%s", escape ? kExitByUserLog : kClosedByUserLog);
    BeginExit(keepRecordedFiles);
}

void MainWindow::ExitWithoutQuestions()
{
    if (exiting_) return;
    // Recordings are kept, since no one is asked.
    BeginExit(true);
}

void MainWindow::BeginExit(bool keepRecordedFiles)
{
    // exiting_ is set first, so handlers reached from here on return early; the column widths and
    // window position are saved while the widgets still exist, and the whole window is disabled
    // until the engine has exited.
    exiting_ = true;
    fields_->SetConnectEnabled(false);
    disconnectAction_->setEnabled(false);
    replay_->SetActive(false);
    table_->SetControlsEnabled(false);
    realTimeTimer_->stop();
    table_->SaveColumnWidths();
    SaveWindowPosition();
    panes_->SetText(0, Latin1(kClosingText));
    centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // Exit waits for a running poll and build and stops the threads: off the window's thread.
    engineWorker_->Run([this, keepRecordedFiles] {
        engine_->Exit(keepRecordedFiles);
        QMetaObject::invokeMethod(
            this,
            [this] {
                exitDone_ = true;
                unsetCursor();
                emit ExitFinished();
                // This close() is accepted because exitDone_ is now set.
                close();
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::SaveWindowPosition()
{
    const QByteArray geometry = saveGeometry();
    const QByteArray split = splitter_->saveState();
    const SettingBytes bytes(geometry.begin(), geometry.end());
    const SettingBytes splitBytes(split.begin(), split.end());
    // Geometry under "WP" and the splitter state are written in one edit; the lambda returns true
    // only when both values were set.
    store_.Edit([&](SettingsData& data) {
        return data.Set(kWindowPositionSection, "WP", bytes) && data.Set(kWindowPositionSection, kSplitterValue, splitBytes);
    });
}

void MainWindow::RestoreWindowPosition()
{
    const SettingsLoad loaded = store_.Load();
    const auto asBytes = [](const SettingBytes& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    };
    if (const std::optional<SettingBytes> split = loaded.data.Bytes(kWindowPositionSection, kSplitterValue))
        splitter_->restoreState(asBytes(*split));
    const std::optional<SettingBytes> bytes = loaded.data.Bytes(kWindowPositionSection, "WP");
    if (!bytes || bytes->empty()) return;
    restoreGeometry(asBytes(*bytes));
}

}  // namespace qm::gui
