// The clone workers. Only the array dialogue differs between the CLI and REST: the steps around it
// (what is logged, which status and error the volume gets, the metadata) are written once.
#include "api/clone/HuaweiCloneWorker.h"

#include <memory>
#include <string>

#include "api/exports/ExportGuard.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

const size_t kMetadataSize = 4096;

// Why a clone step failed: the text the host is told, and the detail that is logged.
struct CloneFailure {
    std::string reported;
    std::string detail;
};

// The array dialogue of one clone worker. A failed creation or completion has its clone LUN taken
// away (or retired) by the clone manager itself.
class CloneDialogue {
  public:
    virtual ~CloneDialogue() = default;
    // False, with the reason, when the array cannot be reached.
    virtual bool connect(std::string& error) = 0;
    // cloneLunId names the clone LUN once the array gave one, also when the creation failed.
    virtual bool create(const _HM_CloneParams& request, unsigned int& cloneLunId, CloneFailure& failure) = 0;
    virtual bool complete(const _MetaDataParams& meta, CloneFailure& failure) = 0;
};

// A CLI session of the worker's own.
class CliCloneDialogue final : public CloneDialogue {
  public:
    CliCloneDialogue(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* volume)
        : m_parameters(parameters), m_volume(volume) {}

    bool connect(std::string& error) override {
        if (m_manager.Init(&g_HuaweiCS, m_parameters, Log, m_volume)) {
            return true;
        }
        error = m_manager.GetLastErrorString();
        return false;
    }
    bool create(const _HM_CloneParams& request, unsigned int& cloneLunId, CloneFailure& failure) override {
        const bool created = m_manager.CreateClone(request, cloneLunId);
        failure = {m_manager.GetLastErrorString(), m_manager.GetLastErrorString()};
        m_manager.Uninitialize();
        return created;
    }
    bool complete(const _MetaDataParams& meta, CloneFailure& failure) override {
        const bool completed =
            m_manager.CompleteClone(meta.sourceId, meta.snapId, meta.targetName, meta.fullClone);
        failure = {m_manager.GetLastErrorString(), m_manager.GetLastErrorString()};
        return completed;
    }

  private:
    const _HuaweiCliParams& m_parameters;
    TAVSO::SnapInfo* m_volume;
    CHuaweiManager m_manager;  // its session ends with the dialogue
};

// The array's shared REST manager, whose session the frame opened before starting the workers.
class RestCloneDialogue final : public CloneDialogue {
  public:
    explicit RestCloneDialogue(CHuaweiRestManager& manager) : m_manager(manager) {}

    bool connect(std::string&) override { return true; }
    bool create(const _HM_CloneParams& request, unsigned int& cloneLunId, CloneFailure& failure) override {
        const HuaweiApi::ResultStatus s =
            m_manager.CreateClone(cloneLunId, request.sourceLunId, request.cloneName);
        failure = {s.AsString(), s.GetErrorString()};
        return !s.IsError();
    }
    bool complete(const _MetaDataParams& meta, CloneFailure& failure) override {
        const HuaweiApi::ResultStatus s = m_manager.CompleteClone(meta.snapId, meta.targetName);
        failure = {s.AsString(), s.GetErrorString()};
        return !s.IsError();
    }

  private:
    CHuaweiRestManager& m_manager;
};

std::unique_ptr<CloneDialogue> dialogueFor(const _HuaweiCliParams& parameters,
                                           CHuaweiRestManager* restManager, TAVSO::SnapInfo* volume) {
    if (restManager) {
        return std::make_unique<RestCloneDialogue>(*restManager);
    }
    return std::make_unique<CliCloneDialogue>(parameters, volume);
}

const char* cloneType(bool fullClone) {
    return fullClone ? "Full" : "Incremental";
}

// False when the dialogue could not reach the array: the volume has failed.
bool connect(CloneDialogue& dialogue, const char* tag, TAVSO::SnapInfo* volume, int failedStatus) {
    std::string error;
    if (dialogue.connect(error)) {
        return true;
    }
    Log(tag, volume, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]", error.c_str());
    failCloneVolume(volume, failedStatus, ErrorCode::kSnap, error);
    return false;
}

// The metadata naming the clone LUN; false when it could not be kept.
bool storeCloneMetadata(TAVSO::SnapInfo* volume, _MetaDataParams& meta) {
    char text[kMetadataSize];
    if (!ConstructMetaData(text, sizeof text, &meta)) {
        return false;
    }
    Log(OperationTag::kCloneCreation, volume, TAVSO::LOG_DETAIL, "setting metadata [%s]", text);
    return volume->setMetadata(TAVSO::METADATA_SNAP, text) != 1;
}

