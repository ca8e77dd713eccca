/*
 * Names a batch's snapshots, picks out those whose creation and ID look-up both succeeded, and
 * deletes exactly those on roll-back. Because IsSnapCreated is the one test, the ID list and the
 * roll-back always cover the same entries.
 */
#include "common/SnapBatch.h"

#include "platform/UboUtils.h"

std::string BatchSnapName(const std::string& name, size_t sharing, size_t position) {
    return sharing > 1 ? UboFormat("%s%04llu", name.c_str(), static_cast<unsigned long long>(position))
                       : name;
}

std::string BatchSnapName(const std::vector<_HM_SnapParams>& entries, size_t index) {
    // Counts the entries asking for the same name, this one included. With names A, A, B, index 1
    // gives A0001 and index 2 gives plain B.
    size_t sharing = 0;
    for (const _HM_SnapParams& e : entries) {
        sharing += e.snapName == entries[index].snapName ? 1 : 0;
    }
    return BatchSnapName(entries[index].snapName, sharing, index);
}

bool IsSnapCreated(const _HM_SnapParams& entry) {
    return entry.snapId != 0 && entry.status == kSnapIdSuccess;
}

std::vector<std::string> CreatedSnapIds(const std::vector<_HM_SnapParams>& entries) {
    std::vector<std::string> ids;
    for (const _HM_SnapParams& entry : entries) {
        if (IsSnapCreated(entry)) {
            ids.push_back(std::to_string(entry.snapId));
        }
    }
    return ids;
}

void DeleteCreatedSnapshots(const std::vector<_HM_SnapParams>& entries, const SnapDeleter& deleteSnapshot,
                            const BatchLog& where) {
    for (const _HM_SnapParams& entry : entries) {
        std::string error;
        // Skips entries that were never created and deletions that succeeded; a failed deletion is
        // logged only when a log function is set.
        if (!IsSnapCreated(entry) || deleteSnapshot(entry, error) || !where.log) {
            continue;
        }
        where.log(where.tag, where.context, TAVSO::LOG_ERROR,
                  "[ERROR] Snapshot [%u] (%s) of LUN [%u] could not be deleted and is left on the array: %s",
                  entry.snapId, entry.snapName.c_str(), entry.sourceId, error.c_str());
    }
}
