// Block operations over the array's CLI: LUN snapshots (create, activate, copy, look up, delete,
// roll back), clones (HuaweiManagerClone.cpp), the LUN queries that mapping and clones share, and
// presenting LUNs to a mount host (HuaweiManagerMapping.cpp) and withdrawing them
// (HuaweiManagerWithdrawal.cpp).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/HuaweiManagerSnapBatch.h"
#include "common/HuaweiCloneParams.h"
#include "common/HuaweiLeftObjects.h"
#include "common/HuaweiMapParams.h"
#include "common/HuaweiOwnership.h"
#include "common/HuaweiSnapParams.h"

class CHuaweiManager : public CHuaweiManagerSnapBatch {
  public:
    // Clones (the clone flow of common/CloneFlow over this session): a target LUN made a secondary
    // of the source's pair "TAV_Clone_<source>", synchronised and split. Incremental clones reuse
    // the pair's oldest retired ("TAV_DEL_") target.
    // True when the target is synchronised and split; targetId names it from the moment it is
    // known. A failure takes away a target that already carries the clone name.
    bool CreateClone(const _HM_CloneParams& request, unsigned int& targetId);
    // Synchronises the target once more and splits it; a full clone also leaves the pair. A target
    // that fails is deleted, or retired when it is an incremental clone still good.
    bool CompleteClone(unsigned int sourceId, unsigned int targetId, const std::string& expectedName,
                       bool fullClone);
    // Deletes the target (full clones, forced, or outside a pair) or retires it; true also when it
    // is gone or its ID now carries another name.
    bool DeleteClone(const char* lunId, const char* expectedName, bool force);
    // Deletes a clone LUN that failed, on a reopened session when the array dropped the first; what
    // it cannot delete is logged as left on the array. The last error stays the failure's.
    void DiscardFailedClone(const std::string& id, const std::string& name);

    // Creates one snapshot per entry with a single command, finds their IDs and activates them
    // together. True when at least one was created and all created ones were activated.
    bool CreateSnap(const char* name, std::vector<_HM_SnapParams>& snaps);
    bool ActivateSnap(const std::string& ids);
    bool GetSnapIDbyName(const std::string& name, unsigned int& id, bool retry);
    bool CreateSnapCopy(unsigned int sourceId, const std::string& copyName, unsigned int& copyId,
                        std::string& status);
    bool CheckAndDeleteSnapDetail(unsigned int id, const std::string& name);
    // Deletes the snapshot once the object at `id` is found to be the job's `name`; another object
    // there is left alone and fails the call (LastObjectForeign() then says so).
    bool DeleteSnap(const char* id, const char* name, bool& alreadyGone);
    // Rolls the snapshot's source back once the object at `id` is the job's `name` (of the LUN
    // `sourceId`, when given): a roll-back must never overwrite a LUN with another snapshot.
    bool RestoreSnap(const char* id, const char* name, const char* sourceId = nullptr);
    bool WaitAndCheckRestoreJob(const char* id);
    bool GetJobInfo(const char* id, std::string& name, std::string& status, std::string& progress);
    // `gone` also when another object now carries the ID: arrays reuse IDs.
    bool GetLunStatus(bool isSnapshot, const char* id, const char* expectedName, bool& gone);
    // What the array holds at the ID the job recorded (`expectedSource` empty or null: any source
    // LUN); false when the array did not answer. A foreign object's text goes to the last error.
    bool ReadJobObject(bool isSnapshot, const char* id, const char* expectedName, const char* expectedSource,
                       ObjectAtId& state);
    bool LastObjectForeign() const { return m_lastObjectForeign; }
    // The capacity in 512-byte sectors: the exact size a clone of the LUN must have.
    bool GetLunInfo(const char* id, std::string& name, std::string& poolId, std::string& capacity,
                    std::string& splitCloneIds, bool& thin, std::string& owner, std::string& runningStatus,
                    bool& exists);
    bool VerifyArrayAndLun(const char* serial, unsigned int lunId, std::string& lunName);
    bool RemoveFromGroup(const char* id, bool isSnapshot);

    // How the array answered one mapping step: it answered and the step passed (a look-up passes
    // whether or not it found what it looked for: the ID it gives is empty when there is none), it
    // refused (an "Error:" reply, or one without the sentence the step needs; the last error then
    // holds "[ERROR]" and the reply, or the step's own text), or it did not answer (the last error
    // is the session's).
    enum class MapAnswer { Passed, Refused, Unanswered };

