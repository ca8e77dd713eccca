#include "rest/HuaweiRestSnapWithdrawal.h"

#include <functional>
#include <optional>
#include <vector>

#include "rest/HuaweiManageBase.h"
#include "rest/HuaweiRestCleanUp.h"
#include "rest/HuaweiRestMappingExchange.h"
#include "rest/TavManageHuaweiCall.h"

using HuaweiApi::ResultStatus;

namespace {

const char kUnmapTag[] = "unmapLUNSnapsUsingRESTAPI";
const char kLunGroupKind[] = "LUN group";
const char kViewKind[] = "Mapping view";

// A snapshot and an ordinary LUN (a clone) leave a LUN group by different calls.
enum class LunKind { Snapshot, Lun };

using Membership = ResultStatus (TavManageHuawei::*)(const std::string& groupId, const std::string& memberId,
                                                     const std::string& vstoreId);

struct Withdrawal : RestMappingExchange {
    Withdrawal(TavManageHuawei& c, uint64_t job, const char* name, LunKind kind)
        : RestMappingExchange(c, job, name),
          leaveGroup(kind == LunKind::Snapshot ? &TavManageHuawei::removeSnapshotLunFromLunGroup
                                               : &TavManageHuawei::removeLunFromLunGroup) {}

    Membership leaveGroup;
};

// How the array answered one step: it did it, it refused (through every try), or it left the
// question unanswered. A look-up is done once the array answered, the object there or not.
struct Outcome {
    enum State { Done, Refused, Unanswered };

    static Outcome refused(const ResultStatus& s) { return {Refused, s}; }
    static Outcome unanswered(const ResultStatus& s) { return {Unanswered, s}; }
    bool done() const { return state == Done; }

    State state = Done;
    ResultStatus answer;  // the array's answer, or why none came; success when done
};

CUboError errorOf(const Outcome& o) {
    return o.done() ? CUboError() : RestMappingError(o.answer);
}

// An answer that there is no such object is an answer too. Any other failure (a lost reply, a busy
// array, an expired session) says nothing about the object: taken as "none", an unmap would report
// success while the view still presents the LUN.
Outcome lookedUp(const ResultStatus& s) {
    const bool answered =
        !s.IsError() || s.GetCode() == static_cast<uint64_t>(tavrest::code::kObjectNotFound);
    return answered ? Outcome() : Outcome::unanswered(s);
}

// Tried again while it fails; an object found gone is removed.
Outcome removal(const std::function<ResultStatus()>& remove) {
    const ResultStatus s = RestRemoveRetrying(remove);
    return s.IsError() ? Outcome::refused(s) : Outcome();
}

// What the withdrawal did to the objects built for the LUN. A step not taken refused nothing.
struct Teardown {
    std::optional<std::string> groupId;  // the LUN group named after the LUN, when there is one
    Outcome groupOutOfView;
    // The listing of the views that hold the group. Another host's view among them (`shared`)
    // presents the LUN through the group, which then keeps it; so does an untold listing.
    Outcome otherViews;
    bool shared = false;
    Outcome lunOutOfGroup;
    Outcome groupDeleted;
    // Done also while other LUN groups keep the view; failed while it keeps only the LUN's group, or
    // its LUN groups went unlisted.
    Outcome viewDeleted;

