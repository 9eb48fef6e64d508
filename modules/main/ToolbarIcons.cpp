/*
 * Draws each toolbar picture in code on a transparent 64 x 64 pixmap. DrawToolbarPicture makes the
 * pixmap and an antialiased painter, then picks one drawing function by the enum value. Each
 * function first lays down the shared rounded tile in its own colour, then draws white or tinted
 * shapes on it in fixed coordinates from 0 to 64. The functions set pen and brush freely, since
 * every picture gets a fresh painter.
 */
#include "ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace Main {
namespace {

// The side of every picture in pixels; the drawing functions use fixed numbers inside 0..64 rather
// than scaling from this value.
constexpr int kSide = 64;

// A rounded tile in the picture's colour, lighter at the top, that every picture stands on.
void drawTile(QPainter& p, const QColor& colour) {
    // The gradient runs over the tile's own height, from its top at 4 to its bottom at 4 + 56 =
    // 60.
    QLinearGradient fill(0, 4, 0, 60);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour.darker(115));
    p.setPen(QPen(colour.darker(140), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
}

QPen whitePen(qreal width) {
    return QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Fills with the painter's current pen and brush: a head circle of radius 6 * scale, and a closed
// arch whose foot lies 11 * scale either side and 20 * scale below the head centre; at (26, 24)
// and scale 1.15 the arch spans x 13.35..38.65 and ends at y 47.
void drawPerson(QPainter& p, QPointF head, qreal scale) {
    p.drawEllipse(head, 6 * scale, 6 * scale);
    QPainterPath body;
    body.moveTo(head.x() - 11 * scale, head.y() + 20 * scale);
    body.cubicTo(head.x() - 11 * scale, head.y() + 6 * scale, head.x() + 11 * scale,
                 head.y() + 6 * scale, head.x() + 11 * scale, head.y() + 20 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void categories(QPainter& p) {
    drawTile(p, QColor(0x2e, 0x7d, 0x32));
    p.setPen(Qt::NoPen);
    const QColor tags[] = {QColor(0xff, 0xff, 0xff), QColor(0xc8, 0xe6, 0xc9),
                           QColor(0xa5, 0xd6, 0xa7)};
    // Back to front, so the white tag (i = 0) lies on top; i = 2 gives a tag at x 22, y 36, width
    // 28.
    for (int i = 2; i >= 0; --i) {
        p.setBrush(tags[i]);
        p.drawRoundedRect(QRectF(14 + i * 4, 16 + i * 10, 36 - i * 4, 12), 3, 3);
    }
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    // The dot in the tile colour looks like a hole in the top tag, which spans x 14..50, y 16..28.
    p.drawEllipse(QPointF(20, 22), 2.5, 2.5);
}

void attendees(QPainter& p) {
    drawTile(p, QColor(0x15, 0x65, 0xc0));
    p.setPen(Qt::NoPen);
    // The smaller, lighter figure is drawn first, so the white one in front overlaps it.
    p.setBrush(QColor(0xbb, 0xde, 0xfb));
    drawPerson(p, QPointF(40, 22), 0.9);
    p.setBrush(Qt::white);
    drawPerson(p, QPointF(26, 24), 1.15);
}

void meetings(QPainter& p) {
    drawTile(p, QColor(0xe6, 0x51, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(13, 16, 38, 34), 4, 4);
    p.setBrush(QColor(0xbf, 0x36, 0x0c));
    // The dark band covers the page's top 9 pixels as the calendar header.
    p.drawRect(QRectF(13, 16, 38, 9));
    p.setPen(whitePen(3));
    // The rings start above the page top at 16 and reach into the header.
    p.drawLine(QPointF(22, 12), QPointF(22, 20));
    p.drawLine(QPointF(42, 12), QPointF(42, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe6, 0x51, 0x00));
    // A 3 x 4 grid of day cells; the last column ends at 17 + 24 + 5 = 46, inside the page's right
    // edge at 51.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) p.drawRect(QRectF(17 + col * 8, 29 + row * 7, 5, 4));
}

void checkIn(QPainter& p) {
    drawTile(p, QColor(0x00, 0x89, 0x7b));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(16, 13, 32, 40), 3, 3);
    p.setBrush(QColor(0x00, 0x4d, 0x40));
    p.drawRoundedRect(QRectF(24, 10, 16, 7), 2, 2);
    p.setPen(QPen(QColor(0x00, 0x89, 0x7b), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The check mark is stroked in the tile colour, so it reads as cut out of the white board.
    p.drawPolyline(QPolygonF({QPointF(22, 34), QPointF(30, 42), QPointF(43, 25)}));
}

void report(QPainter& p) {
    drawTile(p, QColor(0x6a, 0x1b, 0x9a));
    p.setPen(whitePen(2.5));
    p.drawLine(QPointF(14, 50), QPointF(50, 50));
    p.drawLine(QPointF(14, 50), QPointF(14, 14));
    p.setPen(Qt::NoPen);
    // The bars stand on y = 47, just above the axis at 50; the tallest (32) tops out at 15, under
    // the axis end at 14.
    const qreal heights[] = {14, 26, 20, 32};
    const QColor bars[] = {QColor(0xe1, 0xbe, 0xe7), Qt::white, QColor(0xce, 0x93, 0xd8),
                           Qt::white};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(bars[i]);
        p.drawRect(QRectF(19 + i * 8, 47 - heights[i], 6, heights[i]));
    }
}

void settings(QPainter& p) {
    drawTile(p, QColor(0x45, 0x5a, 0x64));
    const QPointF c(32, 32);
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen steps of pi / 8 each go once round the circle; even steps trace an arc at radius 21
    // (a tooth), odd steps one at 15 (a gap), and the lineTo to each step's first point draws the
    // radial flank between them.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal r = (i % 2 == 0) ? 21 : 15;
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
        const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Subtracting the hole leaves the tile showing through the gear's centre.
    p.drawPath(gear.subtracted(hole));
}

void lottery(QPainter& p) {
    drawTile(p, QColor(0xc6, 0x28, 0x28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawRect(QRectF(14, 30, 36, 22));
    p.setBrush(QColor(0xff, 0xe0, 0x82));
    p.drawRect(QRectF(12, 22, 40, 9));
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawRect(QRectF(29, 22, 6, 30));
    p.setPen(QPen(QColor(0xff, 0xd5, 0x4f), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Two bow loops, outlined only, above the lid at y 22.
    p.drawEllipse(QPointF(25, 17), 6, 4);
    p.drawEllipse(QPointF(39, 17), 6, 4);
}

void bulkSms(QPainter& p) {
    drawTile(p, QColor(0x02, 0x88, 0xd1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb3, 0xe5, 0xfc));
    p.drawRoundedRect(QRectF(24, 14, 28, 20), 6, 6);
    p.setBrush(Qt::white);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(12, 22, 30, 22), 7, 7);
    bubble.moveTo(18, 42);
    bubble.lineTo(16, 52);
    bubble.lineTo(27, 43);
    // Simplifying merges the tail with the rounded box into one outline, so the two fill as a
    // single shape.
    p.drawPath(bubble.simplified());
    p.setBrush(QColor(0x02, 0x88, 0xd1));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(20 + i * 7, 33), 2.5, 2.5);
}

void sendLog(QPainter& p) {
    drawTile(p, QColor(0x79, 0x55, 0x48));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 20, 40, 28));
    p.setPen(QPen(QColor(0x79, 0x55, 0x48), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The flap runs from the envelope's top corners down to its middle at y 36.
    p.drawPolyline(QPolygonF({QPointF(13, 21), QPointF(32, 36), QPointF(51, 21)}));
    p.setPen(QPen(QColor(0xd7, 0xcc, 0xc8), 2));
    p.drawLine(QPointF(16, 44), QPointF(26, 38));
    p.drawLine(QPointF(48, 44), QPointF(38, 38));
}

void exitPicture(QPainter& p) {
    drawTile(p, QColor(0x75, 0x75, 0x75));
    p.setPen(whitePen(5));
    p.setBrush(Qt::NoBrush);
    // An open ring with a bar through the gap: the usual power sign.
    p.drawArc(QRectF(17, 18, 30, 30), 120 * 16, 300 * 16);
    p.drawLine(QPointF(32, 13), QPointF(32, 31));
}

}  // namespace

QPixmap DrawToolbarPicture(ToolbarPicture picture) {
    QPixmap pixmap(kSide, kSide);
    // The area outside the rounded tile stays transparent; an enum value without a case below
    // leaves the whole picture empty.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
        case ToolbarPicture::Categories:
            categories(p);
            break;
        case ToolbarPicture::Attendees:
            attendees(p);
            break;
        case ToolbarPicture::Meetings:
            meetings(p);
            break;
        case ToolbarPicture::CheckIn:
            checkIn(p);
            break;
        case ToolbarPicture::Report:
            report(p);
            break;
        case ToolbarPicture::Settings:
            settings(p);
            break;
        case ToolbarPicture::Lottery:
            lottery(p);
            break;
        case ToolbarPicture::BulkSms:
            bulkSms(p);
            break;
        case ToolbarPicture::SendLog:
            sendLog(p);
            break;
        case ToolbarPicture::Exit:
            exitPicture(p);
            break;
    }
    return pixmap;
}

}  // namespace Main
