// The simulator's REST resources for clones and storage pools.
#include "sim/rest/RestResources.h"

namespace tavso::sim {

using nlohmann::json;

namespace {

// No public source documents this generation's clone objects or their codes; these are the
// simulator's, and the client passes them on unread.
constexpr int64_t kSecondaryNotInClone = 1077950221;  // the LUN is not a secondary of that clone
constexpr int64_t kCloneInUse = 1077950222;           // the clone still holds secondary LUNs
constexpr int64_t kLunConflict = 1077950223;          // the LUN's state forbids the operation
constexpr int64_t kPairNormal = 1077950224;           // the pair is synchronised already

// Wire codes of COPYRATE paired with the model's speed words, used for both parsing and listing.
const std::pair<const char*, const char*> kCopyRates[] = {
    {"1", "low"}, {"2", "medium"}, {"3", "high"}, {"4", "highest"}};

RestAnswer badParameter() {
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

// A missing query parameter reads as an empty string.
std::string param(const RestCall& call, const char* key) {
    auto it = call.params.find(key);
    return it == call.params.end() ? std::string() : it->second;
}

// Maps the model's running-status word to its wire code; any other word, including an empty one,
// becomes 0.
std::string runningCode(const std::string& running) {
    if (running == "Synchronizing") {
        return "23";
    }
    if (running == "Normal") {
        return "1";
    }
    if (running == "Split") {
        return "26";
    }
    return running == "Fault" ? "34" : "0";
}

// An unknown speed gives an empty COPYRATE.
std::string rateCode(const std::string& speed) {
    for (const auto& [code, word] : kCopyRates) {
        if (speed == word) {
            return code;
        }
    }
    return {};
}

// A LUN the request may see: it exists and lies in the request's scope.
bool lunVisible(ArrayModel& model, uint32_t lunId, const std::string& scope) {
    return model.with([&](const ArrayState& s) {
        auto l = s.luns.find(lunId);
        return l != s.luns.end() && inScope(l->second.vstoreId, scope);
    });
}

// A clone is seen from the scope of its primary LUN.
bool cloneVisible(ArrayModel& model, uint32_t cloneId, const std::string& scope) {
    // The primary LUN ID is read in one model access and its visibility is checked in another; a
    // missing clone is not visible.
    auto primary = model.with([&](const ArrayState& s) -> std::optional<uint32_t> {
        auto c = s.clones.find(cloneId);
        return c == s.clones.end() ? std::nullopt : std::optional<uint32_t>(c->second.primaryLunId);
    });
    return primary && lunVisible(model, *primary, scope);
}

// A model result of a clone operation as the array answers it.
RestAnswer cloneAnswer(ArrayModel& model, const Result& r, uint32_t lunId) {
    switch (r.code) {
        case Code::NotFound:
            // A LUN not-found result for a LUN that does exist (checked with an empty scope) means
            // the LUN is not in the clone, which gets its own code; other not-found results are
            // mapped generically.
            if (r.kind == ObjKind::Lun && lunVisible(model, lunId, {})) {
                return RestAnswer::fail(kSecondaryNotInClone, "The LUN is not a secondary LUN of the clone.");
            }
            return fromResult(r);
        case Code::InUse:
            // The model's text is passed through with the clone-specific codes.
            return RestAnswer::fail(kCloneInUse, r.text);
        case Code::Conflict:
            return RestAnswer::fail(kLunConflict, r.text);
        case Code::PairNormal:
            return RestAnswer::fail(kPairNormal, r.text);
        default:
            return fromResult(r);
    }
}

RestAnswer createClone(ArrayModel& model, const RestCall& call) {
    std::string name = str(call.body, "NAME");
    auto primary = number(str(call.body, "PRIMARYLUNID"));
    // Both NAME and a numeric PRIMARYLUNID are required.
    if (name.empty() || !primary) {
        return badParameter();
    }
    // A LUN outside the caller's scope is answered as not found before the model is asked.
    if (!lunVisible(model, *primary, scopeOf(call))) {
        return fromResult(notFound(ObjKind::Lun));
    }
    Result r = model.createClone(name, *primary);
    if (!r.ok()) {
        return cloneAnswer(model, r, *primary);
    }
    return RestAnswer::ok({{"ID", r.id}, {"NAME", name}, {"PRIMARYLUNID", std::to_string(*primary)}});
}

RestAnswer listSecondaries(ArrayModel& model, uint32_t cloneId) {
    // An unknown clone answers not found; the secondaries are then read in a separate model
    // access.
    auto clone = model.observeClone(cloneId);
    if (!clone) {
        return fromResult(notFound(ObjKind::Clone));
    }
    json list = json::array();
    model.with([&](const ArrayState& s) {
        for (const CloneSecondary& sec : clone->secondaries) {
            auto l = s.luns.find(sec.lunId);
            // A secondary whose LUN no longer exists is listed with an empty name.
            list.push_back({{"ID", std::to_string(cloneId)},
                            {"SECONDARYLUNID", std::to_string(sec.lunId)},
                            {"NAME", l == s.luns.end() ? std::string() : l->second.name},
                            {"COPYRATE", rateCode(sec.speed)},
                            {"RESUMEPOLICY", sec.resumePolicy},
                            {"RUNNINGSTATUS", runningCode(sec.running)},
                            {"SYNCPROGRESS", std::to_string(sec.progress)}});
        }
    });
    return RestAnswer::ok(list);
}

RestAnswer addSecondary(ArrayModel& model, const RestCall& call, uint32_t cloneId, uint32_t lunId) {
    // Absent fields take defaults: medium speed, resume policy 1 and first sync 1.
    std::string speed = "medium";  // the array's default
    if (call.body.contains("COPYRATE")) {
        // A COPYRATE that is present must be one of the table's codes: 3 gives high, while 5
        // leaves speed empty and the request fails as a bad parameter.
        speed.clear();
        for (const auto& [code, word] : kCopyRates) {
            if (str(call.body, "COPYRATE") == code) {
                speed = word;
            }
        }
    }
    std::string policy = call.body.contains("RESUMEPOLICY") ? str(call.body, "RESUMEPOLICY") : "1";
    std::string firstSync = call.body.contains("FIRSTSYNC") ? str(call.body, "FIRSTSYNC") : "1";
    // Only policies 1 and 2 and first-sync values 0 and 1 are accepted.
    if (speed.empty() || (policy != "1" && policy != "2") || (firstSync != "0" && firstSync != "1")) {
        return badParameter();
    }
    if (!lunVisible(model, lunId, scopeOf(call))) {
        return fromResult(notFound(ObjKind::Lun));
    }
    // FIRSTSYNC 1 becomes true for the model.
    return cloneAnswer(model, model.addCloneSecondary(cloneId, lunId, speed, firstSync == "1", policy),
                       lunId);
}

// /clone/secondary_lun[/sync|/split]: the clone and the LUN come in the body, or in the query of a
// GET or DELETE.
RestAnswer secondaryLun(ArrayModel& model, const RestCall& call) {
    // GET and DELETE carry the IDs in the query, POST and PUT in the body.
    const bool inQuery = call.method == "GET" || call.method == "DELETE";
    auto cloneId = number(inQuery ? param(call, "ID") : str(call.body, "ID"));
    if (!cloneId) {
        return badParameter();
    }
    // Clone visibility is checked before the LUN ID is read, so a hidden clone answers not found
    // even without SECONDARYLUNID.
    if (!cloneVisible(model, *cloneId, scopeOf(call))) {
        return fromResult(notFound(ObjKind::Clone));
    }
    // GET /clone/secondary_lun lists the clone's secondaries and needs only ID.
    if (call.method == "GET" && call.path.size() == 2) {
        return listSecondaries(model, *cloneId);
    }
    auto lunId = number(inQuery ? param(call, "SECONDARYLUNID") : str(call.body, "SECONDARYLUNID"));
    if (!lunId) {
        return badParameter();
    }
    // A third path segment selects sync or split; any method and action pair not handled below,
    // such as GET with a segment, is a bad parameter.
    const std::string action = call.path.size() == 3 ? call.path[2] : std::string();
    if (call.method == "POST" && action.empty()) {
        return addSecondary(model, call, *cloneId, *lunId);
    }
    if (call.method == "PUT" && action == "sync") {
        return cloneAnswer(model, model.synchronizeClone(*cloneId, *lunId), *lunId);
    }
    if (call.method == "PUT" && action == "split") {
        return cloneAnswer(model, model.splitClone(*cloneId, *lunId), *lunId);
    }
    if (call.method == "DELETE" && action.empty()) {
        return cloneAnswer(model, model.removeCloneSecondary(*cloneId, *lunId), *lunId);
    }
    return badParameter();
}

RestAnswer storagePools(ArrayModel& model, const RestCall& call) {
    auto name = nameFilter(call);
    json list = json::array();
    for (const StoragePool& p : model.pools()) {
        // Without a name filter every pool is listed; with one, only exact matches are listed.
        if (!name || p.name == *name) {
            // Numbers are sent as decimal strings.
            list.push_back({{"ID", std::to_string(p.id)},
                            {"NAME", p.name},
                            {"USAGETYPE", p.usageType},
                            {"USERTOTALCAPACITY", std::to_string(p.totalCapacity)},
                            {"USERFREECAPACITY", std::to_string(p.freeCapacity)}});
        }
    }
    return RestAnswer::ok(list);
}

}  // namespace

std::optional<RestAnswer> handleCloneResource(ArrayModel& model, const RestCall& call) {
    const std::string& top = call.path.empty() ? std::string() : call.path[0];
    // Only GET /storagepool is handled here; other storagepool calls fail the clone check below
    // and get no answer.
    if (top == "storagepool" && call.method == "GET" && call.path.size() == 1) {
        return storagePools(model, call);
    }
    if (top != "clone") {
        // nullopt means the path does not belong to this handler.
        return std::nullopt;
    }
    if (call.path.size() >= 2 && call.path[1] == "secondary_lun") {
        return secondaryLun(model, call);
    }
    if (call.method == "POST" && call.path.size() == 1) {
        return createClone(model, call);
    }
    // Only /clone/<id> with a numeric segment yields a clone ID.
    auto cloneId = call.path.size() == 2 ? number(call.path[1]) : std::nullopt;
    if (call.method == "DELETE" && cloneId) {
        if (!cloneVisible(model, *cloneId, scopeOf(call))) {
            return fromResult(notFound(ObjKind::Clone));
        }
        // No LUN is involved, so 0 is passed as the LUN ID.
        return cloneAnswer(model, model.deleteClone(*cloneId), 0);
    }
    // Any other clone call, such as GET /clone, is a bad parameter.
    return badParameter();
}

}  // namespace tavso::sim
