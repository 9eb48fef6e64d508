#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "Entity_Meeting.h"
#include "TWorkFormBase.h"

class QGroupBox;
class QPushButton;
class QTableWidget;
class TClientDataSet;
class TDBAccessor;
class TQBClientModule;
class TQBParcel;

namespace Meeting {

// The meeting module's form: the meetings on the left (add, modify, delete, open and close) and
// the attendees of the meeting last clicked on the right (delete the ticked ones, export their
// QR images, open Invite and QrPull).
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QGroupBox* grp1;
    QWidget* pnl1;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn3;
    QPushButton* btnIsClose;
    QTableWidget* lv1;
    QGroupBox* grp2;
    QWidget* pnl2;
    QPushButton* btn4;
    QPushButton* btn5;
    QPushButton* btn6;
    QPushButton* btn7;
    QTableWidget* lv2;
    TClientDataSet* Cds;
    TDBAccessor* dba;
    TQBClientModule* module;

    // The meetings shown in lv1, item i on row i; none when the read failed.
    std::unique_ptr<TMeetingList> Meetings;
    // The ID of the meeting last clicked in lv1, as decimal text; empty until the first click.
    QString SelectedMeetingId;

    void FormShow() override;
    void ShowMeeting();
    void ShowCHRy(const QString& id);

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btnIsCloseClick();
    void lv1Click();
    void btn4Click();
    void btn5Click();
    void btn6Click();
    void btn7Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the attendee group the room its tool bar needs and the meeting group the rest, at
    // most its designed 599 pixels: in the main window's narrower panel every button stays whole.
    void shareWidth();
    // Opens the module <name> modally with the goods fill puts and answers its Boolean output
    // goods "modalresult"; false when it could not be mounted.
    bool openModal(const QString& name, const std::function<void(TQBParcel*)>& fill);
    void exportQrImages();
};

}  // namespace Meeting
