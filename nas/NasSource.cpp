/*
 * Reads what a NAS volume's source-device text says and builds the snapshot UUID texts from it.
 * ReadNasSource maps the "type" value to a code with NasTypeCodeOf, then pulls that type's fields
 * through SourceValue, unescaping path values. It hands NDMP paths to ParseNASPath and CIFS UNC
 * values to ParseUNCPath. The file-system ID and folder parsed there feed NasSnapUuid, whose
 * folder goes through FolderWithSlashes, while NasSnappedUuid takes its share path as given.
 */
#include "nas/NasSource.h"

#include <cstdlib>

#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

// The buffer getSourceDevice is given; its length is passed as a short, so this size must stay
// within a short's range.
const size_t kSourceDeviceSize = 1024;
// Two backslash characters, since each is escaped in the literal; this pair is the separator in
// UNC values and in folders.
const char kPair[] = "\\\\";
const char kUncMarker[] = "UNC-NT_";

}  // namespace

std::string SourceValue(const std::string& device, const char* key) {
    std::string value;
    // GetJsonVal's result is not looked at; the caller only ever sees the value string.
    GetJsonVal(device, key, value);
    return value;
}

std::string UnescapedPath(const std::string& value) {
    std::string out;
    RemoveEscapeChar(value, out);
    return out;
}

std::string SourceDeviceOf(TAVSO::SnapInfo* volume) {
    std::string buffer(kSourceDeviceSize, '\0');
    short length = static_cast<short>(kSourceDeviceSize);
    volume->getSourceDevice(&buffer[0], &length);
    // The text ends at the first NUL; a buffer with none is kept whole, all 1024 characters of it.
    return buffer.substr(0, buffer.find('\0'));
}

// Matching is exact and case-sensitive, so "NFS" or an empty type falls through to HUAWEI_FS_LUN.
unsigned int NasTypeCodeOf(const std::string& typeText) {
    if (typeText == "nfs") {
        return HUAWEI_FS_NFS;
    }
    if (typeText == "unc") {
        return HUAWEI_FS_CIFS;
    }
    if (typeText == "native_huawei") {
        return HUAWEI_FS_NDMP;
    }
    return HUAWEI_FS_LUN;
}

void RefuseOtherKind(const char* tag, TAVSO::SnapInfo* volume, const std::string& device,
                     unsigned int expected, unsigned int found) {
    Log(tag, volume, TAVSO::LOG_ERROR,
        "%s: [ERROR]different FS type volume and volume can not be combined for Snap operation.[%s][Expected "
        "- "
        "%u][returned - %u]",
        tag, device.c_str(), expected, found);
    setError(volume, ErrorCode::kPrepare,
             "different FS type volume and volume can not be combined for Snap operation.");
}

NasSourceError ReadNasSource(const std::string& device, NasSource& source) {
    // Reset first so that no field from an earlier read survives, on the error returns as well.
    source = NasSource();
    source.typeText = SourceValue(device, "type");
    source.typeCode = NasTypeCodeOf(source.typeText);
    switch (source.typeCode) {
        case HUAWEI_FS_NDMP: {
            source.hostName = SourceValue(device, "targethostname");
            const std::string path = UnescapedPath(SourceValue(device, "path"));
            if (!ParseNASPath(path, source.fsId, source.folder)) {
                source.unparsedValue = path;
                return NasSourceError::NasPath;
            }
            return NasSourceError::None;
        }
        case HUAWEI_FS_NFS:
            // NFS takes lunuuid, unescaped, as the export path and does no parsing, so this branch
            // never returns an error.
            source.shareOrPath = UnescapedPath(SourceValue(device, "lunuuid"));
            source.hostName = SourceValue(device, "targethostname");
            return NasSourceError::None;
        case HUAWEI_FS_CIFS: {
            // Unlike the NFS and NDMP values, the UNC value is not unescaped, because ParseUNCPath
            // works on its backslash pairs.
            const std::string unc = SourceValue(device, "lunuuid");
            if (!ParseUNCPath(unc, source.hostName, source.shareOrPath, source.folder)) {
                source.unparsedValue = unc;
                return NasSourceError::UncPath;
            }
            return NasSourceError::None;
        }
        // HUAWEI_FS_LUN sets only typeText and typeCode.
        default:
            return NasSourceError::None;
    }
}

