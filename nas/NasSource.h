// What a NAS volume's source-device text says: its type, the share or file system it is backed up
// through, the server that serves it, and the paths the host gives for it.
#pragma once

#include <string>

#include "common/HuaweiMetaData.h"

// The volume's source-device text (at most 1024 bytes).
std::string SourceDeviceOf(TAVSO::SnapInfo* volume);

// The value of `key` in a source-device text; empty when it has none.
std::string SourceValue(const std::string& device, const char* key);
// A path value with its escaped slashes made plain (see RemoveEscapeChar).
std::string UnescapedPath(const std::string& value);

// The file-system type code for a source device's "type" value; HUAWEI_FS_LUN for anything else.
unsigned int NasTypeCodeOf(const std::string& typeText);

struct NasSource {
    unsigned int typeCode = HUAWEI_FS_LUN;
    std::string typeText;
    std::string hostName;       // the NAS server through which the array serves the share
    std::string shareOrPath;    // NFS: the export path; CIFS: the share name; empty for native_huawei
    std::string folder;         // below the share or file-system root, as the host gave it
    unsigned int fsId = 0;      // native_huawei only
    std::string unparsedValue;  // what could not be parsed, for the error line
};

// Why a source device could not be read.
enum class NasSourceError {
    None,
    NasPath,  // native_huawei "path" without a file system
    UncPath,  // unc "lunuuid" without server and share
};

// A call's volumes are of one kind, the first volume's: one of another kind is logged under `tag`
// and reported (62008) on it; the call stops there.
void RefuseOtherKind(const char* tag, TAVSO::SnapInfo* volume, const std::string& device,
                     unsigned int expected, unsigned int found);

// Reads the NAS fields of a source-device text whose type is already known to be a NAS one.
NasSourceError ReadNasSource(const std::string& device, NasSource& source);

// "\\srv\\share\\dir" (backslash pairs): server, share and the folder with its backslash pairs
// kept; the marker "UNC-NT_" before the server is dropped. False without a server or a share.
bool ParseUNCPath(const std::string& unc, std::string& server, std::string& share, std::string& folder);
// "/fs<ID>[/folder]": the file-system ID and the folder below its root.
bool ParseNASPath(const std::string& path, unsigned int& fsId, std::string& folder);

// The snapshot UUID text a prepared NAS volume carries:
// {ArrayName:<array>,FileSystem:fs<ID>,Path:/fs<ID>[/folder]}. Backslash pairs in the folder become "/".
std::string NasSnapUuid(const std::string& arrayId, unsigned int fsId, const std::string& folder);
// The folder with each backslash pair replaced by "/".
std::string FolderWithSlashes(const std::string& folder);
// The snapshot UUID text once the snapshot exists:
// {ArrayName:<array>,FileSystem:fs<ID>,Snapshot:<snapshot>,Path:<path>,SnapDiffEnabled:true|false}.
std::string NasSnappedUuid(const std::string& arrayId, unsigned int fsId, const std::string& snapshotId,
                           const std::string& sharePath, bool snapDiff);
