#pragma once
// One bandwidth push graph: a line per plotted service port (plus the busiest-port and the
// total line), one point per loaded record, the newest on the right; the oldest points drop
// off on the left and the vertical grid moves with them. The widget owns its lines and
// points and is used on the window's thread only.

#include "config/DisplayTables.h"
#include "session/GraphLines.h"

#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;

namespace qm::gui {

// One plotted point.
struct Magnitude {
    std::uint64_t value = 0;  // Kbits/s
    std::int64_t time = 0;    // focus time of the record that produced it, seconds since 1970
    // False for a record whose rates are unknown (the first poll after a Connect): nothing
    // is drawn to or from the point.
    bool known = true;

    bool operator==(const Magnitude&) const = default;
};

inline constexpr std::uint32_t kDefaultLineColour = 0x0000FF00;  // green, 0x00BBGGRR

struct PushGraphLine {
    std::uint32_t colour = kDefaultLineColour;  // 0x00BBGGRR
    std::int32_t port = 0;       // kTopPortLine, kTotalLine or a destination port
    std::int32_t protocol = 0;
    std::uint32_t relatedKey = 0;   // dynamic FTP data line: the control session's key
    std::int32_t relatedPort = 0;   // dynamic FTP data line: 21
    std::vector<Magnitude> points;  // oldest first
};

// Where things go for a given client size; recomputed whenever size or labels change.
struct PushGraphLayout {
    int labelColumnWidth = 0;
    int plotLeft = 0;
    int plotTop = 0;
    int plotRight = 0;
    int plotBottom = 0;
    int capacity = 2;  // points the plot holds plus one; never below 2

    int PlotWidth() const { return plotRight > plotLeft ? plotRight - plotLeft : 0; }
    int PlotHeight() const { return plotBottom > plotTop ? plotBottom - plotTop : 0; }
};

// What the pointer rests on: the time of the point under it, the line drawn nearest to it
// and the total line's value at that time.
struct GraphReadout {
    int index = -1;  // of the point in every line
    std::int64_t time = 0;
    std::int32_t port = 0;
    std::int32_t protocol = 0;
    std::uint32_t colour = 0;  // as drawn
    std::uint64_t kbits = 0;
    std::optional<std::uint64_t> totalKbits;  // when there is a total line
};

inline constexpr const char* kNoUpdateLabel = "Last update at 00:00:00 00/00/00";
inline constexpr const char* kOpenRecordMenuText = "Open Recorded Data for this time point ";
inline constexpr const char* kGraphHelpMenuText = "Help - Graphical Bandwidth Plotting Explained";

// Numbers as the graph shows them: grouped by three with the C library's thousands
// separator (a comma when it has none or one that is not a single plain character).
QString GraphNumberText(std::uint64_t value);
// "Last update at %H:%M:%S " and the short date of the focus time (local time), or
// kNoUpdateLabel for focus time 0.
QString UpdateLabelText(std::int64_t focusTime);

class PushGraph : public QWidget {
    Q_OBJECT

public:
    explicit PushGraph(QWidget* parent = nullptr);
    ~PushGraph() override;

    // ---- Lines --------------------------------------------------------------------------
    // Appends a line; on a graph with points it starts with zero points at the first line's
    // times so all lines stay aligned.
    void AddLine(std::int32_t port, std::int32_t protocol, std::uint32_t colour);
    // The same for a line that carries its link to a control session from the start (a
    // dynamic FTP data line), so a configured line of the same port is never marked.
    void AddLine(const qm::GraphLine& line);
    // One line per colour table entry, in table order.
    void InitLines(const std::vector<SPortColour>& colourTable);
    // Appends (bytes per second as Kbits/s, focus time) to the last line with this port;
    // false (and "Push::pLine" in the debug log) when there is none.
    bool Push(std::uint64_t bytesPerSecond, std::int32_t port);
    // The same, preferring the last line of this port and protocol, so that two protocols of
    // one port with a line each keep their own values.
    bool Push(std::uint64_t bytesPerSecond, std::int32_t port, std::int32_t protocol);
    bool LineExists(std::int32_t port, std::int32_t protocol) const;
    // Colour of the first line with this port, 0 when there is none.
    std::uint32_t LineColour(std::int32_t port) const;
    // Links the first line with this port to a control session; false when there is none.
    bool MarkRelated(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort);
    bool RelatedLineExists(std::int32_t port, std::uint32_t relatedKey, std::int32_t relatedPort) const;
    // No point of any line with this port is non-zero.
    bool AllZero(std::int32_t port) const;
    // Removes the last line with this port; false when there is none.
    bool RemoveLine(std::int32_t port);
    // Empties every line and removes the dynamic FTP data lines.
    void ClearPoints();

    // Pads lines that received no value with a zero point, drops the points that no longer
    // fit (moving the grid with them), recomputes the scale and the newest total, and asks
    // for a repaint.
    void Rescale();

