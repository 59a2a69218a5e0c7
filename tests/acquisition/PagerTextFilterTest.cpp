// The pager's prompt and erase sequence leave a capture wherever the network splits them.

#include "acquisition/PagerTextFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// One paged listing: the pager prompt the filter is given with each block, the bytes as received,
// and the text the capture must equal; name is only printed when a case fails.
struct PagedStream {
    const char* name;
    std::string prompt;
    std::string received;  // what the unit sent, pager texts included
    std::string captured;  // what the capture must hold
};

// received cut at every pair of places, passed block by block, then flushed.
std::vector<std::string> EveryThreeBlockCapture(const PagedStream& stream)
{
    // For a stream of n bytes this makes (n+1)(n+2)/2 captures, one for each cut pair; a 3-byte
    // stream gives 10.
    std::vector<std::string> captures;
    const std::string& in = stream.received;
    // first and second may be equal or sit at the ends, so empty blocks are passed too.
    for (std::size_t first = 0; first <= in.size(); ++first) {
        for (std::size_t second = first; second <= in.size(); ++second) {
            // A new filter for each cut pair, so text held from one trial never reaches the next.
            PagerTextFilter filter;
            std::string captured;
            captured += filter.Pass(std::string_view(in).substr(0, first), stream.prompt);
            captured += filter.Pass(std::string_view(in).substr(first, second - first), stream.prompt);
            captured += filter.Pass(std::string_view(in).substr(second), stream.prompt);
            // Flush must come last: without it, a tail held back as a possible prompt start, such
            // as the closing "--Mor" of the third stream, would be missing.
            captured += filter.Flush();
            captures.push_back(std::move(captured));
        }
    }
    return captures;
}

TEST(PagerTextFilterTest, PromptsAndEraseSequencesLeaveWhereverTheBlocksAreCut)
{
    // The erase after a prompt is a carriage return, spaces, then a carriage return. In the fourth
    // stream the prompt is still dropped, but the lone "\r" that follows it has no spaces after it
    // and is kept.
    const PagedStream streams[] = {
        {"FortiGate page", "--More-- ", "if=port1 mtu=1500\nif=port2\n--More-- \r         \rif=port3\nFGT # ",
         "if=port1 mtu=1500\nif=port2\nif=port3\nFGT # "},
        {"Cisco pages back to back", "<--- More --->",
         "TCP a:1 b:2\n<--- More --->\r              \r<--- More --->\r              \rUDP c:3\nasa# ",
         "TCP a:1 b:2\nUDP c:3\nasa# "},
        {"dashes that are no pager", "--More-- ", "name --Mode x\n- -- --M\n--Mor", "name --Mode x\n- -- --M\n--Mor"},
        {"no erase after the prompt", "--More-- ", "a\n--More-- \rb\n", "a\n\rb\n"},
    };
    for (const PagedStream& stream : streams) {
        for (const std::string& captured : EveryThreeBlockCapture(stream))
            ASSERT_EQ(captured, stream.captured) << stream.name;
    }
}

TEST(PagerTextFilterTest, ABlockWithoutPagerTextIsPassedAsItIs)
{
    PagerTextFilter filter;
    const std::string block = "session info: proto=6 proto_state=01 duration=12\n";
    const std::string_view passed = filter.Pass(block, "--More-- ");
    // Equal data pointers show the returned view points into the caller's block, so a block with
    // no pager text is handed back, not copied.
    EXPECT_EQ(passed.data(), block.data()) << "no copy on the listing's path";
    EXPECT_EQ(filter.Flush(), "");
}

}  // namespace
}  // namespace qm
