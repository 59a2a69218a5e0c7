#pragma once
// The session table's header: the sorted column shows an up arrow when ascending and a down
// arrow when descending, drawn beside the title rather than over it, and every section is
// sized with room for that arrow, so sorting never cuts a title. It also tells a width the
// user dragged from one the program set.

#include <QHeaderView>
#include <QStyle>

namespace qm::gui {

class SortHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit SortHeader(QWidget* parent = nullptr);

    // Pixels kept right of a title for the arrow.
    int ArrowRoom() const;
    // The arrow a sorted section shows.
    static QStyle::PrimitiveElement ArrowFor(Qt::SortOrder order);
    // The width a section needs to show its whole title with the arrow beside it.
    int TitleWidth(int logicalIndex) const;

signals:
    // The user dragged a section's edge (or double-clicked it).
    void SectionResizedByUser(int logicalIndex, int newSize);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool userResizing_ = false;
};

}  // namespace qm::gui
