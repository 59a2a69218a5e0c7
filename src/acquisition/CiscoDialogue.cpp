/*
 * Drives a Cisco unit's console through a DialogueChannel. Login runs the Telnet user name and
 * password exchange when the profile uses Telnet, then the privileged enable login. Each exchange
 * waits on the terminal for any of a few expected texts and answers the one that came. Setup waits
 * for the learned prompt, gives it to the terminal and sends a line feed, so prompt notifications
 * can drive Step. Step reads the state code: each case closes the capture of the previous command,
 * opens the next one and sends the next command, and the version output is parsed when its capture
 * closes.
 */
#include "acquisition/CiscoDialogue.h"

#include "acquisition/DialogueTexts.h"
#include "acquisition/Terminal.h"
#include "session/CiscoParser.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <cstdio>

namespace qm {

namespace {

// Put into the failure messages that send the user to the debug log for details.
constexpr const char* kDebugLogName = "QuillmartenDebug.txt";

// Given by position, so the order must match the fields of FirewallDialogue::LostTexts: send-lost
// message, log and event, other-send log and event, silence log, message and event, then the
// download timeout log.
const FirewallDialogue::LostTexts kCiscoLost{
    "Cisco Connection Lost Error.\n(Help Code: 0x1031)",
    "Cisco Connection Lost Error-1.",
    "CiscoConnectionLost01",
    "Cisco requesting session table:%s",
    "CiscoConnectionUnknown01",
    "Cisco Connection Lost Error-2-%d.",
    "Cisco Connection Lost Error..\n(Help Code: 0x1031)",
    "CiscoConnectionLost02",
    "Cisco download timeout:%d",
};

// The format must hold exactly one %s, which receives kDebugLogName; snprintf cuts the result to
// 255 characters.
std::string WithDebugLogName(const char* format)
{
    char text[256];
    std::snprintf(text, sizeof text, format, kDebugLogName);
    return text;
}

}  // namespace

CiscoDialogue::CiscoDialogue(DialogueChannel& channel) : channel_(channel) {}

const FirewallDialogue::LostTexts& CiscoDialogue::Lost() const { return kCiscoLost; }

// SendStep moves the state up by one before the command leaves, so output arrives one state after
// the step that sent it: version output in 3, setup configuration in 4, poll configuration in 41
// and connections in 47, which case 41 sets itself.
bool CiscoDialogue::IsCaptureState(std::int32_t state) const
{
    return state == 3 || state == 4 || state == 41 || state == 47;
}

const char* CiscoDialogue::ConfigCommand() const
{
    return channel_.profile.switches.useShowConfig ? "show config" : "show running";
}

// The new format wins when both flags are set, and only the two detailed forms carry the download
// filter. For example, new format with filter "x" gives "show conn all detail long x"; with
// neither flag the filter is ignored.
std::string CiscoDialogue::ConnectionCommand(bool newFormat, bool oldFormat, const std::string& downloadFilter)
{
    if (newFormat) return "show conn all detail long " + downloadFilter;
    if (oldFormat) return "show conn all " + downloadFilter;
    return "show conn";
}

// helpBannerSeen_ is cleared so that a banner flag from an earlier login cannot make EnableLogin
// skip its banner wait. A failed Telnet login ends the login before enable is tried.
bool CiscoDialogue::Login()
{
    enableCommand_ = CiscoEnableCommand(channel_.profile);
    helpBannerSeen_ = false;
    if (channel_.profile.IsTelnet() && !TelnetLogin()) return false;
    return EnableLogin();
}

// Logs one string value, records the failure and returns false, so a caller can return its result
// directly. The enable login uses it too.
bool CiscoDialogue::FailTelnet(const std::string& message, const char* log, const std::string& logValue,
                               const char* event)
{
    WriteDebug(LOG_GENERAL, log, logValue.c_str());
    channel_.Fail(message, event);
    return false;
}

bool CiscoDialogue::TelnetLogin()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const bool verbose = channel_.Verbose();
    WriteDebug(LOG_PROGRESS, "Authenticating.");
    channel_.SetPane2(" Authenticating.");
    if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Telnet Username:, %d", 0);
    terminal.PeekPending();
    // Most units ask for a user name first; a PIX asks for the password alone.
    static constexpr AwaitedText kLoginQuestions[] = {{"Username:", true}, {"Password:", true}};
    auto question = terminal.WaitForAnyText(kLoginQuestions, channel_.TimeoutSpan());
    const bool userAsked = question && question.Value().index == 0;
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for Telnet '%s', <%s>, <%s>, <%d>, %d", userAsked ? "Username:" : "Password:",
                   question ? question.Value().before.c_str() : "", question.ErrorText().c_str(), t, question ? 0 : 1);
    // A wait error other than a timeout is shown to the user as it is. A timeout means neither
    // login question came, so the pending text is logged for diagnosis.
    if (!question) {
        const std::string& error = question.Error().text;
        if (error != kTerminalTimeoutText)
            return FailTelnet(error, "Cisco Telnet:%s", error, "CiscoTelnetUnexpectedWodCode02");
        WriteDebug(LOG_GENERAL, "Cisco Telnet timeout:Unexpected telnet prompt");
        WriteDebug(LOG_GENERAL, "Found string (%d):%s", terminal.StatusValue(), terminal.PeekPending().c_str());
        channel_.Fail(WithDebugLogName("Unexpected telnet prompt - see %s for more details\nConnection aborted"),
                      "CiscoTelnetUnexpectedPrompt");
        return false;
    }
    // Username path: the login name is sent, and then the Password question must follow within the
    // timeout, or authentication counts as failed.
    if (userAsked) {
        // A login "admin 15" logs in as "admin"; the level goes to the enable command.
        channel_.SendPlain(SshLoginName(channel_.profile) + "\n");
        WriteDebug(LOG_PROGRESS, "Authenticating..");
        channel_.SetPane2(" Authenticating..");
        static constexpr AwaitedText kPasswordQuestion[] = {{"Password:", true}};
        auto password = terminal.WaitForAnyText(kPasswordQuestion, channel_.TimeoutSpan());
        if (!password) {
            if (password.ErrorText() == kTerminalTimeoutText)
                return FailTelnet("Telnet authentication failed.\n(Help Code: 0x1032)", "Cisco Telnet timeout%s", "",
                                  "CiscoTelnetAuthenticationFailed01");
            return FailTelnet(password.ErrorText(), "Cisco Telnet: <%s>", password.ErrorText(),
                              "CiscoTelnetUnexpectedWodCode03");
        }
        channel_.SendSecret(channel_.profile.loginPassword);
        WriteDebug(LOG_PROGRESS, "Authenticating...");
        channel_.SetPane2(" Authenticating...");
    } else {
        WriteDebug(LOG_PROGRESS, "Authenticating..");
        channel_.SetPane2(" Authenticating..");
        if (verbose) WriteDebug(LOG_DETAIL, "About to send Telnet Password: <%s>", kMaskedSecret);
        channel_.SendSecret(channel_.profile.loginPassword);
    }
    if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Telnet >:, %d", 0);
    // The user prompt, or the privileged one of an account that starts there; the login
    // question again means the unit refused the password.
    static constexpr AwaitedText kAfterPassword[] = {
        {">", true}, {"#", true}, {"Username:", true}, {"Password:", true}};
    auto prompt = terminal.WaitForAnyText(kAfterPassword, channel_.TimeoutSpan());
    // Index 0 or 1 is a prompt, which means the login succeeded. Index 2 or 3 means the unit asked
    // for the login again, so it refused the password.
    if (!prompt || prompt.Value().index >= 2) {
        // A refusal and a timeout both count as failed authentication. Any other wait error is
        // reported in its own words.
        if (prompt || prompt.ErrorText() == kTerminalTimeoutText) {
            channel_.SetPane2("Telnet auth failed");
            return FailTelnet("Telnet authentication failed.\n(Help Code: 0x1032)", "Telnet authentication failed%s",
                              "", "CiscoTelnetAuthenticationFailed02");
        }
        return FailTelnet(prompt.ErrorText(), "Cisco Telnet:%s", prompt.ErrorText(), "CiscoTelnetUnexpectedWodCode04");
    }
    // The banner came before the prompt; the enable login then finds the prompt alone.
    helpBannerSeen_ = prompt.Value().before.find(kCiscoHelpBanner) != std::string::npos;
    if (verbose) WriteDebug(LOG_DETAIL, "About to send for Telnet <%s>", "\n");
    // EnableLogin waits for a prompt again, and this line feed asks the unit for one.
    channel_.SendPlain("\n");
    AddToHTTPLog("CiscoTelnetSuccessful");
    return true;
}

