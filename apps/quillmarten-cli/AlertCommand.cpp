/*
 * Registers the "alert" command with its list, show, set and delete subcommands on a CLI11 app,
 * and runs whichever one was parsed against the per-user settings file. A three-row table ties
 * each threshold alert to its member of AlertProfile, its option spellings and its printed key
 * names. The constructor, Show and Set walk that table in the same order as options_. The
 * constructor must run before parsing, because CLI11 writes the parsed values into this object's
 * fields, and Run only reads them afterwards. Set changes the stored profile inside the store's
 * Edit callback, while List and Show read a fresh load.
 */
#include "AlertCommand.h"
#include "SaveReport.h"

#include "alerts/AlertProfile.h"
#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm::cli {

namespace {

// One row per threshold alert: member selects the ThresholdSettings inside AlertProfile, the three
// option spellings belong to "set", what and unit build the help text, and the three names are the
// keys Show prints.
struct AlertOptionNames {
    ThresholdSettings AlertProfile::*member;
    const char* enabledOption;
    const char* thresholdOption;
    const char* durationOption;
    const char* what;
    const char* unit;
    const char* enabledName;
    const char* thresholdName;
    const char* durationName;
};

// The row order must match options_ in the header (inbound, outbound, sessions), because the
// constructor and Set pair kAlertOptions[i] with options_[i].
constexpr std::array<AlertOptionNames, 3> kAlertOptions = {{
    {&AlertProfile::inbound, "--in-enabled", "--in-kbps", "--in-duration", "total inbound bandwidth",
     "Kbits/s", kAlertInEnabled, kAlertInThreshold, kAlertInDuration},
    {&AlertProfile::outbound, "--out-enabled", "--out-kbps", "--out-duration", "total outbound bandwidth",
     "Kbits/s", kAlertOutEnabled, kAlertOutThreshold, kAlertOutDuration},
    {&AlertProfile::sessions, "--sessions-enabled", "--sessions", "--sessions-duration", "number of sessions",
     "sessions", kAlertSessionEnabled, kAlertSessionThreshold, kAlertSessionDuration},
}};

// A damaged file is reported on err, but the data in the load is still returned, so the command
// carries on instead of failing.
SettingsData LoadSettings(std::ostream& err, const ProgramEnvironment& env)
{
    SettingsLoad loaded = SettingsStore(env.settingsFile).Load();
    if (!loaded.error.empty()) err << "quillmarten-cli: settings file damaged: " << loaded.error << '\n';
    return std::move(loaded.data);
}

}  // namespace

AlertCommand::AlertCommand(CLI::App& app)
{
    alert_ = app.add_subcommand("alert", "List, show, create, change or delete alert profiles");
    // Exactly one of the four subcommands must be given, which is what lets Run treat Delete as
    // the remaining case.
    alert_->require_subcommand(1);
    list_ = alert_->add_subcommand("list", "Print the names of the stored alert profiles");
    show_ = alert_->add_subcommand("show", "Print an alert profile's values");
    // show, delete and set all bind NAME to the same name_; only one subcommand parses, so they
    // never compete for it.
    show_->add_option("NAME", name_, "Alert profile name")->required();
    delete_ = alert_->add_subcommand("delete", "Delete an alert profile");
    delete_->add_option("NAME", name_, "Alert profile name")->required();
    set_ = alert_->add_subcommand(
        "set", "Create an alert profile, or change the given values of a stored one. Giving a threshold switches "
               "that alert on; the --*-enabled options switch an alert on or off explicitly.");
    set_->add_option("NAME", name_, "Alert profile name: letters, digits, blanks, '.', '-' and '_'")->required();
    // The returned Option pointers are kept so Set can use count() to tell a value that was given
    // from the default 0 left in the field.
    for (std::size_t i = 0; i < kAlertOptions.size(); ++i) {
        const AlertOptionNames& names = kAlertOptions[i];
        AlertOptions& o = options_[i];
        // The threshold and duration are both limited to 0..kMaxAlertNumber; CLI11 rejects
        // anything outside that range before Run is reached.
        o.thresholdGiven = set_->add_option(names.thresholdOption, o.threshold,
                                            std::string("Alert when the ") + names.what + " is above this many " +
                                                names.unit)
                               ->check(CLI::Range(0, kMaxAlertNumber));
        o.durationGiven = set_->add_option(names.durationOption, o.duration,
                                           std::string("Seconds the ") + names.what +
                                               " must stay above the threshold")
                              ->check(CLI::Range(0, kMaxAlertNumber));
        // Only 0 or 1 is accepted; Set turns it into a bool with != 0.
        o.enabledGiven = set_->add_option(names.enabledOption, o.enabled,
                                          std::string("1 switches the ") + names.what + " alert on, 0 off")
                             ->check(CLI::Range(0, 1));
    }
}

