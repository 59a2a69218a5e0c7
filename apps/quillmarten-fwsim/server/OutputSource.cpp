/*
 * Holds Produce for the two stateful sources. One renders a session listing in batches, and the
 * other replays another source's text endlessly, at full speed or one line per interval.
 */
#include "server/OutputSource.h"

namespace qm::fwsim {

bool SessionListSource::Produce(std::string& into)
{
    const std::vector<SimSession>& sessions = *snapshot_.sessions;
    const std::size_t start = into.size();
    if (next_ == 0 && !header_.empty()) {
        into.append(header_);
        header_.clear();
    }
    AppendSink sink(into);
    TextWriter out(sink, kPieceBytes / 4);
    // A session the filter rejects still moves next_ on but is not counted in listed_, the count
    // the end line receives.
    while (next_ < sessions.size() && into.size() - start < kPieceBytes) {
        const SimSession& session = sessions[next_++];
        if (filter_ && !filter_(session)) continue;
        renderOne_(session, out);
        ++listed_;
    }
    // The end line comes in the call that returns false. An empty snapshot yields the header and
    // the end line in its first call.
    if (next_ >= sessions.size() && renderEnd_) renderEnd_(listed_, out);
    out.Flush();
    return next_ < sessions.size();
}

bool TrickleSource::Produce(std::string& into)
{
    if (interval_ <= 0) {
        const std::size_t start = into.size();
        if (!inner_) inner_ = factory_();
        if (!inner_->Produce(into)) inner_.reset();
        if (into.size() == start) into.append("\r\n");  // an empty listing still streams
        return true;
    }
    const double now = clock_();
    if (now < nextLine_) return true;
    while (at_ >= buffered_.size()) {
        buffered_.clear();
        at_ = 0;
        if (!inner_) inner_ = factory_();
        if (!inner_->Produce(buffered_)) inner_.reset();
        if (buffered_.empty() && inner_ == nullptr) buffered_ = "\r\n";  // an empty listing still trickles
    }
    // Example: buffered_ "a\r\nb\r\n" with at_ 0 hands out "a\r\n" and moves at_ to 3. Text with
    // no final newline goes out whole. nextLine_ starts at 0, so the first line leaves at once.
    const std::size_t end = buffered_.find('\n', at_);
    const std::size_t stop = end == std::string::npos ? buffered_.size() : end + 1;
    into.append(buffered_, at_, stop - at_);
    at_ = stop;
    nextLine_ = now + interval_;
    return true;
}

}  // namespace qm::fwsim
