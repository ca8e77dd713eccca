// What the operations tell the host: the status each volume reaches, the error code reported with
// a failure, and the tag each operation logs under. They are named once here because the host and
// its administrators read them as one vocabulary, whichever operation or transport set them.
#pragma once

// The statuses the host keeps per volume.
namespace VolumeStatus {
inline constexpr int kReset = 0;  // the start of prepare, delete and unmap
inline constexpr int kPrepared = 1;
inline constexpr int kPrepareFailed = 2;
inline constexpr int kUnprepared = 3;
inline constexpr int kSnapped = 5;
inline constexpr int kSnapFailed = 6;
inline constexpr int kCloneCompleted = 7;
inline constexpr int kCloneCompletionFailed = 8;
inline constexpr int kPresented = 9;  // mapped, its device not yet known
inline constexpr int kNotMapped = 11;
inline constexpr int kMapped = 12;  // mapped, with the host's device found
inline constexpr int kUnmapped = 14;
inline constexpr int kUnmapFailed = 15;
inline constexpr int kDeleted = 20;
inline constexpr int kDeleteFailed = 21;
inline constexpr int kReverted = 22;
inline constexpr int kRevertFailed = 23;
inline constexpr int kGone = 24;  // deleted outside the job
}  // namespace VolumeStatus

// The codes reported with a volume's error text.
namespace ErrorCode {
inline constexpr int kSnap = 60001;  // snapshot and clone creation, clone completion
inline constexpr int kDelete = 60004;
// The same code marks the connect failures of unmap and of map's extra local mapping.
inline constexpr int kConnect = 60004;
inline constexpr int kRevert = 60005;
inline constexpr int kReconcile = 60298;
inline constexpr int kNoDevice = 60509;  // map: no host device for a mapped snapshot
inline constexpr int kRestore = 60513;   // revert: the roll-back itself failed
inline constexpr int kHostId = 62002;
inline constexpr int kInitiator = 62003;  // also an unsupported revert
inline constexpr int kArrayInfo = 62005;
inline constexpr int kPrepare = 62008;
inline constexpr int kMap = 62009;
inline constexpr int kUnmap = 62010;
inline constexpr int kMetadata = 62033;
}  // namespace ErrorCode

// The tags the operations and their workers log under.
namespace OperationTag {
inline constexpr char kIsSupported[] = "Huawei-tavso_isSupported";
inline constexpr char kPrepare[] = "Huawei-tavso_prepareDevices";
inline constexpr char kUnprepare[] = "Huawei-tavso_unprepareDevices";
inline constexpr char kSnap[] = "Huawei-tavso_snapDevices";
inline constexpr char kIsMapped[] = "Huawei-tavso_isMapped";
inline constexpr char kMap[] = "Huawei-tavso_mapSnaps";
inline constexpr char kUnmap[] = "Huawei-tavso_unmapSnaps";
inline constexpr char kDelete[] = "Huawei-tavso_deleteSnaps";
inline constexpr char kRevert[] = "Huawei-tavso_revertSnaps";
inline constexpr char kReconcile[] = "Huawei-tavso_reconcileSnaps";
inline constexpr char kIdentify[] = "Huawei-tavso_identifyDevices";
inline constexpr char kSnapWorker[] = "Huawei-snapDeviceThread";
inline constexpr char kFsSnapWorker[] = "Huawei-snapDeviceThread2";
inline constexpr char kCloneCreation[] = "cloneDeviceThread";
inline constexpr char kCloneCompletion[] = "cloneCompleteDeviceThread";
}  // namespace OperationTag
