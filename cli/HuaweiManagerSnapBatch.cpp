/*
 * Runs one manager's snapshot batch. CheckSnapRequest refuses a request before any command is
 * sent. RunSnapBatch sends the single create command and, if at least one entry was made, asks the
 * batch's readId for each created snapshot's ID. m_strLastError carries each step's reason to the
 * next step and to the callbacks.
 */
#include "cli/HuaweiManagerSnapBatch.h"

namespace {

const char kUninitialized[] = "[ERROR] Uninitialized object";

}  // namespace

bool CHuaweiManagerSnapBatch::CheckSnapRequest(const char* tag, const char* name,
                                               const std::vector<_HM_SnapParams>& snaps) {
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!name) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameters";
        return false;
    }
    // An empty list is only logged, so m_strLastError keeps whatever it held before.
    if (snaps.empty()) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] 0 items in the snap list");
        return false;
    }
    return true;
}

bool CHuaweiManagerSnapBatch::RunSnapBatch(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps,
                                           std::string& lookupError) {
    if (!SendSnapBatch(batch, snaps)) {
        return false;
    }
    // A failed look-up does not fail the batch: once the create made something, the result is
    // true.
    lookupError = ReadSnapIds(batch, snaps);
    return true;
}

bool CHuaweiManagerSnapBatch::SendSnapBatch(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps) {
    m_strLastError.clear();
    std::string reply;
    if (!RunCommand(batch.create.c_str(), reply)) {
        // A busy array ran nothing; any other lost reply may follow a batch that was made.
        if (batch.unanswered && m_strLastError.find("The system is busy") == std::string::npos) {
            batch.unanswered();
        }
        return false;
    }
    int successCount = 0;
    if (!HuaeiParser::CheckSnapResults(batch.kind, batch.create, reply.c_str(), snaps, successCount,
                                       m_strLastError)) {
        MLog(batch.tag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", batch.create.c_str(), m_strLastError.c_str());
        return false;
    }
    // The first entry's status stands as the reason. This relies on snaps being non-empty, as
    // CheckSnapRequest requires.
    if (successCount == 0) {
        m_strLastError = "[ERROR - " + snaps.front().status + "]";
        MLog(batch.tag, TAVSO::LOG_ERROR, "[%s] %s", batch.create.c_str(), m_strLastError.c_str());
        return false;
    }
    m_strLastError.clear();
    return true;
}

std::string CHuaweiManagerSnapBatch::ReadSnapIds(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps) {
    std::string lookupError;
    for (size_t position = 0; position < snaps.size(); ++position) {
        _HM_SnapParams& snap = snaps[position];
        // Entries the create did not make keep the status the parser gave them.
        if (snap.status != kSnapSuccess) {
            continue;
        }
        if (batch.readId(position, snap)) {
            snap.status = kSnapIdSuccess;
            continue;
        }
        // Only the last failure survives: if entries 1 and 3 fail, lookupError holds entry 3's
        // reason.
        lookupError = m_strLastError;
        if (batch.idUnread) {
            batch.idUnread(position);
        }
        // The ID and name are reset so that nothing readId half-wrote is kept.
        snap.status = kSnapIdFailed;
        snap.snapId = 0;
        snap.snapName.clear();
    }
    return lookupError;
}
