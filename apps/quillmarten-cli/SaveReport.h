#pragma once
// How a profile command tells the user that its edit of the settings store failed.

#include "config/SettingsStore.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace qm::cli {

// The edit's own refusal first, else the failed save (notSavedText, then the store's
// reason). Returns the exit code: 0 when the edit was saved, 1 when not.
int ReportSaveFailure(std::ostream& err, const std::string& refusal, const SettingsSaveResult& saved,
                      std::string_view notSavedText);

}  // namespace qm::cli
