#pragma once
// The badge: a 90 x 130 mm card with the attendee's photo at the left, the name and one line
// lower the company to its right, and the QR image below them. Drawn once with QPainter; the
// preview, the printer and the PDF file all get this drawing (PageOutput.h).
//
// Places and sizes are in design units of 1/96 inch from the page's top-left corner, so the
// whole layout (at most 315 units wide and 320 high) lies inside the 340 x 491 unit page.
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
