#pragma once
// The ground of the settings sheet tests: data and settings folders in a scratch folder of
// the test's own, the store the command-line tool reads, scripted message boxes, and
// stand-ins for the folder dialog, the mail and the desktop's open action.

#include "config/GlobalSettings.h"
#include "gui/settings/GlobalSettingsSheet.h"
#include "gui/settings/SettingsServices.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "testsupport/ScratchSettingsTest.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>
#include <vector>

namespace qm::testing {

class SettingsTestFolder : public ScratchSettingsTest {
protected:
    // Few rounds keep the tests quick; verification uses the count stored with the hash.
    static constexpr std::uint32_t kTestHashRounds = 1000;

    std::filesystem::path DataFolder() const { return DefaultDataFolder(); }
    const std::filesystem::path& Scratch() const { return folders_.Folder().Path(); }
    GlobalSettings LoadStored() const { return LoadGlobalSettings(Stored(), DataFolder(), false); }

    void Set(std::string_view name, std::string_view value)
    {
        const SettingChange change = SetGlobalSetting(store_, name, value);
        ASSERT_TRUE(change.changed) << change.error;
    }
    void SetRaw(const std::string& section, const std::string& name, SettingValue value)
    {
        ASSERT_TRUE(store_.Edit([&](SettingsData& d) { return d.Set(section, name, value); }));
    }

    gui::SettingsServices Services()
    {
        gui::SettingsServices services{store_, messages_};
        services.chooseFolder = [this](QWidget*, const QString& title, const QString&) {
            folderTitles_.push_back(title);
            return chosenFolder_;
        };
        services.sendTestMail = [this](const SmtpSettings& smtp, const std::string& alertText) {
            mailSettings_.push_back(smtp);
            mailFromWindowThread_.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
            mailAlertTexts_.push_back(alertText);
            return mailResult_;
        };
        services.openAddress = [this](const QUrl& address) { opened_.push_back(address); };
        if (confirmCurrentPassword_) services.confirmCurrentPassword = confirmCurrentPassword_;
        services.passwordHashRounds = kTestHashRounds;
        return services;
    }

    std::unique_ptr<gui::GlobalSettingsSheet> OpenSheet()
    {
        return std::make_unique<gui::GlobalSettingsSheet>(LoadStored(), DataFolder(), Services(),
                                                          [this](const GlobalSettings& s) { applied_.push_back(s); });
    }

    gui::ScriptedMessageService messages_;
    std::vector<GlobalSettings> applied_;
    QString chosenFolder_;
    std::vector<QString> folderTitles_;
    std::vector<SmtpSettings> mailSettings_;  // written by the mail worker, read after it finished
    std::vector<std::string> mailAlertTexts_;
    std::vector<bool> mailFromWindowThread_;
    MailSendResult mailResult_{true, {}};
    std::vector<QUrl> opened_;
    gui::CurrentPasswordCheck confirmCurrentPassword_;
};

}  // namespace qm::testing
