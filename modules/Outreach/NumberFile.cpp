/*
 * Turns the bytes of a number file into text with uniform line ends, counts its lines as the typed
 * list does, and builds the duration and refusal texts; the limits come from the header and the
 * line pace from SmsRules.h.
 */
#include "NumberFile.h"

#include <QStringConverter>
#include <QStringDecoder>

#include "SmsRules.h"

namespace Outreach {

QString DecodeNumberFile(const QByteArray& bytes) {
    QString text;
    // A UTF-8 mark takes the else branch, where the UTF-8 decoder drops it as well.
    if (const std::optional<QStringConverter::Encoding> marked =
            QStringConverter::encodingForData(bytes);
        marked && bytes.size() >= 2 && *marked != QStringConverter::Utf8) {
        // Only a byte-order mark names UTF-16 or UTF-32 here; the decoder drops the mark.
        text = QStringDecoder(*marked).decode(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(bytes);
        // A single invalid UTF-8 sequence makes the whole file decode again as GB18030.
        if (utf8.hasError())
            text = QStringDecoder("GB18030").decode(bytes);
    }
    // Pairs first: replacing lone "\r" first would turn each "\r\n" into two line ends and double
    // the count.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

qsizetype NumberFileLines(const QString& text) {
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count(QLatin1Char('\n'));
    // For example "a\nb" and "a\nb\n" both count 2 lines, and a lone "\n" counts 1.
    return text.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

QString SendDurationText(qint64 lines) {
    // Integer division rounds down: 10,000 lines take 5,000,000 ms, 83 minutes, shown as 1 hour 23
    // minutes; past a day the leftover minutes are dropped.
    const qint64 minutes = lines * kLinePaceMs / 60000;
    if (minutes < 1)
        return QStringLiteral("不到1分钟");
    if (minutes < 60)
        return QStringLiteral("约%1分钟").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours >= 24)
        return QStringLiteral("约%1天%2小时").arg(hours / 24).arg(hours % 24);
    return QStringLiteral("约%1小时%2分钟").arg(hours).arg(minutes % 60);
}

QString NumberFileTooLargeText(const QString& fileName, qint64 bytes, qsizetype lines) {
    const QString what =
        lines > 0 ? QStringLiteral("有%1行，逐行发送需%2").arg(lines).arg(SendDurationText(lines))
                  : QStringLiteral("大小为%1KB").arg((bytes + 1023) / 1024);
    return QStringLiteral(
               "号码文件“%1”%2，超出了导入上限，未导入！\n"
               "每个号码文件最多%3行、%4KB（每行发送约0.5秒，%3行%5）。"
               "请把号码分成几个文件，分批导入发送。")
        .arg(fileName, what)
        .arg(kMaxNumberFileLines)
        .arg(kMaxNumberFileBytes / 1024)
        .arg(SendDurationText(kMaxNumberFileLines));
}

}  // namespace Outreach
