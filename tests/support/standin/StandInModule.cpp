// The one stand-in module of the tests, built once per module file it stands in for
// (STANDIN_NAME: "Badges", "login", "welcome", ...). A form named "<name>Form" with a label and
// a line edit "edtState" (a test types into it to tell one form from the next).
//
// What it does comes from the environment variable ROLLCALL_STANDIN_<name>, a JSON object
// (tests/support/StandIn.h writes it): the environment, so that a program a test starts reads
// the same settings.
//   "answer"      object: output goods put at each display (true/false Boolean, whole numbers
//                 Integer, texts AnsiString)
//   "show"        "stay" (default): stays until closed; "close": closes itself once shown;
//                 "raise": the show handler raises; "free": frees itself during its display
//   "post"        message names posted with the application's handle when it is shown, before
//                 the display goes on
//   "download"    true: downloads each file of "DownloadFileList" into "LocalPath" and answers
//                 "ProcessResult" whether all of them arrived (the updater)
//   "stopAfterMs" posts "QBClient_LogMsg" and "QBClient_Shutdown" that long after it is shown,
//                 as a main window does when it is closed; with "stopFromDialog" true it posts
//                 them from inside a modal dialog of its own
//
// What it was given it reports in one place, ROLLCALL_STANDIN_<name>_SEEN (JSON; read with
// StandIn::SeenBy): the environment again, so that the report outlives the unloaded library.
//   "loads", "shows"  how often the library was loaded and the form shown
//   "goods"           "name=value" of each input goods but the template's own, in order
//   "types"           "name:type/direction" of the same goods (GoodsType: 1 String, 3 Integer)
//   "template"        "name=value" of the template's own goods (InActiveForm, ParentFormPtr, ...)
//   "parent"          objectName of the parent form of a modal display
//   "operator"        MasterName of the global block when it is shown
//
// A task module stands in with StandInTask.cpp, which reports the same way.
#include <QCoreApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "MemoryBlock.h"
#include "ModuleTemplate.h"
#include "QBException.h"
#include "StandInReport.h"
#include "TFileTransfer.h"
#include "TQBParcel.h"
#include "TQBWinMessages.h"
#include "UGlobalVar.h"

#ifndef STANDIN_VARIANT
#define STANDIN_VARIANT kVariantSwipe
#endif

namespace StandIn {
namespace {

void post(const QString& message, quintptr lParam = 0) {
    TQBWinMessages::PostMessage(message, ApplicationHandleOf(QCoreApplication::instance()), lParam);
}

void postStop() {
    post(QStringLiteral("QBClient_LogMsg"),
         reinterpret_cast<quintptr>(Str2Mem(QStringLiteral("主控模块关闭"))));
    post(QStringLiteral("QBClient_Shutdown"));
}

class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm() {
        setObjectName(QStringLiteral(STANDIN_NAME "Form"));
        setWindowTitle(QStringLiteral(STANDIN_NAME));
        auto* edtState = new QLineEdit(this);
        edtState->setObjectName(QStringLiteral("edtState"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral(STANDIN_NAME), this));
        layout->addWidget(edtState);
        resize(300, 200);
    }

    void FormShow() override {
        settings_ = readJson(kSettings);
        recordShow(InParcel, ParentForm ? ParentForm->objectName() : QString(),
                   GlobalVar ? GlobalString(&TGlobalVar::MasterName) : QString());
        const QString show = settings_.value(QStringLiteral("show")).toString();
        if (show == QLatin1String("raise"))
            throw EQBException(QStringLiteral(STANDIN_NAME " could not be shown"));
        putAnswer();
        for (const QJsonValue& message : settings_.value(QStringLiteral("post")).toArray())
            post(message.toString());
        QTimer::singleShot(0, this, [this, show] { goOn(show); });
        const int stopAfter = settings_.value(QStringLiteral("stopAfterMs")).toInt();
        if (stopAfter <= 0)
            return;
        if (settings_.value(QStringLiteral("stopFromDialog")).toBool())
            QTimer::singleShot(stopAfter, this, [this] {
                QDialog dialog(this);
                QTimer::singleShot(100, [] { postStop(); });
                dialog.exec();
            });
        else
            QTimer::singleShot(stopAfter, [] { postStop(); });
    }

private:
    void putAnswer() {
        if (!OutParcel)
            return;
        const QJsonObject answer = settings_.value(QStringLiteral("answer")).toObject();
        for (auto it = answer.begin(); it != answer.end(); ++it) {
            if (it->isBool())
                OutParcel->PutBooleanGoods(it.key(), it->toBool());
            else if (it->isDouble())
                OutParcel->PutIntegerGoods(it.key(), it->toInteger());
            else
                OutParcel->PutAnsiStringGoods(it.key(), it->toString());
        }
    }

    void goOn(const QString& show) {
        if (settings_.value(QStringLiteral("download")).toBool())
            download();
        if (show == QLatin1String("free"))
            deleteLater();
        else if (show == QLatin1String("close"))
            close();
    }

    void download() {
        const QString list = InParcel->GetStringGoods(QStringLiteral("DownloadFileList"));
        const QString path = InParcel->GetStringGoods(QStringLiteral("LocalPath"));
        bool all = true;
        TFileTransfer transfer;
        transfer.UserConnection = Connection;
        transfer.TargetNodeId = QStringLiteral("china");
        for (const QString& line : list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            QString name = line;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!transfer.DownloadFile(line, path + name.section(QLatin1Char('/'), -1), 0))
                all = false;
        }
        if (OutParcel)
            OutParcel->PutBooleanGoods(QStringLiteral("ProcessResult"), all);
    }

    QJsonObject settings_;
};

}  // namespace
}  // namespace StandIn

ROLLCALL_MODULE_EXPORTS(StandIn::TWorkForm, STANDIN_VARIANT)

#include "StandInModule.moc"
