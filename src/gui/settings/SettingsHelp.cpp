/*
 * Builds a settings page's help address from its title through HelpPageAddress, and returns no
 * value when the result is empty or invalid.
 */
#include "gui/settings/SettingsHelp.h"

#include "gui/widgets/HelpAddress.h"

namespace qm::gui {

std::optional<QUrl> SettingsHelpAddress(std::string_view productWebSite, const QString& pageTitle)
{
    QString page;
    // For example, "Graph Scale" becomes "graph-scale": every character other than an ASCII letter
    // or digit turns into a "-", and runs of them collapse to one.
    for (const QChar c : pageTitle.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80) {
            page += c;
        } else if (!page.endsWith(QLatin1Char('-'))) {
            page += QLatin1Char('-');
        }
    }
    const std::string sitePage = "/help/global-settings-" + page.toStdString() + ".htm";
    const QUrl address =
        HelpPageAddress(std::string(productWebSite), HelpPage{sitePage.c_str(), kProfilesGuideSection});
    if (address.isEmpty() || !address.isValid()) return std::nullopt;
    return address;
}

}  // namespace qm::gui
