/*
 * Replaces the REST snapshot copy of a LUN snapshot. createLUNSnapshotCopy builds the copy's name
 * from the volume and snapshot id. If a snapshot of that name already exists, withdrawOldCopy
 * first pulls it out of the LUN group of the same name and detaches that group from its first
 * mapping view, and deleteLUNSnapsUsingRESTAPI then deletes it. Only after that is the new copy
 * created and its id handed back through copyId. Lookup and removal failures during the withdrawal
 * are logged and skipped, while a failed delete or create ends the call with an error.
 */
#include "api/mount/HuaweiRestSnapCopy.h"

#include <vector>

#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiLog.h"
#include "platform/UboUtils.h"
#include "rest/HuaweiRestSnapLife.h"

using HuaweiApi::ResultStatus;

namespace {

// Operation label passed to every PrintJob call in this file, so all of its log lines for a job
// share one tag.
const char kTag[] = "createLUNSnapshotCopy";

// The older copy leaves the LUN group named like it and that group's view; what is missing counts
// as removed already. The emptied group and the view stay.
void withdrawOldCopy(TavManageHuawei& client, uint64_t jobId, const std::string& vstore,
                     const std::string& name, const std::string& oldId) {
    std::string groupId;
    // The LUN group is looked up by the copy's own name. An error or an empty id both end the
    // withdrawal, since without a group there is no view to look for either.
    ResultStatus s = client.getLUNGroupIDFromName(name, groupId, vstore);
    if (s.IsError() || groupId.empty()) {
        g_HuaweiLog.PrintJob(jobId, kTag, -1,
                             "Unable to find LUN-Group for Snap [%s] [%s]. It may have been removed already",
                             oldId.c_str(), name.c_str());
        return;
    }
    // A failed removal is only logged and the view step still runs, so a copy already out of the
    // group does not stop that group's view from being detached.
    if (client.removeSnapshotLunFromLunGroup(groupId, oldId, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kTag, -1,
                             "Unable to remove snapshot from LUN-Group [%s] for Snap [%s] [%s]. It may have "
                             "been removed already",
                             groupId.c_str(), oldId.c_str(), name.c_str());
    } else {
        g_HuaweiLog.PrintJob(jobId, kTag, 0,
                             "Successfully removed the snapshot with ID [%s] Name [%s] from LUN-Group [%s].",
                             oldId.c_str(), name.c_str(), groupId.c_str());
    }
    std::vector<_HuaweiLUNMappingView> views;
    s = client.getMappingViewAssociatedToLunGroup(groupId, views, vstore);
    if (s.IsError() || views.empty()) {
        g_HuaweiLog.PrintJob(jobId, kTag, -1,
                             "Unable to find mapping view associated with the lungroup with ID (%s). It may "
                             "have been removed already",
                             groupId.c_str());
        return;
    }
    // Only the first view returned is detached; any further views of the group are left in place.
    if (client.removeLunGroupAssociatedToMappingView(groupId, views.front().id, vstore).IsError()) {
        g_HuaweiLog.PrintJob(
            jobId, kTag, -1,
            "Unable to remove the mapping view with ID [%s] associated with the lungroup with ID (%s).",
            views.front().id.c_str(), groupId.c_str());
    }
}

}  // namespace

// The copy name is fixed by volume and snapshot id, so a second call for the same pair finds the
// copy the first call made and replaces it.
CUboError createLUNSnapshotCopy(TavManageHuawei& client, TAVSO::SnapInfo* volume, const uint64_t& jobId,
                                unsigned snapshotId, std::string& copyId) {
    const std::string vstore = client.getvStoreId();
    std::string name;
    GetSnapshotCopyName(volume, snapshotId, name);
    _HuaweiLUNSnapshotInfo old;
    bool notFound = false;
    // Any successful lookup counts as an existing copy. notFound is not read, so a lookup error of
    // any kind goes straight on to creation.
    if (!client.getLUNSnapshotInfoByName(old, name, notFound, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kTag, 0,
                             "Snap copy (%s) (%s) already exists. Trying to delete and create new snap-copy",
                             name.c_str(), old.id.c_str());
        // The array lets go of a snapshot only once it is in no LUN group and no longer active.
        withdrawOldCopy(client, jobId, vstore, name, old.id);
        // The old copy must be gone before creation. If deletion fails, the call returns code 1
        // without creating anything.
        if (deleteLUNSnapsUsingRESTAPI(client, jobId, old.id, name).IsError()) {
            return CUboError(1, UboFormat("[ERROR] Unable to clear the snapshot copy [%s] [%s]",
                                          old.id.c_str(), name.c_str()));
        }
    }
    _HuaweiLUNSnapshotInfo copy;
    // The source snapshot id is sent as decimal text, e.g. snapshotId 233 becomes "233".
    if (client.createLUNSnapshotCopy(copy, std::to_string(snapshotId), name, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kTag, -1,
                             "[ERROR] Unable to create the snapshot copy [%s] from lun snapshot [%s]",
                             name.c_str(), std::to_string(snapshotId).c_str());
        return CUboError(1, UboFormat("[ERROR] Unable to create the snapshot copy [%s]", name.c_str()));
    }
    g_HuaweiLog.PrintJob(jobId, kTag, 0, "Successfully created snapshot copy [%s] from lun snapshot [%s]",
                         name.c_str(), copy.sourceSnapshotId.c_str());
    // copyId is written only here, on success; every error return leaves the caller's value as it
    // was.
    copyId = copy.id;
    // An empty CUboError is the success result.
    return {};
}
