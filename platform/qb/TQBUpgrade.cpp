/*
 * Fetches the update description with QbFetchFile and reports its entries through OnCheckModule,
 * then replaces the running program by means of a shell script that outlives the process.
 * PrepareRestart writes that script and remembers which file it installs. ReplaceSelf reuses the
 * script only for that same file, otherwise writes it anew, then starts it detached and, when
 * TerminateApplication is set, quits the application. lastError_ holds the reason for each false
 * answer and is cleared after StartUpgrade or ReplaceSelf succeeds.
 */
#include "TQBUpgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cerrno>
#include <cstring>

#include "QbRoutines.h"
#include "TFileTransfer.h"

TQBUpgrade::TQBUpgrade(QObject* parent) : QObject(parent) {}

bool TQBUpgrade::StartUpgrade() {
    QByteArray text;
    if (!QbFetchFile(UserConn, TargetNodeId, ConfigFile, TaskTimeout, 1 << 20, &text, &lastError_))
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    if (!doc.isObject() || !doc.object().value(QLatin1String("ModuleList")).isArray()) {
        lastError_ = QStringLiteral("%1 is not an update description").arg(ConfigFile);
        return false;
    }
    const QJsonArray list = doc.object().value(QLatin1String("ModuleList")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject e = v.toObject();
        // Numeric JSON values are reported as text: a FileVersion of 3 becomes "3" and 2.5 becomes
        // "2.5". A missing key or any other type gives empty text.
        auto text = [&](const char* key) {
            const QJsonValue x = e.value(QLatin1String(key));
            return x.isDouble() ? QString::number(x.toDouble()) : x.toString();
        };
        emit OnCheckModule(this, text("FileType"), text("FileName"), text("FileVersion"));
    }
    lastError_.clear();
    return true;
}

namespace {
// A text as one single-quoted shell word.
QString shellWord(const QString& s) {
    // Each quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(s).replace(u'\'', QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}
}  // namespace

bool TQBUpgrade::PrepareRestart(const QString& newFile) {
    restartScript_.clear();
    preparedFor_.clear();
    const QString program =
        ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile;
    if (!QFile::exists(newFile) || program.isEmpty()) {
        lastError_ = QStringLiteral("nothing to replace the program with");
        return false;
    }
    const QString folder = GetWinTempDir();
    if (folder.isEmpty()) {
        lastError_ = QStringLiteral("no private temporary folder can be made");
        return false;
    }
    const QString script = folder + QStringLiteral("qbapp_restart.sh");
    // A pid of 0 ends the script's wait loop at once, because its first test needs a pid above 0.
    const qint64 pid = TerminateApplication ? QCoreApplication::applicationPid() : 0;
    const QString body =
        QStringLiteral(
            "#!/bin/sh\n"
            "# Replaces the program with its downloaded update and starts it again.\n"
            "pid=%1\n"
            "prog=%2\n"
            "new=%3\n"
            "i=0\n"
            "while [ \"$pid\" -gt 0 ] && kill -0 \"$pid\" 2>/dev/null && [ $i -lt 300 ]; do sleep "
            "0.1; i=$((i+1)); done\n"
            "i=0\n"
            "while [ -e \"$prog\" ]; do rm -f \"$prog\" 2>/dev/null || sleep 0.2; i=$((i+1)); [ $i "
            "-lt 100 ] || exit 1; done\n"
            "cp \"$new\" \"$prog\" && chmod 755 \"$prog\" && rm -f \"$new\" || exit 1\n"
            "cd \"$(dirname \"$prog\")\" && nohup \"$prog\" >/dev/null 2>&1 &\n"
            "rm -f \"$0\"\n")
            .arg(pid)
            .arg(shellWord(program), shellWord(newFile));
    // A new file every time: whatever lies at the name (a link included) is removed, never
    // followed or appended to.
    const QByteArray path = QFile::encodeName(script);
    ::unlink(path.constData());
    // With O_EXCL and O_NOFOLLOW, the open fails if anything appeared at the name after the
    // unlink, rather than writing through it; mode 0700 lets only the owner run the script.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    const QByteArray bytes = body.toUtf8();
    const bool written =
        fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        lastError_ = QStringLiteral("cannot write %1: %2")
                         .arg(script, QString::fromLocal8Bit(std::strerror(error)));
        // A file is removed only when this call created it and the write fell short.
        if (fd >= 0)
            ::unlink(path.constData());
        return false;
    }
    restartScript_ = script;
    preparedFor_ = newFile;
    return true;
}

bool TQBUpgrade::ReplaceSelf(const QString& newFile) {
    // The prepared script is reused only when it was written for this same file; otherwise a new
    // one is written first.
    if ((preparedFor_ != newFile || restartScript_.isEmpty()) && !PrepareRestart(newFile))
        return false;
    const QString script = restartScript_;
    // Cleared before the start, because the script deletes itself and a second ReplaceSelf must
    // write a fresh one.
    preparedFor_.clear();
    emit BeforeRestart(this);
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {script})) {
        lastError_ = QStringLiteral("cannot start %1").arg(script);
        return false;
    }
    // With TerminateApplication off, the script was written with pid 0, so it does not wait for
    // this process.
    if (TerminateApplication)
        QCoreApplication::quit();
    lastError_.clear();
    return true;
}
