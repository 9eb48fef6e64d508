#pragma once
// Badges: one attendee's badge (photo, name, company, QR image) shown, previewed and printed; a
// new photo taken with the camera dialog and stored. Roster opens it to print (mode 0), the
// card check-in before it checks an attendee in (mode 1), reading "excute".
#include <QString>

#include "BadgeDrawing.h"
#include "TWorkFormBase.h"

class QLabel;
class QPushButton;
class TClientDataSet;
class TDBAccessor;

namespace Badges {

// The Integer goods "mode".
enum BadgeMode { bmPrintOnly = 0, bmCheckIn = 1 };

class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QPushButton* btn1;
    QPushButton* btn3;
    QPushButton* btn2;
    QLabel* pnl1;
    QLabel* img1;
    QLabel* lbl1;
    QLabel* lblName;
    QLabel* lbl2;
    QLabel* lblGroup;
    QLabel* pnl3;
    QLabel* img2;
    QLabel* lbl3;
    QWidget* pnl2;
    QPushButton* btn6;
    QPushButton* btn4;
    QPushButton* btn7;
    QPushButton* btn5;
    TClientDataSet* Cds;
    TDBAccessor* dba;

    // The attendee number whose badge is made, the mode, and the JPEG bytes of the camera photo
    // last shown (empty while the photo shown is the stored one; never cleared): "保 存" stores
    // these bytes, whatever the camera dialog has written to its file since.
    QString CurrentCardId;
    int Mode = bmPrintOnly;
    QByteArray PhotoJpeg;

    void FormShow() override;
    Q_INVOKABLE void ShowInfo(const QString& number);
    // A JPEG column into the image: stretched to the box from 120 pixels wide, else at its own
    // size; "(无)" as the panel's caption when the column is empty. False when the bytes are no
    // JPEG (image and caption then stay as they were).
    bool ShowImage(TClientDataSet* dataset, const QString& column, QLabel* panel, QLabel* image);
    // The report's values: "name", "company" and "code".
    TBadgeContent frprt1GetValue() const;

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn4Click();
    void btn7Click();
    void btn6Click();
    void btn5Click();

private:
    // A picture into the photo or QR image: stretched to the box from 120 pixels wide, else at
    // its own size.
    static void showPicture(QLabel* image, const QImage& picture);
    // Sends the badge to the PDF folder when one is set, else to the default printer; false,
    // after a box that says why, when nothing was printed.
    bool printBadge();
};

}  // namespace Badges
