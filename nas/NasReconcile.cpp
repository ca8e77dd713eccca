// Reconcile of a file-system snapshot: is it still on the array?
#include "common/HuaweiLog.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "rest/TavManageHuawei.h"

namespace {

const char kTag[] = "CTAVSnapHuaweiFS::reconcileSnaps";

// Returns true when there is no answer: either the connection failed (failure gets the manager's
// last error) or VerifySnapshot reported failure. On an answer, exists holds what VerifySnapshot
// set and failure is cleared.
bool askOverCli(TAVSO::SnapInfo* volume, const _MetaDataParams& record, const _HuaweiCliParams& parameters,
                TavCriticalSection* cs, bool& exists, std::string& failure) {
    CHuaweiManagerFS manager;
    if (!manager.Init(cs, parameters, Log, volume)) {
        failure = manager.GetLastErrorString();
        Log(kTag, volume, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]",
            failure.c_str());
        return true;
    }
    const bool answered = manager.VerifySnapshot(record.snapIdText, exists);
    failure = answered ? std::string() : manager.GetLastErrorString();
    manager.Uninitialize();
    return !answered;
}

// The session carries job ID 0. There is no answer only when the lookup failed without marking the
// snapshot not found, so a gone snapshot returns false with exists false. failure takes the
// lookup's error text even on success.
bool askOverRest(TAVSO::SnapInfo* volume, const _MetaDataParams& record, const _HuaweiCliParams& parameters,
                 bool& exists, std::string& failure) {
    TavManageHuawei rest(0);
    if (!rest.createSession(parameters.userName, parameters.password, parameters.hostName)) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array");
        failure = "Failed to connect Array";
        return true;
    }
    _HuaweiSnapshotInfo info;
    exists = rest.getFileSystemSnapshotInfo(record.snapIdText, info, rest.getvStoreId());
    rest.closeSession();
    failure = info.error;
    return !exists && !info.notFound;
}

}  // namespace

bool CTAVSnapHuaweiFS::reconcileSnaps(TAVSO::SnapInfo* volume, const _MetaDataParams& record,
                                      const _HuaweiCliParams& parameters, TavCriticalSection* cs,
                                      bool& exists, bool useRest, std::string* failure) {
    // Cleared first so a failed connection leaves it false.
    exists = false;
    std::string why;
    const bool unanswered = useRest ? askOverRest(volume, record, parameters, exists, why)
                                    : askOverCli(volume, record, parameters, cs, exists, why);
    if (failure) {
        *failure = why;
    }
    // True means no answer, not that the snapshot exists.
    return unanswered;
}
