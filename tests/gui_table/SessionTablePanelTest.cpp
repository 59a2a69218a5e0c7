// The panel's controls wired to the table logic: what a click, a list choice or a button
// does to the active filter, the history buttons, the signals and the stored settings.
#include "TableTestSupport.h"

#include "gui/table/ContextMenuItems.h"
#include "gui/table/SessionTableModel.h"
#include "gui/table/SessionTablePanel.h"
#include "session/FilterProfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

using testing::AnsweringZoomWarning;
using testing::MakeRow;
using testing::MakeTable;
using testing::RecordingActions;
using testing::SessionSpec;
using testing::StartedActions;
using testing::TableTest;

// Returns the first descendant of type Widget, in findChildren order, whose text matches exactly,
// or null. Buttons, labels and the check box are found this way; only the lists and the active
// filter field are looked up by object name.
template <typename Widget>
Widget* ChildWithText(QWidget& parent, const QString& text)
{
    for (Widget* child : parent.findChildren<Widget*>())
        if (child->text() == text) return child;
    return nullptr;
}

// This file's start filter has summary "0", shown at list position 0, and sorts column 2
// descending, shown as header section 2 descending. The BACK tests compare against the filter
// built from it.
SessionFilterRecord StartupFilter()
{
    SessionFilterRecord filter;
    filter.srcIPFlt = "10.0.0.0/8";
    filter.summarise = "0";
    filter.sortFields = "2";
    filter.sortColumn = 2;
    filter.sortAscending = false;
    return filter;
}

class SessionTablePanelTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // The store and data folder are set first. Then come the warning stub, counting each
        // question into asked_, and the action stub, recording into started_. Then the filter, and
        // last a two-row table (ports 443 then 80) that the click tests aim at.
        panel_ = std::make_unique<SessionTablePanel>();
        panel_->SetSettingsStore(Store());
        panel_->SetDataFolder(QString::fromStdString(DataFolder().string()));
        panel_->SetZoomWarning(std::make_unique<AnsweringZoomWarning>(&asked_));
        panel_->SetExternalActions(std::make_unique<RecordingActions>(&started_));
        panel_->SetFilter(StartupFilter());
        panel_->ShowTable(MakeTable({MakeRow(SessionSpec{.dstPort = 443}), MakeRow(SessionSpec{.dstPort = 80})}, {},
                                    false));
        panel_->resize(1400, 500);
    }
    void TearDown() override
    {
        panel_.reset();
        TableTest::TearDown();
    }

    void ShowPanel()
    {
        // Tests that send real mouse events call this, because header sections and cell rects need
        // an exposed window. A failing ASSERT ends only this helper; the calling test goes on.
        panel_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    }
    QPushButton* Button(const char* text) { return ChildWithText<QPushButton>(*panel_, text); }
    QComboBox* List(const char* objectName) { return panel_->findChild<QComboBox*>(objectName); }
    QString ActiveFilterField() { return panel_->findChild<QLineEdit*>("activeSessionFilter")->text(); }
    QHeaderView* Header() { return panel_->TableView()->horizontalHeader(); }
    void SetGlobal(const char* name, std::int32_t value)
    {
        // The tests show that such a value, written after setup, already governs the next click or
        // context action.
        SettingsStore store = Store();
        ASSERT_TRUE(store.Edit([&](SettingsData& data) { return data.Set(kGlobalSettingsSection, name, value); }));
    }
    void ChooseFromList(const char* objectName, int position)
    {
        QComboBox* list = List(objectName);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
        // helper emits it to act as the user picking that entry.
        list->setCurrentIndex(position);
        emit list->activated(position);
    }
    // Drags the right edge of a column's header section to make it width wide, as the user
    // does with the mouse.
    void DragColumnEdge(int column, int width)
    {
        QWidget* viewport = Header()->viewport();
        // The edge is the section's last pixel, and the target lies width pixels from its start.
        // For a section at x 100 that is 80 wide, a drag to 123 goes from 179 to 222 by way of
        // 200. The first move, with no button held, puts the pointer on the resize handle before
        // the press.
        const int edge = Header()->sectionViewportPosition(column) + Header()->sectionSize(column) - 1;
        const int y = Header()->height() / 2;
        const int target = Header()->sectionViewportPosition(column) + width - 1;
        const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseMove, edge, Qt::NoButton);
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        send(QEvent::MouseMove, (edge + target) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, target, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, target, Qt::NoButton);
        ASSERT_EQ(panel_->TableView()->columnWidth(column), width);
    }
    void ClickHeader(int column)
    {
        // Clicks the middle of the section, away from either resize edge.
        const int x = Header()->sectionViewportPosition(column) + Header()->sectionSize(column) / 2;
        QTest::mouseClick(Header()->viewport(), Qt::LeftButton, {}, QPoint(x, Header()->height() / 2));
    }

    std::unique_ptr<SessionTablePanel> panel_;
    // Counts the questions the zoom warning stubs answer.
    int asked_ = 0;
    // Collects the scripts and links the panel asks the action stub to start.
    StartedActions started_;
};

