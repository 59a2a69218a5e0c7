/*
 * Turns an edit's refusal, or else a failed settings save, into one prefixed line on err and exit
 * code 1. It returns 0 only when neither occurred.
 */
#include "SaveReport.h"

#include <ostream>

namespace qm::cli {

int ReportSaveFailure(std::ostream& err, const std::string& refusal, const SettingsSaveResult& saved,
                      std::string_view notSavedText)
{
    if (!refusal.empty()) {
        err << "quillmarten-cli: " << refusal << '\n';
        return 1;
    }
    if (!saved) {
        err << "quillmarten-cli: " << notSavedText << saved.error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace qm::cli
