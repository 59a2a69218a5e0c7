#include "ConfigCommand.h"

#include "config/SettingsStore.h"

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
    out << "\n[Ports] ; " << tables.Ports().size() << " entries: port=short name,long name\n";
    for (const SPortText& port : tables.Ports()) out << port.port << '=' << port.shortName << ',' << port.longName << '\n';
    out << "\n[Protocols] ; " << tables.Protocols().size() << " entries\n";
    for (const SProtocolText& protocol : tables.Protocols()) out << protocol.protocol << '=' << protocol.name << '\n';
    out << "\n[Colours] ; " << tables.Colours().size() << " entries: port,protocol=colour as 0x00BBGGRR\n";
    for (const SPortColour& colour : tables.Colours()) {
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
    for (const GlobalSettingInfo& info : GlobalSettingCatalogue()) {
        if (section != info.section) {
            section = info.section;
            out << "\n[" << section << "]\n";
        }
        out << info.name << '=' << GlobalSettingText(config.global, info) << '\n';
    }
}

int SetConfigurationValue(std::ostream& out, std::ostream& err, const ProgramEnvironment& env,
                          const std::string& name, std::string value)
{
    const GlobalSettingInfo* info = FindGlobalSetting(name);
    const bool secret = info != nullptr &&
                        (info->kind == GlobalSettingKind::Secret || info->kind == GlobalSettingKind::LockSecret);
    if (secret && value == "-") {
        // Keeps the password out of the process list and the shell history.
        if (!std::getline(std::cin, value)) value.clear();
        if (!value.empty() && value.back() == '\r') value.pop_back();
    }
    SettingsStore store(env.settingsFile);
    const SettingChange change = SetGlobalSetting(store, name, value);
    if (!change.changed) {
        err << "quillmarten-cli: " << change.error << '\n';
        return 1;
    }
    out << info->name << '=' << (secret ? (value.empty() ? "" : "********") : value) << '\n';
    return 0;
}

}  // namespace qm::cli
