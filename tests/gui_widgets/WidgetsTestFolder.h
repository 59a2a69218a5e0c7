#pragma once
// Every widget test runs with its data and settings folders in a scratch folder of its own.

#include "config/SettingsStore.h"
#include "support/AppFolders.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::testing {

// Points the folder variables at a scratch folder while it lives; a member declared before
// anything that looks the folders up.
class ScratchFolderVariables {
public:
    ScratchFolderVariables()
    {
        setenv(kDataDirVariable, (folder_.Path() / "data").c_str(), 1);
        setenv(kConfigDirVariable, (folder_.Path() / "config").c_str(), 1);
    }
    ~ScratchFolderVariables()
    {
        unsetenv(kDataDirVariable);
        unsetenv(kConfigDirVariable);
    }
    ScratchFolderVariables(const ScratchFolderVariables&) = delete;
    ScratchFolderVariables& operator=(const ScratchFolderVariables&) = delete;

    const ScratchFolder& Folder() const { return folder_; }

private:
    ScratchFolder folder_;
};

class WidgetsTestFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(store_.File(), folders_.Folder().Path() / "config" / kSettingsFileName); }

    SettingsData Stored() const { return store_.Load().data; }

    ScratchFolderVariables folders_;
    SettingsStore store_{DefaultConfigFolder() / kSettingsFileName};
};

}  // namespace qm::testing
