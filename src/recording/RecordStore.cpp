#include "recording/RecordStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "config/GlobalSettings.h"
#include "recording/StoreFiles.h"
#include "support/AppFolders.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// How far a clash may push a name before the poll is written under its own name anyway.
constexpr int kMaxNameMoves = 86400;

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string FileNameText(const fs::path& path)
{
    return path.filename().native();
}

// The folder a path's file is in, as the listing needs it ("." for a bare name).
fs::path ListingFolderOf(const fs::path& file)
{
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

fs::path FirewallFolderOf(const fs::path& recordFile)
{
    return recordFile.parent_path().parent_path().parent_path();
}

void RemoveIgnoringErrors(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Sorted listings of the few folders the walk touches, each kept while its folder's
// modification time stands. A listing taken within a moment of the folder's last change is
// not trusted (a second change in the same timestamp tick would go unseen) and is taken
// again on the next call.

namespace {

enum class ListingKind { RecordFiles, SubFolders };

// Names in listing order: case-insensitive, then by bytes so the order never depends on
// the order the file system returns them in.
struct FolderListing {
    std::vector<std::string> names;
    std::vector<std::string> keys;  // names in lower case, for ordering

    bool Empty() const { return names.empty(); }

    // Index of the first name that orders after name without regard to case (a name that
    // differs from it only in case is not after it).
    std::size_t FirstAfter(std::string_view name) const
    {
        const std::string key = LowerAscii(name);
        return static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
    }

    // Index of name itself (exact text), or names.size().
    std::size_t Find(std::string_view name) const
    {
        const std::string key = LowerAscii(name);
        auto at = std::lower_bound(keys.begin(), keys.end(), key);
        for (auto i = static_cast<std::size_t>(at - keys.begin()); i < keys.size() && keys[i] == key; ++i)
            if (names[i] == name) return i;
        return names.size();
    }
};

class DirectoryHandle {
public:
    explicit DirectoryHandle(const fs::path& folder) : dir_(::opendir(folder.c_str())) {}
    ~DirectoryHandle()
    {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    DIR* Get() const { return dir_; }

private:
    DIR* dir_;
};

bool EntryIsFolder(DIR* dir, const dirent& entry)
{
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    struct stat info {};
    return ::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

bool EntryIsFile(DIR* dir, const dirent& entry)
{
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
    struct stat info {};
    return ::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// One folder's record files ("*.qmr", any case) or sub-folders ("." and ".." excluded);
// empty when the folder cannot be listed.
FolderListing ListFolder(const fs::path& folder, ListingKind kind)
{
    DirectoryHandle handle(folder);
    if (handle.Get() == nullptr) return {};
    struct Entry {
        std::string key;
        std::string name;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(handle.Get())) {
        const std::string_view name = entry->d_name;
        if (kind == ListingKind::RecordFiles) {
            if (name.size() <= 4 || !EndsWithNoCase(name, kRecordExtension) || !EntryIsFile(handle.Get(), *entry))
                continue;
        } else {
            if (name == "." || name == ".." || !EntryIsFolder(handle.Get(), *entry)) continue;
        }
        entries.push_back({LowerAscii(name), std::string(name)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    FolderListing listing;
    listing.names.reserve(entries.size());
    listing.keys.reserve(entries.size());
    for (Entry& entry : entries) {
        listing.keys.push_back(std::move(entry.key));
        listing.names.push_back(std::move(entry.name));
    }
    return listing;
}

}  // namespace

class FolderListingCache {
public:
    struct Result {
        std::shared_ptr<const FolderListing> listing;
        bool fresh = false;  // listed by this call
    };

    Result Get(const fs::path& folder, ListingKind kind, bool forceRefresh = false)
    {
        std::error_code error;
        const fs::file_time_type modified = fs::last_write_time(folder, error);
        Slot* slot = Find(folder.native(), kind);
        if (error) {
            if (slot != nullptr) slot->listing.reset();
            return {std::make_shared<const FolderListing>(), true};
        }
        if (slot != nullptr && slot->listing && !forceRefresh && !slot->racy && slot->modified == modified) {
            slot->lastUse = ++useCounter_;
            return {slot->listing, false};
        }
        if (slot == nullptr) slot = &Claim(folder.native(), kind);
        slot->listing = std::make_shared<const FolderListing>(ListFolder(folder, kind));
        slot->modified = modified;
        const auto now = fs::file_time_type::clock::now();
        slot->racy = modified > now - kRacyWindow;
        slot->lastUse = ++useCounter_;
        return {slot->listing, true};
    }

private:
    static constexpr std::chrono::seconds kRacyWindow{2};
    static constexpr std::size_t kSlots = 8;

    struct Slot {
        std::string folder;
        ListingKind kind = ListingKind::RecordFiles;
        fs::file_time_type modified{};
        bool racy = false;
        std::uint64_t lastUse = 0;
        std::shared_ptr<const FolderListing> listing;
    };

    Slot* Find(const std::string& folder, ListingKind kind)
    {
        for (Slot& slot : slots_)
            if (slot.kind == kind && slot.folder == folder) return &slot;
        return nullptr;
    }

    Slot& Claim(const std::string& folder, ListingKind kind)
    {
        if (slots_.size() < kSlots) {
            slots_.emplace_back();
        } else {
            auto oldest = std::min_element(slots_.begin(), slots_.end(),
                                           [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
            std::iter_swap(oldest, slots_.end() - 1);
            slots_.back() = Slot{};
        }
        Slot& slot = slots_.back();
        slot.folder = folder;
        slot.kind = kind;
        return slot;
    }

    std::vector<Slot> slots_;
    std::uint64_t useCounter_ = 0;
};

// ---------------------------------------------------------------------------------------

RecordStoreSettings RecordStoreSettingsFrom(const GlobalSettings& settings)
{
    RecordStoreSettings store;
    store.root = settings.recordedDataLocation;
    store.maxFileCount = settings.maxFileCount;
    store.useProfileNameInPath = settings.useProfileNameInPath;
    store.autoExport = settings.autoExport;
    store.autoExportDelete = settings.autoExportDelete;
    return store;
}

RecordStore::RecordStore(RecordStoreSettings settings)
    : settings_(std::move(settings)),
      maxFileCount_(std::max<std::int32_t>(settings_.maxFileCount, 0)),
      listings_(std::make_unique<FolderListingCache>())
{
}

RecordStore::~RecordStore() = default;

void RecordStore::SetMaxFileCount(std::int32_t count)
{
    maxFileCount_.store(std::max<std::int32_t>(count, 0));
}

void RecordStore::SetLocation(const fs::path& root, bool useProfileNameInPath)
{
    std::lock_guard lock(mutex_);
    settings_.root = root;
    settings_.useProfileNameInPath = useProfileNameInPath;
}

void RecordStore::SetAutoExport(bool autoExport, bool autoExportDelete)
{
    std::lock_guard lock(mutex_);
    settings_.autoExport = autoExport;
    settings_.autoExportDelete = autoExportDelete;
}

bool RecordStore::AutoExportEnabled() const
{
    std::lock_guard lock(mutex_);
    return settings_.autoExport;
}

PollPaths RecordStore::PreparePollPaths(std::string_view address, std::string_view hostName,
                                        std::string_view profileName, std::time_t pollTime)
{
    std::lock_guard lock(mutex_);
    const fs::path firewallFolder =
        settings_.root / FirewallFolderName(address, hostName, profileName, settings_.useProfileNameInPath);

    const RecordName pollName = LocalRecordName(pollTime);
    RecordName name = pollName;
    // Names of one firewall folder only ever move forward, so the walk that follows the
    // newest file never waits behind a name that sorts before the one it shows.
    auto last = lastNameTime_.find(firewallFolder.native());
    if (last != lastNameTime_.end() && !(last->second < name)) name = last->second.Next();
    const PollPaths paths = FreePathsFrom(firewallFolder, name);
    if (!(paths.name == pollName)) {
        WriteDebug(LOG_GENERAL, "Record file name %s in use, poll recorded as %s",
                   FormPollPaths(firewallFolder, pollName).finalPath.c_str(), paths.finalPath.c_str());
    }

    const fs::path hourFolder = paths.finalPath.parent_path();
    EnsurePrivateFolder(hourFolder);  // a failure shows as the write's own failure
    if (hourFolder.native() != lastHourFolder_) {
        RemoveStaleTemporaryFiles(hourFolder);
        lastHourFolder_ = hourFolder.native();
    }
    return paths;
}

PollPaths RecordStore::NextFreePollPaths(const PollPaths& taken)
{
    std::lock_guard lock(mutex_);
    PollPaths paths = FreePathsFrom(taken.firewallFolder, taken.name.Next());
    paths.temporaryPath = taken.temporaryPath;
    WriteDebug(LOG_GENERAL, "Record file name %s taken meanwhile, poll recorded as %s", taken.finalPath.c_str(),
               paths.finalPath.c_str());
    return paths;
}

PollPaths RecordStore::FreePathsFrom(const fs::path& firewallFolder, RecordName name)
{
    PollPaths paths = FormPollPaths(firewallFolder, name);
    std::error_code error;
    for (int moves = 0; moves < kMaxNameMoves && fs::exists(paths.finalPath, error); ++moves)
        paths = FormPollPaths(firewallFolder, paths.name.Next());
    RecordName& last = lastNameTime_[firewallFolder.native()];
    if (last < paths.name) last = paths.name;
    return paths;
}

// Every writer holds its temporary file locked while it writes, so a file nobody holds is a
// leftover of a writer that crashed or was killed; another program's file being written
// stays.
void RecordStore::RemoveStaleTemporaryFiles(const fs::path& hourFolder)
{
    std::error_code error;
    for (fs::directory_iterator entry(hourFolder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        if (!EndsWithNoCase(path.filename().native(), kTemporaryExtension)) continue;
        std::error_code ignored;
        if (!entry->is_regular_file(ignored) || !IsAbandonedTemporaryFile(path)) continue;
        if (fs::remove(path, ignored)) WriteDebug(LOG_PROGRESS, "Removed unfinished record file %s", path.c_str());
    }
}

void RecordStore::ApplyRotation(const fs::path& finalPath)
{
    const std::int32_t maxCount = maxFileCount_.load();
    if (maxCount == 0) return;
    std::lock_guard lock(mutex_);
    runFiles_.push_back(finalPath);
    while (runFiles_.size() > static_cast<std::size_t>(maxCount)) DeleteOldestLocked();
}

void RecordStore::DeleteOldestRecordFile()
{
    std::lock_guard lock(mutex_);
    DeleteOldestLocked();
}

void RecordStore::DeleteOldestLocked()
{
    if (runFiles_.empty()) return;
    const fs::path oldest = std::move(runFiles_.front());
    runFiles_.pop_front();
    if (settings_.autoExport && settings_.autoExportDelete) {
        fs::path csv = oldest;
        RemoveIgnoringErrors(csv.replace_extension(kCsvExtension));
    }
    RemoveIgnoringErrors(oldest);
    WriteDebug(LOG_DETAIL, "Record file deleted: %s", oldest.c_str());

    if (!runFiles_.empty() && runFiles_.front().parent_path().native() == oldest.parent_path().native()) return;
    // Only folders left empty go; removing one that still holds anything fails harmlessly.
    const fs::path hourFolder = oldest.parent_path();
    const fs::path dateFolder = hourFolder.parent_path();
    const fs::path firewallFolder = dateFolder.parent_path();
    for (const fs::path& folder : {hourFolder, dateFolder, firewallFolder}) {
        std::error_code error;
        if (!folder.empty() && fs::is_directory(fs::symlink_status(folder, error))) fs::remove(folder, error);
    }
}

void RecordStore::DeleteRunFiles()
{
    std::lock_guard lock(mutex_);
    while (maxFileCount_.load() != 0 && !runFiles_.empty()) DeleteOldestLocked();
}

std::vector<fs::path> RecordStore::RunFiles() const
{
    std::lock_guard lock(mutex_);
    return {runFiles_.begin(), runFiles_.end()};
}

std::size_t RecordStore::RunFileCount() const
{
    std::lock_guard lock(mutex_);
    return runFiles_.size();
}

void RecordStore::NoteLastFileSize(std::uint64_t bytes)
{
    lastFileSize_.store(bytes > 0 ? bytes : kEmptyRecordFileSize);
}

// ---------------------------------------------------------------------------------------

fs::path RecordStore::NextRecordFile(const fs::path& current, bool reset, const fs::path& lastWritten) const
{
    if (reset) return current;
    if (current.empty()) return {};

    std::lock_guard lock(cacheMutex_);
    const fs::path folder = ListingFolderOf(current);
    const std::string fileName = FileNameText(current);

    // Within the file's own folder.
    auto files = listings_->Get(folder, ListingKind::RecordFiles);
    std::size_t at = files.listing->Find(fileName);
    if (at == files.listing->names.size() && !files.fresh) {
        files = listings_->Get(folder, ListingKind::RecordFiles, true);
        at = files.listing->Find(fileName);
    }
    const FolderListing& inFolder = *files.listing;
    const bool found = at < inFolder.names.size();
    if (found) {
        if (at + 1 < inFolder.names.size()) return current.parent_path() / inFolder.names[at + 1];
    } else {
        for (std::size_t i = inFolder.FirstAfter(fileName); i < inFolder.names.size(); ++i)
            if (inFolder.names[i].size() == fileName.size()) return current.parent_path() / inFolder.names[i];
    }

    // The file shown was deleted (rotation): on to the newest data of the same unit.
    if (!found && maxFileCount_.load() != 0 && !lastWritten.empty() &&
        FirewallFolderOf(lastWritten).native() == FirewallFolderOf(current).native()) {
        return lastWritten;
    }

    // The first record file among the listed sub-folders from index first on that are hour
    // folders of the store's own.
    const std::string hourName = FileNameText(folder);
    auto firstFileFrom = [&](const fs::path& parent, const FolderListing& subFolders, std::size_t first) -> fs::path {
        for (std::size_t i = first; i < subFolders.names.size(); ++i) {
            if (!IsHourFolderName(subFolders.names[i])) continue;
            const fs::path candidate = parent / subFolders.names[i];
            auto inCandidate = listings_->Get(candidate, ListingKind::RecordFiles);
            if (!inCandidate.listing->Empty()) return candidate / inCandidate.listing->names.front();
        }
        return {};
    };

    // The following hour folders of the same day.
    const fs::path dateFolder = folder.parent_path();
    if (IsHourFolderName(hourName) && !dateFolder.empty()) {
        auto hours = listings_->Get(dateFolder, ListingKind::SubFolders);
        fs::path next = firstFileFrom(dateFolder, *hours.listing, hours.listing->FirstAfter(hourName));
        if (!next.empty()) return next;
    }

    // The following days of the same unit.
    const std::string dateName = FileNameText(dateFolder);
    const fs::path firewallFolder = dateFolder.parent_path();
    if (!IsDateFolderName(dateName) || firewallFolder.empty()) return {};
    auto days = listings_->Get(firewallFolder, ListingKind::SubFolders);
    const FolderListing& dayListing = *days.listing;
    for (std::size_t i = dayListing.FirstAfter(dateName); i < dayListing.names.size(); ++i) {
        if (!IsDateFolderName(dayListing.names[i])) continue;
        const fs::path day = firewallFolder / dayListing.names[i];
        auto hours = listings_->Get(day, ListingKind::SubFolders);
        fs::path next = firstFileFrom(day, *hours.listing, 0);
        if (!next.empty()) return next;
    }
    return {};
}

}  // namespace qm
