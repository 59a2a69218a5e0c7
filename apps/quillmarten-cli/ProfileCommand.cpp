/*
 * Implements the profile subcommand and its list, show, set and delete actions on connection
 * profiles, each reading or editing the settings file through SettingsStore. The constructor binds
 * every option to members and keeps each set option's handle in given_. Set uses those handles to
 * change only the values actually given, starting from the stored profile or from a default one.
 * Passwords come only from standard input and are wiped once the edit is over. Run dispatches on
 * whichever nested subcommand was parsed.
 */
#include "ProfileCommand.h"

#include "LiveProfile.h"
#include "SaveReport.h"
#include "SecretInput.h"

#include "config/ConnectionProfile.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "support/LogSecrets.h"
#include "support/Numbers.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

namespace qm::cli {

namespace {

// An empty secret prints as empty, so the output shows whether a password is stored without
// showing it.
const char* Masked(const std::string& secret)
{
    return secret.empty() ? "" : kMaskedSecret;
}

// The stored spelling of a filter or alert profile name; empty stays empty (none).
std::optional<std::string> StoredListName(const SettingsData& data, const char* section, const std::string& name,
                                          std::string* error)
{
    // An empty name means no profile and is returned as an empty string, not as an error.
    if (name.empty()) return std::string{};
    // Two CaseInsensitiveLess tests make a case-blind equality. The stored spelling is returned:
    // "office" finds and keeps "Office".
    for (const std::string& stored : data.Subsections(section))
        if (!CaseInsensitiveLess{}(stored, name) && !CaseInsensitiveLess{}(name, stored)) return stored;
    *error = "There is no stored profile named \"" + name + "\" in " + section + ".";
    // The error is filled only when no stored name matches.
    return std::nullopt;
}

// Prints one Key=Value line per field, with both passwords masked.
void PrintProfile(std::ostream& out, const ConnectionProfile& p)
{
    out << "Name=" << p.name << '\n'
        << "Firewall=" << p.firewallType << '\n'
        << "Address=" << p.address << '\n'
        << "Protocol=" << (p.IsTelnet() ? "telnet" : "ssh") << '\n'
        << "Port=" << p.portText << '\n'
        << "SSHLogin=" << p.loginName << '\n'
        << "SSHPassword=" << Masked(p.loginPassword) << '\n'
        << "EnableUsername=" << p.enableUserName << '\n'
        << "EnablePassword=" << Masked(p.enablePassword) << '\n'
        << "SessionFilter=" << p.downloadFilter << '\n'
        << "RecordInterval=" << p.recordInterval << '\n'
        << "AutoConnect=" << p.autoConnect << '\n'
        << "AutoReconnect=" << p.autoReconnect << '\n'
        << "ExternalInt=" << p.externalInterfaces << '\n'
        << "MonitorHA=" << p.monitorHA << '\n'
        << "FGTToken=" << p.fgtToken << '\n'
        << "SocketTimeout=" << p.socketTimeout << '\n'
        << "DefaultSessionFilterProfile=" << p.defaultSessionFilterProfile << '\n'
        << "DefaultAlertProfile=" << p.defaultAlertProfile << '\n'
        << "TimeZoneOffset=";
    // The unset sentinel prints as "global" instead of its number.
    if (p.timeZoneOffset == kTimeZoneOffsetUnset) {
        out << "global\n";
    } else {
        out << p.timeZoneOffset << '\n';
    }
    out << "FGTVDOM=" << p.fgtVdom << '\n'
        << "CiscoEnableToString=" << p.ciscoEnableCommand << '\n'
        << "ViewMode=" << p.viewMode << '\n';
}

// A damaged file is reported, but the returned data is still used, so list and show go on with
// what was read.
SettingsData LoadSettings(std::ostream& err, const ProgramEnvironment& env)
{
    SettingsLoad loaded = SettingsStore(env.settingsFile).Load();
    if (!loaded.error.empty()) err << "quillmarten-cli: settings file damaged: " << loaded.error << '\n';
    return std::move(loaded.data);
}

}  // namespace

ProfileCommand::ProfileCommand(CLI::App& app)
{
    profile_ = app.add_subcommand("profile", "List, show, create, change or delete connection profiles");
    // Exactly one of list, show, set or delete has to be given.
    profile_->require_subcommand(1);

    list_ = profile_->add_subcommand("list", "Print the names of the stored connection profiles");

    show_ = profile_->add_subcommand("show", "Print a connection profile's values (passwords masked)");
    // Show, delete and set all bind the same name_; only one of them is parsed per run.
    show_->add_option("NAME", name_, "Profile name")->required();

    delete_ = profile_->add_subcommand("delete", "Delete a connection profile");
    delete_->add_option("NAME", name_, "Profile name")->required();

    set_ = profile_->add_subcommand(
        "set", "Create a connection profile, or change the given values of a stored one. Passwords are read from "
               "standard input, one line each, the login password first.");
    CLI::App& s = *set_;
    SetValues& v = values_;
    s.add_option("NAME", name_, "Profile name: letters, digits, blanks, '.', '-' and '_'")->required();
    // Each option handle is kept so Set can test count() > 0. That tells an omitted option apart
    // from one given with a value equal to the member's default.
    given_.firewall = s.add_option("--firewall", v.firewall, "fortigate or cisco (ASA, PIX, FWSM)")
                          ->check(CLI::IsMember({"fortigate", "cisco"}));
    given_.address = s.add_option("--address", v.address, "Host name or IPv4 address of the firewall");
    given_.protocol =
        s.add_option("--protocol", v.protocol, "ssh or telnet; without --port the port becomes 22 or 23")
            ->check(CLI::IsMember({"ssh", "telnet"}));
    given_.port = s.add_option("--port", v.port, "TCP port")->check(CLI::Range(1, 65535));
    given_.login = s.add_option("--login", v.login, "SSH/Telnet login name");
    given_.enableUser = s.add_option("--enable-user", v.enableUser, "Cisco enable login name");
    given_.externalInterfaces =
        s.add_option("--external-interfaces", v.externalInterfaces, "FortiGate interfaces that face outside");
    given_.downloadFilter =
        s.add_option("--download-filter", v.downloadFilter, "FortiGate session filter applied before each download");
    given_.recordInterval = s.add_option("--record-interval", v.recordInterval,
                                         "Seconds between polls: 1, 5, 10, 15, 30, 60, 300 or 600");
    given_.autoConnect = s.add_option("--auto-connect", v.autoConnect, "1 connects at start-up")->check(CLI::Range(0, 1));
    given_.autoReconnect =
        s.add_option("--auto-reconnect", v.autoReconnect, "1 reconnects after a lost connection")->check(CLI::Range(0, 1));
    given_.monitorHA =
        s.add_option("--monitor-ha", v.monitorHA, "1 also polls the FortiGate HA cluster members")->check(CLI::Range(0, 1));
    given_.fgtToken =
        s.add_option("--fgt-token", v.fgtToken, "1 asks for a FortiGate authentication token")->check(CLI::Range(0, 1));
    given_.vdom = s.add_option("--vdom", v.vdom, "FortiGate VDOM to switch to after login; empty for none");
    given_.socketTimeout = s.add_option("--socket-timeout", v.socketTimeout, "Seconds: 5, 10, 20 or 40");
    given_.enableCommand = s.add_option("--enable-command", v.enableCommand, "Command that enters Cisco enable mode");
    given_.sessionFilterProfile = s.add_option("--session-filter-profile", v.sessionFilterProfile,
                                               "Session filter profile to use with this profile; empty for none");
    given_.alertProfile =
        s.add_option("--alert-profile", v.alertProfile, "Alert profile to use with this profile; empty for none");
    s.add_flag("--password-stdin", v.passwordFromInput, "Read the SSH/Telnet password from standard input");
    s.add_flag("--enable-password-stdin", v.enablePasswordFromInput, "Read the enable password from standard input");
}

bool ProfileCommand::Chosen() const
{
    return profile_->parsed();
}

int ProfileCommand::Run(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env) const
{
    // Delete is the fallback, which relies on require_subcommand leaving no other case.
    if (list_->parsed()) return List(out, err, env);
    if (show_->parsed()) return Show(out, err, env);
    if (set_->parsed()) return Set(out, err, in, env);
    return Delete(out, err, env);
}

int ProfileCommand::List(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    for (const std::string& name : ListConnectionProfiles(LoadSettings(err, env))) out << name << '\n';
    return 0;
}

int ProfileCommand::Show(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    // The name is trimmed before lookup, while the error message quotes it as typed.
    const auto profile = ReadConnectionProfile(LoadSettings(err, env), TrimProfileName(name_));
    if (!profile) {
        err << "quillmarten-cli: There is no stored connection profile named \"" << name_ << "\"\n";
        return 1;
    }
    PrintProfile(out, *profile);
    return 0;
}

int ProfileCommand::Set(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env) const
{
    const SetValues& v = values_;
    // Passwords never come from the command line, where the process list would show them.
    std::optional<std::string> loginPassword;
    std::optional<std::string> enablePassword;
    // Both passwords are read before the settings are touched, login first, then enable, in the
    // order the help names. A missing line ends with status 1 and nothing is saved.
    if (v.passwordFromInput && !(loginPassword = ReadSecretLine(in, err, "SSH/Telnet password: "))) {
        err << "quillmarten-cli: no SSH/Telnet password on standard input\n";
        return 1;
    }
    if (v.enablePasswordFromInput && !(enablePassword = ReadSecretLine(in, err, "Enable password: "))) {
        err << "quillmarten-cli: no enable password on standard input\n";
        return 1;
    }

    std::string error;
    SettingsStore store(env.settingsFile);
    // Returning false from the callback, with error filled, is what ReportSaveFailure below
    // reports.
    const auto saved = store.Edit([&](SettingsData& data) {
        // With no stored profile of that name, a default ConnectionProfile is filled in, so set
        // also creates.
        ConnectionProfile p = ReadConnectionProfile(data, TrimProfileName(name_)).value_or(ConnectionProfile{});
        if (given_.firewall->count() > 0) p.firewallType = v.firewall == "fortigate" ? kFirewallFortiGate : kFirewallAsaPix;
        if (given_.address->count() > 0) p.address = v.address;
        // A new protocol resets the port to its default, and an explicit --port applied next
        // overrides that. For example, --protocol telnet stores 23, while adding --port 2323
        // stores 2323.
        if (given_.protocol->count() > 0) {
            p.protocol = v.protocol == "telnet" ? kProtocolTelnet : kProtocolSsh;
            p.portText = std::to_string(DefaultPort(p.protocol));
        }
        if (given_.port->count() > 0) p.portText = std::to_string(v.port);
        // The numeric port is always re-derived from portText, whichever of the two changed it.
        p.port = LeadingInt32(p.portText);
        if (given_.login->count() > 0) p.loginName = v.login;
        if (loginPassword) p.loginPassword = *loginPassword;
        if (given_.enableUser->count() > 0) p.enableUserName = v.enableUser;
        if (enablePassword) p.enablePassword = *enablePassword;
        if (given_.externalInterfaces->count() > 0) p.externalInterfaces = v.externalInterfaces;
        if (given_.downloadFilter->count() > 0) p.downloadFilter = v.downloadFilter;
        if (given_.recordInterval->count() > 0) p.recordInterval = v.recordInterval;
        // The 0/1 option values become bools.
        if (given_.autoConnect->count() > 0) p.autoConnect = v.autoConnect != 0;
        if (given_.autoReconnect->count() > 0) p.autoReconnect = v.autoReconnect != 0;
        if (given_.monitorHA->count() > 0) p.monitorHA = v.monitorHA != 0;
        if (given_.fgtToken->count() > 0) p.fgtToken = v.fgtToken != 0;
        if (given_.vdom->count() > 0) p.fgtVdom = v.vdom;
        if (given_.socketTimeout->count() > 0) p.socketTimeout = v.socketTimeout;
        if (given_.enableCommand->count() > 0) p.ciscoEnableCommand = v.enableCommand;
        if (given_.sessionFilterProfile->count() > 0) {
            // The filter profile name must match a stored one; otherwise the whole edit is
            // abandoned and nothing is written.
            const auto stored = StoredListName(data, kFiltersSection, v.sessionFilterProfile, &error);
            if (!stored) return false;
            p.defaultSessionFilterProfile = *stored;
        }
        if (given_.alertProfile->count() > 0) {
            const auto stored = StoredListName(data, kAlertsSection, v.alertProfile, &error);
            if (!stored) return false;
            p.defaultAlertProfile = *stored;
        }
        // A refusal returns its reason, which becomes the save error.
        const auto refused = WriteConnectionProfile(data, name_, p);
        // The password copies in p are wiped whether the write succeeded or was refused.
        WipeSecret(p.loginPassword);
        WipeSecret(p.enablePassword);
        if (refused) {
            error = *refused;
            return false;
        }
        return true;
    });
    // The passwords read from input are wiped after the edit, on success and failure alike.
    if (loginPassword) WipeSecret(*loginPassword);
    if (enablePassword) WipeSecret(*enablePassword);
    // A non-zero status from ReportSaveFailure is the command's result; the success output below
    // is then skipped.
    if (const int failed = ReportSaveFailure(err, error, saved, "The profile was not saved: ")) return failed;
    WriteDebug(LOG_GENERAL, "Connection profile saved: %s", TrimProfileName(name_).c_str());
    out << "Profile saved\n";
    // The telnet warning is printed only after a successful save, and only when --protocol telnet
    // was given.
    if (given_.protocol->count() > 0 && v.protocol == "telnet") WarnOfTelnet(err, TrimProfileName(name_));
    return 0;
}

int ProfileCommand::Delete(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    SettingsStore store(env.settingsFile);
    // Lookup and any error text come from DeleteConnectionProfile; a failure gives status 1.
    const ProfileChange deleted = DeleteConnectionProfile(store, name_);
    if (!deleted) {
        err << "quillmarten-cli: " << deleted.error << '\n';
        return 1;
    }
    out << "Profile deleted\n";
    return 0;
}

}  // namespace qm::cli
