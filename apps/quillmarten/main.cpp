// The desktop program: the main window on the monitor engine.

#include "qm/Version.h"

#include "config/SettingsStore.h"
#include "config/StartupPassword.h"
#include "gui/settings/StartupPasswordPrompt.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "gui/window/CommandLine.h"
#include "gui/window/DialogScreenshots.h"
#include "gui/window/MainWindow.h"
#include "gui/window/StartChecks.h"
#include "gui/window/WindowIcon.h"
#include "gui/window/WindowScreenshots.h"
#include "gui/window/WindowTexts.h"
#include "monitor/ProgramStart.h"
#include "support/HarrowUtils.h"
#include "support/ProcessHardening.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit code for a bad option, distinct from the 1 used for start and runtime failures.
constexpr int kUsageError = 2;

std::string ProgramHelp()
{
    return qm::gui::CommandLineHelp() + qm::gui::kDialogScreenshotsHelp;
}

// --help and --version answer without a display, before Qt looks for one.
bool AnswerWithoutWindow(int argc, char** argv, int& exitCode)
{
    // Scans every argument; the first --version, --help or -h decides the answer, whatever else
    // was given.
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--version") {
            std::cout << "quillmarten " << qm::kVersionText << '\n';
            exitCode = 0;
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << ProgramHelp();
            exitCode = 0;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ProgramArguments(const QStringList& arguments)
{
    std::vector<std::string> result;
    // Starts at 1 to skip the program name. The list comes from QApplication::arguments, from
    // which QApplication has already removed the options it handles.
    for (qsizetype k = 1; k < arguments.size(); ++k) result.push_back(arguments[k].toStdString());
    return result;
}

void ShowStartFailure(const QString& text)
{
    std::cerr << "quillmarten: " << text.toStdString() << '\n';
    // The text also goes to stderr, and the modal box blocks until it is dismissed.
    QMessageBox::critical(nullptr, QString::fromLatin1(qm::gui::kProductTitle), text);
}

// Saves a picture of the window in its scene after the delay, then ends the program without
// questions.
void ScheduleScreenshot(qm::gui::MainWindow& window, const qm::gui::CommandLine& commandLine, int& exitCode)
{
    // The delay is converted from seconds to milliseconds, so 3 becomes 3000. The lambdas capture
    // by reference; window, commandLine and exitCode are locals of main that live until the event
    // loop returns.
    QTimer::singleShot(commandLine.screenshotDelaySeconds * 1000, &window, [&window, &commandLine, &exitCode] {
        const qm::gui::ScreenshotScene scene =
            qm::gui::ParseScreenshotScene(commandLine.screenshotScene).value_or(qm::gui::ScreenshotScene{});
        qm::gui::SetUpScreenshotScene(window, scene, [&window, &commandLine, &exitCode] {
            const QString file = QString::fromStdString(commandLine.screenshotFile.string());
            // A failed save sets exit code 1, which main returns instead of the event loop's code.
            if (!window.grab().save(file, "PNG")) {
                std::cerr << "quillmarten: cannot write " << commandLine.screenshotFile.string() << '\n';
                exitCode = 1;
            }
            window.ExitWithoutQuestions();
        });
    });
}

// The dialogs' pictures for the user guide; the startup password guards them as it guards
// the window, and offscreen nobody could answer it.
int TakeDialogScreenshots(const qm::ProgramEnvironment& environment, const std::filesystem::path& folder)
{
    qm::SettingsStore store(environment.settingsFile);
    // Offscreen there is nobody to type the password, so the run fails at once instead of waiting
    // on a prompt.
    if (qm::ReadStartupLock(store.Load().data).enabled) {
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
            std::cerr << "quillmarten: the startup password is set; dialog screenshots need a display to ask it\n";
            return 1;
        }
        qm::gui::DialogMessageService messages(store);
        if (!qm::gui::AskStartupPassword(store, messages)) return 1;
    }
    const qm::gui::DialogScreenshotOutcome outcome = qm::gui::WriteDialogScreenshots(environment, folder);
    // Files already written are listed even when a later one failed.
    for (const std::filesystem::path& file : outcome.written) std::cout << file.string() << '\n';
    if (!outcome.Succeeded()) {
        std::cerr << "quillmarten: " << outcome.error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything that could hold a password or create a file.
    const qm::HardeningResult hardened = qm::HardenProcess();
    int exitCode = 0;
    // Handled before QApplication is constructed, so these options work without a display.
    if (AnswerWithoutWindow(argc, argv, exitCode)) return exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmarten"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(qm::gui::kProductTitle));
    QApplication::setDesktopFileName(QStringLiteral("quillmarten"));
    QApplication::setWindowIcon(qm::gui::ApplicationIcon());

    std::vector<std::string> arguments = ProgramArguments(QApplication::arguments());
    std::string optionError;
    const std::optional<std::filesystem::path> dialogScreenshots =
        qm::gui::TakeDialogScreenshotsOption(arguments, optionError);
    // The dialog screenshot option is checked before ParseCommandLine, and an error in it exits
    // with the usage code.
    if (!optionError.empty()) {
        std::cerr << "quillmarten: " << optionError << "\n" << ProgramHelp();
        return kUsageError;
    }
    const qm::gui::CommandLine commandLine = qm::gui::ParseCommandLine(arguments);
    switch (commandLine.action) {
    case qm::gui::CommandLineAction::ShowUsage:
        QMessageBox::information(nullptr, QString::fromLatin1(qm::gui::kProductTitle),
                                 QString::fromLatin1(qm::gui::window_text::kUsageText));
        return 0;
    case qm::gui::CommandLineAction::PrintHelp: std::cout << ProgramHelp(); return 0;
    case qm::gui::CommandLineAction::PrintVersion: std::cout << "quillmarten " << qm::kVersionText << '\n'; return 0;
    case qm::gui::CommandLineAction::Error:
        std::cerr << "quillmarten: " << commandLine.error << "\n" << ProgramHelp();
        return kUsageError;
    case qm::gui::CommandLineAction::Run: break;
    }

    qm::StartOptions options;
    options.dataFolder = commandLine.dataFolder;
    options.configFolder = commandLine.configFolder;
    options.commandLineProfile = commandLine.profile;
    qm::StartOutcome outcome = qm::StartProgram(options);
    if (!outcome.started) {
        ShowStartFailure(QString::fromStdString(outcome.message));
        return 1;
    }
    // Logged only after StartProgram succeeded; incomplete hardening does not stop the program.
    if (!hardened.ok) qm::WriteDebug(qm::LOG_GENERAL, "Process hardening incomplete: %s", hardened.problem.c_str());
    if (!outcome.warning.empty()) {
        std::cerr << "quillmarten: warning: " << outcome.warning << '\n';
        // No warning box when taking screenshots, because those runs have nobody to dismiss it.
        if (commandLine.screenshotFile.empty() && !dialogScreenshots)
            QMessageBox::warning(nullptr, QString::fromLatin1(qm::gui::kProductTitle),
                                 QString::fromStdString(outcome.warning));
    }
    const qm::ProgramEnvironment& environment = outcome.environment;
    // Dialog screenshots end the program here, before the screen-size check and the main password
    // prompt; TakeDialogScreenshots asks the password itself when it is set.
    if (dialogScreenshots) return TakeDialogScreenshots(environment, *dialogScreenshots);

    // A picture of the window needs no screen of any size.
    if (commandLine.screenshotFile.empty() && QApplication::primaryScreen() != nullptr) {
        // Reached only when no window screenshot is requested and Qt reports a primary screen.
        const QSize screen = QApplication::primaryScreen()->size();
        if (const auto tooSmall =
                qm::gui::ScreenTooSmallText(screen, environment.configuration.global.screenResIgnore)) {
            qm::WriteDebug(qm::LOG_GENERAL, "%s", tooSmall->toStdString().c_str());
            ShowStartFailure(*tooSmall);
            return 1;
        }
    }

    {
        // Scoped so the store and the message service are destroyed before the window is built.
        qm::SettingsStore store(environment.settingsFile);
        qm::gui::DialogMessageService messages(store);
        if (!qm::gui::AskStartupPassword(store, messages)) return 1;
    }

    qm::gui::MainWindowOptions windowOptions;
    windowOptions.environment = environment;
    // A scene for a picture runs without anyone to answer its questions.
    qm::gui::ScriptedMessageService sceneMessages;
    // Only a scene run gets the scripted service; otherwise windowOptions.messages is left unset
    // here.
    if (!commandLine.screenshotScene.empty()) windowOptions.messages = &sceneMessages;
    qm::gui::MainWindow window(std::move(windowOptions));
    // The window's ExitFinished signal quits the event loop.
    QObject::connect(&window, &qm::gui::MainWindow::ExitFinished, &app, &QApplication::quit);
    window.show();
    if (!commandLine.recordFile.empty()) window.ReplayFromCommandLine(commandLine.recordFile);
    if (!commandLine.screenshotFile.empty()) ScheduleScreenshot(window, commandLine, exitCode);
    const int loopCode = QApplication::exec();
    // A nonzero code set by the screenshot callback wins over the event loop's own result.
    return exitCode != 0 ? exitCode : loopCode;
}
