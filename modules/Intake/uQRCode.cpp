/*
 * Draws a text as a QR code on any paint device: libqrencode encodes the text's UTF-8 bytes, then
 * each dark module becomes a square cell, centred on the device over a white quiet zone two cells
 * wide.
 */
#include "uQRCode.h"

#include <qrencode.h>

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <memory>

namespace {
constexpr int kQuietModules = 2;
}

void DrawQR(const QString& text, quint16 version, quint16 level, quint16 cellSize,
            QPaintDevice* device) {
    if (!device || text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    // Levels above 3 fall back to the lowest level, L.
    const QRecLevel ecc = level <= 3 ? QRecLevel(level) : QR_ECLEVEL_L;
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(
        QRinput_new2(qMin(int(version), 40), ecc), &QRinput_free);
    if (!input)
        return;
    // A text beyond ASCII says that its bytes are UTF-8 (ECI 26), so that readers do not guess
    // another code page; plain numbers stay plain for older readers.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii && QRinput_appendECIheader(input.get(), 26) != 0)
        return;
    if (QRinput_append(input.get(), QR_MODE_8, int(bytes.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData())) != 0)
        return;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()),
                                                         &QRcode_free);
    if (!code)
        return;

    const int modules = code->width;
    const int room = qMin(device->width(), device->height());
    // Example: a 200-pixel square device and 25 modules give 200 / (25 + 4) = 6 pixels per cell;
    // cellSize only lowers this, and at least 1 pixel is kept even when the code overflows the
    // device.
    int cell = room / (modules + 2 * kQuietModules);
    if (cellSize > 0)
        cell = qMin(cell, int(cellSize));
    cell = qMax(cell, 1);
    const int side = modules * cell;
    const int left = (device->width() - side) / 2;
    const int top = (device->height() - side) / 2;

    QPainter p(device);
    p.fillRect(QRect(left - kQuietModules * cell, top - kQuietModules * cell,
                     side + 2 * kQuietModules * cell, side + 2 * kQuietModules * cell),
               Qt::white);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                p.fillRect(QRect(left + x * cell, top + y * cell, cell, cell), Qt::black);
}
