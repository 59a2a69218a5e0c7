/*
 * Supplies the default test-mail sender and address opener that SettingsServices uses unless a
 * caller replaces them.
 */
#include "gui/settings/SettingsServices.h"

#include <QDesktopServices>

namespace qm::gui {

TestMailSender SettingsServices::DefaultTestMailSender()
{
    return [](const SmtpSettings& settings, const std::string& alertText) { return SendTestMail(settings, alertText); };
}

AddressOpener SettingsServices::DesktopOpener()
{
    return [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

}  // namespace qm::gui
