// One step of the record walk over a store of 20,000 record files (the largest maximum file
// count), against the cost of listing one hour folder with std::filesystem.
//
// The store: 28 hour folders over two days, 714 or 715 files each, five seconds apart.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "recording/RecordPaths.h"
#include "recording/RecordStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 20000;
constexpr int kHourFolders = 28;

// 9 December 2026 at the given time, in wall-clock seconds as the store names files.
qm::CivilSeconds December9(int hour, int minute)
{
    std::tm fields{};
    fields.tm_year = 126;
    fields.tm_mon = 11;
    fields.tm_mday = 9;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return qm::CivilSecondsOf(fields);
}

class BenchStore {
public:
    BenchStore()
    {
        root_ = fs::temp_directory_path() / ("qm-next-record-bench-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        firewall_ = root_ / "10.0.0.1 FW1";
        // Day one 10:00 to day two 13:59.
        const qm::CivilSeconds start = December9(10, 0);
        for (int hour = 0; hour < kHourFolders; ++hour) {
            const int inThisHour = kFileCount / kHourFolders + (hour < kFileCount % kHourFolders ? 1 : 0);
            const qm::CivilSeconds hourStart = start + hour * 3600;
            fs::create_directories(qm::HourFolderPath(firewall_, hourStart));
            for (int i = 0; i < inThisHour; ++i)
                std::ofstream(qm::FormPollPaths(firewall_, hourStart + 5 * i).finalPath) << "record";
            hours_.push_back(qm::HourFolderPath(firewall_, hourStart));
            files_.push_back(qm::FormPollPaths(firewall_, hourStart).finalPath);
        }
        // Old folder times: a listing taken now is trusted until the folder changes.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::path& hour : hours_) {
            fs::last_write_time(hour, old);
            fs::last_write_time(hour.parent_path(), old);
        }
        fs::last_write_time(firewall_, old);
    }
    ~BenchStore()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& Root() const { return root_; }
    const fs::path& Hour(int index) const { return hours_[index]; }
    // The first file of an hour folder.
    const fs::path& FirstFile(int index) const { return files_[index]; }
    // A file in the middle of an hour folder.
    fs::path MiddleFile(int index) const
    {
        return qm::FormPollPaths(firewall_, December9(10, 30) + index * 3600).finalPath;
    }

private:
    fs::path root_;
    fs::path firewall_;
    std::vector<fs::path> hours_;
    std::vector<fs::path> files_;
};

BenchStore& Store()
{
    static BenchStore store;
    return store;
}

qm::RecordStore MakeRecordStore()
{
    qm::RecordStoreSettings settings;
    settings.root = Store().Root();
    settings.maxFileCount = kFileCount;
    return qm::RecordStore(settings);
}

// The yardstick: listing one hour folder of 715 files.
void BM_ListHourFolderWithDirectoryIterator(benchmark::State& state)
{
    const fs::path& hour = Store().Hour(5);
    for (auto _ : state) {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(hour)) entries.push_back(entry.path());
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_ListHourFolderWithDirectoryIterator)->Unit(benchmark::kMicrosecond);

// Replaying: the hour folder's listing is cached.
void BM_NextRecordFileCached(benchmark::State& state)
{
    qm::RecordStore store = MakeRecordStore();
    const fs::path current = Store().MiddleFile(5);
    for (auto _ : state) benchmark::DoNotOptimize(store.NextRecordFile(current, false, {}));
}
BENCHMARK(BM_NextRecordFileCached)->Unit(benchmark::kMicrosecond);

// Following live: a new file changed the folder, so the step lists it again.
void BM_NextRecordFileAfterNewFile(benchmark::State& state)
{
    qm::RecordStore store = MakeRecordStore();
    const fs::path& hour = Store().Hour(5);
    const fs::path current = Store().MiddleFile(5);
    const auto base = fs::last_write_time(hour);
    std::int64_t change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::last_write_time(hour, base + std::chrono::seconds(++change));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.NextRecordFile(current, false, {}));
    }
    fs::last_write_time(hour, base);
}
BENCHMARK(BM_NextRecordFileAfterNewFile)->Unit(benchmark::kMicrosecond);

// Waiting at the newest file: nothing follows in its hour, day or unit.
void BM_NextRecordFileWaitingAtNewest(benchmark::State& state)
{
    qm::RecordStore store = MakeRecordStore();
    fs::path newest;
    fs::path next = Store().FirstFile(kHourFolders - 1);
    for (; !next.empty(); next = store.NextRecordFile(next, false, {})) newest = next;
    for (auto _ : state) benchmark::DoNotOptimize(store.NextRecordFile(newest, false, {}));
}
BENCHMARK(BM_NextRecordFileWaitingAtNewest)->Unit(benchmark::kMicrosecond);

// Every step of a replay through all 20,000 files (each hour folder listed once).
void BM_WalkWholeStore(benchmark::State& state)
{
    std::int64_t steps = 0;
    for (auto _ : state) {
        qm::RecordStore store = MakeRecordStore();
        for (fs::path next = Store().FirstFile(0); !next.empty(); next = store.NextRecordFile(next, false, {}))
            ++steps;
    }
    state.SetItemsProcessed(steps);
    state.counters["files"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WalkWholeStore)->Unit(benchmark::kMillisecond);

}  // namespace
