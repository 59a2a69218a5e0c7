/*
 * Plots per-port rate lines over time, with axis labels, a scrolling grid, time labels, gap marks
 * and a readout under the pointer. Callers add lines, set the focus time and rates-known flag,
 * push one value per line for each record and then call Rescale. Rescale and every paint pad short
 * lines with zero points so that all lines share columns, drop the oldest points once the plot is
 * full, and work out the scale again. Each point keeps its record time, which lets clicks, the
 * context menu and the viewed-time mark map between pixels and records. Painting draws labels,
 * grid, plot and marks, in that order, over a fully filled background.
 */
#include "gui/graph/PushGraph.h"

#include "gui/graph/LineContrast.h"
#include "gui/graph/RateText.h"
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
#include <cstdlib>
#include <limits>
#include <utility>

namespace qm::gui {

namespace {

constexpr int kPlotTop = 35;
constexpr int kPlotRightMargin = 17;
constexpr int kPlotBottomMargin = 34;
constexpr int kLabelColumnPadding = 6;
constexpr int kTimeLabelGap = 12;    // pixels between two time labels under the plot
constexpr int kEdgeShade = 40;       // a bar's lighter and darker edges
// A record more than this many usual intervals, and this many seconds beyond one, after the
// record before starts a new stretch; a poll that merely ran late does not.
constexpr std::int64_t kGapIntervals = 3;
constexpr std::int64_t kGapSlackSeconds = 10;
constexpr std::size_t kIntervalSample = 32;  // newest intervals the usual one is taken from
constexpr int kReadoutReach = 12;  // pixels from a line within which the readout names it
constexpr int kReadoutPadding = 6;

// value × height ÷ scale needs more than 64 bits on the way for large rates.
__extension__ using Wide = unsigned __int128;

// Pixels above the plot bottom for a value not above scale (scale > 0).
std::int64_t Rise(std::uint64_t value, int plotHeight, std::uint64_t scale)
{
    // Example: a value of 500 at plot height 200 and scale 1000 rises 100 pixels. The product is
    // formed in 128 bits, so a huge value cannot wrap before the division.
    return static_cast<std::int64_t>(static_cast<Wide>(value) * static_cast<Wide>(plotHeight) / scale);
}

QColor ToQColor(std::uint32_t bbggrr)
{
    // Colours are kept as 0x00BBGGRR, so red is taken from the low byte.
    return QColor(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                  static_cast<int>((bbggrr >> 16) & 0xFF));
}

std::uint32_t ShadeColour(std::uint32_t bbggrr, int delta)
{
    std::uint32_t shaded = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each channel moves by delta and is clamped, so a bright channel stays at 255 instead of
        // wrapping round.
        const int component = std::clamp(static_cast<int>((bbggrr >> shift) & 0xFF) + delta, 0, 255);
        shaded |= static_cast<std::uint32_t>(component) << shift;
    }
    return shaded;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    // Clamps at the largest value instead of wrapping, since a wrapped sum would turn a huge peak
    // into a tiny scale.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The separator only when it is one plain character; a multi-byte one would be cut in half.
char ThousandsSeparator()
{
    const std::lconv* conventions = std::localeconv();
    const char* separator = conventions != nullptr ? conventions->thousands_sep : nullptr;
    // A comma is used when the locale's separator is missing, empty or longer than one byte.
    if (separator == nullptr || separator[0] == '\0' || separator[1] != '\0') return ',';
    const auto first = static_cast<unsigned char>(separator[0]);
    // A single byte that is not printable ASCII also falls back to a comma.
    return first >= 0x20 && first < 0x7F ? separator[0] : ',';
}

QDateTime LocalTime(std::int64_t seconds)
{
    // The seconds since the epoch are shown as local time.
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
        // A separator goes before each group of three digits counted from the right. "1234567" has
        // seven digits, so separators go before positions 1 and 4, giving 1,234,567.
        if (i != 0 && (digits.size() - i) % 3 == 0) text.append(QLatin1Char(separator));
        text.append(QLatin1Char(digits[i]));
    }
    return text;
}

QString UpdateLabelText(std::int64_t focusTime)
{
    // A focus time of 0 means no record yet, and shows kNoUpdateLabel.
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
    // The readout follows the pointer without a button held.
    setMouseTracking(true);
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
        // A new line starts with zero points at the first line's times and known flags, so its
        // next pushed point lands in the same column as everyone else's.
        for (const Magnitude& point : lines_.front().points) added.points.push_back({0, point.time, point.known});
    }
    lines_.push_back(std::move(added));
}

