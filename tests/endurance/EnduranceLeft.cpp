// What a job leaves on its arrays. Every object it made that is still there at the end must be
// named by a "left on the array" line, and that line must be explained by the faults drawn for the
// step that logged it: the array could not be reached again (dropped connections, "cli exit.",
// refused logins, lost replies), or it refused the removal (which answer) at every try the plug-in
// makes. The run tallies them by that reason.
#include "tests/endurance/EnduranceLeft.h"

#include <cstdlib>
#include <utility>

#include "common/HuaweiCleanUpTries.h"
#include "tests/endurance/EnduranceJob.h"

namespace tavso::test {

namespace {

const char kLeft[] = "left on the array";
const int kEvery = 1 << 20;

// How many tries at one request the step's faults can spoil at most: every error a REST fault
// answers, every refusal and cut-off reply of the CLI plan (a rule for every command: all of them).
int spoilableTries(const StepFaults& f) {
    int n = 0;
    for (const auto& r : f.rest) {
        n += r.code != 0 && r.code != -401 ? r.times : 0;
    }
    for (const auto& rule : f.cli.rules) {
        if (rule.refuse || rule.dropBeforeReply || rule.dropAfterReply) {
            n += rule.times == 0 ? kEvery : rule.times;
        }
    }
    return n;
}

// A refusal or a busy answer explains what a clean-up leaves only when the step's faults can have
// answered every one of the clean-up's tries.
bool outlastsTries(const StepFaults& f) {
    return spoilableTries(f) >= kCleanUpAttempts;
}
// As many busy answers as the CLI session's attempts at one command.
const int kBusyForGood = 5;
const int64_t kRestBusy = 1077949006;

// The array's answer at the end of a line: "<code>:<text>" of a REST call, if that is what it is.
bool restCodeOf(const std::string& reason, int64_t& code) {
    const size_t colon = reason.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 20) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (reason[i] < '0' || reason[i] > '9') {
            return false;
        }
    }
    code = static_cast<int64_t>(std::strtoull(reason.substr(0, colon).c_str(), nullptr, 10));
    return true;
}

// What the REST faults say of a reason: the first one that names it (`rest`: the reason is a REST
// answer "<code>:<text>"; otherwise a text, in which the run's own descriptions name the code).
std::string restExplains(const StepFaults& f, bool rest, int64_t code, const std::string& reason) {
    for (const auto& r : f.rest) {
        if (r.lostReply && rest && code == -1) {
            return "unreachable: REST reply lost";
        }
        if (r.code == -401 && (rest ? code == -401 : reason.find("not logged in") != std::string::npos)) {
            return "unreachable: REST session refused";
        }
        if (r.code != 0 && outlastsTries(f) &&
            (rest ? r.code == code : reason.find(std::to_string(r.code)) != std::string::npos)) {
            // Busy through every try the plug-in makes: out of reach rather than refusing.
            return r.code == kRestBusy ? "unreachable: REST busy" : "refused: REST " + std::to_string(r.code);
        }
    }
    return "";
}

// What the CLI plan says: a refusal the reason quotes, else the array unreachable.
std::string cliExplains(const StepFaults& f, const std::string& reason) {
    std::string unreachable;
    for (const auto& rule : f.cli.rules) {
        if (rule.refuse && outlastsTries(f) && reason.find(*rule.refuse) != std::string::npos) {
            return "refused: CLI \"" + *rule.refuse + "\"";
        }
        if (rule.dropBeforeReply || rule.dropAfterReply) {
            unreachable = "unreachable: CLI connection dropped";
        }
        if (rule.busy >= kBusyForGood && unreachable.empty()) {
            unreachable = "unreachable: CLI busy";
        }
        // A reply trickling in slower than the session reads.
        if ((rule.chunkSize || rule.delayMs) && reason.find("Timeout") != std::string::npos) {
            unreachable = "unreachable: CLI reply too slow";
        }
    }
    if (f.cli.refuseLogins > 0) {
        return "unreachable: CLI logins refused";
    }
    if (f.cli.tooManySessions) {
        return "unreachable: CLI sessions refused";
    }
    if (f.cli.exitAfterCommands > 0) {
        return "unreachable: CLI \"cli exit.\"";
    }
    return unreachable;
}

