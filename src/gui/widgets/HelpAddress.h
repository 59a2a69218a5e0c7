#pragma once
// Where a help link leads: the page on the product web site when one is set, else the
// matching section of the user guide installed with the program, so that help works
// without a web site and no link is dead.

#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::gui {

struct HelpPage {
    const char* sitePage;      // path on the product web site, "/help/ViewModes.htm"
    const char* guideSection;  // anchor in the user guide, "the-session-table"; null: its top
};

// The guide's section on the settings sheet and the profile editors.
inline constexpr const char* kProfilesGuideSection = "settings-and-profiles";

// The user guide's file in the shipped files' folder ("guide/index.html"), when installed.
std::optional<std::filesystem::path> LocalUserGuide();
// The guide, at a section (null: its top); empty when it is not installed.
QUrl LocalUserGuideAddress(const char* section = nullptr);

// The site's page for a usable product web site; otherwise the guide's section; empty when
// neither exists.
QUrl HelpPageAddress(const std::string& productWebSite, const HelpPage& page);

}  // namespace qm::gui
