#pragma once
// Swipe: the card check-in desk at the door of a meeting.
#include "CheckinForm.h"

class QLabel;

namespace Swipe {

class TWorkForm : public Checkin::TCheckinForm {
    Q_OBJECT
public:
    TWorkForm();

    // The check-in rule: trim, membership, repeat, badge first when the settings ask for it,
    // the update with the server's clock, refresh, then "签到成功！" and the sound.
    void edtCardNoKeyPress(QObject* sender, QChar& key) override;
    // Puts a JPEG blob field into the image, or "无照片" into the caption control when the
    // field is empty; false when something failed on the way (the image is then unchanged).
    bool ShowImage(TClientDataSet* dataset, const QString& fieldName, QLabel* captionControl,
                   QLabel* image);
    // The number has a row in the current meeting, whatever its attending flag.
    Q_INVOKABLE bool IsChry(const QString& number);
    // Badges in check-in mode; its answer "excute", false when it could not be opened.
    Q_INVOKABLE bool PrintCard(const QString& number);
    // Undoes the check-in of the first selected row.
    Q_INVOKABLE void btn4Click(QObject* sender = nullptr);

protected:
    QString ListSql(const QString& filter) const override;
    Checkin::TListOrder ListOrder() const override { return Checkin::TListOrder::NewestFirst; }

private:
    enum class Membership { None, NotAttending, Attending };
    Membership MembershipOf(const QString& number);
    bool BadgeFirst() const;
    void PlayCheckinSound();
};

}  // namespace Swipe
