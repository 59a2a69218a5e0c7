#pragma once
// The simulator's record of what its clients typed: one line per received line with the
// time, the connection and the CLI context it was typed in. Commands that would change a
// real unit are marked and counted, so tests can assert what a client sent.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm::fwsim {

enum class CommandImpact {
    ReadOnly,      // shows something
    ConfigChange,  // changes the unit's configuration (set, unset, no pager)
    Destructive,   // clears sessions or connections, deletes, reboots
    Secret,        // a password or token; logged masked
};

struct TranscriptEntry {
    int connection = 0;
    std::string context;  // the prompt or login question the line answered
    std::string line;     // masked for secrets
    CommandImpact impact = CommandImpact::ReadOnly;
};

class Transcript {
public:
    // path empty: entries are only kept in memory.
    explicit Transcript(const std::filesystem::path& path = {});
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // False when the file could not be opened.
    bool IsOpen() const { return path_.empty() || file_ != nullptr; }

    void Record(int connection, std::string_view context, std::string_view line, CommandImpact impact);
    // A free-form event line (connections opened and closed).
    void Note(int connection, std::string_view text);

    std::vector<TranscriptEntry> Entries() const;
    int DestructiveCount() const;
    int ConfigChangeCount() const;

private:
    void WriteLine(const std::string& text);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::vector<TranscriptEntry> entries_;
    int destructive_ = 0;
    int configChanges_ = 0;
};

}  // namespace qm::fwsim
