#include "WorkFormUnit1.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "AttendeeNumber.h"
#include "CheckinText.h"
#include "EntityTable.h"
#include "Entity_Arguments.h"
#include "ModuleOpener.h"
#include "QBException.h"
#include "SoundPlayer.h"
#include "TClientDataSet.h"
#include "TQBParcel.h"
#include "UGlobalVar.h"

namespace Swipe {

using namespace Checkin;

namespace {
TListLayout swipeLayout() {
    return {{QStringLiteral("编号"), QStringLiteral("所属类别"), QStringLiteral("姓名"),
             QStringLiteral("联系电话"), QStringLiteral("所在单位"), QStringLiteral("签到时间")},
            {80, 120, 100, 100, 200, 160},
            QStringLiteral("Name"),
            {QStringLiteral("DepName"), QStringLiteral("Name"), QStringLiteral("Mobile"),
             QStringLiteral("Company")}};
}
}  // namespace

TWorkForm::TWorkForm() : TCheckinForm(swipeLayout(), true) {
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(btn4); });
}

QString TWorkForm::ListSql(const QString& filter) const {
    // The keys of the register row and the attendee let the desk replace the rows that changed
    // and break ties of the check-in time the same way every time.
    return QStringLiteral(
               "SELECT CHRY.CardId,Job,Company,Name,DEPNAME,Mobile,QdTime,IsQd,"
               "CHRY.ID as ChryId,EMPLOYEE.ID as EmployeeId FROM (CHRY INNER JOIN EMPLOYEE ON "
               "CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=") +
           QString::number(CurrentMeetingId) + QStringLiteral(" and isch=1 ") + filter +
           QStringLiteral(" ) INNER JOIN DEPARTMENT ON ") +
           QStringLiteral("Employee.DEPID=DEPARTMENT.ID order by QdTime desc,CHRY.ID,EMPLOYEE.ID");
}

void TWorkForm::edtCardNoKeyPress(QObject*, QChar& key) {
    if (key != QChar(13))
        return;
    const QString number = TrimNumber(edtCardNo->text());
    if (number.isEmpty())
        return;
    // The status line tells the outcome of this number only: a refused number, a badge not
    // printed or a failed update leaves it empty, never with the last number's success.
    lblStation->clear();
    const Membership membership = MembershipOf(number);
    if (membership == Membership::None) {
        Hint(QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！"));
        edtCardNo->clear();
        return;
    }
    const CardBoxReset reset{edtCardNo};
    if (IsSign(number)) {
        lblStation->setText(QStringLiteral("已经签到，不要重复签到！"));
        return;
    }
    // A row that does not take part would be "checked in" without a row changing: refuse it
    // before a badge is printed for it.
    if (membership == Membership::NotAttending) {
        Hint(QStringLiteral("对不起，该人员不参加本次会议，不能签到！"));
        return;
    }
    if (BadgeFirst() && !PrintCard(number))
        return;
    const TSignResult result = SignNumber(number);
    Refresh();
    if (result == TSignResult::NoRow) {
        Hint(QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！"));
        return;
    }
    if (result != TSignResult::Stored)
        return;
    lblStation->setText(QStringLiteral("签到成功！"));
    PlayCheckinSound();
}

TWorkForm::Membership TWorkForm::MembershipOf(const QString& number) {
    CdsCloser closer{Cds};
    if (!Read(MembershipSql(number, CurrentMeetingId)) || Cds->RecordCount() == 0)
        return Membership::None;
    const TField* attending = Cds->FieldByName(QStringLiteral("ISCH"));
    for (Cds->First(); !Cds->Eof(); Cds->Next())
        if (attending->AsBoolean())
            return Membership::Attending;
    return Membership::NotAttending;
}

bool TWorkForm::IsChry(const QString& number) {
    return MembershipOf(number) != Membership::None;
}

bool TWorkForm::BadgeFirst() const {
    const TArguments* settings = GlobalObjectAs<TArguments>(&TGlobalVar::Arguments);
    return settings && settings->Sys_ExitAutoDBBak;
}

bool TWorkForm::PrintCard(const QString& number) {
    return OpenModal(
        QStringLiteral("Badges"),
        [&](TQBParcel* goods) {
            goods->PutIntegerGoods(QStringLiteral("mode"), 1);  // bmCheckIn
            goods->PutStringGoods(QStringLiteral("DatabaseId"), GlobalString(&TGlobalVar::DataId));
            goods->PutStringGoods(QStringLiteral("CardId"), number);
        },
        QStringLiteral("excute"));
}

void TWorkForm::PlayCheckinSound() {
    const QString file = ModuleOpener::ProgramFilePath(QStringLiteral("qdcg.wav"));
    // A machine without sound plays nothing; only a missing file is an error worth a report.
    if (!PlaySoundFile(file))
        throw EQBException(QStringLiteral("无法打开声音文件 ") + file,
                           QStringLiteral("EMCIDeviceError"));
}

void TWorkForm::btn4Click(QObject*) {
    QString caption;
    if (!lv1->FirstSelectedCaption(&caption) || TrimText(caption).isEmpty()) {
        Hint(QStringLiteral("对不起，请先选择需要撤销签到的签到人员！"));
        return;
    }
    const QString number = NumberFromCaption(lv1->Style(), caption);
    if (!IsSign(number)) {
        Hint(QStringLiteral("对不起，该参会人员还未签到不能撤销！"));
        return;
    }
    int undone = 0;
    if (!Execute(UndoSql(number, CurrentMeetingId), &undone)) {
        Hint(QStringLiteral("对不起，撤销签到失败，请稍后再试！"));
        return;
    }
    // No row changed: its check-in was undone elsewhere since the test above.
    if (undone == 0) {
        Hint(QStringLiteral("对不起，该参会人员还未签到不能撤销！"));
        Refresh();
        return;
    }
    Hint(QStringLiteral("撤销签到成功！"));
    Refresh();
}

bool TWorkForm::ShowImage(TClientDataSet* dataset, const QString& fieldName, QLabel* captionControl,
                          QLabel* image) {
    // A missing object is an error on the way like any other, not a crash.
    if (!dataset || !captionControl || !image)
        return false;
    try {
        const QByteArray bytes = dataset->FieldByName(fieldName)->AsBytes();
        if (bytes.isEmpty()) {
            image->clear();
            captionControl->setText(QStringLiteral("无照片"));
            return true;
        }
        QImage picture;
        if (!picture.loadFromData(bytes, "JPEG"))
            return false;
        image->setPixmap(QPixmap::fromImage(picture));
        captionControl->setText(QString());
        return true;
    } catch (const EQBException&) {
        return false;
    }
}

}  // namespace Swipe
