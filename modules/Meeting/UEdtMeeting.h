#pragma once
#include <QDateTime>
#include <QDialog>

#include "Entity_Meeting.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Meeting {

// The dialog that adds (IsNew 1) or modifies (IsNew 0) a meeting. The caller fills the fields,
// runs it modally and reads the fields back when Saved is true.
class Tfrm_EdtMeeting : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_EdtMeeting(QWidget* parent = nullptr);

    QLabel* lbl1;
    QLineEdit* edtTitle;
    QLabel* lbl2;
    QDateTimeEdit* dtpBeginTime;
    QLabel* lbl3;
    QDateTimeEdit* dtpEndTime;
    QLabel* lbl4;
    QPlainTextEdit* mmoRemark;
    QPushButton* btn1;
    QPushButton* btn2;

    int IsNew = 1;
    TMeetingList* List = nullptr;  // the listed meetings the title is tested against; not owned
    QString Title;                 // out: trimmed
    QDateTime BeginTime;
    QDateTime EndTime;
    QString Remark;  // out: as typed
    QString OrigTitle;
    bool Saved = false;

public slots:
    void FormShow();
    void btn1Click();
    void btn2Click();
    void dtpBeginTimeChange();
    void dtpEndTimeChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void keepDisplayed(QDateTimeEdit* picker);
    static QString storedTitle(const QString& title);
    bool titleListed(const QString& title) const;
};

}  // namespace Meeting
