// Swapping a table of a million rows into the session table: the window thread's time for
// the model reset, the column sizing (from a sample of rows, through the model) and the
// first paint of the visible rows, in the view as the panel sets it up; and the same while
// a selected row is looked for in the new table. The target is under 100 ms, so even the
// largest table never stalls the window.
#include "gui/table/ColumnFit.h"
#include "gui/table/SessionTableModel.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/table/SortHeader.h"
#include "session/DisplayBuild.h"
#include "session/DisplayColumns.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kRows = 1'000'000;

// Distinct sessions as the display build leaves them (no name tables): rows and colours,
// the cells written by the model for the rows it is asked for.
std::shared_ptr<const qm::DisplayTable> MillionRowTable()
{
    static const std::shared_ptr<const qm::DisplayTable> table = [] {
        auto built = std::make_shared<qm::DisplayTable>();
        built->rows.reserve(kRows);
        built->colours.reserve(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            qm::SessionRecord row{};
            row.srcAddr = qm::IpAddress::FromIPv4(htonl(static_cast<std::uint32_t>(0x0A000000u | (i & 0xFFFFFFu))));
            row.srcPort = 1024 + static_cast<std::int32_t>(i % 60000);
            row.dstAddr = *qm::ParseIpAddress("192.0.2.7");
            row.dstPort = (i % 3 == 0) ? 443 : 80;
            row.protocol = 6;
            row.direction = static_cast<std::int32_t>(i % 2);
            row.rateIn = (i * 7919) % 1'000'000;
            row.rateOut = (i * 104729) % 100'000;
            row.bytesIn = row.rateIn * 60;
            row.bytesOut = row.rateOut * 60;
            row.policyId = static_cast<std::uint32_t>(i % 50);
            row.sessionCount = 1;
            built->rows.push_back(row);
            built->colours.push_back(row.dstPort == 443 ? 0x00008000u : 0x00FFFFFFu);
        }
        return std::shared_ptr<const qm::DisplayTable>(std::move(built));
    }();
    return table;
}

// Shows the panel and waits until its window can be painted.
bool ShowAndExpose(QWidget& widget)
{
    widget.resize(1280, 600);
    widget.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

// The panel's view: fixed row heights, no grid, whole rows selected.
void BM_SessionTablePanelShowMillionRows(benchmark::State& state)
{
    const auto table = MillionRowTable();
    qm::gui::SessionTablePanel panel;
    if (!ShowAndExpose(panel)) {
        state.SkipWithError("the panel was never shown");
        return;
    }
    QWidget* viewport = panel.TableView()->viewport();
    int shownRows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.ShowTable(table);
        viewport->repaint();
        QCoreApplication::processEvents();
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(elapsed.count());
        shownRows = panel.Model()->rowCount();
        // Every swap starts from an empty table, as a build after a filter change would.
        panel.ShowTable(nullptr);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = shownRows;
}
BENCHMARK(BM_SessionTablePanelShowMillionRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The column sizing alone, on the million rows shown: a sample of rows read through the
// model and measured with the view's font.
void BM_SessionTableColumnFitMillionRows(benchmark::State& state)
{
    const auto table = MillionRowTable();
    qm::gui::SessionTablePanel panel;
    if (!ShowAndExpose(panel)) {
        state.SkipWithError("the panel was never shown");
        return;
    }
    panel.ShowTable(table);
    QCoreApplication::processEvents();
    std::size_t columns = 0;
    for (auto _ : state) {
        const std::vector<int> widths = qm::gui::FittedColumnWidths(*panel.TableView(), *panel.Header());
        columns = widths.size();
        benchmark::DoNotOptimize(widths.data());
    }
    state.counters["columns"] = static_cast<double>(columns);
}
BENCHMARK(BM_SessionTableColumnFitMillionRows)->Unit(benchmark::kMillisecond)->Iterations(50);

// The swap with a row selected whose session the new table does not hold: the worst case,
// the whole new table searched for it.
void BM_SessionTablePanelShowMillionRowsAfterASelection(benchmark::State& state)
{
    const auto table = MillionRowTable();
    auto other = std::make_shared<qm::DisplayTable>();
    qm::SessionRecord row{};
    row.srcAddr = qm::IpAddress::FromIPv4(htonl(0xAC1FFFFFu));
    row.dstPort = 22;
    row.protocol = 6;
    row.sessionCount = 1;
    other->rows.push_back(row);
    other->colours.push_back(0x00FFFFFFu);
    qm::gui::SessionTablePanel panel;
    if (!ShowAndExpose(panel)) {
        state.SkipWithError("the panel was never shown");
        return;
    }
    QWidget* viewport = panel.TableView()->viewport();
    for (auto _ : state) {
        panel.ShowTable(other);
        panel.TableView()->selectionModel()->select(panel.Model()->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        panel.ShowTable(table);
        viewport->repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rows"] = panel.Model()->rowCount();
}
BENCHMARK(BM_SessionTablePanelShowMillionRowsAfterASelection)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The same swap while the old table still holds a million rows (a rebuild of the same view).
void BM_SessionTableModelReplaceMillionRows(benchmark::State& state)
{
    const auto table = MillionRowTable();
    qm::gui::SessionTablePanel panel;
    if (!ShowAndExpose(panel)) {
        state.SkipWithError("the panel was never shown");
        return;
    }
    panel.ShowTable(table);
    QCoreApplication::processEvents();
    QWidget* viewport = panel.TableView()->viewport();
    for (auto _ : state) {
        panel.ShowTable(table);
        viewport->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = panel.Model()->rowCount();
}
BENCHMARK(BM_SessionTableModelReplaceMillionRows)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
