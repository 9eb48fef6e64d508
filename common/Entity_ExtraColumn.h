#pragma once
// A row of table ExtraColumn (the definition of one custom attendee column), and the list of
// them. The pattern is EntityTable.h; here are the table's columns, widths and setters. This
// table has no row Delete and no list Put: a deleted field goes with a batch of its own, and
// its row leaves the list through the list's Delete.
#include "EntityTable.h"

class TExtraColumn : public TEntity<TExtraColumn> {
public:
    qint32 ID = 0;
    QString FieldName;
    QString Field;  // the column's name in Employee: a plain identifier
    qint32 FieldType = 0;
    QString Info;
    qint32 Length = 0;

    bool HasID = false;
    bool HasFieldName = false;
    bool HasField = false;
    bool HasFieldType = false;
    bool HasInfo = false;
    bool HasLength = false;

    void SetFieldName(const QString& v) {
        Assign(&TExtraColumn::FieldName, &TExtraColumn::HasFieldName, v);
    }
    void SetField(const QString& v) { Assign(&TExtraColumn::Field, &TExtraColumn::HasField, v); }
    void SetFieldType(qint32 v) {
        Assign(&TExtraColumn::FieldType, &TExtraColumn::HasFieldType, v);
    }
    void SetInfo(const QString& v) { Assign(&TExtraColumn::Info, &TExtraColumn::HasInfo, v); }
    void SetLength(qint32 v) { Assign(&TExtraColumn::Length, &TExtraColumn::HasLength, v); }

    static constexpr bool kRowDelete = false;
    static constexpr bool kListPut = false;
    static const TEntityTable<TExtraColumn>& Table();
};

using TExtraColumnList = TEntityList<TExtraColumn>;
