#pragma once
// SnapCheck: checks one attendee of the current meeting in with a camera photo and a hand
// signature drawn over the signature pad and the photo; the pad, photo and strokes are stored
// as one JPEG with the check-in flag and time. Answers "execute" True when the row was written.
//
// The time picker starts at the database server's clock (whole seconds), as the card check-in's
// time does; the operator may change it. A number without a row in the current meeting is
// refused before the update, which would otherwise select no row and still report success.
// Strokes live on a layer of their own, so a window passing over the form does not wipe them.
#include <QByteArray>
#include <QString>

#include "TWorkFormBase.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDBAccessor;

namespace SnapCheck {

class TSignStrokes;
class TSnapCamera;

class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QLabel* lbl8;
    QLabel* img2;  // the signature pad, 640 x 480
    QLabel* img1;  // the photo, 400 x 300, lying on the pad
    QWidget* pnl1;
    TSnapCamera* vdcp1;  // nullptr after "退 出"
    QWidget* pnlRight;
    QGroupBox* grp1;
    QLabel* lbl1;
    QLineEdit* edtNumber;
    QLabel* lbl2;
    QLineEdit* edtName;
    QLabel* lbl33;
    QLineEdit* edtMobile;
    QLabel* lbl4;
    QLineEdit* edtCardNo;
    QLabel* lbl5;
    QDateTimeEdit* dtp1;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* BitBtn1;
    QPushButton* btn4;
    QPushButton* btn5;
    QCheckBox* chk1;
    QLabel* lbl3;
    QGroupBox* grp2;
    QLabel* lbl6;
    QLineEdit* edt1;
    QLabel* lbl7;
    QComboBox* cbb1;
    TSignStrokes* Strokes;
    TClientDataSet* Cds;
    TDBAccessor* dba;

    void FormShow() override;
    Q_INVOKABLE void ShowInfo(const QString& number);

    // The pad's rectangle in form coordinates.
    QRect PadRect() const;
    // The JPEG bytes of the pad picture last composed by GrabSignPad.
    QByteArray PadJpeg() const { return padJpeg_; }

public slots:
    void btn1Click();
    void btn2Click();
    void btn5Click();
    void BitBtn1Click();
    void chk1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void HideCamera();
    void StartCamera();
    void GrabSignPad();
    // Mouse on img1 or img2, in that image's coordinates.
    void strokeDown(QWidget* image, const QPoint& at);
    void strokeMove(QWidget* image, const QPoint& at);
    void strokeUp();
    void placePad();
    bool loadBlankPad();
    // The current meeting's ID from the global block; 0 when it holds no number.
    qint64 meetingId() const;
    QDateTime serverNow();

    QByteArray padJpeg_;
    bool Drawing = false;
};

}  // namespace SnapCheck
