#pragma once
// A test whose data and settings folders lie in a scratch folder of its own, with the
// settings store the program itself would use there.

#include "config/SettingsStore.h"
#include "support/AppFolders.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qm::testing {

// Points the folder variables at a scratch folder (its data folder made) while it lives; a
// member declared before anything that looks the folders up.
class ScratchFolderVariables {
public:
    ScratchFolderVariables()
    {
        setenv(kDataDirVariable, (folder_.Path() / "data").c_str(), 1);
        setenv(kConfigDirVariable, (folder_.Path() / "config").c_str(), 1);
        std::filesystem::create_directories(folder_.Path() / "data");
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

class ScratchSettingsTest : public ::testing::Test {
protected:
    // The store must be the scratch folder's, never the user's.
    void SetUp() override { ASSERT_EQ(store_.File(), folders_.Folder().Path() / "config" / kSettingsFileName); }

    SettingsData Stored() const { return store_.Load().data; }

    ScratchFolderVariables folders_;
    SettingsStore store_{DefaultConfigFolder() / kSettingsFileName};
};

}  // namespace qm::testing
