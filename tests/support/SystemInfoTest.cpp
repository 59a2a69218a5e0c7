/*
 * Checks that DNS servers are read only from lines whose first word is nameserver followed by a
 * value, and that the list is joined with a comma and a space.
 */
#include "support/SystemInfo.h"

#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qm {
namespace {

TEST(DnsServersTest, NameServerLinesOfTheResolverFile)
{
    testing::ScratchFolder folder;
    const auto file = folder / "resolv.conf";
    // Besides the two servers, the lines hold a leading-space-and-tab case, a commented-out
    // server, a nameserver with no value and other keywords, all of which must be skipped.
    std::ofstream(file) << "# written by the network manager\n"
                           "search example.test\n"
                           "nameserver 192.0.2.53\n"
                           "  nameserver\t2001:db8::53\n"
                           "#nameserver 198.51.100.1\n"
                           "nameserver\n"
                           "options edns0\n";
    const auto servers = DnsServers(file);
    EXPECT_EQ(servers, (std::vector<std::string>{"192.0.2.53", "2001:db8::53"}));
    EXPECT_EQ(DnsServersText(servers), "192.0.2.53, 2001:db8::53");
    // A missing resolver file gives an empty list, not an error.
    EXPECT_TRUE(DnsServers(folder / "missing").empty());
}

}  // namespace
}  // namespace qm
