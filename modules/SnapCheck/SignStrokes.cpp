/*
 * Keeps the signature in an off-screen transparent image and repaints only the changed part of it
 * on screen. MoveTo sets the pen, and each LineTo draws a segment from the pen to the new point
 * and moves the pen there. The image exists only after the first resizeEvent; until then LineTo
 * draws nothing.
 */
#include "SignStrokes.h"

#include <QPainter>
#include <QResizeEvent>

namespace SnapCheck {

TSignStrokes::TSignStrokes(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SignStrokes"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TSignStrokes::MoveTo(const QPoint& point) {
    pen_ = point;
}

void TSignStrokes::LineTo(const QPoint& point, const QColor& colour, int width) {
    if (strokes_.isNull())
        return;
    QPainter painter(&strokes_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(pen_, point);
    painter.end();
    // The repainted box is widened by half the pen width plus two, so round caps and antialiased
    // edges are included; width 10 gives a reach of 7.
    const int reach = width / 2 + 2;
    update(QRect(pen_, point).normalized().adjusted(-reach, -reach, reach, reach));
    pen_ = point;
    empty_ = false;
}

void TSignStrokes::Clear() {
    strokes_.fill(Qt::transparent);
    empty_ = true;
    update();
}

void TSignStrokes::resizeEvent(QResizeEvent* event) {
    // The old strokes are copied to the top left of an image of the new size, so growing keeps
    // them and shrinking crops them.
    QImage grown(event->size(), QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!strokes_.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, strokes_);
    }
    strokes_ = grown;
    QWidget::resizeEvent(event);
}

void TSignStrokes::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), strokes_, event->rect());
}

}  // namespace SnapCheck
