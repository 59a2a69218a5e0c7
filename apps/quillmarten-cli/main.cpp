// quillmarten-cli: the headless front end and tools.

#include "AlertCommand.h"
#include "ConfigCommand.h"
#include "FilterCommand.h"
#include "KnownHostsCommand.h"
#include "MailTestCommand.h"
#include "MonitorCommand.h"
#include "ParseCommand.h"
#include "PollCommand.h"
#include "ProfileCommand.h"
#include "RecordCommands.h"
#include "monitor/ProgramStart.h"
#include "qm/Version.h"
#include "support/AppFolders.h"
#include "support/HarrowUtils.h"
#include "support/ProcessHardening.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

// Runs the shared start-up and reports a failure the way a command-line tool should.
bool Start(const qm::StartOptions& options, const qm::HardeningResult& hardened, qm::StartOutcome& outcome)
{
    // StartProgram fills outcome whether or not it succeeds. A failed start prints the message,
    // and main then returns 1 before any command runs.
    outcome = qm::StartProgram(options);
    if (!outcome.started) std::cerr << "quillmarten-cli: " << outcome.message << '\n';
    // A warning is printed even when the start succeeded, and it does not change the result.
    if (!outcome.warning.empty()) std::cerr << "quillmarten-cli: warning: " << outcome.warning << '\n';
    // Incomplete process hardening is only written to the debug log and never makes Start fail.
    if (!hardened.ok) qm::WriteDebug(qm::LOG_GENERAL, "Process hardening incomplete: %s", hardened.problem.c_str());
    return outcome.started;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything that could hold a password or create a file.
    const qm::HardeningResult hardened = qm::HardenProcess();

    // Every command of the tool is registered on this one parser before parsing, and afterwards
    // main runs only the one that was chosen.
    CLI::App app{"Quillmarten: monitor a firewall's sessions and bandwidth, record every poll, replay and alert."};
    app.name("quillmarten-cli");
    app.set_version_flag("--version", std::string("quillmarten-cli ") + qm::kVersionText);
    // A positive count makes CLI11 require exactly that many top-level subcommands, so a bare
    // invocation is a parse error. set sits under config, so "config set" counts as one.
    app.require_subcommand(1);

    qm::StartOptions options;
    // envname lets the environment variable supply the folder when the option is absent, while a
    // value on the command line wins over it.
    app.add_option("--data-dir", options.dataFolder, "Data folder (logs, Quillmarten.ini, recorded data)")
        ->envname(qm::kDataDirVariable);
    app.add_option("--config-dir", options.configFolder, "Folder of the per-user settings file")
        ->envname(qm::kConfigDirVariable);

    auto* config = app.add_subcommand("config", "Print the effective configuration and global settings");
    auto* set = config->add_subcommand("set", "Change one global setting by its stored name");
    qm::cli::SetOptions setOptions;
    set->add_option("NAME", setOptions.name, "Stored name, e.g. SMTPServer or QMRMaxFileCount")->required();
    // allow_extra_args(false) stops a second positional word from being taken into VALUE.
    set->add_option("VALUE", setOptions.value, "New value; for a password only -, which reads it from standard input")
        ->allow_extra_args(false);
    set->add_flag("--clear", setOptions.clear, "Wipe a stored password (SMTPPass, StartupPassword)");

    auto* parse = app.add_subcommand("parse", "Parse capture files, one folder per poll, tracked from poll to poll");
    qm::cli::ParseOptions parseOptions;
    // Any other firewall kind is rejected during parsing, before start-up runs.
    parse->add_option("--firewall", parseOptions.firewall, "fortigate or cisco")
        ->required()
        ->check(CLI::IsMember({"fortigate", "cisco"}));
    // --dir may repeat, and each use adds one poll folder in the order given; every folder must
    // already exist.
    parse->add_option("--dir", parseOptions.polls, "Folder of one poll's capture files (repeat for each poll)")
        ->required()
        ->check(CLI::ExistingDirectory);
    parse->add_option("--prefix", parseOptions.prefix, "Capture file name prefix");
    // capture_default_str makes --help show the value parseOptions already holds as the default.
    parse->add_option("--interval", parseOptions.interval, "Seconds between the polls")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    parse->add_option("--csv", parseOptions.csv, "Write the live sessions as CSV to FILE, or - for standard output");
    parse->add_option("--external-interfaces", parseOptions.externalInterfaces,
                      "FortiGate interfaces that face outside")
        ->capture_default_str();
    parse->add_flag("--timing", parseOptions.timing, "Print each poll's parse time on standard error");
    parse->add_option("--record-dir", parseOptions.recordDir, "Record every poll into a record store rooted here");
    parse->add_option("--address", parseOptions.address, "The firewall's address, as its folder in the store names it")
        ->capture_default_str();

    auto* show = app.add_subcommand(
        "show", "Show a record file's header or its sessions; with filter, summary, sort or view options the "
                "session table as the monitor shows it");
    qm::cli::ShowOptions showOptions;
    show->add_option("FILE", showOptions.file, "Record file (.qmr)")->required();
    show->add_flag("--header", showOptions.header, "Print the header (the default without --csv)");
    show->add_option("--csv", showOptions.csv, "Write the sessions as CSV to FILE, or - for standard output");
    // The filter options are added through AddFilterOptions, which writes them into
    // showOptions.filter.
    qm::cli::AddFilterOptions(*show, showOptions.filter);
    show->add_option("--filter-profile", showOptions.filterProfile,
                     "Start from this stored filter profile; the filter options above change it for this run");

    auto* replay = app.add_subcommand("replay", "Print the record files replay would show, in order");
    qm::cli::ReplayOptions replayOptions;
    replay->add_option("--from", replayOptions.from, "The record file replay starts at")->required();
    replay->add_option("--count", replayOptions.count, "At most this many files")->check(CLI::NonNegativeNumber);

    qm::cli::FilterCommandOptions filterCommandOptions;
    auto* filter = qm::cli::AddFilterCommand(app, filterCommandOptions);

    // Each of these objects is built on app before parsing and is asked through Chosen()
    // afterwards whether its subcommand was given, so they live until main returns.
    const qm::cli::ProfileCommand profile(app);
    const qm::cli::AlertCommand alert(app);
    const qm::cli::MailTestCommand mailTest(app);
    const qm::cli::PollCommand poll(app);
    const qm::cli::MonitorCommand monitor(app);
    const qm::cli::KnownHostsCommand knownHosts(app);

    // On a parse error, --help or --version, CLI11_PARSE returns from main with CLI11's exit code,
    // so start-up never runs for them.
    CLI11_PARSE(app, argc, argv);

    // Only the commands that raise or manage alerts write the alert log.
    options.alertLog = monitor.Chosen() || alert.Chosen();
    qm::StartOutcome outcome;
    // Start-up comes after parsing so that the folders and the alert log flag are known.
    if (!Start(options, hardened, outcome)) return 1;
    // set is tested before the fall-through to PrintConfiguration, because config is also chosen
    // whenever set is.
    if (*set) return qm::cli::SetConfigurationValue(std::cout, std::cerr, std::cin, outcome.environment, setOptions);
    if (*parse) return qm::cli::RunParse(std::cout, std::cerr, outcome.environment, parseOptions);
    if (*show) return qm::cli::RunShow(std::cout, std::cerr, outcome.environment, showOptions);
    if (*filter) return qm::cli::RunFilterCommand(std::cout, std::cerr, outcome.environment, filterCommandOptions);
    if (poll.Chosen()) return poll.Run(std::cout, std::cerr, outcome.environment);
    if (monitor.Chosen()) return monitor.Run(std::cout, std::cerr, outcome.environment);
    if (profile.Chosen()) return profile.Run(std::cout, std::cerr, std::cin, outcome.environment);
    if (alert.Chosen()) return alert.Run(std::cout, std::cerr, outcome.environment);
    if (mailTest.Chosen()) return mailTest.Run(std::cout, std::cerr, outcome.environment);
    if (knownHosts.Chosen()) return knownHosts.Run(std::cout, std::cerr, outcome.environment);
    if (*replay) return qm::cli::RunReplay(std::cout, std::cerr, outcome.environment, replayOptions);
    // Reached when none of the checks above matched, such as config given without set; it prints
    // the effective configuration and exits with 0.
    qm::cli::PrintConfiguration(std::cout, outcome.environment);
    return 0;
}
