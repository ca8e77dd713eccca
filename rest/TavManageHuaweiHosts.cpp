// REST hosts, host groups and initiators.
#include "rest/TavManageHuawei.h"

#include "rest/TavManageHuaweiCall.h"

using namespace tavrest;
using namespace tavrest::code;

// The whole lookup is done by idByName on the host resource within the given vStore. hostId is
// passed to it as the output.
ResultStatus TavManageHuawei::getHostIDFromHostName(const std::string& name, std::string& hostId,
                                                    const std::string& vstoreId) {
    return idByName(*m_impl, "host", name, vstoreId, hostId);
}

ResultStatus TavManageHuawei::createHost(_HuaweiLUNHostInfo& info, const std::string& name,
                                         const std::string& vstoreId, bool isVMware) {
    // OPERATIONSYSTEM is "7" when isVMware is set and "0" otherwise. scope(vstoreId) supplies the
    // query, so the host is created within that vStore.
    json body = {{"NAME", name}, {"OPERATIONSYSTEM", isVMware ? "7" : "0"}};
    Reply r = callRest(*m_impl, "POST", "host", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    // The name and OS are taken from the create reply rather than from the arguments. The result
    // is the status of newIdOf, with info.id handed to it.
    info.clear();
    info.name = text(r.data, "NAME");
    info.operatingSystem = text(r.data, "OPERATIONSYSTEM");
    return newIdOf(r, "host", info.id);
}

ResultStatus TavManageHuawei::getHostGroupIDFromName(const std::string& name, std::string& groupId,
                                                     const std::string& vstoreId) {
    return idByName(*m_impl, "hostgroup", name, vstoreId, groupId);
}

ResultStatus TavManageHuawei::createHostGroup(_HuaweiHostGroupInfo& info, const std::string& name,
                                              const std::string& vstoreId) {
    json body = {{"NAME", name}};
    Reply r = callRest(*m_impl, "POST", "hostgroup", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    info.clear();
    info.name = text(r.data, "NAME");
    return newIdOf(r, "host group", info.id);
}

ResultStatus TavManageHuawei::isHostAssociatedToHostGroup(const std::string& hostGroupId,
                                                          const std::string& hostId,
                                                          const std::string& vstoreId) {
    // associated() lists the hosts tied to the group, using the same type code that the LUN-group
    // code calls kTypeHostGroup. listed() is given hostId and the message to use when it is
    // absent.
    return listed(associated(*m_impl, "host", "14", hostGroupId, vstoreId), hostId,
                  "Host [" + hostId + "] is not in host group [" + hostGroupId + "]");
}

ResultStatus TavManageHuawei::addHostToHostGroup(const std::string& hostGroupId, const std::string& hostId,
                                                 const std::string& vstoreId) {
    // The host group is the ID of the association and the host is the associated object. The reply
    // is judged by addStatus, like the other associate POSTs.
    json body = {{"ID", hostGroupId}, {"ASSOCIATEOBJTYPE", "21"}, {"ASSOCIATEOBJID", hostId}};
    return addStatus(callRest(*m_impl, "POST", "hostgroup/associate", scope(vstoreId), &body));
}

namespace {

// The bool selects between the iSCSI and the FC initiator resource. Every initiator call goes
// through this resource name.
std::string initiatorResource(bool isIscsi) {
    return isIscsi ? "iscsi_initiator" : "fc_initiator";
}

// The port is sent as a single path segment through pathSegment. The initiator is addressed by its
// port, as iscsi_initiator/<port> or fc_initiator/<port>.
std::string initiatorPath(bool isIscsi, const std::string& port) {
    return initiatorResource(isIscsi) + "/" + pathSegment(port);
}

// A free initiator reports the host it last had, or none: only a bound one names its host.
std::string boundHost(const json& d) {
    // ISFREE is compared with the exact text "true". Any other value, including an empty one,
    // counts as bound, and then PARENTID is returned.
    return text(d, "ISFREE") == "true" ? std::string() : text(d, "PARENTID");
}

Reply initiatorOf(TavManageHuawei::Impl& impl, const std::string& port, bool isIscsi,
                  const std::string& vstoreId) {
    return callRest(impl, "GET", initiatorPath(isIscsi, port), scope(vstoreId), nullptr);
}

// The struct is cleared first. parentId goes through boundHost, so a free initiator shows no
// parent even when the array still reports a PARENTID.
void fillInitiator(_HuaweiInitiator& info, const json& d) {
    info.clear();
    info.id = text(d, "ID");
    info.type = text(d, "TYPE");
    info.parentId = boundHost(d);
    info.parentName = text(d, "PARENTNAME");
    info.runningStatus = text(d, "RUNNINGSTATUS");
    info.isFree = text(d, "ISFREE");
}

}  // namespace

// For a free initiator hostId becomes empty. If the GET fails, hostId is left untouched and the
// call's status is returned.
ResultStatus TavManageHuawei::getHostIDFromInitiatorID(const std::string& port, bool isIscsi,
                                                       std::string& hostId, const std::string& vstoreId) {
    Reply r = initiatorOf(*m_impl, port, isIscsi, vstoreId);
    if (!r.ok()) {
        return r.status();
    }
    hostId = boundHost(r.data);
    return {};
}

ResultStatus TavManageHuawei::createInitiator(_HuaweiInitiator& info, const std::string& port,
                                              const std::string& hostId, bool isIscsi, bool& exists,
                                              const std::string& vstoreId) {
    // exists is reset on every call, so the caller sees true only after a kNotUnique reply.
    exists = false;
    json body = {{"ID", port}};
    Reply r = callRest(*m_impl, "POST", initiatorResource(isIscsi), scope(vstoreId), &body);
    if (r.code == kNotUnique) {
        // The caller decides from the initiator's present host whether it can be used.
        exists = true;
        // If this second GET fails, its error is not reported. info is cleared and the kNotUnique
        // status is still returned.
        Reply found = initiatorOf(*m_impl, port, isIscsi, vstoreId);
        if (found.ok()) {
            fillInitiator(info, found.data);
        } else {
            info.clear();
        }
        return r.status();
    }
    if (!r.ok()) {
        return r.status();
    }
    fillInitiator(info, r.data);
    // When no host is given, the new initiator stays free and the create counts as success.
    if (hostId.empty()) {
        return {};
    }
    // Binding is a separate PUT. If it fails, the initiator still exists on the array and info
    // keeps the free state from the create reply.
    ResultStatus bound = updateInitiatorWithHostID(port, hostId, isIscsi, vstoreId);
    if (!bound.IsError()) {
        // info is updated locally to match the binding rather than read back from the array.
        info.parentId = hostId;
        info.isFree = "false";
    }
    return bound;
}

// Not an add: "already bound" is success only when the host it is bound to is this one.
ResultStatus TavManageHuawei::updateInitiatorWithHostID(const std::string& port, const std::string& hostId,
                                                        bool isIscsi, const std::string& vstoreId) {
    json body = {{"PARENTTYPE", "21"}, {"PARENTID", hostId}};
    Reply r = callRest(*m_impl, "PUT", initiatorPath(isIscsi, port), scope(vstoreId), &body);
    // On kNotUnique the initiator is read back. The call succeeds only if its bound host equals
    // hostId: bound to 5 and asked for 5 gives success, while bound to 6 returns the kNotUnique
    // status. An empty hostId skips this check.
    if (r.code == kNotUnique && !hostId.empty()) {
        Reply found = initiatorOf(*m_impl, port, isIscsi, vstoreId);
        if (found.ok() && boundHost(found.data) == hostId) {
            return {};
        }
    }
    return r.status();
}
