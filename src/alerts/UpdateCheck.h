#pragma once
// The start-up update check: reads the offered release and beta from the web site's version
// page and tells an observer when one of them is newer than this program.

#include "alerts/ProgramVersion.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class SettingsData;
class SettingsStore;
struct SettingsSaveResult;

// "Do not remind me again about upgrades": the values SkipReleaseCheck and SkipBetaCheck
// of the section "QM-DoNotShow".
struct UpdateSkips {
    bool release = false;
    bool beta = false;
};
UpdateSkips ReadUpdateSkips(const SettingsData& data);
SettingsSaveResult SaveUpdateSkips(SettingsStore& store, UpdateSkips skips);

struct UpdateOffer {
    ProgramVersion current;
    std::optional<ProgramVersion> release;  // as offered, newer or not
    std::optional<ProgramVersion> beta;
    bool releaseNewer = false;
    bool betaNewer = false;
    UpdateSkips skips;
};

// The offer read from a version page, or no value when the page offers nothing worth
// showing: no "</html>", both kinds skipped, or nothing newer of a kind not skipped.
std::optional<UpdateOffer> EvaluateVersionPage(std::string_view page, const ProgramVersion& current,
                                               UpdateSkips skips);

// The texts of the "Quillmarten Upgrade Check" dialog.
struct UpgradeDialogTexts {
    std::string versionLine;
    std::string releaseLine;  // empty when releases are skipped
    std::string betaLine;     // empty when betas are skipped
};
UpgradeDialogTexts UpgradeDialogTextsFor(const UpdateOffer& offer);

class UpdateCheckObserver {
public:
    virtual ~UpdateCheckObserver() = default;
    // Called on the event sender's thread.
    virtual void OnNewerVersionOffered(const UpdateOffer& offer) = 0;
};

// Wires the page evaluation to the current skip values and the observer.
class UpdateCheck {
public:
    // readSkips is asked at every check, so a changed setting counts at once. The observer
    // must outlive the check.
    UpdateCheck(ProgramVersion current, std::function<UpdateSkips()> readSkips, UpdateCheckObserver& observer);

    // True when the observer was told about an offer.
    bool OnVersionPage(std::string_view page) const;

private:
    ProgramVersion current_;
    std::function<UpdateSkips()> readSkips_;
    UpdateCheckObserver& observer_;
};

}  // namespace qm
