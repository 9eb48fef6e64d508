#pragma once
// Pictures a test seeds into the database and reads back: JPEG bytes of plain photos and QR
// codes, colours compared with room for JPEG's losses, and QR codes decoded with zbarimg.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

QByteArray Jpeg(const QImage& image, int quality = 95);

// A plain picture of one colour, and its JPEG.
QImage PlainPicture(int width, int height, const QColor& colour);
QByteArray PhotoJpeg(int width, int height, const QColor& colour);

// A JPEG of the QR code of the text, modules of scale pixels with a quiet zone of four, as the
// attendee editor stores it.
QByteArray QrJpeg(const QString& text, int scale = 8);

bool Near(const QColor& a, const QColor& b, int tolerance = 40);

// Runs a tool and answers its standard output ("" when it failed or is missing).
QString RunTool(const QString& program, const QStringList& arguments);

// What zbarimg reads from an image file, or from JPEG bytes ("" when nothing).
QString DecodeQrFile(const QString& file);
QString DecodeQr(const QByteArray& jpeg);