TEST_F(SessionTablePanelTest, HoldsEveryControlWithItsTextsAndTooltips)
{
    const struct {
        const char* text;
        const char* toolTip;
    } buttons[] = {{"HOME", "Home: reset filters to default"},
                   {"BACK", "Back: step back filters used"},
                   {"FORWARD", "Forward: step forward through filters used"},
                   {"SAVE", "Save: edit/save active session filter"}};
    for (const auto& b : buttons) {
        QPushButton* button = Button(b.text);
        ASSERT_NE(button, nullptr) << b.text;
        EXPECT_EQ(button->toolTip(), b.toolTip);
    }
    for (const char* label : {"Session Filter Profile", "View Mode", "Summarise Table by", "Active Session Filter"})
        EXPECT_NE(ChildWithText<QLabel>(*panel_, label), nullptr) << label;
    EXPECT_NE(ChildWithText<QCheckBox>(*panel_, "Pause on Session Filter Match"), nullptr);
    EXPECT_EQ(List("sessionFilterProfile")->itemText(0), "Select from list");
    EXPECT_EQ(List("viewMode")->itemText(0), "Basic");
    EXPECT_EQ(List("viewMode")->itemText(1), "Advanced");
    const char* summaries[] = {"No summary", "Direction", "Service/Destination Port", "Source IP", "Source Port",
                               "Destination IP", "IP Protocol", "Policy ID"};
    ASSERT_EQ(List("summariseTableBy")->count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(List("summariseTableBy")->itemText(i), summaries[i]);

    QTableView* view = panel_->TableView();
    // Rows are selected whole, and the view's own sorting is off while the header still shows an
    // indicator. Sorting is therefore expressed through the filter, not done by the view.
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(view->showGrid());
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_TRUE(Header()->isSortIndicatorShown());
    const QString toolTip = "Double click to drill down (changes Active Session Filter). Right click for additional "
                            "options.  See help for more details";
    EXPECT_EQ(view->toolTip(), toolTip);
    // A cell's tooltip gives its whole value first.
    EXPECT_EQ(view->model()->data(view->model()->index(0, 0), Qt::ToolTipRole).toString(), "Outbound\n\n" + toolTip);
}

TEST_F(SessionTablePanelTest, ShowsTheFilterInTheControls)
{
    EXPECT_EQ(ActiveFilterField(), "D=* S/DP=* SIP=10.0.0.0/8 SP=* DIP=* IPP=* PID=*");
    EXPECT_EQ(Header()->sortIndicatorSection(), 2);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    SessionFilterRecord filter = StartupFilter();
    filter.summarise = "3*";
    filter.viewMode = kViewAdvanced;
    filter.pauseOnMatch = true;
    panel_->SetFilter(filter);
    // "3*" shows at list position 2, yet the filter keeps "3*" rather than taking on whatever that
    // position would store.
    EXPECT_EQ(List("summariseTableBy")->currentIndex(), 2);
    EXPECT_EQ(List("viewMode")->currentIndex(), 1);
    EXPECT_TRUE(ChildWithText<QCheckBox>(*panel_, "Pause on Session Filter Match")->isChecked());
    // Showing does not change what the table is built with.
    EXPECT_EQ(panel_->Filter().summarise, "3*");
}

TEST_F(SessionTablePanelTest, HeaderClicksOnInBytesSortDescendingAscendingDescending)
{
    ShowPanel();
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // The first click on a column sorts it descending, and each further click flips the order.
    // takeLast takes the newest FilterChanged, whose argument is the filter.
    const bool ascending[] = {false, true, false};
    for (bool expected : ascending) {
        ClickHeader(7);
        ASSERT_FALSE(changed.isEmpty());
        const auto filter = changed.takeLast().at(0).value<SessionFilterRecord>();
        EXPECT_EQ(filter.sortFields, "7");
        EXPECT_EQ(filter.sortColumn, 7);
        EXPECT_EQ(filter.sortAscending, expected);
        EXPECT_EQ(Header()->sortIndicatorSection(), 7);
        EXPECT_EQ(Header()->sortIndicatorOrder(), expected ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // The rows themselves are never reordered by the view.
    EXPECT_EQ(panel_->Model()->RowAt(0)->dstPort, 443);
    // Each header click added a history entry, so BACK is on.
    EXPECT_TRUE(Button("BACK")->isEnabled());
}

TEST_F(SessionTablePanelTest, HomeBackAndForwardStepThroughTheFilters)
{
    ShowPanel();
    EXPECT_FALSE(Button("BACK")->isEnabled());
    EXPECT_FALSE(Button("FORWARD")->isEnabled());
    // Called directly, not by a mouse click; it makes the entry that BACK returns to.
    panel_->ColumnClicked(8);
    const SessionFilterRecord beforeHome = panel_->Filter();

    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // Home clears the filters, sets the summary to "3*" (list position 2) and the sort to "01",
    // which the header shows as section 1 ascending.
    QTest::mouseClick(Button("HOME"), Qt::LeftButton);
    EXPECT_EQ(ActiveFilterField(), "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*");
    EXPECT_EQ(List("summariseTableBy")->currentIndex(), 2);
    EXPECT_EQ(panel_->Filter().summarise, "3*");
    EXPECT_EQ(panel_->Filter().sortFields, "01");
    EXPECT_EQ(Header()->sortIndicatorSection(), 1);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::AscendingOrder);
    const SessionFilterRecord home = panel_->Filter();

    QTest::mouseClick(Button("BACK"), Qt::LeftButton);
    EXPECT_EQ(panel_->Filter(), beforeHome);
    EXPECT_EQ(ActiveFilterField(), "D=* S/DP=* SIP=10.0.0.0/8 SP=* DIP=* IPP=* PID=*");
    EXPECT_TRUE(Button("FORWARD")->isEnabled());
    QTest::mouseClick(Button("FORWARD"), Qt::LeftButton);
    EXPECT_EQ(panel_->Filter(), home);
    EXPECT_FALSE(Button("FORWARD")->isEnabled());
    // Three FilterChanged, one each from HOME, BACK and FORWARD.
    EXPECT_EQ(changed.count(), 3);

    // A change after BACK drops the entries after it.
    QTest::mouseClick(Button("BACK"), Qt::LeftButton);
    // List position 3 stores "1". After the BACK above, this replaces the HOME entry that was
    // ahead.
    ChooseFromList("summariseTableBy", 3);
    EXPECT_EQ(panel_->Filter().summarise, "1");
    EXPECT_FALSE(Button("FORWARD")->isEnabled());
    QTest::mouseClick(Button("BACK"), Qt::LeftButton);
    EXPECT_EQ(panel_->Filter(), beforeHome);
}

TEST_F(SessionTablePanelTest, SingleClickDrillsDownAfterTheWarningUntilItIsSuppressed)
{
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // The stub says go ahead without suppressing, so the click drills into port 443 and the
    // summary returns to position 0. The warning is asked again on the next click.
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ActiveFilterField(), "D=* S/DP=443 SIP=* SP=* DIP=* IPP=* PID=*");
    EXPECT_EQ(List("summariseTableBy")->currentIndex(), 0);
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(asked_, 2);  // once per click

    QSignalSpy suppressed(panel_.get(), &SessionTablePanel::ZoomWarningSuppressed);
    // This stub also asks to suppress. The panel emits ZoomWarningSuppressed once and stores Zoom
    // = 1 in the do-not-show section, so the fourth click drills down with no question. changed
    // ends at 4 for four clicks.
    panel_->SetZoomWarning(std::make_unique<AnsweringZoomWarning>(&asked_, true));
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(asked_, 3);
    EXPECT_EQ(suppressed.count(), 1);
    EXPECT_EQ(Store().Load().data.Number(kDoNotShowSection, "Zoom", 0), 1);
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(asked_, 3);
    EXPECT_EQ(changed.count(), 4);
}

// Answers the warning after a new table has replaced the clicked one.
class TableReplacingWarning : public ZoomWarning {
public:
    explicit TableReplacingWarning(SessionTablePanel* panel) : panel_(panel) {}
    ZoomWarningAnswer Ask(QWidget*) override
    {
        panel_->ShowTable(MakeTable({MakeRow(SessionSpec{.dstPort = 25})}, {}, false));
        return {};
    }

private:
    SessionTablePanel* panel_;
};

TEST_F(SessionTablePanelTest, TheClickedRowCountsEvenWhenTheTableChangesDuringTheWarning)
{
    panel_->SetZoomWarning(std::make_unique<TableReplacingWarning>(panel_.get()));
    // Row 1 of the clicked table had port 80, and the new table has no row 1. The row must
    // therefore be taken before the warning is asked.
    panel_->CellClicked(1, 1, false);
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "80");
}

