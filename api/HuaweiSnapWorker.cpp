// The snapshot worker of one array group: one request for all of the group's LUNs, over the
// array's CLI or its REST interface, then the outcome and the completed metadata per volume.
#include <cstdlib>
#include <string>
#include <vector>

#include "api/HuaweiSnapDevices.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"
#include "platform/UboUtils.h"
#include "rest/TavManageHuawei.h"

namespace {

// Tag for the LUN worker's log lines; the file-system worker uses its own.
const char kTag[] = "Huawei-snapDeviceThread";
// The status text an entry must carry to count as snapped. The REST path sets it on each created
// entry, and finishVolume fails any other text.
const char kSnapIdSuccess[] = "Snap ID Success";
const char kLunSnap[] = "LUN-Snap";
// Statuses: 5 for snapped, 6 for failed. kSnapError goes with every failure.
const int kSnapped = 5;
const int kSnapFailed = 6;
const int kSnapError = 60001;
// Size of the buffer ConstructMetaData fills for one volume's metadata.
const size_t kMetadataSize = 4096;

// The group's request: one entry per distinct LUN (two volumes on one LUN share one snapshot),
// and for each volume the index of its entry.
struct GroupRequest {
    // Pointers into the worker's list, in list order; they stay valid while that list lives.
    std::vector<SnapshotInfo*> volumes;
    std::vector<_HM_SnapParams> entries;
    // entryOf[k] is the index in entries of volume k's source LUN.
    std::vector<size_t> entryOf;
    // Why entries without a status text failed (a connection or a rolled-back activation).
    std::string fallbackError;
};

// Searches the entries linearly for each volume's source LUN. For example, volumes on LUNs 7, 9, 7
// give entries for 7 and 9 and entryOf 0, 1, 0. A new entry takes that volume's asked name; a
// later volume on the same LUN adds nothing.
GroupRequest buildRequest(std::list<SnapshotInfo>& snaps) {
    GroupRequest request;
    for (SnapshotInfo& info : snaps) {
        DumpSnapInfo(info.volume, info);
        request.volumes.push_back(&info);
        size_t index = 0;
        while (index < request.entries.size() && request.entries[index].sourceId != info.meta.sourceId) {
            ++index;
        }
        if (index == request.entries.size()) {
            _HM_SnapParams entry;
            entry.sourceId = info.meta.sourceId;
            entry.snapName = info.snapName;
            request.entries.push_back(entry);
        }
        request.entryOf.push_back(index);
    }
    return request;
}

// Each volume of the group gets status 6 and the same error text.
void failAll(GroupRequest& request, const std::string& text) {
    for (SnapshotInfo* info : request.volumes) {
        info->volume->setStatus(kSnapFailed);
        setError(info->volume, kSnapError, text.c_str());
    }
}

// False (all volumes failed) when the array could not be reached.
bool snapOverCli(GroupRequest& request, const _HuaweiCliParams& parameters, CHuaweiManager& manager) {
    // The worker has already checked that the list is not empty, so front is always there.
    TAVSO::SnapInfo* first = request.volumes.front()->volume;
    if (!manager.Init(&g_HuaweiCS, parameters, Log, first)) {
        Log(kTag, first, TAVSO::LOG_ERROR, "HUAWEI-RESULT [%s operation][ERROR] Failed to connect Array [%s]",
            kLunSnap, manager.GetLastErrorString());
        failAll(request, manager.GetLastErrorString());
        return false;
    }
    // One CreateSnap for all entries, named with the first volume's asked name. A failed call
    // still returns true, so each volume is judged from its entry, with the manager's error as the
    // fallback reason. The session stays open for the worker to dump and close.
    if (!manager.CreateSnap(request.volumes.front()->snapName.c_str(), request.entries)) {
        request.fallbackError = manager.GetLastErrorString();
    }
    return true;
}

// Names as the array gives them to a batch over the CLI: one name shared by several LUNs gets each
// entry's position as four digits, since snapshot names are unique on the array.
std::string restName(const std::vector<_HM_SnapParams>& entries, size_t index) {
    // Counts the entries, itself included, that share this name. For example, three entries named
    // S become S0000, S0001 and S0002, while a name used once is kept as it is.
    size_t sharing = 0;
    for (const _HM_SnapParams& e : entries) {
        sharing += e.snapName == entries[index].snapName ? 1 : 0;
    }
    return sharing > 1 ? UboFormat("%s%04llu", entries[index].snapName.c_str(),
                                   static_cast<unsigned long long>(index))
                       : entries[index].snapName;
}

// An activation that fails takes every snapshot of the batch away again.
void rollBack(GroupRequest& request, TavManageHuawei& rest, const std::string& vstore,
              const std::string& why) {
    // Deletes each entry that got an ID; a failed delete is only logged. Every entry, including
    // one that had already failed, then takes `why` as its status and loses its ID and name, so
    // finishVolume reports the whole batch as failed.
    TAVSO::SnapInfo* first = request.volumes.front()->volume;
    for (_HM_SnapParams& entry : request.entries) {
        if (entry.snapId != 0) {
            HuaweiApi::ResultStatus d = rest.deleteLUNSnapshot(std::to_string(entry.snapId), vstore);
            if (d.IsError()) {
                Log(kTag, first, TAVSO::LOG_ERROR,
                    "[ERROR] Snapshot [%u] (%s) of LUN [%u] could not be deleted and is left on the array: "
                    "%s",
                    entry.snapId, entry.snapName.c_str(), entry.sourceId, d.GetErrorString().c_str());
            }
        }
        entry.status = why;
        entry.snapId = 0;
        entry.snapName.clear();
    }
}

bool snapOverRest(GroupRequest& request, const _HuaweiCliParams& parameters) {
    TAVSO::SnapInfo* first = request.volumes.front()->volume;
    TavManageHuawei rest(0);
    // No session means no entry was tried: every volume fails and the worker stops.
    if (!rest.createSession(parameters.userName, parameters.password, parameters.hostName)) {
        Log(kTag, first, TAVSO::LOG_ERROR, "Failed to connect to array [%s].", parameters.hostName.c_str());
        failAll(request, "[ERROR] Failed to connect to array");
        return false;
    }
    // The vStore of this session goes with every create, activate and delete below.
    const std::string vstore = rest.getvStoreId();
    std::vector<std::string> created;
    std::vector<std::string> names;
    // All names are worked out before any creation, because a created entry's snapName is
    // overwritten with the array's name, which would change restName's count.
    for (size_t i = 0; i < request.entries.size(); ++i) {
        names.push_back(restName(request.entries, i));
    }
    for (size_t i = 0; i < request.entries.size(); ++i) {
        _HM_SnapParams& entry = request.entries[i];
        _HuaweiLUNSnapshotInfo record;
        HuaweiApi::ResultStatus s =
            rest.createLUNSnapshot(record, std::to_string(entry.sourceId), names[i], vstore);
        // A failed create, or one answered without an ID, marks only that entry failed; the loop
        // goes on to the next LUN.
        if (s.IsError() || record.id.empty()) {
            entry.status = s.IsError() ? s.GetErrorString() : "The array answered no snapshot ID";
            entry.snapId = 0;
            entry.snapName.clear();
            continue;
        }
        entry.status = kSnapIdSuccess;
        // The array's ID text is read as a decimal number.
        entry.snapId = static_cast<unsigned>(std::strtoul(record.id.c_str(), nullptr, 10));
        entry.snapName = record.name;
        created.push_back(record.id);
    }
    // One activation for all created snapshots, sent only when at least one exists. Its failure
    // rolls back the whole batch, with a stock reason when the array gives no text.
    if (!created.empty()) {
        HuaweiApi::ResultStatus a = rest.activateLUNSnapshot(created, vstore);
        if (a.IsError()) {
            Log(kTag, first, TAVSO::LOG_ERROR, "[ERROR] Activation of the snapshots failed: %s",
                a.GetErrorString().c_str());
            rollBack(request, rest, vstore,
                     a.GetErrorString().empty() ? "Snapshot activation failed" : a.GetErrorString());
        }
    }
    rest.closeSession();
    // True once a session was opened, whatever each entry's outcome.
    return true;
}

void finishVolume(GroupRequest& request, size_t k) {
    SnapshotInfo& info = *request.volumes[k];
    const _HM_SnapParams& entry = request.entries[request.entryOf[k]];
    TAVSO::SnapInfo* volume = info.volume;
    // The group's lines go to its first volume; each volume gets its own status and error.
    TAVSO::SnapInfo* first = request.volumes.front()->volume;
    // An entry fails when it has neither a numeric ID nor ID text, or when its status is anything
    // but kSnapIdSuccess. The reason is the entry's status, then the group's fallback error, then
    // a stock text.
    if ((entry.snapId == 0 && entry.snapIdText.empty()) || entry.status != kSnapIdSuccess) {
        const std::string& why = entry.status.empty() ? request.fallbackError : entry.status;
        Log(kTag, first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR][%s] Create snap failed [%s] for[src lun - %u(%s)] [ Dest Lun - %u "
            "[%s](%s)]",
            kLunSnap, why.c_str(), info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId,
            entry.snapIdText.c_str(), entry.snapName.c_str());
        volume->setStatus(kSnapFailed);
        setError(volume, kSnapError, why.empty() ? "Snapshot creation failed" : why.c_str());
        return;
    }
    volume->setSourceLunId(static_cast<int>(info.meta.sourceId));
    Log(kTag, first, TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Create snap succeeded for[%s] [src lun - %u(%s)] [ Dest Lun - %u[%s](%s)]",
        kLunSnap, info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId, entry.snapIdText.c_str(),
        entry.snapName.c_str());
    // The volume's metadata is completed with its entry's ID, array name and ID text, so volumes
    // sharing a LUN record the same snapshot.
    info.meta.snapId = entry.snapId;
    info.meta.targetName = entry.snapName;
    info.meta.snapIdText = entry.snapIdText;
    char text[kMetadataSize];
    // A false return from ConstructMetaData fails the volume the same way a refused store does.
    const bool built = ConstructMetaData(text, sizeof text, &info.meta);
    if (built) {
        Log(kTag, first, TAVSO::LOG_DETAIL, "setting metadata [%s]", text);
    }
    if (!built || volume->setMetadata(TAVSO::METADATA_SNAP, text) == 1) {
        // Without its metadata no later step can find this snapshot: the volume has not been snapped.
        Log(kTag, first, TAVSO::LOG_ERROR,
            "[ERROR] Unable to store the metadata of snapshot [%u] (%s); it is left on the array",
            entry.snapId, entry.snapName.c_str());
        volume->setStatus(kSnapFailed);
        setError(volume, kSnapError, "Unable to store the snapshot metadata");
        return;
    }
    // A volume sharing its LUN with an earlier one of the group gets that earlier volume's asked
    // name as its snap name; the first volume on each LUN gets none here.
    volume->setStatus(kSnapped);
    for (size_t j = 0; j < k; ++j) {
        if (request.volumes[j]->meta.sourceId == info.meta.sourceId) {
            volume->setSnapName(request.volumes[j]->snapName.c_str());
            break;
        }
    }
}

}  // namespace

