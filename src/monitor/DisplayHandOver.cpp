/*
 * Four flags under one mutex decide who may run. loading_ and building_ mark claimed work, wanted_
 * marks a build asked for, and held_ stops builds while the monitor is stopped. A loader brackets
 * its work with BeginLoad and EndLoad, and the display thread brackets its work with TakeBuild and
 * EndBuild. The two predicates keep a load and a build from ever overlapping, and every change of
 * a flag wakes all waiters through changed_.
 */
#include "monitor/DisplayHandOver.h"

#include <utility>

namespace qm {

DisplayHandOver::DisplayHandOver(SessionFilterRecord filter)
    : shown_(std::make_shared<const ShownRecord>()),
      filter_(std::make_shared<const SessionFilterRecord>(std::move(filter)))
{
}

void DisplayHandOver::SetFilter(SessionFilterRecord filter)
{
    auto shared = std::make_shared<const SessionFilterRecord>(std::move(filter));
    {
        std::lock_guard lock(mutex_);
        filter_ = std::move(shared);
        wanted_ = true;
    }
    changed_.notify_all();
}

std::shared_ptr<const SessionFilterRecord> DisplayHandOver::Filter() const
{
    std::lock_guard lock(mutex_);
    return filter_;
}

void DisplayHandOver::SetMonitorEndpoint(MonitorEndpoint endpoint)
{
    std::lock_guard lock(mutex_);
    endpoint_ = endpoint;
}

MonitorEndpoint DisplayHandOver::Endpoint() const
{
    std::lock_guard lock(mutex_);
    return endpoint_;
}

void DisplayHandOver::RequestBuild()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_all();
}

void DisplayHandOver::HoldBuilds(bool held)
{
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

bool DisplayHandOver::LoadMayStart() const
{
    // A build wanted while builds are held would keep every load waiting until a Connect.
    return !loading_ && !building_ && !(wanted_ && !held_);
}

bool DisplayHandOver::BuildMayStart() const
{
    return wanted_ && !held_ && !loading_ && !building_;
}

bool DisplayHandOver::BeginLoad(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // A stop request ends the wait whatever the state: the wait reports the state, not the stop.
    if (!changed_.wait(lock, stop, [this] { return LoadMayStart(); }) || stop.stop_requested()) return false;
    loading_ = true;
    return true;
}

void DisplayHandOver::EndLoad(std::shared_ptr<const ShownRecord> loaded, bool buildWanted)
{
    {
        std::lock_guard lock(mutex_);
        // A null record leaves the one shown in place, but buildWanted still counts; wanted_ is
        // cleared only by TakeBuild.
        if (loaded) shown_ = std::move(loaded);
        wanted_ = wanted_ || buildWanted;
        loading_ = false;
    }
    changed_.notify_all();
}

std::shared_ptr<const ShownRecord> DisplayHandOver::ReleaseShownLocked()
{
    // Nothing is released when the sessions are gone already, no record is loaded, or it has no
    // sessions; the caller then frees nothing.
    if (shown_->sessionsReleased || !shown_->snapshot || shown_->snapshot->sessions.empty()) return nullptr;
    std::shared_ptr<const ShownRecord> before = std::move(shown_);
    // The copy keeps the identity, lines, busiest ports and totals; only the snapshot is swapped
    // for a header-only one.
    auto released = std::make_shared<ShownRecord>(*before);
    auto headerOnly = std::make_shared<RecordSnapshot>();
    headerOnly->file = before->snapshot->file;
    headerOnly->header = before->snapshot->header;
    released->snapshot = std::move(headerOnly);
    released->sessionsReleased = true;
    shown_ = std::move(released);
    return before;
}

std::shared_ptr<const ShownRecord> DisplayHandOver::ReleaseShownSessions()
{
    std::shared_ptr<const ShownRecord> before;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    // Outside a claimed load nothing is released and the record shown is returned as it stands.
    if (loading_) before = ReleaseShownLocked();
    return shown_;
}

std::optional<DisplayHandOver::Build> DisplayHandOver::TakeBuild(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return BuildMayStart(); }) || stop.stop_requested()) return std::nullopt;
    building_ = true;
    // Clearing wanted_ here means a request made during the build sets it again, so EndBuild lets
    // another build run afterwards.
    wanted_ = false;
    return Build{shown_, filter_, endpoint_};
}

void DisplayHandOver::EndBuild(bool releaseShown)
{
    std::shared_ptr<const ShownRecord> before;  // freed once the lock is let go
    {
        std::lock_guard lock(mutex_);
        if (releaseShown) before = ReleaseShownLocked();
        building_ = false;
    }
    changed_.notify_all();
}

bool DisplayHandOver::Busy() const
{
    std::lock_guard lock(mutex_);
    return loading_ || building_;
}

std::int32_t DisplayHandOver::RequestCode() const
{
    std::lock_guard lock(mutex_);
    if (loading_) return 1;
    // For example, a running build with another request queued reads 3, and the same build with
    // none queued reads 2.
    if (building_) return wanted_ ? 3 : 2;
    return wanted_ ? 2 : 0;
}

}  // namespace qm
