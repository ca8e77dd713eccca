// What a job leaves on its arrays, and why: the faults drawn for each step on each array, the
// "left on the array" lines the plug-in logged at each step, and for every object of the job still
// on an array the reason the faults of the step that named it give.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/cli/FaultPlan.h"
#include "sim/rest/RestServer.h"

namespace tavso::test {

struct JobOutcome;

// One array's faults as drawn for one step: what may explain an object left on it.
struct StepFaults {
    std::string step;
    sim::FaultPlan cli;
    std::vector<sim::RestFault> rest;
};

class LeftLedger {
  public:
    void resize(size_t arrays);
    void recordFaults(size_t a, StepFaults faults);
    // A line of the volumes of array `a`, logged at `step`; only "left on the array" lines count.
    void keepLine(size_t a, const std::string& step, const std::string& line);
    // Whether a kept line of array `a` holds `name`.
    bool said(size_t a, const std::string& name) const;
    // An object of the job still on array `a` (`where` names it, the same at every check) that a
    // line names by one of `names`: tallied once in `out.left` by the step and the reason its
    // faults give; a failure when no line names it or no fault of that step explains the line.
    void account(size_t a, const std::string& where, const std::vector<std::string>& names, JobOutcome& out);

  private:
    std::vector<std::vector<std::pair<std::string, std::string>>> m_said;  // per array: step, line
    std::vector<std::vector<StepFaults>> m_faults;                         // per array, step by step
    std::set<std::string> m_counted;                                       // objects tallied already
};

}  // namespace tavso::test
