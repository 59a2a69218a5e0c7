// The mail worker's queue, retries and failure lines, with a scripted sender.

#include "alerts/MailWorker.h"

#include "AlertTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

MailMessage Alert(const std::string& subject)
{
    MailMessage message;
    message.subject = subject;
    message.htmlBody = "<p>x</p>";
    return message;
}

class MailWorkerTest : public testing::AlertLogTest {
protected:
    static MailWorkerOptions Quick() { return {4, 3, std::chrono::milliseconds(1)}; }
};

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

TEST_F(MailWorkerTest, SubmitNeverWaitsForTheNetworkAndAFullQueueIsLogged)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> sent{0};
    {
        MailWorker worker(
            [&](const MailMessage&) {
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
        entered.get_future().wait();
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(worker.Submit(Alert("alert " + std::to_string(i))));
        EXPECT_FALSE(worker.Submit(Alert("alert 5")));
        EXPECT_THAT(AlertLog(), HasSubstr("too many alert emails waiting, this one was not sent: alert 5"));
        release.set_value();
        worker.WaitUntilIdle();
        EXPECT_EQ(sent.load(), 5);
    }
}

TEST_F(MailWorkerTest, ATestMessageFailureIsLeftToTheCaller)
{
    MailWorker worker([](const MailMessage&) { return MailSendResult{false, "nope"}; }, Quick());
    MailMessage test = Alert("test");
    test.purpose = MailPurpose::Test;
    worker.Submit(test);
    worker.WaitUntilIdle();
    EXPECT_THAT(AlertLog(), Not(HasSubstr("Alert email failure")));
}

}  // namespace
}  // namespace qm
