// Subjects, time texts and the HTML bodies of alert e-mails.

#include "alerts/AlertTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The time comes from a yymmdd-hhmmss stem before ".qmr" at the end of the last path component,
// and any prefix before it is allowed. For example, "261209-140305" gives "14:03:05 2026-12-09",
// with the two-digit year read as 20yy. Any other shape, a non-digit in the stem or an empty path
// gives "unknown".
TEST(RecordTimeTextTest, TakesTheTimeFromTheRecordFileName)
{
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"/d/fw/26-12-09/14-hour/261209-140305.qmr", "14:03:05 2026-12-09"},
        {"261209-140305.qmr", "14:03:05 2026-12-09"},
        {"/d/prefix261209-000000.qmr", "00:00:00 2026-12-09"},
        {"/d/fw/notes.qmr", "unknown"},
        {"/d/fw/2612x9-140305.qmr", "unknown"},
        {"D=Outbound S/DP=443", "unknown"},
        {"", "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(RecordTimeText(c.path), c.text) << c.path;
}

// The subject is "[tag] name - " plus a sentence chosen by kind and by cleared. The episode's
// values are threshold 1000, duration 10 and elapsed 42. An exceeded alert quotes the duration
// (10), and a cleared one quotes the elapsed seconds (42).
TEST(AlertSubjectTest, FourFormsWithTheirSeconds)
{
    const struct {
        AlertKind kind;
        bool cleared;
        const char* subject;
    } cases[] = {
        {AlertKind::InboundBandwidth, false, "[QA] lab - Inbound bandwidth exceeded 1000 Kbits/s for more than 10 seconds"},
        {AlertKind::OutboundBandwidth, true, "[QA] lab - Outbound bandwidth dropped below 1000 Kbits/s after 42 seconds"},
        {AlertKind::SessionCount, false, "[QA] lab - Session count exceeded 1000 for more than 10 seconds"},
        {AlertKind::SessionCount, true, "[QA] lab - Session count dropped below 1000 after 42 seconds"},
    };
    for (const auto& c : cases) {
        AlertEpisode episode{c.kind, c.cleared, 1000, 10, 42, "a", "b"};
        EXPECT_EQ(AlertSubject("QA", "lab", episode), c.subject);
    }
    // A line break from a setting can never end the header.
    EXPECT_EQ(FilterMatchSubject("QA\r\nBcc: x@y", "lab"), "[QA  Bcc: x@y] lab - Filter Matched");
}

TEST(AlertHtmlBodyTest, ShowsTheAlertAndEscapesTextFromTheFirewall)
{
    const AlertEpisode episode{AlertKind::InboundBandwidth, false, 1000, 10, 11,
                               "/d/fw/261209-140305.qmr", "/d/fw/261209-140316.qmr"};
    const AlertBodyFacts facts{{"<script>alert(1)</script>", "10.0.0.1", "FGT&60D", "v5.2", "0718"},
                               "1.0 b261212", "https://example.test/"};
    const std::string body = AlertHtmlBody(episode, facts);
    for (const char* part : {"<title>Untitled Document</title>", "charset=utf-8", "<u>Quillmarten Alert Notification</u>",
                             "Firewall Name: <b>&lt;script&gt;alert(1)&lt;/script&gt;</b>",
                             "Alert Satus: <b>Inbound bandwidth exceeded 1000 Kbits/s for more than 10 seconds</b>",
                             "Alert Start Time/Date: <b>14:03:05 2026-12-09</b>",
                             "Alert End Time/Date:  <b>14:03:16 2026-12-09</b>",
                             "Bandwidth alert start QMR path: <br />\r\n<a href=\"file:///d/fw/261209-140305.qmr\">",
                             "Bandwidth alert end QMR path: <br />\r\n<b>/d/fw/261209-140316.qmr</b>",
                             "Firewall  Model: <b>FGT&amp;60D</b>", "  Firmware:   <b>v5.2 0718</b>",
                             "Quillmarten  version: <b>1.0 b261212</b>",
                             "Website: <a href=\"https://example.test/\">"})
        EXPECT_THAT(body, HasSubstr(part));
    // No raw script tag survives anywhere in the body, only its escaped form.
    EXPECT_THAT(body, Not(HasSubstr("<script>")));

    const AlertEpisode cleared{AlertKind::SessionCount, true, 500, 10, 42, "s", "e"};
    // With empty facts, the session kind switches the path labels to "Session". The cleared status
    // quotes the elapsed 42 seconds. An empty web site leaves the "Website:" label with no link
    // before the paragraph closes.
    const std::string sessionBody = AlertHtmlBody(cleared, {});
    EXPECT_THAT(sessionBody, HasSubstr("Alert Status: <b>Session count dropped below 500 after 42 seconds</b>"));
    EXPECT_THAT(sessionBody, HasSubstr("Session alert start QMR path: "));
    EXPECT_THAT(sessionBody, HasSubstr("Website: </p>")) << "no web site, no link";
}

}  // namespace
}  // namespace qm
