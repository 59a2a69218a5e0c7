/*
 * Handles session filter profiles from the command line. AddFilterOptions binds the filter options
 * to a FilterOptions object. ApplyFilterOptions copies the given options into a
 * SessionFilterRecord and validates the result. AddFilterCommand registers "filter" with list,
 * show, set and delete subcommands, whose pointers and shared NAME land in a FilterCommandOptions
 * object. RunFilterCommand reads that object after parsing and dispatches to helpers that load or
 * change profiles in the settings file. Default-profile marking compares names with the start-up
 * configuration's default profile name, ignoring case.
 */
#include "FilterCommand.h"

#include "config/ProfileName.h"
#include "config/SettingsStore.h"
#include "session/FilterProfiles.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm::cli {

namespace {

// These spellings are both what --view accepts and what Show prints after the view mode.
constexpr const char* kViewBasicName = "basic";
constexpr const char* kViewAdvancedName = "advanced";

// Only an absent option is skipped; a given empty string still overwrites the field, clearing that
// filter term.
void SetIfGiven(const std::optional<std::string>& option, std::string& field)
{
    if (option) field = *option;
}

void PrintMessages(std::ostream& err, const std::vector<std::string>& messages)
{
    for (const std::string& message : messages) err << "quillmarten-cli: " << message << '\n';
}

// Any view mode other than kViewBasic is named advanced.
const char* ViewName(std::int32_t viewMode)
{
    return viewMode == kViewBasic ? kViewBasicName : kViewAdvancedName;
}

void PrintProfile(std::ostream& out, const std::string& name, const SessionFilterRecord& filter, bool isDefault)
{
    // SummaryChoiceIndex maps the stored summary code to an index into SummaryChoices, whose text
    // is printed as a comment after the code.
    const auto& summary = SummaryChoices()[SummaryChoiceIndex(filter.summarise)];
    out << "; Filter profile " << name << (isDefault ? " (default)" : "") << '\n'
        << kFilterOrigIntFlt << '=' << filter.origIntFlt << '\n'
        << kFilterDstSvcFlt << '=' << filter.dstSvcFlt << '\n'
        << kFilterSrcIPFlt << '=' << filter.srcIPFlt << '\n'
        << kFilterSourcePrtFlt << '=' << filter.sourcePrtFlt << '\n'
        << kFilterDstIPFlt << '=' << filter.dstIPFlt << '\n'
        << kFilterIPProtFlt << '=' << filter.ipProtFlt << '\n'
        << kFilterPolicyIDFlt << '=' << filter.policyIDFlt << '\n'
        << kFilterSortFields << '=' << filter.sortFields << '\n'
        << kFilterSortColumn << '=' << filter.sortColumn << '\n'
        << kFilterSortAscending << '=' << (filter.sortAscending ? 1 : 0) << '\n'
        << kFilterSummarise << '=' << filter.summarise << "  ; " << summary.text << '\n'
        << kFilterViewMode << '=' << filter.viewMode << "  ; " << ViewName(filter.viewMode) << '\n'
        << kFilterPauseOnMatch << '=' << (filter.pauseOnMatch ? 1 : 0) << '\n'
        << kFilterAlertOnFilterMatchEnabled << '=' << (filter.alertOnFilterMatchEnabled ? 1 : 0) << '\n';
}

bool IsDefaultProfile(const ProgramEnvironment& env, std::string_view name)
{
    // Profile names match without regard to case, as the settings sections do.
    const std::string& defaultName = env.configuration.global.defaultSessionFilterProfile;
    // Two names are equal when neither orders before the other, so "Office" and "office" both
    // match.
    const CaseInsensitiveLess less;
    // An empty default never matches, not even an empty name.
    return !defaultName.empty() && !less(defaultName, name) && !less(name, defaultName);
}

int ListProfiles(std::ostream& out, std::ostream& err, const ProgramEnvironment& env)
{
    // A damaged settings file is reported, but the names that were loaded are still listed.
    const SettingsLoad load = SettingsStore(env.settingsFile).Load();
    if (!load.error.empty()) err << "quillmarten-cli: settings file damaged: " << load.error << '\n';
    for (const std::string& name : FilterProfileNames(load.data))
        out << name << (IsDefaultProfile(env, name) ? "  (default)" : "") << '\n';
    return 0;
}

int ShowProfile(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const std::string& givenName)
{
    // The name is trimmed before lookup and before printing.
    const std::string name = TrimProfileName(givenName);
    const SettingsLoad load = SettingsStore(env.settingsFile).Load();
    const auto filter = ReadFilterProfile(load.data, name);
    if (!filter) {
        err << "quillmarten-cli: There is no filter profile named \"" << name << "\".\n";
        return 1;
    }
    PrintProfile(out, name, *filter, IsDefaultProfile(env, name));
    return 0;
}

int SetProfile(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const std::string& name,
               const FilterOptions& options)
{
    SettingsStore store(env.settingsFile);
    // An existing profile changes only where options are given; a new one starts from the
    // filter in force at start-up, as saving the active filter does.
    std::optional<SessionFilterRecord> filter = ReadFilterProfile(store.Load().data, name);
    if (!filter) {
        const LoadedConfiguration& config = env.configuration;
        filter = LoadStartupSessionFilter(store, config.values, config.global.defaultSessionFilterProfile);
    }
    // Any message stops the command before anything is written, so an invalid option never reaches
    // the settings file.
    const std::vector<std::string> messages = ApplyFilterOptions(options, *filter);
    if (!messages.empty()) {
        PrintMessages(err, messages);
        return 1;
    }
    // Overwrite replaces a stored profile of the same name rather than refusing it.
    const FilterProfileResult saved = SaveFilterProfile(store, name, *filter, ExistingFilterProfile::Overwrite);
    if (!saved) {
        PrintMessages(err, saved.messages);
        return 1;
    }
    out << "Profile saved\n";
    // The printed name is trimmed the same way as in ShowProfile, so the default check matches
    // what was shown.
    PrintProfile(out, TrimProfileName(name), *filter, IsDefaultProfile(env, TrimProfileName(name)));
    return 0;
}

int DeleteProfile(std::ostream& out, std::ostream& err, const ProgramEnvironment& env, const std::string& name)
{
    SettingsStore store(env.settingsFile);
    const FilterProfileResult deleted = DeleteFilterProfile(store, name);
    if (!deleted) {
        PrintMessages(err, deleted.messages);
        return 1;
    }
    out << "Filter deleted\n";
    return 0;
}

}  // namespace

