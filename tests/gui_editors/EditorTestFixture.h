#pragma once
// What every editor test needs: private data and configuration folders (also handed to the
// command-line tool, which must see what the editors stored), the settings store in them,
// and a message service that records what the editor said and answers its questions.

#include "config/SettingsStore.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "testsupport/ProcessRunner.h"
#include "testsupport/ScratchFolder.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qm::gui::testing {

class EditorTest : public ::testing::Test {
protected:
    EditorTest()
        : dataFolder_(scratch_.Path() / "data"),
          configFolder_(scratch_.Path() / "config"),
          store_(configFolder_ / kSettingsFileName)
    {
        std::filesystem::create_directories(dataFolder_);
        std::filesystem::create_directories(configFolder_);
        ::setenv(kDataDir, dataFolder_.c_str(), 1);
        ::setenv(kConfigDir, configFolder_.c_str(), 1);
    }

    SettingsStore& Store() { return store_; }
    ScriptedMessageService& Messages() { return messages_; }

    // The texts the editor showed since the last call, in order.
    QStringList TakeTexts()
    {
        QStringList texts = messages_.Texts();
        messages_.Clear();
        return texts;
    }

    void AnswerNext(MessageResult answer) { messages_.QueueAnswer(answer); }

    // Runs quillmarten-cli on this test's folders.
    qm::testing::ProcessResult Cli(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        return qm::testing::RunProgram(std::filesystem::path(QM_BUILD_BIN_DIR) / "quillmarten-cli", arguments,
                                       {{kDataDir, dataFolder_.string()}, {kConfigDir, configFolder_.string()}},
                                       input);
    }

    // The lines the tool printed for a successful command.
    std::vector<std::string> CliLines(const std::vector<std::string>& arguments)
    {
        const auto result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        return lines;
    }

    std::string SettingsFileText() const { return qm::testing::ReadWholeFile(store_.File()); }

    // As if the user left the field: the editors check a field when it loses the focus.
    static void Leave(QLineEdit* field)
    {
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &leave);
    }

    static void Type(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

private:
    static constexpr const char* kDataDir = "QM_DATA_DIR";
    static constexpr const char* kConfigDir = "QM_CONFIG_DIR";

    qm::testing::ScratchFolder scratch_;
    std::filesystem::path dataFolder_;
    std::filesystem::path configFolder_;
    SettingsStore store_;
    ScriptedMessageService messages_;
};

}  // namespace qm::gui::testing