void PushGraph::InitLines(const std::vector<SPortColour>& colourTable)
{
    // Adds one line per table entry, in table order.
    for (const SPortColour& entry : colourTable) AddLine(entry.port, entry.protocol, entry.colour);
}

bool PushGraph::Push(std::uint64_t bytesPerSecond, std::int32_t port)
{
    // The search runs from the newest line, so when several lines share a port, the one added last
    // gets the point.
    const auto line =
        std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    if (line == lines_.rend()) {
        WriteDebug(LOG_GENERAL, "Push::pLine");
        return false;
    }
    // The point holds the rate converted by KilobitsPerSecond, the current focus time and whether
    // the rates are known.
    line->points.push_back({KilobitsPerSecond(bytesPerSecond), focusTime_, ratesKnown_});
    return true;
}

bool PushGraph::Push(std::uint64_t bytesPerSecond, std::int32_t port, std::int32_t protocol)
{
    const auto line = std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) {
        return candidate.port == port && candidate.protocol == protocol;
    });
    // When no line matches both port and protocol, this falls back to a match on the port alone.
    // That fallback logs and fails when the port has no line at all.
    if (line == lines_.rend()) return Push(bytesPerSecond, port);
    line->points.push_back({KilobitsPerSecond(bytesPerSecond), focusTime_, ratesKnown_});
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
    // Returns 0 when the port has no line; otherwise the first line with that port gives the
    // colour.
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

// True when no line of this port has a non-zero point, and so also true when the port has no line
// at all.
bool PushGraph::AllZero(std::int32_t port) const
{
    return std::none_of(lines_.begin(), lines_.end(), [&](const PushGraphLine& line) {
        return line.port == port &&
               std::any_of(line.points.begin(), line.points.end(), [](const Magnitude& point) { return point.value != 0; });
    });
}

// Removes only the newest line with this port; older lines with the same port stay.
bool PushGraph::RemoveLine(std::int32_t port)
{
    const auto line =
        std::find_if(lines_.rbegin(), lines_.rend(), [&](const PushGraphLine& candidate) { return candidate.port == port; });
    if (line == lines_.rend()) return false;
    // std::next(line).base() turns the reverse iterator into the forward iterator of the same
    // element.
    lines_.erase(std::next(line).base());
    return true;
}

void PushGraph::ClearPoints()
{
    // Lines related to kFtpControlPort are removed outright. The other lines keep their settings
    // but lose their points, and the dropped-point count is reset so that time labels start again
    // from the first point.
    std::erase_if(lines_, [](const PushGraphLine& line) { return line.relatedPort == kFtpControlPort; });
    for (PushGraphLine& line : lines_) line.points.clear();
    droppedPoints_ = 0;
    // A viewedTime_ of 0 means no mark is drawn.
    viewedTime_ = 0;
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
        // Here allZero is worked out per line from that line's own points, unlike AllZero, which
        // looks at every line of a port.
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
    // There is nothing to align or drop before the first push.
    if (longest == 0) return;
    // Padding takes the times of the longest line, so the points of one record stay in one
    // column however many feeds came between two paints.
    const auto reference = std::find_if(lines_.begin(), lines_.end(),
                                        [&](const PushGraphLine& line) { return line.points.size() == longest; });
    // The search always succeeds, because longest is the size of some line in lines_.
    const std::vector<Magnitude>& times = reference->points;  // itself already full length
    for (PushGraphLine& line : lines_)
        for (std::size_t i = line.points.size(); i < longest; ++i)
            line.points.push_back({0, times[i].time, times[i].known});

    const auto capacity = static_cast<std::size_t>(Capacity());
    // Keeps one point below capacity: with a capacity of 50 and 53 points, 4 are dropped and 49
    // remain.
    if (longest >= capacity) DropOldestPoints(longest - capacity + 1);
}

