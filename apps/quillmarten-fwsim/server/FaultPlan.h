#pragma once
// Misbehaviour and optional device features chosen with --fault: each name turns on one
// way in which a real unit can surprise its client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::fwsim {

struct FaultPlan {
    bool readOnly = false;              // read-only account: "$" prompt, session list refused
    std::uint64_t dropAfterBytes = 0;   // close the connection after K bytes of a listing; 0 off
    int silentAfterCommand = 0;         // send nothing more after command N; 0 off
    bool trickle = false;               // listings never end, one line at a time
    double refuseForSeconds = 0;        // reset every connection during the first T seconds
    double strayPromptSeconds = 0;      // repeat the prompt after this much idle time; 0 off
    bool trickyBanner = false;          // banner containing "#", ">" and "login:"
    bool nulBytes = false;              // a NUL byte after every line end of the output
    // Hostile units: what a client must never trust.
    bool echoPassword = false;          // passwords are echoed as typed, like any other line
    bool endlessListing = false;        // listings never end and come at full speed
    bool escapeTexts = false;           // terminal escape sequences in the version and interface names
    // Device features the client has to cope with.
    bool accessBanner = false;          // FortiGate: "(Press 'a' to accept):" after login
    bool autoBackup = false;            // FortiGate: "Auto backup config" notice after login
    bool token = false;                 // FortiGate: "Token: " asked after the password
    std::string tokenCode;              // with token: the only token taken; empty: any
    bool haActiveActive = false;        // FortiGate: a-a cluster with a subsidiary unit
    bool noIPv6 = false;                // FortiGate: firmware without IPv6 refuses "diagnose sys session6"
    bool autoEnable = false;            // Cisco: the account lands in privileged mode
    bool enableAsksUsername = false;    // Cisco: enable asks "Username: " before "Password: "
};

// Seconds of idle time before a stray prompt when no value is given.
inline constexpr double kDefaultStrayPromptSeconds = 1.0;

// Applies one --fault item ("trickle", "drop-after-bytes=4096", ...); an error text when
// the name is unknown or its value is missing or malformed.
std::optional<std::string> ApplyFault(std::string_view item, FaultPlan& plan);

// The names ApplyFault knows, for the usage text.
std::string_view FaultNamesHelp();

}  // namespace qm::fwsim
