// Simple drawn icons: the colour tells the state, a mark the variant.
#include "gui/status_icons.h"

#include <QPainter>
#include <QPixmap>

namespace tarvik::gui {
namespace {

QIcon Dot(QColor fill, bool cross = false, bool ring = false) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (cross) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    if (ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    }
    return QIcon(pixmap);
}

}  // namespace

QIcon StatusIcon(int image) {
    switch (image) {
        case 87: return Dot(Qt::lightGray);                // no valid state, or offline
        case 88: return Dot(QColor(200, 30, 30), true);    // no answer, connection lost
        case 119: return Dot(QColor(30, 160, 60));         // firmware running
        case 121: return Dot(QColor(30, 160, 60), false, true);  // running, the other variant
        case 120: return Dot(QColor(230, 170, 20));        // firmware stopped
        case 122: return Dot(QColor(40, 110, 220));        // firmware starting
        default: return QIcon();
    }
}

}  // namespace tarvik::gui