bool ParseUNCPath(const std::string& unc, std::string& server, std::string& share, std::string& folder) {
    server.clear();
    share.clear();
    folder.clear();
    if (unc.compare(0, 2, kPair) != 0) {
        g_HuaweiLog.Print("ParseUNCPath", -1, "Invalid input parameter: [%s]",
                          unc.empty() ? "EMPTY" : unc.c_str());
        return false;
    }
    g_HuaweiLog.Print("ParseUNCPath", 0, "UNC Path [%s]", unc.c_str());
    std::string rest = unc.substr(2);
    if (rest.compare(0, 7, kUncMarker) == 0) {
        rest.erase(0, 7);
    }
    // Example: \\UNC-NT_srv\\share\\a\\b leaves rest as srv\\share\\a\\b, which gives server srv,
    // share share and folder a\\b. When no pair follows the server, this returns false without a
    // log line.
    const size_t first = rest.find(kPair);
    if (first == std::string::npos) {
        return false;
    }
    server = rest.substr(0, first);
    const std::string afterServer = rest.substr(first + 2);
    const size_t second = afterServer.find(kPair);
    if (second == std::string::npos) {
        share = afterServer;
    } else {
        share = afterServer.substr(0, second);
        folder = afterServer.substr(second + 2);
    }
    // The outputs may be partly set when this returns false: four backslashes followed by share
    // give an empty server but a share of "share".
    return !server.empty() && !share.empty();
}

bool ParseNASPath(const std::string& path, unsigned int& fsId, std::string& folder) {
    if (path.compare(0, 3, "/fs") != 0 || path.size() == 3) {
        return false;
    }
    const std::string rest = path.substr(3);
    const size_t slash = rest.find('/');
    // Example: /fs12/a/b gives fsId 12 and folder a/b, and /fs12 gives an empty folder. Digits are
    // not checked, so /fsx gives fsId 0 and returns true.
    fsId = static_cast<unsigned int>(std::strtoul(rest.substr(0, slash).c_str(), nullptr, 10));
    folder = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    return true;
}

std::string FolderWithSlashes(const std::string& folder) {
    std::string out = folder;
    // The search resumes one past the match, just after the slash that replaced it, so a\\b\\c
    // becomes a/b/c.
    for (size_t at = out.find(kPair); at != std::string::npos; at = out.find(kPair, at + 1)) {
        out.replace(at, 2, "/");
    }
    return out;
}

std::string NasSnapUuid(const std::string& arrayId, unsigned int fsId, const std::string& folder) {
    const std::string id = std::to_string(static_cast<int>(fsId));
    const std::string slashed = FolderWithSlashes(folder);
    // Example: array A1, fsId 7 and folder x\\y give {ArrayName:A1,FileSystem:fs7,Path:/fs7/x/y};
    // an empty folder ends the path at /fs7.
    return "{ArrayName:" + arrayId + ",FileSystem:fs" + id + ",Path:/fs" + id +
           (slashed.empty() ? "" : "/" + slashed) + "}";
}

std::string NasSnappedUuid(const std::string& arrayId, unsigned int fsId, const std::string& snapshotId,
                           const std::string& sharePath, bool snapDiff) {
    // The share path goes in as given, with no backslash-pair conversion.
    return "{ArrayName:" + arrayId + ",FileSystem:fs" + std::to_string(static_cast<int>(fsId)) +
           ",Snapshot:" + snapshotId + ",Path:" + sharePath +
           ",SnapDiffEnabled:" + (snapDiff ? "true" : "false") + "}";
}
