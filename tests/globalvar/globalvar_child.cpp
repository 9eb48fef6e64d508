// Another client process for the global block test: opens the block of the handle given,
// prints what it finds, then writes MasterId.
//   globalvar_child <handle> <new MasterId>
// Prints "<MasterId> <DataId text>" as found.
#include <QCoreApplication>
#include <QTextStream>

#include "QBException.h"
#include "UGlobalVar.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    try {
        OpenGlobalVar(args[1].toUInt());
    } catch (const EQBException& e) {
        QTextStream(stderr) << e.Message() << '\n';
        return 1;
    }
    QTextStream(stdout) << GlobalVar->MasterId << ' ' << GlobalString(&TGlobalVar::DataId) << '\n';
    GlobalVar->MasterId = args[2].toInt();
    return 0;
}
