/*
 * Describes table Meeting to the entity pattern: the table name and, for each column, its field
 * and has-flag, a width for the two text columns, and an extra true for ID.
 */
#include "Entity_Meeting.h"

const TEntityTable<TMeeting>& TMeeting::Table() {
    // A function-local static: it is built once, on the first call, and every caller gets the same
    // table.
    static const TEntityTable<TMeeting> table{
        "Meeting",
        {
            {"ID", &TMeeting::ID, &TMeeting::HasID, 0, true},
            {"Title", &TMeeting::Title, &TMeeting::HasTitle, 50},
            {"BeginTime", &TMeeting::BeginTime, &TMeeting::HasBeginTime},
            {"EndTime", &TMeeting::EndTime, &TMeeting::HasEndTime},
            {"Remark", &TMeeting::Remark, &TMeeting::HasRemark, 200},
            {"IsClose", &TMeeting::IsClose, &TMeeting::HasIsClose},
        }};
    return table;
}
