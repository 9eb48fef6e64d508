/*
 * Reads the settings row of table Arguments into a TArguments. Load sends SelectSql's query
 * through the accessor, moves to the first row and passes the dataset to CreateFromDataSet.
 * CreateFromDataSet copies each column by name through the read helpers below. Each helper sets
 * the value and then its Has flag from whether the field is NULL. Texts go through
 * TArguments::TrimText, which strips more characters than the family's shared TrimText.
 */
#include "Entity_Arguments.h"

#include "TClientDataSet.h"
#include "TDBAccessor.h"

namespace {

bool isBlankOrControl(QChar c) {
    // Besides everything up to U+0020, this also matches Unicode control characters such as U+007F
    // and U+0080 to U+009F, so "\x7FABC " trims to "ABC".
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

void readText(const TClientDataSet* ds, const char* column, QString& value, bool& has) {
    // FieldByName on a column the dataset lacks raises, and nothing here catches it, so the
    // exception reaches the caller of Load or CreateFromDataSet.
    const TField* field = ds->FieldByName(QLatin1String(column));
    // The value is read even for a NULL field; the Has flag is what tells NULL apart from a stored
    // empty text.
    value = TArguments::TrimText(field->AsString());
    has = !field->IsNull();
}

void readBool(const TClientDataSet* ds, const char* column, bool& value, bool& has) {
    const TField* field = ds->FieldByName(QLatin1String(column));
    value = field->AsBoolean();
    has = !field->IsNull();
}

void readInt(const TClientDataSet* ds, const char* column, qint32& value, bool& has) {
    const TField* field = ds->FieldByName(QLatin1String(column));
    value = field->AsInteger();
    has = !field->IsNull();
}

void readFloat(const TClientDataSet* ds, const char* column, double& value, bool& has) {
    const TField* field = ds->FieldByName(QLatin1String(column));
    value = field->AsFloat();
    has = !field->IsNull();
}

}  // namespace

QString TArguments::TrimText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text.at(begin))) ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

QString TArguments::SelectSql(const QString& condition) {
    // With SELECT *, CreateFromDataSet matches columns by name, not by position; the condition
    // goes in unchanged.
    QString sql = QStringLiteral("SELECT * FROM Arguments");
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

std::unique_ptr<TArguments> TArguments::Load(TDBAccessor* accessor, const QString& condition) {
    if (!accessor)
        return nullptr;
    TClientDataSet dataset;
    if (!accessor->ReadDataset(SelectSql(condition), &dataset))
        return nullptr;
    // The answer is the first row the query returns; any further rows are ignored.
    dataset.First();
    return CreateFromDataSet(&dataset);
}

std::unique_ptr<TArguments> TArguments::CreateFromDataSet(const TClientDataSet* dataset) {
    // A closed or empty dataset gives nullptr; otherwise the current row is read without moving
    // the cursor.
    if (!dataset || !dataset->Active() || dataset->RecordCount() <= 0)
        return nullptr;
    auto a = std::make_unique<TArguments>();
    // Columns are read in column order, one helper per column type: integers, texts, booleans, and
    // one float for Print_GaugeWidth.
    readInt(dataset, "ID", a->ID, a->HasID);
    readText(dataset, "Face_Title", a->Face_Title, a->HasFace_Title);
    readText(dataset, "Face_Telephone", a->Face_Telephone, a->HasFace_Telephone);
    readText(dataset, "Face_Address", a->Face_Address, a->HasFace_Address);
    readText(dataset, "Face_Detail", a->Face_Detail, a->HasFace_Detail);
    readBool(dataset, "Remind_LoginShow", a->Remind_LoginShow, a->HasRemind_LoginShow);
    readBool(dataset, "Remind_ShowBirthday", a->Remind_ShowBirthday, a->HasRemind_ShowBirthday);
    readBool(dataset, "Sys_ExitAutoDBBak", a->Sys_ExitAutoDBBak, a->HasSys_ExitAutoDBBak);
    readText(dataset, "Sys_DBBakPath", a->Sys_DBBakPath, a->HasSys_DBBakPath);
    readText(dataset, "Sys_ICCardPwd", a->Sys_ICCardPwd, a->HasSys_ICCardPwd);
    readBool(dataset, "Print_AutoPrint", a->Print_AutoPrint, a->HasPrint_AutoPrint);
    readText(dataset, "Print_Printer", a->Print_Printer, a->HasPrint_Printer);
    readInt(dataset, "Print_Type", a->Print_Type, a->HasPrint_Type);
    readFloat(dataset, "Print_GaugeWidth", a->Print_GaugeWidth, a->HasPrint_GaugeWidth);
    readText(dataset, "Print_Title", a->Print_Title, a->HasPrint_Title);
    readText(dataset, "Print_FootNote", a->Print_FootNote, a->HasPrint_FootNote);
    readInt(dataset, "Print_Number", a->Print_Number, a->HasPrint_Number);
    readText(dataset, "Print_Contact", a->Print_Contact, a->HasPrint_Contact);
    readInt(dataset, "Sys_UseICCard", a->Sys_UseICCard, a->HasSys_UseICCard);
    readBool(dataset, "Sys_SMS", a->Sys_SMS, a->HasSys_SMS);
    readBool(dataset, "Sys_AutoSMS", a->Sys_AutoSMS, a->HasSys_AutoSMS);
    readText(dataset, "Sys_SMSPort", a->Sys_SMSPort, a->HasSys_SMSPort);
    readText(dataset, "Sys_SMSSerialNumber", a->Sys_SMSSerialNumber, a->HasSys_SMSSerialNumber);
    readText(dataset, "Sys_SMSPassword", a->Sys_SMSPassword, a->HasSys_SMSPassword);
    readBool(dataset, "Sys_Swipe", a->Sys_Swipe, a->HasSys_Swipe);
    readInt(dataset, "sys_SnapCheck", a->sys_SnapCheck, a->Hassys_SnapCheck);
    return a;
}