    // Presents the LUN to the request's host: host, initiator, host group, LUN group and mapping
    // view, each reused when it exists; or only into the configured mapping view's LUN group. The
    // request's host name becomes the name the host has on the array.
    bool MapLun(_MapParams& request);
    bool VerifySnapActivationState(const _MapParams& request);
    // Withdraws the LUN from the host through the configured mapping view, or the view built for
    // the LUN and host when none is configured. True also when the LUN was not mapped.
    bool UnMapLun(bool isSnapshot, const char* lunId, const char* lunName, const char* hostName);
    // The same through `mappingView`, or when it is empty through the view built for the LUN and
    // host. That view lets go of the LUN group named after the LUN and goes once it holds no LUN
    // group; the group keeps the LUN while another view (another host's) holds it, and is emptied
    // and deleted once none does.
    bool UnMapLun(bool isSnapshot, const char* lunId, const char* lunName, const char* hostName,
                  const std::string& mappingView);
    // The LUN groups and views the withdrawals since the last call could not take away.
    LeftObjects TakeLeftObjects() { return m_left.take(); }
    // Look-ups pass with an empty ID when there is no such object.
    MapAnswer Map_GetHostIdbyInitiator(const std::string& initiator, bool isIscsi, std::string& hostId);
    MapAnswer Map_GetHostIdbyHostName(const std::string& name, std::string& hostId, bool retry);
    MapAnswer Map_CreateHost(const _MapParams& request, std::string& hostId);
    MapAnswer Map_AddInitiator(const _MapParams& request, std::string& hostId);
    MapAnswer Map_SetHostForInitiator(const _MapParams& request, std::string& hostId);
    MapAnswer Map_GetHostGroupId(const std::string& name, const std::string& hostId, std::string& groupId);
    MapAnswer Map_CreateHostGroup(const std::string& name);
    MapAnswer Map_AddHostGroup(const std::string& hostId, const std::string& groupId);
    MapAnswer Map_GetLUNGroupId(bool isSnapshot, const std::string& lunName, const std::string& lunId,
                                std::string& groupId);
    MapAnswer Map_CreateLUNGroup(const std::string& name);
    MapAnswer Map_AddLUNGroup(const std::string& lunId, const std::string& groupId);
    MapAnswer Map_CreateMappingView(const std::string& lunId, const std::string& hostName,
                                    const std::string& lunName, const std::string& hostGroupId,
                                    const std::string& lunGroupId, std::string& viewId);
    MapAnswer Map_AddtoExistingMappingView(const std::string& viewName, const std::string& lunId,
                                           std::string& viewId);
    MapAnswer Map_GetMappingViewID(const std::string& name, std::string& viewId);
    // The view's first LUN group; empty when it has none.
    MapAnswer Map_GetMappingViewLunGroupID(const std::string& viewId, std::string& groupId);
    MapAnswer Map_UnmapLunGroup(const std::string& viewId, const std::string& groupId);
    // The listing of the view's host groups; a host group that will not leave is only logged.
    MapAnswer Map_UnmapAndDeleteAllHostGroups(const std::string& viewId);

    // Restore speed name for a job speed: 1 Low, 2 Middle, 3 High, 4 Highest, otherwise Middle.
    static const char* RestoreSpeedName(unsigned int jobSpeed);

  private:
    // The clone flow's commands on this session.
    friend class CHuaweiCliCloneDialogue;

    // CreateSnap's steps after the shared batch: activate the snapshots or take the batch away again.
    bool ActivateSnapBatch(const std::string& command, std::vector<_HM_SnapParams>& snaps,
                           const std::string& lookupError);
    void RollBackSnapBatch(std::vector<_HM_SnapParams>& snaps);
    void LogLeftInactive(const std::string& name, const std::vector<_HM_SnapParams>& snaps, size_t position,
                         const char* how);

    // A batch whose session the array dropped on the way: what it may have made is looked up by
    // name on a session opened again (cli/HuaweiManagerLostBatch.cpp).
    void ClearLostBatch(const std::string& name, const std::vector<_HM_SnapParams>& snaps);
    enum class LostSnap { NotMade, Deleted, Left };
    LostSnap ClearLostSnap(const std::string& snapName);
    // The ID of a batch snapshot, looked up again on a reopened session when the first look-up
    // lost the session.
    bool LookUpBatchSnapId(const std::string& snapName, unsigned int& id);
    // Deletes a batch snapshot with the clean-up's tries.
    bool DeleteBatchSnap(const std::string& id, const std::string& snapName);
    // Runs a clean-up step until it succeeds or the clean-up's tries are spent: after a refusal or
    // a busy answer once the pause is over, after a dropped session on a session opened again.
    bool CleanUpRetrying(const std::function<bool()>& step);

