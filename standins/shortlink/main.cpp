// shortlink [--listen ADDRESS] [--port N] [--base URL] [--photos DIR] [--store FILE] [--exit-with
// PID] Serves short links and attendee images on loopback (ShortLinkServer.h) and prints "shortlink
// ready <base>" once it listens. It runs until it is stopped (SIGTERM, Ctrl+C); the store file is
// appended line by line, so nothing is lost then.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "ShortLinkServer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("listen"), QStringLiteral("address to listen on (127.0.0.1)"),
                    QStringLiteral("address"), QStringLiteral("127.0.0.1")});
    args.addOption({QStringLiteral("port"), QStringLiteral("port (0: any free one)"),
                    QStringLiteral("port"), QStringLiteral("0")});
    args.addOption({QStringLiteral("base"), QStringLiteral("what short links begin with"),
                    QStringLiteral("url")});
    args.addOption({QStringLiteral("photos"), QStringLiteral("folder served under /lakeside/"),
                    QStringLiteral("dir")});
    args.addOption({QStringLiteral("store"), QStringLiteral("file that keeps the links"),
                    QStringLiteral("file")});
    args.addOption({QStringLiteral("exit-with"), QStringLiteral("stop once this process has ended"),
                    QStringLiteral("pid")});
    args.process(app);

    QHostAddress address;
    bool portOk = false;
    const uint port = args.value(QStringLiteral("port")).toUInt(&portOk);
    if (!address.setAddress(args.value(QStringLiteral("listen"))) || !portOk || port > 65535) {
        QTextStream(stderr) << "shortlink: bad --listen or --port" << Qt::endl;
        return 2;
    }
    ShortLinkServer server;
    QString error;
    if (!server.Listen(address, quint16(port), args.value(QStringLiteral("base")),
                       args.value(QStringLiteral("photos")), args.value(QStringLiteral("store")),
                       &error)) {
        QTextStream(stderr) << "shortlink: " << error << Qt::endl;
        return 1;
    }
    // Started by run.sh, it ends with it and is never left behind.
    QTimer watch;
    if (args.isSet(QStringLiteral("exit-with"))) {
        const pid_t parent = pid_t(args.value(QStringLiteral("exit-with")).toLongLong());
        QObject::connect(&watch, &QTimer::timeout, [parent] {
            if (parent <= 0 || (::kill(parent, 0) != 0 && errno == ESRCH))
                QCoreApplication::quit();
        });
        watch.start(1000);
    }
    QTextStream(stdout) << "shortlink ready http://" << address.toString() << ':' << server.Port()
                        << Qt::endl;
    return app.exec();
}
