// The CLI look-ups of one object by its name, shared by the manager's files: the array filters its
// own table, so a look-up costs one short reply however many objects the array holds. And the
// listings the presenting and withdrawing files share.
#pragma once

namespace HuaweiCliLookup {

inline constexpr char kSnapshotByName[] =
    "show snapshot general|filterRow column=Name predict=equal_to value=";
inline constexpr char kLunGroupByName[] =
    "show lun_group general|filterRow column=Name predict=equal_to value=";
inline constexpr char kViewByName[] =
    "show mapping_view general|filterRow column=Mapping\\sView\\sName predict=equal_to value=";

// Every mapping view, and the LUN groups of one (column 0: the ID).
inline constexpr char kViews[] = "show mapping_view general";
inline constexpr char kViewLunGroups[] = "show mapping_view lun_group mapping_view_id=";

}  // namespace HuaweiCliLookup