    bool lunKept() const { return shared || !otherViews.done(); }
    // Neither the group left the view nor the LUN the group: the view may still present the LUN.
    bool stillPresented() const { return !groupOutOfView.done() && (lunKept() || !lunOutOfGroup.done()); }
};

// Every object built for the LUN that could not be removed goes on `left` (when given), with the
// answer of the first step that failed on it. A group another view still uses is not left over.
void nameLeft(const Teardown& t, const std::string& lunName, const _HuaweiLUNMappingView* view,
              LeftObjects* left) {
    if (!left) {
        return;
    }
    if (t.groupId && !t.shared) {
        for (const Outcome* o : {&t.groupOutOfView, &t.otherViews, &t.lunOutOfGroup, &t.groupDeleted}) {
            if (!o->done()) {
                left->add(kLunGroupKind, lunName, *t.groupId, o->answer.AsString());
                break;
            }
        }
    }
    if (view && !t.viewDeleted.done()) {
        left->add(kViewKind, view->name, view->id, t.viewDeleted.answer.AsString());
    }
}

Outcome viewNamed(const Withdrawal& w, const std::string& name, std::optional<_HuaweiLUNMappingView>& view) {
    _HuaweiLUNMappingView found;
    const ResultStatus s = w.client.getMappingViewInfoByName(found, name, w.vstore);
    if (!s.IsError() && !found.id.empty()) {
        view = found;
    }
    return lookedUp(s);
}

Outcome ownLunGroup(const Withdrawal& w, const std::string& lunName, std::optional<std::string>& groupId) {
    std::string id;
    const ResultStatus s = w.client.getLUNGroupIDFromName(lunName, id, w.vstore);
    if (!s.IsError() && !id.empty()) {
        groupId = id;
    }
    return lookedUp(s);
}

// The group may have left the view in an earlier, interrupted withdrawal, still holding the LUN.
Outcome groupOutOfView(const Withdrawal& w, const std::string& groupId, const std::string& lunName,
                       const _HuaweiLUNMappingView& view) {
    const Outcome o =
        removal([&] { return w.client.removeLunGroupAssociatedToMappingView(groupId, view.id, w.vstore); });
    if (!o.done()) {
        w.log(0,
              "Unable to re-associate lungroup ID [%s] Name [%s] from mappingview ID [%s] Name [%s]. The "
              "lungroup may have been already unmapped.",
              groupId.c_str(), lunName.c_str(), view.id.c_str(), view.name.c_str());
    }
    return o;
}

// The LUN leaves its own group and the group goes, whether or not it left the view: a group left
// holding a snapshot would keep the array from ever deleting it.
void dropOwnLunGroup(const Withdrawal& w, const std::string& lunId, Teardown& t) {
    const std::string& groupId = *t.groupId;
    t.lunOutOfGroup = removal([&] { return (w.client.*w.leaveGroup)(groupId, lunId, w.vstore); });
    t.groupDeleted = removal([&] { return w.client.deleteLunGroup(groupId, w.vstore); });
    for (const Outcome* o : {&t.lunOutOfGroup, &t.groupDeleted}) {
        if (!o->done()) {
            w.log(-1, "[ERROR] %s", o->answer.AsString().c_str());
        }
    }
}

// The group named after the LUN is shared by the views of every host the LUN is presented to: it
// is emptied and deleted only once no view but `ownViewId` (this host's, or none) holds it.
void releaseLunGroup(const Withdrawal& w, const std::string& lunId, const std::string& lunName,
                     const std::string& ownViewId, Teardown& t) {
    const std::string& groupId = *t.groupId;
    std::vector<_HuaweiLUNMappingView> views;
    const ResultStatus listed = RestRemoveRetrying([&] {
        views.clear();
        return w.client.getMappingViewAssociatedToLunGroup(groupId, views, w.vstore);
    });
    if (listed.IsError()) {
        t.otherViews = Outcome::unanswered(listed);
        w.log(-1, "[ERROR] Unable to list the mapping views of lungroup [%s] ID [%s]: it keeps lun [%s]. %s",
              lunName.c_str(), groupId.c_str(), lunId.c_str(), listed.AsString().c_str());
        return;
    }
    for (const _HuaweiLUNMappingView& v : views) {
        if (v.id != ownViewId) {
            t.shared = true;
            w.log(3,
                  "The lungroup [%s] ID [%s] stays in mappingview [%s] ID [%s], which presents lun [%s] too",
                  lunName.c_str(), groupId.c_str(), v.name.c_str(), v.id.c_str(), lunId.c_str());
            return;
        }
    }
    dropOwnLunGroup(w, lunId, t);
}

// The host side stays for the host's next mapping; only its host groups leave the view.
void hostGroupsOutOfView(const Withdrawal& w, const _HuaweiLUNMappingView& view) {
    std::vector<_HuaweiHostGroupInfo> hostGroups;
    if (w.client.getHostGroupAssociatedToMappingView(view.id, hostGroups, w.vstore).IsError() ||
        hostGroups.empty()) {
        w.log(3, "The mappingview [%s] with ID [%s] has no hostgroups associated", view.name.c_str(),
              view.id.c_str());
    }
    for (const _HuaweiHostGroupInfo& g : hostGroups) {
        removal([&] { return w.client.removeHostGroupAssociatedToMappingView(g.id, view.id, w.vstore); });
    }
}

// The view goes once it holds no LUN group; while other LUN groups use it, it stays. One that still
// holds only the LUN's own group (which would not leave it) stays for that group's reason.
Outcome deleteViewWithoutLunGroups(const Withdrawal& w, const _HuaweiLUNMappingView& view,
                                   const Teardown& t) {
    std::vector<_HuaweiLunGroupInfo> lunGroups;
    const ResultStatus listed = RestRemoveRetrying(
        [&] { return w.client.getLunGroupAssociatedToMappingView(view.id, lunGroups, w.vstore); });
    if (listed.IsError() || !lunGroups.empty()) {
        w.log(3, "The mappingview [%s] with ID [%s] has other lungroups associated", view.name.c_str(),
              view.id.c_str());
        if (listed.IsError()) {
            return Outcome::unanswered(listed);
        }
        const bool onlyOwn = lunGroups.size() == 1 && lunGroups.front().id == t.groupId;
        return onlyOwn ? Outcome::refused(t.groupOutOfView.answer) : Outcome();
    }
    hostGroupsOutOfView(w, view);
    const Outcome deleted = removal([&] { return w.client.deleteMappingView(view.id, w.vstore); });
    if (!deleted.done()) {
        w.log(3, "Failed to delete the mapping view with Name [%s] ID [%s]", view.name.c_str(),
              view.id.c_str());
    }
    return deleted;
}

// The LUN's own group leaves the view and, unless another host's view holds it, loses the LUN and
// goes; the view goes with its last LUN group. Once the view no longer presents the LUN the
// withdrawal has succeeded, whatever is left.
CUboError leaveOwnView(const Withdrawal& w, const std::string& lunId, const std::string& lunName,
                       const _HuaweiLUNMappingView& view, LeftObjects* left) {
    Teardown t;
    const Outcome found = ownLunGroup(w, lunName, t.groupId);
    if (!found.done()) {
        return errorOf(found);
    }
    if (t.groupId) {
        t.groupOutOfView = groupOutOfView(w, *t.groupId, lunName, view);
        releaseLunGroup(w, lunId, lunName, view.id, t);
    } else {
        // The view may outlive its LUN group after an interrupted withdrawal; an empty one goes.
        w.log(0, "Unable to fetch lungroup id for lun [%s]. The lungroup may have been already unmapped.",
              lunName.c_str());
    }
    if (!t.stillPresented()) {
        t.viewDeleted = deleteViewWithoutLunGroups(w, view, t);
    }
    nameLeft(t, lunName, &view, left);
    return t.stillPresented() ? errorOf(t.groupOutOfView) : CUboError();
}

// The view went without the job (or this host's map was refused before it was made): the LUN's own
// group may still hold the LUN, and another host's view may present it through the group.
CUboError dropOrphanedLunGroup(const Withdrawal& w, const std::string& lunId, const std::string& lunName,
                               LeftObjects* left) {
    Teardown t;
    const Outcome found = ownLunGroup(w, lunName, t.groupId);
    if (!found.done()) {
        return errorOf(found);
    }
    if (t.groupId) {
        releaseLunGroup(w, lunId, lunName, "", t);
    }
    nameLeft(t, lunName, nullptr, left);
    return {};
}

// The administrator's view stays; the LUN only leaves the view's first LUN group. A refused removal
// leaves the LUN presented: the withdrawal fails.
CUboError leaveConfiguredView(const Withdrawal& w, const std::string& lunId,
                              const _HuaweiLUNMappingView& view) {
    std::vector<_HuaweiLunGroupInfo> groups;
    const Outcome listed = lookedUp(w.client.getLunGroupAssociatedToMappingView(view.id, groups, w.vstore));
    if (!listed.done()) {
        return errorOf(listed);
    }
    if (groups.empty()) {
        return {};
    }
    return errorOf(removal([&] { return (w.client.*w.leaveGroup)(groups.front().id, lunId, w.vstore); }));
}

// From the look-up of the view on: the withdrawal snapshots and ordinary LUNs share.
CUboError withdraw(const Withdrawal& w, const std::string& lunId, const std::string& lunName,
                   const std::string& hostName, const std::string& mappingView, LeftObjects* left) {
    const bool configured = !mappingView.empty();
    const std::string viewName = configured ? mappingView
                                            : CHuaweiManagerBase::FormMappingViewName(
                                                  lunId, CHuaweiManagerBase::FormHWHostName(lunId, hostName));
    std::optional<_HuaweiLUNMappingView> view;
    const Outcome found = viewNamed(w, viewName, view);
    if (!found.done()) {
        return errorOf(found);
    }
    if (!view) {
        w.log(0, "The mappingview [%s] does not exist. The LUN may have been already unmapped.",
              viewName.c_str());
        return configured ? CUboError() : dropOrphanedLunGroup(w, lunId, lunName, left);
    }
    return configured ? leaveConfiguredView(w, lunId, *view) : leaveOwnView(w, lunId, lunName, *view, left);
}

// The snapshot of that ID and name is gone (its ID may belong to another snapshot by now).
bool snapshotGone(const Withdrawal& w, const std::string& lunId, const std::string& lunName) {
    _HuaweiLUNSnapshotInfo snapshot;
    bool notFound = false;
    const ResultStatus s = w.client.getLUNSnapshotInfo(snapshot, lunId, notFound, w.vstore);
    return (s.IsError() && notFound) || (!snapshot.id.empty() && snapshot.name != lunName);
}

}  // namespace

CUboError unmapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                    const std::string& lunName, const std::string& hostName,
                                    const std::string& mappingView, LeftObjects* left) {
    const Withdrawal w(client, jobId, kUnmapTag, LunKind::Snapshot);
    w.log(0, "[Snap:%s] [Lun-ID : %s] [Lun name: %s] [Host - %s]", "Yes", lunId.c_str(), lunName.c_str(),
          hostName.c_str());
    if (lunId.empty() || lunName.empty()) {
        return CUboError(1, "Invalid input paramters");
    }
    if (snapshotGone(w, lunId, lunName)) {
        w.log(
            0,
            "The snapshot lun with ID [%s] and Name [%s] does not exist. It may have been already unmapped.",
            lunId.c_str(), lunName.c_str());
        return {};
    }
    return withdraw(w, lunId, lunName, hostName, mappingView, left);
}

CUboError withdrawLunUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const char* tag,
                                  const std::string& lunId, const std::string& lunName,
                                  const std::string& hostName, const std::string& mappingView,
                                  LeftObjects* left) {
    const Withdrawal w(client, jobId, tag, LunKind::Lun);
    return withdraw(w, lunId, lunName, hostName, mappingView, left);
}
