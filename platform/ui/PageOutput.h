#pragma once
// One drawn page sent to one of three outputs: Qt's print preview, the default printer without a
// dialog, or a PDF file. The same drawing function serves all three, so what the preview shows
// is what the printer and the file get.
//
// The drawing function paints in page units: the painter's origin is the page's top-left corner
// and one unit is 1/unitsPerInch of an inch on paper, whatever the device's resolution. Fonts
// are sized in points through PagePointSize, which undoes the device's own font scaling.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>

#include "RcuiExport.h"

class QFont;
class QPainter;
class QWidget;

struct TPageSetup {
    QSizeF sizeMm;             // the paper, portrait; margins are 0
    double unitsPerInch = 96;  // page units per inch
    QString title;             // document name (printer queue, PDF title)
};

using PageDrawing = std::function<void(QPainter& painter)>;

// The font's size for a painter that PageOutput set up: a point size that draws text of the
// given points on paper.
RCUI_API double PagePointSize(const QPainter& painter, double points);

// Shows the page in Qt's print preview dialog, modal over parent, and returns when it closes.
// Printing from the preview is the operator's business; nothing is reported back.
RCUI_API void PreviewPage(QWidget* parent, const TPageSetup& setup, const PageDrawing& draw);

// Whether the system has a default printer.
RCUI_API bool HasDefaultPrinter();

// Prints one copy on the default printer without a dialog. False with a reason (in Chinese, for
// a box) when there is no printer or the printer refused the job.
RCUI_API bool PrintPage(const TPageSetup& setup, const PageDrawing& draw, QString* error);

// Writes the page as a one-page PDF file. The file appears whole or not at all. False with a
// reason (in Chinese, for a box) when it cannot be written.
RCUI_API bool WritePagePdf(const QString& file, const TPageSetup& setup, const PageDrawing& draw,
                           QString* error);

// The page as a picture of the given resolution, white behind the drawing (for a look at it
// without a printer).
RCUI_API QImage RenderPageImage(const TPageSetup& setup, const PageDrawing& draw, int dotsPerInch);
