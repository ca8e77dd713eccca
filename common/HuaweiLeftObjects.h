// What a withdrawal could not take off the array (a LUN group, a mapping view): the operation
// names each one in the volume's log, so that an administrator can find what no job owns any more.
#pragma once

#include <string>
#include <vector>

#include "common/HuaweiLog.h"

struct LeftObject {
    std::string kind;  // "LUN group", "Mapping view"
    std::string name;
    std::string id;
    std::string reason;  // the array's answer, or why it could not be reached
};

class LeftObjects {
  public:
    // One entry per object: a second failure on the same object keeps the first reason.
    void add(const std::string& kind, const std::string& name, const std::string& id,
             const std::string& reason);
    bool empty() const { return m_objects.empty(); }
    const std::vector<LeftObject>& objects() const { return m_objects; }
    // Hands the entries over and forgets them.
    LeftObjects take();
    // One line per object at error level, under `tag` through `context`:
    // "[ERROR] <kind> (<name>) [<id>] left on the array: <reason>".
    void log(const char* tag, void* context) const;

  private:
    std::vector<LeftObject> m_objects;
};
