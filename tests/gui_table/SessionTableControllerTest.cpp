// The controls' effect on the active filter and the history, apart from the widgets.
#include "TableTestSupport.h"

#include "gui/table/ActiveFilterText.h"
#include "gui/table/SessionTableController.h"
#include "session/FilterProfiles.h"

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

using testing::MakeRow;
using testing::SessionSpec;
using testing::TableTest;

// Every test in this file compares against this filter. It narrows the source IP, sets the summary
// to "1" and sorts on column 7 descending, with sortFields and sortColumn agreeing. The test of
// unchanged choices relies on summarise already being "1".
SessionFilterRecord StartupFilter()
{
    SessionFilterRecord filter;
    filter.srcIPFlt = "10.0.0.0/8";
    filter.summarise = "1";
    filter.sortFields = "7";
    filter.sortColumn = 7;
    filter.sortAscending = false;
    return filter;
}

class SessionTableControllerTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        // TableTest::SetUp runs first, so each test starts with one history entry and nothing to
        // go back to.
        controller_.Show(StartupFilter());
    }
    SessionTableController controller_;
};

TEST_F(SessionTableControllerTest, TheFirstFilterShownStartsTheHistoryAndLaterOnesAddNoEntry)
{
    EXPECT_EQ(controller_.History().Size(), 1u);
    SessionFilterRecord other = StartupFilter();
    other.dstSvcFlt = "80";
    // Show replaces the active filter outright, but only the first call seeds the history, so a
    // later Show is no step to go back from.
    controller_.Show(other);
    EXPECT_EQ(controller_.Filter(), other);
    EXPECT_EQ(controller_.History().Size(), 1u);
}

TEST_F(SessionTableControllerTest, BackAfterHomeReturnsAndANewChangeDiscardsTheRest)
{
    // After this and Home there are three entries: startup, column 8's sort, Home. Back from Home
    // lands on the column 8 state, and Forward stops at Home as the newest entry.
    ASSERT_TRUE(controller_.ColumnClicked(8));
    const SessionFilterRecord beforeHome = controller_.Filter();
    controller_.Home();
    const SessionFilterRecord home = controller_.Filter();
    EXPECT_EQ(ActiveFilterText(home), "D=* S/DP=* SIP=* SP=* DIP=* IPP=* PID=*");
    EXPECT_EQ(controller_.History().Size(), 3u);

    ASSERT_TRUE(controller_.Back());
    EXPECT_EQ(controller_.Filter(), beforeHome);
    EXPECT_TRUE(controller_.History().CanGoForward());
    ASSERT_TRUE(controller_.Forward());
    EXPECT_EQ(controller_.Filter(), home);
    EXPECT_FALSE(controller_.Forward());

    // After this Back the Home entry is ahead. Choosing a summary here replaces it, so the size
    // stays 3 and Forward has nowhere to go.
    ASSERT_TRUE(controller_.Back());
    ASSERT_TRUE(controller_.SummaryChosen(5));  // "Destination IP"
    // List position 5 stores "2" in the filter, not the position itself.
    EXPECT_EQ(controller_.Filter().summarise, "2");
    EXPECT_EQ(controller_.History().Size(), 3u);
    EXPECT_FALSE(controller_.History().CanGoForward());
    ASSERT_TRUE(controller_.Back());
    EXPECT_EQ(controller_.Filter(), beforeHome);
}

TEST_F(SessionTableControllerTest, HomeRightAfterStartUpCanBeUndone)
{
    controller_.Home();
    EXPECT_EQ(controller_.History().Size(), 2u);
    ASSERT_TRUE(controller_.Back());
    EXPECT_EQ(controller_.Filter(), StartupFilter());
}

TEST_F(SessionTableControllerTest, HomeOnTheHomeViewAddsNoEntry)
{
    // This controller is never shown a filter. After two Home calls it still has one entry and no
    // way back, because the second Home matches what is shown.
    SessionTableController controller;
    controller.Home();
    controller.Home();
    EXPECT_EQ(controller.History().Size(), 1u);
    EXPECT_FALSE(controller.History().CanGoBack());
}

