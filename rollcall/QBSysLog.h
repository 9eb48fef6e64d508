#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// The client log: one file per start in the program's "logs" folder, named by the start time.
// Entries are collected in memory and written by the writer's own thread every 20 seconds and
// once more when the writer is destroyed, so adding an entry never waits for the disk.
//
// The thread sleeps on a condition between flushes, so an idle log costs no wake-ups.
//
// Stopping: Stop(), wait(), then destroy the writer (the destructor writes what is left). The
// owner forgets it afterwards; later entries have nowhere to go.
class TSysLog : public QThread {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 20000;

    // Makes the file (empty; an existing file of the same name is emptied) and starts the
    // thread. folder ends with "/". Throws EOSError when the file cannot be made, so that the
    // program does not run on without a log.
    explicit TSysLog(const QString& folder, int flushIntervalMs = kFlushIntervalMs);
    ~TSysLog() override;  // stops the thread if still running, then writes the rest

    // Adds one entry: the stamp of the current time, the text and CR LF. The stamp is taken
    // before the lock, so entries keep the order in which they took the lock.
    void AddLog(const QString& text);
    void AddLog(const char* bytes, qsizetype count);
    // Appends the buffer to the file and empties it; the entries are dropped when the file
    // cannot be opened.
    void Flush();
    // Asks the thread to end now, without waiting for the next flush.
    void Stop();

    QString FileName() const { return fileName_; }

    // "yymmddhhnnss.log" and "YYYY-MM-DD hh:mm:ss zzz " for the given local time.
    static QString LogFileName(const QDateTime& time);
    static QString Stamp(const QDateTime& time);

protected:
    void run() override;

private:
    void append(const QByteArray& stamp, const char* bytes, qsizetype count);

    QString fileName_;
    const QByteArray lineEnd_ = QByteArrayLiteral("\r\n");
    const int flushIntervalMs_;
    QMutex lock_;
    QByteArray buffer_;
    // Guards stopping_; the thread waits on wake_ until the next flush is due or Stop().
    QMutex waitLock_;
    QWaitCondition wake_;
    bool stopping_ = false;
};

// Keeps the `keep` newest log files ("*.log", ordinary files only) of the folder: the names are
// sorted byte-wise, highest first, and every file from the (keep+1)th name on is deleted. Names
// of the log's own pattern sort by time; any other name takes part in the sort all the same.
// Answers the number of files deleted.
int TrimLogFiles(const QString& folder, int keep = 30);
