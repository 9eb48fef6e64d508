/*
 * Takes the badge output folder from the environment and writes each badge PDF there under a new
 * name. The name is the cleaned card number plus a timestamp. While WriteNewFile reports the name
 * taken, it retries with numbered suffixes.
 */
#include "BadgePdfFolder.h"

#include <QDir>

#include "NewFile.h"

namespace Badges {

namespace {

// At most 40 characters of the trimmed number are kept, and anything but a letter, a digit or '-'
// becomes '_': "A/1 b" gives "A_1_b".
QString badgeStem(const QString& cardId, const QDateTime& when) {
    QString stem;
    for (const QChar c : cardId.trimmed().left(40))
        stem += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    // A blank number, or an empty one, gives the stem "badge".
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
    // file already holds the intended path here, so the caller's message names it even when the
    // folder cannot be made.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("无法创建这个文件夹：路径中有同名的文件，或没有创建文件夹的权限");
        return false;
    }
    // Tries the plain name, then _2 through _9999. Only NameTaken moves on; any other failure
    // returns false with WriteNewFile's reason in error.
    for (int n = 2;; ++n) {
        const NewFileResult result = WriteNewFile(*file, pdf, error);
        if (result == NewFileResult::NameTaken && n < 10000) {
            *file = dir.filePath(stem + QStringLiteral("_%1.pdf").arg(n));
            continue;
        }
        if (result == NewFileResult::NameTaken)
            *error = QStringLiteral("文件夹中这位学员的学员证文件已有一万个，请先清理文件夹");
        return result == NewFileResult::Written;
    }
}

}  // namespace Badges
