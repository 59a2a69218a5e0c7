#pragma once
// The SSH host keys this program has met, one line per host and port in the data folder:
//
//   # comment
//   fw1.example.net:22 ssh-ed25519 SHA256:Vbq0Q3...
//   [fe80::1]:2222 ecdsa-sha2-nistp256 SHA256:x6K...
//
// The first connection to a host records its key (trust on first use); a later connection
// that meets a different key is refused until the entry is forgotten. The pins fail
// closed: a file that exists but cannot be read or parsed refuses every check and is never
// rewritten, and a key that cannot be recorded is not trusted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr const char* kKnownHostsFileName = "QuillmartenKnownHosts.txt";

struct HostKey {
    std::string type;         // as the SSH library names it, e.g. "ssh-ed25519"
    std::string fingerprint;  // "SHA256:" followed by unpadded base64
};

struct KnownHostEntry {
    std::string hostAndPort;
    HostKey key;
};

// Unreadable: the file exists but cannot be read or parsed; nothing can be trusted.
enum class HostKeyVerdict { Unknown, Match, Changed, Unreadable };

struct HostKeyCheck {
    HostKeyVerdict verdict = HostKeyVerdict::Unknown;
    HostKey recorded;     // the stored key when the verdict is Changed or Match
    std::string problem;  // why the file is Unreadable
};

// What the file holds. A missing file is readable and empty.
struct KnownHostsContents {
    std::vector<KnownHostEntry> entries;
    std::string problem;  // not empty: the file cannot be read or parsed, and why

    bool Readable() const { return problem.empty(); }
};

// The outcome of a change; error says why it failed, in words for the user.
struct KnownHostsChange {
    enum class Status { Done, NotRecorded, Failed };
    Status status = Status::Done;
    std::string error;

    explicit operator bool() const { return status == Status::Done; }
};

class KnownHosts {
public:
    explicit KnownHosts(std::filesystem::path file);
    // The file in the default data folder.
    static std::filesystem::path DefaultFile();
    // "host:port", with brackets around an IPv6 address; the host in lower case.
    static std::string EntryName(const std::string& host, std::int32_t port);
    // The host and port of "host:port" or "[v6]:port" as a user types them; no value when
    // the port is missing or not 1 to 65535.
    struct HostAndPort {
        std::string host;
        std::int32_t port = 0;
    };
    static std::optional<HostAndPort> ParseEntryName(std::string_view text);

    const std::filesystem::path& File() const { return file_; }
    KnownHostsContents Read() const;
    HostKeyCheck Check(const std::string& host, std::int32_t port, const HostKey& offered) const;
    // Records the key for host and port, replacing any earlier one and keeping every other
    // line; the file is replaced whole (never half written). Fails, writing nothing, when
    // the file cannot be read.
    KnownHostsChange Remember(const std::string& host, std::int32_t port, const HostKey& key);
    // Removes the entry; NotRecorded when there was none.
    KnownHostsChange Forget(const std::string& host, std::int32_t port);
    // The entries; empty when the file cannot be read (Read() says why).
    std::vector<KnownHostEntry> Entries() const;

private:
    KnownHostsChange Rewrite(const std::string& name, const HostKey* key);

    std::filesystem::path file_;
};

// The refusal for a file that cannot be read or parsed: names the file and the reason.
std::string KnownHostsUnreadableText(const std::filesystem::path& file, const std::string& problem);

}  // namespace qm
