#pragma once
// The help pages the editors' "Help" buttons open: on the product web site when one is set,
// else in the user guide installed with the program.

#include <QUrl>

class QWidget;

#include <functional>
#include <optional>

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class MessageService;

enum class HelpTopic {
    ConnectionProfiles,     // the large connection profile editor
    QuickConnectProfiles,   // the quick-connect save dialog
    SessionFilterProfiles,  // the filter editor in profile mode
    ActiveFilter,           // the filter editor in active-filter mode
    AlertProfiles,
};

// The page of a topic on the product web site set in the global settings; without a usable
// site, the guide's section on settings and profiles; no value when neither exists.
std::optional<QUrl> HelpPageAddress(const SettingsStore& store, HelpTopic topic);

// How a page is opened; the editors use the desktop's browser unless told otherwise.
using HelpOpener = std::function<void(const QUrl&)>;
HelpOpener BrowserHelpOpener();

// Opens the topic's page with opener, or says why it cannot.
void ShowHelp(const SettingsStore& store, HelpTopic topic, const HelpOpener& opener, MessageService& messages,
              QWidget* parent);

}  // namespace qm::gui
