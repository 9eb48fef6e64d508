#pragma once
// Outreach: bulk SMS. A typed or loaded list of numbers goes out in batches of at most 100; the
// attendees of a meeting get one message each from a template with their number, name and a
// short link to their image. Every request goes to the server's "SendSysSms" plug-in.
//
// Sends run on the GUI thread and wait in nested event loops, so the window stays live. One
// send runs at a time, and the form refuses to be freed while one runs (Sending()) or while a
// number file is read in (Loading()).
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "SmsRules.h"
#include "TWorkFormBase.h"

class QComboBox;
class QDateTimeEdit;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class TClientDataSet;
class TDBAccessor;
class TDllPlugin;

namespace Outreach {

// A label that reacts to a click, like a link.
class TLinkLabel;

class TWorkForm : public TWorkFormBase {
    Q_OBJECT
    // The pause after each list line or grid row (500 ms); tests shorten it.
    Q_PROPERTY(int PaceMs MEMBER PaceMs)
    // How long one shortening request may take before it counts as failed.
    Q_PROPERTY(int HttpTimeoutMs MEMBER HttpTimeoutMs)
    Q_PROPERTY(bool Sending READ Sending)
    // A number file is being read in (the window goes on handling events meanwhile).
    Q_PROPERTY(bool Loading READ Loading)
public:
    TWorkForm();
    ~TWorkForm() override;

    QLabel* lbl2;
    QLabel* lbl1;
    QTabWidget* rzpgcntrl1;
    QWidget* rztbshtTabSheet1;
    QGroupBox* grp1;
    QPlainTextEdit* mmoMobilelist;
    QGroupBox* grp2;
    QLabel* lbl4;
    QLabel* lbl5;
    QPlainTextEdit* mmoContent;
    QRadioButton* rb1;
    QRadioButton* rb2;
    QDateTimeEdit* dtp1;
    TLinkLabel* lbl6;
    QLabel* lbl7;
    QPushButton* btn1;
    QWidget* rztbshtTabSheet2;
    QLabel* lbl9;
    QComboBox* cbbMeeting;
    QLabel* lblCount;
    QTableWidget* ListGrid;
    QGroupBox* grp3;
    QLabel* lbl3;
    QLabel* lbl13;
    QLabel* lbl14;
    QPlainTextEdit* mmoContent2;
    QRadioButton* rb3;
    QRadioButton* rb4;
    QDateTimeEdit* dtp2;
    QPushButton* btn3;
    QWidget* rztbshtTabSheet3;
    QTextEdit* redt1;
    TClientDataSet* Cds;
    TDBAccessor* dba;
    QFileDialog* dlgOpen1;
    TDllPlugin* plugin;

    // The progress window of the running send and its bar (0 to 100); none between sends.
    QWidget* ProcessForm = nullptr;
    QProgressBar* ProcessBar = nullptr;

    int PaceMs = kLinePaceMs;
    int HttpTimeoutMs = 10000;

    void FormShow() override;
    bool Sending() const { return sending_; }
    bool Loading() const { return loading_; }
    bool CanFree() const override { return !sending_ && !loading_; }

    Q_INVOKABLE static bool IsMobileNumber(const QString& text);
    Q_INVOKABLE void CreateProcessForm(QObject* owner = nullptr);
    // Waits at least the given time in a nested event loop, so events go on being handled.
    Q_INVOKABLE void Delay(int milliseconds);
    // One "SendSysSms" call with the nine goods; true when the plug-in reported success.
    Q_INVOKABLE bool sendsyssms(const QString& numbers, const QString& content,
                                const QString& sendTime);
    Q_INVOKABLE void FillCbbMeeting();
    Q_INVOKABLE void ClearRz(QTableWidget* grid);
    // One form-encoded POST; reply is the response body, or "error" on any failure (no
    // connection, a status that is not 2xx, a time-out, a body over the limit).
    void httpPost(const QString& url, const QStringList& fields, QString& reply);

    // The grid as the original string grid counts it: row 0 is the header, rows 1.. the data;
    // a cell beyond the grid reads empty.
    QString Cells(int column, int row) const;
    int GridRowCount() const;
    void SetGridRowCount(int rows);

public slots:
    void lbl6Click();
    void btn1Click();
    void cbbMeetingChange();
    void btn3Click();

private:
    void buildTypedListTab();
    void buildAttendeeTab();
    void buildTariffTab();
    void beginSend();
    void endSend();
    void failSend(const std::exception& error);
    // The end of a send that ran through or stopped at a refused "SendSysSms" call: the box
    // says which, with the messages handed over, and the form is put back.
    void finishSend(int handedOver, bool stopped);
    void loadNumbers(const QString& path);
    // The meeting the attendee tab has chosen, -1 for none.
    qint64 chosenMeeting() const;
    void freeProcessForm();
    void setProgress(int handled, int total);
    // The short link of one attendee's image, asked for up to three times; throws when every
    // attempt failed.
    QString shortLinkOf(const QString& serviceAddress, const QString& longUrl,
                        const QString& cardId);

    bool sending_ = false;
    bool loading_ = false;
    bool cursorSet_ = false;
    // The meeting whose attendees the grid lists: none before the first read, -1 after a failed
    // one. The per-attendee send goes only to the meeting the combo shows.
    std::optional<qint64> gridMeeting_;
};

}  // namespace Outreach