TEST_F(SessionTablePanelTest, WithSessionDoubleClickOnlyADoubleClickDrillsDown)
{
    // With this set, a single click does nothing, not even the warning, and a double click drills
    // down without asking.
    SetGlobal("SessionDoubleClick", 1);
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(panel_->Filter(), StartupFilter());
    panel_->CellClicked(0, 1, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(asked_, 0);  // no warning before a double click
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "443");
}

TEST_F(SessionTablePanelTest, ClicksOnTheViewReachTheDrillDown)
{
    ShowPanel();
    QTableView* view = panel_->TableView();
    const QRect cell = view->visualRect(view->model()->index(1, 1));
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // A real click at the centre of row 1, column 1 reaches the drill-down and asks the warning
    // once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(asked_, 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "80");
    // Outside every row: nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(cell.center().x(), view->viewport()->height() - 2));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SessionTablePanelTest, ADoubleClickOnTheViewDrillsDownOnce)
{
    ShowPanel();
    QTableView* view = panel_->TableView();
    const QPoint cell = view->visualRect(view->model()->index(0, 1)).center();
    for (const std::int32_t doubleClickOnly : {0, 1}) {
        SCOPED_TRACE(doubleClickOnly);
        SetGlobal("SessionDoubleClick", doubleClickOnly);
        // The filter is reset and a new spy made for each setting. A click followed by a double
        // click on the same cell must give exactly one FilterChanged either way.
        panel_->SetFilter(StartupFilter());
        QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(panel_->Filter().dstSvcFlt, "443");
    }
}

TEST_F(SessionTablePanelTest, ADrillDownPausesWithZoomInPauseAndResetsTheProfileList)
{
    SettingsStore store = Store();
    SessionFilterRecord stored;
    // A profile saved from a default filter; after the reload it is the list's only entry past the
    // placeholder.
    ASSERT_TRUE(SaveFilterProfile(store, "all", stored, ExistingFilterProfile::Refuse));
    panel_->ReloadFilterProfiles();
    ChooseFromList("sessionFilterProfile", 1);
    panel_->SetZoomInPause(true);
    QSignalSpy pause(panel_.get(), &SessionTablePanel::PauseRequested);
    // With zoom-in pause on, a double-click drill-down emits PauseRequested once and returns the
    // profile list to position 0. The active filter takes every field from row 0.
    panel_->CellClicked(0, 2, true);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(List("sessionFilterProfile")->currentIndex(), 0);
    EXPECT_EQ(ActiveFilterField(), "D=Outbound S/DP=443 SIP=10.1.1.1 SP=51000 DIP=192.0.2.7 IPP=6 PID=7");
    panel_->SetZoomInPause(false);
    // With the pause off, a further drill-down emits no PauseRequested.
    panel_->CellClicked(1, 2, true);
    EXPECT_EQ(pause.count(), 1);
}

TEST_F(SessionTablePanelTest, AStoredProfileIsAppliedFromTheList)
{
    SettingsStore store = Store();
    SessionFilterRecord web;
    web.dstSvcFlt = "80 443";
    web.summarise = "1";
    web.sortFields = "7";
    web.sortAscending = false;
    web.viewMode = kViewAdvanced;
    ASSERT_TRUE(SaveFilterProfile(store, "web", web, ExistingFilterProfile::Refuse));
    // A section written by hand with a single key. The list shows it beside "web", giving 3
    // entries with the placeholder.
    ASSERT_TRUE(store.Edit([](SettingsData& data) { return data.Set("QM-Filters\\broken", "DstSvcFlt", "22"); }));
    panel_->ReloadFilterProfiles();
    QComboBox* list = List("sessionFilterProfile");
    ASSERT_EQ(list->count(), 3);
    const int webPosition = list->findText("web");
    const int brokenPosition = list->findText("broken");
    ASSERT_GT(webPosition, 0);
    ASSERT_GT(brokenPosition, 0);

    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    QSignalSpy loaded(panel_.get(), &SessionTablePanel::FilterProfileLoaded);
    ChooseFromList("sessionFilterProfile", brokenPosition);
    // Choosing the broken profile emits nothing and leaves BACK off, so no history entry is made.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(panel_->Filter(), StartupFilter());
    // Not applied, and applying never deletes anything from the store.
    EXPECT_TRUE(store.Load().data.HasSection("QM-Filters\\broken"));
    EXPECT_FALSE(Button("BACK")->isEnabled());

    // The good profile emits FilterProfileLoaded with its name and one FilterChanged. Every
    // control follows it: Advanced view, summary "1" at position 3, header section 7.
    ChooseFromList("sessionFilterProfile", list->findText("web"));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), "web");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "80 443");
    EXPECT_EQ(List("viewMode")->currentIndex(), 1);
    EXPECT_EQ(List("summariseTableBy")->currentIndex(), 3);
    EXPECT_EQ(Header()->sortIndicatorSection(), 7);
    EXPECT_TRUE(Button("BACK")->isEnabled());
}

