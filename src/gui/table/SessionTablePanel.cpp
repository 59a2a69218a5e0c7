/*
 * Builds the session table widget and routes its controls through a SessionTableController. After
 * each accepted user action, the panel refills the controls from the controller's filter, updates
 * BACK and FORWARD, and emits FilterChanged through AnnounceFilter. The owner then hands the
 * rebuilt table to ShowTable, which keeps the scroll position and selection and refits the
 * columns. Column widths live in columnWidths_, with userSized_ marking columns the user dragged
 * and fitWidths_ holding fitted widths that only grow; ApplyColumnWidths pushes them to the view.
 * Settings are read from store_ at each click or menu.
 */
#include "gui/table/SessionTablePanel.h"

#include "gui/table/ActiveFilterText.h"
#include "gui/table/ColumnFit.h"
#include "gui/table/ContextMenuItems.h"
#include "gui/table/ExternalActions.h"
#include "gui/table/SelectedRows.h"
#include "gui/table/SessionTableController.h"
#include "gui/table/SessionTableModel.h"
#include "gui/table/SortHeader.h"
#include "gui/table/SummaryList.h"
#include "gui/table/TableColumns.h"
#include "gui/table/TableSettings.h"
#include "gui/table/ZoomWarning.h"
#include "gui/widgets/HelpAddress.h"
#include "session/FilterProfiles.h"
#include "support/AppFolders.h"
#include "support/HarrowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qm::gui {

namespace {

constexpr const char* kSelectFromList = "Select from list";
constexpr const char* kSessionListToolTip =
    "Double click to drill down (changes Active Session Filter). Right click for additional options.  See help for "
    "more details";
// Help pages on the product web site, and the user guide's sections in their place.
constexpr HelpPage kZoomHelp{"/help/ActiveAndSummaryFilters.htm", "the-session-table"};
constexpr HelpPage kViewModesHelp{"/help/ViewModes.htm", "the-session-table"};
constexpr const char* kFindPlaceholder = "Find address, port, service";
constexpr const char* kFindToolTip =
    "Find an address, port or service (Ctrl+F): Enter makes it the session filter, Esc clears it";
// Selected rows kept across a refresh; beyond that many a refresh drops the selection.
constexpr std::size_t kMaxKeptSelection = 10000;

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// One default width per entry of TableColumns, in order; these are the starting values of
// columnWidths_.
QList<int> DefaultColumnWidths()
{
    QList<int> widths;
    for (const TableColumnInfo& column : TableColumns()) widths.append(column.defaultWidth);
    return widths;
}

}  // namespace

// userSized_ and fitWidths_ are sized kAllColumnCount up front because later code indexes them by
// column number and never resizes them.
SessionTablePanel::SessionTablePanel(QWidget* parent)
    : QWidget(parent),
      controller_(std::make_unique<SessionTableController>()),
      zoomWarning_(std::make_unique<ZoomWarningBox>()),
      actions_(std::make_unique<DesktopActions>()),
      store_(DefaultConfigFolder() / kSettingsFileName),
      columnWidths_(DefaultColumnWidths()),
      userSized_(kAllColumnCount, false),
      fitWidths_(kAllColumnCount, 0)
{
    // BuildControls creates the widgets that WireControls connects, so their order matters.
    // Showing the filter last fills the controls from the controller's starting filter.
    BuildControls();
    WireControls();
    ShowFilterInControls();
    UpdateHistoryButtons();
}

SessionTablePanel::~SessionTablePanel() = default;

