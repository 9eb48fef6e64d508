#include "QbnodeMain.h"

#include <malloc.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "QbServer.h"
#include "ServerDatabase.h"
#include "ServerSettings.h"
#include "ServerSide.h"
#include "SqlFile.h"

namespace qbserver {
namespace {
QbServer* g_server = nullptr;
void onSignal(int) {
    if (g_server)
        g_server->Stop();
}

int usage() {
    std::fputs(
        "usage: qbnode --init <dir> [--user <id>]\n"
        "       qbnode --config <file> [--seed-demo]   (serves; --seed-demo fills an empty "
        "register first)\n"
        "       qbnode --hash-password   (reads a password line from stdin)\n"
        "       qbnode --sql <file> [<dir>]   (runs the file's statements on the register of "
        "<dir>/qbnode.json, all or none)\n",
        stderr);
    return 2;
}

QString argAfter(const QStringList& args, const QString& name) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}
}  // namespace

int QbnodeMain(int argc, char** argv, const ServerSide& side) {
    // Answers of a megabyte or more are built for every list read: keep such buffers in the heap
    // instead of mapping, faulting in and unmapping them on each request.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Sessions run side by side, each on its own connection: SQLite's allocation statistics
    // would make every allocation of every session take one process-wide lock.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Without TZ every local-time conversion stats /etc/localtime again; the zone is the same.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool seed = args.contains(QLatin1String("--seed-demo"));
    if (seed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Painting the demo pictures needs the GUI application; serving needs only the core one.
    std::unique_ptr<QCoreApplication> app(seed ? new QGuiApplication(argc, argv)
                                               : new QCoreApplication(argc, argv));

    if (args.contains(QLatin1String("--hash-password"))) {
        const QString pw = QTextStream(stdin).readLine();
        if (pw.isEmpty())
            return usage();
        std::printf("%s\n", HashPassword(pw).toUtf8().constData());
        return 0;
    }
    if (args.contains(QLatin1String("--init"))) {
        const QString dir = argAfter(args, QStringLiteral("--init"));
        QString user = argAfter(args, QStringLiteral("--user"));
        if (dir.isEmpty())
            return usage();
        if (user.isEmpty())
            user = QStringLiteral("rollcall");
        QString text, error;
        if (!InitSettings(dir, user, &text, &error,
                          [&](QJsonObject& o) { side.AddInitSettings(o); })) {
            std::fprintf(stderr, "qbnode: %s\n", error.toUtf8().constData());
            return 1;
        }
        std::printf("%s", text.toUtf8().constData());
        return 0;
    }
    if (args.contains(QLatin1String("--sql"))) {
        const QString sqlFile = argAfter(args, QStringLiteral("--sql"));
        if (sqlFile.isEmpty())
            return usage();
        const qsizetype at = args.indexOf(QLatin1String("--sql"));
        const QString dir = at + 2 < args.size() ? args[at + 2] : QString();
        return RunSqlFile(sqlFile, dir, side);
    }
    const QString file = argAfter(args, QStringLiteral("--config"));
    if (file.isEmpty())
        return usage();
    ServerSettings loaded;
    QString error;
    if (!loaded.Load(file, &error)) {
        std::fprintf(stderr, "qbnode: %s\n", error.toUtf8().constData());
        return 1;
    }
    // The server's copy shares its lists with this one, and session threads read them while
    // this thread still holds it: from here on both are only read.
    const ServerSettings& settings = loaded;
    // Held while this process serves, so that qbnode --sql refuses to write the register; a
    // running --sql is waited for.
    RegisterLock lock;
    const QString databaseFile = settings.Resolve(settings.databaseFile);
    RegisterLock::Result locked = lock.Take(databaseFile, RegisterLock::Serve, false, &error);
    if (locked == RegisterLock::Busy) {
        Log(QStringLiteral("waiting for qbnode --sql to finish writing the register"));
        locked = lock.Take(databaseFile, RegisterLock::Serve, true, &error);
    }
    if (locked != RegisterLock::Taken) {
        std::fprintf(stderr, "qbnode: %s\n", error.toUtf8().constData());
        return 1;
    }
    if (seed) {
        // Demo data goes into an empty register only; a filled one is served as it is.
        ServerDatabase db;
        if (!db.Open(settings.Resolve(settings.databaseFile), &error) ||
            !side.EnsureSchema(db, &error)) {
            std::fprintf(stderr, "qbnode: %s\n", error.toUtf8().constData());
            return 1;
        }
        if (side.SeedDemo(db, &error))
            Log(QStringLiteral("demo data seeded"));
        else
            Log(QStringLiteral("demo data not seeded: %1").arg(error));
    }
    QbServer server(settings, side);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "qbnode: %s\n", error.toUtf8().constData());
        return 1;
    }
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("qbnode ready on %s ports %d %d %d\n", settings.listenAddress.toUtf8().constData(),
                settings.addressingPort, settings.taskPort, settings.msgPort);
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
    Log(QStringLiteral("stopped"));
    return 0;
}

}  // namespace qbserver
