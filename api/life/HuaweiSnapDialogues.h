// How delete, revert and reconcile talk to the array about one volume's snapshot. The operations
// own what is the same whichever way the array is reached (the order of the steps, the one retry,
// the statuses, codes and result lines); a dialogue does the talking for one kind of object over
// one transport, with the wording of its result lines. A kind this build cannot reach yet has no
// dialogue: the factory says so in a text the volume is given instead.
#pragma once

#include <memory>
#include <string>

#include "api/life/HuaweiSnapTarget.h"
#include "common/HuaweiLeftObjects.h"

class ArrayDialogue {
  public:
    virtual ~ArrayDialogue() = default;
    // Opens the session to the array; on false the failure is logged and failure() says why.
    virtual bool open() = 0;
    // The error text of the last step that failed.
    virtual std::string failure() const = 0;
    // Records the array's side of the last exchange after a failure.
    virtual void dumpActivity() {}
};

// Result lines, printf formats over the target LUN id (and the failure text).
struct DeleteWording {
    const char* retrying;
    const char* failed;
    const char* succeeded;
};

class DeleteDialogue : public virtual ArrayDialogue {
  public:
    // One deletion; true when the object is gone, also when it was gone before.
    virtual bool remove() = 0;
    // Withdraws the object from the host the array parameters name; what the withdrawal could not
    // remove from the array (its LUN group, its view).
    virtual LeftObjects withdraw() = 0;
    // False when the last remove() found another object at the job's ID: withdrawing and trying
    // again would act on someone else's object.
    virtual bool retryable() const { return true; }
    virtual const DeleteWording& deleteWording() const = 0;
};

// Result lines over the source name, the target name, the target LUN id (and the failure text).
struct RevertWording {
    const char* failed;
    const char* succeeded;
};

class RevertDialogue : public virtual ArrayDialogue {
  public:
    // Rolls the source LUN back to the snapshot and waits until the roll-back has finished.
    virtual bool restore() = 0;
    virtual const RevertWording& revertWording() const = 0;
};

class CheckDialogue : public virtual ArrayDialogue {
  public:
    // Whether the array answered; `gone` tells whether the object is no longer there.
    virtual bool check(bool& gone) = 0;
    // The line for an object deleted behind the job's back, over source name, target name, LUN id.
    virtual const char* goneWording() const = 0;
};

// Opens the dialogue. When there is none (`refusal` says why) or it does not open, the failure is
// logged, the volume gets `failedStatus` and the error `code` with the reason, and the result is
// false.
bool OpenDialogue(ArrayDialogue* dialogue, const std::string& refusal, const SnapTarget& target,
                  int failedStatus, int code);

// The dialogue for the target's kind and transport, or null with `refusal` saying what this build
// lacks.
std::unique_ptr<DeleteDialogue> DeleteDialogueFor(const SnapTarget& target, std::string& refusal);
std::unique_ptr<RevertDialogue> RevertDialogueFor(const SnapTarget& target, std::string& refusal);
std::unique_ptr<CheckDialogue> CheckDialogueFor(const SnapTarget& target, std::string& refusal);
