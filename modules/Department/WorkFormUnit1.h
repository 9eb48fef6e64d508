#pragma once
#include <memory>

#include "Entity_Department.h"
#include "TWorkFormBase.h"

class QPushButton;
class QTableWidget;
class TClientDataSet;
class TDBAccessor;

namespace Department {

// The category module's form: lists the attendee categories and adds ("连续添加" chains the
// add dialogs), modifies and deletes them. The list is read once, when the form shows, and
// changed in place afterwards.
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QWidget* pnl1;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn3;
    QTableWidget* lv1;
    TClientDataSet* Cds;
    TDBAccessor* dba;

    // The categories shown in lv1, item i on row i; none when the read failed.
    std::unique_ptr<TDepartmentList> List;

    void FormShow() override;
    void ShowDep();

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();

private:
    bool ensureKey(TDepartment* category);
    // The attendees whose category is the one of this key; false when the read fails.
    bool countAttendees(qint64 categoryId, qint64* count);
    void refuseInUse(qint64 attendees);
};

}  // namespace Department
