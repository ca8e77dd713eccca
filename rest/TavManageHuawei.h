// The REST client of one array (or vStore) session. One object may be called from several threads
// at once; each call reuses an idle connection of the object and sends the session's cookies. Ids
// travel as decimal text; a vStore argument of "-12345" means "not in a vStore" and is not sent.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/UboError.h"
#include "rest/HuaweiApiStatus.h"
#include "rest/HuaweiRestRecords.h"

// Public face of the REST client: each operation shown delegates to the Impl behind m_impl, so the
// JSON and call types stay out of this header. Operations on array objects report the array's code
// and description in a HuaweiApi::ResultStatus. The file-system and share operations answer with
// bool or CUboError instead.
class TavManageHuawei {
  public:
    // scope() compares against this exact text, so only this string and "" keep the vStore out of
    // a query: scope("-12345", q) returns q unchanged, while "0" adds vstoreId=0. callObject also
    // refuses it as an object ID with kInvalidId, since '-' is not a decimal digit.
    static constexpr const char* kNoVStore = "-12345";

    // explicit, so a bare job id never converts into a client by accident. The id goes to Impl and
    // nothing is sent to the array here.
    explicit TavManageHuawei(const uint64_t& jobId);
    // Must stay out of line: the unique_ptr can only destroy Impl where Impl is a complete type,
    // which it is not in this header.
    ~TavManageHuawei();
    // With copying deleted and a user-declared destructor, no move operations are declared either,
    // so a client cannot be copied or moved and stays where it was made.
    TavManageHuawei(const TavManageHuawei&) = delete;
    TavManageHuawei& operator=(const TavManageHuawei&) = delete;

    // Session. The password goes into the login body and nowhere else.
    bool createSession(const std::string& user, const std::string& password, const std::string& host);
    // Forwards to Impl::logout; nothing is returned to say whether the array accepted it.
    void closeSession();
    // The vStore ID as the Impl holds it, in the text form the vstoreId arguments below take.
    std::string getvStoreId() const;
    // Where sessions go: "HW_REST_SCHEME" (default https) and "HW_REST_PORT" (default 8088).
    static std::string sessionScheme();
    static int sessionPort();
    // How long a connect, TLS handshake included, may take: "HW_REST_CONNECT_TIMEOUT_SECS"
    // (default 10 s).
    static long sessionConnectTimeoutMs();
    // The text of the last failed login (never the password), for the caller's error report.
    std::string lastSessionError() const;

    // System and vStores.
    HuaweiApi::ResultStatus getSystemInformation(_HuaweiSystemInformation& info);
    // The array's clock now, seconds since the epoch.
    HuaweiApi::ResultStatus getArrayTime(uint64_t& seconds);
    // vstoreId must be decimal digits: callObject refuses any other text, kNoVStore and ""
    // included, with kInvalidId and sends nothing. The lookup itself carries no vStore scope.
    HuaweiApi::ResultStatus getVStoreNameFromId(const std::string& vstoreId, std::string& name);

    // LUNs.
    HuaweiApi::ResultStatus getLUNInfo(_HuaweiLUNInfo& info, const std::string& lunId,
                                       const std::string& vstoreId);
    // Sends NAME, PARENTID (from storagePoolId), CAPACITY, ALLOCTYPE and OWNINGCONTROLLER, scoped
    // to info.vstoreId. On success, newId is the array's ID of the new LUN.
    HuaweiApi::ResultStatus createLUN(std::string& newId, const _HuaweiLUNInfo& info);
    // Renames only, and sends no vStore scope, unlike the other LUN calls.
    HuaweiApi::ResultStatus modifyLun(const std::string& lunId, const std::string& name);
    // An empty or non-numeric lunId fails with kInvalidId instead of addressing the whole lun
    // collection. The vStore scope follows the rules of scope().
    HuaweiApi::ResultStatus deleteLun(const std::string& lunId, const std::string& vstoreId);

