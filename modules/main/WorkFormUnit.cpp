#include "WorkFormUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Entity_Arguments.h"
#include "FormatSettings.h"
#include "MainFont.h"
#include "MessageBox.h"
#include "ModuleAccessor.h"
#include "ModuleOpener.h"
#include "QBException.h"
#include "TApplication.h"
#include "TDBAccessor.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"
#include "TQBWinMessages.h"
#include "TUserConnection.h"
#include "ToolbarIcons.h"
#include "UAbout.h"
#include "UGlobalVar.h"

namespace Main {
namespace {

const QString kCaption = QStringLiteral("澄屿会议签到管理软件");

// What the class library did with an exception that left an event handler: report it and go on.
template <class F>
void reportingErrors(F&& action) {
    try {
        action();
    } catch (const EQBException& e) {
        ApplicationShowException(e);
    } catch (const std::exception& e) {
        ApplicationShowException(e);
    }
}

void putDatabaseId(TQBParcel* input) {
    input->PutAnsiStringGoods(QStringLiteral("DatabaseId"), kDatabaseId);
}

}  // namespace

void TStatusPane::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TWorkForm::TWorkForm() {
    setObjectName(QStringLiteral("WorkForm"));
    setWindowTitle(kCaption);
    setFont(SongTiFont(12));

    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    N1 = mm1->addMenu(QStringLiteral("系统设置"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(QStringLiteral("操作员管理"));
    N7 = N1->addSeparator();
    N3 = N1->addAction(QStringLiteral("数据库管理"));
    N4 = N1->addSeparator();
    N11 = N1->addAction(QStringLiteral("退出"));
    N8 = mm1->addMenu(QStringLiteral("帮助"));
    N8->setObjectName(QStringLiteral("N8"));
    N9 = N8->addAction(QStringLiteral("帮助"));
    N10 = N8->addAction(QStringLiteral("关于"));
    N2->setObjectName(QStringLiteral("N2"));
    N7->setObjectName(QStringLiteral("N7"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    N11->setObjectName(QStringLiteral("N11"));
    N9->setObjectName(QStringLiteral("N9"));
    N10->setObjectName(QStringLiteral("N10"));
    connect(N2, &QAction::triggered, this, &TWorkForm::N2Click);
    connect(N3, &QAction::triggered, this, &TWorkForm::N3Click);
    connect(N11, &QAction::triggered, this, &TWorkForm::N11Click);
    connect(N10, &QAction::triggered, this, &TWorkForm::N10Click);
    // N9 ("帮助") has no action.

    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setFixedHeight(86);
    tlb1->setIconSize(QSize(64, 64));
    tlb1->setContentsMargins(0, 0, 0, 0);
    // The 8-wide separators alone keep the buttons apart.
    tlb1->layout()->setSpacing(0);
    auto separator = [this] {
        auto* gap = new QWidget(tlb1);
        gap->setFixedSize(8, 83);
        tlb1->addWidget(gap);
    };
    auto button = [&](QToolButton*& field, const char* name, const QString& caption,
                      ToolbarPicture picture, void (TWorkForm::*handler)()) {
        field = new QToolButton(tlb1);
        field->setObjectName(QLatin1String(name));
        field->setText(caption);
        field->setIcon(QIcon(DrawToolbarPicture(picture)));
        field->setIconSize(QSize(64, 64));
        field->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        field->setAutoRaise(true);
        field->setFixedSize(71, 83);
        connect(field, &QToolButton::clicked, this, handler);
        separator();
        tlb1->addWidget(field);
    };
    button(btn1, "btn1", QStringLiteral("学员类别"), ToolbarPicture::Categories,
           &TWorkForm::btn1Click);
    button(btn2, "btn2", QStringLiteral("学员信息"), ToolbarPicture::Attendees,
           &TWorkForm::btn2Click);
    button(btn3, "btn3", QStringLiteral("活动信息"), ToolbarPicture::Meetings,
           &TWorkForm::btn3Click);
    button(btn13, "btn13", QStringLiteral("活动签到"), ToolbarPicture::CheckIn,
           &TWorkForm::btn13Click);
    button(btn15, "btn15", QStringLiteral("统计报表"), ToolbarPicture::Report,
           &TWorkForm::btn15Click);
    button(btn4, "btn4", QStringLiteral("系统设置"), ToolbarPicture::Settings,
           &TWorkForm::btn4Click);
    button(btn5, "btn5", QStringLiteral("签到抽奖"), ToolbarPicture::Lottery,
           &TWorkForm::btn5Click);
    button(btn10, "btn10", QStringLiteral("短信群发"), ToolbarPicture::BulkSms,
           &TWorkForm::btn10Click);
    button(btn14, "btn14", QStringLiteral("发送记录"), ToolbarPicture::SendLog,
           &TWorkForm::btn14Click);
    button(btn17, "btn17", QStringLiteral("退出"), ToolbarPicture::Exit, &TWorkForm::btn17Click);
    separator();

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    // White, the window colour, given as the panel's Window colour: a docked form inherits the
    // panel's background role, and under the Base role its labels would draw in the Text colour
    // and ignore their own WindowText colour (the red counts of the check-in desk).
    pnl1->setAutoFillBackground(true);
    QPalette white = pnl1->palette();
    white.setColor(QPalette::Window, white.color(QPalette::Base));
    pnl1->setPalette(white);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(19);
    StatusBar->setSizeGripEnabled(false);
    rzstspn1 = new TStatusPane(QStringLiteral("软件首页"), StatusBar);
    rzstspn1->setObjectName(QStringLiteral("rzstspn1"));
    QFont link = rzstspn1->font();
    link.setBold(true);
    link.setUnderline(true);
    rzstspn1->setFont(link);
    QPalette blue = rzstspn1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    rzstspn1->setPalette(blue);
    rzstspn1->setCursor(Qt::PointingHandCursor);
    connect(rzstspn1, &TStatusPane::clicked, this, &TWorkForm::rzstspn1Click);
    RzStatusPane2 = new QLabel(QStringLiteral("状态栏"), StatusBar);
    RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
    RzStatusPane2->setAlignment(Qt::AlignCenter);
    StatusBar->addWidget(rzstspn1);
    StatusBar->addWidget(RzStatusPane2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mm1);
    layout->addWidget(tlb1);
    layout->addWidget(pnl1, 1);
    layout->addWidget(StatusBar);

    Module = new TQBClientModule(this);
    Module->setObjectName(QStringLiteral("Module"));
    Module->InActiveForm = false;
    Modal1 = new TQBClientModule(this);
    Modal1->setObjectName(QStringLiteral("Modal1"));
    Modal1->InActiveForm = false;

    dba = NewModuleAccessor(this, 30, true);

    // A client area of 838 x 521 below the menu, of fixed size: not sizeable, so the template
    // shows it in the normal state, centred.
    setFixedSize(838, 521 + mm1->sizeHint().height());
}

TWorkForm::~TWorkForm() {
    // The docked form lives in pnl1 but its code in the docked library: free it and unload that
    // library before pnl1 goes with this form's children.
    try {
        FormFree(DockedId, Module);
    } catch (...) {
        // A module that throws while being freed is unloaded all the same.
    }
    Module->Dismount();
    Modal1->Dismount();
}

void TWorkForm::FormShow() {
    SetSysDateFormat();
    AimModuleAccessor(dba, Connection, kDatabaseId);
    DockedId = -1;
    // A missing column raises here and ends the show step.
    std::unique_ptr<TArguments> settings = TArguments::Load(dba);
    replaceSettings(settings.release());
    if (GlobalVar && GlobalVarSize() >= kGlobalVarSize)
        GlobalVar->CameraIndex = 0;
    dockModule(QStringLiteral("welcome"));
    RzStatusPane2->setText(QStringLiteral("当前操作员：") +
                           GlobalString(&TGlobalVar::MasterAccount));
}

void TWorkForm::replaceSettings(void* settings) {
    auto* fresh = static_cast<TArguments*>(settings);
    auto* old = GlobalObjectAs<TArguments>(&TGlobalVar::Arguments);
    if (!SetGlobalObject(&TGlobalVar::Arguments, fresh)) {
        delete fresh;  // no block to hold it
        return;
    }
    // Only this window makes settings objects; an earlier one would otherwise be lost.
    if (old != fresh)
        delete old;
}

bool TWorkForm::FormCloseQuery() {
    return MessageBox::show(this, QStringLiteral("是否确认退出澄屿会议签到管理软件？"),
                            QStringLiteral("退出确认"), MsgIcon::Question,
                            MsgButtons::OKCancel) == MsgButton::OK;
}

void TWorkForm::FormClose() {
    FormFree(DockedId, Module);
    auto* settings = GlobalObjectAs<TArguments>(&TGlobalVar::Arguments);
    SetGlobalObject(&TGlobalVar::Arguments, nullptr);
    delete settings;
    Shutdown();
}

void TWorkForm::closeEvent(QCloseEvent* event) {
    bool close = false;
    reportingErrors([&] {
        if (!FormCloseQuery())
            return;
        // A docked module that is busy refuses to be freed: the window stays open.
        if (DockedId != -1 && !FormFree(DockedId, Module)) {
            MessageBox::show(this, QStringLiteral("当前模块正在处理，请等待处理结束后再退出！"),
                             QStringLiteral("提示"), MsgIcon::Information);
            return;
        }
        FormClose();
        close = true;
    });
    if (close)
        event->accept();
    else
        event->ignore();
}

bool TWorkForm::FormFree(int& dockedId, TQBClientModule* module) {
    return ModuleOpener::CloseDocked(*module, dockedId);
}

void TWorkForm::SetSysDateFormat() {
    // Only the process-wide formats: our settings are never reloaded from the system, and the
    // user's regional settings are left as they are.
    ::SetSysDateFormat();
}

void TWorkForm::Shutdown() {
    const QString name = QStringLiteral("QBClient_Shutdown");
    TQBWinMessages messages;
    messages.RegisterMessage(name);
    TQBWinMessages::PostMessage(name, ApplicationHandleOf(ModuleOpener::HostApplication()), 0);
}

void TWorkForm::dockModule(const QString& name) {
    // A docked module that is busy (a send under way) refuses to be freed: it stays docked and
    // nothing else is loaded, since loading would unload it under its running code.
    if (DockedId != -1 && !FormFree(DockedId, Module)) {
        MessageBox::show(this, QStringLiteral("当前模块正在处理，请等待处理结束后再打开其他模块！"),
                         QStringLiteral("提示"), MsgIcon::Information);
        return;
    }
    ModuleOpener::OpenDocked(*Module, name, Connection, pnl1, DockedId, putDatabaseId);
}

void TWorkForm::openModal(const QString& name) {
    ModuleOpener::OpenModal(*Modal1, name, Connection, this, putDatabaseId);
}

void TWorkForm::btn1Click() {
    reportingErrors([this] { openModal(QStringLiteral("Department")); });
}
void TWorkForm::btn2Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Roster")); });
}
void TWorkForm::btn3Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Meeting")); });
}
void TWorkForm::btn13Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Swipe")); });
}
void TWorkForm::btn15Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Tally")); });
}
void TWorkForm::btn4Click() {
    reportingErrors([this] { openModal(QStringLiteral("Knobs")); });
}
void TWorkForm::btn5Click() {
    reportingErrors([this] { openModal(QStringLiteral("Lottery")); });
}
void TWorkForm::btn10Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Outreach")); });
}
void TWorkForm::btn14Click() {
    reportingErrors([this] { dockModule(QStringLiteral("Outbox")); });
}
void TWorkForm::btn17Click() {
    close();
}
void TWorkForm::N2Click() {
    reportingErrors([this] { openModal(QStringLiteral("Right")); });
}
void TWorkForm::N3Click() {
    reportingErrors([this] { openModal(QStringLiteral("Cellar")); });
}
void TWorkForm::N11Click() {
    close();
}
void TWorkForm::rzstspn1Click() {
    reportingErrors([this] { dockModule(QStringLiteral("welcome")); });
}

void TWorkForm::N10Click() {
    Tfrm_About about;
    about.exec();
}

}  // namespace Main
