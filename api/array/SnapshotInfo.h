// One volume of a call as the array's workers take it: the snapshot workers of snap and the clone
// workers of prepare and snap alike.
#pragma once

#include <string>

#include "common/HuaweiMetaData.h"
#include "platform/TavsoHost.h"

struct SnapshotInfo {
    TAVSO::SnapInfo* volume = nullptr;
    _MetaDataParams meta;
    std::string snapName;  // the name asked for: the array parameters' snapName
};
