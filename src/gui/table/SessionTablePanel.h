#pragma once
// The lower half of the main window: the session table with the controls that decide what it
// shows (active filter text, summary, view mode, filter history, filter profiles, pause on
// match). The panel only wires widgets to SessionTableController, which holds the logic; every
// change that needs a new table ends in FilterChanged, which the window hands to the engine.

#include "config/DisplayTables.h"
#include "config/SettingsStore.h"
#include "gui/table/QuickFind.h"
#include "gui/widgets/HelpAddress.h"
#include "session/DisplayBuild.h"
#include "session/SessionFilter.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableView;

namespace qm::gui {

class ExternalActions;
class SessionTableController;
class SortHeader;
class SessionTableModel;
class ZoomWarning;
struct ContextMenuItem;

class SessionTablePanel : public QWidget {
    Q_OBJECT

public:
    explicit SessionTablePanel(QWidget* parent = nullptr);
    ~SessionTablePanel() override;

    // A finished build; replaces the whole table at once.
    void ShowTable(std::shared_ptr<const qm::DisplayTable> table);
    // The configuration's LogLevel is above 1: "Duration", "Status" and "Session ID" too.
    void SetDiagnosticColumns(bool diagnosticColumns);

    // Shows a filter that came from outside the controls (start-up, unit identified, a
    // connection profile's filter profile). The first filter shown starts the history; later
    // ones replace the active filter without a history entry. Emits nothing.
    void SetFilter(const qm::SessionFilterRecord& filter);
    // The active filter with its sort fields, sort column and direction and view mode.
    const qm::SessionFilterRecord& Filter() const;
    // The user confirmed "Edit Active Filter": the edited values become the active filter,
    // with a history entry; emits FilterChanged.
    void ApplyEditedFilter(const qm::SessionFilterRecord& filter);

    // Enables or disables HOME, SAVE, the lists and the pause-on-match box; BACK and FORWARD
    // follow the history while enabled.
    void SetControlsEnabled(bool enabled);
    // Whether "View Cisco config" is offered, and the capture file it opens.
    void SetUnit(bool isCisco, QString ciscoConfigCaptureFile);
    // Refills "Session Filter Profile" from the stored profiles ("Select from list" first).
    void ReloadFilterProfiles();
    // Selects a stored profile in "Session Filter Profile" without applying it ("Select
    // from list" when there is none of that name).
    void SelectFilterProfile(const QString& name);
    // Where the QM-Ping.sh, QM-TraceRt.sh and QM-Custom.sh scripts live.
    void SetDataFolder(QString dataFolder);
    // The per-user settings: filter profiles, "QM-GlobalSettings" (SessionDoubleClick,
    // RestrictCiscoConfigAccess, IP-Information-Pre/-Post), "QM-DoNotShow" (Zoom) and
    // "QM-Columns". Defaults to the settings file of the default configuration folder.
    void SetSettingsStore(const qm::SettingsStore& store);
    // The configuration's ZoomInPause: a drill-down also pauses the view (PauseRequested).
    void SetZoomInPause(bool zoomInPause);
    // The product web site the help pages are opened from; empty: the local user guide.
    void SetHelpSite(QString productWebSite);
    // The port names the quick-find box knows services by.
    void SetPortNames(std::vector<SPortText> ports);

    // Widths of all 15 columns; a column that is not shown gives its stored default of 80.
    QList<int> ColumnWidths() const;
    // Widths by column number; missing or non-positive entries keep the current width.
    void SetColumnWidths(const QList<int>& widths);
    // Reads the widths stored in "QM-Columns" (defaults where none is stored) and applies them
    // until a table arrives: then every column the user has not dragged this run fits its
    // title and its widest value (growing while the filter stays, fitting anew after a
    // change).
    void RestoreColumnWidths();
    // Stores every column's width in "QM-Columns" (80 for columns not shown); false when the
    // settings could not be written.
    bool SaveColumnWidths() const;

