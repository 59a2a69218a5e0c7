// Feeds arbitrary text to the FortiGate parsers: the identity parsers once, the session
// list parser over two polls (the whole text, then its second half), so new, updated and
// vanished sessions all occur. Crashes and sanitizer reports are the findings; a broken
// tracking invariant traps.

#include "session/FortiGateParser.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

void ParseIdentity(std::string_view text)
{
    qm::CUnitData data;
    data.SplitExternalInterfaces("wan1, wan2");
    qm::CaptureLineReader system = qm::CaptureLineReader::FromText(text);
    qm::ParseFortiGateSystem(data, system, "192.0.2.1");
    qm::CaptureLineReader ttl = qm::CaptureLineReader::FromText(text);
    qm::ParseFortiGateTTL(data, ttl);
    qm::CaptureLineReader interfaces = qm::CaptureLineReader::FromText(text);
    qm::ParseFortiGateInterfaceList(data, interfaces);
}

// A stored address is a real one and reads back from its own text.
void CheckAddress(const qm::IpAddress& address)
{
    Check(!address.IsSeveral());
    if (address.IsNone()) return;
    const std::optional<qm::IpAddress> again = qm::ParseIpAddress(qm::FormatAddress(address).View());
    Check(again && *again == address);
}

// The text as the session list and, with ipv6List, as the IPv6 session list too.
void PollSessions(qm::CUnitData& data, qm::PollContext& context, std::string_view text, bool ipv6List)
{
    qm::CaptureLineReader reader = qm::CaptureLineReader::FromText(text);
    qm::CaptureLineReader ipv6Reader = qm::CaptureLineReader::FromText(text);
    const qm::PollParseResult result =
        qm::ParseFortiGateSessions(data, reader, context, ipv6List ? &ipv6Reader : nullptr);
    Check(result.sessionsParsed >= 0);
    if (result.outcome != qm::PollOutcome::Parsed) return;
    // After a completed poll the live list holds exactly the sessions this poll listed.
    Check(data.liveList.size() <= static_cast<std::size_t>(result.sessionsParsed));
    for (const qm::SessionRecord& session : data.liveList) {
        Check(session.seenThisPoll == 1);
        Check(data.liveList.FindLike(session) == &session);
        CheckAddress(session.srcAddr);
        CheckAddress(session.dstAddr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // An empty capture has nothing to parse (and an empty in-memory reader has no buffer).
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    ParseIdentity(text);

    qm::CUnitData data;
    data.SplitExternalInterfaces("wan1");
    data.interfaceTable = {{"internal", qm::kInterfaceInternal, 3},
                           {"wan1", qm::kInterfaceExternal, 5},
                           {"ssl.root", qm::kInterfaceTypeTwo, 7}};
    qm::SilentSessionEngineObserver observer;
    qm::PollContext context;
    context.observer = &observer;
    context.now = 1000;
    PollSessions(data, context, text, false);
    context.elapsedSeconds = 5;
    context.now += 5;
    PollSessions(data, context, text.substr(size / 2), true);

    qm::TakeEventReports();  // the refused-rights report would otherwise pile up
    return 0;
}
