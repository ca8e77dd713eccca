// The result a batch operation returns, from the statuses its volumes reached.
#pragma once

#include <initializer_list>

#include "platform/TavsoHost.h"

// How many volumes of the call hold one of the statuses.
inline unsigned countWithStatus(TAVSO::SnapInfo* const* volumes, short count,
                                std::initializer_list<int> statuses) {
    unsigned n = 0;
    for (short i = 0; i < count; ++i) {
        if (!volumes[i]) {
            continue;
        }
        const int status = volumes[i]->getStatus();
        for (int s : statuses) {
            n += status == s ? 1 : 0;
        }
    }
    return n;
}

// 0 when every volume succeeded, 1 when none did, 2 otherwise.
inline int batchResult(unsigned succeeded, short count) {
    if (succeeded == static_cast<unsigned>(count)) {
        return 0;
    }
    return succeeded == 0 ? 1 : 2;
}
