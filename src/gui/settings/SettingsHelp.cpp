#include "gui/settings/SettingsHelp.h"

#include "alerts/ProductWebSite.h"
#include "gui/widgets/HelpAddress.h"

namespace qm::gui {

std::optional<QUrl> SettingsHelpAddress(std::string_view productWebSite, const QString& pageTitle)
{
    const auto base = WebSiteBase(productWebSite, nullptr);
    if (!base) {
        QUrl guide = LocalUserGuideAddress(kProfilesGuideSection);
        if (guide.isEmpty()) return std::nullopt;
        return guide;
    }
    QString page;
    for (const QChar c : pageTitle.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80) {
            page += c;
        } else if (!page.endsWith(QLatin1Char('-'))) {
            page += QLatin1Char('-');
        }
    }
    QUrl address(QString::fromStdString(*base) + QStringLiteral("/help/global-settings-") + page +
                     QStringLiteral(".htm"),
                 QUrl::StrictMode);
    if (!address.isValid()) return std::nullopt;
    return address;
}

}  // namespace qm::gui
