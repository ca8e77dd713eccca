// Loads the array record from the host and the settings store.
#pragma once

#include <string>

#include "common/HuaweiCliParams.h"
#include "platform/TavsoHost.h"

// Fills parameters for arrayId from the host's credentials and the configuration. In first-use mode
// the host may report another array id than the one asked for.
bool initAndGetArrayParams(TAVSO::SnapInfo* volume, std::string arrayId, _HuaweiCliParams& parameters,
                           short& engineId, bool firstUse);

// Logs the record at level 1; the user name and password only by length.
void DumpCliParams(TAVSO::SnapInfo* volume, _HuaweiCliParams& parameters);
