#pragma once
#include <QVector>

#include "TWorkFormBase.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TDBAccessor;
class TImage;
class TQBParcel;

namespace Intake {

// The goods "mode" of the input parcel.
enum IntakeMode : int { imAdd = 0, imEdit = 1, imEnrol = 3 };

// The custom column types of table ExtraColumn.
enum : int { FieldTypeText = 0, FieldTypeChoice = 1, FieldTypeDate = 2 };

// The attendee editor "学员信息编辑": adds (imAdd, imEnrol) or edits (imEdit, with "CardId") one
// row of Employee, with a photo from the camera dialog or a picture file, a QR image of the
// attendee number and one control per custom column. Every successful save puts "execute"
// True into the output parcel.
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QGroupBox* grp1;
    QLabel* lblMainCardCaption;
    QComboBox* cbbDepName;
    QLabel* lbl2;
    QLineEdit* edtCardId;
    QLabel* lbl3;
    QLineEdit* edtName;
    QLabel* lbl6;
    QLineEdit* edtMobile;
    QLabel* lbl4;
    QLineEdit* edtJob;
    QLabel* lbl1;
    QLineEdit* edtWeiXinId;
    QToolButton* btn9;
    QLabel* lbl11;
    QLineEdit* edtCompany;
    QLabel* lbl5;
    QLineEdit* edtMailBox;
    QLabel* lbl10;
    QPlainTextEdit* mmoRemark;
    QLabel* pnl1;
    TImage* img1;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn3;
    QLabel* pnl4;
    TImage* img3;
    QPushButton* btn8;
    QTabWidget* pgc1;
    QWidget* ts2;
    QScrollArea* sbxExtra;  // fills ts2 and scrolls pnl5 when the custom fields need more lines
    QWidget* pnl5;
    QWidget* pnl2;
    QCheckBox* chk2;
    QPushButton* btn4;
    QPushButton* btn5;
    TDBAccessor* dba;
    TClientDataSet* Cds;
    TClientDataSet* cds2;
    QFileDialog* dlgOpenPic1;

    int Mode = imAdd;
    QString OrigCardId;
    QString PhotoPath;

    // One entry per ExtraColumn row, in the query's order; nullptr where the type has no such
    // control.
    QVector<QLabel*> ExtraLabels;
    QVector<QLineEdit*> ExtraEdits;
    QVector<QComboBox*> ExtraCombos;
    QVector<QDateTimeEdit*> ExtraPickers;

    void FormShow() override;
    void FillDepName();
    void ClearEdit();
    void ShowEmpInfo(const QString& cardId);
    static bool ShowImage(TClientDataSet* dataset, const QString& column, QLabel* panel,
                          TImage* image);
    void ShowExtraColumn();

    // The largest picture file "添加" takes: its bytes go to the server whole, in one request.
    static constexpr qint64 kPhotoFileLimit = 4 << 20;
    static constexpr int kPhotoSideLimit = 4096;

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn8Click();
    void btn9Click();
    void btn4Click();
    void btn5Click();

private:
    // What holds a number already: another attendee, or meeting rows that name no attendee
    // (a new attendee of that number would take them over).
    enum class NumberUse { Free, Attendee, LeftoverRows, ReadFailed };
    NumberUse numberInUse(const QString& number);
    enum class SaveOutcome { Saved, Failed, RowGone, CategoryGone };
    SaveOutcome saveRecord(const TQBParcel& record, const QString& number);
    bool putPhoto(TQBParcel* record);
    void putExtraGoods(TQBParcel* record) const;
    void drawQrImage(const QString& number);
    bool readPhotoFile(const QString& path, QByteArray* bytes, QImage* picture);
    void showPhoto(const QImage& picture, const QByteArray& bytes, const QString& path);
    // The key of the edited row as loaded: the update and the duplicate test name the row by
    // it; -1 when no row was loaded.
    qint64 origId_ = -1;
    // The edited row's number as stored, blanks and all.
    QString origNumber_;
    // The bytes of the photo shown, as they were when it was taken or chosen; a save stores
    // these, whatever became of the file meanwhile.
    QByteArray photoBytes_;
};

}  // namespace Intake
