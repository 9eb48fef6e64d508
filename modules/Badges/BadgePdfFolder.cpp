#include "BadgePdfFolder.h"

#include <QDir>
#include <QFileInfo>

namespace Badges {

QString BadgePdfFolder() {
    return qEnvironmentVariable("ROLLCALL_BADGE_PDF_DIR").trimmed();
}

QString NewBadgePdfPath(const QString& folder, const QString& cardId, const QDateTime& when) {
    QString stem;
    for (const QChar c : cardId.trimmed().left(40))
        stem += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    if (stem.isEmpty())
        stem = QStringLiteral("badge");
    stem += when.toString(QStringLiteral("_yyyyMMdd-hhmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + QStringLiteral("_%1.pdf").arg(n));
    return path;
}

}  // namespace Badges
