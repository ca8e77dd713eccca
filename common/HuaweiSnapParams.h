// One source in a snapshot request to a CLI manager, and what became of it.
#pragma once

#include <string>

// The statuses an entry goes through: the creation check, then the ID look-up. Only an entry
// marked kSnapIdSuccess holds a created snapshot.
inline constexpr char kSnapSuccess[] = "Snap Success";
inline constexpr char kSnapCreationFailure[] = "Snapshot creation failure";
inline constexpr char kSnapIdSuccess[] = "Snap ID Success";
inline constexpr char kSnapIdFailed[] = "Fetching Snap-ID failed";

struct _HM_SnapParams {
    unsigned int sourceId = 0;  // in: LUN (or file system) to snapshot
    unsigned int snapId = 0;    // out: 0 when there is none
    std::string snapName;       // in: requested name; out: created name, emptied when its ID was not found
    std::string snapIdText;     // out: file-system snapshot ID
    // One of the statuses above; emptied when the whole request was rolled back.
    std::string status;
};
