#pragma once
// A row of table Department (an attendee category), and the list of them that the category
// module shows. The pattern is EntityTable.h; here are the table's columns, widths and setters.
#include "EntityTable.h"

class TDepartment : public TEntity<TDepartment> {
public:
    qint32 ID = 0;
    QString DepName;
    QString Password;  // opaque to the client: never shown, written back as read
    QString DepId;     // the category number (text); Employee.DepId holds ID instead
    QString PY;

    bool HasID = false;
    bool HasDepName = false;
    bool HasPassword = false;
    bool HasDepId = false;
    bool HasPY = false;

    void SetDepName(const QString& v) {
        Assign(&TDepartment::DepName, &TDepartment::HasDepName, v);
    }
    void SetPassword(const QString& v) {
        Assign(&TDepartment::Password, &TDepartment::HasPassword, v);
    }
    void SetDepId(const QString& v) { Assign(&TDepartment::DepId, &TDepartment::HasDepId, v); }
    void SetPY(const QString& v) { Assign(&TDepartment::PY, &TDepartment::HasPY, v); }

    static constexpr bool kRowDelete = true;
    static constexpr bool kListPut = true;
    static const TEntityTable<TDepartment>& Table();
};

using TDepartmentList = TEntityList<TDepartment>;