    // ---- Texts and settings -------------------------------------------------------------
    void SetTitle(const QString& title);
    QString Title() const { return title_; }
    // The title the graph takes back whenever it is reset (the window sets it from the
    // global settings for the firewall type shown).
    void SetResetTitle(const QString& title) { resetTitle_ = title; }
    QString ResetTitle() const { return resetTitle_; }
    void SetUpdateLabel(const QString& label);
    QString UpdateLabel() const { return updateLabel_; }
    // Time given to the points pushed and padded from now on.
    void SetFocusTime(std::int64_t focusTime) { focusTime_ = focusTime; }
    // Whether the points pushed from now on carry known rates.
    void SetRatesKnown(bool known) { ratesKnown_ = known; }
    std::int64_t FocusTime() const { return focusTime_; }
    // Fixed scale in Kbits/s; 0 (or below) lets the scale follow the data.
    void SetMaxGraphHeight(std::int32_t kbits);
    std::int32_t MaxGraphHeight() const { return maxGraphHeight_; }
    // The name the hover readout gives a service port ("Secure Web (HTTPS)"); unset: none.
    void SetPortNamer(std::function<QString(std::int32_t port, std::int32_t protocol)> namer);
    // Marks the point of this time as the one the table shows (the one-off view of a clicked
    // point); 0 removes the mark.
    void SetViewedTime(std::int64_t time);
    std::int64_t ViewedTime() const { return viewedTime_; }

    // The time of the point last clicked, then 0.
    std::int64_t TakeClickedTime();
    std::int64_t ClickedTime() const { return clickedTime_; }

    // ---- State for the window and tests ---------------------------------------------------
    const std::vector<PushGraphLine>& Lines() const { return lines_; }
    // The line list as the display build and the graph feed see it.
    GraphLineSet LineSet() const;
    std::uint64_t Scale() const { return scale_; }
    std::uint64_t NewestTotal() const { return newestTotal_; }
    QString TopLabel() const { return topLabel_; }
    int PointStep() const { return pointStep_; }
    int GridSize() const { return gridSize_; }
    int GridOffset() const { return gridOffset_; }
    // Layout for the current size and labels; its capacity is the graph's capacity.
    PushGraphLayout Layout() const;
    int Capacity() const { return Layout().capacity; }
    // Index of the first line's point under widget x, or -1 when there is none.
    int PointIndexAt(int x) const;
    // The readout for the pointer at (x, y); index -1 when it rests on no point.
    GraphReadout ReadoutAt(int x, int y) const;
    // Its text, one line each: the time, the line's port, service and value, the total.
    QStringList ReadoutText(const GraphReadout& readout) const;
    // The colour a line is drawn in: its own, unless that is too close to the background.
    std::uint32_t DrawnColour(std::uint32_t colour) const;
    // The labels under the plot: point indexes of the first line that carry a time, spaced by
    // the labels' measured width and fixed to their points as they scroll.
    std::vector<int> TimeLabelIndexes(const PushGraphLayout& layout) const;
    // Whether the recording has a gap before point index: the record before it was written
    // much earlier than the usual interval, or either record's rates are unknown. No segment
    // is drawn across a gap.
    bool GapBefore(std::size_t index) const;
    // The axis labels from the top down, in the unit of the scale.
    QStringList AxisLabels() const;
    // The pop-up menu for a right click at widget x (sets the clicked time when x lies on a
    // point, as a left click does). Shown by the right click; built separately for tests.
    std::unique_ptr<QMenu> CreateContextMenu(int x);

signals:
    // A point was chosen (left click or the pop-up's open item): open the record of that time.
    void PointClicked(qint64 focusTime);
    // The pop-up's help item: open the help page on graphical bandwidth plotting.
    void HelpRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // The drawing steps, in paint order after the background.
    virtual void DrawLabels(QPainter& painter, const PushGraphLayout& layout);
    virtual void DrawGrid(QPainter& painter, const PushGraphLayout& layout);
    virtual void DrawPlot(QPainter& painter, const PushGraphLayout& layout);
    // A filled rectangle with a lighter and a darker edge; no line uses it.
    virtual void DrawBar(QPainter& painter, const QRect& rect, std::uint32_t colour);
    // The viewed-time mark and the hover readout, over everything else.
    virtual void DrawMarks(QPainter& painter, const PushGraphLayout& layout);

private:
    std::size_t LongestLine() const;
    // Pads shorter lines with zero points at the focus time and drops the oldest points
    // beyond the capacity.
    void AlignPoints();
    void DropOldestPoints(std::size_t count);
    void UpdateScale();
    bool SelectPointAt(int x);
    int TimeLabelEvery() const;
    // The usual seconds between two records, from the newest points; 0 when unknown.
    std::int64_t UsualInterval() const;
    bool IsGap(std::size_t index, std::int64_t usualInterval) const;
    QString PortName(std::int32_t port, std::int32_t protocol) const;

    std::vector<PushGraphLine> lines_;
    QFont font_;
    int pointStep_ = 5;
    int gridOffset_ = 0;
    int gridSize_ = 15;
    std::uint32_t textColour_ = 0x00000000;
    std::uint32_t backgroundColour_ = 0x00808080;
    std::uint32_t gridColour_ = 0x00FFFFFF;
    std::uint64_t scale_ = 1;
    std::int32_t maxGraphHeight_ = 0;
    QString topLabel_ = QStringLiteral("1 kbit/s");  // RateText(scale_)
    QString bottomLabel_ = QStringLiteral("0");
    QString title_;
    QString resetTitle_;
    QString updateLabel_ = QString::fromLatin1(kNoUpdateLabel);
    std::int64_t focusTime_ = 0;
    bool ratesKnown_ = true;
    std::int64_t clickedTime_ = 0;
    std::uint64_t newestTotal_ = 0;
    // Points dropped off the left since the last clear: fixes the time labels to their points.
    std::uint64_t droppedPoints_ = 0;
    std::int64_t viewedTime_ = 0;
    std::optional<QPoint> pointer_;  // where the mouse rests, for the readout
    std::function<QString(std::int32_t, std::int32_t)> portNamer_;
};

}  // namespace qm::gui
