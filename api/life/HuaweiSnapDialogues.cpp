// The routes from a target's kind and transport to its dialogue. A kind and transport without a
// row is refused with a text that says so.
#include "api/life/HuaweiSnapDialogues.h"

#include "api/life/HuaweiCliSnapDialogue.h"
#include "api/life/HuaweiCloneDeleteDialogue.h"
#include "api/life/HuaweiNasSnapDialogue.h"
#include "api/life/HuaweiRestSnapDialogue.h"
#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiLog.h"

namespace {

// One table row that maps a kind and a transport to the factory for its dialogue.
template <typename Dialogue>
struct Route {
    SnapKind kind;
    ArrayTransport transport;
    std::unique_ptr<Dialogue> (*make)(const SnapTarget&);
};

// Every kind has a row for both transports, so a delete is never refused by this table.
const Route<DeleteDialogue> kDeleteRoutes[] = {
    {SnapKind::LunSnapshot, ArrayTransport::Cli, MakeCliSnapshotDelete},
    {SnapKind::LunSnapshot, ArrayTransport::Rest, MakeRestSnapshotDelete},
    {SnapKind::CloneLun, ArrayTransport::Cli, MakeCliCloneDelete},
    {SnapKind::CloneLun, ArrayTransport::Rest, MakeRestCloneDelete},
    {SnapKind::FileSystemSnapshot, ArrayTransport::Cli, MakeCliFsSnapshotDelete},
    {SnapKind::FileSystemSnapshot, ArrayTransport::Rest, MakeRestFsSnapshotDelete},
};

// Clone LUNs and file-system snapshots are refused before a dialogue is asked for.
const Route<RevertDialogue> kRevertRoutes[] = {
    {SnapKind::LunSnapshot, ArrayTransport::Cli, MakeCliSnapshotRevert},
    {SnapKind::LunSnapshot, ArrayTransport::Rest, MakeRestSnapshotRevert},
};

// A LUN, snapshot or clone, is looked up the same way over the CLI.
const Route<CheckDialogue> kCheckRoutes[] = {
    {SnapKind::LunSnapshot, ArrayTransport::Cli, MakeCliLunCheck},
    {SnapKind::CloneLun, ArrayTransport::Cli, MakeCliLunCheck},
    {SnapKind::LunSnapshot, ArrayTransport::Rest, MakeRestSnapshotCheck},
    {SnapKind::FileSystemSnapshot, ArrayTransport::Cli, MakeCliFsSnapshotCheck},
    {SnapKind::FileSystemSnapshot, ArrayTransport::Rest, MakeRestFsSnapshotCheck},
};

// Scans the rows in order, and the first row that matches both kind and transport builds the
// dialogue. `refusal` is written only when nothing matches, and then the result is null.
template <typename Dialogue, size_t N>
std::unique_ptr<Dialogue> follow(const Route<Dialogue> (&routes)[N], const SnapTarget& target,
                                 std::string& refusal) {
    for (const Route<Dialogue>& route : routes) {
        if (route.kind != target.kind || route.transport != target.transport) {
            continue;
        }
        return route.make(target);
    }
    refusal = NotInThisBuild("This kind of snapshot over this transport");
    return nullptr;
}

// Sets the status before the error on the target's own volume.
void failTarget(const SnapTarget& target, int status, int code, const std::string& error) {
    target.volume->setStatus(status);
    setError(target.volume, code, error.c_str());
}

}  // namespace

// A missing dialogue is logged here with its refusal. A failed open() is not logged again here,
// since open() logs its own failure; the volume only gets the status and the dialogue's failure
// text.
bool OpenDialogue(ArrayDialogue* dialogue, const std::string& refusal, const SnapTarget& target,
                  int failedStatus, int code) {
    if (!dialogue) {
        Log(target.tag, target.volume, TAVSO::LOG_ERROR, "%s: %s", target.tag, refusal.c_str());
        failTarget(target, failedStatus, code, refusal);
        return false;
    }
    if (!dialogue->open()) {
        failTarget(target, failedStatus, code, dialogue->failure());
        return false;
    }
    return true;
}

std::unique_ptr<DeleteDialogue> DeleteDialogueFor(const SnapTarget& target, std::string& refusal) {
    return follow(kDeleteRoutes, target, refusal);
}

std::unique_ptr<RevertDialogue> RevertDialogueFor(const SnapTarget& target, std::string& refusal) {
    return follow(kRevertRoutes, target, refusal);
}

std::unique_ptr<CheckDialogue> CheckDialogueFor(const SnapTarget& target, std::string& refusal) {
    return follow(kCheckRoutes, target, refusal);
}
