#include "session/ParsedSessionPipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace qm {

namespace {

// Sessions per batch: enough that handing a batch over costs next to nothing per session,
// few enough that the batches in flight stay in the processor's cache.
constexpr std::size_t kBatchSize = 1024;
constexpr std::size_t kBatches = 4;

// Thrown into the parse when tracking has given up, to end it.
struct ParseAbandoned {};

}  // namespace

// The batches and who holds them: free ones wait for the parse, full ones for tracking.
// With a track function given, full batches are tracked as they are handed over instead,
// on the thread that runs the parse.
class ParsedSessionBatches {
public:
    explicit ParsedSessionBatches(const std::function<void(std::span<ParsedSession>)>* trackInline)
        : trackInline_(trackInline)
    {
        // A batch grows to its size once and is reused from then on; the parse that takes
        // turns with tracking needs one only.
        for (auto& batch : batches_) free_.push_back(&batch);
    }

    // Parse side.
    ParsedSessionSink MakeSink() { return ParsedSessionSink(*this); }

    // Hands over the sink's part-filled batch, at the parse's end.
    void Flush(ParsedSessionSink& sink)
    {
        if (sink.batch_ == nullptr) return;
        std::vector<ParsedSession>* batch = sink.batch_;
        sink.batch_ = nullptr;
        HandOver(batch);
    }

    std::vector<ParsedSession>* TakeFree()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || abandoned_; });
        if (abandoned_) throw ParseAbandoned{};
        std::vector<ParsedSession>* batch = free_.back();
        free_.pop_back();
        return batch;
    }

    void HandOver(std::vector<ParsedSession>* batch)
    {
        if (trackInline_ != nullptr) {
            (*trackInline_)(std::span<ParsedSession>(*batch));
            batch->clear();
            free_.push_back(batch);
            return;
        }
        std::lock_guard lock(mutex_);
        ready_.push_back(batch);
        changed_.notify_all();
    }

    void FinishParse()
    {
        std::lock_guard lock(mutex_);
        parseDone_ = true;
        changed_.notify_all();
    }

    // Tracking side: the next full batch, or nullptr once the parse has ended and every
    // batch it handed over was taken. The batch taken before goes back to the parse.
    std::vector<ParsedSession>* NextFull()
    {
        std::unique_lock lock(mutex_);
        if (lent_ != nullptr) {
            lent_->clear();
            free_.push_back(lent_);
            lent_ = nullptr;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return !ready_.empty() || parseDone_; });
        if (ready_.empty()) return nullptr;
        lent_ = ready_.front();
        ready_.pop_front();
        return lent_;
    }

    void Abandon()
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

private:
    const std::function<void(std::span<ParsedSession>)>* trackInline_;
    std::vector<ParsedSession> batches_[kBatches];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<ParsedSession>*> free_;
    std::deque<std::vector<ParsedSession>*> ready_;
    std::vector<ParsedSession>* lent_ = nullptr;
    bool parseDone_ = false;
    bool abandoned_ = false;
};

void ParsedSessionSink::Add(const SessionRecord& record, bool mayStartSession)
{
    if (batch_ == nullptr) batch_ = batches_.TakeFree();
    batch_->push_back({record, mayStartSession});
    if (batch_->size() == kBatchSize) {
        batches_.HandOver(batch_);
        batch_ = nullptr;
    }
}

namespace {

// Runs the parse to its end, the last part batch handed over; an exception other than
// being abandoned is kept for the caller.
void RunParse(const std::function<void(ParsedSessionSink&)>& parse, ParsedSessionBatches& batches,
              std::exception_ptr& error)
{
    ParsedSessionSink sink = batches.MakeSink();
    try {
        parse(sink);
        batches.Flush(sink);
    } catch (const ParseAbandoned&) {
    } catch (...) {
        error = std::current_exception();
    }
    batches.FinishParse();
}

}  // namespace

void RunParsedSessionPipeline(const std::function<void(ParsedSessionSink&)>& parse,
                              const std::function<void(std::span<ParsedSession>)>& track, bool onOwnThread,
                              const std::function<void()>& beforeTracking)
{
    std::exception_ptr parseError;
    if (onOwnThread) {
        ParsedSessionBatches batches(nullptr);
        std::jthread parseThread;
        try {
            parseThread = std::jthread([&] { RunParse(parse, batches, parseError); });
        } catch (const std::system_error&) {
            parseThread = {};
        }
        if (parseThread.joinable()) {
            std::exception_ptr trackError;
            try {
                if (beforeTracking) beforeTracking();
                while (std::vector<ParsedSession>* batch = batches.NextFull()) track(std::span<ParsedSession>(*batch));
            } catch (...) {
                trackError = std::current_exception();
                batches.Abandon();
            }
            parseThread.join();
            if (trackError) std::rethrow_exception(trackError);
            if (parseError) std::rethrow_exception(parseError);
            return;
        }
    }
    // No thread: tracking takes each batch as soon as it is full.
    if (beforeTracking) beforeTracking();
    ParsedSessionBatches batches(&track);
    RunParse(parse, batches, parseError);
    if (parseError) std::rethrow_exception(parseError);
}

}  // namespace qm
