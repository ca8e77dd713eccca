// Share mapping of file-system snapshots: the map and unmap operations by file-system type, and the
// names and paths of the shares mapping makes.
#include "common/HuaweiLog.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"

// NDMP goes through the NFS path with native set. An unknown type is logged through the first
// volume and returns 1 without touching any volume's status.
int CTAVSnapHuaweiFS::mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                               unsigned int type, TavCriticalSection* cs, const NasMountAccess& access) {
    switch (type) {
        case HUAWEI_FS_NDMP:
            // An NDMP file system is presented through an export, which only REST gives its name.
            return mapSnapsNFS(volumes, count, osUtil, cs, true, access);
        case HUAWEI_FS_NFS:
            return mapSnapsNFS(volumes, count, osUtil, cs, false, access);
        case HUAWEI_FS_CIFS:
            return mapSnapsCIFS(volumes, count, osUtil, cs, access);
        default:
            Log("CTAVSnapHuaweiFS::mapSnaps", volumes[0], TAVSO::LOG_ERROR, "Unknown FS-TYpe [%u]", type);
            return 1;
    }
}

int CTAVSnapHuaweiFS::unmapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                 unsigned int type, TavCriticalSection* cs, const NasMountAccess& access) {
    switch (type) {
        // NFS and NDMP share one unmap path; it takes no native flag.
        case HUAWEI_FS_NFS:
        case HUAWEI_FS_NDMP:
            return unmapSnapsNFS(volumes, count, osUtil, cs, access);
        case HUAWEI_FS_CIFS:
            return unmapSnapsCIFS(volumes, count, osUtil, cs, access);
        default:
            Log("CTAVSnapHuaweiFS::unmapSnaps", volumes[0], TAVSO::LOG_ERROR,
                "[ERROR] invalid FS-type found [%u]", type);
            return 1;
    }
}

void CTAVSnapHuaweiFS::getModifiedNFSShareName(const std::string& fsId, std::string& text) {
    // Appends to text rather than replacing it.
    text += CHuaweiManagerFS::MappingAlias(fsId);
}

// The name comes from the manager's rule for the file-system and snapshot IDs and is logged at
// level 3 under the job.
std::string CTAVSnapHuaweiFS::getCIFSShareName(uint64_t jobId, const std::string& fsId,
                                               const std::string& snapId) {
    const std::string name = CHuaweiManagerFS::GetCIFSShareName(fsId, snapId);
    g_HuaweiLog.PrintJob(jobId, "CTAVSnapHuaweiFS::getCIFSShareName", 3, "CIFS Share Name [%s]",
                         name.c_str());
    return name;
}

// Builds a new string: "qt1/a" becomes qt1, two backslash characters, then a; other characters are
// copied as they are.
void CTAVSnapHuaweiFS::fixSharePath(std::string& path) {
    std::string out;
    for (char c : path) {
        out += c == '/' ? std::string("\\\\") : std::string(1, c);
    }
    path = out;
}
