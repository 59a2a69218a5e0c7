#pragma once
// One terminal session with a simulated unit, independent of the transport: bytes typed go
// in with Receive, the unit's answer comes out with Pull. Characters are echoed as the
// devices echo them, every received line gets its answer and one prompt, input typed while
// a command is still answering waits its turn, and the pager stops a listing until a key
// asks for more. The personalities (FortiGateCli, CiscoCli) supply the dialogue.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/OutputSource.h"
#include "server/SimulatedDevice.h"

namespace qm::fwsim {

// How the transport delivered the user.
enum class LoginMode {
    Telnet,         // the unit asks for the login itself
    Authenticated,  // SSH (or sshd in front of --stdio) has already checked the password
};

class CliSession {
public:
    CliSession(std::shared_ptr<const SimulatedDevice> device, int connection);
    virtual ~CliSession() = default;
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Queues the greeting: the login question or, when already authenticated, the banner
    // and the first prompt.
    void Start(LoginMode mode);
    // Runs one command without prompts, echo or pager and finishes (SSH exec requests).
    void RunCommand(std::string_view command);

    void Receive(std::string_view bytes);
    // Timed behaviour: stray prompts while idle. Call now and then.
    void Tick();
    // Copies up to maxBytes of output into buffer; 0 when nothing is ready yet.
    std::size_t Pull(char* buffer, std::size_t maxBytes);
    bool HasOutput();
    // Bytes ready to be pulled without rendering more.
    std::size_t ReadyBytes() const { return ready_.size() - readyAt_; }
    // The unit ended the session: close once the output has been drained.
    bool Finished() const { return finished_; }
    // The connection must drop now, without draining (fault drop-after-bytes).
    bool Dropped() const { return dropped_; }
    int Connection() const { return connection_; }

protected:
    enum class InputMode {
        Line,    // echoed, ended by CR, LF, CR LF or CR NUL
        Secret,  // not echoed (passwords)
        Key,     // one key at a time, not echoed (access banner)
    };

    virtual void OnStart(LoginMode mode) = 0;
    virtual void OnLine(std::string_view line) = 0;
    virtual void OnKey(char /*key*/) {}
    // The prompt shown now, for stray prompts and the transcript; empty while logging in.
    virtual std::string PromptText() const = 0;
    // The command that exec runs in place of a typed line; the personality answers it.
    virtual void OnExec(std::string_view command) { OnLine(command); }

    const SimulatedDevice& Device() const { return *device_; }
    const UnitProfile& Unit() const { return device_->unit; }
    const FaultPlan& Faults() const { return device_->faults; }

    void SetInputMode(InputMode mode) { inputMode_ = mode; }
    // Queues text after everything queued before.
    void Emit(std::string_view text, OutputKind kind = OutputKind::Plain);
    void Stream(std::unique_ptr<OutputSource> source);
    // Runs action once everything queued before it has been handed out.
    void Then(std::function<void()> action);
    void EmitPrompt()
    {
        if (!executing_) Emit(PromptText());
    }
    // Queues a command's answer and the prompt after it.
    void Answer(std::string text);
    void AnswerRendered(const std::function<void(TextWriter&)>& render);
    // Queues a session listing and the prompt after it; under the trickle and endless-listing
    // faults the listing keeps coming and no prompt follows.
    void StreamListing(const TrickleSource::Factory& makeList);
    // Logs a received line in the transcript with the current context.
    void Record(std::string_view line, CommandImpact impact);
    void RecordIn(std::string_view context, std::string_view line, CommandImpact impact);
    // Pager: lines per page including the pager line; 0 turns it off.
    void SetPageLines(int lines) { pageLines_ = lines; }
    int PageLines() const { return pageLines_; }
    void SetMoreText(std::string more, std::string erase)
    {
        moreText_ = std::move(more);
        moreErase_ = std::move(erase);
    }
    // Ends the session once the output queued so far has gone.
    void Finish();
    bool Executing() const { return executing_; }
    // Counts a command typed after login; false when the unit has gone silent (fault).
    bool CountCommand();

private:
    void ProcessInput();
    void HandleByte(char c);
    void HandlePagerKey(char c);
    bool Busy() const;
    void Fill();
    void Release(std::string_view text, OutputKind kind);
    void AppendReady(std::string_view text);
    void DropPagedOutput();

    std::shared_ptr<const SimulatedDevice> device_;
    int connection_;

    // Input.
    std::string inbox_;
    std::size_t inboxAt_ = 0;
    std::string line_;
    InputMode inputMode_ = InputMode::Line;
    bool lastWasCr_ = false;
    int commands_ = 0;
    bool silent_ = false;
    bool executing_ = false;

    // Output: sources waiting their turn, the piece being released, bytes ready to send.
    std::deque<std::unique_ptr<OutputSource>> sources_;
    std::string piece_;
    std::size_t pieceAt_ = 0;
    OutputKind pieceKind_ = OutputKind::Plain;
    std::string ready_;
    std::size_t readyAt_ = 0;
    std::uint64_t listingBytes_ = 0;

    // Pager.
    int pageLines_ = 0;
    int linesOnPage_ = 0;
    bool moreShown_ = false;
    std::string moreText_ = "--More--";
    std::string moreErase_ = "\r        \r";

    double lastActivity_ = 0;
    bool finished_ = false;
    bool dropped_ = false;
};

}  // namespace qm::fwsim
