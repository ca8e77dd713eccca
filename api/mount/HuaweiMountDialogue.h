// How map, unmap and is-mapped talk to the array about one volume's LUN. The operations own the
// steps, statuses, codes and result lines; a dialogue does the talking over one transport for one
// engine, with the wording its transport's lines have. Its methods leave the session open: the
// operation closes it (and the dialogue closes it when it goes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiLeftObjects.h"
#include "common/HuaweiMapParams.h"
#include "platform/TavsoHost.h"

// What the session is opened for: the lines and codes of a failed opening differ.
enum class MountStep {
    Map,       // presenting to the mount host
    LocalMap,  // presenting a VMware snapshot to this machine too
    Unmap,
    FindCopy,  // is-mapped looking for a snapshot copy
};

class MountDialogue {
  public:
    virtual ~MountDialogue() = default;

    // On false the failure is logged under `tag` through `lineContext`; `code` and `text` are what
    // the volume is told (code 0: nothing).
    virtual bool open(MountStep step, const char* tag, void* lineContext, int& code, std::string& text) = 0;
    virtual void close() = 0;

    // Presents the request; the error text, empty on success.
    virtual std::string present(_MapParams& request) = 0;
    // Withdraws the LUN from the host through `mappingView` (the configured view), or when it is
    // empty through the view built for the LUN and host, whatever view the array's parameters
    // configure; the error text, empty on success.
    virtual std::string withdraw(bool isSnapshot, const std::string& lunId, const std::string& lunName,
                                 const std::string& hostName, const std::string& mappingView) = 0;
    // What the withdrawals since the last call left on the array after the LUN was no longer
    // presented (a LUN group or view that could not be removed).
    virtual LeftObjects takeLeftObjects() = 0;
    // The line for a failed withdrawal from this machine, over array id, error text and LUN id.
    virtual const char* localWithdrawFailed() const = 0;

    // Snapshot copies: a fresh one named `name` (its LUN id in `copyId`), the ID of the one of that
    // name, and its deletion. False (with `error`) when the array refused or has none.
    virtual bool makeSnapCopy(TAVSO::SnapInfo* volume, unsigned snapId, const std::string& name,
                              unsigned& copyId, std::string& error) = 0;
    virtual bool findSnapCopy(const std::string& name, unsigned& copyId) = 0;
    virtual bool deleteSnapCopy(const std::string& copyId, const std::string& name, std::string& error) = 0;
    // The line is-mapped logs when the copy is not found.
    virtual std::string copyNotFound(const std::string& name, unsigned copyId) const = 0;
};

// The dialogue for an array's transport and engine. The session logs through `sessionContext`; a
// REST session carries the job id of `osUtil` (none: 0).
std::unique_ptr<MountDialogue> MountDialogueFor(const _HuaweiCliParams& parameters, bool rest, short engineId,
                                                TAVSO::SnapInfo* sessionContext, TAVSO::TAVOSUtil* osUtil);

// The makers the factory chooses from.
std::unique_ptr<MountDialogue> MakeCliMountDialogue(const _HuaweiCliParams& parameters,
                                                    TAVSO::SnapInfo* sessionContext);
std::unique_ptr<MountDialogue> MakeRestSnapshotMountDialogue(const _HuaweiCliParams& parameters,
                                                             uint64_t jobId);
std::unique_ptr<MountDialogue> MakeRestCloneMountDialogue(const _HuaweiCliParams& parameters,
                                                          TAVSO::TAVOSUtil* osUtil,
                                                          TAVSO::SnapInfo* sessionContext);
