#pragma once
// Where "打 印" sends the badge. The environment variable ROLLCALL_BADGE_PDF_DIR names a folder:
// when it is set (not blank), every badge printed becomes one PDF file there instead of going to
// the default printer. The route for machines without a printer, and the one the tests take.
#include <QDateTime>
#include <QString>

namespace Badges {

// The folder, or empty when badges go to the printer.
QString BadgePdfFolder();

// A name for a new badge file in the folder: the attendee number with every character that
// could leave the folder or upset a file system replaced by "_", then the time, then ".pdf"; a
// counter is added while a file of that name exists.
QString NewBadgePdfPath(const QString& folder, const QString& cardId, const QDateTime& when);

}  // namespace Badges