bool CiscoDialogue::EnableLogin()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const bool verbose = channel_.Verbose();
    WriteDebug(LOG_PROGRESS, "Authenticating....");
    channel_.SetPane2(" Authenticating....");
    // The banner is optional and comes before the prompt; the prompt tells the mode.
    constexpr std::size_t kBanner = 0;
    constexpr std::size_t kHash = 1;
    constexpr std::size_t kGreater = 2;
    const AwaitedText afterLogin[] = {{kCiscoHelpBanner, false}, {"#", true}, {">", true}};
    // Once the Telnet login has read the banner, the wait skips the banner entry. This shifts the
    // returned index down by one.
    std::span<const AwaitedText> awaited(afterLogin);
    if (helpBannerSeen_) awaited = awaited.subspan(1);
    if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Enable >:, %d", 1);
    auto came = terminal.WaitForAnyText(awaited, channel_.TimeoutSpan());
    // The +1 maps a shifted index back into afterLogin. For example, with the banner seen, '#'
    // returns index 0 and becomes kHash. A failed wait sets kBanner only as a placeholder, and
    // every later test also checks came.
    std::size_t kind = came ? came.Value().index + (helpBannerSeen_ ? 1 : 0) : kBanner;
    // This branch is reached only when the banner was not already seen and has arrived. The wait
    // then looks for the prompt alone, whose index is again shifted by one.
    if (came && kind == kBanner) {
        came = terminal.WaitForAnyText(awaited.subspan(1), channel_.TimeoutSpan());
        kind = came ? came.Value().index + 1 : kBanner;
    } else if (!helpBannerSeen_) {
        const std::string reason = came ? std::string("the prompt came first") : came.ErrorText();
        WriteDebug(LOG_GENERAL, "Cisco list of available commands error:%s", reason.c_str());
        AddToHTTPLog("CiscoEnableUnexpectedWodCode06");
    }
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for '%s', <%s>, <%s>", kind == kGreater ? ">" : "#",
                   came ? came.Value().before.c_str() : "", came.ErrorText().c_str());
    // A '#' straight after login means the account is already privileged, so no enable command is
    // sent.
    if (came && kind == kHash) {
        channel_.learnedPrompt = HashRulePrompt(came.Value().before);
        if (verbose) WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
        WriteDebug(LOG_PROGRESS, "Authenticated01");
        channel_.SetPane2(" Authenticated01");
        // Setup starts by waiting for the learned prompt, which this line feed brings.
        channel_.SendPlain("\n");
        AddToHTTPLog("CiscoEnableSuccessful -  - ASA auto-enable");
        return true;
    }
    // Reached from the initial wait or the second wait after the banner. Only a timeout points the
    // user to the debug log.
    if (!came) {
        const std::string pending = terminal.PeekPending();
        if (came.ErrorText() == kTerminalTimeoutText) {
            WriteDebug(LOG_GENERAL, "Cisco user prompt timeout:Unexpected Cisco prompt");
            WriteDebug(LOG_GENERAL, "Found string01 (%d):<%s>, <%s>", terminal.StatusValue(), pending.c_str(),
                       came.ErrorText().c_str());
            channel_.SetPane2(" Connection Failed");
            channel_.Fail(WithDebugLogName("Unexpected Cisco user prompt - see %s for more details\nConnection aborted"),
                          "CiscoEnableUnexpectedPrompt01");
            return false;
        }
        return FailTelnet(came.ErrorText(), "Cisco user prompt:%s", came.ErrorText(), "CiscoEnableUnexpectedWodCode01");
    }
    // The prompt is learned from the '>' prompt before enable is sent, and the wait after the
    // enable password looks for this same text.
    channel_.learnedPrompt = HashRulePrompt(came.Value().before);
    if (verbose) {
        WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
        WriteDebug(LOG_DETAIL, "About to send for Enable <%s>", enableCommand_.c_str());
    }
    channel_.SendPlain(enableCommand_);

    // An enable user name first where the unit asks for one, else the password at once.
    static constexpr AwaitedText kEnableQuestions[] = {{"Username:", true}, {"Password:", true}};
    auto question = terminal.WaitForAnyText(kEnableQuestions, channel_.TimeoutSpan());
    const bool userAsked = question && question.Value().index == 0;
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for Enable '%s', <%s>, <%s>, <%d>", userAsked ? "Username:" : "Password:",
                   question ? question.Value().before.c_str() : "", question.ErrorText().c_str(), t);
    if (!question) {
        if (question.ErrorText() != kTerminalTimeoutText)
            return FailTelnet(question.ErrorText(), "Cisco Telnet:%s", question.ErrorText(),
                              "CiscoEnableUnexpectedWodCode03");
        WriteDebug(LOG_GENERAL, "Cisco Enable timeout:Unexpected Enable prompt");
        WriteDebug(LOG_GENERAL, "Found string02 (%d):<%s>, <%s>, <%d>", terminal.StatusValue(),
                   terminal.PeekPending().c_str(), question.ErrorText().c_str(), t);
        channel_.SetPane2(" Connection Failed");
        channel_.Fail(WithDebugLogName("Unexpected Enable prompt - see %s for more details\nConnection aborted"),
                      "CiscoEnableUnexpectedPrompt02");
        return false;
    }
    // An enable user name is sent when the unit asks for one, and then the Password question must
    // follow.
    if (userAsked) {
        channel_.SendPlain(channel_.profile.enableUserName + "\n");
        WriteDebug(LOG_PROGRESS, "Authenticating.....");
        channel_.SetPane2(" Authenticating.....");
        static constexpr AwaitedText kPasswordQuestion[] = {{"Password:", true}};
        auto password = terminal.WaitForAnyText(kPasswordQuestion, channel_.TimeoutSpan());
        if (!password) {
            if (password.ErrorText() == kTerminalTimeoutText) {
                WriteDebug(LOG_GENERAL, "Cisco Enable timeout:Unexpected Enable prompt");
                WriteDebug(LOG_GENERAL, "Found string03 (%d):<%s>, <%s>", terminal.StatusValue(),
                           terminal.PeekPending().c_str(), password.ErrorText().c_str());
                channel_.Fail(WithDebugLogName("Unexpected Enable prompt - see %s for more details\nConnection aborted"),
                              "CiscoEnableUnexpectedPrompt03");
                return false;
            }
            return FailTelnet(password.ErrorText(), "Cisco Enable:%s", password.ErrorText(),
                              "CiscoEnableUnexpectedWodCode04");
        }
        channel_.SendSecret(channel_.profile.enablePassword);
        WriteDebug(LOG_PROGRESS, "Authenticating......");
        channel_.SetPane2(" Authenticating......");
    } else {
        WriteDebug(LOG_PROGRESS, "Authenticating.....");
        channel_.SetPane2(" Authenticating......");
        if (verbose) WriteDebug(LOG_DETAIL, "About to send for Enable Password <%s>", kMaskedSecret);
        channel_.SendSecret(channel_.profile.enablePassword);
    }

    // The privileged prompt, or the password question again when the unit refused it.
    const AwaitedText afterPassword[] = {{channel_.learnedPrompt, false}, {"Password:", true}};
    auto prompt = terminal.WaitForAnyText(afterPassword, channel_.TimeoutSpan());
    // Only the learned prompt (index 0) counts as success. The Password question again means the
    // enable password was refused.
    if (!prompt || prompt.Value().index != 0) {
        if (prompt || prompt.ErrorText() == kTerminalTimeoutText) {
            channel_.SetPane2("Enable auth failed");
            return FailTelnet("Enable authentication failed.\n(Help Code: 0x1033)", "Enable authentication failed%s",
                              "", "CiscoEnableAuthenticationFailed01");
        }
        return FailTelnet(prompt.ErrorText(), "Cisco Telnet:%s", prompt.ErrorText(), "CiscoEnableUnexpectedWodCode05");
    }
    WriteDebug(LOG_PROGRESS, "Authenticated");
    channel_.SetPane2(" Authenticated");
    // Setup's first wait expects the prompt that this line feed brings.
    channel_.SendPlain("\n");
    AddToHTTPLog("CiscoEnableSuccessful");
    return true;
}