bool FilterOptions::Any() const
{
    // Flags count only when set; pauseOnMatch counts when given, even as false.
    return src || dst || port || sport || proto || dir || policy || summary || sort || descending || ascending ||
           view || pauseOnMatch;
}

void AddFilterOptions(CLI::App& command, FilterOptions& options)
{
    command.add_option("--filter-src", options.src, "Source addresses, e.g. \"10.0.0.0/8 192.168.1.5\" or \"!10.1.1.1\"");
    command.add_option("--filter-dst", options.dst, "Destination addresses, same form as --filter-src");
    command.add_option("--filter-port", options.port, "Service/destination ports, e.g. \"80 443\" or \"!53\"");
    command.add_option("--filter-sport", options.sport, "Source ports, same form as --filter-port");
    command.add_option("--filter-proto", options.proto, "IP protocol numbers, e.g. \"6 17\"");
    command.add_option("--filter-dir", options.dir, "Direction: 0 inbound, 1 outbound, empty both");
    command.add_option("--filter-policy", options.policy, "Policy IDs (FortiGate), e.g. \"3 12\"");
    command.add_option("--summary", options.summary,
                       "Summarise by: 0 none, 1 source IP, 2 destination IP, 3 service port, 4 protocol, "
                       "5 direction, 6 policy ID, 7 source port, 3* direction and service");
    command.add_option("--sort", options.sort,
                       "Sort keys, most significant first: 0 direction, 1 service port, 2 sessions, 3 source IP, "
                       "4 source port, 5 destination IP, 6 protocol, 7 in bytes/s, 8 out bytes/s, "
                       "9 cum. in, a cum. out, b policy ID");
    // The two flags exclude each other, so CLI11 rejects a command line that gives both.
    auto* descending = command.add_flag("--descending", options.descending, "Sort in descending order");
    auto* ascending = command.add_flag("--ascending", options.ascending, "Sort in ascending order");
    descending->excludes(ascending);
    // The match ignores case, and CLI11's IsMember replaces the value with the matching member, so
    // the exact comparison in ApplyFilterOptions still sees "basic".
    command.add_option("--view", options.view, "basic or advanced")
        ->check(CLI::IsMember({kViewBasicName, kViewAdvancedName}, CLI::ignore_case));
    command.add_option("--pause-on-match", options.pauseOnMatch, "Pause the display when a session matches (true/false)");
}

