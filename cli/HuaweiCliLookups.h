// The CLI look-ups of one object by its name, shared by the manager's files: the array filters its
// own table, so a look-up costs one short reply however many objects the array holds.
#pragma once

namespace HuaweiCliLookup {

inline constexpr char kSnapshotByName[] =
    "show snapshot general|filterRow column=Name predict=equal_to value=";
inline constexpr char kLunGroupByName[] =
    "show lun_group general|filterRow column=Name predict=equal_to value=";

}  // namespace HuaweiCliLookup
