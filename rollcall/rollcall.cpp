// The program's entry: the application, the global block, the hidden main form and the event
// loop. Everything else happens in THiddenForm (main.h).
#include "QBException.h"
#include "TApplication.h"
#include "UGlobalVar.h"
#include "main.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    // The program ends when the hidden form closes, not when the last window closes: the main
    // window closes first and the program still has its stop to do.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before any form or module exists, so the program is always the block's creator.
    const quint32 handle = ApplicationHandleOf(&application);
    try {
        OpenGlobalVar(handle);
    } catch (const EQBException& error) {
        ApplicationShowException(error);
        return 1;
    }
    SetApplicationTitle(THiddenForm::kApplicationTitle);

    int result = 0;
    {
        THiddenForm HiddenForm;
        QObject::connect(&HiddenForm, &THiddenForm::Closed, &application, &QCoreApplication::quit);
        result = application.exec();
    }
    CloseGlobalVar();
    UnlinkGlobalVar(handle);
    return result;
}
