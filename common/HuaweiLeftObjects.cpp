#include "common/HuaweiLeftObjects.h"

#include <utility>

void LeftObjects::add(const std::string& kind, const std::string& name, const std::string& id,
                      const std::string& reason) {
    for (const LeftObject& o : m_objects) {
        if (o.kind == kind && o.id == id) {
            return;
        }
    }
    m_objects.push_back({kind, name, id, reason.empty() ? std::string("the array did not answer") : reason});
}

LeftObjects LeftObjects::take() {
    LeftObjects out;
    std::swap(out.m_objects, m_objects);
    return out;
}

void LeftObjects::log(const char* tag, void* context) const {
    for (const LeftObject& o : m_objects) {
        Log(tag, context, TAVSO::LOG_ERROR, "[ERROR] %s (%s) [%s] left on the array: %s", o.kind.c_str(),
            o.name.c_str(), o.id.c_str(), o.reason.c_str());
    }
}
