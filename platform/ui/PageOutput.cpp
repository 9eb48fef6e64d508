/*
 * Builds one page layout from TPageSetup: the exact size in millimetres, portrait, zero margins.
 * The caller's drawing runs through drawPage on whichever device is chosen: the preview dialog's
 * printer, the default printer, a PDF written through QSaveFile, or an image. drawPage scales the
 * painter so one unit is 1/unitsPerInch inch on that device. PagePointSize reads that scale back
 * to size fonts.
 */
#include "PageOutput.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include "NewFile.h"

namespace {

QPageLayout pageLayout(const TPageSetup& setup) {
    const QPageSize size(setup.sizeMm, QPageSize::Millimeter, setup.title, QPageSize::ExactMatch);
    // ExactMatch keeps the given size even when it lies close to a standard paper size.
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Page units on the device: the origin at the paper's corner, unitsPerInch units to the inch.
void drawPage(QPainter& painter, const TPageSetup& setup, const PageDrawing& draw) {
    const QPaintDevice* device = painter.device();
    // At a logical 1200 dpi with 96 units per inch the scale is 12.5, so a 96-unit line spans 1200
    // device pixels, one inch.
    painter.scale(device->logicalDpiX() / setup.unitsPerInch,
                  device->logicalDpiY() / setup.unitsPerInch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
}

void preparePrinter(QPrinter* printer, const TPageSetup& setup) {
    // Full page puts the origin at the paper's corner rather than at the printable area's.
    printer->setFullPage(true);
    printer->setPageLayout(pageLayout(setup));
    printer->setDocName(setup.title);
    printer->setCopyCount(1);
    printer->setCollateCopies(true);
    printer->setPrintRange(QPrinter::AllPages);
}

}  // namespace

double PagePointSize(const QPainter& painter, double points) {
    const double scale = painter.worldTransform().m22();
    // Fonts are scaled by the painter's transform on top of the device's DPI, so the size is
    // divided by the vertical scale. 10 points under a scale of 12.5 gives 0.8. A scale of zero or
    // less leaves the size unchanged.
    return scale > 0 ? points / scale : points;
}

void PreviewPage(QWidget* parent, const TPageSetup& setup, const PageDrawing& draw) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(&printer, setup);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PagePreview"));
    dialog.setWindowTitle(setup.title);
    // The preview may ask for the page again, for example on a change of zoom or printer; each
    // request draws anew on the printer it passes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        QPainter painter(target);
        drawPage(painter, setup, draw);
    });
    dialog.exec();
}

bool HasDefaultPrinter() {
    return !QPrinterInfo::defaultPrinter().isNull();
}

bool PrintPage(const TPageSetup& setup, const PageDrawing& draw, QString* error) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("没有安装打印机");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    preparePrinter(&printer, setup);
    QPainter painter;
    // begin fails when the printer does not accept the job.
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机“%1”没有接受打印任务").arg(info.printerName());
        return false;
    }
    drawPage(painter, setup, draw);
    painter.end();
    // The job is handed over at end(), so the printer's state is checked only afterwards.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        if (error)
            *error = QStringLiteral("打印机“%1”没能完成打印任务").arg(info.printerName());
        return false;
    }
    return true;
}

bool WritePagePdf(const QString& file, const TPageSetup& setup, const PageDrawing& draw,
                  QString* error) {
    // QSaveFile writes to a temporary file and puts it under the name only on commit.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = FileErrorReason(out, true);
        return false;
    }
    {
        QPdfWriter writer(&out);
        writer.setPageLayout(pageLayout(setup));
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("rollcall"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Discards the temporary file, so nothing appears under the name.
            out.cancelWriting();
            if (error)
                *error = QStringLiteral("无法生成 PDF 文件");
            return false;
        }
        drawPage(painter, setup, draw);
        painter.end();
    }
    if (!out.commit()) {
        if (error)
            *error = FileErrorReason(out, true);
        return false;
    }
    return true;
}

QImage RenderPageImage(const TPageSetup& setup, const PageDrawing& draw, int dotsPerInch) {
    // 210 mm at 300 dpi gives 210 / 25.4 × 300 ≈ 2480.3, rounded to 2480 pixels.
    const QSize pixels(qRound(setup.sizeMm.width() / 25.4 * dotsPerInch),
                       qRound(setup.sizeMm.height() / 25.4 * dotsPerInch));
    QImage image(pixels, QImage::Format_RGB32);
    // 300 dpi gives qRound(11811.02) = 11811 dots per metre. drawPage scales by the image's
    // logical DPI, which is derived from this value.
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage's pixels are not initialised, so the whole image is filled white before
    // drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPage(painter, setup, draw);
    return image;
}
