// quillmarten-fwsim: a simulated firewall. `generate` writes the capture files of K polls of
// a synthetic session table, as the monitor would have captured them from the unit; `serve`
// plays the unit live over SSH and Telnet (or on standard input and output).

#include "model/CaptureGenerator.h"
#include "model/Personality.h"
#include "model/UnitProfile.h"
#include "qm/Version.h"
#include "server/FaultPlan.h"
#include "server/FwsimServer.h"
#include "server/SshTransport.h"
#include "server/StdioTransport.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Host names go into prompts and one-word fields of the captures.
std::string CheckHostname(const std::string& name)
{
    // CLI11 treats an empty returned string as a valid value and any other string as the error
    // message shown. Names longer than kLongestHostname are rejected before any character is
    // looked at.
    if (name.size() > qm::fwsim::kLongestHostname) return "at most 35 characters";
    for (const char c : name)
        if (c <= ' ' || c == 0x7f || c == '#' || c == '>' || c == '$') return "no blanks, control characters, #, > or $";
    return {};
}

// Prints one line per written poll as GenerateCaptures reports it. Returns 1 with the error text
// if a poll fails, otherwise 0.
int Generate(const qm::fwsim::GenerateOptions& options)
{
    std::string error;
    const bool ok = qm::fwsim::GenerateCaptures(options, [](const qm::fwsim::PollSummary& poll) {
        std::printf("%s: %zu sessions (%zu ended, %zu started), %llu bytes\n", poll.folder.c_str(), poll.sessions,
                    poll.ended, poll.ended, static_cast<unsigned long long>(poll.bytes));
        // Flushing after each line makes progress appear at once even when standard output is a
        // pipe or a file, where it is fully buffered.
        std::fflush(stdout);
    }, error);
    if (!ok) {
        std::cerr << "quillmarten-fwsim: " << error << '\n';
        return 1;
    }
    return 0;
}

// Values gathered from the serve options before they are turned into a simulated device; a port of
// -1 means that option was not given.
struct ServeArguments {
    std::string firewall;
    qm::fwsim::DeviceOptions device;
    std::vector<std::string> faults;
    std::string bind = "127.0.0.1";
    int sshPort = -1;
    int telnetPort = -1;
    std::string hostKey;
    bool stdio = false;
};

// SIGINT, SIGTERM and SIGHUP are taken by sigwait, so every thread must have them blocked. A
// hang-up (sshd ending a forced command's session, a closed terminal) stops the simulator
// cleanly, so that its transcript still gets its summary line.
sigset_t BlockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // The mask applies to the calling thread and is inherited by each thread it creates later, so
    // this must run before any other thread starts.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone away fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

