#include "BadgePdfFolder.h"

#include <QDir>

#include "NewFile.h"

namespace Badges {

namespace {

QString badgeStem(const QString& cardId, const QDateTime& when) {
    QString stem;
    for (const QChar c : cardId.trimmed().left(40))
        stem += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    if (stem.isEmpty())
        stem = QStringLiteral("badge");
    return stem + when.toString(QStringLiteral("_yyyyMMdd-hhmmss"));
}

}  // namespace

QString BadgePdfFolder() {
    return qEnvironmentVariable("ROLLCALL_BADGE_PDF_DIR").trimmed();
}

bool SaveNewBadgePdf(const QString& folder, const QString& cardId, const QDateTime& when,
                     const QByteArray& pdf, QString* file, QString* error) {
    const QString stem = badgeStem(cardId, when);
    const QDir dir(folder);
    *file = dir.filePath(stem + QStringLiteral(".pdf"));
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder cannot be made");
        return false;
    }
    for (int n = 2;; ++n) {
        const NewFileResult result = WriteNewFile(*file, pdf, error);
        if (result == NewFileResult::NameTaken && n < 10000) {
            *file = dir.filePath(stem + QStringLiteral("_%1.pdf").arg(n));
            continue;
        }
        if (result == NewFileResult::NameTaken)
            *error = QStringLiteral("File exists");
        return result == NewFileResult::Written;
    }
}

}  // namespace Badges
