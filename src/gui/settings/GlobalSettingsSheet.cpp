/*
 * Assembles the global settings dialog from thirteen pages that share one edited copy of the
 * settings, the defaults and the services, and writes the result when it is committed. Commit
 * writes the general settings and then the startup lock. Only if both succeed does it replace the
 * edited copy and call the applied callback. OpenGlobalSettings loads the stored settings, runs
 * the sheet modally and reports whether it was accepted. done shows a restart notice on every
 * close.
 */
#include "gui/settings/GlobalSettingsSheet.h"

#include "alerts/AlertProfile.h"
#include "config/ConnectionProfile.h"
#include "config/SettingsStore.h"
#include "config/StartupPassword.h"
#include "gui/settings/AddressResolutionPage.h"
#include "gui/settings/CiscoDirectConnectionsPage.h"
#include "gui/settings/DefaultProfilesPage.h"
#include "gui/settings/EmailNotificationPage.h"
#include "gui/settings/FlagsPage.h"
#include "gui/settings/GraphScalePage.h"
#include "gui/settings/RecordingPage.h"
#include "gui/settings/StartupPasswordPage.h"
#include "gui/widgets/MessageBox.h"
#include "session/FilterProfiles.h"
#include "support/HarrowUtils.h"

namespace qm::gui {

QStringList GlobalSettingsPageTitles()
{
    // These are the page titles in the order the constructor adds the pages. Keep the two lists in
    // step.
    return {QStringLiteral("Default Profiles"),   QStringLiteral("Address Resolution"),
            QStringLiteral("Recording"),          QStringLiteral("Cisco Direct Connections"),
            QStringLiteral("Monitoring Connection"), QStringLiteral("Do Not Show Messages"),
            QStringLiteral("Check for Updates"),  QStringLiteral("FortiGate Settings"),
            QStringLiteral("Export"),             QStringLiteral("Cumulative Totals"),
            QStringLiteral("Email Notification"), QStringLiteral("Graph Scale"),
            QStringLiteral("Startup Password")};
}

GlobalSettingsSheet::GlobalSettingsSheet(const GlobalSettings& stored, const std::filesystem::path& dataFolder,
                                         SettingsServices services, SettingsApplied applied, QWidget* parent)
    : PropertySheet(QString::fromLatin1(kGlobalSettingsTitle), parent),
      edited_(stored),
      defaults_(DefaultGlobalSettings(dataFolder)),
      services_(std::move(services)),
      applied_(std::move(applied))
{
    // The stored data is read once here, both for the profile names and for the current lock
    // state.
    const SettingsData data = services_.store.Load().data;
    const StoredProfileNames names{ListConnectionProfiles(data), FilterProfileNames(data), AlertProfileNames(data)};
    // Every page gets this same context, so the pages share the edited_ and defaults_ of this
    // sheet.
    const SettingsPageContext context{edited_, defaults_, services_};

    AddPage(std::make_unique<DefaultProfilesPage>(context, names));
    AddPage(std::make_unique<AddressResolutionPage>(context));
    AddPage(std::make_unique<RecordingPage>(context));
    AddPage(std::make_unique<CiscoDirectConnectionsPage>(context));
    AddPage(MakeMonitoringConnectionPage(context));
    AddPage(MakeDoNotShowMessagesPage(context));
    AddPage(MakeCheckForUpdatesPage(context));
    AddPage(MakeFortiGateSettingsPage(context));
    AddPage(MakeExportPage(context));
    AddPage(MakeCumulativeTotalsPage(context));
    AddPage(std::make_unique<EmailNotificationPage>(context));
    AddPage(std::make_unique<GraphScalePage>(context));
    auto passwordPage = std::make_unique<StartupPasswordPage>(context, ReadStartupLock(data).enabled);
    // A raw pointer is kept before ownership moves to the sheet, so Commit can ask the page for
    // its change later.
    passwordPage_ = passwordPage.get();
    AddPage(std::move(passwordPage));
    SelectPage(0);
}

GlobalSettingsSheet::~GlobalSettingsSheet() = default;

bool GlobalSettingsSheet::Commit()
{
    const StartupPasswordChange change = passwordPage_->Change();
    GlobalSettings toWrite = edited_;
    toWrite.startupPasswordEnabled = change.enabled;
    // The general write would keep the password in its reversible form; the lock's own
    // write below replaces it with the hash (or puts the stored one back).
    toWrite.startupPassword.clear();
    SettingsStore& store = services_.store;
    // This reads the lock as stored before anything is written, so StoreStartupLockFlag can put
    // the stored password back.
    const StartupLock earlier = ReadStartupLock(store.Load().data);
    SettingsSaveResult saved = ApplyGlobalSettings(store, toWrite);
    // The lock is written only after the general write has succeeded. A failure of either write
    // takes the same error path below.
    if (saved) {
        saved = change.newPassword
                    ? StoreStartupPassword(store, change.enabled, *change.newPassword, services_.passwordHashRounds)
                    : StoreStartupLockFlag(store, change.enabled, earlier);
    }
    // On failure, edited_ and the password page are left as they were, and false keeps the sheet
    // from treating the commit as done.
    if (!saved) {
        WriteDebug(LOG_GENERAL, "Global settings not saved: %s", saved.error.c_str());
        services_.messages.Ask(this, ErrorMessage(QStringLiteral("Global settings not saved: %1")
                                                      .arg(QString::fromStdString(saved.error))));
        return false;
    }
    // edited_ now holds the cleared password field, matching what the general write stored.
    edited_ = toWrite;
    passwordPage_->LockStored(change.enabled);
    // A null callback is allowed and is simply skipped.
    if (applied_) applied_(edited_);
    return true;
}

void GlobalSettingsSheet::done(int result)
{
    // The restart notice follows every close, whether the dialog was accepted or rejected, and is
    // parented to the sheet's parent.
    PropertySheet::done(result);
    MessageSpec restart = InformationMessage(QString::fromLatin1(kRestartMessage));
    restart.offerDoNotDisplay = true;
    restart.countdownSeconds = kRestartMessageSeconds;
    services_.messages.Ask(parentWidget(), restart);
}

bool OpenGlobalSettings(QWidget* parent, const std::filesystem::path& dataFolder, SettingsServices services,
                        SettingsApplied applied)
{
    const GlobalSettings stored = LoadGlobalSettings(services.store.Load().data, dataFolder, false);
    GlobalSettingsSheet sheet(stored, dataFolder, std::move(services), std::move(applied), parent);
    // true only when the sheet closed as accepted.
    return sheet.exec() == QDialog::Accepted;
}

}  // namespace qm::gui
