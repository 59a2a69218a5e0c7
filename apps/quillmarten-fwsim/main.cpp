// quillmarten-fwsim: a simulated firewall. `generate` writes the capture files of K polls of
// a synthetic session table, as the monitor would have captured them from the unit.

#include "model/CaptureGenerator.h"
#include "model/Personality.h"
#include "model/UnitProfile.h"
#include "qm/Version.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Host names go into prompts and one-word fields of the captures.
std::string CheckHostname(const std::string& name)
{
    if (name.size() > qm::fwsim::kLongestHostname) return "at most 35 characters";
    for (const char c : name)
        if (c <= ' ' || c == 0x7f || c == '#' || c == '>' || c == '$') return "no blanks, control characters, #, > or $";
    return {};
}

int Generate(const qm::fwsim::GenerateOptions& options)
{
    std::string error;
    const bool ok = qm::fwsim::GenerateCaptures(options, [](const qm::fwsim::PollSummary& poll) {
        std::printf("%s: %zu sessions (%zu ended, %zu started), %llu bytes\n", poll.folder.c_str(), poll.sessions,
                    poll.ended, poll.ended, static_cast<unsigned long long>(poll.bytes));
        std::fflush(stdout);
    }, error);
    if (!ok) {
        std::cerr << "quillmarten-fwsim: " << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Quillmarten firewall simulator: synthetic FortiGate and Cisco session tables."};
    app.name("quillmarten-fwsim");
    app.set_version_flag("--version", std::string("quillmarten-fwsim ") + qm::kVersionText);
    app.require_subcommand(1);

    qm::fwsim::GenerateOptions options;
    std::string firewall;
    auto* generate = app.add_subcommand("generate", "Write the capture files of K polls into DIR/poll-1 ... DIR/poll-K");
    generate->add_option("--firewall", firewall, "Kind of unit: fortigate, asa8, asa7, pix or fwsm")
        ->required()
        ->check(CLI::IsMember({"fortigate", "asa8", "asa7", "pix", "fwsm"}));
    generate->add_option("--sessions", options.sessions, "Concurrent sessions")->required()->check(CLI::Range(0, 100000000));
    generate->add_option("--polls", options.polls, "Number of polls")->required()->check(CLI::Range(1, 100000));
    generate->add_option("--seed", options.seed, "Seed of the traffic model (same seed, same captures)");
    generate->add_option("--hostname", options.hostname, "Host name of the unit (default: the kind's own)")
        ->check(CLI::Validator(CheckHostname, "HOSTNAME"));
    generate->add_option("--interval", options.intervalSeconds, "Seconds between polls")
        ->default_val(5)
        ->check(CLI::Range(1, 86400));
    generate->add_flag("!--no-idle", options.idleSessions, "Every session carries traffic (none idle)");
    generate->add_option("--out", options.outFolder, "Folder for the poll folders")->required();

    CLI11_PARSE(app, argc, argv);

    options.personality = *qm::fwsim::ParsePersonality(firewall);
    return Generate(options);
}
