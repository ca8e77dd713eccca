// The clone engine's two workers, one run per volume: at prepare cloneDeviceThread makes the
// volume's clone LUN, at snap cloneCompleteDeviceThread brings it up to date and splits it. Each
// talks to the array over the CLI (a manager of its own) or over REST (the array's shared manager)
// and writes the volume's status, error and metadata.
#pragma once

#include "api/array/SnapshotInfo.h"
#include "rest/HuaweiRestManager.h"

// The argument of one clone-creation worker, built by prepare.
struct _CloneThreadParam {
    SnapshotInfo snap;  // the volume, its metadata, and in snapName the clone LUN's name
    _HuaweiCliParams parameters;
    CHuaweiRestManager* restManager = nullptr;  // null: the array is driven over the CLI
};

// The argument of one clone-completion worker, built by snap.
struct CompleteCloneThreadParam {
    CompleteCloneThreadParam(TAVSO::SnapInfo* volume, const _MetaDataParams& meta,
                             const _HuaweiCliParams& parameters, CHuaweiRestManager* restManager)
        : volume(volume), meta(meta), parameters(parameters), restManager(restManager) {}

    TAVSO::SnapInfo* volume;
    _MetaDataParams meta;  // as read at snap: it names the clone LUN
    _HuaweiCliParams parameters;
    CHuaweiRestManager* restManager;
};

// param: _CloneThreadParam*. Status 1 (made) or 2; the metadata names the clone LUN either way.
int cloneDeviceThread(void* param);
// param: CompleteCloneThreadParam*. Status 7 (completed) or 8.
int cloneCompleteDeviceThread(void* param);

// The volume's status, and its error reported with the code and text.
void failCloneVolume(TAVSO::SnapInfo* volume, int status, int code, const std::string& text);
// Names on the volume a clone LUN that stays on the array although its job failed.
void logCloneLeft(const char* tag, TAVSO::SnapInfo* volume, unsigned int lunId, const std::string& name,
                  const std::string& why);
