/*
 * Implements the state shared by the firewall dialogues. The constructor registers both passwords
 * with secrets, so log lines hide them. The send helpers differ in whether they advance the state
 * code and set promptsAwaited. Fail and ClearMessage publish or clear a login failure for other
 * threads, and KeepAnswer collects a capped answer text.
 */
#include "acquisition/DialogueChannel.h"

#include "acquisition/DialogueTexts.h"
#include "acquisition/Terminal.h"
#include "session/SessionEngineObserver.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"

namespace qm {

DialogueChannel::DialogueChannel(Terminal& terminal_, ConnectionControl& control_, ConnectionProfile& profile_,
                                 CaptureFileWriter& capture_, SessionEngineObserver& status_, CUnitData& data_,
                                 FirewallParseSettings parseSettings_, DialogueOptions options_)
    : terminal(terminal_),
      control(control_),
      profile(profile_),
      capture(capture_),
      status(status_),
      data(data_),
      parseSettings(std::move(parseSettings_)),
      options(std::move(options_))
{
    secrets.Add(profile.loginPassword);
    secrets.Add(profile.enablePassword);
}

// A zero or negative socket timeout becomes 1 second.
int DialogueChannel::Timeout() const { return profile.socketTimeout > 0 ? profile.socketTimeout : 1; }

bool DialogueChannel::Verbose() const { return (profile.switches.logLevel & LOG_DETAIL) != 0; }

void DialogueChannel::SendStep(const std::vector<std::string>& lines, const char* errorLabel)
{
    const std::string text = JoinedLines(lines);
    if (Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", State(), text.c_str());
    // The state advances and the exchange wait is woken before the text leaves, so the output and
    // prompt belong to the new state.
    control.connectionState.fetch_add(1);
    control.NoteProgress();
    // The count is stored before sending, so the prompt of a quick answer cannot arrive before the
    // count is set.
    promptsAwaited.store(static_cast<std::int32_t>(lines.size()));
    const auto sent = terminal.SendText(text);
    if (!sent && errorLabel != nullptr) WriteDebug(LOG_GENERAL, "%s: %s", errorLabel, sent.ErrorText().c_str());
}

void DialogueChannel::SendStep(std::string_view command, const char* errorLabel)
{
    SendStep(std::vector<std::string>{std::string(command)}, errorLabel);
}

void DialogueChannel::SendAwaited(const std::vector<std::string>& lines)
{
    const std::string text = JoinedLines(lines);
    promptsAwaited.store(static_cast<std::int32_t>(lines.size()));
    terminal.SendText(text);
}

void DialogueChannel::SendSecret(std::string_view secret)
{
    std::string line = std::string(secret) + "\n";
    terminal.SendText(line);
    // Only the local copy holding the line feed is wiped.
    WipeSecret(line);
}

void DialogueChannel::SendPlain(std::string_view text) { terminal.SendText(text); }

void DialogueChannel::SetPane1(std::string text) { status.SetPane1Text(std::move(text)); }

void DialogueChannel::SetPane2(std::string text) { status.SetPane2Text(std::move(text)); }

void DialogueChannel::Fail(std::string message, const char* event)
{
    message_ = std::move(message);
    // The message is stored before the release store, so a reader whose acquire load in Failed
    // sees true also sees the message.
    failed_.store(true, std::memory_order_release);
    control.NoteProgress();
    if (event != nullptr) AddToHTTPLog(event);
}

void DialogueChannel::ClearMessage()
{
    message_.clear();
    failed_.store(false);
}

void DialogueChannel::KeepAnswer(std::string_view text)
{
    // Enough for a command's error lines; a unit that prints more is not answering in words.
    constexpr std::size_t kLongestAnswer = 4096;
    // Room left is 4096 minus the kept size, and never less than zero. For example, with 4000
    // bytes kept and 200 arriving, only 96 are added; once 4096 are kept, nothing is added.
    answer_.append(text.substr(0, kLongestAnswer - std::min(answer_.size(), kLongestAnswer)));
}

}  // namespace qm
