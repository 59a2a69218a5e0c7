#pragma once
// What the session table tests share: a scratch data and configuration folder per test,
// sessions and display tables built the way the display build builds them, and doubles for
// the zoom warning and the external actions.

#include "config/SettingsStore.h"
#include "gui/table/ExternalActions.h"
#include "gui/table/ZoomWarning.h"
#include "session/DisplayBuild.h"
#include "session/DisplayColumns.h"
#include "session/SessionRecord.h"
#include "testsupport/ScratchFolder.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm::gui::testing {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(DataFolder());
        std::filesystem::create_directories(ConfigFolder());
        setenv("QM_DATA_DIR", DataFolder().c_str(), 1);
        setenv("QM_CONFIG_DIR", ConfigFolder().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QM_DATA_DIR");
        unsetenv("QM_CONFIG_DIR");
    }

    std::filesystem::path DataFolder() const { return scratch_ / "data"; }
    std::filesystem::path ConfigFolder() const { return scratch_ / "config"; }
    SettingsStore Store() const { return SettingsStore(ConfigFolder() / kSettingsFileName); }

    qm::testing::ScratchFolder scratch_;
};

// A lone session as the display build leaves it (sessionCount 1).
struct SessionSpec {
    const char* src = "10.1.1.1";
    std::int32_t srcPort = 51000;
    const char* dst = "192.0.2.7";
    std::int32_t dstPort = 443;
    std::int32_t protocol = 6;
    std::int32_t direction = kDirectionOutbound;
    std::uint32_t policy = 7;
    std::int32_t sessionCount = 1;
};

inline std::uint32_t NetworkAddress(const char* text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text, &address) != 1) return 0;
    return address.s_addr;
}

inline SessionRecord MakeRow(const SessionSpec& spec)
{
    SessionRecord row{};
    row.srcAddr = ParseIpAddress(spec.src).value_or(IpAddress{});
    row.srcPort = spec.srcPort;
    row.dstAddr = ParseIpAddress(spec.dst).value_or(IpAddress{});
    row.dstPort = spec.dstPort;
    row.protocol = spec.protocol;
    row.direction = spec.direction;
    row.policyId = spec.policy;
    row.sessionCount = spec.sessionCount;
    row.rateIn = 1234;
    row.rateOut = 56;
    row.pollsSeen = 1;
    return row;
}

// Rows and colours as a build without name tables leaves them (numbers in the cells).
inline std::shared_ptr<DisplayTable> MakeTable(const std::vector<SessionRecord>& rows,
                                               const std::vector<std::uint32_t>& colours, bool diagnosticColumns)
{
    auto table = std::make_shared<DisplayTable>();
    table->diagnosticColumns = diagnosticColumns;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table->rows.push_back(rows[i]);
        table->colours.push_back(i < colours.size() ? colours[i] : 0x00FFFFFFu);
    }
    return table;
}

// The texts a row of the table shows, as the build's names and view write them.
inline RowTexts TextsOf(const DisplayTable& table, std::size_t row)
{
    return DisplayColumnTexts(table.rows[row], table.CellContext());
}

class AnsweringZoomWarning : public ZoomWarning {
public:
    explicit AnsweringZoomWarning(int* asked, bool tickDoNotShow = false) : asked_(asked), tick_(tickDoNotShow) {}
    ZoomWarningAnswer Ask(QWidget*) override
    {
        ++*asked_;
        return ZoomWarningAnswer{tick_};
    }

private:
    int* asked_;
    bool tick_;
};

// Records what would have been started.
struct StartedActions {
    std::vector<std::pair<QString, QString>> scripts;  // program, argument
    std::vector<QUrl> urls;
    std::vector<QString> copied;
};

class RecordingActions : public ExternalActions {
public:
    explicit RecordingActions(StartedActions* started) : started_(started) {}
    bool StartScript(const QString& program, const QString& argument) override
    {
        started_->scripts.emplace_back(program, argument);
        return true;
    }
    bool OpenUrl(const QUrl& url) override
    {
        started_->urls.push_back(url);
        return true;
    }
    void CopyText(const QString& text) override { started_->copied.push_back(text); }

private:
    StartedActions* started_;
};

}  // namespace qm::gui::testing
