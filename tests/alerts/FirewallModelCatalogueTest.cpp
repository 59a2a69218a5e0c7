// The firewall model catalogue and the new-model watcher.

#include "alerts/FirewallModelCatalogue.h"
#include "alerts/NewModelWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// IsKnownModel compares the whole text and ignores letter case. A catalogue name with an added
// suffix, a missing character, or a space added before or after it is unknown. The empty text is
// unknown as well.
TEST(FirewallModelCatalogueTest, WholeTextMatchIgnoringLetterCase)
{
    const struct {
        const char* model;
        bool known;
    } cases[] = {
        {"FORTIGATE-60D", true}, {"FortiGate-60D", true},   {"fortigate-20c", true}, {"ASAv", true},
        {"asav", true},          {"ASA 5520", true},        {"WS-SVC-FWM-1-K9", true}, {"SE440BX2", true},
        {"FortiGate-60D-3G4G", false}, {"Fortigate-6", false}, {"ASA5520 ", false}, {" ASA5520", false},
        {"ASA5520-X", false},    {"", false},
    };
    const CFirewallModel catalogue;
    for (const auto& c : cases) EXPECT_EQ(catalogue.IsKnownModel(c.model), c.known) << c.model;
}

// The catalogue holds 232 records, from "Fortigate-20C" to "ASAv", and each record is found by its
// own name.
TEST(FirewallModelCatalogueTest, HoldsTheWholeListInItsOrder)
{
    const CFirewallModel catalogue;
    const auto records = catalogue.Records();
    ASSERT_EQ(records.size(), 232u);
    EXPECT_EQ(records.front().name, "Fortigate-20C");
    EXPECT_EQ(records.back().name, "ASAv");
    for (const auto& record : records) EXPECT_TRUE(catalogue.IsKnownModel(record.name)) << record.name;
}

// Records every reported model text in the order reported.
struct RecordingSink : ModelReportSink {
    void ReportUnknownModel(std::string_view model) override { reported.emplace_back(model); }
    std::vector<std::string> reported;
};

// A model is reported only when its text differs exactly from the last nonempty text seen and the
// catalogue does not know it. An empty text keeps the last model, so "FGT-NEW" after "" is not
// reported again. "fgt-new" counts as a change, and after a known model, "FGT-NEW" is reported
// once more.
TEST(NewModelWatcherTest, ReportsAnUnknownModelOncePerChangeOfModelText)
{
    const struct {
        const char* seen;
        bool reported;
    } steps[] = {
        {"", false},               // no status output parsed yet
        {"FortiGate-60D", false},  // known
        {"FGT-NEW", true},
        {"FGT-NEW", false},        // the same model every cycle
        {"", false},               // an empty text changes nothing
        {"FGT-NEW", false},
        {"fgt-new", true},         // a different text, even if only in case
        {"FortiGate-60D", false},
        {"FGT-NEW", true},         // changed back: reported again
    };
    const CFirewallModel catalogue;
    RecordingSink sink;
    NewModelWatcher watcher(catalogue, sink);
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        EXPECT_EQ(watcher.OnModelSeen(step.seen), step.reported) << step.seen;
        if (step.reported) expected.emplace_back(step.seen);
    }
    EXPECT_EQ(sink.reported, expected);
    EXPECT_EQ(watcher.LastModel(), "FGT-NEW");
    // The event text is "unknown=" followed by the model, the same segment the event report test
    // expects as the last part of the request path.
    EXPECT_EQ(UnknownModelEvent("FGT-NEW"), "unknown=FGT-NEW");
}

}  // namespace
}  // namespace qm
