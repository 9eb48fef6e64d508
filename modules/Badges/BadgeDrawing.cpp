#include "BadgeDrawing.h"

#include <QFont>
#include <QPainter>
#include <QTextOption>

#include "HeapText.h"

namespace Badges {

namespace {

// 黑体 where the machine has it, else a CJK sans of the same kind.
QFont heiti(const QPainter& painter, double points, bool bold) {
    QFont font;
    // The font cache outlives the module: the families go there as heap copies.
    font.setFamilies(
        HeapTexts({QStringLiteral("SimHei"), QStringLiteral("黑体"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPointSizeF(PagePointSize(painter, points));
    font.setBold(bold);
    return font;
}

// A text object: left and top aligned, wrapped at word boundaries, cut at the box's edges,
// black, no frame, no fill.
void drawMemo(QPainter& painter, const QRectF& box, const QString& text, const QFont& font) {
    painter.save();
    painter.setClipRect(box);
    painter.setFont(font);
    painter.setPen(Qt::black);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(box, text, option);
    painter.restore();
}

QRectF fitKeepingAspect(const QSizeF& picture, const QRectF& box) {
    QSizeF size = picture;
    size.scale(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.topLeft(), size);
}

}  // namespace

TBadgeLayout BadgeLayout() {
    return {QRectF(167, 149, 135, 22), QRectF(20, 136, 138, 184), QRectF(167, 175, 148, 15),
            QRectF(178, 206, 106, 106)};
}

TPageSetup BadgePage() {
    TPageSetup page;
    page.sizeMm = QSizeF(90.0, 130.0);
    page.unitsPerInch = 96;
    page.title = QStringLiteral("学员证");
    return page;
}

void DrawBadge(QPainter& painter, const TBadgeContent& content) {
    const TBadgeLayout layout = BadgeLayout();
    drawMemo(painter, layout.name, content.name, heiti(painter, 16, true));
    if (!content.photo.isNull())
        painter.drawImage(layout.photo, content.photo);
    drawMemo(painter, layout.company, QLatin1Char(' ') + content.company,
             heiti(painter, 10, false));
    if (!content.qr.isNull())
        painter.drawImage(fitKeepingAspect(content.qr.size(), layout.qr), content.qr);
}

}  // namespace Badges
