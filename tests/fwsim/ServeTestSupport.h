#pragma once
// Helpers of the simulator's serving tests: a device on a hand-driven clock and a driver
// that types into a CLI session and collects everything it answers.

#include <memory>
#include <string>
#include <string_view>

#include "server/CliFactory.h"
#include "server/CliSession.h"
#include "server/SimulatedDevice.h"

namespace qm::fwsim::testing {

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<double> seconds = std::make_shared<double>(0);
    SecondsClock Clock() const
    {
        return [seconds = seconds] { return *seconds; };
    }
    void Advance(double by) const { *seconds += by; }
};

inline DeviceOptions TestDeviceOptions(Personality personality, std::size_t sessions = 40)
{
    DeviceOptions options;
    options.personality = personality;
    options.sessions = sessions;
    options.seed = 11;
    options.accounts = {"admin", "secret", "enablepw"};
    return options;
}

class CliDriver {
public:
    CliDriver(std::shared_ptr<const SimulatedDevice> device, LoginMode mode, int connection = 1)
        : session_(MakeCliSession(std::move(device), connection))
    {
        session_->Start(mode);
    }

    // Everything the session has to say right now.
    std::string Drain()
    {
        std::string out;
        char buffer[65536];
        for (int round = 0; round < 100000; ++round) {
            session_->Tick();
            const std::size_t count = session_->Pull(buffer, sizeof buffer);
            if (count == 0) break;
            out.append(buffer, count);
        }
        return out;
    }
    std::string Type(std::string_view text)
    {
        session_->Receive(text);
        return Drain();
    }
    // One line ended as a Telnet client ends it.
    std::string Line(std::string_view text) { return Type(std::string(text) + "\r\n"); }

    CliSession& Session() { return *session_; }

private:
    std::unique_ptr<CliSession> session_;
};

inline std::size_t CountOf(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

inline bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace qm::fwsim::testing
