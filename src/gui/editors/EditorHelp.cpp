/*
 * Turns a help topic into a page address and opens it. The product web site from the global
 * settings and the topic's page go to the HelpAddress overload, and an empty or invalid result
 * counts as no address. ShowHelp then passes the address to the given opener, or shows a warning
 * through the message service.
 */
#include "gui/editors/EditorHelp.h"

#include "config/SettingsStore.h"
#include "gui/editors/EditorMessages.h"
#include "gui/widgets/HelpAddress.h"

#include <QDesktopServices>

namespace qm::gui {

namespace {

// Each enumerator has its own page; the trailing return covers a value outside the listed ones,
// which an enum class can still hold through a cast.
const char* PageOf(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::ConnectionProfiles: return "/help/managing-connection-profiles.htm";
    case HelpTopic::QuickConnectProfiles: return "/help/managing-profiles.htm";
    case HelpTopic::SessionFilterProfiles: return "/help/managing-session-filter-profiles.htm";
    case HelpTopic::ActiveFilter: return "/help/editing-the-active-filter.htm";
    case HelpTopic::AlertProfiles: return "/help/managing-alert-profiles.htm";
    }
    return "/help/";
}

}  // namespace

std::optional<QUrl> HelpPageAddress(const SettingsStore& store, HelpTopic topic)
{
    const std::string site = store.Load().data.Text(kGlobalSettingsSection, "ProductWebSite", "");
    const QUrl address = HelpPageAddress(site, HelpPage{PageOf(topic), kProfilesGuideSection});
    // An empty or malformed address is no address, so ShowHelp warns instead of handing it to the
    // opener.
    if (address.isEmpty() || !address.isValid()) return std::nullopt;
    return address;
}

HelpOpener BrowserHelpOpener()
{
    // The result of openUrl is dropped, so a page the desktop cannot open shows no message.
    return [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

void ShowHelp(const SettingsStore& store, HelpTopic topic, const HelpOpener& opener, MessageService& messages,
              QWidget* parent)
{
    if (const auto page = HelpPageAddress(store, topic)) {
        opener(*page);
    } else {
        ShowRefusal(messages, parent,
                    QStringLiteral("The help cannot be opened: no product web site is set and the user guide is not "
                                   "installed."));
    }
}

}  // namespace qm::gui
