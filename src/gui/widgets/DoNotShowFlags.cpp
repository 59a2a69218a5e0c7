/*
 * Reads and writes the do-not-show flags through the settings store, with one number per warning
 * name.
 */
#include "gui/widgets/DoNotShowFlags.h"

#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

#include <string>

namespace qm::gui {

bool IsWarningSuppressed(const SettingsStore& store, std::string_view name)
{
    // An absent value reads as 0, so a warning shows until its flag is set.
    return store.Load().data.Number(kDoNotShowSection, name, 0) != 0;
}

bool SetWarningSuppressed(SettingsStore& store, std::string_view name, bool suppressed)
{
    const auto saved = store.Edit([&](SettingsData& data) {
        return data.Set(kDoNotShowSection, name, std::int32_t{suppressed ? 1 : 0});
    });
    // A failed save is logged with the store's error text, and false is returned.
    if (!saved) {
        WriteDebug(LOG_GENERAL, "Store %s in %s failed: %s", std::string(name).c_str(), kDoNotShowSection,
                   saved.error.c_str());
    }
    return saved.saved;
}

}  // namespace qm::gui
