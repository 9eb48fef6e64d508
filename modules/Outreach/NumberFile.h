#pragma once
// The text file of numbers that the typed-list tab imports: how its bytes become text, and how
// large a file may be. Every line costs half a second of sending, so the limit is a number of
// lines that one send can still get through in an afternoon, with the file size it allows.
#include <QByteArray>
#include <QString>

namespace Outreach {

// The most lines one number file may hold: 10,000 lines take about 1 h 23 min to send.
inline constexpr qsizetype kMaxNumberFileLines = 10000;
// The largest number file read at all, checked before reading: 10,000 lines with room for
// blanks, names beside the numbers or two bytes a character.
inline constexpr qint64 kMaxNumberFileBytes = 1024 * 1024;

// The file's text. A byte-order mark decides (UTF-8, UTF-16 or UTF-32, the mark dropped);
// without one, valid UTF-8 is read as UTF-8 and anything else as GB18030, the code page of
// files saved by Chinese Windows editors. Line ends become "\n".
QString DecodeNumberFile(const QByteArray& bytes);

// The lines as the number list counts them: a line end at the very end starts no new line.
qsizetype NumberFileLines(const QString& text);

// How long sending that many lines takes at half a second a line, in words ("约3分钟",
// "约1小时23分钟", "约6天1小时", "不到1分钟").
QString SendDurationText(qint64 lines);

// The box that refuses a file over the limits: its size (bytes) or its lines (lines > 0).
QString NumberFileTooLargeText(const QString& fileName, qint64 bytes, qsizetype lines);

}  // namespace Outreach
