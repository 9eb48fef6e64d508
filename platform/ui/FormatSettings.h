#pragma once
#include <QChar>
#include <QDateTime>
#include <QString>

#include "RcuiExport.h"

// The process-wide date and time formats that the program and every module use to turn dates
// and times into text and back. Formats are written in the class library's notation:
//   y yy yyyy  year            m mm     month (minutes right after an hour)   mmm mmmm  month name
//   d dd       day             ddd dddd weekday name    ddddd / dddddd  short / long date format
//   h hh       hour (0-23)     n nn     minutes         s ss     seconds      z zzz  milliseconds
//   t / tt     short / long time format                 c        short date and long time format
//   am/pm a/p ampm             12-hour clock marker     /  :     date / time separator
//   'text' "text"              literal text; any other character is literal too
// Letters are case-insensitive ("YYYY-MM-DD hh:mm:ss" is the same as "yyyy-mm-dd hh:nn:ss").
// Names of months and weekdays are the C locale's.
struct FormatSettings {
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QChar DateSeparator;
    QChar TimeSeparator;
};

// Until SetSysDateFormat runs, the settings are the Chinese regional defaults: "yyyy/m/d",
// "yyyy'年'm'月'd'日'", "h:nn", "h:nn:ss", "/" and ":".
RCUI_API FormatSettings GetFormatSettings();
RCUI_API void SetFormatSettings(const FormatSettings& settings);

// Forces the formats the main window relies on: "yyyy-MM-dd" for both date formats,
// "hh:nn:ss" for both time formats, "-" and ":" as separators.
RCUI_API void SetSysDateFormat();

// The Qt format (QDateTime::toString / fromString, QDateTimeEdit) for a format in the class
// library's notation, with separators and the t, tt, c, ddddd, dddddd formats taken from the
// current settings.
RCUI_API QString ToQtDateTimeFormat(const QString& format);

// Formatting with the current settings; an invalid value gives the empty text.
RCUI_API QString FormatDateTime(const QString& format, const QDateTime& value);
RCUI_API QString DateToStr(const QDate& value);          // short date format
RCUI_API QString TimeToStr(const QTime& value);          // long time format
RCUI_API QString DateTimeToStr(const QDateTime& value);  // short date, blank, long time

// Reading a date and time typed in the current formats: short date and long time, short date
// and short time, or the short date alone (midnight). Blanks around the text are ignored.
RCUI_API bool TryStrToDateTime(const QString& text, QDateTime* value);
// As TryStrToDateTime; raises EQBException of class "EConvertError" with the text
// "'<text>' is not a valid date and time" when the text does not parse.
RCUI_API QDateTime StrToDateTime(const QString& text);

// Names the local time zone once for the whole process (TZ=":/etc/localtime" unless TZ is set),
// as qbnode does: without it every local-time conversion of a date-time (each check-in time of a
// list) reads /etc/localtime again. Call it first in main, before any thread starts.
RCUI_API void PinProcessTimeZone();
