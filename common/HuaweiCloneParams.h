// One clone request to a clone manager: the source LUN and the name its clone LUN is to carry.
#pragma once

#include <string>

struct _HM_CloneParams {
    unsigned int sourceLunId = 0;
    std::string cloneName;  // the snapshot name the host chose for the job
};
