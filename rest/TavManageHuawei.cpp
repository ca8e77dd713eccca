/*
 * Implements the TavManageHuawei operations on the system, vStores, LUNs and LUN snapshots on top
 * of one shared call path. Each method builds a JSON body and a query, then sends it through the
 * Impl: directly, through callObject for one object by ID, or through listRest for paged lists. It
 * then maps the Reply back into the caller's record. The tavrest helpers here turn reply members
 * into text, scope queries to a vStore, escape NAME filters and decide which array codes still
 * count as success. When a reply is not ok, the ResultStatus methods hand back the array's code
 * and description, and they write their record outputs only after a successful reply.
 */
#include "rest/TavManageHuawei.h"

#include <cstdlib>

#include "rest/TavManageHuaweiSession.h"

using HuaweiApi::ResultStatus;
using tavrest::Reply;
using tavrest::text;
using namespace tavrest::code;

namespace tavrest {

// Absent and null members both give "", so a caller cannot tell a missing member from an empty
// string. A non-string comes back as its JSON text, so {"ID": 17} and {"ID": "17"} both give "17",
// while an object member gives its whole serialized form.
std::string text(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Only ':' changes: a backslash goes before each one, so "a:b" becomes "a\:b" and a colon in a
// name cannot run into the "::" that follows NAME. Every other character, a backslash included, is
// copied unchanged.
std::string escapeFilterValue(const std::string& v) {
    std::string out;
    for (char ch : v) {
        if (ch == ':') {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

// Forwards to Impl::call unchanged, so helpers that hold only an Impl& can make calls.
Reply callRest(TavManageHuawei::Impl& impl, const char* method, const std::string& resource,
               const Query& query, const json* body) {
    return impl.call(method, resource, query, body);
}

uint64_t jobIdOf(const TavManageHuawei::Impl& impl) {
    return impl.jobId();
}

// The vstoreId pair goes after the caller's pairs, so their order is kept. For example, scope("3",
// {{"filter","NAME::x"}}) gives filter first and then vstoreId=3. Both "" and kNoVStore return q
// exactly as passed, so scope("-12345") is an empty query.
Query scope(const std::string& vstoreId, Query q) {
    if (!vstoreId.empty() && vstoreId != TavManageHuawei::kNoVStore) {
        q.emplace_back("vstoreId", vstoreId);
    }
    return q;
}

std::vector<std::string> listText(const std::string& s) {
    std::vector<std::string> out;
    // With exceptions off, unparsable text yields a discarded value rather than throwing. That
    // value is no array, so the result is empty, as it is for "" or for a scalar such as "5".
    json j = json::parse(s, nullptr, false);
    if (j.is_array()) {
        for (const auto& e : j) {
            // Non-string entries come through as JSON text, so [1,"2"] gives "1" and "2".
            out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
        }
    }
    return out;
}

// The ID of the first object of `resource` named `name`; none: an error.
ResultStatus idByName(TavManageHuawei::Impl& impl, const std::string& resource, const std::string& name,
                      const std::string& vstoreId, std::string& id) {
    Reply r = impl.call("GET", resource, scope(vstoreId, {{"filter", "NAME::" + escapeFilterValue(name)}}),
                        nullptr);
    if (!r.ok()) {
        return r.status();
    }
    // Data that is not an array is treated like an empty list, so an odd reply reads as not found
    // instead of indexing into it at r.data[0].
    if (!r.data.is_array() || r.data.empty()) {
        return ResultStatus(static_cast<uint64_t>(kObjectNotFound),
                            "No " + resource + " is named [" + name + "]");
    }
    // id is written only on this path, and can still be "" when the first entry has no ID member.
    id = text(r.data[0], "ID");
    return {};
}

// An add whose object is already there is what the caller wanted.
ResultStatus addStatus(const Reply& r) {
    // A code listed in kAlreadyAssociated turns a failed add into success. Any other code, 0
    // included, passes through r.status(), so a plain success stays success.
    for (int64_t code : kAlreadyAssociated) {
        if (r.code == code) {
            return {};
        }
    }
    return r.status();
}

Reply associated(TavManageHuawei::Impl& impl, const std::string& wanted, const char* type,
                 const std::string& id, const std::string& vstoreId) {
    // Going through listRest means every page is fetched and r.data holds the whole association
    // list. The related object is named by ASSOCIATEOBJTYPE and ASSOCIATEOBJID before the vStore
    // scope is appended.
    return listRest(impl, wanted + "/associate",
                    scope(vstoreId, {{"ASSOCIATEOBJTYPE", type}, {"ASSOCIATEOBJID", id}}), nullptr);
}

ResultStatus listed(const Reply& r, const std::string& id, const std::string& missing) {
    if (!r.ok()) {
        return r.status();
    }
    // IDs are compared as text, so an entry whose ID came back as the number 5 matches id "5".
    // Data that is not an array is searched as an empty list and ends in kObjectNotFound.
    for (const json& o : r.data.is_array() ? r.data : json::array()) {
        if (text(o, "ID") == id) {
            return {};
        }
    }
    return ResultStatus(static_cast<uint64_t>(kObjectNotFound), missing);
}

}  // namespace tavrest

using namespace tavrest;

namespace {

void fillSnapshot(_HuaweiLUNSnapshotInfo& info, const json& d) {
    // Clearing first keeps members missing from this reply from carrying values over from an
    // earlier fill of the same record.
    info.clear();
    info.id = text(d, "ID");
    info.name = text(d, "NAME");
    info.parentId = text(d, "PARENTID");
    info.sourceSnapshotId = text(d, "PARENTSNAPSHOTID");
    info.runningStatus = text(d, "RUNNINGSTATUS");
    info.rollbackRate = text(d, "ROLLBACKRATE");
    info.healthStatus = text(d, "HEALTHSTATUS");
    info.wwn = text(d, "WWN");
}

}  // namespace

// The job id goes into the new Impl, where jobIdOf reads it back.
TavManageHuawei::TavManageHuawei(const uint64_t& jobId) : m_impl(std::make_unique<Impl>(jobId)) {}
TavManageHuawei::~TavManageHuawei() = default;

bool TavManageHuawei::createSession(const std::string& user, const std::string& password,
                                    const std::string& host) {
    return m_impl->login(user, password, host);
}
void TavManageHuawei::closeSession() {
    m_impl->logout();
}
std::string TavManageHuawei::getvStoreId() const {
    return m_impl->vstoreId();
}
std::string TavManageHuawei::lastSessionError() const {
    return m_impl->lastError();
}

ResultStatus TavManageHuawei::getSystemInformation(_HuaweiSystemInformation& info) {
    Reply r = m_impl->call("GET", "system/", {}, nullptr);
    if (!r.ok()) {
        return r.status();
    }
    info.clear();
    info.serialNumber = text(r.data, "ID");
    info.name = text(r.data, "NAME");
    info.productVersion = text(r.data, "PRODUCTVERSION");
    info.productMode = text(r.data, "PRODUCTMODE");
    info.healthStatus = text(r.data, "HEALTHSTATUS");
    return {};
}

ResultStatus TavManageHuawei::getArrayTime(uint64_t& seconds) {
    Reply r = m_impl->call("GET", "system_utc_time", {}, nullptr);
    if (!r.ok()) {
        return r.status();
    }
    // strtoull in base 10 stops at the first non-digit and yields 0 for an absent or non-numeric
    // member. A reply without CMO_SYS_UTC_TIME therefore still returns success, with seconds set
    // to 0.
    seconds = std::strtoull(text(r.data, "CMO_SYS_UTC_TIME").c_str(), nullptr, 10);
    return {};
}

ResultStatus TavManageHuawei::getVStoreNameFromId(const std::string& vstoreId, std::string& name) {
    Reply r = callObject(*m_impl, "GET", "vstore", vstoreId, {}, nullptr);
    if (!r.ok()) {
        return r.status();
    }
    // name is left untouched on failure and becomes "" when the reply carries no NAME.
    name = text(r.data, "NAME");
    return {};
}

ResultStatus TavManageHuawei::getLUNInfo(_HuaweiLUNInfo& info, const std::string& lunId,
                                         const std::string& vstoreId) {
    Reply r = callObject(*m_impl, "GET", "lun", lunId, scope(vstoreId), nullptr);
    if (!r.ok()) {
        return r.status();
    }
    info.clear();
    info.id = text(r.data, "ID");
    info.name = text(r.data, "NAME");
    info.storagePoolId = text(r.data, "PARENTID");
    // CLONEIDS arrives as a JSON list inside a text member, and listText unpacks it. A missing or
    // unreadable member gives an empty cloneIds.
    info.cloneIds = listText(text(r.data, "CLONEIDS"));
    info.allocType = HuaweiApi::AllocType(text(r.data, "ALLOCTYPE"));
    info.capacity = text(r.data, "CAPACITY");
    info.runningStatus = HuaweiApi::RunningStatus(text(r.data, "RUNNINGSTATUS"));
    info.vstoreId = text(r.data, "vstoreId");
    info.vstoreName = text(r.data, "vstoreName");
    info.owningController = text(r.data, "OWNINGCONTROLLER");
    return {};
}

ResultStatus TavManageHuawei::createLUN(std::string& newId, const _HuaweiLUNInfo& info) {
    // Members of info other than these five, such as id, cloneIds or runningStatus, are not sent.
    // vstoreId travels in the query through scope, not in the body.
    json body = {{"NAME", info.name},
                 {"PARENTID", info.storagePoolId},
                 {"CAPACITY", info.capacity},
                 {"ALLOCTYPE", info.allocType.getValue()},
                 {"OWNINGCONTROLLER", info.owningController}};
    Reply r = m_impl->call("POST", "lun", scope(info.vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    // A POST that succeeded but whose reply lacks an array ID still fails here. Success therefore
    // always comes with an array ID in newId.
    return newIdOf(r, "LUN", newId);
}

ResultStatus TavManageHuawei::modifyLun(const std::string& lunId, const std::string& name) {
    json body = {{"NAME", name}};
    return callObject(*m_impl, "PUT", "lun", lunId, {}, &body).status();
}

ResultStatus TavManageHuawei::deleteLun(const std::string& lunId, const std::string& vstoreId) {
    return callObject(*m_impl, "DELETE", "lun", lunId, scope(vstoreId), nullptr).status();
}

ResultStatus TavManageHuawei::createLUNSnapshot(_HuaweiLUNSnapshotInfo& info, const std::string& lunId,
                                                const std::string& name, const std::string& vstoreId) {
    json body = {{"NAME", name}, {"PARENTID", lunId}, {"PARENTTYPE", "11"}};
    Reply r = m_impl->call("POST", "snapshot", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    // info is filled from the create reply first. newIdOf then takes the ID from the same reply
    // into info.id, failing the call when it is no array ID.
    fillSnapshot(info, r.data);
    return newIdOf(r, "snapshot", info.id);
}

ResultStatus TavManageHuawei::activateLUNSnapshot(const std::vector<std::string>& snapshotIds,
                                                  const std::string& vstoreId) {
    json body = {{"SNAPSHOTLIST", snapshotIds}};
    return m_impl->call("POST", "snapshot/activate", scope(vstoreId), &body).status();
}

ResultStatus TavManageHuawei::deActivateLUNSnapshot(const std::string& snapshotId, bool& skip,
                                                    const std::string& vstoreId) {
    // skip is cleared before the call, so it is false on every return except the not-found one.
    skip = false;
    json body = {{"ID", snapshotId}};
    Reply r = m_impl->call("PUT", "snapshot/stop", scope(vstoreId), &body);
    if (r.code == kSnapshotNotFound) {
        skip = true;
        return {};
    }
    // A snapshot that is not activated counts as stopped already. Any other code, 0 included, goes
    // through r.status().
    if (r.code == kSnapshotNotActivated) {
        return {};
    }
    return r.status();
}

ResultStatus TavManageHuawei::deleteLUNSnapshot(const std::string& snapshotId, const std::string& vstoreId) {
    return callObject(*m_impl, "DELETE", "snapshot", snapshotId, scope(vstoreId), nullptr).status();
}

ResultStatus TavManageHuawei::revertLUNSnapshot(const std::string& snapshotId, const std::string& speed,
                                                const std::string& vstoreId) {
    json body = {{"ID", snapshotId}, {"ROLLBACKSPEED", speed}};
    return m_impl->call("PUT", "snapshot/rollback", scope(vstoreId), &body).status();
}

ResultStatus TavManageHuawei::getLUNSnapshotInfo(_HuaweiLUNSnapshotInfo& info, const std::string& snapshotId,
                                                 bool& notFound, const std::string& vstoreId) {
    notFound = false;
    Reply r = callObject(*m_impl, "GET", "snapshot", snapshotId, scope(vstoreId), nullptr);
    if (!r.ok()) {
        // notFound marks only the snapshot-not-found code. The returned status still carries that
        // code, so callers that ignore notFound see an ordinary failure.
        notFound = r.code == kSnapshotNotFound;
        return r.status();
    }
    fillSnapshot(info, r.data);
    return {};
}

ResultStatus TavManageHuawei::getLUNSnapshotInfoByName(_HuaweiLUNSnapshotInfo& info, const std::string& name,
                                                       bool& notFound, const std::string& vstoreId) {
    notFound = false;
    Reply r = m_impl->call("GET", "snapshot",
                           scope(vstoreId, {{"filter", "NAME::" + escapeFilterValue(name)}}), nullptr);
    if (!r.ok()) {
        notFound = r.code == kSnapshotNotFound;
        return r.status();
    }
    // An empty match list returns the same code a direct lookup of a missing snapshot gives, so
    // callers can handle both the same way. When several snapshots match, the first listed one
    // fills info.
    if (!r.data.is_array() || r.data.empty()) {
        notFound = true;
        return ResultStatus(static_cast<uint64_t>(kSnapshotNotFound),
                            "No LUN snapshot is named [" + name + "]");
    }
    fillSnapshot(info, r.data[0]);
    return {};
}

ResultStatus TavManageHuawei::createLUNSnapshotCopy(_HuaweiLUNSnapshotInfo& info,
                                                    const std::string& snapshotId, const std::string& name,
                                                    const std::string& vstoreId) {
    json body = {{"ID", snapshotId}, {"NAME", name}};
    // The copy is created in the vStore given here, whatever vStore the source snapshot is in; the
    // result is read back the same way as createLUNSnapshot.
    Reply r = m_impl->call("POST", "snapshot/createcopy", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    fillSnapshot(info, r.data);
    return newIdOf(r, "snapshot", info.id);
}
