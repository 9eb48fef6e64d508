/*
 * Builds the Department table description once, on first call. For each column it records the
 * name, the member, the presence flag and the width.
 */
#include "Entity_Department.h"

const TEntityTable<TDepartment>& TDepartment::Table() {
    static const TEntityTable<TDepartment> table{
        "Department",
        {
            {"ID", &TDepartment::ID, &TDepartment::HasID, 0, true},
            {"DepName", &TDepartment::DepName, &TDepartment::HasDepName, 40},
            {"Password", &TDepartment::Password, &TDepartment::HasPassword, 40},
            {"DepId", &TDepartment::DepId, &TDepartment::HasDepId, 12},
            {"PY", &TDepartment::PY, &TDepartment::HasPY, 20},
        }};
    return table;
}
