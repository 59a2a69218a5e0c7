#include "acquisition/CiscoDialogue.h"

#include "acquisition/DialogueTexts.h"
#include "acquisition/Terminal.h"
#include "session/CiscoParser.h"
#include "support/EventReports.h"
#include "support/HarrowUtils.h"

#include <cstdio>

namespace qm {

namespace {

constexpr const char* kDebugLogName = "QuillmartenDebug.txt";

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

std::string WithDebugLogName(const char* format)
{
    char text[256];
    std::snprintf(text, sizeof text, format, kDebugLogName);
    return text;
}

}  // namespace

CiscoDialogue::CiscoDialogue(DialogueChannel& channel) : channel_(channel) {}

const FirewallDialogue::LostTexts& CiscoDialogue::Lost() const { return kCiscoLost; }

bool CiscoDialogue::IsCaptureState(std::int32_t state) const
{
    return state == 3 || state == 4 || state == 41 || state == 47;
}

const char* CiscoDialogue::ConfigCommand() const
{
    return channel_.profile.switches.useShowConfig ? "show config" : "show running";
}

std::string CiscoDialogue::ConnectionCommand(bool newFormat, bool oldFormat, const std::string& downloadFilter)
{
    if (newFormat) return "show conn all detail long " + downloadFilter;
    if (oldFormat) return "show conn all " + downloadFilter;
    return "show conn";
}

bool CiscoDialogue::Login()
{
    enableCommand_ = CiscoEnableCommand(channel_.profile);
    if (channel_.profile.IsTelnet() && !TelnetLogin()) return false;
    return EnableLogin();
}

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
    auto user = terminal.WaitForText("Username:", t);
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for Telnet 'Username:', <%s>, <%s>, <%d>, %d",
                   user ? user.Value().c_str() : "", user.ErrorText().c_str(), t, user ? 0 : 1);
    if (!user) {
        if (user.ErrorText() != kTerminalTimeoutText)
            return FailTelnet(user.ErrorText(), "Cisco Telnet:%s", user.ErrorText(), "CiscoTelnetUnexpectedWodCode02");
        // The unit asks for a password only.
        if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Telnet Password:, %d", 0);
        auto password = terminal.WaitForText("Password:", t);
        if (verbose)
            WriteDebug(LOG_DETAIL, "After wait for Telnet 'Password:', <%s>, <%s>, <%d>, %d",
                       password ? password.Value().c_str() : "", password.ErrorText().c_str(), t, password ? 0 : 1);
        if (!password) {
            const std::string& error = password.ErrorText();
            if (error == kTerminalTimeoutText || error == kTerminalResetText) {
                WriteDebug(LOG_GENERAL, "Cisco Telnet timeout:Unexpected telnet prompt");
                WriteDebug(LOG_GENERAL, "Found string (%d):%s", terminal.StatusValue(), terminal.PeekPending().c_str());
                channel_.Fail(WithDebugLogName("Unexpected telnet prompt - see %s for more details\nConnection aborted"),
                              "CiscoTelnetUnexpectedPrompt");
                return false;
            }
            return FailTelnet(error, "Cisco Telnet:%s", error, "CiscoTelnetUnexpectedWodCode01");
        }
        WriteDebug(LOG_PROGRESS, "Authenticating..");
        channel_.SetPane2(" Authenticating..");
        if (verbose) WriteDebug(LOG_DETAIL, "About to send Telnet Password: <%s>", kMaskedSecret);
        channel_.SendSecret(channel_.profile.loginPassword);
    } else {
        channel_.SendPlain(channel_.profile.loginName + "\n");
        WriteDebug(LOG_PROGRESS, "Authenticating..");
        channel_.SetPane2(" Authenticating..");
        auto password = terminal.WaitForText("Password:", t);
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
    }
    if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Telnet >:, %d", 0);
    auto prompt = terminal.WaitForText(">", t);
    if (!prompt) {
        if (prompt.ErrorText() == kTerminalTimeoutText) {
            channel_.SetPane2("Telnet auth failed");
            return FailTelnet("Telnet authentication failed.\n(Help Code: 0x1032)", "Telnet authentication failed%s",
                              "", "CiscoTelnetAuthenticationFailed02");
        }
        return FailTelnet(prompt.ErrorText(), "Cisco Telnet:%s", prompt.ErrorText(), "CiscoTelnetUnexpectedWodCode04");
    }
    if (verbose) WriteDebug(LOG_DETAIL, "About to send for Telnet <%s>", "\n");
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
    auto banner = terminal.WaitForText("Type help or '?' for a list of available commands.", t);
    if (!banner) {
        WriteDebug(LOG_GENERAL, "Cisco list of available commands error:%s", banner.ErrorText().c_str());
        AddToHTTPLog("CiscoEnableUnexpectedWodCode06");
    }
    if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Enable >:, %d", 1);
    auto hash = terminal.WaitForText("#", t);
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for '#', <%s>, <%s>", hash ? hash.Value().c_str() : "",
                   hash.ErrorText().c_str());
    if (hash) {
        channel_.learnedPrompt = HashRulePrompt(hash.Value());
        if (verbose) WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
        WriteDebug(LOG_PROGRESS, "Authenticated01");
        channel_.SetPane2(" Authenticated01");
        channel_.SendPlain("\n");
        AddToHTTPLog("CiscoEnableSuccessful -  - ASA auto-enable");
        return true;
    }
    auto user = terminal.WaitForText(">", t);
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for '>', <%s>, <%s>", user ? user.Value().c_str() : "",
                   user.ErrorText().c_str());
    if (!user) {
        const std::string pending = terminal.PeekPending();
        if (user.ErrorText() == kTerminalTimeoutText) {
            WriteDebug(LOG_GENERAL, "Cisco user prompt timeout:Unexpected Cisco prompt");
            WriteDebug(LOG_GENERAL, "Found string01 (%d):<%s>, <%s>", terminal.StatusValue(), pending.c_str(),
                       user.ErrorText().c_str());
            channel_.SetPane2(" Connection Failed");
            channel_.Fail(WithDebugLogName("Unexpected Cisco user prompt - see %s for more details\nConnection aborted"),
                          "CiscoEnableUnexpectedPrompt01");
            return false;
        }
        return FailTelnet(user.ErrorText(), "Cisco user prompt:%s", user.ErrorText(), "CiscoEnableUnexpectedWodCode01");
    }
    channel_.learnedPrompt = HashRulePrompt(user.Value());
    if (verbose) {
        WriteDebug(LOG_DETAIL, "UnitSystemPrompt <%s>", channel_.learnedPrompt.c_str());
        WriteDebug(LOG_DETAIL, "About to send for Enable <%s>", enableCommand_.c_str());
    }
    channel_.SendPlain(enableCommand_);

    auto name = terminal.WaitForText("Username:", t);
    if (verbose)
        WriteDebug(LOG_DETAIL, "After wait for Enable 'Username:', <%s>, <%s>, <%d>", name ? name.Value().c_str() : "",
                   name.ErrorText().c_str(), t);
    if (!name) {
        if (name.ErrorText() != kTerminalTimeoutText)
            return FailTelnet(name.ErrorText(), "Cisco Telnet:%s", name.ErrorText(), "CiscoEnableUnexpectedWodCode03");
        if (verbose) WriteDebug(LOG_DETAIL, "About to wait for Enable Password:, %d", 1);
        auto password = terminal.WaitForText("Password:", t);
        if (verbose)
            WriteDebug(LOG_DETAIL, "After wait for 'Password:', <%s>, <%s>, <%d>", password ? password.Value().c_str() : "",
                       password.ErrorText().c_str(), t);
        if (!password) {
            if (password.ErrorText() == kTerminalTimeoutText) {
                WriteDebug(LOG_GENERAL, "Cisco Enable timeout:Unexpected Enable prompt");
                WriteDebug(LOG_GENERAL, "Found string02 (%d):<%s>, <%s>, <%d>", terminal.StatusValue(),
                           terminal.PeekPending().c_str(), password.ErrorText().c_str(), t);
                channel_.SetPane2(" Connection Failed");
                channel_.Fail(WithDebugLogName("Unexpected Enable prompt - see %s for more details\nConnection aborted"),
                              "CiscoEnableUnexpectedPrompt02");
                return false;
            }
            return FailTelnet(password.ErrorText(), "Cisco Enable:%s", password.ErrorText(),
                              "CiscoEnableUnexpectedWodCode02");
        }
        WriteDebug(LOG_PROGRESS, "Authenticating.....");
        channel_.SetPane2(" Authenticating......");
        if (verbose) WriteDebug(LOG_DETAIL, "About to send for Enable Password <%s>", kMaskedSecret);
        channel_.SendSecret(channel_.profile.enablePassword);
    } else {
        channel_.SendPlain(channel_.profile.enableUserName + "\n");
        WriteDebug(LOG_PROGRESS, "Authenticating.....");
        channel_.SetPane2(" Authenticating.....");
        auto password = terminal.WaitForText("Password:", t);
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
    }

    auto prompt = terminal.WaitForText(channel_.learnedPrompt, t);
    if (!prompt) {
        if (prompt.ErrorText() == kTerminalTimeoutText) {
            channel_.SetPane2("Enable auth failed");
            return FailTelnet("Enable authentication failed.\n(Help Code: 0x1033)", "Enable authentication failed%s",
                              "", "CiscoEnableAuthenticationFailed01");
        }
        return FailTelnet(prompt.ErrorText(), "Cisco Telnet:%s", prompt.ErrorText(), "CiscoEnableUnexpectedWodCode05");
    }
    WriteDebug(LOG_PROGRESS, "Authenticated");
    channel_.SetPane2(" Authenticated");
    channel_.SendPlain("\n");
    AddToHTTPLog("CiscoEnableSuccessful");
    return true;
}