    // LUN snapshots.
    HuaweiApi::ResultStatus createLUNSnapshot(_HuaweiLUNSnapshotInfo& info, const std::string& lunId,
                                              const std::string& name, const std::string& vstoreId);
    // All IDs travel in one SNAPSHOTLIST body, so a single call and a single status cover the
    // whole list.
    HuaweiApi::ResultStatus activateLUNSnapshot(const std::vector<std::string>& snapshotIds,
                                                const std::string& vstoreId);
    // skip turns true only when the array answers that the snapshot does not exist, and the call
    // then still returns success. A snapshot that is not activated also returns success, with skip
    // left false.
    HuaweiApi::ResultStatus deActivateLUNSnapshot(const std::string& snapshotId, bool& skip,
                                                  const std::string& vstoreId);
    // A single DELETE on the snapshot object; an ID that is not all digits fails with kInvalidId
    // before anything is sent.
    HuaweiApi::ResultStatus deleteLUNSnapshot(const std::string& snapshotId, const std::string& vstoreId);
    // speed goes unchecked into ROLLBACKSPEED, and the status is only the array's answer to the
    // PUT on snapshot/rollback.
    HuaweiApi::ResultStatus revertLUNSnapshot(const std::string& snapshotId, const std::string& speed,
                                              const std::string& vstoreId);
    // notFound is set only for the array's snapshot-not-found code, letting a caller tell a
    // snapshot that is gone from a failed call. info is written only on success.
    HuaweiApi::ResultStatus getLUNSnapshotInfo(_HuaweiLUNSnapshotInfo& info, const std::string& snapshotId,
                                               bool& notFound, const std::string& vstoreId);
    // A name that matches nothing also sets notFound and fails with the snapshot-not-found code.
    // When several snapshots share the name, the first one listed fills info.
    HuaweiApi::ResultStatus getLUNSnapshotInfoByName(_HuaweiLUNSnapshotInfo& info, const std::string& name,
                                                     bool& notFound, const std::string& vstoreId);
    // Copies snapshotId under the name given and fills info from the reply. As with
    // createLUNSnapshot, success means info.id holds an array ID.
    HuaweiApi::ResultStatus createLUNSnapshotCopy(_HuaweiLUNSnapshotInfo& info, const std::string& snapshotId,
                                                  const std::string& name, const std::string& vstoreId);

    // Hosts and initiators.
    HuaweiApi::ResultStatus getHostIDFromHostName(const std::string& name, std::string& hostId,
                                                  const std::string& vstoreId);
    HuaweiApi::ResultStatus createHost(_HuaweiLUNHostInfo& info, const std::string& name,
                                       const std::string& vstoreId, bool isVMware);
    HuaweiApi::ResultStatus getHostIDFromInitiatorID(const std::string& port, bool isIscsi,
                                                     std::string& hostId, const std::string& vstoreId);
    HuaweiApi::ResultStatus createInitiator(_HuaweiInitiator& info, const std::string& port,
                                            const std::string& hostId, bool isIscsi, bool& exists,
                                            const std::string& vstoreId);
    HuaweiApi::ResultStatus updateInitiatorWithHostID(const std::string& port, const std::string& hostId,
                                                      bool isIscsi, const std::string& vstoreId);

    // Host groups.
    HuaweiApi::ResultStatus getHostGroupIDFromName(const std::string& name, std::string& groupId,
                                                   const std::string& vstoreId);
    HuaweiApi::ResultStatus createHostGroup(_HuaweiHostGroupInfo& info, const std::string& name,
                                            const std::string& vstoreId);
    HuaweiApi::ResultStatus isHostAssociatedToHostGroup(const std::string& hostGroupId,
                                                        const std::string& hostId,
                                                        const std::string& vstoreId);
    HuaweiApi::ResultStatus addHostToHostGroup(const std::string& hostGroupId, const std::string& hostId,
                                               const std::string& vstoreId);

