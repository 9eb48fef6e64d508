#include "BadgePdfFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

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

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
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
        const QByteArray name = QFile::encodeName(*file);
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST && n < 10000) {
            *file = dir.filePath(stem + QStringLiteral("_%1.pdf").arg(n));
            continue;
        }
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const bool written = writeAll(fd, pdf);
        const int savedErrno = errno;
        if (::close(fd) == 0 && written)
            return true;
        *error = QString::fromLocal8Bit(std::strerror(written ? errno : savedErrno));
        ::unlink(name.constData());
        return false;
    }
}

}  // namespace Badges
