// The steps of a snapshot batch over the CLI that the LUN and file-system managers share: the
// request check, one create command for every entry with its per-entry results, and the look-up of
// each created snapshot's ID. A manager gives only its own commands and what follows the batch.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiManagerCliBase.h"
#include "common/HuaweiSnapParams.h"

class CHuaweiManagerSnapBatch : public CHuaweiManagerCliBase {
  protected:
    // One manager's batch.
    struct SnapBatch {
        const char* tag;      // the log tag, and the start of a refused request's error
        HuaweiSnapKind kind;  // how the create's reply names each entry
        std::string create;   // the one create command for every entry
        // After a create that got no answer, unless the array was only busy: what it may have made
        // is the manager's to find. Empty: nothing to do.
        std::function<void()> unanswered;
        // Reads the ID of the snapshot of entry `position` into the entry (its ID and created name);
        // false, with the reason as the last error, when it cannot be read.
        std::function<bool(size_t position, _HM_SnapParams& entry)> readId;
        // After the ID of entry `position` could not be read. Empty: nothing to do.
        std::function<void(size_t position)> idUnread;
    };

    // An initialised manager, a name and at least one entry; false (the last error or a log line
    // says which is missing) otherwise.
    bool CheckSnapRequest(const char* tag, const char* name, const std::vector<_HM_SnapParams>& snaps);
    // Sends the create and reads back the created snapshots' IDs: each created entry ends "Snap ID
    // Success" or "Fetching Snap-ID failed". False when the create was refused or made nothing.
    // `lookupError` is the last look-up's error, empty when every look-up found its snapshot.
    bool RunSnapBatch(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps, std::string& lookupError);

  private:
    bool SendSnapBatch(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps);
    std::string ReadSnapIds(const SnapBatch& batch, std::vector<_HM_SnapParams>& snaps);
};
