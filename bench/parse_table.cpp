// HuaeiParser on the largest replies an array gives: an initiator listing of 10,000 rows, as the
// mapping reads it (one row looked up by its key, the last one so the whole table is read), and a
// long property list. Prints MB/s of reply text per operation against a target of 100 MB/s, so
// that reading a large array's listings never costs more than their transfer.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/HuaeiParser.h"
#include "sim/cli/CliFormat.h"

namespace {

constexpr int kRows = 10000;
constexpr int kProperties = 10000;
constexpr double kTargetMBps = 100.0;
constexpr double kMinSeconds = 0.5;

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// "show initiator initiator_type=iSCSI" as the array prints it, padded last column included.
std::string InitiatorListing() {
    tavso::sim::Table t{{"iSCSI IQN", "Running Status", "Free", "Alias", "Host ID", "Multipath Type"}, {}};
    char iqn[64];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(iqn, sizeof iqn, "iqn.1994-05.com.redhat:host%05d", i);
        bool bound = i % 3 != 1;
        t.rows.push_back({iqn, i % 7 ? "Online" : "Offline", bound ? "No" : "Yes", "",
                          bound ? std::to_string(i / 2) : "--", i % 5 ? "Default" : "Third-party"});
    }
    return Joined(tavso::sim::renderTable(t));
}

std::string PropertyList() {
    tavso::sim::Properties p;
    for (int i = 0; i < kProperties; ++i) {
        p.emplace_back("Property Number " + std::to_string(i), "value-" + std::to_string(i * 7919));
    }
    return Joined(tavso::sim::renderProperties(p));
}

// The thread's CPU time: the machine is shared, and wall time would charge other programs' work
// to the parser.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `parse` until kMinSeconds of CPU time have passed; MB/s of `bytes` per run.
double Throughput(size_t bytes, const std::function<bool()>& parse) {
    int runs = 0;
    const double start = CpuSeconds();
    double seconds = 0;
    do {
        if (!parse()) {
            return -1;
        }
        ++runs;
        seconds = CpuSeconds() - start;
    } while (seconds < kMinSeconds);
    return static_cast<double>(bytes) * runs / seconds / 1e6;
}

}  // namespace

int main() {
    const std::string table = InitiatorListing();
    const std::string props = PropertyList();
    char lastIqn[64];
    std::snprintf(lastIqn, sizeof lastIqn, "iqn.1994-05.com.redhat:host%05d", kRows - 1);
    const std::string wantedHost = std::to_string((kRows - 1) / 2);
    const std::string lastProperty = "Property Number " + std::to_string(kProperties - 1);

    struct Case {
        const char* what;
        const std::string& text;
        std::function<bool()> parse;
    };
    const Case cases[] = {
        {"GetValue, last of 10,000 initiators", table,
         [&] {
             std::string host;
             return HuaeiParser::GetValue(table.c_str(), 0, lastIqn, 4, host) && host == wantedHost;
         }},
        {"GetValueList, 10,000 rows", table,
         [&] {
             std::vector<std::string> ids;
             return HuaeiParser::GetValueList(table.c_str(), 0, ids) && ids.size() == kRows;
         }},
        {"GetClumns, 10,000 rows x 6", table,
         [&] {
             std::vector<std::vector<std::string>> rows;
             return HuaeiParser::GetClumns(table.c_str(), rows) && rows.size() == kRows;
         }},
        {"ParseObjectProps + GetObjProp, 10,000 lines", props,
         [&] {
             std::vector<_ObjectProp> list;
             std::string value;
             return HuaeiParser::ParseObjectProps(props.c_str(), list) &&
                    HuaeiParser::GetObjProp(list, lastProperty, value) && !value.empty();
         }},
    };

    std::printf(
        "parse_table: initiator listing %.2f MB (%d rows), property list %.2f MB (%d lines); "
        "MB/s per CPU second\n",
        table.size() / 1e6, kRows, props.size() / 1e6, kProperties);
    double slowest = 0;
    for (const Case& c : cases) {
        double mbps = Throughput(c.text.size(), c.parse);
        if (mbps < 0) {
            std::fprintf(stderr, "%s: wrong result\n", c.what);
            return 1;
        }
        slowest = slowest == 0 ? mbps : std::min(slowest, mbps);
        std::printf("  %-44s %8.1f MB/s   ratio to target %.2f\n", c.what, mbps, mbps / kTargetMBps);
    }
    std::printf("  slowest %.1f MB/s: %s the target of %.0f MB/s\n", slowest,
                slowest >= kTargetMBps ? "meets" : "BELOW", kTargetMBps);
    return 0;
}
