#include "api/mount/HuaweiNasMount.h"

#include "api/array/HuaweiArrayParams.h"
#include "api/mount/HuaweiLocalAddresses.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "nas/NasSnapEngine.h"

namespace {

NasMountAccess mountAccess() {
    NasMountAccess access;
    access.load = [](TAVSO::SnapInfo* volume, const std::string& arrayId, _HuaweiCliParams& parameters) {
        short engineId = 0;
        return initAndGetArrayParams(volume, arrayId, parameters, engineId, false);
    };
    access.localAddresses = getLocalIPAddrs;
    return access;
}

}  // namespace

int MapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                const MountArray& array) {
    return CTAVSnapHuaweiFS::mapSnaps(volumes, count, osUtil, type, &g_HuaweiCS, array.parameters,
                                      array.useRest, mountAccess());
}

int UnmapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                  const std::string& arrayId, bool useRest) {
    return CTAVSnapHuaweiFS::unmapSnaps(volumes, count, osUtil, type, &g_HuaweiCS, arrayId, useRest,
                                        mountAccess());
}

int IsNasMapped(TAVSO::SnapInfo* first) {
    // A quiet look: the LUN path reports what is wrong with the metadata itself.
    std::string text;
    _MetaDataParams meta;
    if (!ReadSnapMetadataText(first, text) || !GetMetaDataParams(nullptr, text.c_str(), &meta) ||
        !IsFileSystemSnapType(meta.fsSnapType)) {
        return -1;
    }
    return CTAVSnapHuaweiFS::isMapped();
}