    // LUN groups.
    HuaweiApi::ResultStatus getLUNGroupIDFromName(const std::string& name, std::string& groupId,
                                                  const std::string& vstoreId);
    HuaweiApi::ResultStatus createLUNGroup(_HuaweiLunGroupInfo& info, const std::string& name,
                                           const std::string& vstoreId, const std::string& appType);
    HuaweiApi::ResultStatus addLuntoLunGroup(const std::string& lunGroupId, const std::string& lunId,
                                             const std::string& vstoreId);
    HuaweiApi::ResultStatus addSnapshotLuntoLunGroup(const std::string& lunGroupId,
                                                     const std::string& snapshotId,
                                                     const std::string& vstoreId);
    HuaweiApi::ResultStatus isLunAssociatedToLunGroup(const std::string& lunGroupId,
                                                      const std::string& lunId);
    HuaweiApi::ResultStatus isSnapshotLunAssociatedToLunGroup(const std::string& lunGroupId,
                                                              const std::string& snapshotId,
                                                              const std::string& vstoreId);
    HuaweiApi::ResultStatus removeLunFromLunGroup(const std::string& lunGroupId, const std::string& lunId,
                                                  const std::string& vstoreId);
    HuaweiApi::ResultStatus removeSnapshotLunFromLunGroup(const std::string& lunGroupId,
                                                          const std::string& snapshotId,
                                                          const std::string& vstoreId);
    HuaweiApi::ResultStatus getLunGroupsAssociatedToLun(std::vector<_HuaweiLunGroupInfo>& groups,
                                                        const std::string& lunId,
                                                        const std::string& vstoreId);
    HuaweiApi::ResultStatus deleteLunGroup(const std::string& lunGroupId, const std::string& vstoreId);

    // Mapping views.
    HuaweiApi::ResultStatus getMappingViewInfoByName(_HuaweiLUNMappingView& view, const std::string& name,
                                                     const std::string& vstoreId);
    HuaweiApi::ResultStatus createMappingView(_HuaweiLUNMappingView& view, const std::string& name,
                                              const std::string& vstoreId);
    HuaweiApi::ResultStatus addHostGroupToMappingView(const std::string& hostGroupId,
                                                      const std::string& viewId, const std::string& vstoreId);
    HuaweiApi::ResultStatus addLunGroupToMappingView(const std::string& lunGroupId, const std::string& viewId,
                                                     const std::string& vstoreId);
    HuaweiApi::ResultStatus getLunGroupAssociatedToMappingView(const std::string& viewId,
                                                               std::vector<_HuaweiLunGroupInfo>& groups,
                                                               const std::string& vstoreId);
    HuaweiApi::ResultStatus getHostGroupAssociatedToMappingView(const std::string& viewId,
                                                                std::vector<_HuaweiHostGroupInfo>& groups,
                                                                const std::string& vstoreId);
    HuaweiApi::ResultStatus getMappingViewAssociatedToLunGroup(const std::string& lunGroupId,
                                                               std::vector<_HuaweiLUNMappingView>& views,
                                                               const std::string& vstoreId);
    HuaweiApi::ResultStatus removeLunGroupAssociatedToMappingView(const std::string& lunGroupId,
                                                                  const std::string& viewId,
                                                                  const std::string& vstoreId);
    HuaweiApi::ResultStatus removeHostGroupAssociatedToMappingView(const std::string& hostGroupId,
                                                                   const std::string& viewId,
                                                                   const std::string& vstoreId);
    HuaweiApi::ResultStatus deleteMappingView(const std::string& viewId, const std::string& vstoreId);

