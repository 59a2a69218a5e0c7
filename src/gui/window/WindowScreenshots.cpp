/*
 * Parses a screenshot scene name and drives the main window into that scene, then reports through
 * a callback that it is ready. Plain calls ready at once. Hover sends a synthetic mouse move to
 * the outbound graph and waits briefly. TimePoint opens the record at the middle point of the
 * inbound graph and waits for TimePointShown plus a settle delay. Find fills the table's
 * quick-find field and applies it. Delayed callbacks are tied to the window through
 * QTimer::singleShot, so they are dropped if the window is destroyed first.
 */
#include "gui/window/WindowScreenshots.h"

#include "gui/graph/PushGraph.h"
#include "gui/table/SessionTablePanel.h"
#include "gui/window/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace qm::gui {

namespace {

// Time for the table rebuild a scene asks for to reach the window.
constexpr int kSettleMs = 3000;

// The pointer on the busiest service's line of the graph, two thirds along, where the
// readout names a service (and the total).
void RestPointerOnGraph(PushGraph& graph)
{
    const std::vector<PushGraphLine>& lines = graph.Lines();
    if (lines.empty() || lines.front().points.empty()) return;
    // Two thirds along the first line, for example index 20 of 30 points; lines shorter than that
    // are skipped below.
    const std::size_t index = lines.front().points.size() * 2 / 3;
    const PushGraphLine* busiest = &lines.front();
    for (const PushGraphLine& line : lines) {
        if (line.port == kTotalLine || line.port == kTopPortLine || index >= line.points.size()) continue;
        // The search starts at the first line, which may be the total or top-port line; any
        // service line having the point replaces it, so those two lines remain chosen only when no
        // service line has the point.
        if (busiest->port == kTotalLine || busiest->port == kTopPortLine ||
            line.points[index].value > busiest->points[index].value)
            busiest = &line;
    }
    const PushGraphLayout layout = graph.Layout();
    // Clamped to the scale, so a value above it still lands inside the plot rather than above its
    // top.
    const std::uint64_t value = std::min(busiest->points[index].value, graph.Scale());
    // For example, scale 1000, plot height 200 and value 500 give y = plotBottom - 1 - 100.
    const int x = layout.plotLeft + graph.PointStep() * static_cast<int>(index) + 1;
    const int y = layout.plotBottom - 1 -
                  static_cast<int>(static_cast<double>(value) * layout.PlotHeight() / static_cast<double>(graph.Scale()));
    // A move with no buttons pressed, sent straight to the graph as if the pointer rested there.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), graph.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&graph, &move);
}

}  // namespace

std::optional<ScreenshotScene> ParseScreenshotScene(std::string_view text)
{
    ScreenshotScene scene;
    // Empty text is a valid scene, the plain window; no value is reserved for unknown names.
    if (text.empty()) return scene;
    if (text == "hover") {
        scene.kind = ScreenshotScene::Kind::Hover;
        return scene;
    }
    if (text == "time-point") {
        scene.kind = ScreenshotScene::Kind::TimePoint;
        return scene;
    }
    constexpr std::string_view kFind = "find=";
    // "find=" alone is rejected, so findText is never empty for a Find scene.
    if (text.substr(0, kFind.size()) == kFind && text.size() > kFind.size()) {
        scene.kind = ScreenshotScene::Kind::Find;
        scene.findText = std::string(text.substr(kFind.size()));
        return scene;
    }
    return std::nullopt;
}

void SetUpScreenshotScene(MainWindow& window, const ScreenshotScene& scene, std::function<void()> ready)
{
    switch (scene.kind) {
    case ScreenshotScene::Kind::Plain: ready(); return;
    case ScreenshotScene::Kind::Hover:
        RestPointerOnGraph(window.OutboundGraph());
        // ready runs 100 ms later on the window's thread, and not at all if the window is
        // destroyed first.
        QTimer::singleShot(100, &window, std::move(ready));
        return;
    case ScreenshotScene::Kind::TimePoint: {
        const std::vector<PushGraphLine>& lines = window.InboundGraph().Lines();
        // With fewer than two points there is no point to pick, so the window is taken as it is.
        if (lines.empty() || lines.front().points.size() < 2) {
            ready();
            return;
        }
        const std::vector<Magnitude>& points = lines.front().points;
        const std::int64_t time = points[points.size() / 2].time;
        // The connection is shared with the slot so that the slot can disconnect itself after the
        // first TimePointShown, and ready is then scheduled only once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&window, &MainWindow::TimePointShown, &window,
                                       [&window, connection, ready = std::move(ready)](bool) {
                                           QObject::disconnect(*connection);
                                           QTimer::singleShot(kSettleMs, &window, ready);
                                       });
        // Opened only after connecting, so a TimePointShown emitted during this call is not
        // missed.
        window.OpenTimePoint(time);
        return;
    }
    case ScreenshotScene::Kind::Find:
        // Setting the text alone does not filter the table; ApplyFind does, and the settle delay
        // then lets the rebuild reach the window.
        window.Table().FindField()->setText(QString::fromStdString(scene.findText));
        window.Table().ApplyFind();
        QTimer::singleShot(kSettleMs, &window, std::move(ready));
        return;
    }
}

}  // namespace qm::gui
