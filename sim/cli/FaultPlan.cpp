/*
 * Holds one array's fault plan and the use counters of its rules behind a single mutex. set turns
 * each plan rule into a Rule with fresh counters. match walks the rules in plan order and consumes
 * a use of the first eligible one. echoFor, tooManySessions and exitAfterCommands only read, while
 * takeRefusedLogin counts the plan's refusals down.
 */
#include "sim/cli/FaultPlan.h"

namespace tavso::sim {

// Examples: "^show lun" matches "show lun general", "lun$" matches "show lun", and "^show lun$"
// needs equality. A bare "^" or "$" leaves empty text, which matches every command.
bool FaultPlanState::matches(const std::string& pattern, const std::string& command) {
    std::string text = pattern;
    bool atStart = !text.empty() && text.front() == '^';
    if (atStart) {
        text.erase(0, 1);
    }
    bool atEnd = !text.empty() && text.back() == '$';
    if (atEnd) {
        text.pop_back();
    }
    if (atStart && atEnd) {
        return command == text;
    }
    if (atStart) {
        return command.compare(0, text.size(), text) == 0;
    }
    // The size check comes first, so the suffix offset cannot wrap below zero.
    if (atEnd) {
        return command.size() >= text.size() &&
               command.compare(command.size() - text.size(), text.size(), text) == 0;
    }
    return command.find(text) != std::string::npos;
}

// The rules are built before locking, so the lock covers only the swap. A new plan resets every
// rule's used and busyLeft counters.
void FaultPlanState::set(FaultPlan plan) {
    std::vector<Rule> rules;
    for (const auto& f : plan.rules) {
        Rule r;
        r.fault = f;
        r.busyLeft = f.busy;
        rules.push_back(std::move(r));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plan = std::move(plan);
    m_rules = std::move(rules);
}

FaultPlan FaultPlanState::get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plan;
}

std::optional<CliFault> FaultPlanState::match(const std::string& command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& r : m_rules) {
        if (r.fault.times > 0 && r.used >= r.fault.times) {
            continue;
        }
        if (r.fault.busy > 0 && r.busyLeft == 0 && r.fault.times == 0) {
            continue;  // a busy-only rule is spent once its busy answers are given
        }
        if (!r.fault.pattern.empty() && !matches(r.fault.pattern, command)) {
            continue;
        }
        // Busy answers count as uses. With busy=2 and times=3, matches 1 and 2 answer busy, match
        // 3 gets busy=0, and match 4 skips the rule. With busy=2 and times=0, the third match
        // skips the rule.
        ++r.used;
        CliFault out = r.fault;
        out.busy = r.busyLeft > 0 ? 1 : 0;
        if (r.busyLeft > 0) {
            --r.busyLeft;
        }
        return out;
    }
    return std::nullopt;
}

// The times and busy counters are not checked here, so a rule that match has spent still supplies
// its echo.
std::optional<std::string> FaultPlanState::echoFor(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& r : m_rules) {
        if (r.fault.echo && (r.fault.pattern.empty() || matches(r.fault.pattern, line))) {
            return r.fault.echo;
        }
    }
    return std::nullopt;
}

bool FaultPlanState::takeRefusedLogin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count is lowered in the stored plan, so get() afterwards reports the refusals still
    // left.
    if (m_plan.refuseLogins > 0) {
        --m_plan.refuseLogins;
        return true;
    }
    return false;
}

bool FaultPlanState::tooManySessions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plan.tooManySessions;
}

int FaultPlanState::exitAfterCommands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plan.exitAfterCommands;
}

}  // namespace tavso::sim
