#pragma once
// DrawQR: the QR symbol of a text, drawn with libqrencode onto a paint device (the editor's QR
// image). The module links libqrencode like any other library, so a machine without it cannot
// load the module at all.
#include <QString>
#include <QtGlobal>

class QPaintDevice;

// Encodes the text's UTF-8 bytes exactly, in 8-bit mode (marked as UTF-8 when not ASCII),
// and draws the symbol black on white, centred on the device, with at least two modules of
// quiet zone where the device is large enough. The three words:
//   version   the smallest symbol version to use, 0 for the smallest that fits (at most 40)
//   level     error correction: 0 L, 1 M, 2 Q, 3 H (any other value: L)
//   cellSize  the largest module size in pixels (0: as large as fits); the size is lowered so
//             that the symbol with its quiet zone fits the device, but never below 1
// An empty text or one too long for any symbol draws nothing.
void DrawQR(const QString& text, quint16 version, quint16 level, quint16 cellSize,
            QPaintDevice* device);
