// The mount-side dialogue over the array's CLI, for snapshots and clone LUNs alike.
#include "api/mount/HuaweiMountDialogue.h"
#include "api/mount/HuaweiMountVolume.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

// A MountDialogue that owns one CLI manager session, from a successful open() until close() or
// destruction. Copying is deleted so that two objects never share that session.
class CliMountDialogue final : public MountDialogue {
  public:
    CliMountDialogue(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* sessionContext)
        : m_parameters(parameters), m_sessionContext(sessionContext) {}
    // Uninitialize runs here as well, so a dialogue dropped without close() still ends its
    // session.
    ~CliMountDialogue() override { m_manager.Uninitialize(); }
    CliMountDialogue(const CliMountDialogue&) = delete;
    CliMountDialogue& operator=(const CliMountDialogue&) = delete;

    // On a failed connection, the step chosen sets both the log line and the code. Map gives kMap,
    // LocalMap and Unmap give kConnect, and FindCopy leaves the code at 0. In every case `text`
    // holds the manager's last error.
    bool open(MountStep step, const char* tag, void* lineContext, int& code, std::string& text) override {
        if (m_manager.Init(&g_HuaweiCS, m_parameters, Log, m_sessionContext)) {
            return true;
        }
        text = m_manager.GetLastErrorString();
        switch (step) {
            case MountStep::Map:
                Log(tag, lineContext, TAVSO::LOG_ERROR, "%s: Failed to connect Array [%s]", tag,
                    text.c_str());
                code = ErrorCode::kMap;
                break;
            case MountStep::LocalMap:
            case MountStep::Unmap:
                Log(tag, lineContext, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]",
                    text.c_str());
                code = ErrorCode::kConnect;
                break;
            case MountStep::FindCopy:
                Log(tag, lineContext, TAVSO::LOG_ERROR, "%s: Failed to connect Array to find ismapping [%s]",
                    tag, text.c_str());
                code = 0;
                break;
        }
        return false;
    }
    void close() override { m_manager.Uninitialize(); }

    // An empty string means success. Anything else is the reason for the failure.
    std::string present(_MapParams& request) override {
        if (m_manager.MapLun(request)) {
            return {};
        }
        // A refusal without a reason is still a refusal.
        return failure("[ERROR] Mapping the LUN failed");
    }
    // Follows the same convention as present(): empty on success, otherwise the array's error or
    // the fallback.
    std::string withdraw(bool isSnapshot, const std::string& lunId, const std::string& lunName,
                         const std::string& hostName, const std::string& mappingView) override {
        if (m_manager.UnMapLun(isSnapshot, lunId.c_str(), lunName.c_str(), hostName.c_str(), mappingView)) {
            return {};
        }
        return failure("[ERROR] The array refused the command");
    }
    // Passes on whatever the manager recorded as left behind by the last withdrawal.
    LeftObjects takeLeftObjects() override { return m_manager.TakeLeftObjects(); }
    const char* localWithdrawFailed() const override {
        return "HUAWEI-RESULT [ERROR] Local Unmap snap has been failed [%s] [%s] [Snap-id %u]";
    }

    // The volume argument is not used. The CLI exchange is dumped whether or not the copy was
    // made, and an empty error text is replaced so that a failure always carries a reason.
    bool makeSnapCopy(TAVSO::SnapInfo*, unsigned snapId, const std::string& name, unsigned& copyId,
                      std::string& error) override {
        std::string copyStatus;
        const bool made = m_manager.CreateSnapCopy(snapId, name, copyId, copyStatus);
        m_manager.DumpLastCLIActivity();
        if (!made) {
            error = m_manager.GetLastErrorString();
            if (error.empty()) {
                error = "[ERROR] Creating the snapshot copy failed";
            }
        }
        return made;
    }
    bool findSnapCopy(const std::string& name, unsigned& copyId) override {
        // Zeroed first, so a lookup that fails leaves the ID at 0.
        copyId = 0;
        return m_manager.GetSnapIDbyName(name, copyId, false);
    }
    bool deleteSnapCopy(const std::string& copyId, const std::string& name, std::string& error) override {
        bool gone = false;
        // The `gone` answer is ignored here; only the return value counts.
        if (m_manager.DeleteSnap(copyId.c_str(), name.c_str(), gone)) {
            return true;
        }
        error = failure("[ERROR] The array refused the command");
        return false;
    }
    // Only the copy ID goes into the line; the name is not used.
    std::string copyNotFound(const std::string&, unsigned copyId) const override {
        return "HUAWEI-RESULT  Unmapping snapshotcopy ID not found[Snap-id " + std::to_string(copyId) + "]";
    }

  private:
    // The text of the refused command (or `fallback`), with the exchange dumped.
    std::string failure(const char* fallback) {
        // The error is read before the exchange is dumped.
        std::string error = m_manager.GetLastErrorString();
        m_manager.DumpLastCLIActivity();
        return error.empty() ? std::string(fallback) : error;
    }

    // The dialogue keeps its own copy of the parameters, so the caller's copy may change or go
    // away after construction.
    const _HuaweiCliParams m_parameters;
    TAVSO::SnapInfo* m_sessionContext;
    CHuaweiManager m_manager;
};

}  // namespace

std::unique_ptr<MountDialogue> MakeCliMountDialogue(const _HuaweiCliParams& parameters,
                                                    TAVSO::SnapInfo* sessionContext) {
    return std::make_unique<CliMountDialogue>(parameters, sessionContext);
}
