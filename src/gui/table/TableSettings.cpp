/*
 * Reads the session table's stored settings into a TableSettings value and writes the Zoom
 * warning's suppression flag. Each value not in the data takes the default from
 * DefaultGlobalSettings. Flags are stored as numbers, and any non-zero number counts as on.
 */
#include "gui/table/TableSettings.h"

#include "config/GlobalSettings.h"
#include "config/SettingsData.h"
#include "config/SettingsStore.h"
#include "gui/table/ZoomWarning.h"

namespace qm::gui {

TableSettings ReadTableSettings(const SettingsData& data)
{
    const GlobalSettings defaults = DefaultGlobalSettings({});
    // A stored 2 reads as true and a stored 0 as false, while an absent value reads as the default
    // turned into 1 or 0.
    const auto flag = [&](const char* section, const char* name, bool fallback) {
        return data.Number(section, name, fallback ? 1 : 0) != 0;
    };
    TableSettings settings;
    settings.sessionDoubleClick = flag(kGlobalSettingsSection, "SessionDoubleClick", defaults.sessionDoubleClick);
    settings.restrictCiscoConfigAccess =
        flag(kGlobalSettingsSection, "RestrictCiscoConfigAccess", defaults.restrictCiscoConfigAccess);
    // The Zoom flag lives in the do-not-show section under the same name that SuppressZoomWarning
    // writes, so one call is seen by the other.
    settings.zoomWarningSuppressed = flag(kDoNotShowSection, kZoomDoNotShowValue, defaults.doNotShowZoom);
    settings.ipInformationPre = data.Text(kGlobalSettingsSection, "IP-Information-Pre", defaults.ipInformationPre);
    settings.ipInformationPost = data.Text(kGlobalSettingsSection, "IP-Information-Post", defaults.ipInformationPost);
    return settings;
}

bool SuppressZoomWarning(SettingsStore& store)
{
    // The result is true when the edit converts to success, and the stored 1 reads back as
    // suppressed.
    return static_cast<bool>(
        store.Edit([](SettingsData& data) { return data.Set(kDoNotShowSection, kZoomDoNotShowValue, std::int32_t{1}); }));
}

}  // namespace qm::gui
