#pragma once
// Where "打 印" sends the badge. The environment variable ROLLCALL_BADGE_PDF_DIR names a folder:
// when it is set (not blank), every badge printed becomes one PDF file there instead of going to
// the default printer. The route for machines without a printer, and the one the tests take.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Badges {

// The folder, or empty when badges go to the printer.
QString BadgePdfFolder();

// Writes the PDF as a new file in the folder, made when missing. The name is the attendee number
// with every character that could leave the folder or upset a file system replaced by "_", then
// the time, then ".pdf"; a counter is added while a name is taken. A name is taken by anything
// under it, a symbolic link included, dangling or not: the file is created exclusively and never
// through a link, so a badge neither leaves the folder nor overwrites anything. file receives
// the path written, or the one that failed; error the reason.
bool SaveNewBadgePdf(const QString& folder, const QString& cardId, const QDateTime& when,
                     const QByteArray& pdf, QString* file, QString* error);

}  // namespace Badges
