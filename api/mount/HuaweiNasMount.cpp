/*
 * Hands NAS volumes to the file-system engine, giving it array access through the call's
 * MountArrays cache and the local address lookup. Is-mapped asks the engine only when the first
 * volume's metadata names a file-system snapshot type.
 */
#include "api/mount/HuaweiNasMount.h"

#include "api/mount/HuaweiLocalAddresses.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "nas/NasSnapEngine.h"

namespace {

NasMountAccess mountAccess(MountArrays& arrays) {
    NasMountAccess access;
    // Holds `arrays` by reference, so the access must not be used after that MountArrays is gone;
    // each request gets a copy of the cached record's parameters.
    access.array = [&arrays](TAVSO::SnapInfo* volume, const std::string& arrayId,
                             _HuaweiCliParams& parameters, bool& useRest) {
        const MountArray* array = arrays.parametersOf(volume, arrayId);
        if (!array) {
            return false;
        }
        parameters = array->parameters;
        useRest = array->useRest;
        return true;
    };
    access.localAddresses = getLocalIPAddrs;
    return access;
}

}  // namespace

int MapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                MountArrays& arrays) {
    return CTAVSnapHuaweiFS::mapSnaps(volumes, count, osUtil, type, &g_HuaweiCS, mountAccess(arrays));
}

int UnmapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                  MountArrays& arrays) {
    return CTAVSnapHuaweiFS::unmapSnaps(volumes, count, osUtil, type, &g_HuaweiCS, mountAccess(arrays));
}

int IsNasMapped(TAVSO::SnapInfo* first) {
    // A quiet look: the LUN path reports what is wrong with the metadata itself.
    std::string text;
    _MetaDataParams meta;
    // Any step failing (no metadata, unparsable text, or a non-file-system type) gives -1 without
    // asking the engine.
    if (!ReadSnapMetadataText(first, text) || !GetMetaDataParams(nullptr, text.c_str(), &meta) ||
        !IsFileSystemSnapType(meta.fsSnapType)) {
        return -1;
    }
    return CTAVSnapHuaweiFS::isMapped();
}
