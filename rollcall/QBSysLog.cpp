/*
 * The buffered log writer: AddLog from any thread appends an entry to an in-memory buffer under
 * lock_, and the writer's own thread wakes on a deadline to flush that buffer to the file. A
 * second mutex, waitLock_, guards only stopping_ and the condition wait, so a flush never blocks
 * Stop and Stop never blocks an entry. The destructor stops and joins the thread before the final
 * Flush, so the last write cannot overlap a flush in run. TrimLogFiles works apart from the writer
 * and deletes the older log files of a folder.
 */
#include "QBSysLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <algorithm>

#include "QBException.h"

TSysLog::TSysLog(const QString& folder, int flushIntervalMs) : flushIntervalMs_(flushIntervalMs) {
    fileName_ = folder + LogFileName(QDateTime::currentDateTime());
    QFile file(fileName_);
    // Truncate makes the empty file here, so a folder that cannot be written fails in the
    // constructor rather than unnoticed at the first flush; a second writer started within the
    // same second gets the same name and empties the first one's file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOSError(QStringLiteral("%1: %2").arg(fileName_, file.errorString()));
    file.close();
    // The thread starts only after fileName_ is set, because run's flushes read it.
    start();
}

TSysLog::~TSysLog() {
    Stop();
    wait();
    try {
        // A destructor must not throw, so a failing last Flush is swallowed.
        Flush();
    } catch (...) {
    }
}

QString TSysLog::LogFileName(const QDateTime& time) {
    return time.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".log");
}

QString TSysLog::Stamp(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss zzz "));
}

void TSysLog::AddLog(const QString& text) {
    const QByteArray stamp = Stamp(QDateTime::currentDateTime()).toUtf8();
    const QByteArray bytes = text.toUtf8();
    append(stamp, bytes.constData(), bytes.size());
}

void TSysLog::AddLog(const char* bytes, qsizetype count) {
    const QByteArray stamp = Stamp(QDateTime::currentDateTime()).toUtf8();
    // A null pointer or a negative count still adds an entry, holding only the stamp and the line
    // end.
    append(stamp, bytes, bytes ? std::max<qsizetype>(count, 0) : 0);
}

void TSysLog::append(const QByteArray& stamp, const char* bytes, qsizetype count) {
    // Flush takes the same lock, so each entry lands whole in either the buffer being written or
    // the next one.
    QMutexLocker locker(&lock_);
    try {
        buffer_.append(stamp);
        buffer_.append(bytes, count);
        buffer_.append(lineEnd_);
    } catch (...) {
        // Out of memory: the entry is lost, the program goes on.
    }
}

void TSysLog::Flush() {
    QMutexLocker locker(&lock_);
    if (buffer_.isEmpty())
        return;
    QFile file(fileName_);
    // The file is opened for appending at each flush and is not held open in between.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(buffer_);
        file.close();
    }
    // Cleared even when the open failed, so an unwritable file cannot make the buffer grow without
    // end.
    buffer_.clear();
}

void TSysLog::Stop() {
    QMutexLocker locker(&waitLock_);
    // Set under waitLock_, so the thread cannot test stopping_ and go to sleep between this store
    // and wakeAll, which would hold the stop back until the deadline.
    stopping_ = true;
    wake_.wakeAll();
}

void TSysLog::run() {
    QDeadlineTimer nextFlush(flushIntervalMs_);
    for (;;) {
        {
            QMutexLocker locker(&waitLock_);
            // A wake-up before the time without a stop waits on for the rest of it.
            while (!stopping_ && !nextFlush.hasExpired()) wake_.wait(&waitLock_, nextFlush);
            // On a stop the thread returns without a flush; what is left is written by the
            // destructor.
            if (stopping_)
                return;
        }
        try {
            // Runs outside waitLock_, so a slow disk write does not block Stop.
            Flush();
        } catch (...) {
        }
        // The interval counts from the end of each flush: a flush taking 1 s puts the next one 21
        // s after the previous one began.
        nextFlush.setRemainingTime(flushIntervalMs_);
    }
}

int TrimLogFiles(const QString& folder, int keep) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    std::vector<QByteArray> sorted;
    sorted.reserve(size_t(names.size()));
    // The names are compared as file-system bytes, not as QString text; "240101120000.log" sorts
    // above "231231235959.log", so with keep 30 the indexes 30 onward are deleted, and a negative
    // keep deletes all.
    for (const QString& name : names) sorted.push_back(QFile::encodeName(name));
    std::sort(sorted.begin(), sorted.end(),
              [](const QByteArray& a, const QByteArray& b) { return a > b; });
    int deleted = 0;
    for (size_t i = size_t(std::max(keep, 0)); i < sorted.size(); ++i)
        if (QFile::remove(dir.filePath(QFile::decodeName(sorted[i]))))
            ++deleted;
    return deleted;
}
