// The NAS source-device readers on arbitrary host text: the UNC and file-system paths, the whole
// source-device text, and the snapshot UUID text (metadata 6) they are written into and read back
// from. The first line is the path given to the two path readers, the rest the texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/HuaweiMetaData.h"
#include "nas/NasSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string path = input.substr(0, lf);
    const std::string text = lf == std::string::npos ? input : input.substr(lf + 1);

    std::string server, share, folder;
    if (ParseUNCPath(path, server, share, folder) &&
        (server.empty() || share.empty() || share.find("\\\\") != std::string::npos)) {
        __builtin_trap();
    }
    unsigned int fsId = 0;
    std::string fsFolder;
    if (ParseNASPath(path, fsId, fsFolder)) {
        FolderWithSlashes(fsFolder);
        NasSnapUuid("2102351", fsId, fsFolder);
    }

    NasSource source;
    const NasSourceError error = ReadNasSource(text, source);
    if (error == NasSourceError::None && source.typeCode == HUAWEI_FS_NDMP) {
        // The file-system path is what prepare turns into the UUID text; the snap reads it back.
        const std::string uuid = NasSnapUuid("2102351", source.fsId, source.folder);
        _MetaDataParams record;
        GetSMMDTSnapUUIDParams(nullptr, uuid, record);
    }
    const std::string snapped = NasSnappedUuid("2102351", source.fsId, "77", source.shareOrPath, true);
    _MetaDataParams record;
    GetSMMDTSnapUUIDParams(nullptr, snapped, record);
    GetSMMDTSnapUUIDParams(nullptr, text, record);
    return 0;
}