    // For tests: replace the "Warning: Zoom" question and the external actions.
    void SetZoomWarning(std::unique_ptr<ZoomWarning> warning);
    void SetExternalActions(std::unique_ptr<ExternalActions> actions);
    // Runs a right-click menu item (what choosing it in the menu does).
    void RunContextMenuItem(const ContextMenuItem& item);
    // For the main window and tests: the parts it wires.
    QTableView* TableView() const { return tableView_; }
    SessionTableModel* Model() const { return model_; }
    SortHeader* Header() const { return header_; }
    QLineEdit* FindField() const { return findField_; }
    // The last quick-find text that was not understood, and why; empty when none.
    QString FindError() const { return findError_; }
    // The selected rows (ascending) and their text as Ctrl+C copies it.
    std::vector<int> SelectedRows() const;
    QString SelectedRowsText() const;
    // Puts the selected rows on the clipboard; false when none is selected.
    bool CopySelectedRows();

    // Every widget of the panel that shows a fixed text (labels, buttons, lists, the box).
    QList<QWidget*> TextWidgets() const;

public slots:
    // The View menu's "Basic" (0) / "Advanced" (1).
    void SetViewMode(int mode);
    // Quick find: focus the box; the box's text as a filter (Enter); clear it (Esc).
    void FocusFind();
    void ApplyFind();
    void ClearFind();
    // HOME, "Default Table View".
    void GoHome();
    void GoBack();
    void GoForward();
    // A click (double: true for a double click) on a cell of the table.
    void CellClicked(int row, int column, bool doubleClick);
    // The header was clicked on column.
    void ColumnClicked(int column);

signals:
    // The active filter changed; the window passes it to the engine, which rebuilds.
    void FilterChanged(qm::SessionFilterRecord filter);
    // ZoomInPause: pause the view as PAUSE does.
    void PauseRequested();
    // Right-click "Edit Active Filter"; the window opens the editor and answers with
    // ApplyEditedFilter.
    void EditActiveFilterRequested();
    // SAVE: open the filter profile editor with a copy of Filter().
    void SaveFilterRequested();
    // The view mode changed from the list or the right-click menu.
    void ViewModeChanged(int mode);
    // A stored profile was applied from "Session Filter Profile" (the window clears the
    // filter-match alert state).
    void FilterProfileLoaded(QString name);
    // "Do not show this message again." was ticked on "Warning: Zoom" (already stored).
    void ZoomWarningSuppressed();

private:
    void BuildControls();
    void WireControls();
    // Puts the active filter into the controls: text, summary, sort indicator, view mode,
    // pause box.
    void ShowFilterInControls();
    void UpdateHistoryButtons();
    void ApplyColumnWidths();
    // Widths for the table now shown; see RestoreColumnWidths.
    void FitColumns();
    void GrowColumn(int column, int neededWidth);
    // The rows selected before a table swap, found again in the new table.
    void RestoreSelection(const std::vector<int>& previousRows);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void SelectProfilePosition(int position);
    // The filter changed in a way that needs a new table.
    void AnnounceFilter();
    void SummaryChosen(int position);
    void ViewModeChosen(int mode);
    void PauseOnMatchToggled(bool checked);
    void FilterProfileChosen(int position);
    void ShowContextMenu(const QPoint& position);
    void ViewClicked(const QModelIndex& index, bool doubleClick);
    // Shows "Warning: Zoom" unless it was suppressed, storing a new suppression.
    void WarnBeforeZoom();
    QUrl HelpAddressOf(const HelpPage& page) const;

    std::unique_ptr<SessionTableController> controller_;
    std::unique_ptr<ZoomWarning> zoomWarning_;
    std::unique_ptr<ExternalActions> actions_;
    qm::SettingsStore store_;
    QString dataFolder_;
    QString helpSite_;
    QString ciscoConfigFile_;
    bool isCisco_ = false;
    bool zoomInPause_ = false;
    bool controlsEnabled_ = true;
    bool diagnosticColumns_ = false;
    bool applyingWidths_ = false;
    QList<int> columnWidths_;  // all 15, by column number
    std::vector<bool> userSized_;  // dragged by the user this run: kept as dragged
    std::vector<int> fitWidths_;   // the widest each column needed since the filter changed
    std::vector<SPortText> ports_;
    QuickFindTerms findTerms_;  // what the last find put into the filter
    QString findError_;

    SessionTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    SortHeader* header_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QList<QWidget*> textWidgets_;
    QPushButton* homeButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* forwardButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QComboBox* profileList_ = nullptr;
    QComboBox* viewModeList_ = nullptr;
    QComboBox* summaryList_ = nullptr;
    QCheckBox* pauseOnMatchBox_ = nullptr;
    QLineEdit* activeFilterField_ = nullptr;
};

}  // namespace qm::gui
