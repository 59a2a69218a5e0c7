/*
 * Keeps the simulator's transcript in memory and, when a path was given, appends it to a file.
 * Record stores a structured entry, updates the destructive and config-change counters and writes
 * a line; Note writes a free-form line only. One mutex guards the file, the entries and the
 * counters. The destructor appends a summary line with both counts.
 */
#include "server/Transcript.h"

#include <chrono>
#include <ctime>

#include "support/HarrowUtils.h"

namespace qm::fwsim {
namespace {

// "2024-03-04T10:00:00.123Z"
std::string TimestampNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Keeps only the sub-second part; for example, 12345 ms since the epoch gives 345.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // gmtime_r is the reentrant form, so concurrent callers do not share a static result buffer.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string_view ImpactMark(CommandImpact impact)
{
    switch (impact) {
    case CommandImpact::ConfigChange: return " [CONFIG-CHANGE]";
    case CommandImpact::Destructive: return " [DESTRUCTIVE]";
    default: return "";
    }
}

// Control characters would break the one-line-per-entry layout.
std::string Printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become \xNN, so a tab becomes \x09; bytes above 0x7f pass
        // through unchanged.
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Transcript::Transcript(const std::filesystem::path& path) : path_(path)
{
    // If the open fails, file_ stays null; IsOpen reports this and WriteLine skips writing.
    if (!path_.empty()) file_.reset(std::fopen(path_.c_str(), "a"));
}

Transcript::~Transcript()
{
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fprintf(file_.get(), "%s summary destructive=%d config-changes=%d\n", TimestampNow().c_str(),
                     destructive_, configChanges_);
    }
}

void Transcript::WriteLine(const std::string& text)
{
    // Callers hold mutex_ when they call this; it does not lock by itself.
    if (!file_) return;
    std::fputs(text.c_str(), file_.get());
    std::fputc('\n', file_.get());
    // Flushed after each line so the file stays current while the simulator runs.
    std::fflush(file_.get());
}

void Transcript::Record(int connection, std::string_view context, std::string_view line, CommandImpact impact)
{
    // Escaping happens before the lock is taken. A Secret's text is replaced entirely, so it
    // reaches neither the file nor the entries.
    TranscriptEntry entry{connection, Printable(context),
                          impact == CommandImpact::Secret ? std::string(kMaskedSecret) : Printable(line), impact};
    std::lock_guard lock(mutex_);
    if (impact == CommandImpact::Destructive) ++destructive_;
    if (impact == CommandImpact::ConfigChange) ++configChanges_;
    WriteLine(TimestampNow() + " conn=" + std::to_string(connection) + " context=\"" + entry.context + "\" line=\"" +
              entry.line + "\"" + std::string(ImpactMark(impact)));
    entries_.push_back(std::move(entry));
}

void Transcript::Note(int connection, std::string_view text)
{
    std::lock_guard lock(mutex_);
    WriteLine(TimestampNow() + " conn=" + std::to_string(connection) + " " + Printable(text));
}

std::vector<TranscriptEntry> Transcript::Entries() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can use it after the lock is released.
    return entries_;
}

int Transcript::DestructiveCount() const
{
    std::lock_guard lock(mutex_);
    return destructive_;
}

int Transcript::ConfigChangeCount() const
{
    std::lock_guard lock(mutex_);
    return configChanges_;
}

}  // namespace qm::fwsim
