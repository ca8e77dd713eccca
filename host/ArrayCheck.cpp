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

void printFindings(const PreflightReport& report, std::ostream& out) {
    for (const PreflightFinding& f : report.findings) {
        out << "  " << std::left << std::setw(18) << f.what << (f.ok ? "ok    " : "FAIL  ") << f.detail
            << "\n";
    }
}

}  // namespace

int checkArray(const HostConfig& config, const std::string& arrayId, TAVSO::TAVOSUtil& osUtil,
               std::ostream& out) {
    const ArrayConfig* array = findArray(config, arrayId);
    if (!array) {
        out << "array " << arrayId << ": not in the configuration\n";
        return 1;
    }
    out << "array " << arrayId << " at " << array->address << "\n";
    // The plug-in reads the array's access details through a volume, as in a job.
    JobLog log(arraySecrets(config));
    VolumeRecord record;
    HostVolume volume(record, config, log, mountHostName(config));
    const PreflightReport report = CheckArrayBeforeJobs(&volume, &osUtil, arrayId);
    printFindings(report, out);
    out << (report.usable ? "the plug-in can work with this array\n"
                          : "the plug-in cannot work with this array\n");
    return report.usable ? 0 : 1;
}

}  // namespace tavso::host
