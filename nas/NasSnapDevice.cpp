/*
 * Builds the brace-delimited device strings a mapped file-system snapshot is handed over with: one
 * for an NFS export, one for a native file-system path and one for a CIFS UNC path.
 */
#include "nas/NasSnapDevice.h"

#include "common/HuaweiKeyValue.h"
#include "nas/NasSnapEngine.h"

namespace {

const char kPair[] = "\\\\";
const char kSnapshotDir[] = ".snapshot";

}  // namespace

std::string NfsSnapDevice(const std::string& agentType, const std::string& exportPath,
                          const std::string& snapName, const std::string& quotaName,
                          const std::string& hostName) {
    std::string path = exportPath;
    CheckAndFixShareName(path);
    std::string device =
        "{idatype:" + agentType + ",vendor:Huawei,type:nfs,lunuuid:" + path + kSnapshotDir + "/" + snapName;
    if (!quotaName.empty()) {
        device += "/" + quotaName;
    }
    return device + ",targethostname:" + hostName + "}";
}

std::string NativeSnapDevice(unsigned int fsId, const std::string& snapName, const std::string& folder,
                             const std::string& hostName, const std::string& exportName) {
    std::string snapshot = snapName;
    // One trailing slash is trimmed: fsId 7 with "s1/" gives path and fspath "/fs7/.snapshot/s1",
    // and the folder is added to path only.
    if (!snapshot.empty() && snapshot.back() == '/') {
        snapshot.pop_back();
    }
    const std::string below = std::string("/") + kSnapshotDir + "/" + snapshot;
    const std::string fsPath = "/fs" + std::to_string(fsId) + below;
    std::string device = "{type:native_huawei,path:" + fsPath;
    if (!folder.empty()) {
        device += "/" + folder;
    }
    return device + ",targethostname:" + hostName + ",exportpath:" + exportName + below +
           ",fspath:" + fsPath + "}";
}

std::string CifsSnapDevice(const std::string& agentType, const std::string& server, const std::string& share,
                           const std::string& snapName, const std::string& quotaPath,
                           const std::string& folder) {
    std::string device = "{idatype:" + agentType + ",vendor:Huawei,type:unc,lunuuid:" + kPair + "UNC-NT_" +
                         server + kPair + share + kPair + kSnapshotDir + kPair + snapName;
    if (!quotaPath.empty()) {
        // Slashes in the quota path become backslash pairs; the folder is appended as given.
        std::string quota = quotaPath;
        CTAVSnapHuaweiFS::fixSharePath(quota);
        device += kPair + quota;
    }
    if (!folder.empty()) {
        device += kPair + folder;
    }
    return device + ",targethostname:" + server + "}";
}
