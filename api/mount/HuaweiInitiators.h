// The mount host's initiators: which one a LUN is presented to (an FC port WWN or an iSCSI name),
// as the host framework reports them or as configured, and the form an FC port is sent in.
#pragma once

#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMapParams.h"
#include "platform/TavsoHost.h"

// Asks the host framework for the initiators of `host` (connected towards `arrayId`; the ESX
// host's when `isVMware`) and chooses one: the first iSCSI name when `preferIscsi` and there is
// one, else the first FC port, else the first iSCSI name. On false (logged on `logVolume`) `port`
// and `isIscsi` are unchanged.
bool detectHBAPort(TAVSO::SnapInfo* logVolume, std::string& arrayId, TAVSO::TAVOSUtil* osUtil,
                   std::string& host, bool isVMware, bool preferIscsi, std::string& port, bool& isIscsi);

// The initiator a map call presents its LUNs to: the configured mapping port when there is one
// (not empty, not "0"), otherwise the one `detectHBAPort` chooses for the host identifier. False
// when detection fails or gives an empty port.
bool ChooseMapInitiator(TAVSO::SnapInfo* first, TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                        std::string arrayId, std::string hostIdentifier, bool isVMware, _MapHostHBA& hba);

// Whether a configured initiator name is an iSCSI name (IQN, EUI or NAA form).
bool IsIscsiName(const std::string& port);

// The FC port as the array takes it: colons removed, 16 characters, lower case. False (port
// unchanged) for any other length.
bool NormalizeFcPort(std::string& port);