TEST_F(SessionTablePanelTest, ViewModeChangesFromListMenuAndRightClickAgree)
{
    QSignalSpy modeChanged(panel_.get(), &SessionTablePanel::ViewModeChanged);
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // There are three real changes from three sources, each emitting ViewModeChanged (Advanced as
    // 1, Basic as 0) and a FilterChanged. The repeated Advanced emits neither, so both spies end
    // at 3.
    panel_->SetViewMode(kViewAdvanced);
    EXPECT_EQ(List("viewMode")->currentIndex(), 1);
    panel_->SetViewMode(kViewAdvanced);  // no change: nothing announced
    ChooseFromList("viewMode", 0);
    ContextMenuItem item;
    item.action = ContextAction::SwitchViewMode;
    item.viewMode = kViewAdvanced;
    panel_->RunContextMenuItem(item);
    ASSERT_EQ(modeChanged.count(), 3);
    EXPECT_EQ(modeChanged.at(0).at(0).toInt(), 1);
    EXPECT_EQ(modeChanged.at(1).at(0).toInt(), 0);
    EXPECT_EQ(modeChanged.at(2).at(0).toInt(), 1);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(panel_->Filter().viewMode, kViewAdvanced);
}

TEST_F(SessionTablePanelTest, PauseOnMatchBoxSetsTheFlagWithAnEntry)
{
    ShowPanel();
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // A real click on the check box turns pauseOnMatch on with one FilterChanged carrying it. BACK
    // turning on shows a history entry was made.
    QTest::mouseClick(ChildWithText<QCheckBox>(*panel_, "Pause on Session Filter Match"), Qt::LeftButton);
    EXPECT_TRUE(panel_->Filter().pauseOnMatch);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).value<SessionFilterRecord>().pauseOnMatch);
    EXPECT_TRUE(Button("BACK")->isEnabled());
}

