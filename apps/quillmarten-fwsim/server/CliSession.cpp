/*
 * Runs one terminal session independently of the transport. Receive appends bytes to inbox_, and
 * ProcessInput feeds them to HandleByte, or to HandlePagerKey while the pager is showing.
 * Personalities answer lines by queuing output sources through Emit, Stream and Then. Fill turns
 * those sources into piece_ and hands each piece to Release, which applies the pager and the drop
 * fault and appends to ready_; Pull copies ready_ out. Typed input waits in inbox_ while Busy, and
 * Fill resumes it once the queue empties.
 */
#include "server/CliSession.h"

#include <algorithm>
#include <cstring>

namespace qm::fwsim {
namespace {

// Output collected ahead of the transport; a slow client stops the rendering here.
constexpr std::size_t kReadyTarget = 256 * 1024;

// Only command answers and listings are paged or dropped by 'q'; echo and prompts are Plain and
// always pass.
bool IsPaged(OutputKind kind)
{
    return kind == OutputKind::Command || kind == OutputKind::Listing;
}

}  // namespace

// lastActivity_ can read device_ because device_ is declared first and is initialised before it.
// The stray-prompt timer starts at connection time.
CliSession::CliSession(std::shared_ptr<const SimulatedDevice> device, int connection)
    : device_(std::move(device)), connection_(connection), lastActivity_(device_->clock())
{
}

void CliSession::Start(LoginMode mode)
{
    OnStart(mode);
}

// executing_ is set before OnExec so EmitPrompt and the pager are suppressed. The Finish action is
// queued behind the answer, so the session ends only once the answer has been handed out.
void CliSession::RunCommand(std::string_view command)
{
    executing_ = true;
    RecordIn("exec", command, CommandImpact::ReadOnly);
    OnExec(command);
    Then([this] { Finish(); });
}

void CliSession::Receive(std::string_view bytes)
{
    if (finished_ || dropped_) return;
    lastActivity_ = device_->clock();
    inbox_.append(bytes);
    ProcessInput();
}

// A stray prompt needs the fault interval, no pending or waiting output, an empty line in Line
// mode and a non-empty prompt. For example, with an interval of 30 and last activity at 100, the
// prompt is sent at 130 or later.
void CliSession::Tick()
{
    const double interval = Faults().strayPromptSeconds;
    if (interval <= 0 || finished_ || executing_ || Busy() || readyAt_ < ready_.size()) return;
    if (!line_.empty() || inputMode_ != InputMode::Line) return;
    const std::string prompt = PromptText();
    if (prompt.empty()) return;
    const double now = device_->clock();
    if (now - lastActivity_ < interval) return;
    Emit("\r\n" + prompt);
    lastActivity_ = now;
}

// Input waits while the pager is up or while any answer or listing output is pending; Plain echo
// and prompts do not block it.
bool CliSession::Busy() const
{
    if (moreShown_) return true;
    if (pieceAt_ < piece_.size() && pieceKind_ != OutputKind::Plain) return true;
    return std::any_of(sources_.begin(), sources_.end(),
                       [](const std::unique_ptr<OutputSource>& source) { return source->Kind() != OutputKind::Plain; });
}

// Pager keys are read even while busy. Other bytes stop at the first busy moment and stay in
// inbox_ until Fill calls this again. inbox_ is compacted only when fully consumed.
void CliSession::ProcessInput()
{
    while (inboxAt_ < inbox_.size() && !finished_ && !dropped_) {
        if (moreShown_) {
            HandlePagerKey(inbox_[inboxAt_++]);
            continue;
        }
        // Typed ahead of the answer: read once the command has finished, as the units do.
        if (Busy()) break;
        HandleByte(inbox_[inboxAt_++]);
    }
    if (inboxAt_ == inbox_.size()) {
        inbox_.clear();
        inboxAt_ = 0;
    }
}

// lastWasCr_ is updated before the mode check, so CR LF stays paired even across a switch from Key
// mode.
void CliSession::HandleByte(char c)
{
    const bool afterCr = lastWasCr_;
    lastWasCr_ = c == '\r';
    if (inputMode_ == InputMode::Key) {
        OnKey(c);
        return;
    }
    if ((c == '\n' || c == '\0') && afterCr) return;  // second half of CR LF or CR NUL
    if (c == '\r' || c == '\n') {
        if (inputMode_ == InputMode::Line || inputMode_ == InputMode::Secret) Emit("\r\n");
        std::string line = std::move(line_);
        line_.clear();
        // Each new line starts a fresh page for its answer.
        linesOnPage_ = 0;
        OnLine(line);
        return;
    }
    const auto byte = static_cast<unsigned char>(c);
    // Backspace and DEL drop one typed character, but the erase is echoed only in Line mode.
    if (byte == 0x08 || byte == 0x7f) {
        if (line_.empty()) return;
        line_.pop_back();
        if (inputMode_ == InputMode::Line) Emit("\b \b");
        return;
    }
    if (byte == 0x15) {  // Ctrl-U: forget the line typed so far
        if (inputMode_ == InputMode::Line)
            for (std::size_t i = 0; i < line_.size(); ++i) Emit("\b \b");
        line_.clear();
        return;
    }
    // Other control characters are dropped, and a tab is kept as a space.
    if (byte < 0x20 && c != '\t') return;
    const char typed = c == '\t' ? ' ' : c;
    line_ += typed;
    if (inputMode_ == InputMode::Line || (inputMode_ == InputMode::Secret && Faults().echoPassword))
        Emit(std::string_view(&typed, 1));
}

// Space allows a full new page. Enter sets linesOnPage_ to pageLines_ - 2, which with a limit of
// pageLines_ - 1 allows one more line; with 24, Enter sets 22 and one line passes before the pager
// returns. 'q' drops the paged output, and other keys leave the pager showing.
void CliSession::HandlePagerKey(char c)
{
    const bool afterCr = lastWasCr_;
    lastWasCr_ = c == '\r';
    if ((c == '\n' || c == '\0') && afterCr) return;
    if (c == ' ') {
        linesOnPage_ = 0;
    } else if (c == '\r' || c == '\n') {
        linesOnPage_ = std::max(0, pageLines_ - 2);
    } else if (c == 'q' || c == 'Q') {
        DropPagedOutput();
    } else {
        return;
    }
    moreShown_ = false;
    AppendReady(moreErase_);
}

// Drops the current paged piece and the paged sources at the front of the queue. It stops at the
// first non-paged source, so output queued after that source survives.
void CliSession::DropPagedOutput()
{
    if (IsPaged(pieceKind_)) {
        piece_.clear();
        pieceAt_ = 0;
    }
    while (!sources_.empty() && IsPaged(sources_.front()->Kind())) sources_.pop_front();
}

// Text is appended to the last source when that source is a TextSource of the same kind, so echo
// typed byte by byte builds one source instead of many.
void CliSession::Emit(std::string_view text, OutputKind kind)
{
    if (text.empty()) return;
    if (!sources_.empty() && sources_.back()->Kind() == kind) {
        if (auto* last = dynamic_cast<TextSource*>(sources_.back().get())) {
            last->Append(text);
            return;
        }
    }
    sources_.push_back(std::make_unique<TextSource>(std::string(text), kind));
}

void CliSession::Stream(std::unique_ptr<OutputSource> source)
{
    sources_.push_back(std::move(source));
}

// The prompt is queued as an action, so PromptText is evaluated when the answer has drained and
// reflects any stage change made meanwhile.
void CliSession::Answer(std::string text)
{
    Emit(text, OutputKind::Command);
    Then([this] { EmitPrompt(); });
}

void CliSession::AnswerRendered(const std::function<void(TextWriter&)>& render)
{
    std::string text;
    RenderInto(text, render);
    Answer(std::move(text));
}

// Under the trickle or endless-listing fault (not during exec), a TrickleSource keeps rebuilding
// the listing from the factory with a 0.1 or 0.0 pause and no prompt follows. Otherwise the
// listing is built once and followed by the prompt.
void CliSession::StreamListing(const TrickleSource::Factory& makeList)
{
    if ((Faults().trickle || Faults().endlessListing) && !Executing()) {
        Stream(std::make_unique<TrickleSource>(makeList, Device().clock, Faults().trickle ? 0.1 : 0.0));
        return;
    }
    Stream(makeList());
    Then([this] { EmitPrompt(); });
}

void CliSession::Then(std::function<void()> action)
{
    sources_.push_back(std::make_unique<ActionSource>(std::move(action)));
}

void CliSession::Finish()
{
    finished_ = true;
}

// The context is the prompt without trailing spaces, so "asa5510# " becomes "asa5510#".
void CliSession::Record(std::string_view line, CommandImpact impact)
{
    std::string context = PromptText();
    while (!context.empty() && context.back() == ' ') context.pop_back();
    RecordIn(context, line, impact);
}

void CliSession::RecordIn(std::string_view context, std::string_view line, CommandImpact impact)
{
    device_->transcript->Record(connection_, context, line, impact);
}

// With silentAfterCommand set to 3, commands 1 and 2 are answered and from the third on this
// returns false. silent_ is never cleared, and AppendReady then discards all output.
bool CliSession::CountCommand()
{
    ++commands_;
    if (Faults().silentAfterCommand > 0 && commands_ >= Faults().silentAfterCommand) silent_ = true;
    return !silent_;
}

// Under the nulBytes fault, a NUL is inserted after each LF.
void CliSession::AppendReady(std::string_view text)
{
    if (silent_ || text.empty()) return;
    if (!Faults().nulBytes) {
        ready_.append(text);
        return;
    }
    for (const char c : text) {
        ready_ += c;
        if (c == '\n') ready_ += '\0';
    }
}

// A page holds pageLines_ - 1 lines, and the last row is kept for the pager text. With 24, the
// 23rd '\n' ends the page and the next call shows the pager and takes nothing. A trailing partial
// line is taken without being counted.
void CliSession::Release(std::string_view text, OutputKind kind)
{
    const bool paged = pageLines_ > 0 && IsPaged(kind) && !executing_;
    std::size_t take = text.size();
    if (paged) {
        if (linesOnPage_ >= pageLines_ - 1) {
            AppendReady(moreText_);
            moreShown_ = true;
            return;
        }
        take = 0;
        while (take < text.size() && linesOnPage_ < pageLines_ - 1) {
            const std::size_t end = text.find('\n', take);
            if (end == std::string_view::npos) {
                take = text.size();
                break;
            }
            take = end + 1;
            ++linesOnPage_;
        }
    }
    // listingBytes_ is clamped by min so left cannot underflow. For example, with a limit of 1000,
    // 900 bytes already sent and a 300-byte piece, only 100 bytes pass and the connection is
    // marked dropped.
    if (kind == OutputKind::Listing && Faults().dropAfterBytes > 0) {
        const std::uint64_t left = Faults().dropAfterBytes - std::min(listingBytes_, Faults().dropAfterBytes);
        if (take >= left) {
            take = static_cast<std::size_t>(left);
            dropped_ = true;
        }
    }
    AppendReady(text.substr(0, take));
    // Any part of the piece left untaken is released on a later Fill, after the pager key.
    pieceAt_ += take;
    if (kind == OutputKind::Listing) listingBytes_ += take;
}

// Fill stops when ready_ reaches the target, the connection drops, the pager is waiting or the
// queue is empty. A source that returns more is put back at the front, and an empty piece from it
// means it waits for time to pass.
void CliSession::Fill()
{
    while (!dropped_ && ready_.size() - readyAt_ < kReadyTarget) {
        if (pieceAt_ < piece_.size()) {
            if (moreShown_) break;
            Release(std::string_view(piece_).substr(pieceAt_), pieceKind_);
            continue;
        }
        piece_.clear();
        pieceAt_ = 0;
        if (sources_.empty()) {
            // With an empty queue, input held back while busy is processed now; the loop goes on
            // only if that queued new output.
            if (inboxAt_ < inbox_.size() && !moreShown_) ProcessInput();
            if (sources_.empty()) break;
            continue;
        }
        std::unique_ptr<OutputSource> source = std::move(sources_.front());
        sources_.pop_front();
        pieceKind_ = source->Kind();
        const bool more = source->Produce(piece_);
        if (more) {
            sources_.push_front(std::move(source));
            if (piece_.empty()) break;  // waits for time to pass
        }
    }
}

bool CliSession::HasOutput()
{
    Fill();
    return readyAt_ < ready_.size();
}

// ready_ is reset when fully read and compacted once more than kReadyTarget bytes have been
// consumed. Only a non-empty pull counts as activity for the stray-prompt timer.
std::size_t CliSession::Pull(char* buffer, std::size_t maxBytes)
{
    Fill();
    const std::size_t count = std::min(maxBytes, ready_.size() - readyAt_);
    if (count == 0) return 0;
    std::memcpy(buffer, ready_.data() + readyAt_, count);
    readyAt_ += count;
    if (readyAt_ == ready_.size()) {
        ready_.clear();
        readyAt_ = 0;
    } else if (readyAt_ > kReadyTarget) {
        ready_.erase(0, readyAt_);
        readyAt_ = 0;
    }
    lastActivity_ = device_->clock();
    return count;
}

}  // namespace qm::fwsim
