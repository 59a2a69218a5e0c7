#pragma once
// The help page for each settings page: on the product web site when one is set, else the
// installed user guide's section on settings.

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace qm::gui {

// <site>/help/global-settings-<page title in lower case, blanks as "-">.htm; without a usable
// site the user guide's section on settings; no value when neither exists.
std::optional<QUrl> SettingsHelpAddress(std::string_view productWebSite, const QString& pageTitle);

}  // namespace qm::gui
