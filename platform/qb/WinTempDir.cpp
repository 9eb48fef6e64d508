#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cerrno>
#include <cstdlib>

#include "QbRoutines.h"

namespace {

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QMutex fallbackLock;
QByteArray fallback;  // this process's own folder when the user's folder is taken

}  // namespace

// The shared temporary folder is open to every user: a file or link planted there under a name
// the program writes would be written through or block it. The program's temporary files live
// in a folder of the user's own instead, made with mode 0700 and checked before every use.
QString GetWinTempDir() {
    const QByteArray base = QFile::encodeName(QDir::tempPath());
    const QByteArray folder = base + "/rollcall-" + QByteArray::number(::geteuid());
    if ((::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(folder))
        return QFile::decodeName(folder) + QLatin1Char('/');

    // Somebody else holds the name, or it is not private: a fresh folder for this process.
    QMutexLocker locker(&fallbackLock);
    if (!fallback.startsWith(folder + "-") || !isPrivateFolder(fallback)) {
        QByteArray pattern = folder + "-XXXXXX";
        fallback = ::mkdtemp(pattern.data()) ? pattern : QByteArray();
    }
    return fallback.isEmpty() ? QString() : QFile::decodeName(fallback) + QLatin1Char('/');
}
