#include "BadgeDrawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "HeapText.h"

namespace Badges {

namespace {

// 黑体 where the machine has it, else a CJK sans of the same kind.
QFont heiti(double points, bool bold) {
    QFont font;
    // The font cache outlives the module: the families go there as heap copies.
    font.setFamilies(
        HeapTexts({QStringLiteral("SimHei"), QStringLiteral("黑体"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Texts are measured in design units on a device of 96 dots per inch, whatever the painter
// draws on, so the preview, the printer and the PDF file break and shrink a text alike.
QImage designUnitDevice() {
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QTextOption layoutOption(QTextOption::WrapMode wrap) {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(wrap);
    // Unhinted advances: the same widths at every resolution.
    option.setUseDesignMetrics(true);
    return option;
}

QString withoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

double lineWidth(const QString& line, const QFont& font, const QPaintDevice* units) {
    QTextLayout layout(line, font, units);
    layout.setTextOption(layoutOption(QTextOption::NoWrap));
    layout.beginLayout();
    QTextLine first = layout.createLine();
    layout.endLayout();
    return first.isValid() ? first.naturalTextWidth() : 0;
}

double lineHeight(const QFont& font, const QPaintDevice* units) {
    const QFontMetricsF metrics(font, units);
    return metrics.ascent() + metrics.descent();
}

// Where the text breaks in lines of the width: at word boundaries, inside a word only when the
// word alone is wider. Each line as its start in the text and its length.
QList<std::pair<int, int>> breaks(const QString& text, const QFont& font, double width,
                                  const QPaintDevice* units) {
    QList<std::pair<int, int>> lines;
    QTextLayout layout(text, font, units);
    layout.setTextOption(layoutOption(QTextOption::WrapAtWordBoundaryOrAnywhere));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

// A text object's look: its size in the template and the smallest size it may shrink to.
struct TTextStyle {
    double points;
    double minPoints;
    bool bold;
};

// The name is bold 16 points and still reads bold at 7; the company, regular 10 points, at 6.
const TTextStyle kNameStyle{16, 7, true};
const TTextStyle kCompanyStyle{10, 6, false};
const double kPointStep = 0.5;

struct TFittedText {
    double points = 0;
    double lineHeight = 0;
    QStringList lines;
};

// Fits the text into the box, every line wholly inside it: one line at the template's size, or
// as large as it fits down to the style's minimum; else wrapped at the largest size whose lines
// all fit; else, at the minimum, the lines that fit with the last one ending in "…".
TFittedText fitText(const QString& text, const QRectF& box, const TTextStyle& style) {
    const QImage device = designUnitDevice();
    const QPaintDevice* units = &device;
    const auto fits = [&](const QString& line, const QFont& font) {
        return lineWidth(line, font, units) <= box.width();
    };
    if (text.isEmpty())
        return {style.points, 0, {}};
    for (double points = style.points; points >= style.minPoints; points -= kPointStep) {
        const QFont font = heiti(points, style.bold);
        const double height = lineHeight(font, units);
        if (height <= box.height() && fits(text, font))
            return {points, height, {text}};
    }
    for (double points = style.points; points >= style.minPoints; points -= kPointStep) {
        const QFont font = heiti(points, style.bold);
        const double height = lineHeight(font, units);
        const auto lines = breaks(text, font, box.width(), units);
        if (lines.size() * height > box.height())
            continue;
        TFittedText fitted{points, height, {}};
        for (const auto& [start, length] : lines) {
            fitted.lines.append(withoutTrailingBlanks(text.mid(start, length)));
            if (!fits(fitted.lines.back(), font))
                break;
        }
        if (fitted.lines.size() == lines.size() && fits(fitted.lines.back(), font))
            return fitted;
    }
    const QFont font = heiti(style.minPoints, style.bold);
    TFittedText fitted{style.minPoints, lineHeight(font, units), {}};
    const int room = qMax(1, int(box.height() / fitted.lineHeight));
    const auto lines = breaks(text, font, box.width(), units);
    for (int i = 0; i + 1 < room && i + 1 < lines.size(); ++i)
        fitted.lines.append(withoutTrailingBlanks(text.mid(lines[i].first, lines[i].second)));
    QString rest = text.mid(lines[fitted.lines.size()].first);
    const QString ellipsis(QChar(0x2026));
    while (!rest.isEmpty() && !fits(rest + ellipsis, font)) {
        rest.chop(rest.size() >= 2 && rest.back().isLowSurrogate() ? 2 : 1);
        rest = withoutTrailingBlanks(rest);
    }
    fitted.lines.append(rest + ellipsis);
    return fitted;
}

// A text object: left and top aligned, black, no frame, no fill; its text fitted into the box.
void drawMemo(QPainter& painter, const QRectF& box, const QString& text, const TTextStyle& style) {
    const TFittedText fitted = fitText(text, box, style);
    const QFont font = heiti(PagePointSize(painter, fitted.points), style.bold);
    painter.save();
    // What the fit measured lies inside the box; the clip keeps in a glyph's ink that reaches
    // past its advance.
    painter.setClipRect(box);
    painter.setPen(Qt::black);
    double top = box.top();
    for (const QString& line : fitted.lines) {
        QTextLayout layout(line, font, painter.device());
        layout.setTextOption(layoutOption(QTextOption::NoWrap));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        layout.draw(&painter, QPointF(box.left(), top));
        top += fitted.lineHeight;
    }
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
    drawMemo(painter, layout.name, content.name, kNameStyle);
    if (!content.photo.isNull())
        painter.drawImage(layout.photo, content.photo);
    drawMemo(painter, layout.company, QLatin1Char(' ') + content.company, kCompanyStyle);
    if (!content.qr.isNull())
        painter.drawImage(fitKeepingAspect(content.qr.size(), layout.qr), content.qr);
}

}  // namespace Badges
