// Whether an object found at an ID the job recorded is still the job's. Arrays reuse IDs, and an
// administrator may rename or replace an object between two steps of a job: the plug-in changes
// an object only when it carries the name the job gave it (and, where the job knows it, belongs
// to the job's source LUN).
#pragma once

#include <string>

enum class ObjectAtId {
    Own,      // the job's object
    Gone,     // nothing at the ID
    Foreign,  // another object at the ID: someone else's, or the job's under another name
};

// What a look-up at the ID found. `source` empty: the source LUN is not checked.
struct FoundObject {
    bool found = false;
    std::string name;
    std::string source;
};
ObjectAtId JudgeObjectAtId(const FoundObject& found, const std::string& name, const std::string& source);

// What the volume is told when the object at its ID is no longer the job's; `kind` as "Snapshot".
std::string NotTheJobsText(const char* kind, const std::string& id, const std::string& name,
                           const std::string& source, const FoundObject& found);
