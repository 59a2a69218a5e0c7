#pragma once
// What the global settings sheet works with besides the settings themselves: the store, the
// message boxes, and the pieces tests replace (folder dialog, mail, opening files, asking
// for the current startup password).

#include "alerts/SmtpClient.h"
#include "config/StartupPassword.h"
#include "gui/widgets/FolderBrowser.h"

#include <QUrl>

#include <functional>
#include <string>

class QWidget;

namespace qm {
class SettingsStore;
struct GlobalSettings;
}  // namespace qm

namespace qm::gui {

class MessageService;

// Sends the test message; runs on a worker thread.
using TestMailSender = std::function<MailSendResult(const SmtpSettings& settings, const std::string& alertText)>;
// Opens a file or web page with the desktop's open action.
using AddressOpener = std::function<void(const QUrl& address)>;
// Asks for the current startup password; true when it was given correctly.
using CurrentPasswordCheck = std::function<bool(QWidget* parent)>;
// What the main window does with confirmed settings: apply what can be applied at once.
using SettingsApplied = std::function<void(const GlobalSettings& settings)>;

struct SettingsServices {
    SettingsStore& store;
    MessageService& messages;
    FolderChooser chooseFolder = BrowseForFolder;
    TestMailSender sendTestMail = DefaultTestMailSender();
    AddressOpener openAddress = DesktopOpener();
    CurrentPasswordCheck confirmCurrentPassword;  // empty: the startup password prompt
    std::uint32_t passwordHashRounds = kStartupPasswordIterations;  // the cost of a new password's hash

    static TestMailSender DefaultTestMailSender();
    static AddressOpener DesktopOpener();
};

}  // namespace qm::gui
