// What the end-to-end job benchmarks share: a job of prepare and snap timed for real against
// simulated arrays (optionally with a latency on every CLI command), the median of three runs, and
// one line of figures per job.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/SnapJobBed.h"

namespace tavso::bench {

struct Phase {
    double prepareMs = 0;
    double snapMs = 0;
    size_t logins = 0;
    size_t commands = 0;
    size_t requests = 0;
    int prepareResult = -1;
    int snapResult = -1;

    double totalMs() const { return prepareMs + snapMs; }
};

struct JobShape {
    int arrays = 1;
    int lunsPerArray = 16;
    const char* firmware = "V300R006C00";
    uint64_t commandDelayMs = 0;
    // Called for every array before its volumes are added (engine, settings, ...).
    std::function<void(tavso::test::SnapJobBed&, tavso::test::BedArray&)> setUp;
};

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline Phase runJob(const JobShape& shape) {
    tavso::test::BedOptions options;
    options.installClock = false;  // timed for real
    tavso::test::SnapJobBed bed(options);
    for (int a = 0; a < shape.arrays; ++a) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "21023512340000%06d", a + 1);
        tavso::test::BedArray& array = bed.addArray(serial, shape.firmware);
        if (shape.commandDelayMs) {
            tavso::sim::FaultPlan plan;
            tavso::sim::CliFault latency;
            latency.delayMs = shape.commandDelayMs;
            plan.rules.push_back(latency);
            array.sim->setFaultPlan(plan);
        }
        if (shape.setUp) {
            shape.setUp(bed, array);
        }
        for (int l = 0; l < shape.lunsPerArray; ++l) {
            bed.addVolume(array, "lun_" + std::to_string(a) + "_" + std::to_string(l),
                          "copy_" + std::to_string(a) + "_" + std::to_string(l));
        }
    }
    Phase p;
    auto start = std::chrono::steady_clock::now();
    p.prepareResult = bed.prepare();
    p.prepareMs = msSince(start);
    start = std::chrono::steady_clock::now();
    p.snapResult = bed.snap();
    p.snapMs = msSince(start);
    for (auto& a : bed.arrays) {
        p.logins += a->sim->transcript().logins().size();
        p.commands += a->commands().size();
        p.requests += a->requests().size();
    }
    return p;
}

// The run with the median snap, with the median prepare time of the three.
inline Phase median(const JobShape& shape) {
    std::vector<Phase> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(runJob(shape));
    }
    std::sort(runs.begin(), runs.end(), [](const Phase& a, const Phase& b) { return a.snapMs < b.snapMs; });
    Phase m = runs[1];
    std::vector<double> prepares;
    for (const Phase& r : runs) {
        prepares.push_back(r.prepareMs);
    }
    std::sort(prepares.begin(), prepares.end());
    m.prepareMs = prepares[1];
    return m;
}

inline void print(const char* label, int volumes, const Phase& p) {
    std::printf(
        "  %-20s prepare %8.1f ms (%6.2f ms/volume, result %d)  snap %8.1f ms (result %d)  "
        "CLI logins %zu, CLI commands %zu (%.1f/volume), REST requests %zu (%.1f/volume) per job\n",
        label, p.prepareMs, p.prepareMs / volumes, p.prepareResult, p.snapMs, p.snapResult, p.logins,
        p.commands, static_cast<double>(p.commands) / volumes, p.requests,
        static_cast<double>(p.requests) / volumes);
}

}  // namespace tavso::bench
