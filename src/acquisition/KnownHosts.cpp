#include "acquisition/KnownHosts.h"

#include "support/AppFolders.h"
#include "support/HarrowUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qm {

KnownHosts::KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path KnownHosts::DefaultFile() { return DefaultDataFolder() / kKnownHostsFileName; }

std::string KnownHosts::EntryName(const std::string& host, std::int32_t port)
{
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";
    return name + ":" + std::to_string(port);
}

std::vector<KnownHostEntry> KnownHosts::Entries() const
{
    std::vector<KnownHostEntry> entries;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        KnownHostEntry entry;
        if (!(fields >> entry.hostAndPort) || entry.hostAndPort.front() == '#') continue;
        if (!(fields >> entry.key.type >> entry.key.fingerprint)) continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

HostKeyCheck KnownHosts::Check(const std::string& host, std::int32_t port, const HostKey& offered) const
{
    const std::string name = EntryName(host, port);
    for (auto& entry : Entries()) {
        if (entry.hostAndPort != name) continue;
        const bool same = entry.key.type == offered.type && entry.key.fingerprint == offered.fingerprint;
        return {same ? HostKeyVerdict::Match : HostKeyVerdict::Changed, std::move(entry.key)};
    }
    return {};
}

bool KnownHosts::Remember(const std::string& host, std::int32_t port, const HostKey& key)
{
    const std::string name = EntryName(host, port);
    auto entries = Entries();
    std::erase_if(entries, [&](const KnownHostEntry& entry) { return entry.hostAndPort == name; });
    entries.push_back({name, key});
    return Store(entries);
}

bool KnownHosts::Forget(const std::string& host, std::int32_t port)
{
    const std::string name = EntryName(host, port);
    auto entries = Entries();
    const auto removed = std::erase_if(entries, [&](const KnownHostEntry& entry) { return entry.hostAndPort == name; });
    return removed > 0 && Store(entries);
}

// Written to a private temporary file and renamed over the old one, so a crash or a
// second process never leaves half a file.
bool KnownHosts::Store(const std::vector<KnownHostEntry>& entries) const
{
    if (file_.has_parent_path() && !EnsurePrivateFolder(file_.parent_path())) return false;
    std::string text = "# SSH host keys accepted by Quillmarten: host:port key-type fingerprint\n";
    for (const auto& entry : entries)
        text += entry.hostAndPort + " " + entry.key.type + " " + entry.key.fingerprint + "\n";

    const std::filesystem::path temporary = file_.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        WriteDebug(LOG_GENERAL, "KnownHosts::Store() cannot create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        WriteDebug(LOG_GENERAL, "KnownHosts::Store() cannot write %s: %s", file_.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qm