bool AlertCommand::Chosen() const
{
    return alert_->parsed();
}

int AlertCommand::Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    // The checks go in this order; with one subcommand required, a run that is not list, show or
    // set is delete.
    if (list_->parsed()) return List(out, err, env);
    if (show_->parsed()) return Show(out, err, env);
    if (set_->parsed()) return Set(out, err, env);
    return Delete(out, err, env);
}

int AlertCommand::List(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    // Names are printed one per line, and the exit code is 0 even when the settings file was
    // reported damaged.
    for (const std::string& name : AlertProfileNames(LoadSettings(err, env))) out << name << '\n';
    return 0;
}

int AlertCommand::Show(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    const SettingsData data = LoadSettings(err, env);
    // Both lookups must succeed: FindAlertProfile supplies the text printed on the Name= line, and
    // ReadAlertProfile supplies the values.
    const auto stored = FindAlertProfile(data, name_);
    const auto profile = ReadAlertProfile(data, name_);
    if (!stored || !profile) {
        err << "quillmarten-cli: There is no stored alert profile named \"" << TrimProfileName(name_) << "\"\n";
        return 1;
    }
    out << "Name=" << *stored << '\n';
    for (const AlertOptionNames& names : kAlertOptions) {
        // The pointer-to-member picks this row's settings, so row 0 prints the inbound enabled,
        // threshold and duration keys.
        const ThresholdSettings& settings = (*profile).*names.member;
        out << names.enabledName << '=' << (settings.enabled ? 1 : 0) << '\n'
            << names.thresholdName << '=' << settings.threshold << '\n'
            << names.durationName << '=' << settings.duration << '\n';
    }
    return 0;
}

int AlertCommand::Set(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    std::string error;
    SettingsStore store(env.settingsFile);
    const auto saved = store.Edit([&](SettingsData& data) {
        // For a name that is not stored, the edit starts from a default-constructed AlertProfile,
        // so the alerts not given keep its defaults.
        AlertProfile profile = ReadAlertProfile(data, name_).value_or(AlertProfile{});
        for (std::size_t i = 0; i < kAlertOptions.size(); ++i) {
            const AlertOptions& o = options_[i];
            ThresholdSettings& settings = profile.*kAlertOptions[i].member;
            // A given threshold also switches the alert on. The enabled option is applied after
            // it, so "--in-kbps 500 --in-enabled 0" stores a threshold of 500 with the alert off.
            if (o.thresholdGiven->count() > 0) {
                settings.threshold = o.threshold;
                settings.enabled = true;
            }
            if (o.durationGiven->count() > 0) settings.duration = o.duration;
            if (o.enabledGiven->count() > 0) settings.enabled = o.enabled != 0;
        }
        // A refusal text from WriteAlertProfile is copied out through the captured error, and the
        // callback returns false so the edit is not saved.
        if (auto refused = WriteAlertProfile(data, name_, profile)) {
            error = *refused;
            return false;
        }
        return true;
    });
    // A nonzero result from ReportSaveFailure is the exit code, returned before the success
    // message.
    if (const int failed = ReportSaveFailure(err, error, saved, "The alert profile was not saved: ")) return failed;
    WriteDebug(LOG_GENERAL, "Alert profile saved: %s", TrimProfileName(name_).c_str());
    out << "Profile saved\n";
    return 0;
}

int AlertCommand::Delete(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    SettingsStore store(env.settingsFile);
    // DeleteAlertProfile works on the store itself; on failure its error text is printed and the
    // exit code is 1.
    const AlertProfileChange deleted = DeleteAlertProfile(store, name_);
    if (!deleted) {
        err << "quillmarten-cli: " << deleted.error << '\n';
        return 1;
    }
    out << "Alert deleted\n";
    return 0;
}

}  // namespace qm::cli
