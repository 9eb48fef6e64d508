#include "WorkFormUnit1.h"

#include <QLabel>
#include <QLineEdit>

#include "AttendeeNumber.h"
#include "CheckinText.h"
#include "EntityTable.h"

namespace Attendance {

using namespace Checkin;

namespace {
TListLayout attendanceLayout() {
    return {{QStringLiteral("卡号"), QStringLiteral("所属部门"), QStringLiteral("所属门店"),
             QStringLiteral("组员姓名"), QStringLiteral("顾客姓名"), QStringLiteral("顾客电话"),
             QStringLiteral("地址"), QStringLiteral("签到时间")},
            {80, 120, 100, 100, 100, 100, 160, 160},
            QStringLiteral("CusName"),
            {QStringLiteral("DepName"), QStringLiteral("ShopName"), QStringLiteral("Name"),
             QStringLiteral("CusName"), QStringLiteral("Mobile"), QStringLiteral("Address")}};
}
}  // namespace

TWorkForm::TWorkForm() : TCheckinForm(attendanceLayout(), false) {
    connect(edtCardNo, &QLineEdit::textChanged, this, [this] { edtCardNoChange(edtCardNo); });
    FormCreate(this);
}

void TWorkForm::edtCardNoChange(QObject*) {}

void TWorkForm::FormCreate(QObject*) {}

QString TWorkForm::ListSql(const QString& filter) const {
    // The keys of the register row and the attendee let the desk replace the rows that changed;
    // ordered by them, the list no longer depends on how the database walks its tables.
    return QStringLiteral(
               "SELECT CHRY.CardId,ShopName,CusNAME,DEPNAME,Mobile,QdTime,IsQd, Name,Address,"
               "CHRY.ID as ChryId,EMPLOYEE.ID as EmployeeId FROM (CHRY INNER JOIN "
               "EMPLOYEE ON CHRY.CardId=EMPLOYEE.CardId AND CHRY.MEETINGID=") +
           QString::number(CurrentMeetingId) + QStringLiteral(" and isch=1 ") + filter +
           QStringLiteral(" ) INNER JOIN DEPARTMENT ON ") +
           QStringLiteral("Employee.DEPID=DEPARTMENT.ID order by CHRY.ID,EMPLOYEE.ID");
}

void TWorkForm::edtCardNoKeyPress(QObject*, QChar& key) {
    if (key != QChar(13))
        return;
    const QString number = TrimNumber(edtCardNo->text());
    if (number.isEmpty())
        return;
    // The status line tells the outcome of this number only: a refused number or a failed
    // update leaves it empty, never with the last number's success.
    lblStation->clear();
    const CardBoxReset reset{edtCardNo};
    if (IsSign(number)) {
        lblStation->setText(QStringLiteral("已经签到，不要重复签到！"));
        return;
    }
    const TSignResult result = SignNumber(number);
    Refresh();
    // This desk has no membership test; an update that found no attending row of the number
    // says so instead of reporting a check-in that did not happen.
    if (result == TSignResult::NoRow)
        Hint(QStringLiteral("对不起，不是参会人员，请先添加到参会人员列表！"));
    if (result == TSignResult::Stored)
        lblStation->setText(QStringLiteral("签到成功！"));
}

}  // namespace Attendance
