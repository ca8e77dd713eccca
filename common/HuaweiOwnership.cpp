/*
 * Judges an object found at a recorded ID by its name and, when a source is given, its source LUN,
 * and builds the refusal text that names both the found and the expected object.
 */
#include "common/HuaweiOwnership.h"

ObjectAtId JudgeObjectAtId(const FoundObject& found, const std::string& name, const std::string& source) {
    if (!found.found) {
        return ObjectAtId::Gone;
    }
    // A matching name is not enough when a source is given; an empty source skips the LUN check.
    if (found.name != name || (!source.empty() && found.source != source)) {
        return ObjectAtId::Foreign;
    }
    return ObjectAtId::Own;
}

std::string NotTheJobsText(const char* kind, const std::string& id, const std::string& name,
                           const std::string& source, const FoundObject& found) {
    std::string text =
        std::string(kind) + " [" + id + "] is no longer the job's: the array holds [" + found.name + "]";
    if (!source.empty()) {
        text += " of LUN [" + found.source + "]";
    }
    text += " there, the job made [" + name + "]";
    if (!source.empty()) {
        text += " of LUN [" + source + "]";
    }
    return text + "; nothing was changed";
}
