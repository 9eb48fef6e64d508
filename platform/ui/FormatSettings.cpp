/*
 * Keeps one process-wide FormatSettings behind a read-write lock, translates formats in the class
 * library's notation into Qt format strings, and builds formatting and parsing on that
 * translation. Each reader copies the settings under the read lock and converts from that copy, so
 * a SetFormatSettings running meanwhile cannot change a format halfway through a conversion.
 * convert walks a format once, gathering literal text and flushing it, quoted where Qt needs it,
 * before each specifier it emits. The t, tt, c, ddddd and dddddd specifiers are converted
 * recursively from the current settings.
 */
#include "FormatSettings.h"

#include <ctime>

#include <QLocale>
#include <QReadWriteLock>

#include "QBException.h"

namespace {

QReadWriteLock settingsLock;

// A function-local static, so it is built once on first use; GetFormatSettings reads it under the
// read lock and SetFormatSettings replaces it under the write lock.
FormatSettings& settings() {
    static FormatSettings value{QStringLiteral("yyyy/m/d"), QStringLiteral("yyyy'年'm'月'd'日'"),
                                QStringLiteral("h:nn"),     QStringLiteral("h:nn:ss"),
                                QLatin1Char('/'),           QLatin1Char(':')};
    return value;
}

// Qt reads letters as format characters; literal text goes in single quotes.
QString qtLiteral(const QString& text) {
    // Text with no letters and no quotes goes out as it is ("-" stays "-"); otherwise the whole
    // text is quoted and inner quotes are doubled, so "年" becomes "'年'".
    bool plain = true;
    for (QChar c : text) {
        if (c.isLetter() || c == QLatin1Char('\''))
            plain = false;
    }
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool startsWith(const QString& format, qsizetype at, QLatin1String word) {
    // mid clamps at the end of the format, so a tail shorter than the word simply does not match.
    return QStringView(format).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

QString convert(const QString& format, const FormatSettings& s, int depth) {
    QString out;
    QString literal;
    auto put = [&](const QString& specifier) {
        out += qtLiteral(literal);
        literal.clear();
        out += specifier;
    };
    // Expands a format of the settings inside this one; the depth stops formats that name
    // each other.
    auto expand = [&](const QString& inner) {
        // At depth 3 and beyond the inner format is dropped and adds nothing to the output.
        if (depth < 3)
            put(convert(inner, s, depth + 1));
    };
    // Only the switch below sets or clears this; separators, quoted text, markers and unknown
    // characters leave it as it is. So in "hh:mm", the "hh" sets it, ":" keeps it, and "mm"
    // becomes minutes.
    bool afterHour = false;  // "m" right after an hour means minutes
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const char lc = char(c.toLower().unicode());
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = format.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the format; i then passes the size and the loop
            // ends.
            if (end < 0)
                end = format.size();
            literal += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('/') || c == QLatin1Char(':')) {
            // Separators come from the settings and join the literal text, so they are quoted only
            // if they are letters or quotes.
            literal += c == QLatin1Char('/') ? s.DateSeparator : s.TimeSeparator;
            ++i;
            continue;
        }
        // A lone "a" that begins none of the marker words is literal; the case of the first letter
        // picks "AP" or "ap".
        if (lc == 'a') {
            const QString marker = c.isUpper() ? QStringLiteral("AP") : QStringLiteral("ap");
            if (startsWith(format, i, QLatin1String("am/pm"))) {
                put(marker);
                i += 5;
            } else if (startsWith(format, i, QLatin1String("ampm"))) {
                put(marker);
                i += 4;
            } else if (startsWith(format, i, QLatin1String("a/p"))) {
                put(marker);
                i += 3;
            } else {
                literal += c;
                ++i;
            }
            continue;
        }
        // The run counts the same letter in either case, so "Mmm" is one run of 3.
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c.toLower()) ++run;
        bool hour = false;
        switch (lc) {
            case 'y':
                put(run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
                break;
            case 'm':
                if (afterHour)
                    put(run == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
                else
                    put(QString(qMin<qsizetype>(run, 4), QLatin1Char('M')));
                break;
            case 'd':
                // Five d's give the short date format and six or more give the long one, each
                // expanded from the settings.
                if (run <= 4)
                    put(QString(run, QLatin1Char('d')));
                else
                    expand(run == 5 ? s.ShortDateFormat : s.LongDateFormat);
                break;
            case 'h':
                put(run == 1 ? QStringLiteral("h") : QStringLiteral("hh"));
                hour = true;
                break;
            case 'n':
                put(run == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
                break;
            case 's':
                put(run == 1 ? QStringLiteral("s") : QStringLiteral("ss"));
                break;
            case 'z':
                // Any run of z gives three-digit milliseconds.
                put(QStringLiteral("zzz"));
                break;
            case 't':
                expand(run == 1 ? s.ShortTimeFormat : s.LongTimeFormat);
                break;
            case 'c':
                expand(s.ShortDateFormat + QLatin1Char(' ') + s.LongTimeFormat);
                break;
            default:
                literal += format.mid(i, run);
                i += run;
                continue;  // literal text keeps what came before an hour
        }
        // Any specifier other than an hour clears afterHour, so in "h s m" the "m" is a month.
        afterHour = hour;
        i += run;
    }
    // Flushes the literal text left after the last specifier.
    out += qtLiteral(literal);
    return out;
}

}  // namespace

FormatSettings GetFormatSettings() {
    QReadLocker lock(&settingsLock);
    return settings();
}

void SetFormatSettings(const FormatSettings& value) {
    // Own storage: a format written as a literal in a module points into the module's code, and
    // the settings outlive every module.
    auto own = [](const QString& text) {
        return text.isEmpty() || text.data_ptr().isMutable()
                   ? text
                   : QString(text.constData(), text.size());
    };
    QWriteLocker lock(&settingsLock);
    settings() = FormatSettings{own(value.ShortDateFormat), own(value.LongDateFormat),
                                own(value.ShortTimeFormat), own(value.LongTimeFormat),
                                value.DateSeparator,        value.TimeSeparator};
}

void SetSysDateFormat() {
    SetFormatSettings({QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd"),
                       QStringLiteral("hh:nn:ss"), QStringLiteral("hh:nn:ss"), QLatin1Char('-'),
                       QLatin1Char(':')});
}

QString ToQtDateTimeFormat(const QString& format) {
    return convert(format, GetFormatSettings(), 0);
}

QString FormatDateTime(const QString& format, const QDateTime& value) {
    if (!value.isValid())
        return QString();
    // The C locale keeps month and weekday names the same whatever the system's locale is.
    return QLocale::c().toString(value, ToQtDateTimeFormat(format));
}

QString DateToStr(const QDate& value) {
    if (!value.isValid())
        return QString();
    return FormatDateTime(GetFormatSettings().ShortDateFormat, QDateTime(value, QTime(0, 0)));
}

QString TimeToStr(const QTime& value) {
    if (!value.isValid())
        return QString();
    return FormatDateTime(GetFormatSettings().LongTimeFormat,
                          QDateTime(QDate(1899, 12, 30), value));
}

QString DateTimeToStr(const QDateTime& value) {
    const FormatSettings s = GetFormatSettings();
    return FormatDateTime(s.ShortDateFormat + QLatin1Char(' ') + s.LongTimeFormat, value);
}

bool TryStrToDateTime(const QString& text, QDateTime* value) {
    const FormatSettings s = GetFormatSettings();
    const QString trimmed = text.trimmed();
    const QString date = ToQtDateTimeFormat(s.ShortDateFormat);
    // The longest format is tried first, so seconds are read when the text has them. fromString
    // must match the whole text, so a text with only a date fails the first two formats and is
    // read by the date alone, at midnight.
    for (const QString& format :
         {date + QLatin1Char(' ') + ToQtDateTimeFormat(s.LongTimeFormat),
          date + QLatin1Char(' ') + ToQtDateTimeFormat(s.ShortTimeFormat), date}) {
        const QDateTime parsed = QDateTime::fromString(trimmed, format);
        if (parsed.isValid()) {
            if (value)
                *value = parsed;
            return true;
        }
    }
    return false;
}

QDateTime StrToDateTime(const QString& text) {
    QDateTime value;
    if (!TryStrToDateTime(text, &value))
        throw EQBException(QStringLiteral("'%1' is not a valid date and time").arg(text),
                           QStringLiteral("EConvertError"));
    return value;
}

void PinProcessTimeZone() {
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // tzset makes the C library read TZ at once, before any thread asks for local time.
    tzset();
}
