#pragma once
// What a process (a qbnode a test started) has used, read from /proc.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The peak resident memory of a process, in bytes; -1 when it cannot be read.
inline qint64 PeakMemory(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The resident memory of a process now, in bytes; -1 when it cannot be read.
inline qint64 ResidentMemory(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts the process's peak resident memory afresh from what it holds now, so that PeakMemory
// then tells the peak of what follows; false when it cannot be done.
inline bool ResetPeakMemory(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The processor time a process has used so far, in seconds; -1 when it cannot be read.
inline double CpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields behind the command's name, which may hold blanks: state, ppid, ...; user and
    // system time are the 12th and 13th of them.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}