TEST_F(SessionTableControllerTest, BackRestoresSortStateViewModeAndFlags)
{
    // No control in this test turns alertOnFilterMatchEnabled off. Three Backs for three changes
    // must restore it, the sort, the view mode and pauseOnMatch exactly.
    SessionFilterRecord start = StartupFilter();
    start.pauseOnMatch = true;
    start.alertOnFilterMatchEnabled = true;
    SessionTableController controller;
    controller.Show(start);
    ASSERT_TRUE(controller.ViewModeChosen(kViewAdvanced));
    ASSERT_TRUE(controller.ColumnClicked(3));
    ASSERT_TRUE(controller.PauseOnMatchChosen(false));
    ASSERT_TRUE(controller.Back());
    ASSERT_TRUE(controller.Back());
    ASSERT_TRUE(controller.Back());
    EXPECT_EQ(controller.Filter(), start);
}

TEST_F(SessionTableControllerTest, ChoicesThatChangeNothingAddNoEntry)
{
    // Each call returns false and leaves the history alone, either because the filter would stay
    // the same or because the input is out of range (view mode 7, column 20).
    EXPECT_FALSE(controller_.ViewModeChosen(kViewBasic));
    EXPECT_FALSE(controller_.ViewModeChosen(7));
    EXPECT_FALSE(controller_.SummaryChosen(3));  // already "1"
    EXPECT_FALSE(controller_.PauseOnMatchChosen(false));
    EXPECT_FALSE(controller_.ColumnClicked(20));
    EXPECT_EQ(controller_.History().Size(), 1u);
    EXPECT_EQ(controller_.Filter(), StartupFilter());
}

TEST_F(SessionTableControllerTest, AStoredProfileLoadsWithAnEntryAndAMissingOneChangesNothing)
{
    SettingsStore store = Store();
    SessionFilterRecord stored;
    stored.dstSvcFlt = "22";
    stored.summarise = "5";
    stored.sortFields = "8";
    stored.sortAscending = false;
    stored.viewMode = kViewAdvanced;
    ASSERT_TRUE(SaveFilterProfile(store, "ssh", stored, ExistingFilterProfile::Refuse));

    EXPECT_FALSE(controller_.ProfileChosen(store, "nothing"));
    EXPECT_EQ(controller_.Filter(), StartupFilter());
    EXPECT_EQ(controller_.History().Size(), 1u);

    // Loading replaces the whole filter rather than merging, so the startup source IP comes back
    // empty. stored.sortColumn is never set, yet the loaded one is 8, matching sortFields "8".
    ASSERT_TRUE(controller_.ProfileChosen(store, "ssh"));
    EXPECT_EQ(controller_.Filter().dstSvcFlt, "22");
    EXPECT_EQ(controller_.Filter().srcIPFlt, "");
    EXPECT_EQ(controller_.Filter().summarise, "5");
    EXPECT_EQ(controller_.Filter().sortColumn, 8);
    EXPECT_EQ(controller_.Filter().viewMode, kViewAdvanced);
    EXPECT_EQ(controller_.History().Size(), 2u);
}

TEST_F(SessionTableControllerTest, DrillDownAndEditedFilterAddEntries)
{
    // Drilling into column 1 of a row with port 443 sets S/DP to 443 and clears the other fields.
    // This and the edited filter make entries 2 and 3, so Back drops the edited protocol.
    controller_.DrillDown(MakeRow(SessionSpec{.dstPort = 443}), 1);
    EXPECT_EQ(ActiveFilterText(controller_.Filter()), "D=* S/DP=443 SIP=* SP=* DIP=* IPP=* PID=*");
    SessionFilterRecord edited = controller_.Filter();
    edited.ipProtFlt = "17";
    controller_.EditedFilterApplied(edited);
    EXPECT_EQ(controller_.History().Size(), 3u);
    ASSERT_TRUE(controller_.Back());
    EXPECT_EQ(controller_.Filter().ipProtFlt, "");
}

}  // namespace
}  // namespace qm::gui