TEST_F(SessionTablePanelTest, EditedFilterSaveAndEditRequests)
{
    QSignalSpy save(panel_.get(), &SessionTablePanel::SaveFilterRequested);
    QSignalSpy edit(panel_.get(), &SessionTablePanel::EditActiveFilterRequested);
    QSignalSpy changed(panel_.get(), &SessionTablePanel::FilterChanged);
    // SAVE and the edit item only emit requests. Neither changes the filter, as the later count of
    // one FilterChanged shows.
    Button("SAVE")->click();
    EXPECT_EQ(save.count(), 1);
    ContextMenuItem item;
    item.action = ContextAction::EditActiveFilter;
    panel_->RunContextMenuItem(item);
    EXPECT_EQ(edit.count(), 1);

    SessionFilterRecord edited = StartupFilter();
    edited.ipProtFlt = "17";
    // Applying an edited filter emits FilterChanged, shows IPP=17 and adds a history entry.
    panel_->ApplyEditedFilter(edited);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ActiveFilterField(), "D=* S/DP=* SIP=10.0.0.0/8 SP=* DIP=* IPP=17 PID=*");
    EXPECT_TRUE(Button("BACK")->isEnabled());
}

TEST_F(SessionTablePanelTest, DisabledControlsStayDisabledWhateverTheHistory)
{
    // The column click leaves an entry to go back to. While disabled, every control is off
    // regardless; once re-enabled, the buttons follow the history again.
    panel_->ColumnClicked(3);
    panel_->SetControlsEnabled(false);
    for (const char* text : {"HOME", "BACK", "FORWARD", "SAVE"}) EXPECT_FALSE(Button(text)->isEnabled()) << text;
    for (const char* list : {"sessionFilterProfile", "viewMode", "summariseTableBy"}) EXPECT_FALSE(List(list)->isEnabled());
    EXPECT_FALSE(ChildWithText<QCheckBox>(*panel_, "Pause on Session Filter Match")->isEnabled());
    panel_->SetControlsEnabled(true);
    EXPECT_TRUE(Button("HOME")->isEnabled());
    EXPECT_TRUE(Button("BACK")->isEnabled());
    EXPECT_FALSE(Button("FORWARD")->isEnabled());
}

