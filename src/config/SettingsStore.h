#pragma once
// The per-user settings file. Every change is a read-modify-write under a lock file, so the
// desktop program and the command-line tool can both change settings safely, and the file
// is replaced atomically (temporary file, flush, rename) with mode 0600.

#include "config/SettingsData.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qm {

inline constexpr const char* kSettingsFileName = "settings.ini";

// Section names of the settings.
inline constexpr const char* kGlobalSettingsSection = "QM-GlobalSettings";
inline constexpr const char* kProfilesSection = "QM-Profiles";
inline constexpr const char* kFiltersSection = "QM-Filters";
inline constexpr const char* kAlertsSection = "QM-Alerts";
inline constexpr const char* kDoNotShowSection = "QM-DoNotShow";
inline constexpr const char* kColumnsSection = "QM-Columns";
inline constexpr const char* kWindowPositionSection = "QM-WindowPosition";
inline constexpr const char* kMessageBoxesSection = "MessageBoxes";

struct SettingsLoad {
    SettingsData data;
    std::string error;  // empty when the file was absent or read whole
};

struct SettingsSaveResult {
    bool saved = false;
    std::string error;
    explicit operator bool() const { return saved; }
};

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }

    // An absent file reads as empty settings. A damaged one gives what could be read and
    // the error; Edit then refuses to overwrite it.
    SettingsLoad Load() const;

    // Takes the lock, reads the newest content, applies edit and writes the result. The
    // edit may veto the write by returning false (reported as not saved, no error).
    SettingsSaveResult Edit(const std::function<bool(SettingsData&)>& edit);

private:
    std::filesystem::path file_;
};

}  // namespace qm
