// What an administrator checks before an array's first job: whether the plug-in reaches the
// array, trusts it, logs in and will pick a transport it can use. Each check runs the code path a
// job runs, so a passing check means the job's connection steps pass too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/TavsoHost.h"

struct PreflightFinding {
    std::string what;    // "CLI port", "SSH host key", ...
    bool ok = false;     // false: a job would fail or run on a transport the administrator did not want
    std::string detail;  // what was found, or why it failed
};

struct PreflightReport {
    std::vector<PreflightFinding> findings;
    bool usable = false;    // a job can work with the array
    std::string transport;  // "CLI" or "REST": what the jobs will use; "" when the check ended early
};

// Hears each finding as soon as it is made, so that a slow probe does not hide the ones before it.
using PreflightSink = std::function<void(const PreflightFinding&)>;

// The volume gives the array's access details and the plug-in's settings as a job volume does.
// Every probe is bounded by the time-out the jobs' own connects have.
PreflightReport CheckArrayBeforeJobs(TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                                     const std::string& arrayId, const PreflightSink& sink = {});
