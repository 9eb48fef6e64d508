#pragma once
// The badge: a 90 x 130 mm card with the attendee's photo at the left, the name and one line
// lower the company to its right, and the QR image below them. Drawn once with QPainter; the
// preview, the printer and the PDF file all get this drawing (PageOutput.h).
//
// Places and sizes are in design units of 1/96 inch from the page's top-left corner, so the
// whole layout (at most 315 units wide and 320 high) lies inside the 340 x 491 unit page.
//
// A name or company fits its box whole: the template's size when the text fits one line at it,
// else one line at a smaller size down to a readable minimum (7 points for the name, 6 for the
// company), else wrapped at the largest size whose lines fit. Only a text that does not fit
// even wrapped at the minimum is cut, and its last line ends in "…". Every line lies wholly in
// its box, descent included: where the font's line is taller than one em (the stand-in for 黑体,
// WenQuanYi Micro Hei, has 1.15 em; 黑体 has 1 em, which the boxes were drawn for), even a
// short text is set a little smaller than the template says.
#include <QImage>
#include <QRectF>
#include <QString>

#include "PageOutput.h"

class QPainter;

namespace Badges {

// The report variables the badge's text objects name ("name", "company"; "code" is set but no
// object shows it) and its two pictures.
struct TBadgeContent {
    QString name;
    QString company;
    QString code;
    QImage photo;  // null: the picture stays empty
    QImage qr;
};

// The objects of the badge, in drawing order.
struct TBadgeLayout {
    QRectF name;     // Memo1: "[name]", 黑体 16 pt bold
    QRectF photo;    // Picture1: stretched to the box, centred, aspect ratio not kept
    QRectF company;  // Memo2: " [company]", 黑体 10 pt
    QRectF qr;       // Picture2: stretched to the box keeping its aspect ratio
};

TBadgeLayout BadgeLayout();
TPageSetup BadgePage();

// Paints the badge on a painter in design units (as PageOutput hands it over).
void DrawBadge(QPainter& painter, const TBadgeContent& content);

}  // namespace Badges
