#pragma once
// The product web site's help page for each settings page.

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace qm::gui {

// <site>/help/global-settings-<page title in lower case, blanks as "-">.htm; no value when
// no usable site is set.
std::optional<QUrl> SettingsHelpAddress(std::string_view productWebSite, const QString& pageTitle);

}  // namespace qm::gui