int Serve(ServeArguments& arguments)
{
    // firewallKinds already limited --firewall to the five kinds, so the parse result is
    // dereferenced without a check.
    arguments.device.personality = *qm::fwsim::ParsePersonality(arguments.firewall);
    for (const std::string& item : arguments.faults) {
        // Each --fault item is applied in turn to the device's fault plan. The first one
        // ApplyFault rejects ends serve with status 2, before any thread or socket exists.
        if (auto error = qm::fwsim::ApplyFault(item, arguments.device.faults)) {
            std::cerr << "quillmarten-fwsim: " << *error << '\n';
            return 2;
        }
    }
    // The stop signals are blocked before the device and any server or watcher thread are created,
    // so that only sigwait receives them.
    const sigset_t signals = BlockStopSignals();
    const auto device = qm::fwsim::MakeSimulatedDevice(arguments.device);
    // Without an open transcript the simulator refuses to run and returns 1.
    if (!device->transcript->IsOpen()) {
        std::cerr << "quillmarten-fwsim: cannot open the transcript " << arguments.device.transcriptPath << '\n';
        return 1;
    }

    if (arguments.stdio) {
        std::atomic<bool> stop{false};
        // The watcher waits for a stop signal and then raises stop, which ServeStdio is given in
        // order to end the session.
        std::thread watcher([&] {
            int received = 0;
            sigwait(&signals, &received);
            stop = true;
        });
        const char* original = std::getenv("SSH_ORIGINAL_COMMAND");
        // When sshd runs this as a forced command, SSH_ORIGINAL_COMMAND holds the command line the
        // client asked for; when the variable is absent, ServeStdio gets an empty string.
        const int status = qm::fwsim::ServeStdio(device, original != nullptr ? original : "", stop);
        // The watcher is woken when no signal ended the session, and joined: a thread still
        // ending as the process exits can hang the leak check of a sanitized build for ever
        // (it waits for the thread to stop), leaving the simulator spinning behind sshd.
        if (!stop.load()) pthread_kill(watcher.native_handle(), SIGTERM);
        watcher.join();
        return status;
    }

    // Neither port given: both transports on free ports.
    if (arguments.sshPort < 0 && arguments.telnetPort < 0) arguments.sshPort = arguments.telnetPort = 0;
    qm::fwsim::FwsimServer server(device);
    std::string error;
    if (arguments.sshPort >= 0) {
        // Without --host-key, the path from DefaultHostKeyPath() is used.
        const std::filesystem::path key =
            arguments.hostKey.empty() ? qm::fwsim::DefaultHostKeyPath() : std::filesystem::path(arguments.hostKey);
        if (!server.StartSsh(arguments.bind, arguments.sshPort, key, error)) {
            std::cerr << "quillmarten-fwsim: ssh: " << error << '\n';
            return 1;
        }
        // SshPort() is printed rather than the requested number, which may have been 0.
        std::printf("ssh %s:%d\n", arguments.bind.c_str(), server.SshPort());
    }
    if (arguments.telnetPort >= 0) {
        if (!server.StartTelnet(arguments.bind, arguments.telnetPort, error)) {
            std::cerr << "quillmarten-fwsim: telnet: " << error << '\n';
            return 1;
        }
        std::printf("telnet %s:%d\n", arguments.bind.c_str(), server.TelnetPort());
    }
    // Flushed so that a process reading these lines from a pipe sees them before the simulator
    // blocks in sigwait.
    std::fflush(stdout);
    int received = 0;
    // The main thread sleeps here until SIGINT, SIGTERM or SIGHUP arrives, then stops the server
    // and prints the transcript's counts.
    sigwait(&signals, &received);
    server.Stop();
    std::printf("stopped (destructive commands: %d, configuration changes: %d)\n",
                device->transcript->DestructiveCount(), device->transcript->ConfigChangeCount());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Quillmarten firewall simulator: synthetic FortiGate and Cisco session tables."};
    app.name("quillmarten-fwsim");
    app.set_version_flag("--version", std::string("quillmarten-fwsim ") + qm::kVersionText);
    app.require_subcommand(1);
    // One validator serves both subcommands, so generate and serve accept the same five kinds.
    const auto firewallKinds = CLI::IsMember({"fortigate", "asa8", "asa7", "pix", "fwsm"});

    qm::fwsim::GenerateOptions options;
    std::string firewall;
    auto* generate = app.add_subcommand("generate", "Write the capture files of K polls into DIR/poll-1 ... DIR/poll-K");
    generate->add_option("--firewall", firewall, "Kind of unit: fortigate, asa8, asa7, pix or fwsm")
        ->required()
        ->check(firewallKinds);
    // Zero sessions is allowed, up to at most 100000000.
    generate->add_option("--sessions", options.sessions, "Concurrent sessions")->required()->check(CLI::Range(0, 100000000));
    generate->add_option("--polls", options.polls, "Number of polls")->required()->check(CLI::Range(1, 100000));
    generate->add_option("--seed", options.seed, "Seed of the traffic model (same seed, same captures)");
    generate->add_option("--hostname", options.hostname, "Host name of the unit (default: the kind's own)")
        ->check(CLI::Validator(CheckHostname, "HOSTNAME"));
    generate->add_option("--interval", options.intervalSeconds, "Seconds between polls")
        ->default_val(5)
        ->check(CLI::Range(1, 86400));
    // The leading ! makes --no-idle set idleSessions to false; without the flag, the struct's
    // default of true stands.
    generate->add_flag("!--no-idle", options.idleSessions, "Every session carries traffic (none idle)");
    // The share is given as a percent on the command line and divided by 100 after parsing:
    // --ipv6-share 30 becomes 0.3.
    double generateIPv6Percent = qm::fwsim::kDefaultIPv6Share * 100;
    generate->add_option("--ipv6-share", generateIPv6Percent,
                         "Percent of the sessions (web, mail, name and remote ones) that are IPv6")
        ->default_val(generateIPv6Percent)
        ->check(CLI::Range(0.0, 100.0));
    generate->add_option("--out", options.outFolder, "Folder for the poll folders")->required();

    ServeArguments serve;
    auto* serveCommand = app.add_subcommand("serve", "Play the unit live over SSH and Telnet until SIGTERM or SIGINT");
    serveCommand->add_option("--firewall", serve.firewall, "Kind of unit: fortigate, asa8, asa7, pix or fwsm")
        ->required()
        ->check(firewallKinds);
    // A port left at -1 is not opened, unless neither port is given; in that case Serve puts both
    // on free ports.
    serveCommand->add_option("--ssh-port", serve.sshPort, "SSH port (0: a free one)")->check(CLI::Range(0, 65535));
    serveCommand->add_option("--telnet-port", serve.telnetPort, "Telnet port (0: a free one)")
        ->check(CLI::Range(0, 65535));
    serveCommand->add_option("--bind", serve.bind, "IPv4 address to listen on")->default_val("127.0.0.1");
    serveCommand->add_option("--user", serve.device.accounts.user, "Login name")->required();
    serveCommand->add_option("--password", serve.device.accounts.password, "Login password")->required();
    serveCommand->add_option("--enable-password", serve.device.accounts.enablePassword,
                             "Cisco enable password (default: the login password)");
    serveCommand->add_option("--sessions", serve.device.sessions, "Concurrent sessions")
        ->default_val(1000)
        ->check(CLI::Range(0, 100000000));
    serveCommand->add_option("--seed", serve.device.seed, "Seed of the traffic model");
    double serveIPv6Percent = qm::fwsim::kDefaultIPv6Share * 100;
    serveCommand->add_option("--ipv6-share", serveIPv6Percent,
                             "Percent of the sessions (web, mail, name and remote ones) that are IPv6")
        ->default_val(serveIPv6Percent)
        ->check(CLI::Range(0.0, 100.0));
    serveCommand->add_option("--hostname", serve.device.hostname, "Host name of the unit")
        ->check(CLI::Validator(CheckHostname, "HOSTNAME"));
    serveCommand->add_option("--host-key", serve.hostKey,
                             "SSH host key file, generated when absent (default ~/.quillmarten-fwsim/ssh_host_ed25519_key)");
    serveCommand->add_option("--fault", serve.faults, std::string("Misbehaviour to play: ") +
                                                          std::string(qm::fwsim::FaultNamesHelp()));
    serveCommand->add_option("--vdom", serve.device.vdoms, "FortiGate: a VDOM the unit has besides root (repeatable)");
    serveCommand->add_option("--transcript", serve.device.transcriptPath, "Log every received line to this file");
    // A time scale of 0 also passes the range check.
    serveCommand->add_option("--time-scale", serve.device.timeScale, "Simulated seconds per real second")
        ->default_val(1.0)
        ->check(CLI::Range(0.0, 100000.0));
    serveCommand->add_flag("--stdio", serve.stdio, "One session on standard input and output (sshd forced command)");

    CLI11_PARSE(app, argc, argv);

    // Both percent values are converted whichever subcommand ran, and only the chosen one's value
    // is used.
    serve.device.ipv6Share = serveIPv6Percent / 100;
    options.ipv6Share = generateIPv6Percent / 100;
    // require_subcommand(1) ensures that generate was chosen whenever serve was not.
    if (*serveCommand) return Serve(serve);
    // firewall was checked against firewallKinds, so the parse result is taken without a check.
    options.personality = *qm::fwsim::ParsePersonality(firewall);
    return Generate(options);
}
