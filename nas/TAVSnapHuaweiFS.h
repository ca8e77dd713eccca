// The file-system snapshot engine: the volumes of a job backed up through NFS exports, CIFS shares
// or NDMP file systems of the array. Stateless; what one operation leaves for the next is written
// on the volumes (metadata 1 and 6, the transport in transient 145).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiSnapParams.h"
#include "common/TavCriticalSection.h"
#include "platform/TavsoHost.h"

// How the engine reaches the plug-in's array records, which live above it.
struct NasArrayAccess {
    // The array parameters for the name a source device gives (the array ID returned may differ).
    std::function<bool(TAVSO::SnapInfo* volume, const std::string& name, _HuaweiCliParams& parameters)> load;
    // Whether the array is driven over REST (true) or the CLI.
    std::function<bool(TAVSO::SnapInfo* volume, const std::string& arrayId, TAVSO::TAVOSUtil* osUtil)>
        useRest;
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
    // (no connection, a failed query); a snapshot known to be gone is an answer.
    static bool reconcileSnaps(TAVSO::SnapInfo* volume, const _MetaDataParams& record,
                               const _HuaweiCliParams& parameters, TavCriticalSection* cs, bool& exists,
                               bool useRest);

    static int isSupported() { return 0; }
    static int unprepareDevices() { return 0; }
    static int isMapped() { return 0; }
};
