// Takes a picture of the main window as an operator sees it: a real qbnode, the main module
// loaded through the real loader, the welcome stand-in docked. Run it under a display (for
// example xvfb-run) with the output file as argument; it writes the window and, beside it with
// "-screen" before the suffix, the whole screen as the display server shows it.
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: main_window_snapshot <file.png> [operator]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString account = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("admin");

    QbnodeFixture server;
    if (!server.Start()) {
        std::fprintf(stderr, "qbnode: %s\n", qPrintable(server.LastError()));
        return 1;
    }
    std::unique_ptr<TUserConnection> connection = server.NewConnection();
    const quint32 handle = ApplicationHandleOf(&app);
    OpenGlobalVar(handle);
    SetGlobalString(&TGlobalVar::MasterAccount, account);

    if (qEnvironmentVariableIsEmpty("ROLLCALL_BIN_DIR"))
        qputenv("ROLLCALL_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/../../bin")));
    int rc = 1;
    {
        ModuleUnderTest host(QStringLiteral("main"), connection.get());
        host.Fill = nullptr;
        if (!host.Show()) {
            std::fprintf(stderr, "cannot show the main window: %s\n", qPrintable(host.Error()));
            return 1;
        }
        QWidget* form = host.Form();
        // Give the display server time to map and paint the window.
        QTimer::singleShot(1500, &app, [&] {
            QScreen* screen = QGuiApplication::primaryScreen();
            const QPixmap whole = screen->grabWindow(0);
            const QPixmap window = form ? form->grab() : QPixmap();
            QString screenFile = file;
            screenFile.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("-screen"));
            if (window.save(file) && whole.save(screenFile))
                rc = 0;
            std::printf("%s %dx%d, %s %dx%d\n", qPrintable(file), window.width(), window.height(),
                        qPrintable(screenFile), whole.width(), whole.height());
            std::fflush(stdout);
            // exit, not quit: quit would ask the window to close, and it asks the operator first.
            QCoreApplication::exit(rc);
        });
        app.exec();
    }
    CloseGlobalVar();
    UnlinkGlobalVar(handle);
    return rc;
}
