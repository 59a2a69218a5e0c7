#pragma once
// Where and how alert e-mails are sent: the SMTP settings of the global settings, with the
// server text split into host and port.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct GlobalSettings;

inline constexpr std::int32_t kDefaultSmtpPort = 25;
// The port on which the connection is TLS from the start rather than after STARTTLS.
inline constexpr std::int32_t kImplicitTlsSmtpPort = 465;

struct SmtpServerAddress {
    std::string host;
    std::int32_t port = kDefaultSmtpPort;

    bool operator==(const SmtpServerAddress&) const = default;
};

// "host" or "host:port"; a port that reads as 0 (or is missing) is 25. No value for a port
// outside 1 to 65535.
std::optional<SmtpServerAddress> ParseSmtpServer(std::string_view text);

// The recipients of SMTPEmailTo, which may list several separated by "," or ";".
std::vector<std::string> SplitRecipients(std::string_view text);

struct SmtpSettings {
    std::string server;  // SMTPServer
    std::string from;
    std::string to;
    bool authenticate = false;
    std::string user;
    std::string password;  // plain in memory; never logged
    // Authentication over a connection without TLS is refused unless this is on.
    bool allowPlainText = false;
    std::filesystem::path caFile;  // empty: the system's certificate store
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds transferTimeout{120};
};

SmtpSettings SmtpSettingsFrom(const GlobalSettings& global);

}  // namespace qm
