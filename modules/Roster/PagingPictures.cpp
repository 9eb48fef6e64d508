/*
 * Draws the five paging-button icons in code. Each is a 16 x 16 transparent pixmap, painted with
 * antialiasing in one fill colour and no outline, built from triangles and bars, then wrapped in a
 * QIcon.
 */
#include "PagingPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Roster {
namespace {

// A triangle pointing left or right inside the 16 x 16 picture, its flat side at x.
void triangle(QPainter& p, qreal x, bool right) {
    QPainterPath path;
    // The tip lies 6 px from the flat side, and the side runs from y 3 to 13: triangle(p, 8, true)
    // spans x 8 to 14 and points at (14, 8).
    const qreal tip = right ? x + 6 : x - 6;
    path.moveTo(x, 3);
    path.lineTo(tip, 8);
    path.lineTo(x, 13);
    path.closeSubpath();
    p.drawPath(path);
}

}  // namespace

QIcon DrawPagingPicture(PagingPicture picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 160));
    switch (picture) {
        case PagingPicture::First:
            // A bar at x 3 to 5, then a left triangle from 12 back to 6.
            p.drawRect(QRectF(3, 3, 2, 10));
            triangle(p, 12, false);
            break;
        case PagingPicture::Previous:
            triangle(p, 8, false);
            triangle(p, 14, false);
            break;
        case PagingPicture::Next:
            triangle(p, 2, true);
            triangle(p, 8, true);
            break;
        case PagingPicture::Last:
            triangle(p, 4, true);
            p.drawRect(QRectF(11, 3, 2, 10));
            break;
        case PagingPicture::Go:
            p.setBrush(QColor(40, 140, 60));
            // The shaft runs from x 2 to 9, so it overlaps the triangle that starts at 8 and joins
            // it into one arrow.
            p.drawRect(QRectF(2, 6.5, 7, 3));
            triangle(p, 8, true);
            break;
    }
    // Painting is ended before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace Roster
