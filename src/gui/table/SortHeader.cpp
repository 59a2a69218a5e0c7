/*
 * Draws the sort arrow itself at the right edge of the sorted section, beside a title shrunk to
 * make room, and sizes every section with that room whether sorted or not, so moving the sort
 * never changes widths. The mouse handlers raise userResizing_ around the base class's handling.
 * Any sectionResized that fires inside that window is re-emitted as SectionResizedByUser, while
 * widths set by code pass silently.
 */
#include "gui/table/SortHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace qm::gui {

SortHeader::SortHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // sectionResized fires for every size change, including those made by code, so only changes
    // seen while the flag is up are forwarded.
    connect(this, &QHeaderView::sectionResized, this, [this](int logicalIndex, int, int newSize) {
        if (userResizing_) emit SectionResizedByUser(logicalIndex, newSize);
    });
}

int SortHeader::ArrowRoom() const
{
    // The arrow's size plus a margin on each side: with a mark of 8 and a margin of 4 this
    // reserves 16 pixels.
    return style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this) +
           2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
}

QStyle::PrimitiveElement SortHeader::ArrowFor(Qt::SortOrder order)
{
    return order == Qt::AscendingOrder ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
}

int SortHeader::TitleWidth(int logicalIndex) const
{
    return sectionSizeFromContents(logicalIndex).width();
}

QSize SortHeader::sectionSizeFromContents(int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    // The style must not count its own indicator, since ArrowRoom is added below instead.
    option.sortIndicator = QStyleOptionHeader::None;
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    size.rwidth() += ArrowRoom();
    return size;
}

void SortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // Read before the indicator is cleared, because the clearing hides which section is sorted.
    const bool sorted = option.sortIndicator != QStyleOptionHeader::None;
    // The style's own mark is drawn over the title in some styles and points the other way
    // in others; this header draws its own.
    option.sortIndicator = QStyleOptionHeader::None;

    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QStyleOptionHeader label = option;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // Shrinks the title's area so long titles are elided before the arrow rather than drawn under
    // it.
    if (sorted) label.rect.setRight(label.rect.right() - ArrowRoom());
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (sorted) {
        const int mark = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        // A square of the mark's size, one margin in from the section's right edge and centred
        // vertically.
        arrow.rect = QRect(rect.right() - margin - mark, rect.center().y() - mark / 2, mark, mark);
        style()->drawPrimitive(ArrowFor(sortIndicatorOrder()), &arrow, painter, this);
    }
    painter->restore();
}

void SortHeader::mousePressEvent(QMouseEvent* event)
{
    // Raised before the base handler so widths changed during the drag count as the user's; it
    // stays up until release.
    userResizing_ = true;
    QHeaderView::mousePressEvent(event);
}

void SortHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first so a final resize on release still counts as the user's.
    QHeaderView::mouseReleaseEvent(event);
    userResizing_ = false;
}

void SortHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on an edge can auto-size the section, so the flag covers only that call.
    userResizing_ = true;
    QHeaderView::mouseDoubleClickEvent(event);
    userResizing_ = false;
}

}  // namespace qm::gui
