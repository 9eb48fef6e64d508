#pragma once
// A client set up in a temporary folder for the start-up tests: a program file with a version
// marker, its "modules" folder, the parameter file and account key for a QbnodeFixture, and the
// module list and files on that server. The hidden form runs in the test's process; the
// program binary can be run from the same folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "ParamFile.h"
#include "QBSysLog.h"
#include "QbnodeFixture.h"

namespace startup {

// A file that GetFileVersion reads as `version`, with some payload before the marker.
inline QByteArray MarkerFile(const QString& version, const QByteArray& payload = "payload") {
    QByteArray tag(1, '\0');
    tag += "RCFILEVER\x01";
    return payload + tag + version.toLatin1() + QByteArray(1, '\0');
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString FixtureDir() {
    return QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR"))
        .filePath(QStringLiteral("../tests/rollcall/fixtures"));
}

// One row of the server's module list.
inline QJsonObject Row(const QString& name, int type,
                       const QString& version = QStringLiteral("auto")) {
    return QJsonObject{{QStringLiteral("ModuleFileName"), name},
                       {QStringLiteral("ModuleType"), type},
                       {QStringLiteral("ModuleVersion"), version}};
}

class Client {
public:
    explicit Client(const QString& programName = QStringLiteral("rollcall")) {
        app = dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
        QDir().mkpath(app + QStringLiteral("modules"));
        program = app + programName;
        WriteFile(program, MarkerFile(QStringLiteral("1.0.0.1")));
    }

    QString Modules() const { return app + QStringLiteral("modules/"); }
    QString ParamFile() const { return ParamFileOf(program); }
    QString KeyFile() const { return AccountKeyFileOf(ParamFile()); }

    // The shipped parameter editor beside the program.
    bool InstallConfig() const {
        return QFile::copy(QDir(qEnvironmentVariable("ROLLCALL_BIN_DIR"))
                               .filePath(QStringLiteral("modules/config.dll")),
                           Modules() + QStringLiteral("config.dll"));
    }
    // A fixture module beside the program, under another name when given.
    bool InstallLocal(const QString& fixture, QString as = QString()) const {
        if (as.isEmpty())
            as = fixture;
        QFile::remove(Modules() + as);
        return QFile::copy(QDir(FixtureDir()).filePath(fixture), Modules() + as);
    }

    // Settings pointing at the server, or at a port where nobody listens.
    TConnectionSettings SettingsFor(const QbnodeFixture& server,
                                    const QString& list = QStringLiteral("rollcall")) const {
        TConnectionSettings s;
        s.ModuleConfigFile = list;
        s.TransferKey = server.TransferKey();
        s.RootNodeAddress = server.Address();
        s.RootNodeAddressingPort = server.Port();
        s.UserNodeAddress = server.Address();
        s.UserNodeMsgPort = server.MsgPort();
        s.UserNodeTaskPort = server.TaskPort();
        s.UserId = server.UserId();
        s.UserPassword = server.Password();
        return s;
    }
    bool WriteParams(const TConnectionSettings& s) const {
        const QString key = NewAccountKey();
        QString error;
        return WriteAccountKey(KeyFile(), key, &error) &&
               WriteParamFile(ParamFile(), s, key, &error);
    }

    // The log files of the folder, oldest first.
    QStringList LogFiles() const {
        return QDir(app + QStringLiteral("logs"))
            .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }
    // The texts of the newest log file, stamps checked and cut off.
    QStringList LogLines() const {
        const QStringList files = LogFiles();
        if (files.isEmpty())
            return {};
        const QByteArray content = ReadFile(app + QStringLiteral("logs/") + files.last());
        QStringList texts;
        const QList<QByteArray> lines = content.split('\n');
        for (const QByteArray& raw : lines) {
            if (raw.isEmpty())
                continue;
            QByteArray line = raw;
            if (line.endsWith('\r'))
                line.chop(1);
            texts << QString::fromUtf8(line.mid(24));
            stampsOk = stampsOk && QString::fromUtf8(line.left(24)).contains(stampPattern());
        }
        return texts;
    }
    static QRegularExpression stampPattern() {
        return QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3} $"));
    }

    QTemporaryDir dir;
    QString app;
    QString program;
    mutable bool stampsOk = true;
};

// The server's side: module files, update files and the module list "rollcall".
struct Server {
    QbnodeFixture node;
    QJsonArray rows;

    bool Serve(const QString& fixture, const QString& as) const {
        const QString target = QDir(node.ModuleFolder()).filePath(as);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        return QFile::copy(QDir(FixtureDir()).filePath(fixture), target);
    }
    bool ServeBytes(const QString& as, const QByteArray& bytes) const {
        return WriteFile(QDir(node.ModuleFolder()).filePath(as), bytes);
    }
    bool Start() {
        node.SetSetting(QStringLiteral("ModuleLists"),
                        QJsonObject{{QStringLiteral("rollcall"), rows}});
        return node.Start();
    }
};

}  // namespace startup