    // Clones.
    HuaweiApi::ResultStatus createClone(_HuaweiCloneInfo& info);
    HuaweiApi::ResultStatus deleteClone(const std::string& cloneId);
    HuaweiApi::ResultStatus getCloneSecondaryLuns(std::list<_HuaweiCloneSecondaryLUN>& secondaries,
                                                  const std::string& cloneId);
    HuaweiApi::ResultStatus addCloneSecondaryLun(const std::string& lunId, const std::string& cloneId,
                                                 const HuaweiApi::CopySpeedValue& speed,
                                                 const HuaweiApi::ResumePolicyValue& resumePolicy,
                                                 const HuaweiApi::FirstSyncValue& firstSync);
    HuaweiApi::ResultStatus syncCloneSecondaryLun(const std::string& lunId, const std::string& cloneId);
    HuaweiApi::ResultStatus splitCloneSecondaryLun(const std::string& lunId, const std::string& cloneId);
    HuaweiApi::ResultStatus removeCloneSecondaryLun(const std::string& lunId, const std::string& cloneId);
    HuaweiApi::ResultStatus getStoragePoolInfoForName(_HuaweiStoragePoolInfo& info, const std::string& name);

    // File systems, their snapshots and shares.
    CUboError getFileSystemInfoById(const std::string& fsId, _HuaweiFileSystemsInfo& info,
                                    const std::string& vstoreId);
    // `name` in: the snapshot's name; out: its ID on the array. `replyLost`, when given, tells a
    // failed create whose answer never came: the array may have made the snapshot all the same.
    bool createFileSystemSnapshot(const uint64_t& fsId, std::string& name, bool wait,
                                  const std::string& vstoreId, bool* replyLost = nullptr);
    bool deleteFileSystemSnapshot(const std::string& snapshotId, const std::string& vstoreId);
    bool getFileSystemSnapshotInfo(const std::string& snapshotId, _HuaweiSnapshotInfo& info,
                                   const std::string& vstoreId);
    bool getShareInfoByName(_HuaweiShareInfo& info, const std::string& type, const std::string& name,
                            const std::string& vstoreId);
    bool getShareInfoByFSID(_HuaweiShareInfo& info, const std::string& type, const std::string& fsId,
                            const std::string& vstoreId);
    // The first share of the type whose `key` ("FSID", "NAME") is `value`. On false, `answered`
    // tells an array that has no such share from one that gave no answer (it may have one).
    bool findShare(_HuaweiShareInfo& info, const std::string& type, const char* key, const std::string& value,
                   const std::string& vstoreId, bool& answered);
    bool createNFSShare(std::string& newId, const std::string& fsId, const std::string& name,
                        const std::string& path, const std::string& vstoreId);
    bool deleteNFSShare(const std::string& shareId, const std::string& vstoreId);
    bool getNFSSharePermissionsFromParentId(std::vector<_HuaweiNFSSharePermissionInfo>& permissions,
                                            const std::string& shareId, const std::string& vstoreId);
    bool addNFSSharePermission(std::string& newId, const std::string& name, const std::string& shareId,
                               const std::string& access, const std::string& sync,
                               const std::string& allSquash, const std::string& rootSquash,
                               const std::string& vstoreId, bool* replyLost = nullptr);
    bool deleteNFSSharePermission(const std::string& permissionId, const std::string& vstoreId);
    bool createCIFSShare(std::string& newId, const std::string& name, const std::string& path,
                         const std::string& fsId, const std::string& vstoreId);
    bool deleteCIFSShare(const std::string& name, const std::string& vstoreId);
    bool getCIFSSharePermissionsFromParentId(std::vector<_HuaweiCIFSSharePermissionInfo>& permissions,
                                             const std::string& shareId, const std::string& vstoreId);
    bool addCIFSSharePermission(std::string& newId, const std::string& name, const std::string& shareId,
                                const std::string& permission, const std::string& domainType,
                                const std::string& vstoreId);

    // Public only as a name, so the tavrest helpers can take an Impl&. Its members are not visible
    // through this header.
    class Impl;

  private:
    // Owns the session state. The constructor creates it, and each method shown dereferences it
    // without a null check.
    std::unique_ptr<Impl> m_impl;
};