std::vector<std::string> ApplyFilterOptions(const FilterOptions& options, SessionFilterRecord& filter)
{
    SetIfGiven(options.src, filter.srcIPFlt);
    SetIfGiven(options.dst, filter.dstIPFlt);
    SetIfGiven(options.port, filter.dstSvcFlt);
    SetIfGiven(options.sport, filter.sourcePrtFlt);
    SetIfGiven(options.proto, filter.ipProtFlt);
    SetIfGiven(options.dir, filter.origIntFlt);
    SetIfGiven(options.policy, filter.policyIDFlt);
    SetIfGiven(options.summary, filter.summarise);
    // sortColumn is derived from the new sort keys, so it always follows the given --sort.
    if (options.sort) {
        filter.sortFields = *options.sort;
        filter.sortColumn = SortColumnFor(filter.sortFields);
    }
    if (options.descending) filter.sortAscending = false;
    // With both flags excluded at parse time, at most one of these two lines takes effect.
    if (options.ascending) filter.sortAscending = true;
    if (options.view) filter.viewMode = *options.view == kViewBasicName ? kViewBasic : kViewAdvanced;
    if (options.pauseOnMatch) filter.pauseOnMatch = *options.pauseOnMatch;

    std::vector<std::string> messages;
    // When the general validation fails, only its messages are returned; the summary and sort
    // checks run only after it passes, and both may add a message.
    if (!ValidateSessionFilter(filter, messages)) return messages;
    if (auto error = SummaryCodeError(filter.summarise)) messages.push_back(*error);
    if (auto error = SortFieldsError(filter.sortFields)) messages.push_back(*error);
    return messages;
}

CLI::App* AddFilterCommand(CLI::App& app, FilterCommandOptions& options)
{
    // One subcommand is required, and show, set and delete share options.name.
    auto* filter = app.add_subcommand("filter", "List, show, save or delete session filter profiles");
    filter->require_subcommand(1);
    options.list = filter->add_subcommand("list", "List the stored filter profiles");
    options.show = filter->add_subcommand("show", "Print a filter profile's values");
    options.show->add_option("NAME", options.name, "Filter profile name")->required();
    options.set = filter->add_subcommand(
        "set", "Save a filter profile: an existing one changes only where options are given, a new one starts "
               "from the filter in force at start-up");
    options.set->add_option("NAME", options.name, "Filter profile name")->required();
    AddFilterOptions(*options.set, options.filter);
    options.remove = filter->add_subcommand("delete", "Delete a filter profile");
    options.remove->add_option("NAME", options.name, "Filter profile name")->required();
    return filter;
}

int RunFilterCommand(std::ostream& out, std::ostream& err, const ProgramEnvironment& env,
                     const FilterCommandOptions& options)
{
    // A CLI::App converts to true once it was parsed; list is the remaining case, given that one
    // subcommand is required.
    if (*options.show) return ShowProfile(out, err, env, options.name);
    if (*options.set) return SetProfile(out, err, env, options.name, options.filter);
    if (*options.remove) return DeleteProfile(out, err, env, options.name);
    return ListProfiles(out, err, env);
}

}  // namespace qm::cli
