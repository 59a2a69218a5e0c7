#pragma once
// Values shared by the terminal and its transports: protocol numbers, the state, and the
// error texts that callers compare exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qm {

enum class TerminalProtocol : std::int32_t { Telnet = 1, Ssh = 4 };

// Above 0 while a connection exists.
enum class TerminalState : std::int16_t { Disconnected = 0, Connecting = 1, Connected = 2 };

inline constexpr const char* kTerminalTimeoutText = "The current connection has timeout.";
inline constexpr const char* kTerminalResetText = "The current socket connection has been reset.";
inline constexpr const char* kTerminalAuthenticationText =
    "Invalid username or password reported by server, or bad private key.";
inline constexpr const char* kTerminalLoginMissingText = "Please set your login for selected protocol.";
inline constexpr const char* kTerminalPasswordMissingText = "Please set your password for selected protocol.";
inline constexpr const char* kTerminalNotConnectedText = "Cannot send at this time, not connected.";
inline constexpr const char* kTerminalAbortedText = "The connection was abandoned: the program is ending.";

// The code travels with the Connected notification; the text is what callers compare.
enum class TerminalErrorCode : std::int32_t {
    None = 0,
    Timeout = 1,
    Reset = 2,
    Authentication = 3,
    LoginMissing = 4,
    PasswordMissing = 5,
    NotConnected = 6,
    HostKeyRefused = 7,    // the host offers another key than the one on record
    KnownHostsFailed = 8,  // the known-hosts file cannot be read, or a first key not recorded
    Aborted = 9,           // abandoned from another thread
    Other = 99,
};

struct TerminalError {
    TerminalErrorCode code = TerminalErrorCode::Other;
    std::string text;
};

TerminalError TimeoutError();
TerminalError ResetError();
TerminalError NotConnectedError();
TerminalError AbortedError();

// The value of an operation or the error that stopped it.
template <typename T>
class TerminalResult {
public:
    TerminalResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    TerminalResult(TerminalError error) : error_(std::move(error)) {}  // NOLINT

    explicit operator bool() const { return !error_.has_value(); }
    bool Ok() const { return !error_.has_value(); }
    T& Value() { return *value_; }
    const T& Value() const { return *value_; }
    const TerminalError& Error() const { return *error_; }
    // Empty when the operation succeeded.
    std::string ErrorText() const { return error_ ? error_->text : std::string(); }

private:
    std::optional<T> value_;
    std::optional<TerminalError> error_;
};

struct TerminalDone {};
using TerminalStatus = TerminalResult<TerminalDone>;

inline TerminalStatus TerminalSuccess() { return TerminalDone{}; }

}  // namespace qm