void SessionTablePanel::BuildControls()
{
    homeButton_ = new QPushButton(tr("HOME"), this);
    homeButton_->setToolTip(tr("Home: reset filters to default"));
    backButton_ = new QPushButton(tr("BACK"), this);
    backButton_->setToolTip(tr("Back: step back filters used"));
    forwardButton_ = new QPushButton(tr("FORWARD"), this);
    forwardButton_->setToolTip(tr("Forward: step forward through filters used"));
    saveButton_ = new QPushButton(tr("SAVE"), this);
    saveButton_->setToolTip(tr("Save: edit/save active session filter"));

    profileList_ = new QComboBox(this);
    profileList_->setObjectName(QStringLiteral("sessionFilterProfile"));
    profileList_->addItem(QString::fromLatin1(kSelectFromList));
    viewModeList_ = new QComboBox(this);
    viewModeList_->setObjectName(QStringLiteral("viewMode"));
    viewModeList_->addItems({tr("Basic"), tr("Advanced")});
    summaryList_ = new QComboBox(this);
    summaryList_->setObjectName(QStringLiteral("summariseTableBy"));
    for (const SummaryListEntry& entry : SummaryListEntries()) summaryList_->addItem(QString::fromLatin1(entry.text));
    pauseOnMatchBox_ = new QCheckBox(tr("Pause on Session Filter Match"), this);
    activeFilterField_ = new QLineEdit(this);
    activeFilterField_->setReadOnly(true);
    activeFilterField_->setObjectName(QStringLiteral("activeSessionFilter"));
    // Wide enough for the filter text of the default view.
    activeFilterField_->setMinimumWidth(
        activeFilterField_->fontMetrics().horizontalAdvance(QStringLiteral("D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*")) + 16);
    findField_ = new QLineEdit(this);
    findField_->setObjectName(QStringLiteral("quickFind"));
    findField_->setPlaceholderText(QString::fromLatin1(kFindPlaceholder));
    findField_->setClearButtonEnabled(true);
    findField_->setAccessibleName(tr("Find"));
    findField_->setToolTip(QString::fromLatin1(kFindToolTip));
    // Wide enough for the whole placeholder plus 16 pixels of margin.
    findField_->setMinimumWidth(findField_->fontMetrics().horizontalAdvance(findField_->placeholderText()) + 16);
    // The panel filters the find field's key presses, so Enter and Esc are handled in eventFilter
    // before the field or the window sees them.
    findField_->installEventFilter(this);

    // Each label becomes its control's buddy, so the label's mnemonic moves focus to that control.
    // The label also joins textWidgets_ along with the controls.
    const auto labelled = [this](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        textWidgets_.append(label);
        return label;
    };

    model_ = new SessionTableModel(this);
    model_->SetToolTip(QString::fromLatin1(kSessionListToolTip));
    tableView_ = new QTableView(this);
    // SortHeader supplies TitleWidth and SectionResizedByUser, which ApplyColumnWidths and the
    // resize handler below rely on.
    header_ = new SortHeader(tableView_);
    tableView_->setHorizontalHeader(header_);
    tableView_->setModel(model_);
    // The delegate reports cells wider than their column through CellTooNarrow, which WireControls
    // connects to GrowColumn.
    tableView_->setItemDelegate(new CellFitDelegate(CellPadding(*tableView_), tableView_));
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ctrl and Shift clicks select several rows (to copy them); a plain click drills down.
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setShowGrid(false);
    tableView_->setWordWrap(false);
    tableView_->setSortingEnabled(false);  // the engine sorts; a click only changes the filter
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView_->setToolTip(QString::fromLatin1(kSessionListToolTip));
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Fixed row heights keep a million rows cheap to lay out.
    QHeaderView* rows = tableView_->verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 4 pixels. For example, a 16-pixel font gives 20-pixel
    // rows and a table at least 100 pixels tall.
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    // A few rows at least, however far the graphs are dragged down.
    tableView_->setMinimumHeight(5 * rows->defaultSectionSize());
    header_->setSectionsClickable(true);
    header_->setSortIndicatorShown(true);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the width the others leave.
    header_->setStretchLastSection(true);
    header_->setHighlightSections(false);
    header_->setTextElideMode(Qt::ElideNone);
    // Runs after setModel, so model_->columnCount() already matches the current column set.
    ApplyColumnWidths();

    // Two rows of controls, none of them cut at the window's smallest width.
    auto* controls = new QHBoxLayout;
    controls->addWidget(homeButton_);
    controls->addWidget(backButton_);
    controls->addWidget(forwardButton_);
    controls->addSpacing(8);
    controls->addWidget(labelled(tr("Session Filter Profile"), profileList_));
    controls->addWidget(profileList_);
    controls->addWidget(saveButton_);
    controls->addSpacing(8);
    controls->addWidget(labelled(tr("Summarise Table by"), summaryList_));
    controls->addWidget(summaryList_);
    controls->addStretch(1);

    auto* filterLine = new QHBoxLayout;
    filterLine->addWidget(labelled(tr("View Mode"), viewModeList_));
    filterLine->addWidget(viewModeList_);
    filterLine->addSpacing(8);
    filterLine->addWidget(labelled(tr("Active Session Filter"), activeFilterField_));
    filterLine->addWidget(activeFilterField_, 3);
    filterLine->addWidget(pauseOnMatchBox_);
    filterLine->addSpacing(8);
    filterLine->addWidget(findField_, 2);

    textWidgets_ << homeButton_ << backButton_ << forwardButton_ << saveButton_ << profileList_ << viewModeList_
                 << summaryList_ << pauseOnMatchBox_ << activeFilterField_ << findField_;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addLayout(filterLine);
    layout->addWidget(tableView_, 1);

    // WidgetWithChildrenShortcut makes Ctrl+C copy rows only while focus is inside the table. The
    // line edits, which are not the table's children, keep Ctrl+C for their own text.
    auto* copy = new QShortcut(QKeySequence::Copy, tableView_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &SessionTablePanel::CopySelectedRows);
}

