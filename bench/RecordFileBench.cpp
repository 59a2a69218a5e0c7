// Writing and reading a record file of a million sessions (about 216 MB), next to copying
// the same file with cp and with std::filesystem::copy_file as the reference for plain I/O.
// The writer syncs the file before it closes it; "cp + sync" is the like-for-like copy.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "recording/RecordFileReader.h"
#include "recording/RecordFileWriter.h"

namespace {

// The record count for every write, read and copy here; MillionFileBytes multiplies it by the
// fixed record size.
constexpr std::size_t kSessions = 1'000'000;

// A folder of this run in the temporary directory, removed at exit.
class BenchFolder {
public:
    // The process id in the name gives two runs at the same time separate folders.
    BenchFolder()
        : path_(std::filesystem::temp_directory_path() / ("qm-record-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        // The error_code overload does not throw, so a removal that fails at exit leaves the
        // folder behind instead of ending the process from a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // Joins a file name under the folder, so callers write Folder() / "name" as they would with
    // paths.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

const BenchFolder& Folder()
{
    // Made on first use and destroyed at program exit, which removes the folder and every file the
    // benchmarks left in it.
    static const BenchFolder folder;
    return folder;
}

qm::RecordHeader Header()
{
    qm::RecordHeader header;
    header.build = "0789";
    header.firmware = "v6.4.9";
    header.model = "FGT600E";
    header.serial = "FG6H0E0000000001";
    header.configuredAddress = "fw.example.net";
    header.hostName = "FW1";
    header.pollTime = 1765500000;
    header.monitorAddress = "192.0.2.1";
    header.monitorPort = 22;
    return header;
}

// Varied sessions from a fixed seed, so every run writes the same file.
qm::SessionRecord SessionFor(std::mt19937& random)
{
    // Default-constructed, the distribution spans the whole range from 0 to 4294967295.
    std::uniform_int_distribution<std::uint32_t> any32;
    std::uniform_int_distribution<std::int32_t> port(1, 65535);
    qm::SessionRecord s{};
    const std::uint32_t src = any32(random);
    const std::uint32_t dst = any32(random);
    // The addresses their texts name ("n.10.20.m", "n.30.40.m"), as a parse would store them.
    s.srcAddr = *qm::ParseIpAddress(std::to_string(src & 0xFF) + ".10.20." + std::to_string(src >> 24));
    s.dstAddr = *qm::ParseIpAddress(std::to_string(dst & 0xFF) + ".30.40." + std::to_string(dst >> 24));
    s.srcPort = port(random);
    s.dstPort = port(random);
    s.protocol = 6;
    s.bytesOut = any32(random);
    // Shifted in 64 bits, so values run up to 2^40 - 256, past what 32 bits hold.
    s.bytesIn = static_cast<std::uint64_t>(any32(random)) << 8;
    // Masked to 0 to 65535.
    s.rateOut = any32(random) & 0xFFFF;
    s.rateIn = any32(random) & 0xFFFF;
    s.sessionKey = any32(random);
    s.seenThisPoll = 1;
    s.pollsSeen = 3;
    s.firstSeen = 1765499000;
    s.direction = qm::kDirectionOutbound;
    return s;
}

// The sessions every write uses, made once so the timings are of the writer alone.
const std::vector<qm::SessionRecord>& MillionSessions()
{
    static const std::vector<qm::SessionRecord> sessions = [] {
        // The mt19937 sequence is fixed by the standard, so seed 4242 yields the same million
        // records on every run and platform.
        std::mt19937 random(4242);
        std::vector<qm::SessionRecord> made;
        // Reserving first keeps the vector from regrowing and copying records while it fills.
        made.reserve(kSessions);
        for (std::size_t i = 0; i < kSessions; ++i) made.push_back(SessionFor(random));
        return made;
    }();
    return sessions;
}

// The default buffer size comes from a default RecordWriteOptions, so a call without a size writes
// as the writer normally would.
bool WriteMillionSessions(const std::filesystem::path& path, std::size_t bufferSize = qm::RecordWriteOptions{}.bufferSize)
{
    qm::RecordWriteOptions options;
    options.bufferSize = bufferSize;
    qm::RecordFileWriter writer;
    if (!writer.Open(path, Header(), options)) return false;
    for (const qm::SessionRecord& session : MillionSessions()) writer.Add(session);
    // The result of Close is returned, so a failure while flushing or syncing at close counts as a
    // failed write.
    return writer.Close();
}

// The million-session file the read and copy benchmarks use, written once.
const std::filesystem::path& MillionSessionFile()
{
    static const std::filesystem::path path = [] {
        const auto file = Folder() / "million.qmr";
        // Without this file the read and copy benchmarks have nothing to measure, so a failed
        // write stops the run.
        if (!WriteMillionSessions(file)) std::abort();
        return file;
    }();
    return path;
}

std::int64_t MillionFileBytes()
{
    // The expected file size, the header plus one fixed-size record per session; it sets the byte
    // rate and is not read back from disk.
    return static_cast<std::int64_t>(qm::kHeaderSize + qm::kSessionRecordSize * kSessions);
}

void BM_WriteMillionSessionRecord(benchmark::State& state)
{
    const auto path = Folder() / "written.tmp";
    // Builds the shared records before the loop, so their creation stays out of the timing.
    MillionSessions();
    for (auto _ : state) {
        // The argument is in KiB and the shift turns it into bytes: 256 gives 262144.
        if (!WriteMillionSessions(path, static_cast<std::size_t>(state.range(0)) << 10)) {
            state.SkipWithError("writing failed");
            return;
        }
    }
    // Iterations times file size lets the library report throughput.
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
    std::filesystem::remove(path);
}
// The argument is the write buffer in KiB.
BENCHMARK(BM_WriteMillionSessionRecord)->Arg(256)->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadMillionSessionRecord(benchmark::State& state)
{
    // The first call may write the file, and it does so here, outside the timed loop.
    const auto& path = MillionSessionFile();
    std::size_t sessions = 0;
    for (auto _ : state) {
        const qm::RecordFileContents contents = qm::ReadRecordFile(path);
        if (!contents.ok) {
            state.SkipWithError("reading failed");
            return;
        }
        // Only the count from the last iteration is reported.
        sessions = contents.sessions.size();
        benchmark::DoNotOptimize(contents.sessions.data());
    }
    state.counters["sessions"] = static_cast<double>(sessions);
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
}
BENCHMARK(BM_ReadMillionSessionRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same without the file system: decoding alone.
void BM_DecodeMillionSessionRecordInMemory(benchmark::State& state)
{
    std::ifstream in(MillionSessionFile(), std::ios::binary);
    // The whole file is read into memory once, before the loop, so each iteration decodes the same
    // bytes.
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    for (auto _ : state) {
        const qm::RecordFileContents contents = qm::ReadRecordBytes(bytes, "memory");
        benchmark::DoNotOptimize(contents.sessions.data());
    }
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
}
BENCHMARK(BM_DecodeMillionSessionRecordInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void RunCommand(benchmark::State& state, const std::string& command)
{
    // A nonzero status from the shell marks the benchmark as skipped with the failing command in
    // its message.
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_CopyWithCp(benchmark::State& state)
{
    const auto& source = MillionSessionFile();
    const auto target = Folder() / "copy-cp.qmr";
    // The paths sit in single quotes so spaces in the temporary directory survive the shell.
    for (auto _ : state) RunCommand(state, "cp '" + source.string() + "' '" + target.string() + "'");
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
    std::filesystem::remove(target);
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyWithCpAndSync(benchmark::State& state)
{
    const auto& source = MillionSessionFile();
    const auto target = Folder() / "copy-cp-sync.qmr";
    for (auto _ : state)
        RunCommand(state, "cp '" + source.string() + "' '" + target.string() + "' && sync '" + target.string() + "'");
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
    std::filesystem::remove(target);
}
BENCHMARK(BM_CopyWithCpAndSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyWithCopyFile(benchmark::State& state)
{
    const auto& source = MillionSessionFile();
    const auto target = Folder() / "copy-file.qmr";
    for (auto _ : state) {
        std::error_code error;
        // Overwriting is required because the target exists after the first iteration; the
        // error_code overload turns a failure into a skip instead of an exception.
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
        if (error) state.SkipWithError(error.message().c_str());
    }
    state.SetBytesProcessed(state.iterations() * MillionFileBytes());
    // The copy is removed after the loop, so it is made and timed on every iteration.
    std::filesystem::remove(target);
}
BENCHMARK(BM_CopyWithCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
