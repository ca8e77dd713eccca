// End-to-end cost of presenting a job's snapshots to the mount host and withdrawing them: map and
// unmap of 16 snapshots on one array driven over its CLI, then on one driven over REST, against an
// empty array and against one holding 10,000 LUNs, 10,000 snapshots, 2,000 hosts and 5,000
// initiators; with the bare simulator and with 20 ms per CLI command or REST request. Nothing on the
// path may grow with the array beyond a filtered look-up or one initiator listing, so the full
// array's map should cost at most 1.5 times the empty one's; and the commands (requests) per volume
// should stay the same as the job grows from 1 to 16 volumes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/mount/MountBed.h"

namespace {

using tavso::test::BedArray;

const char kSerial[] = "2102351234ABCD000001";

// How the array is driven, and what counts as one exchange with it.
struct Transport {
    const char* name;       // "CLI", "REST"
    const char* firmware;   // decides the transport
    const char* exchanges;  // "CLI commands", "REST requests"
};

const Transport kCli = {"CLI", "V300R006C00", "CLI commands"};
const Transport kRest = {"REST", "V500R007C10", "REST requests"};

struct Run {
    double mapMs = 0;
    double unmapMs = 0;
    size_t mapCommands = 0;
    size_t unmapCommands = 0;
    int mapResult = -1;
    int unmapResult = -1;
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 10,000 LUNs each with a snapshot, 2,000 hosts and 5,000 FC initiators bound to them, written
// straight into the model (its create operations check names one by one).
void fillArray(tavso::sim::ArrayModel& model) {
    model.with([](tavso::sim::ArrayState& s) {
        for (int i = 0; i < 10000; ++i) {
            tavso::sim::Lun lun;
            lun.id = s.nextLunId++;
            lun.name = "bulk_" + std::to_string(i);
            lun.capacity = tavso::sim::kSectorsPerGb;
            lun.wwn = tavso::sim::makeWwn(s.system.serial, lun.id);
            tavso::sim::LunSnapshot snap;
            snap.id = s.nextLunId++;
            snap.name = "bulk_snap_" + std::to_string(i);
            snap.sourceLunId = lun.id;
            snap.running = "Activated";
            snap.wwn = tavso::sim::makeWwn(s.system.serial, snap.id);
            s.luns[lun.id] = lun;
            s.snapshots[snap.id] = snap;
        }
        char wwn[32];
        for (int i = 0; i < 5000; ++i) {
            const uint32_t hostId = s.nextHostId + static_cast<uint32_t>(i % 2000);
            if (i < 2000) {
                s.hosts[hostId] = {hostId, "bulk_host_" + std::to_string(i), "Linux", "", ""};
            }
            std::snprintf(wwn, sizeof wwn, "2100%012x", i);
            tavso::sim::Initiator initiator;
            initiator.id = wwn;
            initiator.hostId = hostId;
            s.initiators.push_back(initiator);
        }
        s.nextHostId += 2000;
    });
}

void setLatency(BedArray& array, uint64_t delayMs) {
    tavso::sim::FaultPlan plan;
    if (delayMs) {
        tavso::sim::CliFault latency;
        latency.delayMs = delayMs;
        plan.rules.push_back(latency);
        // Every REST request waits as long before it is answered.
        tavso::sim::RestFault slow;
        slow.times = 1 << 30;
        slow.before = [delayMs](tavso::sim::ArrayModel&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        };
        array.rest->addFault(slow);
    }
    array.sim->setFaultPlan(plan);
}

// What the array received since the last clear, in the transport's exchanges.
size_t exchanges(const Transport& t, BedArray& array) {
    return &t == &kRest ? array.requests().size() : array.commands().size();
}

void clearExchanges(BedArray& array) {
    array.sim->transcript().clear();
    array.rest->clearRequests();
}

Run runJob(const Transport& t, int volumes, bool fullArray, uint64_t delayMs) {
    tavso::test::BedOptions options;
    options.installClock = false;  // timed for real
    tavso::test::SnapJobBed job(options);
    BedArray& array = job.addArray(kSerial, t.firmware);
    if (fullArray) {
        fillArray(array.model());
    }
    for (int v = 0; v < volumes; ++v) {
        job.addVolume(array, "lun_" + std::to_string(v));
    }
    Run r;
    if (job.prepare() != 0 || job.snap() != 0) {
        std::fprintf(stderr, "map_job: the job's snapshots could not be taken\n");
        return r;
    }
    tavso::test::MountBed mount(job);
    setLatency(array, delayMs);
    clearExchanges(array);
    auto start = std::chrono::steady_clock::now();
    r.mapResult = mount.map();
    r.mapMs = msSince(start);
    r.mapCommands = exchanges(t, array);
    clearExchanges(array);
    start = std::chrono::steady_clock::now();
    r.unmapResult = mount.unmap();
    r.unmapMs = msSince(start);
    r.unmapCommands = exchanges(t, array);
    return r;
}

Run median(const Transport& t, int volumes, bool fullArray, uint64_t delayMs, int runs) {
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
        all.push_back(runJob(t, volumes, fullArray, delayMs));
    }
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.mapMs < b.mapMs; });
    Run m = all[all.size() / 2];
    std::vector<double> unmaps;
    for (const Run& r : all) {
        unmaps.push_back(r.unmapMs);
    }
    std::sort(unmaps.begin(), unmaps.end());
    m.unmapMs = unmaps[unmaps.size() / 2];
    return m;
}