bool CiscoDialogue::Setup()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const bool verbose = channel_.Verbose();
    // Cleared so that only this setup's configuration capture can mark the unit identified.
    identified_ = false;
    if (verbose)
        WriteDebug(LOG_DETAIL, "CR should be outstanding so about to wait for prompt <%s>",
                   channel_.learnedPrompt.c_str());
    auto prompt = terminal.WaitForText(channel_.learnedPrompt, t);
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for prompt:', <%s>, <%s>, <%d>, %d", prompt ? prompt.Value().c_str() : "",
                   prompt.ErrorText().c_str(), t, prompt ? 0 : 1);
    if (!prompt) {
        WriteDebug(LOG_GENERAL, "Checking Cisco %s:%s", channel_.learnedPrompt.c_str(), prompt.ErrorText().c_str());
        channel_.Fail("The Cisco prompt " + channel_.learnedPrompt + " was not seen: " + prompt.ErrorText(),
                      "CiscoEnableNotSeen");
        return false;
    }
    if (verbose) WriteDebug(LOG_DETAIL, "Setup SetPrompt <%s>", channel_.learnedPrompt.c_str());
    // The prompt and the count of one awaited prompt are set before the line feed leaves. The
    // prompt that answers it then runs the first step.
    terminal.SetPrompt(channel_.learnedPrompt);
    channel_.promptsAwaited.store(1);
    terminal.SetBlocking(false);
    if (verbose) WriteDebug(LOG_DETAIL, "About to send CR to setup flow");
    channel_.SendPlain("\n");
    return true;
}

