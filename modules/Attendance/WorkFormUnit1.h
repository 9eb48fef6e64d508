#pragma once
// Attendance: the check-in desk over customer records (shop, customer name, address). The
// card check-in's form without membership test, badge, sound and undo.
#include "CheckinForm.h"

namespace Attendance {

class TWorkForm : public Checkin::TCheckinForm {
    Q_OBJECT
public:
    TWorkForm();

    // The check-in rule: trim, repeat, the update with the server's clock, refresh, then
    // "签到成功！".
    void edtCardNoKeyPress(QObject* sender, QChar& key) override;
    // Hooks of the form and of the card box; they do nothing.
    Q_INVOKABLE void edtCardNoChange(QObject* sender = nullptr);
    Q_INVOKABLE void FormCreate(QObject* sender = nullptr);

protected:
    QString ListSql(const QString& filter) const override;
    Checkin::TListOrder ListOrder() const override { return Checkin::TListOrder::ByRow; }
};

}  // namespace Attendance
