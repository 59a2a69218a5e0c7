/*
 * Tests for ParseMetricsListenAddress. It returns either an address, whose HostPort gives the text
 * to serve on, or an error that starts with "--metrics-listen <text>:".
 */
#include "metrics/MetricsListenAddress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm {
namespace {

using ::testing::HasSubstr;

// A port alone is served on 127.0.0.1. So is "localhost", the only name accepted. Port 0 and port
// 65535 are both valid.
TEST(MetricsListenAddressTest, AcceptsAPortAloneOnLoopbackOrAnExplicitAddress)
{
    struct Case {
        const char* text;
        const char* hostPort;  // as served, for port 9310 or the given one
    };
    // IPv4 addresses are written plainly and IPv6 addresses inside brackets, as "[::1]:9310".
    const Case cases[] = {
        {.text = "9310", .hostPort = "127.0.0.1:9310"},
        {.text = "0", .hostPort = "127.0.0.1:0"},
        {.text = "127.0.0.1:9310", .hostPort = "127.0.0.1:9310"},
        {.text = "localhost:9310", .hostPort = "127.0.0.1:9310"},
        {.text = "0.0.0.0:9310", .hostPort = "0.0.0.0:9310"},
        {.text = "192.0.2.7:65535", .hostPort = "192.0.2.7:65535"},
        {.text = "[::1]:9310", .hostPort = "[::1]:9310"},
        {.text = "[::]:9310", .hostPort = "[::]:9310"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MetricsListenParse parsed = ParseMetricsListenAddress(c.text);
        ASSERT_TRUE(parsed.address) << parsed.error;
        // HostPort is given the parsed port, so the text reflects exactly what was parsed.
        EXPECT_EQ(parsed.address->HostPort(parsed.address->port), c.hostPort);
    }
}

// Port errors cover text that is not a number, values outside 0 to 65535, a trailing space and a
// missing port. Address errors cover names, short IPv4 forms, an empty host and unbracketed or
// wrongly bracketed IPv6.
TEST(MetricsListenAddressTest, RefusesWhatIsNotANumericAddressAndPort)
{
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {.text = "", .why = "port must be a number"},
        {.text = "metrics", .why = "port must be a number"},
        {.text = "65536", .why = "port must be a number"},
        {.text = "-1", .why = "port must be a number"},
        {.text = "9310 ", .why = "port must be a number"},
        {.text = "127.0.0.1:", .why = "port must be a number"},
        {.text = "127.0.0.1", .why = "port must be a number"},
        {.text = "monitor.example:9310", .why = "not a numeric IPv4 address"},
        {.text = "10.0.0:9310", .why = "not a numeric IPv4 address"},
        {.text = ":9310", .why = "not a numeric IPv4 address"},
        {.text = "::1:9310", .why = "[ADDRESS]:PORT"},
        {.text = "[::1]9310", .why = "[IPv6 address]:PORT"},
        {.text = "[::1]", .why = "[IPv6 address]:PORT"},
        {.text = "[10.0.0.1]:9310", .why = "not an IPv6 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MetricsListenParse parsed = ParseMetricsListenAddress(c.text);
        EXPECT_FALSE(parsed.address);
        EXPECT_THAT(parsed.error, HasSubstr(c.why));
        // Every error quotes the given text after "--metrics-listen ", even when the text is
        // empty.
        EXPECT_THAT(parsed.error, HasSubstr(std::string("--metrics-listen ") + c.text + ":"));
    }
}

}  // namespace
}  // namespace qm