// Why the step's faults may leave an object, given the reason the line gives; empty when no fault
// of the plan explains it.
std::string explain(const StepFaults& f, const std::string& reason) {
    int64_t code = 0;
    if (restCodeOf(reason, code)) {
        return restExplains(f, true, code, reason);
    }
    std::string why = restExplains(f, false, 0, reason);
    if (why.empty()) {
        why = cliExplains(f, reason);
    }
    for (const auto& r : f.rest) {
        if (why.empty() && r.lostReply) {
            why = "unreachable: REST reply lost";
        }
    }
    // A snapshot batch may log the session's error text, not the array's answer.
    for (const auto& rule : f.cli.rules) {
        if (why.empty() && rule.refuse && outlastsTries(f)) {
            why = "refused: CLI \"" + *rule.refuse + "\"";
        }
    }
    for (const auto& r : f.rest) {
        if (why.empty() && r.code != 0 && (r.code == -401 || outlastsTries(f))) {
            why = r.code == -401        ? "unreachable: REST session refused"
                  : r.code == kRestBusy ? "unreachable: REST busy"
                                        : "refused: REST " + std::to_string(r.code);
        }
    }
    return why;
}

}  // namespace

void LeftLedger::resize(size_t arrays) {
    m_said.resize(arrays);
    m_faults.resize(arrays);
}

void LeftLedger::recordFaults(size_t a, StepFaults faults) {
    m_faults[a].push_back(std::move(faults));
}

void LeftLedger::keepLine(size_t a, const std::string& step, const std::string& line) {
    if (line.find(kLeft) != std::string::npos) {
        m_said[a].push_back({step, line});
    }
}

bool LeftLedger::said(size_t a, const std::string& name) const {
    for (const auto& [step, line] : m_said[a]) {
        if (!name.empty() && line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LeftLedger::account(size_t a, const std::string& where, const std::vector<std::string>& names,
                         JobOutcome& out) {
    if (!m_counted.insert(where).second) {
        return;  // tallied at an earlier check
    }
    for (const auto& [step, line] : m_said[a]) {
        bool named = false;
        for (const std::string& n : names) {
            named = named || line.find(n) != std::string::npos;
        }
        if (!named) {
            continue;
        }
        const size_t at = line.find(kLeft) + sizeof kLeft - 1;
        const size_t colon = line.find(": ", at);
        const std::string reason = colon == std::string::npos ? std::string() : line.substr(colon + 2);
        std::string why;
        for (const StepFaults& f : m_faults[a]) {
            // The REST faults drawn for prepare stay planned through the snap.
            if ((f.step == step || (step == "snap" && f.step == "prepare")) && why.empty()) {
                why = explain(f, reason);
            }
        }
        if (why.empty()) {
            out.failures.push_back(where + ": logged as left at " + step +
                                   ", but no fault of that step explains it: " + line);
        } else {
            ++out.left[step + " " + why];
        }
        return;
    }
    out.failures.push_back(where + ": left without a word");
}

void EnduranceJob::recordFaults(size_t a, const std::string& step, const std::vector<sim::RestFault>& rest) {
    m_left.recordFaults(a, {step, m_bed.arrays[a]->sim->faults().get(), rest});
}

void EnduranceJob::accountLeft(size_t a, const std::string& what, const std::vector<std::string>& names,
                               JobOutcome& out) {
    m_left.account(a, "array " + m_bed.arrays[a]->serial + " " + what, names, out);
}

std::vector<std::string> EnduranceJob::snapshotNames(uint32_t id, const std::string& name) {
    const std::string bracketed = "napshot [" + std::to_string(id) + "]";  // "Snapshot [7]", "snapshot [7]"
    return {"Snapshot (" + name + ")", bracketed};
}

}  // namespace tavso::test
