// A snapshot batch cut off by a dropped session (a lost connection, "cli exit.") must not leave
// snapshots that no job owns: they cost capacity until somebody finds them. The session is opened
// again and the batch's snapshots are found by the names the array gave them.
#include <cstdlib>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiCliLookups.h"
#include "cli/HuaweiManager.h"
#include "common/SnapBatch.h"

namespace {

const char kTag[] = "CHuaweiManager::CreateSnap";
const size_t kIdColumn = 0, kNameColumn = 1, kRunningColumn = 3;

std::string trimmed(std::string text) {
    HuaeiParser::trimstring(text);
    return text;
}

}  // namespace

bool CHuaweiManager::LookUpBatchSnapId(const std::string& snapName, unsigned int& id) {
    if (GetSnapIDbyName(snapName, id, true) && id != 0) {
        return true;
    }
    if (IsConnected()) {
        return false;  // the array answered: not there, or busy
    }
    const std::string lostError = m_strLastError;
    if (!ReopenSession()) {
        m_strLastError = lostError;
        return false;
    }
    if (GetSnapIDbyName(snapName, id, true) && id != 0) {
        m_strLastError.clear();  // the lost session is mended: nothing failed
        return true;
    }
    return false;
}

bool CHuaweiManager::DeleteBatchSnap(const std::string& id, const std::string& snapName) {
    bool gone = false;
    return CleanUpRetrying([&] { return DeleteSnap(id.c_str(), snapName.c_str(), gone); });
}

void CHuaweiManager::ClearLostBatch(const std::string& name, const std::vector<_HM_SnapParams>& snaps) {
    const std::string lostError = m_strLastError;
    const bool reopened = ReopenSession();
    for (size_t position = 0; position < snaps.size(); ++position) {
        if (!reopened || ClearLostSnap(BatchSnapName(name, snaps.size(), position)) == LostSnap::Left) {
            m_strLastError = lostError;
            LogLeftInactive(name, snaps, position, "may be");
        }
    }
    m_strLastError = lostError;
}

CHuaweiManager::LostSnap CHuaweiManager::ClearLostSnap(const std::string& snapName) {
    std::string reply;
    if (!RunCommand((HuaweiCliLookup::kSnapshotByName + snapName).c_str(), reply) ||
        reply.find("Error:") != std::string::npos) {
        return LostSnap::Left;  // no answer: it may be there
    }
    std::vector<std::vector<std::string>> rows;
    HuaeiParser::GetClumns(reply.c_str(), rows);
    for (const auto& row : rows) {
        if (row.size() <= kRunningColumn || trimmed(row[kNameColumn]) != snapName) {
            continue;
        }
        const std::string id = trimmed(row[kIdColumn]);
        // The batch never activated anything: an activated snapshot of that name is not its own.
        if (trimmed(row[kRunningColumn]) != "Unactivated") {
            MLog(kTag, TAVSO::LOG_INFO, "Snapshot [%s] (%s) is activated and not this batch's: kept",
                 id.c_str(), snapName.c_str());
            return LostSnap::NotMade;
        }
        if (!DeleteBatchSnap(id, snapName)) {
            return LostSnap::Left;
        }
        MLog(kTag, TAVSO::LOG_INFO, "Snapshot [%s] (%s) of a batch cut off by a lost session deleted",
             id.c_str(), snapName.c_str());
        return LostSnap::Deleted;
    }
    return LostSnap::NotMade;
}
