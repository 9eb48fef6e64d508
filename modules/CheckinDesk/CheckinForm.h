#pragma once
// The check-in desk form that Swipe (card check-in) and Attendance (customer check-in) share:
// the screen, the meeting list, start and stop, the counts, the list in four styles and three
// filters, the repeat test and the check-in update, enrolment and the published operations both
// have. Each module's TWorkForm derives from it and adds its own check-in rule.
//
// The operations are the form's published operations; those with plain arguments are
// Q_INVOKABLE, so a host holding only the form's QObject can call them by name.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "CheckinListView.h"
#include "MessageBox.h"
#include "TWorkFormBase.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDBAccessor;
class TQBClientModule;

namespace Checkin {

// What differs between the two desks' lists.
struct TListLayout {
    QStringList columns;  // report-style column captions
    QList<int> widths;
    QString nameField;          // the name inside the captions
    QStringList subItemFields;  // report columns 2 onwards, before the time text
};

// Time spent since ResetTimings: in database calls (round trips) and in refilling the list.
struct TCheckinTimings {
    qint64 databaseNs = 0;
    int roundTrips = 0;
    qint64 listReadNs = 0;  // the part of databaseNs spent reading the list
    qint64 refillNs = 0;
    int wholeReads = 0;   // lists read whole
    int changeReads = 0;  // lists brought up to date from the change log
    int mergedRows = 0;   // changed rows merged into them
};

// How much one refresh reads at a time from the change log, and how many changed rows it merges
// before one whole read costs less.
struct TChangeReadPieces {
    // A log entry is three numbers, a row the list's texts: pieces of this size stay far below
    // what the server lets one request collect.
    int logEntries = 5000;
    int rows = 5000;
    int mostChangedRows = 0;
};

// The outcome of the check-in update.
enum class TSignResult {
    Failed,  // the statement did not run
    NoRow,   // it ran and changed no row: the number is not an attending member of the meeting
    Stored,
};

class TCheckinForm : public TWorkFormBase {
    Q_OBJECT
public:
    ~TCheckinForm() override;

    // Components, by their names on the form.
    QLabel* pnl1;
    QWidget* pnl2;
    QLabel* lbl4;
    QComboBox* cbbMeeting;
    QLabel* lbl5;
    QLineEdit* edtCardNo;
    QLabel* lblStation;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn3;
    QPushButton* btn4;  // undo; nullptr on a desk without undo
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lbl3;
    QLabel* lblTotal;
    QLabel* lblIsSign;
    QLabel* lblNoSign;
    QGroupBox* rg1;
    QGroupBox* rg2;
    TListView* lv1;
    TClientDataSet* Cds;
    TDBAccessor* dba;
    TQBClientModule* module;

    // The meeting whose check-in was last started; 0 until the first start. Stop keeps it.
    int CurrentMeetingId = 0;

    // Published operations.
    Q_INVOKABLE void FormShow() override;
    Q_INVOKABLE void FillCbbMeeting();
    Q_INVOKABLE void btn1Click(QObject* sender = nullptr);
    Q_INVOKABLE void CountSign();
    Q_INVOKABLE void ShowIsSign();
    Q_INVOKABLE bool Sign(const QString& number);
    Q_INVOKABLE bool IsSign(const QString& number);
    Q_INVOKABLE void rg1Click(QObject* sender = nullptr);
    Q_INVOKABLE QString FillString(const QString& text, int width, QChar fill) const;
    Q_INVOKABLE void rg2Click(QObject* sender = nullptr);
    // Lets only the digits and backspace through; every other key becomes 0 (dropped).
    void edt1KeyPress(QObject* sender, QChar& key);
    Q_INVOKABLE void btn2Click(QObject* sender = nullptr);
    // The check-in rule, run for every key pressed in the card box; only Enter (13) acts. It
    // may raise; the card box's key handler reports that through the application.
    virtual void edtCardNoKeyPress(QObject* sender, QChar& key) = 0;
    Q_INVOKABLE void DirectSign(const QString& number);
    Q_INVOKABLE void SnapCheck(const QString& number);
    Q_INVOKABLE void btn3Click(QObject* sender = nullptr);

    // The update behind Sign, telling a statement that changed no row apart from a failure.
    TSignResult SignNumber(const QString& number);

    // For the check-in benchmark.
    const TCheckinTimings& Timings() const { return timings_; }
    void ResetTimings() { timings_ = {}; }

    // The most changed rows merged into a list of listRows rows; past them one whole read
    // costs less.
    static int MostChangedRows(int listRows);

protected:
    TCheckinForm(const TListLayout& layout, bool withUndo);

    // The pieces of a refresh of a list of listRows rows, merging at most MostChangedRows of
    // it. A test overrides it to follow a long catch-up through small pieces.
    virtual TChangeReadPieces ChangeReadPieces(int listRows) const;

    // The list read with a filter (ListFilter, and OnlyRowsFilter after a change), answering
    // the row fields and the keys "ChryId" and "EmployeeId" (TListRows), and its order.
    virtual QString ListSql(const QString& filter) const = 0;
    virtual TListOrder ListOrder() const = 0;

    // Database calls through dba into Cds; Cds is closed again by CdsCloser.
    bool Read(const QString& sql);
    bool ReadInto(const QString& sql, TClientDataSet* dataset);
    bool Execute(const QString& sql, int* rowsAffected = nullptr);
    struct CdsCloser {
        TClientDataSet* cds;
        ~CdsCloser();
    };

    // Clears the card box and gives it the focus when it goes out of scope, also when an
    // exception leaves the rule.
    struct CardBoxReset {
        QLineEdit* box;
        ~CardBoxReset();
    };

    // Opens a module from the program's modules folder modally, with the goods that put()
    // puts, and answers its Boolean output goods; false when it could not be mounted or its
    // modal display answered false.
    bool OpenModal(const QString& name, const std::function<void(TQBParcel*)>& put,
                   const QString& answer);

    // A box with the caption "提示" and an OK button.
    void Hint(const QString& text, MsgIcon icon = MsgIcon::Information);

    // The list and the counts read again. The list reads only the rows changed since its last
    // read when the server's change log can tell which, and shows what a whole read would show.
    void Refresh();

    ViewStyle ChosenStyle() const;
    int ChosenFilter() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm(bool withUndo);
    // The rows changed since the list's last read merged into the list, the view told row by
    // row; false when the change log cannot tell which changed, or a read failed.
    bool refreshChanged();
    // The number of the change log's newest entry; 0 when there is none or no log.
    qint64 changeLogTop();
    void showRows();

    TListLayout layout_;
    QButtonGroup* styles_ = nullptr;
    QButtonGroup* filters_ = nullptr;
    TCheckinTimings timings_;
    // The rows shown, and the change log entry seen before they were read.
    std::shared_ptr<TListRows> rows_;
    qint64 rowsSeen_ = 0;
};

}  // namespace Checkin
