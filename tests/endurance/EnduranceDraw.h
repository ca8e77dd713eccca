// What the job's phases share: the seeded draws, the fault plans drawn from them, and the checks of
// a volume's end against an operation's statuses and codes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform/TavsoHost.h"
#include "sim/cli/FaultPlan.h"
#include "sim/rest/RestServer.h"
#include "tests/support/FakeHost.h"

namespace tavso::test {

// One operation of a volume's life, and what the run accepts from it.
using Operation = int (*)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*);
struct LifeStep {
    const char* name;
    Operation op;
    int done;                   // status of a volume the step completed (0: it keeps its status)
    std::vector<int> statuses;  // the others the step may set
    std::vector<int> codes;
    bool repeat;  // a failed one is repeated without faults and must then complete
    std::vector<std::string> cliPatterns;
    std::vector<std::string> restPrefixes;
};

// REST faults the run draws. Not "object does not exist": an array that says so of an object it
// still holds misleads the plug-in, which rightly believes it.
inline const std::vector<int64_t> kRestCodes = {-401, 1077949006, 50331651, 1077936859};

// Random choices from the job's seeded generator.
class Draw {
  public:
    explicit Draw(std::mt19937_64& rng) : m_rng(rng) {}
    // 0 .. n-1
    unsigned below(unsigned n) { return n ? static_cast<unsigned>(m_rng() % n) : 0; }
    unsigned between(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<unsigned>(items.size()))];
    }

  private:
    std::mt19937_64& m_rng;
};

// A CLI plan of one to three rules on commands matching `patterns` (with `refusals`, refused
// commands among the faults), described in `text`.
sim::FaultPlan drawCliPlan(Draw& draw, const std::vector<std::string>& patterns, bool refusals,
                           std::string& text);
// Up to two REST faults on requests starting with `prefixes`, answering one of `codes` (with
// `lostReplies`, replies lost after the array did the work among them); those drawn are added to
// `drawn` when given.
void drawRestFaults(Draw& draw, sim::RestServer& rest, const std::vector<std::string>& prefixes,
                    const std::vector<int64_t>& codes, bool lostReplies, std::string& text,
                    std::vector<sim::RestFault>* drawn = nullptr);

// True when the volume ended with status `done`. Any other end must be `failed`, with an error of
// the table and a text (or no error at all where `mayLackCode`).
bool endedWell(const FakeVolume& v, const std::string& who, int done, int failed,
               std::initializer_list<int> table, bool mayLackCode, std::vector<std::string>& failures);
// Every error the volume got must carry a code of the table and a text.
void checkErrors(const FakeVolume& v, const std::string& who, const std::vector<int>& table,
                 std::vector<std::string>& failures);

}  // namespace tavso::test
