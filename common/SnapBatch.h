// The steps of a LUN snapshot batch that the CLI and REST paths share: the names the array gives
// the batch's snapshots, which of them were created, and the roll-back after a refused activation.
// Only the array dialogue (how a snapshot is deleted) is the caller's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/HuaweiLog.h"
#include "common/HuaweiSnapParams.h"

// The name the array gives the snapshot at `position` of a batch in which `sharing` entries ask
// for `name`: snapshot names are unique on the array, so a name shared by several gets the
// position as four digits (X0000, X0001, ...).
std::string BatchSnapName(const std::string& name, size_t sharing, size_t position);
// The same for entry `index` of a batch whose entries each ask for their own snapName.
std::string BatchSnapName(const std::vector<_HM_SnapParams>& entries, size_t index);

// Whether the entry holds a created snapshot whose ID is known.
bool IsSnapCreated(const _HM_SnapParams& entry);
// The IDs of the created snapshots in batch order, in decimal.
std::vector<std::string> CreatedSnapIds(const std::vector<_HM_SnapParams>& entries);

// Where a batch step logs.
struct BatchLog {
    HuaweiLogFunc log = nullptr;  // null: nothing is logged
    void* context = nullptr;
    const char* tag = "";
};

// Deletes the entry's snapshot from the array; false, with the reason in `error`, when it stays.
using SnapDeleter = std::function<bool(const _HM_SnapParams& entry, std::string& error)>;

// Takes every created snapshot of the batch away again. One that could not be deleted is logged by
// ID and name as left on the array, so that somebody can clear it. Entries are not changed: what
// a rolled-back entry reports is the caller's.
void DeleteCreatedSnapshots(const std::vector<_HM_SnapParams>& entries, const SnapDeleter& deleteSnapshot,
                            const BatchLog& where);
