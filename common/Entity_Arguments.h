#pragma once
// The settings row: the first row of table Arguments, read once by the main window when it shows
// and reached by the other modules through the global block's Arguments field
// (GlobalObjectAs<TArguments>(&TGlobalVar::Arguments)). The system only reads this row; the
// settings module writes it.
//
// Every deliverable compiles its own copy of this class, and a module reads an object that the
// main window made. So the class is plain data with no virtual functions: no vtable ties an
// object to the library that created it, and the field layout is the same in every copy.
#include <QString>
#include <memory>

class TClientDataSet;
class TDBAccessor;

class TArguments final {
public:
    // One value per column, in column order. Texts are trimmed of blanks and control characters
    // at both ends. A NULL column leaves 0, False or empty text here; its Has flag tells it apart.
    qint32 ID = 0;
    QString Face_Title;
    QString Face_Telephone;
    QString Face_Address;
    QString Face_Detail;
    bool Remind_LoginShow = false;
    bool Remind_ShowBirthday = false;
    bool Sys_ExitAutoDBBak = false;  // Swipe: print a badge before each card check-in
    QString Sys_DBBakPath;
    QString Sys_ICCardPwd;
    bool Print_AutoPrint = false;
    QString Print_Printer;
    qint32 Print_Type = 0;
    double Print_GaugeWidth = 0.0;
    QString Print_Title;
    QString Print_FootNote;
    qint32 Print_Number = 0;
    QString Print_Contact;
    qint32 Sys_UseICCard = 0;
    bool Sys_SMS = false;
    bool Sys_AutoSMS = false;
    QString Sys_SMSPort;
    QString Sys_SMSSerialNumber;  // Outreach: the SMS gateway account
    QString Sys_SMSPassword;      // Outreach: the SMS gateway password
    bool Sys_Swipe = false;
    qint32 sys_SnapCheck = 0;

    // True when the column was not NULL, in the same order.
    bool HasID = false;
    bool HasFace_Title = false;
    bool HasFace_Telephone = false;
    bool HasFace_Address = false;
    bool HasFace_Detail = false;
    bool HasRemind_LoginShow = false;
    bool HasRemind_ShowBirthday = false;
    bool HasSys_ExitAutoDBBak = false;
    bool HasSys_DBBakPath = false;
    bool HasSys_ICCardPwd = false;
    bool HasPrint_AutoPrint = false;
    bool HasPrint_Printer = false;
    bool HasPrint_Type = false;
    bool HasPrint_GaugeWidth = false;
    bool HasPrint_Title = false;
    bool HasPrint_FootNote = false;
    bool HasPrint_Number = false;
    bool HasPrint_Contact = false;
    bool HasSys_UseICCard = false;
    bool HasSys_SMS = false;
    bool HasSys_AutoSMS = false;
    bool HasSys_SMSPort = false;
    bool HasSys_SMSSerialNumber = false;
    bool HasSys_SMSPassword = false;
    bool HasSys_Swipe = false;
    bool Hassys_SnapCheck = false;

    // Reads "SELECT * FROM Arguments" (with " WHERE " + condition when one is given) through
    // the accessor and answers the first row, or nullptr when the read fails or finds no row.
    // A missing column raises EDatabaseError ("Field 'X' not found") to the caller.
    static std::unique_ptr<TArguments> Load(TDBAccessor* accessor,
                                            const QString& condition = QString());

    // The dataset's current row, or nullptr when the dataset is closed or empty. A missing
    // column raises EDatabaseError.
    static std::unique_ptr<TArguments> CreateFromDataSet(const TClientDataSet* dataset);

    // The query Load sends.
    static QString SelectSql(const QString& condition = QString());

    // The text with blanks and control characters removed at both ends.
    static QString TrimText(const QString& text);
};
