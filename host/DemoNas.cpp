/*
 * Gives both arrays a "projects" file system with an NFS export and a CIFS share, puts the mount
 * host's addresses in the environment, then runs one job per array. Each job is created in the
 * store with its volume's NAS source text, and runNasJob drives it through prepare, snap, map,
 * unmap and delete with a StepRunner over a SimulatedHost that sees only that job's array. After
 * each step it prints the volume's status, and from snap on the array's snapshots, NFS permissions
 * and CIFS shares. A job stops at its first step with a nonzero exit code, but the other job still
 * runs.
 */
#include "host/DemoNas.h"

#include <cstdlib>
#include <ostream>

#include "host/SimulatedHost.h"
#include "host/StepRunner.h"

namespace tavso::host {

namespace {

// The mount host's own addresses: NFS mapping gives each of them access to the export.
const char kMountHostAddresses[] = "192.0.2.10,192.0.2.11";

struct NasJob {
    const char* name;
    DemoArray* array;
    std::string source;  // the volume's NAS source text
    const char* kind;    // what it is backed up through
};

// A file system "projects" with an NFS export of its root and a CIFS share on it that everyone
// may read and write.
void seedShares(DemoArray& array) {
    const uint32_t fs = array.model.addFileSystem("projects", 0);
    array.model.createNfsShare(fs, "/projects/", "/projects_export");
    // The share's id comes back as text; it is converted so the permission can name the share by
    // its number.
    const uint32_t share = std::stoul(array.model.createCifsShare("projects", "/projects", fs).id);
    sim::CifsPermission everyone;
    everyone.shareId = share;
    everyone.accessName = "Everyone";
    array.model.createCifsPermission(everyone);
}

// The array's file-system snapshots and the shares and permissions presenting them.
void printNasState(std::ostream& out, const DemoArray& array) {
    const sim::ArrayState s = array.model.copy();
    out << "    array " << array.label << ": " << s.fsSnapshots.size() << " file-system snapshot(s)";
    for (const auto& [id, snap] : s.fsSnapshots) {
        out << " " << id;
    }
    out << "; NFS permissions:" << (s.nfsPermissions.empty() ? " none" : "");
    for (const auto& [id, p] : s.nfsPermissions) {
        out << " " << p.accessName << " (" << p.accessType << ")";
    }
    out << "; CIFS shares:";
    for (const auto& [id, share] : s.cifsShares) {
        out << " " << share.name << " on " << share.localPath;
    }
    out << "\n";
}

bool runNasJob(const HostConfig& config, const NasJob& job, JobStore& store, const PluginLibrary& plugin,
               std::ostream& out, std::ostream& err) {
    const int64_t jobId = store.createJob(job.name, {job.source});
    // Only the firmware "V300R006C00" is labelled CLI; any other firmware is labelled REST.
    out << "\njob " << jobId << ": " << job.kind << " on array " << job.array->label << " "
        << job.array->serial << " (" << (job.array->firmware == "V300R006C00" ? "CLI" : "REST") << ")\n"
        << "  source " << job.source << "\n";
    // The host is given only this job's array model, and the job id becomes its unsigned id.
    SimulatedHost host(config, static_cast<uint64_t>(jobId), {&job.array->model});
    StepRunner runner(config, store, plugin.exports(), host);
    for (const char* step : {"prepare", "snap", "map", "unmap", "delete"}) {
        const StepOutcome o = runner.run(jobId, step);
        // Each job has a single source, so its one volume is at index 0; at() throws if a step
        // returns none.
        const VolumeRecord& v = o.volumes.at(0);
        // Pads step names to eight columns: "map" gets five spaces, "prepare" one.
        out << "  " << step << std::string(8 - std::string(step).size(), ' ') << statusName(v.status) << " ("
            << v.status << ")";
        if (v.errorCode != 0) {
            out << "  (" << v.errorCode << " " << v.errorText << ")";
        }
        out << "\n";
        if (std::string(step) == "map") {
            out << "    the host mounts " << v.snapDevice << "\n";
        }
        if (std::string(step) != "prepare") {
            printNasState(out, *job.array);
        }
        // The step's status and array state are printed before this check, so a failing step is
        // still shown.
        if (o.exitCode != 0) {
            err << "tavso-host demo: step " << step << " of job " << job.name << " did not succeed (exit "
                << o.exitCode << ")\n";
            return false;
        }
    }
    return true;
}

}  // namespace

bool runNasJobs(const HostConfig& config, DemoArray& nfsArray, DemoArray& cifsArray, JobStore& store,
                const PluginLibrary& plugin, std::ostream& out, std::ostream& err) {
    seedShares(nfsArray);
    seedShares(cifsArray);
    // The third argument replaces any earlier value; it is set before either job runs.
    setenv("TAVSO_HOST_ADDRESSES", kMountHostAddresses, 1);
    // In these literals each doubled backslash is one backslash of text, so the NFS source holds
    // \/projects\/ and the CIFS one begins with two backslashes before the serial.
    const NasJob jobs[] = {
        {"demo-nfs", &nfsArray,
         "{type:nfs,lunuuid:\\/projects\\/,targethostname:" + nfsArray.serial + ",idatype:nfs}",
         "an NFS export"},
        {"demo-cifs", &cifsArray,
         "{type:unc,lunuuid:\\\\" + cifsArray.serial + "\\\\projects\\\\reports,idatype:cifs}",
         "a CIFS share"},
    };
    bool allOk = true;
    for (const NasJob& job : jobs) {
        // The job runs before the && is tested, so a failed first job does not skip the second.
        allOk = runNasJob(config, job, store, plugin, out, err) && allOk;
    }
    return allOk;
}

}  // namespace tavso::host
