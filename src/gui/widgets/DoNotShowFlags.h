#pragma once
// The warnings the user asked never to see again: numbers in "QM-DoNotShow", non-zero
// meaning suppressed.

#include <string_view>

namespace qm {
class SettingsStore;
}

namespace qm::gui {

bool IsWarningSuppressed(const SettingsStore& store, std::string_view name);
bool SetWarningSuppressed(SettingsStore& store, std::string_view name, bool suppressed);

}  // namespace qm::gui
