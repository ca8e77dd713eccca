// The demo's NAS volumes: an NFS export of a file system on array A (driven over its CLI) and a
// CIFS share on array B (driven over REST), each a job of its own, snapped, presented to the mount
// host through a share, withdrawn and deleted.
#pragma once

#include <iosfwd>

#include "host/DemoArrays.h"
#include "host/HostConfig.h"
#include "host/JobStore.h"
#include "host/PluginLibrary.h"

namespace tavso::host {

// Gives the arrays their file systems and shares, then runs both jobs; false when a step does not
// leave its volume in the step's status.
bool runNasJobs(const HostConfig& config, DemoArray& nfsArray, DemoArray& cifsArray, JobStore& store,
                const PluginLibrary& plugin, std::ostream& out, std::ostream& err);

}  // namespace tavso::host
