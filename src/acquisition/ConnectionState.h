#pragma once
// The connection state code and the values the exchange shares between the thread that
// runs a login or poll and the terminal's notification thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qm {

// ConnectionState: the number of the command step whose prompt is awaited next.
inline constexpr std::int32_t kStateConnecting = 0;      // opened and logging in
inline constexpr std::int32_t kStateFortiGateIdle = 9;   // FortiGate setup finished
inline constexpr std::int32_t kStateIdle = 40;           // logged in; also the first poll step
inline constexpr std::int32_t kStatePollComplete = 48;   // all output of the poll is captured

// A poll may start only while the code lies in this range.
inline constexpr bool PollMayStart(std::int32_t state) { return state >= kStateFortiGateIdle && state <= kStateIdle; }

// The phases of the exchange operations.
enum class ExchangePhase : std::int32_t { TelnetLogin = 0, EnableLogin = 1, Setup = 3, Poll = 6 };

// What the exchange thread and the notification thread share. Each value has one writer at
// a time: the exchange thread before it sends the first line and after its wait, the
// notification handler in between.
struct ConnectionControl {
    std::atomic<std::int32_t> connectionState{kStateConnecting};
    // Passes of the current exchange wait; reset whenever data arrives, so the limit
    // measures silence.
    std::atomic<std::int32_t> waitCounter{0};
    // Set by whoever needs the exchange to stop (reconnect, exit): the wait ends, the
    // handlers stop sending.
    std::atomic<bool> clearDown{false};
    // Set while a login setup or a poll runs; prompts outside an exchange are ignored.
    std::atomic<bool> exchangeRunning{false};
    // Not 0 while an automatic reconnect is pending.
    std::atomic<std::int32_t> reconnectCounter{0};

    // Told whenever the notification handler moves the state code or a step fails, so that
    // the exchange wait notices within its pass instead of at its end.
    std::mutex progressMutex;
    std::condition_variable progress;
    void NoteProgress()
    {
        { std::lock_guard lock(progressMutex); }
        progress.notify_all();
    }
};

// How long the exchange waits. The defaults are the product's; tests shorten them.
struct ExchangeTimings {
    int firstPassMs = 100;         // the first passes, so a quick answer is noticed quickly
    int laterPassMs = 200;
    int quickPasses = 10;
    int silenceFactor = 80;        // passes of silence, times the socket timeout, until lost
    int warningFactor = 60;        // passes of silence, times the socket timeout, until logged
    // A firewall that keeps sending without ever reaching the end (trickling output, a pager
    // nobody answers) is given up after this long, however lively it is.
    int longestExchangeSeconds = 1800;
    int disconnectAttempts = 5;    // Disconnect calls until the terminal reports it closed
};

}  // namespace qm
