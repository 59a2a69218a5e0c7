/*
 * Registers the "known-hosts" command with "list" and "forget", and acts on the known-hosts file
 * in the data folder. Run opens that file afresh on each call. It either prints every entry with
 * its control characters escaped, or parses HOST:PORT and forgets that entry.
 */
#include "KnownHostsCommand.h"

#include "acquisition/KnownHosts.h"
#include "support/ControlCharacters.h"
#include "support/HarrowUtils.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace qm::cli {

KnownHostsCommand::KnownHostsCommand(CLI::App& app)
{
    command_ = app.add_subcommand("known-hosts", "The SSH host keys on record");
    command_->require_subcommand(1);
    list_ = command_->add_subcommand("list", "Print every host and port with its recorded key");
    forget_ = command_->add_subcommand(
        "forget", "Drop the key of HOST:PORT, so that the next connection records the key it meets");
    forget_->add_option("HOST:PORT", hostAndPort_, "As the list prints it, e.g. fw1.example.net:22 or [fe80::1]:22")
        ->required();
}

bool KnownHostsCommand::Chosen() const { return command_->parsed(); }

int KnownHostsCommand::Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    KnownHosts knownHosts(env.dataFolder / kKnownHostsFileName);
    if (list_->parsed()) {
        const KnownHostsContents contents = knownHosts.Read();
        // An unreadable file ends the command with exit code 1 rather than listing nothing.
        if (!contents.Readable()) {
            err << "quillmarten-cli: " << KnownHostsUnreadableText(knownHosts.File(), contents.problem) << '\n';
            return 1;
        }
        // The empty-file notice goes to err, so standard output stays empty.
        if (contents.entries.empty())
            err << "No SSH host keys are recorded in " << knownHosts.File().string() << ".\n";
        // The file may have been written by hand: what it holds is shown escaped.
        for (const KnownHostEntry& entry : contents.entries)
            out << NeutraliseControls(entry.hostAndPort + " " + entry.key.type + " " + entry.key.fingerprint) << '\n';
        return 0;
    }
    // Accepts the forms the list prints, such as fw1.example.net:22 or [fe80::1]:22; anything else
    // stops here with exit code 1.
    const auto target = KnownHosts::ParseEntryName(hostAndPort_);
    if (!target) {
        // The rejected input is echoed escaped, because it came straight from the command line.
        err << "quillmarten-cli: give the host and its port, as the list prints them (e.g. fw1.example.net:22 or "
               "[fe80::1]:22), not \""
            << NeutraliseControls(hostAndPort_) << "\".\n";
        return 1;
    }
    const KnownHostsChange forgotten = knownHosts.Forget(target->host, target->port);
    if (!forgotten) {
        err << "quillmarten-cli: " << NeutraliseControls(forgotten.error) << '\n';
        return 1;
    }
    // The name is rebuilt from the parsed host and port, so the log and the message show the entry
    // name EntryName produces, not the text as typed.
    const std::string name = KnownHosts::EntryName(target->host, target->port);
    WriteDebug(LOG_GENERAL, "SSH host key of %s forgotten", name.c_str());
    out << "Forgot the SSH host key of " << NeutraliseControls(name)
        << "; the next connection records the key it meets.\n";
    return 0;
}

}  // namespace qm::cli
