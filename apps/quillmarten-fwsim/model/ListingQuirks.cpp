/*
 * Decides the listing quirks from a hash of a session's addresses, ports and serial, with a
 * different salt for each quirk. The statistic and counter quirks also mix in the time, so they
 * change from one listing to the next. The profile length uses the session alone, so it stays
 * fixed for the session's whole life.
 */
#include "model/ListingQuirks.h"

namespace qm::fwsim {
namespace {

// SplitMix64's finaliser: every bit of the input reaches every bit of the result.
std::uint64_t Mix(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27U)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31U);
}

std::uint64_t SessionHash(const SimSession& session, std::uint64_t salt)
{
    const std::uint64_t identity = (std::uint64_t{session.origAddr} << 32U) | session.respAddr;
    return Mix(Mix(identity ^ salt) ^ (std::uint64_t{session.origPort} << 16U) ^ session.respPort ^
               (std::uint64_t{session.serial} << 32U));
}

}  // namespace

bool OmitsStatistic(const SimSession& session, std::int64_t now)
{
    return Mix(SessionHash(session, 0x57a7) ^ static_cast<std::uint64_t>(now)) % 50 == 0;
}

bool CountersRestart(const SimSession& session, std::int64_t now)
{
    return Mix(SessionHash(session, 0x2e5e7) ^ static_cast<std::uint64_t>(now)) % 1000 == 0;
}

std::size_t PolicyProfileLength(const SimSession& session)
{
    const std::uint64_t hash = SessionHash(session, 0x901c7);
    if (hash % 8 != 0) return 0;
    // Example: a hash with hash % 8 == 0 keeps one session in eight, and its higher bits then add
    // 0 to 700, giving a length from 400 to 1100.
    return 400 + static_cast<std::size_t>((hash >> 8U) % 701);
}

}  // namespace qm::fwsim
