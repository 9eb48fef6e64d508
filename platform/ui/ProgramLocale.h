#pragma once
// The program speaks Chinese: its own texts, Qt's translated ones (TApplication), and the dates
// Qt's own widgets show (the calendar of a date picker, the modified dates in a file dialog).
// Dates the program stores, sends or logs never follow the locale: they are written in fixed
// formats (FormatSettings, or QDateTime::toString with a format, which Qt formats in the C
// locale whatever the default).
#include "RcuiExport.h"

// Makes Chinese (China) the default locale, and has every file dialog drawn by Qt itself show
// its modified dates in it: Qt's file model writes them in the system locale, whose English
// dates do not fit the column. Call it before the first window is made; calling it again
// changes nothing.
RCUI_API void UseChineseLocale();
