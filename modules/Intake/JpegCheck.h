#pragma once
#include <QByteArray>

// Whether the bytes hold a whole JPEG stream: the start marker, every segment within the bytes,
// and the end marker after the last scan. A file cut short (copied in part, downloaded in part)
// fails, although a JPEG decoder would still show its upper part and fill the rest with grey.
// Bytes after the end marker (some cameras add a trailer) are allowed.
bool JpegComplete(const QByteArray& bytes);
