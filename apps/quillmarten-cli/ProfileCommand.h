#pragma once
// quillmarten-cli profile list|show|set|delete: the stored connection profiles.

#include "monitor/ProgramStart.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qm::cli {

class ProfileCommand {
public:
    // Adds "profile" and its subcommands to app; the options are bound to this object.
    explicit ProfileCommand(CLI::App& app);
    ProfileCommand(const ProfileCommand&) = delete;
    ProfileCommand& operator=(const ProfileCommand&) = delete;

    bool Chosen() const;
    // Passwords are read from in, one line each: the login password first. Returns the
    // process exit code.
    int Run(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env) const;

private:
    // The values of "set"; only those whose option was given are changed.
    struct SetValues {
        std::string firewall;
        std::string address;
        std::string protocol;
        std::int32_t port = 0;
        std::string login;
        std::string enableUser;
        std::string externalInterfaces;
        std::string downloadFilter;
        std::int32_t recordInterval = 0;
        std::int32_t autoConnect = 0;
        std::int32_t autoReconnect = 0;
        std::int32_t monitorHA = 0;
        std::int32_t fgtToken = 0;
        std::string vdom;
        std::int32_t socketTimeout = 0;
        std::string enableCommand;
        std::string sessionFilterProfile;
        std::string alertProfile;
        bool passwordFromInput = false;
        bool enablePasswordFromInput = false;
    };
    // Which options of "set" were given.
    struct SetOptions {
        CLI::Option* firewall = nullptr;
        CLI::Option* address = nullptr;
        CLI::Option* protocol = nullptr;
        CLI::Option* port = nullptr;
        CLI::Option* login = nullptr;
        CLI::Option* enableUser = nullptr;
        CLI::Option* externalInterfaces = nullptr;
        CLI::Option* downloadFilter = nullptr;
        CLI::Option* recordInterval = nullptr;
        CLI::Option* autoConnect = nullptr;
        CLI::Option* autoReconnect = nullptr;
        CLI::Option* monitorHA = nullptr;
        CLI::Option* fgtToken = nullptr;
        CLI::Option* vdom = nullptr;
        CLI::Option* socketTimeout = nullptr;
        CLI::Option* enableCommand = nullptr;
        CLI::Option* sessionFilterProfile = nullptr;
        CLI::Option* alertProfile = nullptr;
    };

    int List(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;
    int Show(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;
    int Set(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env) const;
    int Delete(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const;

    CLI::App* profile_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* show_ = nullptr;
    CLI::App* set_ = nullptr;
    CLI::App* delete_ = nullptr;
    std::string name_;
    SetValues values_;
    SetOptions given_;
};

}  // namespace qm::cli