void SessionTablePanel::WireControls()
{
    connect(homeButton_, &QPushButton::clicked, this, &SessionTablePanel::GoHome);
    connect(backButton_, &QPushButton::clicked, this, &SessionTablePanel::GoBack);
    connect(forwardButton_, &QPushButton::clicked, this, &SessionTablePanel::GoForward);
    connect(saveButton_, &QPushButton::clicked, this, &SessionTablePanel::SaveFilterRequested);
    // activated/clicked come from the user only, so showing a filter never feeds back.
    connect(summaryList_, &QComboBox::activated, this, &SessionTablePanel::SummaryChosen);
    connect(viewModeList_, &QComboBox::activated, this, &SessionTablePanel::ViewModeChosen);
    connect(profileList_, &QComboBox::activated, this, &SessionTablePanel::FilterProfileChosen);
    connect(pauseOnMatchBox_, &QCheckBox::clicked, this, &SessionTablePanel::PauseOnMatchToggled);
    connect(header_, &QHeaderView::sectionClicked, this, &SessionTablePanel::ColumnClicked);
    // Ignored while ApplyColumnWidths sets widths itself, so only a user drag marks a column as
    // user-sized. Once marked, FitColumns and GrowColumn leave that column alone.
    connect(header_, &SortHeader::SectionResizedByUser, this, [this](int column, int width) {
        if (applyingWidths_ || column < 0 || column >= columnWidths_.size() || width <= 0) return;
        columnWidths_[column] = width;
        userSized_[static_cast<std::size_t>(column)] = true;
    });
    // A cell the sample missed widens its column once it is painted (after the paint).
    connect(static_cast<CellFitDelegate*>(tableView_->itemDelegate()), &CellFitDelegate::CellTooNarrow, this,
            &SessionTablePanel::GrowColumn, Qt::QueuedConnection);
    // The first edit after a failed find drops the error colour and message and brings the normal
    // tooltip back.
    connect(findField_, &QLineEdit::textEdited, this, [this] {
        if (findError_.isEmpty()) return;
        findError_.clear();
        findField_->setStyleSheet(QString());
        findField_->setToolTip(QString::fromLatin1(kFindToolTip));
    });
    // Both kinds of click go through ViewClicked, which decides whether single or double click
    // drills down.
    connect(tableView_, &QTableView::clicked, this, [this](const QModelIndex& index) { ViewClicked(index, false); });
    connect(tableView_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ViewClicked(index, true); });
    connect(tableView_, &QTableView::customContextMenuRequested, this, &SessionTablePanel::ShowContextMenu);
}

// ---- Table ------------------------------------------------------------------------------

void SessionTablePanel::ShowTable(std::shared_ptr<const qm::DisplayTable> table)
{
    // The scroll position and the selected rows' keys are captured before the model reset clears
    // them. A selection of more than kMaxKeptSelection rows gives no keys, so the new table starts
    // unselected.
    QScrollBar* scroll = tableView_->verticalScrollBar();
    const int top = scroll->value();
    const std::vector<int> selected = SelectedRows();
    RowKeySet keys;
    if (selected.size() <= kMaxKeptSelection)
        for (const int row : selected)
            if (const qm::SessionRecord* record = model_->RowAt(row)) keys.insert(KeyOfRow(*record));
    model_->SetTable(std::move(table), diagnosticColumns_);
    // Lay out now so the old scroll position can be kept within the new row count.
    tableView_->doItemsLayout();
    scroll->setValue(top);
    if (!keys.empty()) {
        // The old row numbers are tried first as hints, which finds rows that did not move without
        // scanning the whole table.
        const std::vector<int> rows = RowsWithKeys(keys, model_->rowCount(), [this](int row) { return model_->RowAt(row); },
                                                   selected);
        RestoreSelection(rows);
        // Setting the current index can scroll the view to that row, so the old position is set
        // once more.
        scroll->setValue(top);
    }
    // Runs after every new table. fitWidths_ only grows until the filter changes, so a refresh
    // never narrows a column.
    FitColumns();
    ShowFilterInControls();
}