void PushGraph::DropOldestPoints(std::size_t count)
{
    // The running count keeps time labels on the same records as points scroll off the left.
    droppedPoints_ += count;
    for (PushGraphLine& line : lines_) {
        // The min guards lines shorter than count, so erase never runs past the end.
        const std::size_t dropped = std::min(count, line.points.size());
        line.points.erase(line.points.begin(), line.points.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    // The vertical grid moves left with the data.
    const auto shift = static_cast<std::int64_t>(count % static_cast<std::size_t>(gridSize_)) * pointStep_;
    // Example with gridSize_ 12 and pointStep_ 3: dropping 2 points shifts the grid 6 pixels, so
    // an offset of 0 becomes -6. The C++ remainder keeps the sign, and DrawGrid skips lines left
    // of the plot.
    gridOffset_ = static_cast<int>((gridOffset_ - shift) % gridSize_);
}

void PushGraph::UpdateScale()
{
    std::uint64_t largest = 0;
    for (const PushGraphLine& line : lines_)
        for (const Magnitude& point : line.points) largest = std::max(largest, point.value);
    const auto total =
        std::find_if(lines_.begin(), lines_.end(), [](const PushGraphLine& line) { return line.port == kTotalLine; });
    // The newest value of the total line, or 0 when there is no total line or it has no points
    // yet.
    newestTotal_ = total != lines_.end() && !total->points.empty() ? total->points.back().value : 0;

    // About 10 % headroom; never 0, so that the plot can divide by it.
    const std::uint64_t scale = maxGraphHeight_ > 0 ? static_cast<std::uint64_t>(maxGraphHeight_)
                                                    : SaturatingAdd(SaturatingAdd(largest, largest / 100 * 10), 1);
    // Without a fixed height, 1234 gives 1234 + 120 + 1 = 1355, because the headroom is counted in
    // whole hundreds; 50 gets none and gives 51. The top label is worked out again only when the
    // scale changes.
    if (scale != scale_) {
        scale_ = scale;
        topLabel_ = RateText(scale_);
    }
}

void PushGraph::Rescale()
{
    // Padding comes first, so the scale and the repaint see aligned lines that are below capacity.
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
    // A negative height counts as 0, which lets the scale follow the data.
    maxGraphHeight_ = std::max(kbits, 0);
    UpdateScale();
    update();
}

std::int64_t PushGraph::TakeClickedTime()
{
    // Returns the time of the last click and resets it to 0, so each click is taken only once.
    return std::exchange(clickedTime_, 0);
}

void PushGraph::SetPortNamer(std::function<QString(std::int32_t, std::int32_t)> namer)
{
    portNamer_ = std::move(namer);
}

void PushGraph::SetViewedTime(std::int64_t time)
{
    viewedTime_ = time;
    update();
}

std::uint32_t PushGraph::DrawnColour(std::uint32_t colour) const
{
    // Lines are drawn in the contrasting colour rather than the configured one, and the readout's
    // swatch uses the same colour.
    return ContrastingLineColour(colour, backgroundColour_);
}

QStringList PushGraph::AxisLabels() const
{
    const RateUnit unit = RateUnitFor(scale_);
    // The middle labels are one third and two thirds of the scale, written in the top label's unit
    // so that all four read in one unit.
    return {topLabel_, RateTextIn(scale_ / 3 * 2, unit), RateTextIn(scale_ / 3, unit), bottomLabel_};
}

// ---- Layout and clicks ------------------------------------------------------------------

PushGraphLayout PushGraph::Layout() const
{
    const QFontMetrics metrics(font_);
    int widestLabel = 0;
    // The label column is as wide as the widest of the four axis labels.
    for (const QString& label : AxisLabels()) widestLabel = std::max(widestLabel, metrics.horizontalAdvance(label));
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
    // Example with pointStep_ 3: an x that is 10 pixels past the label column plus 3 gives point
    // 3. Anything left of that start gives point 0, and a position past the first line's end gives
    // -1.
    const int offset = x - Layout().labelColumnWidth - 3;
    const int index = offset > 0 ? offset / pointStep_ : 0;
    return static_cast<std::size_t>(index) < lines_.front().points.size() ? index : -1;
}

bool PushGraph::SelectPointAt(int x)
{
    const int index = PointIndexAt(x);
    if (index < 0) return false;
    // Column times come from the first line, which AlignPoints keeps at the longest length.
    clickedTime_ = lines_.front().points[static_cast<std::size_t>(index)].time;
    return true;
}

std::unique_ptr<QMenu> PushGraph::CreateContextMenu(int x)
{
    auto menu = std::make_unique<QMenu>();
    if (SelectPointAt(x)) {
        // The time is captured by value, so the menu opens the record that was right-clicked even
        // if another click changes clickedTime_ before an action is chosen.
        const qint64 time = clickedTime_;
        QAction* open = menu->addAction(QString::fromLatin1(kOpenRecordMenuText));
        connect(open, &QAction::triggered, this, [this, time] { emit PointClicked(time); });
    }
    QAction* help = menu->addAction(QString::fromLatin1(kGraphHelpMenuText));
    connect(help, &QAction::triggered, this, [this] { emit HelpRequested(); });
    // The menu has no parent; the caller's unique_ptr deletes it.
    return menu;
}

void PushGraph::mousePressEvent(QMouseEvent* event)
{
    // A left click on a point reports its record time; a click outside the points is passed on to
    // QWidget.
    if (event->button() == Qt::LeftButton && SelectPointAt(event->position().toPoint().x())) {
        emit PointClicked(clickedTime_);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PushGraph::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes, and the menu is deleted when the pointer goes out of
    // scope.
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
    // Aligning here as well means that a paint between pushes and Rescale still draws every line
    // in the same columns.
    AlignPoints();
    const PushGraphLayout layout = Layout();
    QPainter painter(this);
    // The fill covers the whole widget, which the opaque-paint attribute relies on. Each later
    // step draws on top of the one before, so the marks sit over the plot.
    painter.fillRect(rect(), ToQColor(backgroundColour_));
    painter.setFont(font_);
    painter.setPen(ToQColor(textColour_));
    DrawLabels(painter, layout);
    DrawGrid(painter, layout);
    DrawPlot(painter, layout);
    DrawMarks(painter, layout);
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
    const QStringList labels = AxisLabels();
    drawRightAligned(29, labels[0]);
    // A scale too small for thirds gets no "0" half way up.
    if (scale_ / 3 != 0) {
        drawRightAligned((h - 69) / 3 + 29, labels[1]);
        drawRightAligned((h - 69) / 3 * 2 + 29, labels[2]);
    }
    drawRightAligned(h - 40, labels[3]);
    DrawTextCentred(painter, metrics, width(), 3, title_);
    DrawTextCentred(painter, metrics, width(), 16, updateLabel_);

    painter.setPen(ToQColor(gridColour_));
    painter.drawLine(layout.plotLeft, layout.plotTop, layout.plotLeft, layout.plotBottom);
}

void PushGraph::DrawGrid(QPainter& painter, const PushGraphLayout& layout)
{
    painter.setPen(QPen(ToQColor(gridColour_), 1));
    // Horizontal lines start one pixel above the plot bottom and step upwards by gridSize_.
    for (int y = layout.plotBottom - 1; y >= layout.plotTop; y -= gridSize_)
        painter.drawLine(layout.plotLeft, y, layout.plotRight, y);
    // Starting at plotLeft plus a gridOffset_ that may be negative makes the vertical lines scroll
    // with dropped points; lines left of the plot are skipped.
    for (int x = layout.plotLeft + gridOffset_; x < layout.plotRight; x += gridSize_)
        if (x >= layout.plotLeft) painter.drawLine(x, layout.plotTop, x, layout.plotBottom);
}

void PushGraph::DrawPlot(QPainter& painter, const PushGraphLayout& layout)
{
    const std::size_t longest = LongestLine();
    if (longest == 0) return;

    // The scale is at least 1, so the division in Rise never divides by zero.
    const std::uint64_t scale = std::max<std::uint64_t>(scale_, 1);
    const int bottom = layout.plotBottom;
    // The y of a value; above the client area it is logged and drawn at the plot bottom.
    const auto yOf = [&](std::uint64_t value, std::size_t index) {
        // The fixed height and the scale both cap the value, so a line never rises above the plot.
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
    const std::int64_t usual = UsualInterval();
    // Gaps are worked out once per column from the first line's points and shared by every line.
    std::vector<bool> gapBefore(longest, false);
    for (std::size_t i = 1; i < longest; ++i) gapBefore[i] = IsGap(i, usual);
    std::vector<QLine> active;
    std::vector<QLine> idle;
    // A stretch where both ends are zero is drawn thin and white rather than in the line's own
    // colour.
    const QPen idlePen(QColor(255, 255, 255), 1);
    for (const PushGraphLine& line : lines_) {
        const std::vector<Magnitude>& points = line.points;
        if (points.empty()) continue;
        active.clear();
        idle.clear();
        // A single point rises from the plot bottom, unless its rates are unknown.
        if (points.size() == 1 && !points[0].known) continue;
        // A single point is joined from the plot bottom at the left edge; a longer line starts at
        // its own first point.
        QPoint previous(layout.plotLeft, points.size() == 1 ? bottom : yOf(points[0].value, 0));
        // This is false for a single point, so the segment up from the bottom counts as active
        // only when the point itself is non-zero.
        bool previousNonZero = points.size() != 1 && points[0].value != 0;
        const std::size_t first = points.size() == 1 ? 0 : 1;
        for (std::size_t i = first; i < points.size(); ++i) {
            const bool nonZero = points[i].value != 0;
            const QPoint point(layout.plotLeft + pointStep_ * static_cast<int>(i), yOf(points[i].value, i));
            // Across a gap in the recording nothing is drawn: no record said the rate fell. A
            // known point between two gaps is drawn as a dot of its own.
            const bool gap = i < gapBefore.size() && gapBefore[i];
            // Outside a gap, a segment joins the coloured set when either end is non-zero, and the
            // thin idle set otherwise.
            if (!gap) {
                (nonZero || previousNonZero ? active : idle).emplace_back(previous, point);
            } else if (points[i].known && nonZero && (i + 1 == points.size() || (i + 1 < gapBefore.size() && gapBefore[i + 1]))) {
                // The dot is drawn only for a known, non-zero point that is the last point or
                // whose next column is also a gap.
                active.emplace_back(point, point);
            }
            previous = point;
            previousNonZero = nonZero;
        }
        if (!idle.empty()) {
            painter.setPen(idlePen);
            painter.drawLines(idle.data(), static_cast<int>(idle.size()));
        }
        if (!active.empty()) {
            painter.setPen(QPen(ToQColor(DrawnColour(line.colour)), line.port == kTopPortLine ? 2 : 3, Qt::SolidLine,
                                Qt::SquareCap, Qt::MiterJoin));
            painter.drawLines(active.data(), static_cast<int>(active.size()));
        }
    }

    // A gap is marked by a dotted line half way between its two records.
    painter.setPen(QPen(ToQColor(textColour_), 1, Qt::DotLine));
    const std::vector<Magnitude>& marked = lines_.front().points;
    for (std::size_t i = 1; i < gapBefore.size() && i < marked.size(); ++i) {
        // Only a stretch without records; a record without rates is simply not drawn.
        if (!gapBefore[i] || !marked[i].known || !marked[i - 1].known) continue;
        // The mark sits half a point step left of the later record's column.
        const int x = layout.plotLeft + pointStep_ * static_cast<int>(i) - pointStep_ / 2;
        painter.drawLine(x, layout.plotTop, x, bottom - 1);
    }

    // Times under the first line's points.
    const QFontMetrics metrics(font_);
    painter.setPen(ToQColor(textColour_));
    const std::vector<Magnitude>& firstPoints = lines_.front().points;
    // The indexes come from TimeLabelIndexes, so the labels stay on the same records as the points
    // scroll.
    for (const int i : TimeLabelIndexes(layout)) {
        const int x = layout.plotLeft + pointStep_ * i;
        const QDateTime time = LocalTime(firstPoints[static_cast<std::size_t>(i)].time);
        DrawTextAt(painter, metrics, x, bottom + 2, time.toString(QStringLiteral("HH:mm:ss")));
        DrawTextAt(painter, metrics, x, bottom + 15, ShortDate(time));
    }
}

int PushGraph::TimeLabelEvery() const
{
    // Wide enough for the widest time and date text, on whole grid cells so that labels sit
    // on grid lines.
    const QFontMetrics metrics(font_);
    // A fixed sample time is used to measure how wide a time text and a date text are in this
    // font.
    const QDateTime sample(QDate(2028, 12, 28), QTime(23, 58, 58));
    const int widest = std::max(metrics.horizontalAdvance(sample.toString(QStringLiteral("HH:mm:ss"))),
                                metrics.horizontalAdvance(ShortDate(sample)));
    // Example with gridSize_ 12 and pointStep_ 3: a cell holds 4 points. A 50-pixel text plus the
    // 12-pixel gap needs 21 points, which rounds up to 24, so every 24th point gets a label.
    const int pointsPerCell = std::max(1, gridSize_ / pointStep_);
    const int points = (widest + kTimeLabelGap + pointStep_ - 1) / pointStep_;
    return std::max(pointsPerCell, (points + pointsPerCell - 1) / pointsPerCell * pointsPerCell);
}

std::vector<int> PushGraph::TimeLabelIndexes(const PushGraphLayout& layout) const
{
    std::vector<int> indexes;
    if (lines_.empty()) return indexes;
    const QFontMetrics metrics(font_);
    const std::vector<Magnitude>& points = lines_.front().points;
    const auto every = static_cast<std::uint64_t>(TimeLabelEvery());
    const int rightEdge = width();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The test uses the absolute point number, dropped points included, so a label stays on
        // the same record while earlier points scroll off.
        if ((droppedPoints_ + i) % every != 0) continue;
        const int x = layout.plotLeft + pointStep_ * static_cast<int>(i);
        const QDateTime time = LocalTime(points[i].time);
        const int textWidth = std::max(metrics.horizontalAdvance(time.toString(QStringLiteral("HH:mm:ss"))),
                                       metrics.horizontalAdvance(ShortDate(time)));
        // Labelling stops at the first label whose text would run past the widget's right edge.
        if (x + textWidth > rightEdge) break;
        indexes.push_back(static_cast<int>(i));
    }
    return indexes;
}

std::int64_t PushGraph::UsualInterval() const
{
    if (lines_.empty()) return 0;
    const std::vector<Magnitude>& points = lines_.front().points;
    std::vector<std::int64_t> intervals;
    // Looks at up to 32 of the first line's newest intervals, skipping any that are zero or
    // negative.
    for (std::size_t i = points.size(); i > 1 && intervals.size() < kIntervalSample; --i) {
        const std::int64_t interval = points[i - 1].time - points[i - 2].time;
        if (interval > 0) intervals.push_back(interval);
    }
    if (intervals.empty()) return 0;
    const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    // Takes the middle interval, or the upper middle one for an even count: 5, 5, 6 and 30 give 6,
    // so a single long pause does not move it.
    return *middle;
}

bool PushGraph::GapBefore(std::size_t index) const
{
    return IsGap(index, UsualInterval());
}

bool PushGraph::IsGap(std::size_t index, std::int64_t usualInterval) const
{
    if (lines_.empty() || index == 0 || index >= lines_.front().points.size()) return false;
    const std::vector<Magnitude>& points = lines_.front().points;
    // A point on either side without known rates always counts as a gap.
    if (!points[index].known || !points[index - 1].known) return true;
    // With no usual interval, or no time on the earlier point, there is nothing to compare
    // against.
    if (usualInterval <= 0 || points[index - 1].time <= 0) return false;
    // Example: a usual interval of 5 gives max(15, 15) = 15 seconds, 2 gives max(6, 12) = 12, and
    // 30 gives max(90, 40) = 90.
    const std::int64_t longest = std::max(kGapIntervals * usualInterval, usualInterval + kGapSlackSeconds);
    return points[index].time - points[index - 1].time > longest;
}

// ---- Readout ----------------------------------------------------------------------------

QString PushGraph::PortName(std::int32_t port, std::int32_t protocol) const
{
    if (port == kTotalLine) return QStringLiteral("All traffic");
    if (port == kTopPortLine) return QStringLiteral("Busiest port");
    // The namer adds a service name when one is set; an empty name leaves just "Port n".
    const QString name = portNamer_ ? portNamer_(port, protocol) : QString();
    const QString number = QStringLiteral("Port %1").arg(port);
    return name.isEmpty() ? number : number + QStringLiteral(" ") + name;
}

GraphReadout PushGraph::ReadoutAt(int x, int y) const
{
    GraphReadout readout;
    const int index = PointIndexAt(x);
    // Outside the points the readout stays empty, and ReadoutText turns it into no text.
    if (index < 0) return readout;
    const PushGraphLayout layout = Layout();
    const std::uint64_t scale = std::max<std::uint64_t>(scale_, 1);
    const auto yOf = [&](std::uint64_t value) {
        if (maxGraphHeight_ > 0) value = std::min(value, static_cast<std::uint64_t>(maxGraphHeight_));
        value = std::min(value, scale);
        // Values are capped exactly as in the plot, so distances are measured to where each line
        // is actually drawn.
        return layout.plotBottom - 1 - static_cast<int>(Rise(value, layout.PlotHeight(), scale));
    };
    const auto at = static_cast<std::size_t>(index);
    readout.index = index;
    readout.time = lines_.front().points[at].time;
    if (!lines_.front().points[at].known) {
        readout.port = -1;  // no rates to read
        return readout;
    }
    // The line drawn nearest the pointer; where lines meet, the busiest of them, and a
    // service rather than the busiest-port or total line drawn over it.
    const auto summary = [](const PushGraphLine& line) { return line.port == kTopPortLine || line.port == kTotalLine; };
    int nearest = std::numeric_limits<int>::max();
    const PushGraphLine* chosen = nullptr;
    for (const PushGraphLine& line : lines_) {
        if (at >= line.points.size()) continue;
        const std::uint64_t value = line.points[at].value;
        // The total is read whichever line turns out nearest, for the readout's total row.
        if (line.port == kTotalLine) readout.totalKbits = value;
        const int distance = std::abs(yOf(value) - y);
        // A tie in pixel distance goes to the larger value. At equal values, a service line wins
        // over the busiest-port or total line.
        const bool better = chosen == nullptr || distance < nearest ||
                            (distance == nearest && (value > chosen->points[at].value ||
                                                     (value == chosen->points[at].value && summary(*chosen) && !summary(line))));
        if (better) {
            nearest = distance;
            chosen = &line;
        }
    }
    // When the pointer is more than kReadoutReach pixels from every line, only the time and the
    // total are shown.
    if (chosen != nullptr && nearest <= kReadoutReach) {
        readout.port = chosen->port;
        readout.protocol = chosen->protocol;
        readout.colour = DrawnColour(chosen->colour);
        readout.kbits = chosen->points[at].value;
    } else {
        readout.port = -1;  // between lines: the time and the total only
    }
    return readout;
}

QStringList PushGraph::ReadoutText(const GraphReadout& readout) const
{
    QStringList text;
    // An empty readout gives no rows.
    if (readout.index < 0) return text;
    const QDateTime time = LocalTime(readout.time);
    text.append(time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + ShortDate(time));
    if (!lines_.empty() && static_cast<std::size_t>(readout.index) < lines_.front().points.size() &&
        !lines_.front().points[static_cast<std::size_t>(readout.index)].known) {
        text.append(QStringLiteral("No rates: the first poll after connecting"));
        return text;
    }
    // The total line gets no port row, because it has a row of its own below.
    if (readout.port >= 0 && readout.port != kTotalLine)
        text.append(PortName(readout.port, readout.protocol) + QStringLiteral(": ") + RateText(readout.kbits));
    // The total row appears only when a total line had a point in this column.
    if (readout.totalKbits) text.append(PortName(kTotalLine, 0) + QStringLiteral(": ") + RateText(*readout.totalKbits));
    return text;
}

void PushGraph::DrawMarks(QPainter& painter, const PushGraphLayout& layout)
{
    if (lines_.empty()) return;
    const std::vector<Magnitude>& points = lines_.front().points;
    // The point the table shows after a click: a dashed line through it.
    if (viewedTime_ != 0) {
        // Marks the first column whose time equals viewedTime_; once that time has scrolled off,
        // no mark is drawn.
        const auto viewed = std::find_if(points.begin(), points.end(),
                                         [this](const Magnitude& point) { return point.time == viewedTime_; });
        if (viewed != points.end()) {
            const int x = layout.plotLeft + pointStep_ * static_cast<int>(viewed - points.begin());
            painter.setPen(QPen(QColor(255, 255, 0), 2, Qt::DashLine));
            painter.drawLine(x, layout.plotTop, x, layout.plotBottom);
        }
    }
    if (!pointer_) return;
    const GraphReadout readout = ReadoutAt(pointer_->x(), pointer_->y());
    const QStringList text = ReadoutText(readout);
    if (text.isEmpty()) return;
    const int x = layout.plotLeft + pointStep_ * readout.index;
    painter.setPen(QPen(ToQColor(gridColour_), 1, Qt::DashLine));
    painter.drawLine(x, layout.plotTop, x, layout.plotBottom);

    // The box beside the pointer, kept inside the graph.
    const QFontMetrics metrics(font_);
    // The colour swatch appears only when there is a port row, which is always the second row.
    const int swatch = readout.port >= 0 && readout.port != kTotalLine ? metrics.height() : 0;
    int textWidth = 0;
    for (const QString& line : text) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    QRect box(0, 0, textWidth + swatch + 2 * kReadoutPadding, metrics.height() * static_cast<int>(text.size()) + 2 * kReadoutPadding);
    // The box opens 14 pixels below and to the right of the pointer. It flips to the left or above
    // when it would pass the widget's edge, and is then held at least 2 pixels from the top and
    // left.
    box.moveTopLeft(QPoint(pointer_->x() + 14, pointer_->y() + 14));
    if (box.right() > width() - 2) box.moveRight(pointer_->x() - 14);
    if (box.bottom() > height() - 2) box.moveBottom(pointer_->y() - 14);
    box.moveLeft(std::max(box.left(), 2));
    box.moveTop(std::max(box.top(), 2));
    painter.fillRect(box, QColor(255, 255, 225));
    painter.setPen(QColor(0, 0, 0));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    int top = box.top() + kReadoutPadding;
    for (int row = 0; row < text.size(); ++row) {
        int left = box.left() + kReadoutPadding;
        // When swatch is non-zero, row 1 is the port row, because row 0 is always the time.
        if (row == 1 && swatch > 0) {
            painter.fillRect(QRect(left, top + 2, swatch - 4, metrics.height() - 4), ToQColor(readout.colour));
            left += swatch;
        }
        DrawTextAt(painter, metrics, left, top, text[row]);
        top += metrics.height();
    }
}

void PushGraph::mouseMoveEvent(QMouseEvent* event)
{
    // Stores the pointer position and repaints, so the readout follows the pointer.
    pointer_ = event->position().toPoint();
    update();
    QWidget::mouseMoveEvent(event);
}

void PushGraph::leaveEvent(QEvent* event)
{
    // With no pointer stored, no readout is drawn.
    pointer_.reset();
    update();
    QWidget::leaveEvent(event);
}

void PushGraph::DrawBar(QPainter& painter, const QRect& rect, std::uint32_t colour)
{
    painter.fillRect(rect, ToQColor(colour));
    // Lighter top and left edges with darker bottom and right edges give the bar a raised look.
    painter.setPen(ToQColor(ShadeColour(colour, kEdgeShade)));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(ToQColor(ShadeColour(colour, -kEdgeShade)));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace qm::gui
