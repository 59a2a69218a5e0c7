#include "gui/window/WindowIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qm::gui {

namespace {

// Drawn on a 64 x 64 grid and scaled to size.
QPixmap IconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x3a, 0x5f));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    // The wall: three courses of bricks, every other one offset by half a brick.
    painter.setBrush(QColor(0xb8, 0x4a, 0x2e));
    for (int course = 0; course < 3; ++course) {
        const double y = 36 + course * 7.5;
        const double offset = course % 2 == 0 ? 0 : -7;
        for (double x = 8 + offset; x < 56; x += 14) {
            const double left = x < 8 ? 8 : x;
            const double right = x + 12.5 > 56 ? 56 : x + 12.5;
            if (right > left) painter.drawRect(QRectF(left, y, right - left, 6));
        }
    }

    // The bandwidth line over it.
    QPainterPath line;
    line.moveTo(8, 28);
    line.lineTo(18, 20);
    line.lineTo(26, 25);
    line.lineTo(36, 10);
    line.lineTo(45, 18);
    line.lineTo(56, 12);
    QPen pen(QColor(255, 69, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    return pixmap;
}

}  // namespace

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(IconPixmap(size));
    return icon;
}

}  // namespace qm::gui
