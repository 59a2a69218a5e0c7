// A click on the graph picks the time of the point under the mouse; the right click offers
// the same through a pop-up menu, with the help item.
#include "GraphTestSupport.h"

#include "gui/graph/PushGraph.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qm::gui {
namespace {

using testing::FeedRound;
using testing::GraphTest;

// Point i is at kFirstTime + 5 × i, as TimeOf computes.
constexpr std::int64_t kFirstTime = 1700000000;

class PushGraphClickTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        graph_.InitLines({{80, 6, 0x000000FF}, {443, 6, 0x0000FF00}});
        graph_.resize(600, 300);
        // Twenty points on both lines, with values 10 + i.
        for (int i = 0; i < kPoints; ++i) FeedRound(graph_, TimeOf(i), 10 + i, {80, 443});
        // Shown and exposed so QTest mouse clicks reach the widget.
        graph_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph_));
    }

    static std::int64_t TimeOf(int index) { return kFirstTime + 5 * index; }
    // The first x that picks the point (the label column plus 3, one point step per point).
    int XOf(int index) const { return graph_.Layout().labelColumnWidth + 3 + graph_.PointStep() * index; }

    static constexpr int kPoints = 20;
    PushGraph graph_;
};

TEST_F(PushGraphClickTest, LeftClickTakesTheTimeOfThePointUnderTheMouse)
{
    struct Case {
        const char* what;
        int x;
        int index;  // -1: no point
    };
    // x in the label column or just left of point 0 picks point 0, while x past the last point
    // picks nothing. XOf(7) + 4 is still inside point 7.
    const Case cases[] = {
        {"on point 7", XOf(7), 7},
        {"last pixel of point 7", XOf(7) + 4, 7},
        {"on the last point", XOf(kPoints - 1), kPoints - 1},
        {"right of the points", XOf(kPoints), -1},
        {"in the label column", 2, 0},
        {"just left of the first point", XOf(0) - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears any time left by the previous case, so a miss can be checked against 0.
        graph_.TakeClickedTime();
        QSignalSpy clicked(&graph_, &PushGraph::PointClicked);
        QTest::mouseClick(&graph_, Qt::LeftButton, {}, QPoint(c.x, 150));
        if (c.index < 0) {
            EXPECT_EQ(clicked.count(), 0);
            EXPECT_EQ(graph_.ClickedTime(), 0);
            continue;
        }
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked.at(0).at(0).toLongLong(), TimeOf(c.index));
        // TakeClickedTime returns the stored time and resets it to 0, as the next check confirms.
        EXPECT_EQ(graph_.TakeClickedTime(), TimeOf(c.index));
        EXPECT_EQ(graph_.ClickedTime(), 0);
    }
}

TEST_F(PushGraphClickTest, AClickOnAGraphWithoutPointsDoesNothing)
{
    // Removes every point from a graph that had some. bare never had any, so neither state may
    // emit PointClicked.
    graph_.ClearPoints();
    QSignalSpy clicked(&graph_, &PushGraph::PointClicked);
    QTest::mouseClick(&graph_, Qt::LeftButton, {}, QPoint(XOf(0), 150));
    PushGraph bare;
    bare.resize(300, 200);
    QSignalSpy bareClicked(&bare, &PushGraph::PointClicked);
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(bareClicked.count(), 0);
    EXPECT_EQ(graph_.ClickedTime(), 0);
}

TEST_F(PushGraphClickTest, TheOtherButtonsPickNothing)
{
    QSignalSpy clicked(&graph_, &PushGraph::PointClicked);
    // Only the left button picks a point.
    QTest::mouseClick(&graph_, Qt::MiddleButton, {}, QPoint(XOf(3), 150));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(graph_.ClickedTime(), 0);
}

// The menu's action texts, in order.
QStringList ActionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

TEST_F(PushGraphClickTest, PopUpMenuOnAPointOffersTheRecordAndTheHelp)
{
    // Building the menu at point 4's x also stores that point's time, just as a left click would.
    const std::unique_ptr<QMenu> menu = graph_.CreateContextMenu(XOf(4));
    ASSERT_EQ(ActionTexts(*menu), (QStringList{"Open Recorded Data for this time point ",
                                               "Help - Graphical Bandwidth Plotting Explained"}));
    EXPECT_EQ(graph_.ClickedTime(), TimeOf(4));  // set as by a left click

    QSignalSpy clicked(&graph_, &PushGraph::PointClicked);
    QSignalSpy help(&graph_, &PushGraph::HelpRequested);
    // The first item emits PointClicked with the stored time, and the second emits HelpRequested.
    menu->actions().at(0)->trigger();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toLongLong(), TimeOf(4));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(help.count(), 1);
}

TEST_F(PushGraphClickTest, PopUpMenuOffThePointsOffersOnlyTheHelp)
{
    // Three steps past the last point, the menu holds only the help item and no time is stored.
    const std::unique_ptr<QMenu> menu = graph_.CreateContextMenu(XOf(kPoints + 3));
    EXPECT_EQ(ActionTexts(*menu), (QStringList{"Help - Graphical Bandwidth Plotting Explained"}));
    EXPECT_EQ(graph_.ClickedTime(), 0);
    // In the label column: point 0.
    const std::unique_ptr<QMenu> left = graph_.CreateContextMenu(1);
    EXPECT_EQ(left->actions().size(), 2);
    EXPECT_EQ(graph_.ClickedTime(), TimeOf(0));
}

TEST_F(PushGraphClickTest, TheRightClickShowsThePopUpAtTheCursor)
{
    QStringList shown;
    QSignalSpy clicked(&graph_, &PushGraph::PointClicked);
    // The menu runs its own loop; pick its first item from inside that loop once it is up.
    QTimer picker;
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        picker.stop();
        shown = ActionTexts(*menu);
        menu->actions().at(0)->trigger();
        menu->close();
    });
    picker.start();
    const QPoint at(XOf(9), 150);
    // A mouse-made context event at point 9's x, delivered synchronously.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, graph_.mapToGlobal(at));
    QApplication::sendEvent(&graph_, &event);

    // By now the timer has seen the two-item menu, and its first item has emitted point 9's time.
    EXPECT_EQ(shown.size(), 2);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toLongLong(), TimeOf(9));
}

}  // namespace
}  // namespace qm::gui
