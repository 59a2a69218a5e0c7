// The mail worker's queue, retries and failure lines, with a scripted sender.

#include "alerts/MailWorker.h"

#include "AlertTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds a message with only a subject and a fixed HTML body; every other field keeps its default.
MailMessage Alert(const std::string& subject)
{
    MailMessage message;
    message.subject = subject;
    message.htmlBody = "<p>x</p>";
    return message;
}

class MailWorkerTest : public testing::AlertLogTest {
protected:
    // In the tests below, the first value caps the waiting queue at four and the second caps sends
    // at three attempts.
    static MailWorkerOptions Quick() { return {4, 3, std::chrono::milliseconds(1)}; }
};

// Each case starts with fresh logs. The scripted sender fails its first failuresBeforeSuccess
// calls. With 2 failures the third call succeeds; with 100 the worker stops after three calls and
// writes the failure line to both logs.
TEST_F(MailWorkerTest, RetriesABoundedNumberOfTimesThenLogsTheAlertFailure)
{
    const struct {
        const char* what;
        int failuresBeforeSuccess;
        int expectedCalls;
        bool failureLogged;
    } cases[] = {
        {"first send works", 0, 1, false},
        {"third send works", 2, 3, false},
        {"never works", 100, 3, true},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        std::atomic<int> calls{0};
        {
            MailWorker worker(
                [&](const MailMessage&) {
                    // For failuresBeforeSuccess 2, calls 1 and 2 fail and call 3 succeeds, since
                    // only then is ++calls greater than 2.
                    return ++calls > c.failuresBeforeSuccess ? MailSendResult{true, ""}
                                                             : MailSendResult{false, "Connection refused"};
                },
                Quick());
            EXPECT_TRUE(worker.Submit(Alert("subject")));
            worker.WaitUntilIdle();
        }
        EXPECT_EQ(calls.load(), c.expectedCalls) << c.what;
        const std::string failure =
            "*** Alert email failure (reason: Connection refused). Please use File -> Global Settings -> Email "
            "Notification: Test email settings. ***";
        EXPECT_EQ(DebugLog().find(failure) != std::string::npos, c.failureLogged) << c.what;
        EXPECT_EQ(AlertLog().find(failure) != std::string::npos, c.failureLogged) << c.what;
    }
}

// Submit returns at once even while the sender is blocked. With one message in flight and four
// waiting, the fifth is refused and its subject is logged.
TEST_F(MailWorkerTest, SubmitNeverWaitsForTheNetworkAndAFullQueueIsLogged)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> sent{0};
    {
        MailWorker worker(
            [&](const MailMessage&) {
                // Only the first call blocks: it signals entered, then waits for release, which
                // holds the worker in the middle of a send.
                if (sent++ == 0) {
                    entered.set_value();
                    released.wait();
                }
                return MailSendResult{true, ""};
            },
            Quick());
        // The first message holds the sender; four more fill the queue and a fifth is refused
        // at once rather than waiting.
        ASSERT_TRUE(worker.Submit(Alert("alert 0")));
        // Waiting for entered ensures alert 0 has already left the queue, so exactly four more
        // fill it.
        entered.get_future().wait();
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(worker.Submit(Alert("alert " + std::to_string(i))));
        EXPECT_FALSE(worker.Submit(Alert("alert 5")));
        EXPECT_THAT(AlertLog(), HasSubstr("too many alert emails waiting, this one was not sent: alert 5"));
        // Released before WaitUntilIdle, which could not return while the first send still waits.
        release.set_value();
        worker.WaitUntilIdle();
        // Five sends, alerts 0 to 4; alert 5 was refused.
        EXPECT_EQ(sent.load(), 5);
    }
}

