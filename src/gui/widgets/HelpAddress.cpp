/*
 * Turns a help page into an address. It uses the product web site's page when WebSiteBase yields a
 * base, otherwise the installed user guide, otherwise an empty QUrl.
 */
#include "gui/widgets/HelpAddress.h"

#include "alerts/ProductWebSite.h"
#include "support/AppFolders.h"

namespace qm::gui {

std::optional<std::filesystem::path> LocalUserGuide()
{
    const std::filesystem::path guide = ShippedFilesFolder() / "guide" / "index.html";
    std::error_code error;
    // The error_code overload keeps a missing or unreadable folder from throwing, and any failure
    // counts as not installed.
    if (!std::filesystem::is_regular_file(guide, error)) return std::nullopt;
    return guide;
}

QUrl LocalUserGuideAddress(const char* section)
{
    const std::optional<std::filesystem::path> guide = LocalUserGuide();
    if (!guide) return {};
    QUrl address = QUrl::fromLocalFile(QString::fromStdString(guide->string()));
    // A null section leaves the address at the guide's top.
    if (section != nullptr) address.setFragment(QString::fromLatin1(section));
    return address;
}

QUrl HelpPageAddress(const std::string& productWebSite, const HelpPage& page)
{
    // The base and sitePage are joined as they are, with no separator added.
    if (const std::optional<std::string> base = WebSiteBase(productWebSite, nullptr))
        return QUrl(QString::fromStdString(*base) + QString::fromLatin1(page.sitePage));
    return LocalUserGuideAddress(page.guideSection);
}

}  // namespace qm::gui
