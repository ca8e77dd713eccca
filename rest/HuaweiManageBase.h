// The clone manager interface of an array: session, clone life cycle and presenting a clone LUN to
// a host. Its operations keep the slot order the frames were built against; it has no data and no
// virtual destructor, so owners destroy the concrete manager (never through this interface).
#pragma once

#include <string>

#include "common/HuaweiMapParams.h"
#include "common/HuaweiObjectNames.h"
#include "rest/HuaweiApiStatus.h"

class CHuaweiManagerBase {
  public:
    virtual HuaweiApi::ResultStatus Init() = 0;
    virtual void Uninitialize() = 0;
    virtual HuaweiApi::ResultStatus CreateClone(unsigned int& cloneLunId, const unsigned int& sourceLunId,
                                                const std::string& name) = 0;
    virtual HuaweiApi::ResultStatus CompleteClone(const unsigned int& lunId, const std::string& name) = 0;
    virtual HuaweiApi::ResultStatus MapDevice(const _MapParams& request) = 0;
    virtual HuaweiApi::ResultStatus UnmapDevice(const std::string& lunId, const std::string& lunName,
                                                const std::string& hostName) = 0;
    virtual HuaweiApi::ResultStatus DeleteClone(const std::string& lunId, const std::string& name,
                                                const bool& force) = 0;

    // The array object names shared with the CLI path.
    static std::string FormHWHostName(const std::string& lunId, const std::string& hostName) {
        return HuaweiHostObjectName(lunId, hostName);
    }
    static std::string FormMappingViewName(const std::string& lunId, const std::string& hwHostName) {
        return HuaweiMappingViewName(lunId, hwHostName);
    }

  protected:
    ~CHuaweiManagerBase() = default;
};