TEST_F(SessionTablePanelTest, TwelveOrFifteenColumnsAndTheirStoredWidths)
{
    EXPECT_EQ(panel_->Model()->columnCount(), 12);
    ShowPanel();
    // ColumnWidths has 15 entries even while only 12 columns are shown.
    QList<int> widths = panel_->ColumnWidths();
    ASSERT_EQ(widths.size(), 15);
    DragColumnEdge(10, 123);
    // A zero entry leaves that column's width as it is: column 10 stays stored as 123, and column
    // 1 as the view's current width.
    widths.fill(0);
    widths[13] = 200;  // not shown: stored as 80 all the same
    panel_->SetColumnWidths(widths);
    ASSERT_TRUE(panel_->SaveColumnWidths());
    const SettingsData stored = Store().Load().data;
    EXPECT_EQ(stored.Number(kColumnsSection, "10", 0), 123);
    EXPECT_EQ(stored.Number(kColumnsSection, "1", 0), panel_->TableView()->columnWidth(1));
    for (const char* key : {"12", "13", "14"}) EXPECT_EQ(stored.Number(kColumnsSection, key, 0), 80) << key;

    // A new panel with diagnostic columns restores from the store: 15 columns, column 10 at 123,
    // and column 13, hidden before, at 80.
    SessionTablePanel next;
    next.SetSettingsStore(Store());
    next.SetDiagnosticColumns(true);
    next.RestoreColumnWidths();
    EXPECT_EQ(next.Model()->columnCount(), 15);
    EXPECT_EQ(next.TableView()->columnWidth(10), 123);
    EXPECT_EQ(next.TableView()->columnWidth(13), 80);
    EXPECT_EQ(next.Model()->headerData(14, Qt::Horizontal).toString(), "Session ID");
}

