/*
 * Keeps the view's current and last-written record files, the pause, graph-reset and follow-live
 * flags and the play interval under one mutex. The controls set a start point and bump
 * generation_. NextFileToShow copies that state, walks the store with the lock released, and keeps
 * the walk's answer only if no new start point and no pause came meanwhile. PathForTimePoint maps
 * a clicked graph time to a file name beside the current file.
 */
#include "recording/ReplayNavigator.h"

#include <algorithm>
#include <string_view>

#include "recording/RecordPaths.h"
#include "recording/RecordStore.h"

namespace qm {

namespace fs = std::filesystem;

ReplayNavigator::ReplayNavigator(const RecordStore& store) : store_(store) {}

void ReplayNavigator::Play()
{
    std::lock_guard lock(mutex_);
    paused_ = false;
}

void ReplayNavigator::Pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

// The caller holds mutex_. The bump makes any walk in progress drop its answer.
void ReplayNavigator::StartFrom(const fs::path& file)
{
    current_ = file;
    graphReset_ = true;
    paused_ = false;
    ++generation_;
}

bool ReplayNavigator::Reset()
{
    std::lock_guard lock(mutex_);
    if (lastWritten_.empty()) return false;
    StartFrom(lastWritten_);
    return true;
}

void ReplayNavigator::OpenFile(const fs::path& file)
{
    std::lock_guard lock(mutex_);
    StartFrom(file);
    followLive_ = false;
    playInterval_ = kMaxPlayInterval;
}

void ReplayNavigator::FollowLive()
{
    std::lock_guard lock(mutex_);
    followLive_ = true;
}

// followLive_ acts once: the first record after Connect becomes the start point and clears the
// flag. Later records only update lastWritten_, which the walk falls back on when the current file
// has gone.
void ReplayNavigator::OnRecordWritten(const fs::path& finalPath)
{
    std::lock_guard lock(mutex_);
    lastWritten_ = finalPath;
    if (!followLive_) return;
    current_ = finalPath;
    graphReset_ = true;
    followLive_ = false;
    ++generation_;
}

NextFile ReplayNavigator::NextFileToShow()
{
    fs::path current;
    fs::path lastWritten;
    bool reset = false;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (paused_ || current_.empty()) return {};
        current = current_;
        lastWritten = lastWritten_;
        reset = graphReset_;
        generation = generation_;
    }
    // The walk touches the file system; the controls stay free meanwhile.
    fs::path next = store_.NextRecordFile(current, reset, lastWritten);

    std::lock_guard lock(mutex_);
    // If a control moved the start point or paused the view during the walk, nothing is shown and
    // the caller asks again.
    if (generation != generation_ || paused_) return {};
    NextFile result;
    if (graphReset_) {
        graphReset_ = false;
        result.clearGraphs = true;
    }
    // With no next file yet, current_ stays where it is, so the next call waits at the same file.
    if (!next.empty()) {
        current_ = next;
        result.file = std::move(next);
    }
    return result;
}

void ReplayNavigator::OnRecordReadFailed(const fs::path& file)
{
    std::lock_guard lock(mutex_);
    // A start point set while this file was being read wins. Otherwise, clearing current_ makes
    // NextFileToShow return nothing.
    if (current_ != file) return;
    current_.clear();
    ++generation_;
}

void ReplayNavigator::SetPlayInterval(int seconds)
{
    std::lock_guard lock(mutex_);
    playInterval_ = std::clamp(seconds, 0, kMaxPlayInterval);
}

int ReplayNavigator::PlayInterval() const
{
    std::lock_guard lock(mutex_);
    return playInterval_;
}

fs::path ReplayNavigator::CurrentRecordFile() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

fs::path ReplayNavigator::LastWrittenRecordFile() const
{
    std::lock_guard lock(mutex_);
    return lastWritten_;
}

bool ReplayNavigator::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

bool ReplayNavigator::GraphResetPending() const
{
    std::lock_guard lock(mutex_);
    return graphReset_;
}

bool ReplayNavigator::FollowingLive() const
{
    std::lock_guard lock(mutex_);
    return followLive_;
}

// ---------------------------------------------------------------------------------------

namespace {

bool IsDateText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

TimePointFile PathForTimePoint(const fs::path& currentRecordFile, std::time_t clicked, int timeZoneOffsetHours)
{
    const fs::path hourFolder = currentRecordFile.parent_path();
    if (hourFolder.empty() || !EndsWithNoCase(hourFolder.filename().native(), kHourFolderSuffix))
        return {{}, kRecordPathFormatInvalid};
    const fs::path dateFolder = hourFolder.parent_path();
    const std::string& dateText = dateFolder.native();
    // The date folder's path must end in eight digits or dashes, with at least one character
    // before them, matching the yy-mm-dd form.
    if (dateText.size() <= 8 || !IsDateText(std::string_view(dateText).substr(dateText.size() - 8)))
        return {{}, kRecordPathFormatInvalid};

    // An offset of -2 hours moves the clicked time back 7200 seconds before the name is formed.
    const std::time_t shown = clicked + static_cast<std::time_t>(timeZoneOffsetHours) * 3600;
    return {FormPollPaths(dateFolder.parent_path(), LocalRecordName(shown)).finalPath, {}};
}

}  // namespace qm
