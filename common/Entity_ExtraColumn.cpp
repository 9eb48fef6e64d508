/*
 * Builds the column list of table ExtraColumn and hands every caller the same object. Each entry
 * pairs a column name with its member, its presence flag and, for the text columns, a width.
 */
#include "Entity_ExtraColumn.h"

const TEntityTable<TExtraColumn>& TExtraColumn::Table() {
    // The function-local static is built on the first call only. Only the ID entry carries width 0
    // and the trailing true, while FieldType and Length give no width.
    static const TEntityTable<TExtraColumn> table{
        "ExtraColumn",
        {
            {"ID", &TExtraColumn::ID, &TExtraColumn::HasID, 0, true},
            {"FieldName", &TExtraColumn::FieldName, &TExtraColumn::HasFieldName, 20},
            {"Field", &TExtraColumn::Field, &TExtraColumn::HasField, 20},
            {"FieldType", &TExtraColumn::FieldType, &TExtraColumn::HasFieldType},
            {"Info", &TExtraColumn::Info, &TExtraColumn::HasInfo, 150},
            {"Length", &TExtraColumn::Length, &TExtraColumn::HasLength},
        }};
    return table;
}
