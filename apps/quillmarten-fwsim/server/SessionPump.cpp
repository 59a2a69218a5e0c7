/*
 * Alternates output and input on one thread. With output pending, it writes one piece and polls
 * input without waiting. Otherwise it checks the end conditions, ticks the session and waits
 * briefly for input. Input from either branch reaches the session before the next pass.
 */
#include "server/SessionPump.h"

#include <vector>

#include "model/SimRandom.h"

namespace qm::fwsim {
namespace {

constexpr std::size_t kLargeWrite = 256 * 1024;
// Output below this size is cut into pieces at random places.
constexpr std::size_t kSmallOutput = 2048;
constexpr int kIdlePollMs = 20;

}  // namespace

PumpEnd PumpSession(CliSession& session, ByteChannel& channel, const std::atomic<bool>& stop,
                    std::uint64_t chunkSeed)
{
    SimRandom random(chunkSeed, 0x5eedULL);
    std::vector<char> buffer(kLargeWrite);
    std::string input;
    while (!stop.load()) {
        if (session.HasOutput()) {
            const std::size_t ready = session.ReadyBytes();
            // Example: 100 ready bytes leave as a random piece of 1 + Below(100) bytes. At 5000
            // ready bytes the limit is 256 KiB, the buffer's size, so Pull never overfills it.
            const std::size_t limit =
                ready < kSmallOutput ? 1 + random.Below(static_cast<std::uint32_t>(ready)) : kLargeWrite;
            const std::size_t count = session.Pull(buffer.data(), limit);
            if (!channel.Write(std::string_view(buffer.data(), count))) return PumpEnd::PeerClosed;
            if (!channel.Read(input, 0)) return PumpEnd::PeerClosed;
        } else {
            // These checks run only when no output is pending, so a finished or dropped session
            // has sent its last text first.
            if (session.Dropped()) return PumpEnd::Dropped;
            if (session.Finished()) return PumpEnd::Finished;
            // Nothing more will be typed and nothing is left to say.
            if (channel.InputEnded()) return PumpEnd::PeerClosed;
            session.Tick();
            if (session.HasOutput()) continue;
            if (!channel.Read(input, kIdlePollMs)) return PumpEnd::PeerClosed;
        }
        if (!input.empty()) {
            session.Receive(input);
            input.clear();
        }
    }
    return PumpEnd::Stopped;
}

}  // namespace qm::fwsim
