#include "gui/graph/PushGraph.h"

#include "session/GraphFeed.h"
#include "support/HarrowUtils.h"

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <clocale>
#include <limits>
#include <utility>

namespace qm::gui {

namespace {

constexpr int kPlotTop = 35;
constexpr int kPlotRightMargin = 17;
constexpr int kPlotBottomMargin = 34;
constexpr int kLabelColumnPadding = 6;
constexpr int kTimeLabelEvery = 15;  // points between two time labels under the plot
constexpr int kTimeLabelRoom = 40;   // pixels a time label needs before the plot's right edge
constexpr int kEdgeShade = 40;       // a bar's lighter and darker edges

// value × height ÷ scale needs more than 64 bits on the way for large rates.
__extension__ using Wide = unsigned __int128;

// Pixels above the plot bottom for a value not above scale (scale > 0).
std::int64_t Rise(std::uint64_t value, int plotHeight, std::uint64_t scale)
{
    return static_cast<std::int64_t>(static_cast<Wide>(value) * static_cast<Wide>(plotHeight) / scale);
}

QColor ToQColor(std::uint32_t bbggrr)
{
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

std::uint32_t ShadeColour(std::uint32_t bbggrr, int delta)
{
    std::uint32_t shaded = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int component = std::clamp(static_cast<int>((bbggrr >> shift) & 0xFF) + delta, 0, 255);
        shaded |= static_cast<std::uint32_t>(component) << shift;
    }
    return shaded;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The separator only when it is one plain character; a multi-byte one would be cut in half.
char ThousandsSeparator()
{
    const std::lconv* conventions = std::localeconv();
    const char* separator = conventions != nullptr ? conventions->thousands_sep : nullptr;
    if (separator == nullptr || separator[0] == '\0' || separator[1] != '\0') return ',';
    const auto first = static_cast<unsigned char>(separator[0]);
    return first >= 0x20 && first < 0x7F ? separator[0] : ',';
}

QDateTime LocalTime(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

QString ShortDate(const QDateTime& time)
{
    return QLocale::system().toString(time.date(), QLocale::ShortFormat);
}

// Text is drawn from its top edge, as the labels' positions are given.
void DrawTextAt(QPainter& painter, const QFontMetrics& metrics, int x, int top, const QString& text)
{
    painter.drawText(x, top + metrics.ascent(), text);
}

void DrawTextCentred(QPainter& painter, const QFontMetrics& metrics, int width, int top, const QString& text)
{
    DrawTextAt(painter, metrics, (width - metrics.horizontalAdvance(text)) / 2, top, text);
}

}  // namespace

QString GraphNumberText(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    const char separator = ThousandsSeparator();
    QString text;
    text.reserve(static_cast<qsizetype>(digits.size() + digits.size() / 3));
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text.append(QLatin1Char(separator));
        text.append(QLatin1Char(digits[i]));
    }
    return text;
}

QString UpdateLabelText(std::int64_t focusTime)
{
    if (focusTime == 0) return QString::fromLatin1(kNoUpdateLabel);
    const QDateTime time = LocalTime(focusTime);
    return QStringLiteral("Last update at ") + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
           ShortDate(time);
}

PushGraph::PushGraph(QWidget* parent) : QWidget(parent), font_(QStringLiteral("Tahoma"))
{
    font_.setPixelSize(13);
    // Every paint covers the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PushGraph::~PushGraph() = default;

// ---- Lines ------------------------------------------------------------------------------

void PushGraph::AddLine(std::int32_t port, std::int32_t protocol, std::uint32_t colour)
{
    GraphLine line;
    line.port = port;
    line.protocol = protocol;
    line.colour = colour;
    AddLine(line);
}

void PushGraph::AddLine(const qm::GraphLine& line)
{
    PushGraphLine added;
    added.colour = line.colour;
    added.port = line.port;
    added.protocol = line.protocol;
    added.relatedKey = line.relatedKey;
    added.relatedPort = line.relatedPort;
    if (!lines_.empty()) {
        added.points.reserve(lines_.front().points.size());
        for (const Magnitude& point : lines_.front().points) added.points.push_back({0, point.time});
    }
    lines_.push_back(std::move(added));
}

void PushGraph::InitLines(const std::vector<SPortColour>& colourTable)
{
    for (const SPortColour& entry : colourTable) AddLine(entry.port, entry.protocol, entry.colour);
}

bool PushGraph::Push(std::uint64_t bytesPerSecond, std::int32_t port)
{
    const auto line =
        std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    if (line == lines_.rend()) {
        WriteDebug(LOG_GENERAL, "Push::pLine");
        return false;
    }
    line->points.push_back({KilobitsPerSecond(bytesPerSecond), focusTime_});
    return true;
}

bool PushGraph::Push(std::uint64_t bytesPerSecond, std::int32_t port, std::int32_t protocol)
{
    const auto line = std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) {
        return candidate.port == port && candidate.protocol == protocol;
    });
    if (line == lines_.rend()) return Push(bytesPerSecond, port);
    line->points.push_back({KilobitsPerSecond(bytesPerSecond), focusTime_});
    return true;
}

bool PushGraph::LineExists(std::int32_t port, std::int32_t protocol) const
{
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const PushGraphLine& line) { return line.port == port && line.protocol == protocol; });
}