bool CiscoDialogue::Setup()
{
    Terminal& terminal = channel_.terminal;
    const int t = channel_.Timeout();
    const bool verbose = channel_.Verbose();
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
    case 0:
        WriteDebug(LOG_PROGRESS, "Setting Pager6");
        channel_.SendStep("no pager", "Send1");
        break;
    case 1:
        WriteDebug(LOG_PROGRESS, "Setting Pager7");
        channel_.SendStep("terminal pager 0", "Send2");
        break;
    case 2:
        WriteDebug(LOG_PROGRESS, "Requesting Cisco system");
        channel_.SetPane2(" Getting system");
        channel_.capture.Open(kPixVersionFile);
        channel_.SendStep("show version");
        break;
    case 3:
        if (channel_.capture.Close())
            ProcessPIXSystem(channel_.data, location, channel_.parseSettings.profileAddress,
                             channel_.parseSettings.pixVersionDecode);
        [[fallthrough]];
    case 40:
        WriteDebug(LOG_PROGRESS, "Requesting Cisco config");
        channel_.SetPane2(" Getting host names");
        channel_.capture.Open(kPixConfigFile);
        channel_.SendStep(ConfigCommand());
        break;
    case 4:
        if (channel_.capture.Close()) identified_ = true;
        channel_.SetState(kStateIdle);
        break;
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
        channel_.SetState(47);
        channel_.SendAwaited(lines);
        break;
    }
    case 47:
        channel_.capture.Close();
        channel_.capture.FinishDownload();
        channel_.SetState(kStatePollComplete);
        break;
    default:
        break;
    }
}

}  // namespace qm
