// REST clones and storage pools.
#include "rest/TavManageHuawei.h"

#include "rest/TavManageHuaweiCall.h"

using namespace tavrest;
using namespace tavrest::code;

namespace {

// The body that names one secondary LUN of one clone.
json pairBody(const std::string& lunId, const std::string& cloneId) {
    // Used as the POST or PUT body by add, sync and split. removeCloneSecondaryLun sends the same
    // two keys as a query instead, because its DELETE has no body.
    return {{"ID", cloneId}, {"SECONDARYLUNID", lunId}};
}

// Converts one record of the clone/secondary_lun list into the struct. Each field is taken from
// the record's text for its key.
_HuaweiCloneSecondaryLUN secondaryOf(const json& d) {
    _HuaweiCloneSecondaryLUN s;
    s.lunId = text(d, "SECONDARYLUNID");
    s.name = text(d, "NAME");
    s.cloneId = text(d, "ID");
    // Trace: COPYRATE "3" gives CopySpeedValue(3). The values "03", "5" and "" all give
    // CopySpeedValue(0).
    const std::string rate = text(d, "COPYRATE");
    // Anything but 1 to 4 leaves the speed empty, as the value class does.
    s.copySpeed =
        HuaweiApi::CopySpeedValue(rate.size() == 1 && rate[0] >= '1' && rate[0] <= '4' ? rate[0] - '0' : 0);
    s.resumePolicy = HuaweiApi::ResumePolicyValue(text(d, "RESUMEPOLICY"));
    s.runningStatus = HuaweiApi::CloneSecondaryLunRunningStatus(text(d, "RUNNINGSTATUS"));
    // SYNCPROGRESS is parsed only when it is one to three digits, so std::stoi cannot throw or
    // overflow. For example, "100" gives 100, while "", "-1" and "1000" all leave 0.
    const std::string progress = text(d, "SYNCPROGRESS");
    s.syncProgress = 0;
    if (!progress.empty() && progress.size() <= 3 &&
        progress.find_first_not_of("0123456789") == std::string::npos) {
        s.syncProgress = std::stoi(progress);
    }
    return s;
}

}  // namespace

// The body sends only the clone's name and its primary LUN. On failure, info.id is left as it was.
// Otherwise the status of newIdOf is returned, and info.id is handed to it.
ResultStatus TavManageHuawei::createClone(_HuaweiCloneInfo& info) {
    json body = {{"NAME", info.name}, {"PRIMARYLUNID", info.primaryLunId}};
    Reply r = callRest(*m_impl, "POST", "clone", {}, &body);
    if (!r.ok()) {
        return r.status();
    }
    return newIdOf(r, "clone", info.id);
}

// callObject addresses the clone by its ID and sends no query and no body.
ResultStatus TavManageHuawei::deleteClone(const std::string& cloneId) {
    return callObject(*m_impl, "DELETE", "clone", cloneId, {}, nullptr).status();
}

ResultStatus TavManageHuawei::getCloneSecondaryLuns(std::list<_HuaweiCloneSecondaryLUN>& secondaries,
                                                    const std::string& cloneId) {
    // The list is cleared first, so a failed listing returns its status and leaves the list empty.
    secondaries.clear();
    // The clone ID is passed as the ID query key. Each record in r.data becomes one entry, in the
    // order of the reply.
    Reply r = listRest(*m_impl, "clone/secondary_lun", {{"ID", cloneId}}, nullptr);
    if (!r.ok()) {
        return r.status();
    }
    for (const json& d : r.data) {
        secondaries.push_back(secondaryOf(d));
    }
    return {};
}

ResultStatus TavManageHuawei::addCloneSecondaryLun(const std::string& lunId, const std::string& cloneId,
                                                   const HuaweiApi::CopySpeedValue& speed,
                                                   const HuaweiApi::ResumePolicyValue& resumePolicy,
                                                   const HuaweiApi::FirstSyncValue& firstSync) {
    json body = pairBody(lunId, cloneId);
    // An empty value is left out so that the array applies its default.
    if (!speed.isEmpty()) {
        body["COPYRATE"] = speed.getValue();
    }
    if (!resumePolicy.isEmpty()) {
        body["RESUMEPOLICY"] = resumePolicy.getValue();
    }
    if (!firstSync.isEmpty()) {
        body["FIRSTSYNC"] = firstSync.getValue();
    }
    return addStatus(callRest(*m_impl, "POST", "clone/secondary_lun", {}, &body));
}

// Sync and split differ only in the path suffix. Both PUT the pair body and return the reply's
// status without further checks.
ResultStatus TavManageHuawei::syncCloneSecondaryLun(const std::string& lunId, const std::string& cloneId) {
    json body = pairBody(lunId, cloneId);
    return callRest(*m_impl, "PUT", "clone/secondary_lun/sync", {}, &body).status();
}

ResultStatus TavManageHuawei::splitCloneSecondaryLun(const std::string& lunId, const std::string& cloneId) {
    json body = pairBody(lunId, cloneId);
    return callRest(*m_impl, "PUT", "clone/secondary_lun/split", {}, &body).status();
}

// The DELETE has no body, so the clone and LUN IDs go into the query under the same keys that
// pairBody uses.
ResultStatus TavManageHuawei::removeCloneSecondaryLun(const std::string& lunId, const std::string& cloneId) {
    return callRest(*m_impl, "DELETE", "clone/secondary_lun", {{"ID", cloneId}, {"SECONDARYLUNID", lunId}},
                    nullptr)
        .status();
}

// The name is escaped before it goes into the NAME:: filter, and only the first matching record is
// used. A reply that is not an array, or is an empty array, becomes kObjectNotFound with the name
// in the message.
ResultStatus TavManageHuawei::getStoragePoolInfoForName(_HuaweiStoragePoolInfo& info,
                                                        const std::string& name) {
    Reply r =
        callRest(*m_impl, "GET", "storagepool", {{"filter", "NAME::" + escapeFilterValue(name)}}, nullptr);
    if (!r.ok()) {
        return r.status();
    }
    if (!r.data.is_array() || r.data.empty()) {
        return ResultStatus(static_cast<uint64_t>(kObjectNotFound),
                            "No storage pool is named [" + name + "]");
    }
    // info is cleared only after a match is found, so on every error path it keeps its earlier
    // contents.
    info.clear();
    info.id = text(r.data[0], "ID");
    info.name = text(r.data[0], "NAME");
    info.usageType = text(r.data[0], "USAGETYPE");
    return {};
}
