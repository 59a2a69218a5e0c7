// The bridge from the engine's threads: every call arrives on the window's thread, with its
// values, and a burst of status texts ends on the newest.

#include "WindowTestSupport.h"

#include "gui/window/QueuedMonitorObserver.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qm::testing {
namespace {

// Keeps what arrived and on which thread.
class ThreadCheckingObserver : public MonitorObserver {
public:
    // Each delivered call first counts whether it ran off the application's thread and then keeps
    // its arguments; the session text also goes into a real line edit, so the test can see whether
    // any widget was touched before the window's thread handled events.
    void SetSessionsText(std::string text) override
    {
        Note();
        sessions.push_back(std::move(text));
        field.setText(QString::fromStdString(sessions.back()));
    }
    void ShowMessage(std::string text, MonitorMessageKind kind) override
    {
        Note();
        messages.emplace_back(std::move(text), kind);
    }
    // Only the feed's inbound total and the clear flag are kept, which is enough to check that
    // every feed arrived, in order, with its own flag.
    void GraphFed(const GraphFeedResult& feed, bool clearGraphs) override
    {
        Note();
        feeds.push_back(feed.totalIn);
        clears.push_back(clearGraphs);
    }
    // The shared pointers are kept so that the last table's viewTotal can be read after delivery.
    void TableDisplayed(std::shared_ptr<const DisplayTable> table) override
    {
        Note();
        tables.push_back(std::move(table));
    }

    QLineEdit field;
    std::vector<std::string> sessions;
    std::vector<std::pair<std::string, MonitorMessageKind>> messages;
    std::vector<std::uint64_t> feeds;
    std::vector<bool> clears;
    std::vector<std::shared_ptr<const DisplayTable>> tables;
    // Number of calls that ran on a thread other than the application's; each test expects it to
    // stay 0.
    int offThread = 0;

private:
    void Note()
    {
        // The thread that owns the application object is the one the tests create the context on,
        // so any call landing elsewhere is counted.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
    }
};

TEST(QueuedMonitorObserverTest, DeliversOnTheWindowThreadAfterEventsAreProcessed)
{
    QObject context;
    ThreadCheckingObserver target;
    // The test expects a call made on the bridge to reach target only once the window's thread
    // handles events, never directly on the calling thread.
    gui::QueuedMonitorObserver bridge(context, target);
    std::thread worker([&bridge] {
        bridge.SetSessionsText("12/30");
        bridge.ShowMessage("Cannot connect.", MonitorMessageKind::Error);
    });
    worker.join();
    // No events have been handled since the worker finished, so an empty field shows the worker's
    // call did not run target's code on the worker's thread.
    EXPECT_TRUE(target.field.text().isEmpty()) << "nothing runs on the worker's thread";
    // Waits until exactly one message and at least one session text have been delivered.
    ASSERT_TRUE(WaitUntil([&] { return target.messages.size() == 1 && !target.sessions.empty(); }));
    EXPECT_EQ(target.field.text().toStdString(), "12/30");
    EXPECT_EQ(target.messages.front().first, "Cannot connect.");
    EXPECT_EQ(target.messages.front().second, MonitorMessageKind::Error);
    EXPECT_EQ(target.offThread, 0);
}

TEST(QueuedMonitorObserverTest, StatusTextsEndOnTheNewestWhileEveryGraphFeedArrives)
{
    QObject context;
    ThreadCheckingObserver target;
    gui::QueuedMonitorObserver bridge(context, target);
    constexpr int kCalls = 500;
    std::thread worker([&bridge] {
        for (int k = 1; k <= kCalls; ++k) {
            bridge.SetSessionsText(std::to_string(k) + "/" + std::to_string(kCalls));
            GraphFeedResult feed;
            feed.totalIn = static_cast<std::uint64_t>(k);
            bridge.GraphFed(feed, k == 1);
            auto table = std::make_shared<DisplayTable>();
            table->viewTotal = k;
            bridge.TableDisplayed(std::move(table));
        }
    });
    worker.join();
    // The wait is on feeds because every graph feed must arrive, while session texts and tables
    // may be merged into fewer calls.
    ASSERT_TRUE(WaitUntil([&] { return target.feeds.size() == kCalls; }));
    // The last table was queued after the last feed, so one more round of events delivers anything
    // still pending before the checks.
    QCoreApplication::processEvents();
    ASSERT_FALSE(target.sessions.empty());
    EXPECT_EQ(target.sessions.back(), "500/500");
    // Fewer session texts than calls are allowed, since a burst may be merged, but the last one
    // delivered must be "500/500".
    EXPECT_LE(target.sessions.size(), static_cast<std::size_t>(kCalls));
    ASSERT_FALSE(target.tables.empty());
    EXPECT_EQ(target.tables.back()->viewTotal, kCalls) << "the newest table is the one shown";
    for (int k = 0; k < kCalls; ++k) {
        // feeds[k] must hold k + 1: feeds[0] is 1 and feeds[499] is 500, so no feed was dropped or
        // reordered.
        ASSERT_EQ(target.feeds[static_cast<std::size_t>(k)], static_cast<std::uint64_t>(k + 1)) << "in order";
        ASSERT_EQ(target.clears[static_cast<std::size_t>(k)], k == 0);
    }
    EXPECT_EQ(target.offThread, 0);
}

TEST(QueuedMonitorObserverTest, CallsQueuedForAContextThatWentAreDropped)
{
    ThreadCheckingObserver target;
    {
        QObject context;
        // The context is destroyed at the end of this block, while the worker's call is still
        // queued and before any event has been handled.
        gui::QueuedMonitorObserver bridge(context, target);
        std::thread worker([&bridge] { bridge.SetSessionsText("1/1"); });
        worker.join();
    }
    // With the context gone, handling events must not deliver the queued call to target.
    QCoreApplication::processEvents();
    EXPECT_TRUE(target.sessions.empty());
}

}  // namespace
}  // namespace qm::testing
