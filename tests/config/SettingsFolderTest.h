#pragma once
// A data folder with the process-wide logs at full detail and a place for the settings
// file, all in a scratch folder: the ground the settings and profile tests stand on.

#include "config/SettingsStore.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qm::testing {

class SettingsFolderTest : public ::testing::Test {
protected:
    std::filesystem::path DataFolder() const { return folder_.Path() / "data"; }
    std::filesystem::path SettingsFile() const { return folder_.Path() / "config" / kSettingsFileName; }
    std::string DebugLog() const { return log_.DebugText(); }
    std::string AlertLog() const { return log_.AlertText(); }

    ScratchFolder folder_;
    LogCapture log_{DataFolder(), {.tag = "QM1", .mask = kAllLogLevels, .withAlerts = true}};
};

}  // namespace qm::testing