int snapDeviceThread(void* argument) {
    auto* args = static_cast<SnapThreadArgs*>(argument);
    // A missing argument, list or parameters, or an empty list, returns at once without touching
    // any volume.
    if (!args || !args->snaps || !args->parameters || args->snaps->empty()) {
        return 0;
    }
    _HuaweiCliParams& parameters = *args->parameters;
    TAVSO::SnapInfo* first = args->snaps->front().volume;
    DumpCliParams(first, parameters);
    GroupRequest request = buildRequest(*args->snaps);
    // Made even for REST, so one object serves the CLI path's activity dumps and its closing.
    CHuaweiManager manager;
    const bool reached =
        parameters.useRest ? snapOverRest(request, parameters) : snapOverCli(request, parameters, manager);
    if (!reached) {
        return 0;
    }
    for (size_t k = 0; k < request.volumes.size(); ++k) {
        const _HM_SnapParams& entry = request.entries[request.entryOf[k]];
        // Over the CLI, the last activity is dumped once for each volume whose entry did not
        // succeed, before that volume is judged.
        if (!parameters.useRest && entry.status != kSnapIdSuccess) {
            manager.DumpLastCLIActivity();
        }
        finishVolume(request, k);
    }
    // Only the CLI path holds a session here; an array that could not be reached returned earlier
    // with nothing to close.
    if (!parameters.useRest) {
        manager.Uninitialize();
    }
    // Always 0; the outcome is carried by each volume's status and error.
    return 0;
}

// Fails every volume of the group with status 6 and the same error text, and returns 0 like the
// LUN worker.
int snapDeviceThread2(void* argument) {
    auto* args = static_cast<SnapThreadArgs*>(argument);
    if (!args || !args->snaps) {
        return 0;
    }
    // File-system snapshots are made by the file-system engine, which this build does not carry.
    for (SnapshotInfo& info : *args->snaps) {
        Log("Huawei-snapDeviceThread2", info.volume, TAVSO::LOG_ERROR,
            "File-system snapshots are not available in this plug-in build [FS - %u]", info.meta.sourceId);
        info.volume->setStatus(kSnapFailed);
        setError(info.volume, kSnapError, "File-system snapshots are not available in this plug-in build");
    }
    return 0;
}