TEST_F(SessionTablePanelTest, WidthsAndScrollPositionSurviveANewTable)
{
    ShowPanel();
    // This width must survive both later ShowTable calls, both in the view and in ColumnWidths.
    DragColumnEdge(5, 211);
    std::vector<SessionRecord> rows(500, MakeRow(SessionSpec{}));
    panel_->ShowTable(MakeTable(rows, {}, false));
    ShowPanel();
    // After row 300 is scrolled to the top, showing a table of the same 500 rows keeps that top
    // row.
    panel_->TableView()->scrollTo(panel_->Model()->index(300, 0), QAbstractItemView::PositionAtTop);
    const int top = panel_->TableView()->rowAt(0);
    panel_->ShowTable(MakeTable(rows, {}, false));
    EXPECT_EQ(panel_->TableView()->columnWidth(5), 211);
    EXPECT_EQ(panel_->ColumnWidths()[5], 211);
    EXPECT_EQ(panel_->TableView()->rowAt(0), top);
    // Fewer rows than the old position: the view stays within them.
    panel_->ShowTable(MakeTable({MakeRow(SessionSpec{})}, {}, false));
    EXPECT_EQ(panel_->TableView()->rowAt(0), 0);
}

TEST_F(SessionTablePanelTest, RightClickItemsRunTheirActions)
{
    qm::testing::WriteWholeFile(DataFolder() / "QM-TraceRt.sh", "#!/bin/sh\n");
    const auto items =
        ContextMenuItems(ContextMenuClick{panel_->Model()->RowAt(0), 5, kViewBasic, false, false});
    for (const ContextMenuItem& item : items)
        if (item.action == ContextAction::TraceRt || item.action == ContextAction::Ping) panel_->RunContextMenuItem(item);
    ASSERT_EQ(started_.scripts.size(), 1u);  // QM-Ping.sh is missing
    EXPECT_EQ(started_.scripts[0].second, "192.0.2.7");

    ContextMenuItem home;
    home.action = ContextAction::DefaultTableView;
    // The right-click default view acts like HOME and sets the summary to "3*".
    panel_->RunContextMenuItem(home);
    EXPECT_EQ(panel_->Filter().summarise, "3*");
}

TEST_F(SessionTablePanelTest, CiscoConfigOpensTheCaptureFileUnlessRestricted)
{
    const auto capture = DataFolder() / "1234-config.txt";
    qm::testing::WriteWholeFile(capture, "hostname fw\n");
    // SetUnit supplies the capture file path, and the config item opens it as a local file link
    // through the action stub. With RestrictCiscoConfigAccess at 1, the same item starts nothing.
    panel_->SetUnit(true, QString::fromStdString(capture.string()));
    ContextMenuItem item;
    item.action = ContextAction::ViewCiscoConfig;
    panel_->RunContextMenuItem(item);
    ASSERT_EQ(started_.urls.size(), 1u);
    EXPECT_EQ(started_.urls[0], QUrl::fromLocalFile(QString::fromStdString(capture.string())));
    SetGlobal("RestrictCiscoConfigAccess", 1);
    panel_->RunContextMenuItem(item);
    EXPECT_EQ(started_.urls.size(), 1u);
}

TEST_F(SessionTablePanelTest, TheZoomWarningBoxStoresDoNotShow)
{
    panel_->SetZoomWarning(std::make_unique<ZoomWarningBox>());
    QString title;
    QString text;
    // The real box runs modal, so a zero-delay timer does the check once the box's event loop
    // turns. It reads the title and text, ticks the do-not-show box if its text matches, then
    // accepts. With no modal box it returns and the expectations below fail.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        title = box->windowTitle();
        text = box->text();
        if (box->checkBox() != nullptr && box->checkBox()->text() == "Do not show this message again.")
            box->checkBox()->setChecked(true);
        box->accept();
    });
    panel_->CellClicked(0, 1, false);
    EXPECT_EQ(title, "Warning: Zoom");
    EXPECT_TRUE(text.startsWith("You have Left Mouse Clicked within the Session Table"));
    // Accepting with the box ticked stores Zoom = 1, and the drill-down still goes ahead.
    EXPECT_EQ(Store().Load().data.Number(kDoNotShowSection, "Zoom", 0), 1);
    EXPECT_EQ(panel_->Filter().dstSvcFlt, "443");
}

}  // namespace
}  // namespace qm::gui
