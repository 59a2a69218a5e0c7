#pragma once
// The SSH host keys this program has met, one line per host and port in the data folder:
//
//   # comment
//   fw1.example.net:22 ssh-ed25519 SHA256:Vbq0Q3...
//   [fe80::1]:2222 ecdsa-sha2-nistp256 SHA256:x6K...
//
// The first connection to a host records its key (trust on first use); a later connection
// that meets a different key is refused until the entry is forgotten.

#include <cstdint>
#include <filesystem>
#include <string>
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

enum class HostKeyVerdict { Unknown, Match, Changed };

struct HostKeyCheck {
    HostKeyVerdict verdict = HostKeyVerdict::Unknown;
    HostKey recorded;  // the stored key when the verdict is Changed or Match
};

class KnownHosts {
public:
    explicit KnownHosts(std::filesystem::path file);
    // The file in the default data folder.
    static std::filesystem::path DefaultFile();
    // "host:port", with brackets around an IPv6 address; the host in lower case.
    static std::string EntryName(const std::string& host, std::int32_t port);

    const std::filesystem::path& File() const { return file_; }
    HostKeyCheck Check(const std::string& host, std::int32_t port, const HostKey& offered) const;
    // Records the key for host and port, replacing any earlier one; false when the file
    // cannot be written.
    bool Remember(const std::string& host, std::int32_t port, const HostKey& key);
    // Removes the entry; false when there was none or the file cannot be written.
    bool Forget(const std::string& host, std::int32_t port);
    std::vector<KnownHostEntry> Entries() const;

private:
    bool Store(const std::vector<KnownHostEntry>& entries) const;

    std::filesystem::path file_;
};

}  // namespace qm