void print(const Transport& t, const char* label, int volumes, const Run& r) {
    std::printf(
        "  %-12s map %8.1f ms (result %d, %5.1f %s/volume)  unmap %8.1f ms (result %d, %5.1f %s/volume)\n",
        label, r.mapMs, r.mapResult, static_cast<double>(r.mapCommands) / volumes, t.exchanges, r.unmapMs,
        r.unmapResult, static_cast<double>(r.unmapCommands) / volumes, t.exchanges);
}

void scenario(const Transport& t, const char* title, uint64_t delayMs, int runs) {
    std::printf("%s\n", title);
    const Run empty = median(t, 16, false, delayMs, runs);
    const Run full = median(t, 16, true, delayMs, runs);
    print(t, "empty array", 16, empty);
    print(t, "full array", 16, full);
    std::printf("  map ratio (full / empty): %.2f (target <= 1.5); unmap ratio: %.2f\n\n",
                empty.mapMs > 0 ? full.mapMs / empty.mapMs : 0.0,
                empty.unmapMs > 0 ? full.unmapMs / empty.unmapMs : 0.0);
}

// Every volume has its own session and requests; the call adds one firmware check.
void growth(const Transport& t) {
    std::printf("%s as the job grows (bare simulator, empty array)\n", t.exchanges);
    size_t firstMap = 0, firstUnmap = 0;
    for (int volumes : {1, 2, 4, 8, 16}) {
        const Run r = runJob(t, volumes, false, 0);
        if (volumes == 1) {
            firstMap = r.mapCommands;
            firstUnmap = r.unmapCommands;
        }
        std::printf(
            "  %2d volume(s): map %4zu %s (%5.1f/volume, %5.1f per volume beyond the first), "
            "unmap %4zu (%5.1f/volume, %5.1f beyond the first)\n",
            volumes, r.mapCommands, t.exchanges, static_cast<double>(r.mapCommands) / volumes,
            volumes > 1 ? static_cast<double>(r.mapCommands - firstMap) / (volumes - 1) : 0.0,
            r.unmapCommands, static_cast<double>(r.unmapCommands) / volumes,
            volumes > 1 ? static_cast<double>(r.unmapCommands - firstUnmap) / (volumes - 1) : 0.0);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    for (const Transport* t : {&kCli, &kRest}) {
        std::printf("map_job: map and unmap of 16 snapshots on one %s array (%s)\n\n", t->name, t->firmware);
        scenario(*t, "bare simulator", 0, 3);
        scenario(*t, t == &kCli ? "20 ms per CLI command" : "20 ms per REST request", 20, 1);
        growth(*t);
    }
    return 0;
}