// Every send fails, yet a message whose purpose is Test writes no alert failure line.
TEST_F(MailWorkerTest, ATestMessageFailureIsLeftToTheCaller)
{
    MailWorker worker([](const MailMessage&) { return MailSendResult{false, "nope"}; }, Quick());
    MailMessage test = Alert("test");
    test.purpose = MailPurpose::Test;
    worker.Submit(test);
    worker.WaitUntilIdle();
    EXPECT_THAT(AlertLog(), Not(HasSubstr("Alert email failure")));
}

// Exit: the queue gets its grace and no more; what is left, the message being sent
// included, is abandoned and told in one line. A second signal (Abandon) ends the grace.
TEST_F(MailWorkerTest, FinishLetsTheQueueDrainForItsGraceThenCountsWhatWasNotSent)
{
    using std::chrono::milliseconds;
    // When the second signal comes: never, before Finish is called, or from another thread 200 ms
    // into Finish.
    enum class Abandon { Never, BeforeFinish, DuringGrace };
    const struct {
        const char* what;
        bool serverAnswers;
        milliseconds grace;
        Abandon abandon;
        std::size_t unsent;
        milliseconds bound;  // generous: only a wait for the whole grace or a hang exceeds it
    } cases[] = {
        {"sent within the grace", true, milliseconds(60000), Abandon::Never, 0, milliseconds(30000)},
        {"grace runs out", false, milliseconds(300), Abandon::Never, 3, milliseconds(5000)},
        {"second signal during the grace", false, milliseconds(60000), Abandon::DuringGrace, 3, milliseconds(5000)},
        {"second signal before the end", false, milliseconds(60000), Abandon::BeforeFinish, 3, milliseconds(5000)},
    };
    // Each case starts with fresh logs and a worker whose sender takes a stop token. The fourth
    // option value is the grace that Finish allows.
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        std::atomic<int> cancelled{0};
        // A server that never answers: each send waits until it is cancelled.
        MailWorker worker(
            [&](const MailMessage&, std::stop_token cancel) {
                // When the server answers, every send succeeds at once and Finish reports nothing
                // unsent.
                if (c.serverAnswers) return MailSendResult{true, ""};
                std::mutex mutex;
                std::condition_variable_any never;
                std::unique_lock lock(mutex);
                // The predicate never holds, so this wait returns only once cancellation is
                // requested through the stop token.
                never.wait(lock, cancel, [] { return false; });
                ++cancelled;
                return MailSendResult{false, "the send was abandoned"};
            },
            {4, 3, milliseconds(10000), c.grace});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.Submit(Alert("alert " + std::to_string(i))));
        // Abandoning before Finish ends the grace before it starts, so all three messages are
        // counted as unsent.
        if (c.abandon == Abandon::BeforeFinish) worker.Abandon();
        std::jthread second;
        if (c.abandon == Abandon::DuringGrace) {
            second = std::jthread([&worker] {
                std::this_thread::sleep_for(milliseconds(200));
                worker.Abandon();
            });
        }
        // Counting lines from here keeps lines written during earlier steps out of the failure
        // count.
        const std::size_t linesBefore = AlertLines().size();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(worker.Finish(), c.unsent) << c.what;
        // The bound shows that Finish did not wait out the 60-second grace in the abandon cases.
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound) << c.what;
        // At most one send was running and could be cancelled; queued messages never started.
        EXPECT_LE(cancelled.load(), 1) << c.what;  // the message being sent, if one was
        const auto lines = AlertLines();
        const auto failures = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                                            [](const std::string& line) {
            return line.find("Alert email failure") != std::string::npos;
        });
        // All unsent messages share one failure line, whose text gives the count of 3. No line is
        // written when everything was sent.
        EXPECT_EQ(failures, c.unsent == 0 ? 0 : 1) << c.what;
        if (c.unsent != 0) EXPECT_THAT(AlertLog(), HasSubstr("the program ended before 3 emails were sent")) << c.what;
        // Once Finish has run, the worker refuses new messages.
        EXPECT_FALSE(worker.Submit(Alert("after the end"))) << c.what;
    }
}

}  // namespace
}  // namespace qm
