/*
 * Reads the offered release and beta out of the version page text, compares them with this
 * program's version, and decides against the user's skip settings whether the offer is worth
 * showing. EvaluateVersionPage does the deciding and UpgradeDialogTextsFor turns an offer into
 * dialog lines. UpdateCheck reads the skips afresh for each page and passes a showable offer to
 * its observer. The skips are stored as two numbers in the do-not-show section.
 */
#include "alerts/UpdateCheck.h"

#include "config/SettingsData.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"

namespace qm {

namespace {

constexpr const char* kSkipReleaseValue = "SkipReleaseCheck";
constexpr const char* kSkipBetaValue = "SkipBetaCheck";

std::optional<ProgramVersion> OfferedAfter(std::string_view page, std::string_view label)
{
    // Only the first occurrence of the label counts, and blanks and tabs after it are skipped
    // before the version is read. Example: "Beta:  2.25b170301" gives number 2.25 and build
    // 170301.
    const std::size_t at = page.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = page.substr(at + label.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    return ParseProgramVersion(rest);
}

bool Newer(const std::optional<ProgramVersion>& offered, const ProgramVersion& current)
{
    // A page without the label gives no version, which never counts as newer.
    return offered && IsNewerVersion(*offered, current);
}

}  // namespace

UpdateSkips ReadUpdateSkips(const SettingsData& data)
{
    // Any non-zero stored value means skip; a missing value reads as 0.
    return {data.Number(kDoNotShowSection, kSkipReleaseValue, 0) != 0,
            data.Number(kDoNotShowSection, kSkipBetaValue, 0) != 0};
}

SettingsSaveResult SaveUpdateSkips(SettingsStore& store, UpdateSkips skips)
{
    return store.Edit([skips](SettingsData& data) {
        // Both values are written in one edit, and && stops after a failed first Set.
        return data.Set(kDoNotShowSection, kSkipReleaseValue, skips.release ? 1 : 0) &&
               data.Set(kDoNotShowSection, kSkipBetaValue, skips.beta ? 1 : 0);
    });
}

std::optional<UpdateOffer> EvaluateVersionPage(std::string_view page, const ProgramVersion& current,
                                               UpdateSkips skips)
{
    // A page without its closing tag is taken as incomplete and offers nothing.
    if (page.find("</html>") == std::string_view::npos) return std::nullopt;
    if (skips.release && skips.beta) return std::nullopt;
    UpdateOffer offer;
    offer.current = current;
    offer.release = OfferedAfter(page, "Release:");
    offer.beta = OfferedAfter(page, "Beta:");
    offer.releaseNewer = Newer(offer.release, current);
    offer.betaNewer = Newer(offer.beta, current);
    offer.skips = skips;
    // A dialog whose only news is of a kind the user asked not to hear about says nothing.
    const bool worthShowing = (offer.releaseNewer && !skips.release) || (offer.betaNewer && !skips.beta);
    if (!worthShowing) return std::nullopt;
    return offer;
}

UpgradeDialogTexts UpgradeDialogTextsFor(const UpdateOffer& offer)
{
    UpgradeDialogTexts texts;
    texts.versionLine = "You are using Quillmarten version: " + offer.current.number + " b" + offer.current.build;
    if (!offer.skips.release) {
        // release is dereferenced only when releaseNewer is set, which Newer does only for a
        // present version; the same holds for beta below.
        texts.releaseLine = offer.releaseNewer ? "The following official release is available: " +
                                                     offer.release->number + " b" + offer.release->build
                                               : "There is no later official release available.";
    }
    if (!offer.skips.beta) {
        texts.betaLine = offer.betaNewer ? "The following beta release is available: " + offer.beta->number + " b" +
                                               offer.beta->build + " "
                                         : "There is no beta release available for testing.";
    }
    return texts;
}

UpdateCheck::UpdateCheck(ProgramVersion current, std::function<UpdateSkips()> readSkips,
                         UpdateCheckObserver& observer)
    : current_(std::move(current)), readSkips_(std::move(readSkips)), observer_(observer)
{
}

bool UpdateCheck::OnVersionPage(std::string_view page) const
{
    // An empty readSkips function means nothing is skipped.
    const UpdateSkips skips = readSkips_ ? readSkips_() : UpdateSkips{};
    const std::optional<UpdateOffer> offer = EvaluateVersionPage(page, current_, skips);
    if (!offer) {
        WriteDebug(LOG_PROGRESS, "Update check: no newer version offered");
        return false;
    }
    // A label missing from the page is logged as "-".
    const std::string release = offer->release ? offer->release->Text() : "-";
    const std::string beta = offer->beta ? offer->beta->Text() : "-";
    WriteDebug(LOG_GENERAL, "Update check: release %s, beta %s offered", release.c_str(), beta.c_str());
    observer_.OnNewerVersionOffered(*offer);
    return true;
}

}  // namespace qm
