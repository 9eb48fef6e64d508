#pragma once
// A row of table Meeting, and the list of them that the meeting module shows. The pattern is
// EntityTable.h; here are the table's columns, widths and setters.
#include "EntityTable.h"

class TMeeting : public TEntity<TMeeting> {
public:
    qint32 ID = 0;
    QString Title;
    QDateTime BeginTime;
    QDateTime EndTime;
    QString Remark;
    bool IsClose = false;  // no setter: read from the row, or assigned after open and close

    bool HasID = false;
    bool HasTitle = false;
    bool HasBeginTime = false;
    bool HasEndTime = false;
    bool HasRemark = false;
    bool HasIsClose = false;

    void SetTitle(const QString& v) { Assign(&TMeeting::Title, &TMeeting::HasTitle, v); }
    void SetBeginTime(const QDateTime& v) {
        Assign(&TMeeting::BeginTime, &TMeeting::HasBeginTime, v);
    }
    void SetEndTime(const QDateTime& v) { Assign(&TMeeting::EndTime, &TMeeting::HasEndTime, v); }
    void SetRemark(const QString& v) { Assign(&TMeeting::Remark, &TMeeting::HasRemark, v); }

    static constexpr bool kRowDelete = true;
    static constexpr bool kListPut = true;
    static const TEntityTable<TMeeting>& Table();
};

using TMeetingList = TEntityList<TMeeting>;
