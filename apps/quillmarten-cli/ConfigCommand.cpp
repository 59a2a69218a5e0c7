/*
 * Prints the effective configuration as INI-style text and changes one global setting.
 * PrintConfiguration writes the paths as comment lines, then the Connection and Display values
 * from the configuration file, then the port, protocol and colour tables, then the global setting
 * catalogue grouped by section. SetConfigurationValue writes through a SettingsStore. Settings of
 * kind Secret or LockSecret are taken only from standard input as "-", or wiped with --clear. The
 * local copy of the value is wiped once the store call returns.
 */
#include "ConfigCommand.h"

#include "config/SettingsStore.h"
#include "config/StartupPassword.h"
#include "support/LogSecrets.h"

#include "SecretInput.h"

#include <iostream>
#include <string>

namespace qm::cli {

namespace {

const char* OnOff(bool value)
{
    return value ? "true" : "false";
}

void PrintTables(std::ostream& out, const DisplayTables& tables)
{
    // Each table header carries its entry count after a ';' comment marker.
    out << "\n[Ports] ; " << tables.Ports().size() << " entries: port=short name,long name\n";
    for (const SPortText& port : tables.Ports()) out << port.port << '=' << port.shortName << ',' << port.longName << '\n';
    out << "\n[Protocols] ; " << tables.Protocols().size() << " entries\n";
    for (const SProtocolText& protocol : tables.Protocols()) out << protocol.protocol << '=' << protocol.name << '\n';
    out << "\n[Colours] ; " << tables.Colours().size() << " entries: port,protocol=colour as 0x00BBGGRR\n";
    for (const SPortColour& colour : tables.Colours()) {
        // The 16 bytes hold "0x", eight hex digits and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", colour.colour);
        out << colour.port << ',' << colour.protocol << '=' << text << '\n';
    }
}

}  // namespace

void PrintConfiguration(std::ostream& out, const ProgramEnvironment& env)
{
    const LoadedConfiguration& config = env.configuration;
    const ConfigurationFileValues& values = config.values;
    out << "; Data folder:        " << env.dataFolder.string() << '\n'
        << "; Configuration file: " << config.file.string() << '\n'
        << "; Settings file:      " << env.settingsFile.string() << '\n';
    // A damaged settings file is reported inside the output as a comment line, not on err.
    if (!config.settingsError.empty()) out << "; Settings file damaged: " << config.settingsError << '\n';

    out << "\n[Connection]\n"
        << "LogLevel=" << values.connection.logLevel << '\n'
        << "OfflineData=" << OnOff(values.connection.offlineData) << '\n'
        << "ValidateRawData=" << OnOff(values.connection.validateRawData) << '\n'
        << "UseShowConfig=" << OnOff(values.connection.useShowConfig) << '\n'
        << "HistoricalLogging=" << OnOff(values.connection.historicalLogging) << '\n';
    const StartupFilterTexts& filter = values.filter;
    out << "\n[Display]\n"
        << "SrcIPFlt=" << filter.srcIP << '\n'
        << "DstIPFlt=" << filter.dstIP << '\n'
        << "SvcFlt=" << filter.service << '\n'
        << "IPProtFlt=" << filter.ipProtocol << '\n'
        << "OrigIntFlt=" << filter.direction << '\n'
        << "SourcePrtFlt=" << filter.sourcePort << '\n'
        << "PolicyIDFlt=" << filter.policyId << '\n'
        << "Summary=" << filter.summary << '\n'
        << "SrtFld=" << filter.sortFields << '\n'
        << "PlayInterval=" << values.playInterval << '\n'
        << "Fixup=" << OnOff(values.fixup) << '\n'
        << "ZoomInPause=" << OnOff(values.zoomInPause) << '\n';
    PrintTables(out, values.tables);

    std::string section;
    // Entries come out in catalogue order, and a header is written whenever the section changes,
    // so a section whose entries are not adjacent gets its header more than once.
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue()) {
        if (section != info.section) {
            section = info.section;
            out << "\n[" << section << "]\n";
        }
        out << info.name << '=' << GlobalSettingText(config.global, info) << '\n';
    }
}

int SetConfigurationValue(std::ostream& out, std::ostream& err, std::istream& in, const ProgramEnvironment& env,
                          const SetOptions& options)
{
    const GlobalSettingInfo* info = FindGlobalSetting(options.name);
    // An unknown name leaves info null and secret false.
    const bool secret = info != nullptr &&
                        (info->kind == GlobalSettingKind::Secret || info->kind == GlobalSettingKind::LockSecret);
    SettingsStore store(env.settingsFile);
    // --clear is accepted only for a secret setting given without a value; anything else is
    // refused with exit code 1.
    if (options.clear) {
        if (!secret || options.value) {
            err << "quillmarten-cli: --clear takes no value and wipes a stored password (SMTPPass, StartupPassword).\n";
            return 1;
        }
        // Storing the empty string is what wipes the password.
        SettingChange change = SetGlobalSetting(store, info->name, "");
        // A startup lock without its password would open for anyone: it goes off with it.
        if (change.changed && info->kind == GlobalSettingKind::LockSecret)
            change = SetGlobalSetting(store, kStartupLockFlagName, "0");
        // This tests whichever change ran last, so a failure to switch the lock off is reported
        // too.
        if (!change.changed) {
            err << "quillmarten-cli: " << change.error << '\n';
            return 1;
        }
        out << info->name << "=\n";
        return 0;
    }
    if (!options.value) {
        err << "quillmarten-cli: config set needs a value (for a password: - and the password on standard input).\n";
        return 1;
    }
    std::string value = *options.value;
    if (secret) {
        // On the command line a password shows in the process list and the shell history.
        if (value != "-") {
            err << "quillmarten-cli: " << info->name
                << " is a password: give - as the value and type it on standard input (or --clear to wipe it).\n";
            return 1;
        }
        // No line read (nullopt) becomes the empty string, which is refused below, so the stored
        // password stays.
        value = ReadSecretLine(in, err, std::string("Password for ") + info->name + ": ").value_or(std::string());
        if (value.empty()) {
            err << "quillmarten-cli: an empty password was not stored; the stored one is kept (--clear wipes it).\n";
            return 1;
        }
    }
    // Non-secret values reach the store exactly as given on the command line.
    const SettingChange change = SetGlobalSetting(store, options.name, value);
    // The value is wiped whether or not the store accepted it.
    WipeSecret(value);
    if (!change.changed) {
        err << "quillmarten-cli: " << change.error << '\n';
        return 1;
    }
    // storedText, not the value given, is printed, showing what the store actually kept.
    out << info->name << '=' << change.storedText << '\n';
    return 0;
}

}  // namespace qm::cli
