#include "api/life/HuaweiCloneDeleteDialogue.h"

#include "common/HuaweiLog.h"
#include "rest/HuaweiRestManager.h"

namespace {

const DeleteWording kDeleteWording = {
    "HUAWEI-RESULT [ERROR] Delete clone failed for %u retrying after unmap if any...",
    "HUAWEI-RESULT [ERROR] Delete clone failed for %u",
    "HUAWEI-RESULT [SUCCESS] Delete clone succeeded for %u",
};

// The array's clone manager, its session closed with the dialogue. A full clone is deleted; an
// incremental one is retired (renamed and kept in its pair) for the next job to reuse.
class RestCloneDeleteDialogue final : public DeleteDialogue {
  public:
    explicit RestCloneDeleteDialogue(const SnapTarget& target)
        : m_target(target),
          m_id(target.lunIdText()),
          m_name(target.meta.targetName),
          m_manager(target.osUtil, &g_HuaweiCS, target.parameters, Log, target.volume) {}

    // The session is opened once here, so that an unreachable array is not asked three times.
    bool open() override {
        m_status = m_manager.Init();
        if (!m_status.IsError()) {
            return true;
        }
        Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Failed to connect to array [%s]", m_target.meta.arrayId.c_str());
        return false;
    }
    std::string failure() const override { return m_status.AsString(); }

    bool remove() override {
        m_status = m_manager.DeleteClone(m_id, m_name, false);
        return !m_status.IsError();
    }
    LeftObjects withdraw() override {
        // The management address as the host: only a configured mapping view is found by it.
        m_manager.UnmapDevice(m_id, m_name, m_target.parameters.hostName);
        return m_manager.TakeLeftObjects();
    }
    const DeleteWording& deleteWording() const override { return kDeleteWording; }

  private:
    const SnapTarget m_target;
    const std::string m_id;
    const std::string m_name;
    CHuaweiRestManager m_manager;
    HuaweiApi::ResultStatus m_status;
};

}  // namespace

std::unique_ptr<DeleteDialogue> MakeRestCloneDelete(const SnapTarget& target) {
    return std::make_unique<RestCloneDeleteDialogue>(target);
}
