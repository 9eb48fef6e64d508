/*
 * Draws the three large-icon pictures on a transparent square image: each shares one person
 * figure, with a badge in the lower right corner chosen by the index painted over it. Antialiasing
 * holds for the whole drawing, and the painter is ended before the image becomes a pixmap.
 */
#include "CheckinPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace Checkin {

namespace {

// Centred at x 56 in the 128-pixel square: the 44-pixel head spans x 34 to 78, and the shoulders'
// curve spans x 14 to 98.
void drawPerson(QPainter& p) {
    const QColor body(70, 110, 160);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QRectF(34, 10, 44, 44));  // head
    QPainterPath shoulders;
    shoulders.moveTo(14, 118);
    shoulders.cubicTo(14, 70, 98, 70, 98, 118);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

// The round badge in the lower right corner that says what happened.
QRectF badgeRect() {
    // Spans 70 to 124 on both axes, so it overlaps the shoulders and stays 4 pixels inside the
    // edge.
    return QRectF(70, 70, 54, 54);
}

void drawClock(QPainter& p) {
    const QRectF r = badgeRect();
    p.setPen(QPen(QColor(40, 40, 40), 4));
    p.setBrush(Qt::white);
    p.drawEllipse(r);
    p.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.center(), r.center() + QPointF(0, -17));
    p.drawLine(r.center(), r.center() + QPointF(13, 0));
}

void drawTick(QPainter& p) {
    const QRectF r = badgeRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 160, 50));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(r.left() + 13, r.center().y() + 1);
    tick.lineTo(r.left() + 24, r.bottom() - 14);
    tick.lineTo(r.right() - 11, r.top() + 15);
    p.drawPath(tick);
}

void drawNoEntry(QPainter& p) {
    const QRectF r = badgeRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    // A bar 34 pixels wide (54 - 20) and 10 high across the badge's centre.
    p.drawRoundedRect(QRectF(r.left() + 10, r.center().y() - 5, r.width() - 20, 10), 3, 3);
}

}  // namespace

QPixmap DrawPicture(PictureIndex index) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPerson(p);
    switch (index) {
        case PictureIndex::Waiting:
            drawClock(p);
            break;
        case PictureIndex::CheckedIn:
            drawTick(p);
            break;
        case PictureIndex::NotCheckedIn:
            drawNoEntry(p);
            break;
    }
    // Ended first, so the drawing is finished before the image is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(image);
}

}  // namespace Checkin
