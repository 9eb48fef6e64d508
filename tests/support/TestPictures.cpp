/*
 * Makes pictures in memory: one-colour images and QR codes drawn from libqrencode's modules, each
 * saved as JPEG into a byte array. Near compares colours channel by channel to allow for JPEG's
 * losses. DecodeQr writes bytes to a temporary file and runs zbarimg through RunTool, which
 * answers empty text when the tool fails or is missing.
 */
#include "TestPictures.h"

#include <qrencode.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

QByteArray Jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The save's result is not checked; a failed save leaves the bytes empty.
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QImage PlainPicture(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray PhotoJpeg(int width, int height, const QColor& colour) {
    return Jpeg(PlainPicture(width, height, colour));
}

QByteArray QrJpeg(const QString& text, int scale) {
    // Version 0 lets the library choose the smallest code that fits, and the last argument keeps
    // the text's letter case.
    QRcode* code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int margin = 4;
    // A 21-module code at scale 8 gives (21 + 2 * 4) * 8 = 232 pixels per side.
    const int size = (code->width + 2 * margin) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return Jpeg(image);
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    // With tolerance 40, (255, 0, 0) and (220, 30, 10) are near, since no channel differs by more
    // than 35.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A run over 60 seconds, a nonzero exit code or a program that never started all give empty
    // text.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString DecodeQrFile(const QString& file) {
    QString text = RunTool(QStringLiteral("zbarimg"),
                           {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    // zbarimg ends each code with a line break; blanks of the code itself stay.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QString DecodeQr(const QByteArray& jpeg) {
    // The folder and its file are removed when the function returns, after zbarimg has finished.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.jpg"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(jpeg);
    f.close();
    return DecodeQrFile(file);
}
