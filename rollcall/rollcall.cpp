// The program's entry: the application, the global block, the hidden main form and the event
// loop. Everything else happens in THiddenForm (main.h).
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "FormatSettings.h"
#include "QBException.h"
#include "SongTiFont.h"
#include "TApplication.h"
#include "UGlobalVar.h"
#include "main.h"

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal closed, the desktop session ended) arrive here and are
// handed to the event loop through a socket pair, the one thing a signal handler may safely do.
int signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void watchStopSignals(THiddenForm* form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, form);
    QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        form->StopRequested();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

// Qt's X11 connection ends the process with exit(1) when the display goes away, right after
// this warning; the static destructors would then run under live windows and threads and crash.
// The program ends here instead: log completed, connection closed, block removed.
THiddenForm* runningForm = nullptr;
quint32 runningHandle = 0;
QtMessageHandler qtHandler = nullptr;
std::atomic<bool> ending{false};

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qtHandler)
        qtHandler(type, context, message);
    if (!message.startsWith(QLatin1String("The X11 connection broke")) || !runningForm ||
        ending.exchange(true))
        return;
    runningForm->DisplayLost(message);
    CloseGlobalVar();
    UnlinkGlobalVar(runningHandle);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    PinProcessTimeZone();
    TApplication application(argc, argv);
    // The program ends when the hidden form closes, not when the last window closes: the main
    // window closes first and the program still has its stop to do.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any form resolves a font.
    SubstituteSongTi();

    // Before any form or module exists, so the program is always the block's creator; a block
    // that a dead client of the same process id left behind is not reused.
    const quint32 handle = ApplicationHandleOf(&application);
    try {
        CreateGlobalVar(handle);
    } catch (const EQBException& error) {
        ApplicationShowException(error);
        return 1;
    }
    SetApplicationTitle(THiddenForm::kApplicationTitle);

    int result = 0;
    {
        THiddenForm HiddenForm;
        QObject::connect(&HiddenForm, &THiddenForm::Closed, &application, &QCoreApplication::quit);
        watchStopSignals(&HiddenForm);
        runningForm = &HiddenForm;
        runningHandle = handle;
        qtHandler = qInstallMessageHandler(onQtMessage);
        result = application.exec();
        runningForm = nullptr;
    }
    CloseGlobalVar();
    UnlinkGlobalVar(handle);
    return result;
}
