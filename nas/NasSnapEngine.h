// The file-system snapshot engine: the volumes of a job backed up through NFS exports, CIFS shares
// or NDMP file systems of the array. Stateless; what one operation leaves for the next is written
// on the volumes (metadata 1 and 6, the transport in transient 145). Its operations live in a file
// each: NasPrepare.cpp, NasSnapshots.cpp, NasReconcile.cpp, and the share mapping in
// NasShareMapping.cpp (by file-system type, and the share names), NasNfsMapping.cpp and
// NasCifsMapping.cpp.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiSnapParams.h"
#include "common/TavCriticalSection.h"
#include "nas/NasNfsGrants.h"
#include "platform/TavsoHost.h"

class TavManageHuawei;

// Transient item 146: when prepare ran, on this host's clock (milliseconds). Snap takes a snapshot
// found after a create whose answer was lost only when the array made it since.
inline constexpr int kTransientPrepareTime = 146;

// How the engine reaches the plug-in's array records, which live above it.
struct NasArrayAccess {
    // The array parameters for the name a source device gives (the array ID returned may differ).
    std::function<bool(TAVSO::SnapInfo* volume, const std::string& name, _HuaweiCliParams& parameters)> load;
    // Whether the array is driven over REST (true) or the CLI.
    std::function<bool(TAVSO::SnapInfo* volume, const std::string& arrayId, TAVSO::TAVOSUtil* osUtil)>
        useRest;
};

// What share mapping needs from the layers above: the array records and the machine's addresses.
struct NasMountAccess {
    // The parameters of the array a volume's metadata names (no other array will do) and whether it
    // is driven over REST; false when they cannot be had (the volume was told why).
    std::function<bool(TAVSO::SnapInfo* volume, const std::string& arrayId, _HuaweiCliParams& parameters,
                       bool& useRest)>
        array;
    // This machine's IPv4 addresses but 127.0.0.1; false when they cannot be read.
    std::function<bool(std::vector<std::string>& addresses)> localAddresses;
};

// What a file-system snapshot request gave besides the entries' statuses.
struct FsSnapOutcome {
    std::string connectError;                // set when the array could not be reached at all
    std::map<std::string, bool> snapDiffOn;  // per snapshot ID: usable for changed-file comparison
};

class CTAVSnapHuaweiFS {
  public:
    // 0: all volumes prepared, 2: some, 1: none or stopped at a volume that cannot be read.
    static int prepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                              unsigned int expectedType, TavCriticalSection* cs,
                              const NasArrayAccess& arrays);

    // One snapshot per distinct file system of the entries, named `name`, over the CLI or REST as
    // the parameters say. False when the array could not be reached (outcome.connectError).
    static bool createSnapshots(const _HuaweiCliParams& parameters, TavCriticalSection* cs,
                                TAVSO::SnapInfo* logVolume, uint64_t jobId, const std::string& name,
                                std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome);

    // Whether the record's file-system snapshot is still on the array. True when there is no answer
    // (no connection, a failed query; `failure`, when given, gets the array's words or the
    // connection's); a snapshot known to be gone is an answer.
    static bool reconcileSnaps(TAVSO::SnapInfo* volume, const _MetaDataParams& record,
                               const _HuaweiCliParams& parameters, TavCriticalSection* cs, bool& exists,
                               bool useRest, std::string* failure = nullptr);

    // Presents the volumes' snapshots through shares: NFS (type 1), CIFS (2), NDMP file systems (3,
    // always over REST). Each volume is worked on the array its metadata names, in a session per array
    // over the transport chosen for it. 0: all mapped, 2: some, 1: none or stopped.
    static int mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned int type,
                        TavCriticalSection* cs, const NasMountAccess& access);
    // Takes back what mapping added, each volume on its own array. 0: all withdrawn, 1 otherwise.
    static int unmapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned int type,
                          TavCriticalSection* cs, const NasMountAccess& access);

    static int mapSnapsNFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                           TavCriticalSection* cs, bool native, const NasMountAccess& access);
    static int mapSnapsCIFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                            TavCriticalSection* cs, const NasMountAccess& access);
    static int unmapSnapsNFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                             TavCriticalSection* cs, const NasMountAccess& access);
    static int unmapSnapsCIFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                              TavCriticalSection* cs, const NasMountAccess& access);

    // The export the host mounted (`exportPath`; empty for an NDMP volume, which names none: any
    // export of the file system), else the one an earlier mapping made, else a new one, with a
    // read-write permission for every client that lacks one; those get `added`.
    static bool mapSnapsNFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                                     const std::string& exportPath, std::vector<_HuaweiMapIPs>& clients,
                                     std::string& fsName, std::string& exportName);
    // A share on the file-system root with the permissions of the share `shareName`, none above
    // read-only; a copy that fails half-way takes the new share away again.
    static bool mapSnapsCIFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                                      const std::string& snapId, const std::string& shareName,
                                      std::string& newName, std::string& quotaPath);
    // Takes the clients' permissions off the export mapping used, and that export too when mapping
    // made it and no one else's permission is left on it.
    static bool unmapSnapsNFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                                       const std::string& exportPath, const std::list<std::string>& clients);
    static bool unmapSnapsCIFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& name);

    static std::string getCIFSShareName(uint64_t jobId, const std::string& fsId, const std::string& snapId);
    // Appends the alias of an export made by mapping.
    static void getModifiedNFSShareName(const std::string& fsId, std::string& text);
    // Each "/" becomes a pair of backslashes.
    static void fixSharePath(std::string& path);

    static int isSupported() { return 0; }
    static int unprepareDevices() { return 0; }
    static int isMapped() { return 0; }
};
