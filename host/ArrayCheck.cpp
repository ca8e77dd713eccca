#include "host/ArrayCheck.h"

#include <iomanip>

#include "api/array/HuaweiArrayPreflight.h"
#include "host/HostVolume.h"
#include "host/JobLog.h"
#include "host/StepRunner.h"

namespace tavso::host {

namespace {

const ArrayConfig* findArray(const HostConfig& config, const std::string& arrayId) {
    for (const auto& a : config.arrays) {
        if (a.arrayId == arrayId) {
            return &a;
        }
    }
    return nullptr;
}

// Flushed line by line: a probe that waits out its time-out must not hide the findings before it.
void printFinding(const PreflightFinding& f, std::ostream& out) {
    out << "  " << std::left << std::setw(18) << f.what << (f.ok ? "ok    " : "FAIL  ") << f.detail << "\n"
        << std::flush;
}

}  // namespace

int checkArray(const HostConfig& config, const std::string& arrayId, TAVSO::TAVOSUtil& osUtil,
               std::ostream& out) {
    const ArrayConfig* array = findArray(config, arrayId);
    if (!array) {
        out << "array " << arrayId << ": not in the configuration\n";
        return 1;
    }
    out << "array " << arrayId << " at " << array->address << "\n" << std::flush;
    // The plug-in reads the array's access details through a volume, as in a job.
    JobLog log(arraySecrets(config));
    VolumeRecord record;
    HostVolume volume(record, config, log, mountHostName(config));
    const PreflightReport report = CheckArrayBeforeJobs(
        &volume, &osUtil, arrayId, [&out](const PreflightFinding& f) { printFinding(f, out); });
    if (report.usable) {
        out << "the plug-in can work with this array, over "
            << (report.transport == "CLI" ? "its CLI" : "REST") << "\n";
    } else {
        out << "the plug-in cannot work with this array\n";
    }
    out << std::flush;
    return report.usable ? 0 : 1;
}

}  // namespace tavso::host
