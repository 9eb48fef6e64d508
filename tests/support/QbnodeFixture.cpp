/*
 * Runs a private server process for a test. The constructor picks three free local ports and
 * random keys. Start writes a settings file with those ports and one account into the temporary
 * folder dir_, launches the server and waits for it to print "ready", and Stop or Kill ends it.
 * Configure and NewConnection give a client the same ports, key and credentials that writeSettings
 * wrote. Query, Scalar and Exec open the server's SQLite file afresh for each call to seed or
 * check data beside the running server.
 */
#include "QbnodeFixture.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <csignal>

#include <sys/prctl.h>

#include "ServerSettings.h"
#include "SqlDialect.h"
#include "TUserConnection.h"

QbnodeFixture::QbnodeFixture() {
    pickPorts();
    // Made once per fixture, so a Restart writes the same key and password and clients configured
    // before it still match.
    transferKey_ = qbserver::RandomKey(22);
    password_ = qbserver::RandomKey(16);
}

QbnodeFixture::~QbnodeFixture() {
    Stop();
}

QList<int> QbnodeFixture::FreePorts(int count) {
    // Distinct free ports, held at once so they differ, below the ephemeral range: the system
    // hands ports of that range to outgoing connections (other tests' clients among them), which
    // could take a port between this probe and the server's listen.
    std::vector<std::unique_ptr<QTcpServer>> probes;
    QList<int> ports;
    while (ports.size() < count) {
        // bounded(12000) gives 0 to 11999, so ports run from 20000 to 31999. A port that cannot be
        // listened on is skipped and another one drawn. That includes a port drawn already, since
        // its probe still listens, which keeps the list distinct.
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        auto probe = std::make_unique<QTcpServer>();
        if (!probe->listen(QHostAddress::LocalHost, quint16(port)))
            continue;
        ports << port;
        probes.push_back(std::move(probe));
    }
    // The probes close here as the vector goes out of scope, which frees the ports for the server.
    return ports;
}

void QbnodeFixture::pickPorts() {
    const QList<int> ports = FreePorts(3);
    for (int i = 0; i < 3; ++i) ports_[i] = ports.at(i);
}

void QbnodeFixture::SetSetting(const QString& key, const QJsonValue& value) {
    extra_.insert(key, value);
}

QString QbnodeFixture::SettingsFile() const {
    return dir_.filePath(QStringLiteral("qbnode.json"));
}
QString QbnodeFixture::DatabaseFile() const {
    return dir_.filePath(QStringLiteral("rollcall.db"));
}
QString QbnodeFixture::ModuleFolder() const {
    return dir_.filePath(QStringLiteral("modules"));
}
QString QbnodeFixture::UpgradeFolder() const {
    return dir_.filePath(QStringLiteral("upgradefiles"));
}

QString QbnodeFixture::QbnodePath() const {
    const QString bin = qEnvironmentVariable("ROLLCALL_BIN_DIR");
    if (!bin.isEmpty())
        return QDir(bin).filePath(QStringLiteral("qbnode"));
    // Run by hand (a benchmark): the server built beside this program, in its own folder or in
    // the build's bin folder next to it.
    const QDir own(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {own.filePath(QStringLiteral("qbnode")), own.filePath(QStringLiteral("../bin/qbnode"))})
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    return QStringLiteral("./qbnode");
}