// rows must be ascending. Each run of consecutive rows becomes one range; for example, rows
// 3,4,5,9 give ranges 3–5 and 9–9, which keeps a large selection to few ranges.
void SessionTablePanel::RestoreSelection(const std::vector<int>& rows)
{
    QItemSelectionModel* selection = tableView_->selectionModel();
    // With no rows, the view keeps whatever selection the model reset left.
    if (rows.empty()) return;
    QItemSelection ranges;
    const int lastColumn = model_->columnCount() - 1;
    std::size_t start = 0;
    // The loop runs up to rows.size() so that the last run is closed inside the same loop.
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] == rows[i - 1] + 1) continue;
        ranges.select(model_->index(rows[start], 0), model_->index(rows[i - 1], lastColumn));
        start = i;
    }
    selection->select(ranges, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index to the first kept row without touching the selection just
    // made.
    selection->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

std::vector<int> SessionTablePanel::SelectedRows() const
{
    std::vector<int> rows;
    // selectedRows lists the rows whose every column is selected, which row selection gives. It
    // comes in no set order, hence the sort.
    for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString SessionTablePanel::SelectedRowsText() const
{
    return RowsAsTabSeparatedText(*model_, SelectedRows());
}

bool SessionTablePanel::CopySelectedRows()
{
    // Returns false and leaves the clipboard as it was when no row is selected.
    if (SelectedRows().empty()) return false;
    QApplication::clipboard()->setText(SelectedRowsText());
    return true;
}

void SessionTablePanel::FitColumns()
{
    // User-sized columns keep their width; every other column takes the larger of its fitted width
    // and what fitWidths_ already holds. Example: a column fitted to 80, then to 60 on the next
    // table, stays 80 until AnnounceFilter zeroes fitWidths_.
    const std::vector<int> fitted = FittedColumnWidths(*tableView_, *header_);
    for (int column = 0; column < static_cast<int>(fitted.size()) && column < columnWidths_.size(); ++column) {
        const auto at = static_cast<std::size_t>(column);
        if (userSized_[at]) continue;
        fitWidths_[at] = std::max(fitWidths_[at], fitted[at]);
        columnWidths_[column] = fitWidths_[at];
    }
    ApplyColumnWidths();
}

void SessionTablePanel::GrowColumn(int column, int neededWidth)
{
    // Out-of-range columns and user-sized columns are ignored.
    if (column < 0 || column >= columnWidths_.size() || userSized_[static_cast<std::size_t>(column)]) return;
    const int cap = ColumnWidthCap(column, QFontMetrics(tableView_->font()), CellPadding(*tableView_));
    // A cap of 0 or less means no limit. For example, needing 300 with a cap of 200 gives 200, and
    // nothing changes if the column is already 200 or wider.
    const int width = cap > 0 ? std::min(neededWidth, cap) : neededWidth;
    if (width <= columnWidths_[column]) return;
    // Also recorded in fitWidths_, so the next FitColumns does not shrink the column back.
    fitWidths_[static_cast<std::size_t>(column)] = width;
    columnWidths_[column] = width;
    ApplyColumnWidths();
}

void SessionTablePanel::SetDiagnosticColumns(bool diagnosticColumns)
{
    if (diagnosticColumns == diagnosticColumns_) return;
    diagnosticColumns_ = diagnosticColumns;
    // Resets the model with the same table so that it reports the other column count.
    model_->SetTable(model_->Table(), diagnosticColumns_);
    ApplyColumnWidths();
    ShowFilterInControls();
}

void SessionTablePanel::ApplyColumnWidths()
{
    // The flag makes the resize handler ignore the resize signals the view sends while widths are
    // set here.
    applyingWidths_ = true;
    for (int column = 0; column < model_->columnCount(); ++column) {
        // Columns beyond columnWidths_ get kHiddenColumnWidth.
        int width = columnWidths_.value(column, kHiddenColumnWidth);
        // A stored width never clips a title (the user's own drag may).
        if (!userSized_[static_cast<std::size_t>(column)]) width = std::max(width, header_->TitleWidth(column));
        tableView_->setColumnWidth(column, width);
    }
    applyingWidths_ = false;
}

QList<int> SessionTablePanel::ColumnWidths() const
{
    // Columns outside the shown set are reported as kHiddenColumnWidth, whatever width is held for
    // them.
    QList<int> widths = columnWidths_;
    for (int column = ShownColumnCount(diagnosticColumns_); column < widths.size(); ++column)
        widths[column] = kHiddenColumnWidth;
    return widths;
}

void SessionTablePanel::SetColumnWidths(const QList<int>& widths)
{
    for (int column = 0; column < columnWidths_.size() && column < widths.size(); ++column)
        if (widths[column] > 0) columnWidths_[column] = widths[column];
    ApplyColumnWidths();
}

void SessionTablePanel::RestoreColumnWidths()
{
    const std::vector<int> stored = StoredColumnWidths(store_.Load().data);
    SetColumnWidths(QList<int>(stored.begin(), stored.end()));
}

bool SessionTablePanel::SaveColumnWidths() const
{
    const QList<int> widths = ColumnWidths();
    // Works on a copy because this method is const while StoreColumnWidths takes a non-const
    // store.
    qm::SettingsStore store = store_;
    return StoreColumnWidths(store, std::vector<int>(widths.begin(), widths.end()));
}

// ---- Settings and unit ------------------------------------------------------------------

void SessionTablePanel::SetControlsEnabled(bool enabled)
{
    // BACK and FORWARD are left to UpdateHistoryButtons, which also needs the history to allow the
    // step. The find field stays enabled; ApplyFind and ClearFind check controlsEnabled_
    // themselves.
    controlsEnabled_ = enabled;
    for (QWidget* control : std::initializer_list<QWidget*>{homeButton_, saveButton_, profileList_, viewModeList_,
                                                            summaryList_, pauseOnMatchBox_})
        control->setEnabled(enabled);
    UpdateHistoryButtons();
}

void SessionTablePanel::SetUnit(bool isCisco, QString ciscoConfigCaptureFile)
{
    isCisco_ = isCisco;
    ciscoConfigFile_ = std::move(ciscoConfigCaptureFile);
}

void SessionTablePanel::SetDataFolder(QString dataFolder)
{
    dataFolder_ = std::move(dataFolder);
}

void SessionTablePanel::SetSettingsStore(const qm::SettingsStore& store)
{
    // Later reads of settings and profiles use this store; the profile list is not reloaded here.
    store_ = store;
}

void SessionTablePanel::SetZoomInPause(bool zoomInPause)
{
    zoomInPause_ = zoomInPause;
}

void SessionTablePanel::SetHelpSite(QString productWebSite)
{
    helpSite_ = std::move(productWebSite);
    // Only a ZoomWarningBox receives the help page; a warning of another type set through
    // SetZoomWarning is left as it is.
    if (auto* box = dynamic_cast<ZoomWarningBox*>(zoomWarning_.get())) box->SetHelpPage(HelpAddressOf(kZoomHelp).toString());
}

QUrl SessionTablePanel::HelpAddressOf(const HelpPage& page) const
{
    return HelpPageAddress(helpSite_.toStdString(), page);
}

void SessionTablePanel::SetPortNames(std::vector<SPortText> ports)
{
    ports_ = std::move(ports);
}

void SessionTablePanel::SetZoomWarning(std::unique_ptr<ZoomWarning> warning)
{
    // A null argument keeps the current warning, so zoomWarning_ stays set from construction on;
    // SetExternalActions treats actions_ the same way.
    if (warning) zoomWarning_ = std::move(warning);
}

void SessionTablePanel::SetExternalActions(std::unique_ptr<ExternalActions> actions)
{
    if (actions) actions_ = std::move(actions);
}

// ---- Filter profiles --------------------------------------------------------------------

void SessionTablePanel::ReloadFilterProfiles()
{
    // Remembers the chosen profile by name, since its position may move, and blocks signals while
    // the list is rebuilt. A name that is no longer stored falls back to position 0.
    const QString selected = profileList_->currentIndex() > 0 ? profileList_->currentText() : QString();
    const QSignalBlocker blocker(profileList_);
    profileList_->clear();
    profileList_->addItem(QString::fromLatin1(kSelectFromList));
    for (const std::string& name : FilterProfileNames(store_.Load().data)) profileList_->addItem(FromStd(name));
    const int position = selected.isEmpty() ? 0 : profileList_->findText(selected, Qt::MatchFixedString);
    profileList_->setCurrentIndex(position > 0 ? position : 0);
}

void SessionTablePanel::SelectFilterProfile(const QString& name)
{
    // Position 0 is the "Select from list" entry; an empty or unknown name selects it.
    const int position = name.isEmpty() ? 0 : profileList_->findText(name, Qt::MatchFixedString);
    SelectProfilePosition(position > 0 ? position : 0);
}

void SessionTablePanel::SelectProfilePosition(int position)
{
    const QSignalBlocker blocker(profileList_);
    profileList_->setCurrentIndex(position);
}

void SessionTablePanel::FilterProfileChosen(int position)
{
    // Position 0 is the placeholder, and list positions are one past the profile indexes, so
    // position 3 loads profile 2.
    if (position <= 0) return;
    const std::optional<std::string> name = FilterProfileAt(store_.Load().data, static_cast<std::size_t>(position - 1));
    if (!name || !controller_->ProfileChosen(store_, *name)) {
        // Gone or incomplete (and then removed): the list follows the store again.
        ReloadFilterProfiles();
        SelectProfilePosition(0);
        return;
    }
    // The controller has already recorded the loaded filter in the history; the panel reports the
    // name and then runs the usual refresh.
    emit FilterProfileLoaded(FromStd(*name));
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

// ---- Active filter ----------------------------------------------------------------------

void SessionTablePanel::SetFilter(const qm::SessionFilterRecord& filter)
{
    controller_->Show(filter);
    ShowFilterInControls();
    UpdateHistoryButtons();
}

const qm::SessionFilterRecord& SessionTablePanel::Filter() const
{
    return controller_->Filter();
}

void SessionTablePanel::ApplyEditedFilter(const qm::SessionFilterRecord& filter)
{
    controller_->EditedFilterApplied(filter);
    SelectProfilePosition(0);
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::AnnounceFilter()
{
    // The next table may hold other values: its columns fit anew.
    std::fill(fitWidths_.begin(), fitWidths_.end(), 0);
    emit FilterChanged(controller_->Filter());
}

// ---- Quick find ---------------------------------------------------------------------------

void SessionTablePanel::FocusFind()
{
    findField_->setFocus(Qt::ShortcutFocusReason);
    findField_->selectAll();
}

void SessionTablePanel::ApplyFind()
{
    if (!controlsEnabled_) return;
    // On a parse error the field turns red, the error becomes its tooltip and is shown at once,
    // and the filter stays unchanged.
    const QuickFindParse parse = ParseQuickFind(findField_->text().toStdString(), ports_);
    if (!parse.Ok()) {
        findError_ = FromStd(parse.error);
        findField_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffd8d0; }"));
        findField_->setToolTip(findError_);
        // Placed at the field's lower left corner, so the message appears just below the field.
        QToolTip::showText(findField_->mapToGlobal(QPoint(0, findField_->height())), findError_, findField_);
        return;
    }
    // The last find's terms go to WithoutQuickFind and the new terms to WithQuickFind, so
    // successive finds replace each other in the filter instead of piling up.
    const qm::SessionFilterRecord filter = WithQuickFind(WithoutQuickFind(controller_->Filter(), findTerms_), parse.terms);
    // Stored even when the filter ends up unchanged, so the next find or clear works on exactly
    // these terms.
    findTerms_ = parse.terms;
    if (filter == controller_->Filter()) return;
    controller_->EditedFilterApplied(filter);
    SelectProfilePosition(0);
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::ClearFind()
{
    findField_->clear();
    findError_.clear();
    findField_->setStyleSheet(QString());
    findField_->setToolTip(QString::fromLatin1(kFindToolTip));
    // exchange leaves findTerms_ empty whatever follows, so a second Esc changes no filter.
    const QuickFindTerms terms = std::exchange(findTerms_, QuickFindTerms{});
    // With the controls disabled the field is still cleared, but the filter keeps the terms.
    if (terms.Empty() || !controlsEnabled_) return;
    const qm::SessionFilterRecord filter = WithoutQuickFind(controller_->Filter(), terms);
    if (filter == controller_->Filter()) return;
    controller_->EditedFilterApplied(filter);
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

bool SessionTablePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Enter applies the find and Esc clears it; neither reaches the window (where Esc would
    // offer to exit).
    if (watched == findField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyFind();
            return true;
        }
        if (key == Qt::Key_Escape) {
            ClearFind();
            // Focus moves to the table, so the cleared field no longer takes keys.
            tableView_->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // Other keys and other watched objects pass on to the base class and reach their targets as
    // usual.
    return QWidget::eventFilter(watched, event);
}

QList<QWidget*> SessionTablePanel::TextWidgets() const
{
    return textWidgets_;
}

void SessionTablePanel::ShowFilterInControls()
{
    const qm::SessionFilterRecord& filter = controller_->Filter();
    activeFilterField_->setText(FromStd(ActiveFilterText(filter)));
    activeFilterField_->setToolTip(activeFilterField_->text());  // whole, however long the lists
    // Shows the start of a long filter text rather than its end.
    activeFilterField_->setCursorPosition(0);
    summaryList_->setCurrentIndex(SummaryListPosition(filter.summarise));
    viewModeList_->setCurrentIndex(filter.viewMode == kViewAdvanced ? 1 : 0);
    pauseOnMatchBox_->setChecked(filter.pauseOnMatch);
    QHeaderView* header = tableView_->horizontalHeader();
    // The indicator shows only when the filter has sort fields and its sort column is shown;
    // otherwise -1 hides it, as for column 13 when only 12 columns are shown.
    const bool sorted = !filter.sortFields.empty() && filter.sortColumn >= 0 && filter.sortColumn < model_->columnCount();
    header->setSortIndicator(sorted ? filter.sortColumn : -1,
                             filter.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void SessionTablePanel::UpdateHistoryButtons()
{
    const FilterHistory& history = controller_->History();
    backButton_->setEnabled(controlsEnabled_ && history.CanGoBack());
    // Both buttons stay off while the controls are disabled, whatever the history holds.
    forwardButton_->setEnabled(controlsEnabled_ && history.CanGoForward());
}

void SessionTablePanel::GoHome()
{
    // HOME always announces, even when the controller added no history entry, so the table is
    // rebuilt with the home view.
    controller_->Home();
    SelectProfilePosition(0);
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::GoBack()
{
    // At either end of the history nothing is refreshed or announced.
    if (!controller_->Back()) return;
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::GoForward()
{
    if (!controller_->Forward()) return;
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::ColumnClicked(int column)
{
    // A column that cannot be sorted changes nothing.
    if (!controller_->ColumnClicked(column)) return;
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::SummaryChosen(int position)
{
    if (!controller_->SummaryChosen(position)) return;
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::SetViewMode(int mode)
{
    // Takes the same path as a choice from the list, so an outside mode is recorded and announced;
    // an unchanged or unknown mode does nothing.
    ViewModeChosen(mode);
}

void SessionTablePanel::ViewModeChosen(int mode)
{
    if (!controller_->ViewModeChosen(mode)) return;
    ShowFilterInControls();
    UpdateHistoryButtons();
    // ViewModeChanged goes out before FilterChanged, so listeners see the mode change first.
    emit ViewModeChanged(mode);
    AnnounceFilter();
}

void SessionTablePanel::PauseOnMatchToggled(bool checked)
{
    // The checkbox already shows the click, so only the history buttons need refreshing.
    if (!controller_->PauseOnMatchChosen(checked)) return;
    UpdateHistoryButtons();
    // The engine's copy of the filter carries the flag the display thread pauses on.
    AnnounceFilter();
}

// ---- Drill-down -------------------------------------------------------------------------

void SessionTablePanel::ViewClicked(const QModelIndex& index, bool doubleClick)
{
    // Ctrl and Shift clicks pick rows to copy; they never drill down.
    if (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    // Read from the store at every click, so a changed setting takes effect at once.
    const bool doubleClickOnly = ReadTableSettings(store_.Load().data).sessionDoubleClick;
    // With single-click drill-down the first click of a double click has already drilled.
    if (doubleClick && !doubleClickOnly) return;
    CellClicked(index.row(), index.column(), doubleClick);
}

void SessionTablePanel::CellClicked(int row, int column, bool doubleClick)
{
    const qm::SessionRecord* record = model_->RowAt(row);
    if (record == nullptr) return;
    // A copy: a new table may arrive while the warning is open.
    const qm::SessionRecord clicked = *record;
    if (!doubleClick) {
        // A single click does nothing when double-click drill-down is set. Otherwise the zoom
        // warning is asked first, and the drill-down goes on whatever the answer.
        if (ReadTableSettings(store_.Load().data).sessionDoubleClick) return;
        WarnBeforeZoom();
    }
    SelectProfilePosition(0);
    // The pause request goes out before the new filter is announced.
    if (zoomInPause_) emit PauseRequested();
    controller_->DrillDown(clicked, column);
    ShowFilterInControls();
    UpdateHistoryButtons();
    AnnounceFilter();
}

void SessionTablePanel::WarnBeforeZoom()
{
    if (ReadTableSettings(store_.Load().data).zoomWarningSuppressed) return;
    const ZoomWarningAnswer answer = zoomWarning_->Ask(this);
    // Only a "do not show again" answer changes anything, and the signal is sent only when the
    // store took the change.
    if (!answer.doNotShowAgain) return;
    if (SuppressZoomWarning(store_)) emit ZoomWarningSuppressed();
}

// ---- Right-click menu -------------------------------------------------------------------

void SessionTablePanel::ShowContextMenu(const QPoint& position)
{
    const TableSettings settings = ReadTableSettings(store_.Load().data);
    qm::WriteDebug(qm::LOG_DETAIL, "RestrictCiscoConfigAccess=%d", settings.restrictCiscoConfigAccess ? 1 : 0);
    const QModelIndex index = tableView_->indexAt(position);
    ContextMenuClick click;
    // A click outside any row gives a null row and column -1; ContextMenuItems decides which items
    // remain.
    click.row = index.isValid() ? model_->RowAt(index.row()) : nullptr;
    click.column = index.isValid() ? index.column() : -1;
    click.viewMode = controller_->Filter().viewMode;
    click.isCisco = isCisco_;
    click.restrictCiscoConfigAccess = settings.restrictCiscoConfigAccess;
    const std::vector<ContextMenuItem> items = ContextMenuItems(click);

    QMenu menu(this);
    // Each action is paired with a pointer into items, which stays valid because items is not
    // changed while the menu is open.
    std::vector<std::pair<QAction*, const ContextMenuItem*>> choices;
    bool addressItems = false;
    for (const ContextMenuItem& item : items) {
        const bool isAddressItem = !item.address.empty();
        // A separator goes in wherever the list switches between address items and other items,
        // and before Help.
        if (isAddressItem != addressItems || item.action == ContextAction::Help) menu.addSeparator();
        addressItems = isAddressItem;
        choices.emplace_back(menu.addAction(FromStd(item.text)), &item);
    }
    // exec blocks until the menu closes and returns null when nothing was chosen, which matches no
    // action.
    QAction* chosen = menu.exec(tableView_->viewport()->mapToGlobal(position));
    for (const auto& [action, item] : choices)
        if (action == chosen) RunContextMenuItem(*item);
}

void SessionTablePanel::RunContextMenuItem(const ContextMenuItem& item)
{
    switch (item.action) {
    case ContextAction::DefaultTableView: GoHome(); return;
    case ContextAction::SwitchViewMode: ViewModeChosen(item.viewMode); return;
    case ContextAction::EditActiveFilter: emit EditActiveFilterRequested(); return;
    case ContextAction::ViewCiscoConfig: {
        // Checked again when the item runs, with the restriction read fresh from the store; a
        // missing file opens nothing.
        if (!isCisco_ || ciscoConfigFile_.isEmpty()) return;
        if (ReadTableSettings(store_.Load().data).restrictCiscoConfigAccess) return;
        if (QFileInfo(ciscoConfigFile_).isFile()) actions_->OpenUrl(QUrl::fromLocalFile(ciscoConfigFile_));
        return;
    }
    case ContextAction::Help: {
        const QUrl page = HelpAddressOf(kViewModesHelp);
        // An empty help address opens nothing.
        if (!page.isEmpty()) actions_->OpenUrl(page);
        return;
    }
    // Every other action is treated as an address action, run with the data folder and the
    // IP-information settings.
    default: {
        const TableSettings settings = ReadTableSettings(store_.Load().data);
        const AddressActionContext context{dataFolder_, settings.ipInformationPre, settings.ipInformationPost};
        RunAddressAction(item, context, *actions_);
        return;
    }
    }
}

}  // namespace qm::gui
