#pragma once
// What the main-window tests share: a scratch data, settings and share folder for each test
// (never the user's own), the program's start-up on it, and a bounded wait that keeps the
// window's event loop running.

#include "config/ConnectionProfile.h"
#include "config/SettingsStore.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "gui/window/MainWindow.h"
#include "monitor/ProgramStart.h"
#include "support/AppFolders.h"
#include "testsupport/ScopedVariable.h"
#include "testsupport/ScratchFolder.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

// Runs the window's event loop until condition holds; false when the limit passed first
// (the limit only guards against a hang).
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(10);
    }
    return true;
}

// A data folder, a settings folder and the shipped configuration file of the build, all
// private to one test.
class WindowFolders {
public:
    WindowFolders()
        : data_(kDataDirVariable, (scratch_.Path() / "data").string()),
          config_(kConfigDirVariable, (scratch_.Path() / "config").string()),
          share_(kShareDirVariable, QM_BUILD_SHARE_DIR)
    {
    }

    std::filesystem::path DataFolder() const { return scratch_.Path() / "data"; }
    std::filesystem::path ConfigFolder() const { return scratch_.Path() / "config"; }
    SettingsStore Store() const { return SettingsStore(ConfigFolder() / kSettingsFileName); }

    // What start-up establishes, with the profile named as on the command line.
    ProgramEnvironment Start(const std::string& commandLineProfile = {}) const
    {
        StartOptions options;
        options.dataFolder = DataFolder();
        options.configFolder = ConfigFolder();
        options.commandLineProfile = commandLineProfile;
        StartOutcome outcome = StartProgram(options);
        EXPECT_TRUE(outcome.started) << outcome.message;
        return outcome.environment;
    }

    void SaveProfile(const std::string& name, const ConnectionProfile& profile) const
    {
        std::filesystem::create_directories(ConfigFolder());
        SettingsStore store = Store();
        const ProfileChange saved = SaveConnectionProfile(store, name, profile);
        ASSERT_TRUE(saved.done) << saved.error;
    }

private:
    ScratchFolder scratch_;
    ScopedVariable data_;
    ScopedVariable config_;
    ScopedVariable share_;
};

// A window on the folders, answering messages from a script. No name look-ups.
// askToken: how a FortiGate's token is asked for; empty: the real dialog.
inline std::unique_ptr<gui::MainWindow> MakeWindow(const WindowFolders& folders, gui::MessageService& messages,
                                                   const std::string& commandLineProfile = {},
                                                   std::function<QString(QWidget*)> askToken = {})
{
    gui::MainWindowOptions options;
    options.askToken = std::move(askToken);
    options.environment = folders.Start(commandLineProfile);
    options.messages = &messages;
    options.openAddress = [](const QUrl&) {};
    options.adjustEngine = [](MonitorEngineSettings& settings) { settings.global.addressToName = 0; };
    return std::make_unique<gui::MainWindow>(std::move(options));
}

// Texts of every message shown so far.
inline std::vector<std::string> MessageTexts(const gui::ScriptedMessageService& messages)
{
    std::vector<std::string> texts;
    for (const gui::MessageSpec& spec : messages.Messages()) texts.push_back(spec.text.toStdString());
    return texts;
}

}  // namespace qm::testing