void CiscoDialogue::Step(std::int32_t state)
{
    const CaptureLocation& location = channel_.capture.Location();
    switch (state) {
    // Setup starts here. Each SendStep raises the state by one, so the two pager commands move it
    // from 0 to 1 and then to 2.
    case 0:
        WriteDebug(LOG_PROGRESS, "Setting Pager6");
        channel_.SendStep("no pager", "Send1");
        break;
    case 1:
        WriteDebug(LOG_PROGRESS, "Setting Pager7");
        channel_.SendStep("terminal pager 0", "Send2");
        break;
    // The version capture opens before the command is sent, so the output arriving in state 3
    // lands in it.
    case 2:
        WriteDebug(LOG_PROGRESS, "Requesting Cisco system");
        channel_.SetPane2(" Getting system");
        channel_.capture.Open(kPixVersionFile);
        channel_.SendStep("show version");
        break;
    // Close is true only when a file was open. A failed open therefore skips parsing but still
    // goes on to the configuration request.
    case 3:
        if (channel_.capture.Close())
            ProcessPIXSystem(channel_.data, location, channel_.parseSettings.profileAddress,
                             channel_.parseSettings.pixVersionDecode);
        [[fallthrough]];
    // The first poll step, which moves the state from 40 to 41. Setup reaches this code from case
    // 3 instead and moves from 3 to 4.
    case 40:
        WriteDebug(LOG_PROGRESS, "Requesting Cisco config");
        channel_.SetPane2(" Getting host names");
        channel_.capture.Open(kPixConfigFile);
        channel_.SendStep(ConfigCommand());
        break;
    // Ends setup. The state is set straight to kStateIdle without a send, so PollMayStart allows a
    // poll, and the unit counts as identified only if its configuration capture was open.
    case 4:
        if (channel_.capture.Close()) identified_ = true;
        channel_.SetState(kStateIdle);
        break;
    // Ends the poll's configuration capture and starts the connection download; StartDownload sets
    // the block count to zero.
    case 41: {
        channel_.capture.Close();
        WriteDebug(LOG_PROGRESS, "Requesting Cisco sessions");
        channel_.SetPane2(" Getting sessions");
        channel_.capture.Open(kPixConnectionFile);
        channel_.capture.StartDownload();
        const std::string command = ConnectionCommand(channel_.data.ciscoNewFormat, channel_.data.ciscoOldFormat,
                                                      channel_.profile.downloadFilter);
        if (channel_.Verbose()) WriteDebug(LOG_DETAIL, "\nSend %d, <%s>", state, command.c_str());
        // A '|' in the download filter starts a further command line.
        const std::vector<std::string> lines =
            command == "show conn" ? std::vector<std::string>{command} : CommandLines(command);
        // SetState(47) comes before SendAwaited, which leaves the state alone. This makes every
        // line's output and prompt belong to 47, and the step runs after the last line's prompt.
        channel_.SetState(47);
        channel_.SendAwaited(lines);
        break;
    }
    // FinishDownload keeps this download's block count as the base for the next download's
    // progress. State 48 then marks the poll complete.
    case 47:
        channel_.capture.Close();
        channel_.capture.FinishDownload();
        channel_.SetState(kStatePollComplete);
        break;
    // Other states, such as 48 or the FortiGate idle state, have no Cisco step.
    default:
        break;
    }
}

}  // namespace qm
