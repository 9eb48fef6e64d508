/*
 * Creates files only with open and O_CREAT|O_EXCL|O_NOFOLLOW, so anything already under the name
 * is reported as taken rather than opened. WriteNewFile is the building block. ReplaceFile uses it
 * to write a randomly named hidden sibling, then renames that sibling over the target. reason
 * turns an errno value, and FileErrorReason a QFileDevice's state, into Chinese text for a box.
 */
#include "NewFile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

// Why a file could not be written, in Chinese for a box: the error numbers a write into a folder
// meets by name, any other by its number.
QString reason(int error) {
    static const struct {
        int code;
        const char* text;
    } known[] = {{ENOTDIR, "路径中有一个文件占用了文件夹的名字"},
                 {EISDIR, "已有一个同名的文件夹"},
                 {EACCES, "没有写入权限"},
                 {EPERM, "没有写入权限"},
                 {EROFS, "所在的磁盘只能读取"},
                 {ENOSPC, "磁盘空间不足"},
                 {EDQUOT, "超出了磁盘配额"},
                 {ENOENT, "文件夹不存在"},
                 {ENAMETOOLONG, "路径太长"},
                 {EIO, "磁盘读写出错"}};
    for (const auto& k : known)
        if (error == k.code)
            return QString::fromUtf8(k.text);
    // Any error number not in the table is shown by its number.
    return QStringLiteral("系统拒绝写入（错误号 %1）").arg(error);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A write cut short by a signal is retried; a zero-length write counts as failure, so the
        // loop cannot spin without progress.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

NewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return NewFileResult::NameTaken;
        *error = reason(errno);
        return NewFileResult::Failed;
    }
    const bool written = writeAll(fd, bytes);
    // Saved before close, because close may overwrite errno; a failed write is then reported by
    // its own cause.
    const int writeErrno = errno;
    if (::close(fd) == 0 && written)
        return NewFileResult::Written;
    *error = reason(written ? errno : writeErrno);
    ::unlink(name.constData());
    return NewFileResult::Failed;
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString part = target.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        switch (WriteNewFile(part, bytes, error)) {
            case NewFileResult::NameTaken:
                // The random name was in use: another name is tried, up to 100 times.
                continue;
            case NewFileResult::Failed:
                return false;
            case NewFileResult::Written:
                break;
        }
        const QByteArray from = QFile::encodeName(part);
        // rename replaces the directory entry itself, so a symbolic link under the name is
        // replaced rather than followed.
        if (std::rename(from.constData(), QFile::encodeName(path).constData()) == 0)
            return true;
        *error = reason(errno);
        ::unlink(from.constData());
        return false;
    }
    *error = QStringLiteral("no free name for a new file beside it");
    return false;
}

QString FileErrorReason(const QFileDevice& file, bool writing) {
    // Errors that Qt recorded on the device come first; any other case means the file did not
    // open, so the file system is inspected instead.
    switch (file.error()) {
        case QFileDevice::ReadError:
            return QStringLiteral("读取时出错，文件可能已损坏或正被改动");
        case QFileDevice::WriteError:
        case QFileDevice::ResourceError:
            return QStringLiteral("写入时出错，磁盘可能已满");
        case QFileDevice::PermissionsError:
            return QStringLiteral("没有访问这个文件的权限");
        default:
            break;
    }
    // It did not open: what the folder shows.
    const QFileInfo info(file.fileName());
    if (info.isDir())
        return QStringLiteral("这是一个文件夹，不是文件");
    if (!info.dir().exists())
        return QStringLiteral("文件所在的文件夹不存在");
    if (!info.exists()) {
        if (!writing)
            return QStringLiteral("文件不存在");
        // Whether a new file can be created depends on the folder's write permission, not the
        // missing file's.
        if (!QFileInfo(info.absolutePath()).isWritable())
            return QStringLiteral("没有在这个文件夹中创建文件的权限");
        return QStringLiteral("系统无法创建这个文件");
    }
    if (writing ? !info.isWritable() : !info.isReadable())
        return writing ? QStringLiteral("没有写这个文件的权限")
                       : QStringLiteral("没有读取这个文件的权限");
    return QStringLiteral("系统无法打开这个文件");
}
