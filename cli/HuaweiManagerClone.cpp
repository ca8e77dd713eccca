// Clones over the CLI: the clone flow (common/CloneFlow) over this manager's session.
#include <cstdlib>
#include <string>

#include "cli/HuaweiCliCloneDialogue.h"
#include "cli/HuaweiManager.h"
#include "common/CloneFlow.h"

namespace {

// Appended straight after a method name, giving for example "CHuaweiManager::CreateClone[ERROR]
// Uninitialized object".
const char kUninitialized[] = "[ERROR] Uninitialized object";

}  // namespace

bool CHuaweiManager::CreateClone(const _HM_CloneParams& request, unsigned int& targetId) {
    // targetId is reset first, so every failure, including an uninitialized manager, reports 0.
    targetId = 0;
    if (!m_bInitialized) {
        m_strLastError = std::string("CHuaweiManager::CreateClone") + kUninitialized;
        return false;
    }
    CloneTarget target;
    // A new CloneFlow is built for each call, over a dialogue made from this manager and its
    // parameters.
    const bool created = CloneFlow(*MakeCliCloneDialogue(*this), m_Params).Create(request, target);
    // The target's ID is parsed as decimal even when creation failed; an empty or non-numeric ID
    // yields 0.
    targetId = static_cast<unsigned int>(std::strtoul(target.id.c_str(), nullptr, 10));
    return created;
}

void CHuaweiManager::DiscardFailedClone(const std::string& id, const std::string& name) {
    // Runs without the initialization check and reports no result.
    CloneFlow(*MakeCliCloneDialogue(*this), m_Params).Discard(CloneStep::Create, {"", id, name});
}

bool CHuaweiManager::CompleteClone(unsigned int sourceId, unsigned int targetId,
                                   const std::string& expectedName, bool fullClone) {
    if (!m_bInitialized) {
        m_strLastError = std::string("CHuaweiManager::CompleteClone") + kUninitialized;
        return false;
    }
    // The numeric IDs travel to the flow as decimal strings.
    return CloneFlow(*MakeCliCloneDialogue(*this), m_Params)
        .Complete({std::to_string(sourceId), std::to_string(targetId), expectedName, fullClone});
}

bool CHuaweiManager::DeleteClone(const char* lunId, const char* expectedName, bool force) {
    static const char tag[] = "CHuaweiManager::DeleteClone";
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    // A null LUN ID is refused; a null expected name becomes an empty string.
    if (!lunId) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameter";
        return false;
    }
    return CloneFlow(*MakeCliCloneDialogue(*this), m_Params)
        .Delete(lunId, expectedName ? expectedName : "", force);
}