void createClone(_CloneThreadParam& param) {
    _MetaDataParams& meta = param.snap.meta;
    TAVSO::SnapInfo* volume = param.snap.volume;
    const _HM_CloneParams request{meta.sourceId, param.snap.snapName};
    Log(OperationTag::kCloneCreation, volume, TAVSO::LOG_INFO,
        "HUAWEI-CLONE  [src lun - %s (%u)] [Name - %s]", meta.sourceName.c_str(), meta.sourceId,
        request.cloneName.c_str());
    std::unique_ptr<CloneDialogue> dialogue = dialogueFor(param.parameters, param.restManager, volume);
    if (!connect(*dialogue, OperationTag::kCloneCreation, volume, VolumeStatus::kPrepareFailed)) {
        return;
    }
    unsigned int cloneLunId = 0;
    CloneFailure failure;
    bool created = dialogue->create(request, cloneLunId, failure);
    meta.snapId = cloneLunId;
    meta.targetName = request.cloneName;
    meta.fullClone = param.parameters.fullClone;
    if (!storeCloneMetadata(volume, meta) && created) {
        // Without its metadata no later step can find this clone: the volume has not been prepared.
        Log(OperationTag::kCloneCreation, volume, TAVSO::LOG_ERROR,
            "[ERROR] Unable to store the metadata of clone LUN [%u] (%s); it is left on the array",
            cloneLunId, request.cloneName.c_str());
        created = false;
        failure = {"Unable to store the clone metadata", "Unable to store the clone metadata"};
    }
    if (!created) {
        Log(OperationTag::kCloneCreation, volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Create clone is faild for [src lun - %s] [%s]", meta.sourceName.c_str(),
            failure.detail.c_str());
        failCloneVolume(volume, VolumeStatus::kPrepareFailed, ErrorCode::kSnap, failure.reported);
        return;
    }
    Log(OperationTag::kCloneCreation, volume, TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Create Clone Job has been completed successfully for [src lun - %u(%s)] "
        "[Type - %s] [ Dest Lun - %u(%s)]",
        meta.sourceId, meta.sourceName.c_str(), cloneType(meta.fullClone), cloneLunId,
        request.cloneName.c_str());
    volume->setStatus(VolumeStatus::kPrepared);
}

void completeClone(CompleteCloneThreadParam& param) {
    const _MetaDataParams& meta = param.meta;
    TAVSO::SnapInfo* volume = param.volume;
    std::unique_ptr<CloneDialogue> dialogue = dialogueFor(param.parameters, param.restManager, volume);
    if (!connect(*dialogue, OperationTag::kCloneCompletion, volume, VolumeStatus::kCloneCompletionFailed)) {
        logCloneLeft(OperationTag::kCloneCompletion, volume, meta.snapId, meta.targetName,
                     "the array cannot be reached");
        return;
    }
    CloneFailure failure;
    if (!dialogue->complete(meta, failure)) {
        Log(OperationTag::kCloneCompletion, volume, TAVSO::LOG_INFO,
            "HUAWEI-RESULT [ERROR] Clone job is failed (%s) [src lun - %u(%s)] [ Dest Lun - %u(%s)]",
            failure.detail.c_str(), meta.sourceId, meta.sourceName.c_str(), meta.snapId,
            meta.targetName.c_str());
        failCloneVolume(volume, VolumeStatus::kCloneCompletionFailed, ErrorCode::kSnap, failure.reported);
        return;
    }
    Log(OperationTag::kCloneCompletion, volume, TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Clone job completed successfully [src lun - %u(%s)] [%s Clone] [ Dest Lun - "
        "%u(%s)]",
        meta.sourceId, meta.sourceName.c_str(), cloneType(meta.fullClone), meta.snapId,
        meta.targetName.c_str());
    volume->setStatus(VolumeStatus::kCloneCompleted);
}

}  // namespace

void failCloneVolume(TAVSO::SnapInfo* volume, int status, int code, const std::string& text) {
    volume->setStatus(status);
    setError(volume, code, text.c_str());
}

void logCloneLeft(const char* tag, TAVSO::SnapInfo* volume, unsigned int lunId, const std::string& name,
                  const std::string& why) {
    Log(tag, volume, TAVSO::LOG_ERROR, "[ERROR] Clone LUN [%u] (%s) is left on the array: %s", lunId,
        name.c_str(), why.c_str());
}

// An exception in a worker would end the host's process as surely as one crossing an export.
int cloneDeviceThread(void* param) {
    auto* p = static_cast<_CloneThreadParam*>(param);
    if (p && p->snap.volume) {
        guardVolume(ExportOperation::CloneCreation, p->snap.volume, [&] { createClone(*p); });
    }
    return 0;
}

int cloneCompleteDeviceThread(void* param) {
    auto* p = static_cast<CompleteCloneThreadParam*>(param);
    if (p && p->volume) {
        guardVolume(ExportOperation::CloneCompletion, p->volume, [&] { completeClone(*p); });
    }
    return 0;
}
