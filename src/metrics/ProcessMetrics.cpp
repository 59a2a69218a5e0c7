/*
 * Reads /proc/self/stat, /proc/stat, the /proc/self/fd listing and the open-file limit afresh at
 * each Collect, and turns each value it can read into a family with one sample. StatFields splits
 * the stat line after the command name and gives out fields by their proc(5) number. BootTime
 * supplies the boot moment that turns a start tick count into an epoch time, and Add wraps one
 * value as a counter or a gauge. A value that cannot be read drops its own series, not the whole
 * scrape.
 */
#include "metrics/ProcessMetrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace qm {

namespace {

using prometheus::MetricFamily;
using prometheus::MetricType;

std::string ReadProcFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, which StatFields and BootTime read as
    // having no fields.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of /proc/self/stat after the command name, numbered as proc(5) numbers them
// (the state is field 3).
class StatFields {
public:
    explicit StatFields(const std::string& text)
    {
        // The command name may hold blanks and parentheses; it ends at the last ')'.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) return;
        std::istringstream rest(text.substr(close + 1));
        for (std::string field; rest >> field;) fields_.push_back(field);
    }
    // Fields 1 and 2 (the pid and the command name) are cut off by the constructor, so field n
    // sits at fields_[n - 3]; for example, field 14 is fields_[11].
    std::optional<std::uint64_t> Number(std::size_t field) const
    {
        if (field < 3 || field - 3 >= fields_.size()) return std::nullopt;
        const std::string& text = fields_[field - 3];
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Only text that is wholly an unsigned decimal counts, so "12abc" or a negative value
        // gives nothing rather than a partial number.
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }

private:
    std::vector<std::string> fields_;
};

std::optional<std::uint64_t> BootTime()
{
    std::istringstream lines(ReadProcFile("/proc/stat"));
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 matches only lines that start with "btime ".
        if (line.rfind("btime ", 0) != 0) continue;
        std::uint64_t value = 0;
        const char* begin = line.data() + 6;
        if (std::from_chars(begin, line.data() + line.size(), value).ec == std::errc()) return value;
    }
    return std::nullopt;
}

void Add(std::vector<MetricFamily>& families, const char* name, const char* help, MetricType type, double value)
{
    MetricFamily family{name, help, type, {}};
    family.metric.emplace_back();
    if (type == MetricType::Counter) family.metric.back().counter.value = value;
    else family.metric.back().gauge.value = value;
    families.push_back(std::move(family));
}

}  // namespace

std::vector<MetricFamily> ProcessMetrics::Collect() const
{
    std::vector<MetricFamily> families;
    const StatFields stat(ReadProcFile("/proc/self/stat"));
    // sysconf returns -1 when it fails, so every use of ticks is guarded by ticks > 0 before it
    // divides.
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto userTicks = stat.Number(14);
    const auto systemTicks = stat.Number(15);
    // Fields 14 and 15 are user and system ticks; for example, 250 + 50 ticks at 100 ticks per
    // second give 3.0 seconds.
    if (userTicks && systemTicks && ticks > 0)
        Add(families, "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
            MetricType::Counter, static_cast<double>(*userTicks + *systemTicks) / ticks);
    if (const auto threads = stat.Number(20))
        Add(families, "process_threads", "Number of OS threads in the process.", MetricType::Gauge,
            static_cast<double>(*threads));
    const auto startTicks = stat.Number(22);
    const auto bootTime = BootTime();
    // Field 22 counts ticks since boot, so with btime 1000 and 5000 ticks at 100 per second the
    // start is 1050.
    if (startTicks && bootTime && ticks > 0)
        Add(families, "process_start_time_seconds", "Start time of the process since unix epoch in seconds.",
            MetricType::Gauge, static_cast<double>(*bootTime) + static_cast<double>(*startTicks) / ticks);
    if (const auto virtualBytes = stat.Number(23))
        Add(families, "process_virtual_memory_bytes", "Virtual memory size in bytes.", MetricType::Gauge,
            static_cast<double>(*virtualBytes));
    // Field 24 counts resident pages, which are turned into bytes through the page size.
    if (const auto residentPages = stat.Number(24))
        Add(families, "process_resident_memory_bytes", "Resident memory size in bytes.", MetricType::Gauge,
            static_cast<double>(*residentPages) * static_cast<double>(::sysconf(_SC_PAGESIZE)));

    std::error_code error;
    std::size_t openFiles = 0;
    // The error_code overloads end the count on an unreadable directory instead of throwing, and
    // any error drops the series.
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error))
        ++openFiles;
    // The listing itself held one descriptor open while it counted.
    if (!error && openFiles > 0)
        Add(families, "process_open_fds", "Number of open file descriptors.", MetricType::Gauge,
            static_cast<double>(openFiles - 1));
    rlimit limit{};
    // An unlimited soft limit has no number to report, so that series is left out.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        Add(families, "process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
            static_cast<double>(limit.rlim_cur));
    return families;
}

}  // namespace qm