std::uint32_t PushGraph::LineColour(std::int32_t port) const
{
    const auto line = std::find_if(lines_.begin(), lines_.end(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    return line == lines_.end() ? 0 : line->colour;
}

bool PushGraph::MarkRelated(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort)
{
    const auto line = std::find_if(lines_.begin(), lines_.end(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    if (line == lines_.end()) return false;
    line->relatedKey = relatedKey;
    line->relatedPort = relatedPort;
    return true;
}

bool PushGraph::RelatedLineExists(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort) const
{
    return std::any_of(lines_.begin(), lines_.end(), [&](const PushGraphLine& line) {
        return line.port == port && line.relatedKey == relatedKey && line.relatedPort == relatedPort;
    });
}

bool PushGraph::AllZero(std::int32_t port) const
{
    return std::none_of(lines_.begin(), lines_.end(), [&](const PushGraphLine& line) {
        return line.port == port &&
               std::any_of(line.points.begin(), line.points.end(), [](const Magnitude& point) { return point.value != 0; });
    });
}

bool PushGraph::RemoveLine(std::int32_t port)
{
    const auto line =
        std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    if (line == lines_.rend()) return false;
    lines_.erase(std::next(line).base());
    return true;
}

void PushGraph::ClearPoints()
{
    std::erase_if(lines_, [](const PushGraphLine& line) { return line.relatedPort == kFtpControlPort; });
    for (PushGraphLine& line : lines_) line.points.clear();
    update();
}

GraphLineSet PushGraph::LineSet() const
{
    std::vector<GraphLine> lines;
    lines.reserve(lines_.size());
    for (const PushGraphLine& line : lines_) {
        GraphLine entry;
        entry.port = line.port;
        entry.protocol = line.protocol;
        entry.colour = line.colour;
        entry.relatedKey = line.relatedKey;
        entry.relatedPort = line.relatedPort;
        entry.allZero =
            std::none_of(line.points.begin(), line.points.end(), [](const Magnitude& point) { return point.value != 0; });
        lines.push_back(entry);
    }
    return GraphLineSet(std::move(lines));
}

// ---- Points and scale -------------------------------------------------------------------

std::size_t PushGraph::LongestLine() const
{
    std::size_t longest = 0;
    for (const PushGraphLine& line : lines_) longest = std::max(longest, line.points.size());
    return longest;
}

void PushGraph::AlignPoints()
{
    const std::size_t longest = LongestLine();
    if (longest == 0) return;
    // Padding takes the times of the longest line, so the points of one record stay in one
    // column however many feeds came between two paints.
    const auto reference = std::find_if(lines_.begin(), lines_.end(),
                                        [&](const PushGraphLine& line) { return line.points.size() == longest; });
    const std::vector<Magnitude>& times = reference->points;  // itself already full length
    for (PushGraphLine& line : lines_)
        for (std::size_t i = line.points.size(); i < longest; ++i) line.points.push_back({0, times[i].time});

    const auto capacity = static_cast<std::size_t>(Capacity());
    if (longest >= capacity) DropOldestPoints(longest - capacity + 1);
}

void PushGraph::DropOldestPoints(std::size_t count)
{
    for (PushGraphLine& line : lines_) {
        const std::size_t dropped = std::min(count, line.points.size());
        line.points.erase(line.points.begin(), line.points.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    // The vertical grid moves left with the data.
    const auto shift = static_cast<std::int64_t>(count % static_cast<std::size_t>(gridSize_)) * pointStep_;
    gridOffset_ = static_cast<int>((gridOffset_ - shift) % gridSize_);
}

void PushGraph::UpdateScale()
{
    std::uint64_t largest = 0;
    for (const PushGraphLine& line : lines_)
        for (const Magnitude& point : line.points) largest = std::max(largest, point.value);
    const auto total =
        std::find_if(lines_.begin(), lines_.end(), [](const PushGraphLine& line) { return line.port == kTotalLine; });
    newestTotal_ = total != lines_.end() && !total->points.empty() ? total->points.back().value : 0;

    // About 10 % headroom; never 0, so that the plot can divide by it.
    const std::uint64_t scale = maxGraphHeight_ > 0 ? static_cast<std::uint64_t>(maxGraphHeight_)
                                                    : SaturatingAdd(SaturatingAdd(largest, largest / 100 * 10), 1);
    if (scale != scale_) {
        scale_ = scale;
        topLabel_ = GraphNumberText(scale_);
    }
}

void PushGraph::Rescale()
{
    AlignPoints();
    UpdateScale();
    update();
}

// ---- Texts and settings -----------------------------------------------------------------

void PushGraph::SetTitle(const QString& title)
{
    title_ = title;
    update();
}

void PushGraph::SetUpdateLabel(const QString& label)
{
    updateLabel_ = label;
    update();
}

void PushGraph::SetMaxGraphHeight(std::int32_t kbits)
{
    maxGraphHeight_ = std::max(kbits, 0);
    UpdateScale();
    update();
}

std::int64_t PushGraph::TakeClickedTime()
{
    return std::exchange(clickedTime_, 0);
}

// ---- Layout and clicks ------------------------------------------------------------------

PushGraphLayout PushGraph::Layout() const
{
    const QFontMetrics metrics(font_);
    const int widestLabel = std::max({metrics.horizontalAdvance(topLabel_), metrics.horizontalAdvance(bottomLabel_),
                                      metrics.horizontalAdvance(GraphNumberText(scale_ / 3 * 2)),
                                      metrics.horizontalAdvance(GraphNumberText(scale_ / 3))});
    PushGraphLayout layout;
    layout.labelColumnWidth = widestLabel + kLabelColumnPadding;
    layout.plotLeft = layout.labelColumnWidth + kLabelColumnPadding;
    layout.plotTop = kPlotTop;
    layout.plotRight = width() - kPlotRightMargin;
    layout.plotBottom = height() - kPlotBottomMargin;
    // A window narrower than its labels still holds one point.
    layout.capacity = layout.PlotWidth() / pointStep_ + 2;
    return layout;
}

int PushGraph::PointIndexAt(int x) const
{
    if (lines_.empty() || lines_.front().points.empty()) return -1;
    const int offset = x - Layout().labelColumnWidth - 3;
    const int index = offset > 0 ? offset / pointStep_ : 0;
    return static_cast<std::size_t>(index) < lines_.front().points.size() ? index : -1;
}

bool PushGraph::SelectPointAt(int x)
{
    const int index = PointIndexAt(x);
    if (index < 0) return false;
    clickedTime_ = lines_.front().points[static_cast<std::size_t>(index)].time;
    return true;
}

std::unique_ptr<QMenu> PushGraph::CreateContextMenu(int x)
{
    auto menu = std::make_unique<QMenu>();
    if (SelectPointAt(x)) {
        const qint64 time = clickedTime_;
        QAction* open = menu->addAction(QString::fromLatin1(kOpenRecordMenuText));
        connect(open, &QAction::triggered, this, [this, time] { emit PointClicked(time); });
    }
    QAction* help = menu->addAction(QString::fromLatin1(kGraphHelpMenuText));
    connect(help, &QAction::triggered, this, [this] { emit HelpRequested(); });
    return menu;
}

void PushGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && SelectPointAt(event->position().toPoint().x())) {
        emit PointClicked(clickedTime_);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PushGraph::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = CreateContextMenu(event->pos().x());
    menu->exec(event->globalPos());
    event->accept();
}

void PushGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// ---- Painting ---------------------------------------------------------------------------

void PushGraph::paintEvent(QPaintEvent* /*event*/)
{
    AlignPoints();
    const PushGraphLayout layout = Layout();
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(backgroundColour_));
    painter.setFont(font_);
    painter.setPen(ToQColor(textColour_));
    DrawLabels(painter, layout);
    DrawGrid(painter, layout);
    DrawPlot(painter, layout);
}

void PushGraph::DrawLabels(QPainter& painter, const PushGraphLayout& layout)
{
    const QFontMetrics metrics(font_);
    const int h = height();
    const int column = layout.labelColumnWidth;
    const auto drawRightAligned = [&](int top, const QString& text) {
        DrawTextAt(painter, metrics, column - metrics.horizontalAdvance(text) + 2, top, text);
    };
    painter.setPen(ToQColor(textColour_));
    drawRightAligned(29, topLabel_);
    drawRightAligned((h - 69) / 3 + 29, GraphNumberText(scale_ / 3 * 2));
    drawRightAligned((h - 69) / 3 * 2 + 29, GraphNumberText(scale_ / 3));
    drawRightAligned(h - 40, bottomLabel_);
    DrawTextCentred(painter, metrics, width(), 3, title_);
    DrawTextCentred(painter, metrics, width(), 16, updateLabel_);

    painter.setPen(ToQColor(gridColour_));
    painter.drawLine(layout.plotLeft, layout.plotTop, layout.plotLeft, layout.plotBottom);
}

void PushGraph::DrawGrid(QPainter& painter, const PushGraphLayout& layout)
{
    painter.setPen(QPen(ToQColor(gridColour_), 1));
    for (int y = layout.plotBottom - 1; y >= layout.plotTop; y -= gridSize_)
        painter.drawLine(layout.plotLeft, y, layout.plotRight, y);
    for (int x = layout.plotLeft + gridOffset_; x < layout.plotRight; x += gridSize_)
        if (x >= layout.plotLeft) painter.drawLine(x, layout.plotTop, x, layout.plotBottom);
}

void PushGraph::DrawPlot(QPainter& painter, const PushGraphLayout& layout)
{
    const std::size_t longest = LongestLine();
    if (longest == 0) return;

    const std::uint64_t scale = std::max<std::uint64_t>(scale_, 1);
    const int bottom = layout.plotBottom;
    // The y of a value; above the client area it is logged and drawn at the plot bottom.
    const auto yOf = [&](std::uint64_t value, std::size_t index) {
        if (maxGraphHeight_ > 0) value = std::min(value, static_cast<std::uint64_t>(maxGraphHeight_));
        value = std::min(value, scale);
        const std::int64_t y = bottom - 1 - Rise(value, layout.PlotHeight(), scale);
        if (y >= 0) return static_cast<int>(y);
        if (index == 0)
            WriteDebug(LOG_DETAIL, "Variable plot pointA %d %d %d %u %d %u", layout.plotLeft, static_cast<int>(y), bottom,
                       static_cast<unsigned>(value), layout.PlotHeight(), static_cast<unsigned>(scale));
        else
            WriteDebug(LOG_DETAIL, "Variable plot pointB %d %d %u %d %u %d", static_cast<int>(index), static_cast<int>(y),
                       static_cast<unsigned>(value), layout.PlotHeight(), static_cast<unsigned>(scale), bottom);
        return bottom;
    };

    // Segments go out as separate lines, one call per line and style: a wide pen on a long
    // jagged polyline costs Qt's stroker many times more than the same segments apart.
    std::vector<QLine> active;
    std::vector<QLine> idle;
    const QPen idlePen(QColor(255, 255, 255), 1);
    for (const PushGraphLine& line : lines_) {
        const std::vector<Magnitude>& points = line.points;
        if (points.empty()) continue;
        active.clear();
        idle.clear();
        // A single point rises from the plot bottom.
        QPoint previous(layout.plotLeft, points.size() == 1 ? bottom : yOf(points[0].value, 0));
        bool previousNonZero = points.size() != 1 && points[0].value != 0;
        const std::size_t first = points.size() == 1 ? 0 : 1;
        for (std::size_t i = first; i < points.size(); ++i) {
            const bool nonZero = points[i].value != 0;
            const QPoint point(layout.plotLeft + pointStep_ * static_cast<int>(i), yOf(points[i].value, i));
            (nonZero || previousNonZero ? active : idle).emplace_back(previous, point);
            previous = point;
            previousNonZero = nonZero;
        }
        if (!idle.empty()) {
            painter.setPen(idlePen);
            painter.drawLines(idle.data(), static_cast<int>(idle.size()));
        }
        if (!active.empty()) {
            painter.setPen(QPen(ToQColor(line.colour), line.port == kTopPortLine ? 2 : 3, Qt::SolidLine, Qt::SquareCap,
                                Qt::MiterJoin));
            painter.drawLines(active.data(), static_cast<int>(active.size()));
        }
    }

    // Times under the first line's points.
    const QFontMetrics metrics(font_);
    painter.setPen(ToQColor(textColour_));
    const std::vector<Magnitude>& firstPoints = lines_.front().points;
    for (std::size_t i = 0; i < firstPoints.size(); i += kTimeLabelEvery) {
        const int offset = pointStep_ * static_cast<int>(i);
        if (offset >= layout.PlotWidth() - kTimeLabelRoom) break;
        const QDateTime time = LocalTime(firstPoints[i].time);
        DrawTextAt(painter, metrics, layout.plotLeft + offset, bottom + 2, time.toString(QStringLiteral("HH:mm:ss")));
        DrawTextAt(painter, metrics, layout.plotLeft + offset, bottom + 15, ShortDate(time));
    }
}

void PushGraph::DrawBar(QPainter& painter, const QRect& rect, std::uint32_t colour)
{
    painter.fillRect(rect, ToQColor(colour));
    painter.setPen(ToQColor(ShadeColour(colour, kEdgeShade)));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(ToQColor(ShadeColour(colour, -kEdgeShade)));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace qm::gui