QString QbnodeFixture::ServerLog() const {
    QFile f(dir_.filePath(QStringLiteral("qbnode.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool QbnodeFixture::writeSettings() {
    qbserver::ServerSettings s;
    s.addressingPort = ports_[0];
    s.taskPort = ports_[1];
    s.msgPort = ports_[2];
    s.transferKey = transferKey_;
    // The cheapest hash keeps the many logins of a test run quick.
    static QString hash;
    static QString hashedFor;
    if (hashedFor != password_) {
        hash = qbserver::HashPassword(password_, true);
        hashedFor = password_;
    }
    s.accounts << qbserver::Account{UserId(), hash};
    QJsonObject o = s.ToJson();
    // Settings from SetSetting are applied after ToJson, so they override any key of the same
    // name.
    for (auto it = extra_.begin(); it != extra_.end(); ++it) o.insert(it.key(), it.value());
    QDir(dir_.path()).mkpath(QStringLiteral("modules"));
    QDir(dir_.path()).mkpath(QStringLiteral("upgradefiles"));
    QFile f(SettingsFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(QJsonDocument(o).toJson());
    return true;
}

bool QbnodeFixture::Start() {
    // A port taken by another test between the probe and the listen: the first start, whose
    // ports nobody uses yet, tries again on fresh ones; a restart keeps its ports.
    for (int attempt = 0;; ++attempt) {
        const bool first = !started_;
        if (startOnce()) {
            started_ = true;
            return true;
        }
        if (!first || attempt == 2 || !error_.contains(QStringLiteral("Address already in use")))
            return false;
        pickPorts();
    }
}

bool QbnodeFixture::startOnce() {
    // A live server counts as started, so Start writes no settings and keeps the process.
    if (IsRunning())
        return true;
    if (!dir_.isValid() || !writeSettings()) {
        error_ = QStringLiteral("cannot write the settings");
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(QbnodePath());
    QStringList args{QStringLiteral("--config"), SettingsFile()};
    if (seedDemo_)
        args << QStringLiteral("--seed-demo");
    process_->setArguments(args);
    // Standard error is appended across restarts to the log that ServerLog reads back for error
    // texts. Standard output stays piped for the ready check.
    process_->setStandardErrorFile(dir_.filePath(QStringLiteral("qbnode.log")), QIODevice::Append);
    // A test that aborts takes its server with it instead of leaving it serving on.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_->start();
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(QbnodePath(), process_->errorString());
        return false;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Reads standard output until it holds "ready", the process stops running, or 60 seconds pass.
    // The text accumulates, so a "ready" split across two reads is still found.
    while (!out.contains("ready") && t.elapsed() < 60000) {
        if (process_->state() != QProcess::Running)
            break;
        process_->waitForReadyRead(100);
        out += process_->readAllStandardOutput();
    }
    if (!out.contains("ready")) {
        error_ = QStringLiteral("qbnode did not start: %1").arg(ServerLog());
        // A server that never reported ready is killed, so a retry or a later Start launches a new
        // process.
        Kill();
        return false;
    }
    return true;
}

bool QbnodeFixture::IsRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

qint64 QbnodeFixture::Pid() const {
    return IsRunning() ? process_->processId() : 0;
}

bool QbnodeFixture::Stop() {
    if (!process_)
        return true;
    if (process_->state() == QProcess::Running) {
        ::kill(pid_t(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(10000))
            Kill();
    }
    // With process_ released, IsRunning is false and Pid answers 0. Stop answers true in every
    // case.
    process_.reset();
    return true;
}

void QbnodeFixture::Kill() {
    if (!process_)
        return;
    if (process_->state() == QProcess::Running) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

bool QbnodeFixture::Restart() {
    Stop();
    return Start();
}

void QbnodeFixture::Configure(TUserConnection* c) const {
    c->TransferKey = transferKey_;
    // The one server fills both the root and the user node, so the same node id and address go
    // into both.
    c->RootNodeId = NodeId();
    c->RootNodeAddress = Address();
    c->RootNodeAddressingPort = Port();
    c->UserNodeId = NodeId();
    c->UserNodeAddress = Address();
    c->UserNodeMsgPort = MsgPort();
    c->UserNodeTaskPort = TaskPort();
    c->UserId = UserId();
    c->UserPassword = password_;
}

std::unique_ptr<TUserConnection> QbnodeFixture::NewConnection(bool connect) const {
    auto c = std::make_unique<TUserConnection>();
    Configure(c.get());
    if (connect)
        c->Connect();
    return c;
}

namespace {
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& file) {
        // Opened read-write without the create flag, so a missing file is not made and the later
        // prepare fails. The busy timeout lets a call wait up to 5 seconds while the server holds
        // a lock.
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        qbsql::RegisterDialect(db, nullptr);
    }
    ~Db() { sqlite3_close(db); }
};

sqlite3_stmt* prepare(sqlite3* db, const QString& sql, const QVariantList& params) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        qWarning("fixture query failed: %s", sqlite3_errmsg(db));
        return nullptr;
    }
    // Binds by position from 1: null binds NULL, QByteArray a blob, Int, LongLong and Bool an
    // integer (true as 1), Double a real, and any other type its text form.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        if (v.isNull())
            sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b ends with
            // this block.
            sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                   v.typeId() == QMetaType::Bool)
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, i + 1, v.toDouble());
        else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
    return st;
}
}  // namespace

QList<QVariantList> QbnodeFixture::Query(const QString& sql, const QVariantList& params) const {
    Db d(DatabaseFile());
    QList<QVariantList> rows;
    sqlite3_stmt* st = prepare(d.db, sql, params);
    if (!st)
        return rows;
    // Stops at the first result other than SQLITE_ROW, so an error part-way answers the rows read
    // so far.
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row << qint64(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    row << sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                    break;
                case SQLITE_BLOB:
                    row << QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                      sqlite3_column_bytes(st, c));
                    break;
                default:
                    row << QVariant();
            }
        }
        rows << row;
    }
    sqlite3_finalize(st);
    return rows;
}

QVariant QbnodeFixture::Scalar(const QString& sql, const QVariantList& params) const {
    const QList<QVariantList> rows = Query(sql, params);
    // The first column of the first row, or an invalid QVariant when the query fails or returns no
    // row.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

bool QbnodeFixture::Exec(const QString& sql, const QVariantList& params) const {
    Db d(DatabaseFile());
    sqlite3_stmt* st = prepare(d.db, sql, params);
    if (!st)
        return false;
    // Only one step runs, so a statement that yields rows counts as success after its first row.
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        qWarning("fixture exec failed: %s", sqlite3_errmsg(d.db));
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}