    // Runs a command whose reply must hold one of the sentences.
    MapAnswer Map_Run(const std::string& command, std::initializer_list<const char*> accepted,
                      std::string& reply);
    // Map_Run, once more after an unanswered try: on a session opened again when the array
    // dropped it, after a pause when it stayed busy or refused.
    MapAnswer Map_RunAgain(const std::string& command, std::initializer_list<const char*> accepted,
                           std::string& reply);
    // Map_Run with a refusal logged under tag.
    MapAnswer Map_RunExpecting(const char* tag, const std::string& command,
                               std::initializer_list<const char*> accepted);
    // A show command (tried again like Map_RunAgain when `again`); refused when the reply holds
    // "Error:".
    MapAnswer Map_Query(const std::string& command, bool again, std::string& reply);
    // The cell in `wantedColumn` of the row whose `keyColumn` holds `key`, empty when no row does;
    // with `retry` asked again for a while until the row turns up.
    MapAnswer Map_Value(const std::string& command, int keyColumn, const std::string& key, int wantedColumn,
                        std::string& value, bool retry);
    // The cells of a column, none for an empty table.
    MapAnswer Map_Column(const std::string& command, int column, bool again,
                         std::vector<std::string>& values);
    // A create command that tolerates an object of that name; a failure is logged under tag.
    MapAnswer Map_CreateNamed(const char* tag, const std::string& command);
    MapAnswer Map_LookupByName(const char* query, const std::string& name, std::string& id, bool retry);
    // The ID of the object of that name, made by `create` when there is none; `created` tells
    // which.
    template <class Create>
    MapAnswer Map_FindOrCreate(const char* tag, const char* query, const std::string& name, Create create,
                               const char* createFailed, const char* idFailed, std::string& id,
                               bool& created);
    MapAnswer Map_HostOfInitiator(_MapParams& request, std::string& hostId);
    MapAnswer Map_FindOrCreateHost(const _MapParams& request, std::string& hostId);
    std::string Map_AddHostInitiatorCommand(const _MapParams& request, const std::string& hostId) const;

    // The withdrawal's phases (cli/HuaweiManagerWithdrawal.cpp).
    bool Map_UnmapFromConfiguredView(const std::string& viewId, const std::string& lunId);
    bool Map_UnmapFromOwnView(const std::string& viewId, const std::string& viewName,
                              const std::string& lunId, const std::string& lunName);
    void Map_DropOwnLunGroup(const std::string& lunId, const std::string& lunName);
    // Empties and deletes the LUN group named after the LUN unless a view other than `ownViewId`
    // holds it (or the array leaves that untold: the group is then named as left).
    void Map_ReleaseLunGroup(const std::string& lunId, const std::string& lunName, const std::string& groupId,
                             const std::string& ownViewId);
    // The first view besides `ownViewId` that holds the LUN group; empty when none does.
    MapAnswer Map_ViewHoldingLunGroup(const std::string& groupId, const std::string& ownViewId,
                                      std::string& viewId);
    // The view goes, with its host groups taken out, once it holds no LUN group.
    void Map_DeleteViewWithoutLunGroups(const std::string& viewId, const std::string& viewName,
                                        const std::string& lunName);
    // A removal the withdrawal needs; what it cannot remove goes on the left objects.
    bool Map_CleanUp(const std::string& command, const char* kind, const std::string& name,
                     const std::string& id);
    // Values go into command lines: none may hold a control character, a blank or the filter bar.
    bool Map_ValuesSafe(const char* tag, std::initializer_list<const std::string*> values);
    // The array left untold whether the LUN is still presented: the withdrawal fails with the
    // array's refusal or the session's error.
    bool Map_Undecided(const char* tag);

    // One property wanted from a property list, and the last error when it is missing.
    struct WantedProp {
        const char* name;
        std::string* value;
        const char* missing;
    };
    // Runs the command and reads the properties; the first one missing fails the read and is
    // logged under the tag with the command and the reply.
    bool ReadProps(const char* tag, const std::string& command, std::initializer_list<WantedProp> wanted);

    LeftObjects m_left;
    bool m_lastObjectForeign = false;
};
