// The life of the job's snapshots after snap: each step under faults drawn for it, someone else
// removing objects between steps, and the checks of statuses, codes, metadata and arrays after it.
#include <algorithm>
#include <filesystem>
#include <map>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/endurance/EnduranceDraw.h"
#include "tests/endurance/EnduranceJob.h"

namespace tavso::test {

namespace {

// The mount host's name in the host configuration startMountHost builds.
const char kMountHost[] = "mount01";
// The WWN of the mount host's only initiator.
const char kMountWwn[] = "21000024ff5a6b7c";
// 1077936859 says "the LUN does not exist": of a clone LUN the job made, a misleading answer too.
const std::vector<int64_t> kCloneRestCodes = {-401, 1077949006, 50331651};

// The steps runLife takes, in this order, each after the one before it (unmap follows map, delete
// comes last). An entry gives the name, the exported call, the status that marks it complete (0
// for reconcile, so runStep never counts a reconcile as failed and checkStep takes an unchanged
// status as done), the other statuses it may end in, the error codes checkErrors accepts, whether
// a failure is repeated without faults, and the CLI patterns and REST prefixes its faults are
// drawn against.
const std::vector<LifeStep>& lifeSteps() {
    // Built once on first use and shared by every job, since nothing in it depends on the job.
    static const std::vector<LifeStep> steps = {
        {"is-mapped", tavso_isMapped, 11, {}, {62005, 62009}, false, {""}, {""}},
        {"map",
         tavso_mapSnaps,
         12,
         {11, 9},
         {62005, 62009, 60004, 60509},
         true,
         {"", "^show host", "^create host", "^add host", "^show initiator", "^create initiator",
          "^create lun_group", "^add lun_group", "^show lun_group", "^create mapping_view",
          "^add mapping_view", "^show mapping_view"},
         {"", "GET /host", "POST /host", "PUT /host", "POST /hostgroup", "POST /lungroup",
          "POST /lungroup/associate", "POST /mappingview", "PUT /mappingview/create_associate",
          "GET /mappingview", "GET /lungroup"}},
        {"unmap",
         tavso_unmapSnaps,
         14,
         {15},
         {62005, 62010, 60004},
         true,
         {"", "^show mapping_view", "^remove mapping_view", "^remove lun_group", "^delete lun_group",
          "^delete mapping_view", "^show lun_group"},
         {"", "GET /mappingview", "PUT /mappingview/remove_associate", "DELETE /mappingview",
          "DELETE /lungroup", "DELETE /lungroup/associate", "GET /lungroup"}},
        {"revert",
         tavso_revertSnaps,
         22,
         {23},
         {60005, 60513, 62005},
         false,
         {"", "^change snapshot restore", "^show snapshot", "^show lun"},
         {"", "PUT /snapshot/rollback", "GET /snapshot", "PUT /snapshot/stop"}},
        {"reconcile",
         tavso_reconcileSnaps,
         0,
         {24, 6},
         {60298, 62005},
         false,
         {"", "^show snapshot", "^show lun"},
         {"", "GET /snapshot", "GET /lun"}},
        {"delete",
         tavso_deleteSnaps,
         20,
         {21},
         {60004, 62005},
         true,
         {"", "^change snapshot deactivate", "^delete snapshot", "^show snapshot", "^show mapping_view",
          "^remove lun_group", "^remove clone", "^delete lun", "^change lun", "^show clone"},
         {"", "PUT /snapshot/stop", "DELETE /snapshot", "GET /snapshot", "DELETE /lungroup/associate",
          "DELETE /lun", "DELETE /clone/secondary_lun", "PUT /lun"}},
    };
    return steps;
}

// Steps are picked out by their name, so these strings must match the names in lifeSteps().
bool is(const LifeStep& step, const char* name) {
    return std::string(step.name) == name;
}

// Set order makes the text ascending and repeatable: {7, 3} gives "[3,7]", an empty set gives
// "[]".
std::string listed(const std::set<uint32_t>& ids) {
    std::string out;
    for (uint32_t id : ids) {
        out += (out.empty() ? "" : ",") + std::to_string(id);
    }
    return "[" + out + "]";
}

// Names, and what each holds for a failure report.
std::map<std::string, std::string> groupsAndViews(const tavso::sim::ArrayState& s) {
    // The "LUN group " and "view " prefixes keep a group and a view of one name apart;
    // recordBefore keeps only the keys, and checkLifeEnd reports the values next to a new one.
    std::map<std::string, std::string> out;
    for (const auto& [id, g] : s.lunGroups) {
        out["LUN group " + g.name] = "LUNs " + listed(g.luns) + " snapshots " + listed(g.snapshots);
    }
    for (const auto& [id, v] : s.mappingViews) {
        out["view " + v.name] = "host groups " + listed(v.hostGroups) + " LUN groups " + listed(v.lunGroups);
    }
    return out;
}

// LUNs and snapshots share one ID space: an ID names a snapshot or a (clone) LUN.
bool holdsObject(const tavso::sim::LunGroup& g, uint32_t object) {
    return g.snapshots.count(object) || g.luns.count(object);
}

// How a "left on the array" line names a LUN group or view of groupsAndViews().
std::string lineName(const std::string& object) {
    // "LUN group g1" gives "LUN group (g1)"; any other key is taken as "view X", whose first five
    // characters substr(5) drops, giving "Mapping view (X)".
    const std::string group = "LUN group ";
    return object.compare(0, group.size(), group) == 0 ? "LUN group (" + object.substr(group.size()) + ")"
                                                       : "Mapping view (" + object.substr(5) + ")";
}

// The names of the LUN groups holding the snapshot.
std::vector<std::string> groupsHolding(const tavso::sim::ArrayState& s, uint32_t snapshot) {
    // Written in the form a "left on the array" line uses, so saysLeft can look for them.
    std::vector<std::string> out;
    for (const auto& [id, g] : s.lunGroups) {
        if (holdsObject(g, snapshot)) {
            out.push_back("LUN group (" + g.name + ")");
        }
    }
    return out;
}

// The volume was told, in this step, that every one of them is left on the array.
bool saysLeft(const FakeVolume& volume, const std::vector<std::string>& names) {
    // Only this step's messages are seen, because keepRecords clears a volume's records before
    // each step; an empty list of names holds trivially.
    for (const std::string& n : names) {
        bool said = false;
        for (const auto& line : volume.messages()) {
            said = said ||
                   (line.find("left on the array") != std::string::npos && line.find(n) != std::string::npos);
        }
        if (!said) {
            return false;
        }
    }
    return true;
}

// Any LUN group counts, whether or not a view uses it.
bool inLunGroup(const tavso::sim::ArrayState& s, uint32_t snapshot) {
    for (const auto& [id, g] : s.lunGroups) {
        if (holdsObject(g, snapshot)) {
            return true;
        }
    }
    return false;
}

// A view of the array presents the snapshot to some host.
bool presented(const tavso::sim::ArrayState& s, uint32_t snapshot) {
    // A view with no host group presents nothing, and a view naming a LUN group the array no
    // longer has is passed over.
    for (const auto& [id, v] : s.mappingViews) {
        for (uint32_t g : v.lunGroups) {
            auto it = s.lunGroups.find(g);
            if (it != s.lunGroups.end() && holdsObject(it->second, snapshot) && !v.hostGroups.empty()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Zero for a volume whose metadata did not parse after snap.
uint32_t EnduranceJob::snapOf(size_t v) const {
    return m_snapOf[v];
}

// Keyed by array and object, so every volume naming a removed object counts as removed.
bool EnduranceJob::removed(size_t v) const {
    return m_removed.count({m_arrayOf[v], m_snapOf[v]}) > 0;
}

// A snapshot is matched by ID alone; a clone LUN needs its ID and the name from the volume's
// metadata, so a different LUN under that ID does not count.
bool EnduranceJob::holds(const tavso::sim::ArrayState& s, size_t v) const {
    if (!isClone(v)) {
        return s.snapshots.count(snapOf(v)) > 0;
    }
    auto lun = s.luns.find(snapOf(v));
    return lun != s.luns.end() && lun->second.name == m_nameOf[v];
}

// Volumes whose metadata did not parse all keep object 0, so two of them on one array share by
// this test.
bool EnduranceJob::sharesObject(size_t v) const {
    for (size_t other = 0; other < m_snapOf.size(); ++other) {
        if (other != v && m_arrayOf[other] == m_arrayOf[v] && m_snapOf[other] == m_snapOf[v]) {
            return true;
        }
    }
    return false;
}

std::string EnduranceJob::objectName(size_t v) const {
    return (isClone(v) ? "clone LUN " : "snapshot ") + std::to_string(snapOf(v));
}

// The baseline checkLifeEnd compares against; entries are pushed in bed order, so m_before[a]
// belongs to array a.
void EnduranceJob::recordBefore() {
    for (auto& array : m_bed.arrays) {
        const tavso::sim::ArrayState s = array->model().copy();
        Before before;
        for (const auto& [id, snap] : s.snapshots) {
            before.snapshots.insert(id);
        }
        for (const auto& [id, lun] : s.luns) {
            before.luns.insert(id);
        }
        for (const auto& [name, holds] : groupsAndViews(s)) {
            before.groupsAndViews.insert(name);
        }
        m_before.push_back(before);
    }
}

// The configuration lives in m_hostConfig because the host keeps a reference to it; the host is
// given each array's own model, so what the plug-in changes on an array is what the host sees.
void EnduranceJob::startMountHost() {
    m_deviceDir = std::make_unique<TempDir>();
    tavso::host::HostConfig& config = m_hostConfig;
    std::vector<tavso::sim::ArrayModel*> models;
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        config.arrays.push_back(
            {array.serial, array.address, kArrayUser, m_info[a].password, 39, 0, "huawei"});
        models.push_back(&array.model());
    }
    config.mountHost.name = kMountHost;
    config.mountHost.initiators = {{kMountWwn, false}};
    config.mountHost.deviceDir = m_deviceDir->path();
    m_host = std::make_unique<tavso::host::SimulatedHost>(config, m_bed.os.jobId, models);
    m_host->sync();
}

// Lifts every fault of every array, then the host's late devices; m_host is still null before
// startMountHost.
void EnduranceJob::clearFaults() {
    for (auto& array : m_bed.arrays) {
        array->sim->setFaultPlan({});
        array->sim->setModelFaults({});
        array->rest->clearFaults();
    }
    if (m_host) {
        m_host->clearLateDevices();
    }
    // checkLateDevice reads m_late, so after this no volume waits for a late device until
    // drawLateDevices draws again.
    m_late.clear();
}

// Clearing first keeps one step's faults from lasting into the next; with faults off nothing is
// recorded in the ledger, so any "left" line of the step finds no fault to explain it.
void EnduranceJob::drawLifeFaults(const LifeStep& step) {
    clearFaults();
    if (!m_shape.faults) {
        return;
    }
    // The draws below take m_rng in a fixed order, so one seed gives one plan; adding or
    // reordering a draw changes every later one.
    Draw draw(m_rng);
    m_stalled.clear();
    for (size_t a = 0; a < m_info.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        std::string text;
        std::vector<tavso::sim::RestFault> rest;
        if (draw.chance(50)) {
            array.sim->setFaultPlan(drawCliPlan(draw, step.cliPatterns, true, text));
        }
        if (draw.chance(50)) {
            drawRestFaults(draw, *array.rest, step.restPrefixes,
                           m_info[a].clone ? kCloneRestCodes : kRestCodes, true, text, &rest);
        }
        // Recorded after the CLI plan is set, since recordFaults reads the plan from the array;
        // the expired sessions drawn after it are not part of the record.
        recordFaults(a, step.name, rest);
        if (draw.chance(10)) {
            array.rest->expireSessions();
            text += " sessions-expired";
        }
        if (is(step, "revert") && draw.chance(30)) {
            // A roll-back that goes on for longer than the plug-in waits, or nearly as long.
            tavso::sim::ModelFaults model;
            // Between 2 and 60 shows of the restore before it ends.
            model.restoreShows = static_cast<int>(draw.between(2, 60));
            text += " restore-shows=" + std::to_string(model.restoreShows);
            if (draw.chance(40)) {
                // Or one whose progress stops rising, until the fault is lifted after the step.
                model.restoreStallShows = static_cast<int>(draw.between(1, model.restoreShows - 1));
                // True only when text is just the restore part, meaning neither CLI nor REST
                // faults nor expired sessions were drawn on this array this step.
                m_stalled[a] = text == " restore-shows=" + std::to_string(model.restoreShows);
                text += " restore-stalls-after=" + std::to_string(model.restoreStallShows);
            }
            array.sim->setModelFaults(model);
        }
        // One entry per step for the failure report, e.g. " map: none" when nothing was drawn.
        m_plans[a] += std::string(" ") + step.name + ":" + (text.empty() ? std::string(" none") : text);
    }
}

// Between two steps an administrator removes a view or a snapshot the job made.
void EnduranceJob::removeBehindThePlugin(const LifeStep& step, const std::vector<size_t>& volumes) {
    // Removals happen only on jobs with faults; besides unmap, reconcile and delete, the 25%
    // chance is not drawn at all, so other steps take nothing from m_rng here.
    if (!m_shape.faults || volumes.empty()) {
        return;
    }
    Draw draw(m_rng);
    const bool views = is(step, "unmap");
    const bool snapshots = is(step, "reconcile") || is(step, "delete");
    if ((!views && !snapshots) || !draw.chance(25)) {
        return;
    }
    // One volume of those given, and only its object or a view presenting it.
    const size_t v = volumes[draw.below(static_cast<unsigned>(volumes.size()))];
    const size_t a = m_arrayOf[v];
    const uint32_t snap = snapOf(v);
    std::string what;
    m_bed.arrays[a]->model().with([&](tavso::sim::ArrayState& s) {
        // The last view that has a LUN group holding the object is taken; it is only named here,
        // and dropped after the model call returns.
        if (views) {
            for (auto it = s.mappingViews.begin(); it != s.mappingViews.end(); ++it) {
                for (uint32_t g : it->second.lunGroups) {
                    if (s.lunGroups.count(g) && holdsObject(s.lunGroups.at(g), snap)) {
                        what = "view " + it->second.name;
                    }
                }
            }
            return;
        }
        // An object still in a LUN group is left alone; erasing the ID from both snapshots and
        // LUNs covers either kind, as they share one ID space.
        if (holds(s, v) && !inLunGroup(s, snap)) {
            // A clone LUN leaves its pair first, as the array asks of an administrator.
            for (auto& [id, pair] : s.clones) {
                auto& secondaries = pair.secondaries;
                secondaries.erase(std::remove_if(secondaries.begin(), secondaries.end(),
                                                 [&](const auto& c) { return c.lunId == snap; }),
                                  secondaries.end());
            }
            s.snapshots.erase(snap);
            s.luns.erase(snap);
            what = objectName(v);
        }
    });
    if (views && !what.empty()) {
        // substr(5) drops the "view " prefix to leave the view's name.
        m_bed.arrays[a]->model().dropObject("mappingview", what.substr(5));
    }
    // Only removed objects go into m_removed, where checkMetadata and the repeated step's check
    // look; a removed view leaves no such mark.
    if (!views && !what.empty()) {
        m_removed.insert({a, snap});
    }
    m_plans[a] += what.empty() ? "" : " (" + what + " removed before " + step.name + ")";
}

// Messages are filed under m_step, the step that produced them, so runStep must call this before
// it moves m_step on; clearing the records lets the next step's checks see only its own.
void EnduranceJob::keepRecords() {
    for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
        FakeVolume& volume = *m_bed.volumes[v];
        for (const auto& line : volume.logs()) {
            m_kept[v].push_back("[" + std::to_string(line.level) + "] " + line.tag + ": " + line.message());
        }
        for (const auto& line : volume.messages()) {
            m_left.keepLine(m_arrayOf[v], m_step, line);
        }
        volume.clearRecords();
    }
}

std::vector<size_t> EnduranceJob::runStep(const LifeStep& step, const std::vector<size_t>& volumes,
                                          JobOutcome& out) {
    // Statuses before the call, in the order of volumes, so checkStep can tell a changed status
    // from one the step left alone.
    std::vector<int> before;
    std::vector<TAVSO::SnapInfo*> batch;
    for (size_t v : volumes) {
        before.push_back(m_bed.volumes[v]->status());
        batch.push_back(m_bed.volumes[v].get());
    }
    keepRecords();
    m_step = step.name;
    // The batch size is cast to short, the type the exported calls take.
    step.op(batch.data(), static_cast<short>(batch.size()), m_host.get());
    checkSecrets(out);
    if (is(step, "map")) {
        std::vector<FakeVolume*> mapped;
        for (size_t v : volumes) {
            mapped.push_back(m_bed.volumes[v].get());
        }
        checkNoDeviceFound(mapped, "job " + std::to_string(m_index) + " map", out.failures);
    }
    std::vector<size_t> failed;
    for (size_t i = 0; i < volumes.size(); ++i) {
        checkStep(step, volumes[i], before[i], out);
        // A step without a completing status (reconcile) never fails a volume here.
        if (step.done && m_bed.volumes[volumes[i]]->status() != step.done) {
            failed.push_back(volumes[i]);
        }
    }
    return failed;
}

// done: the step's completing status, or for a step without one an unchanged status. Any other
// status must be listed for the step or unchanged: a map from 11 ending in 9 passes, one ending in
// 14 is a failure.
void EnduranceJob::checkStep(const LifeStep& step, size_t v, int before, JobOutcome& out) {
    FakeVolume& volume = *m_bed.volumes[v];
    BedArray& array = *m_bed.arrays[m_arrayOf[v]];
    const std::string who = volumeName(v) + " after " + step.name;
    const int status = volume.status();
    const bool done = status == (step.done ? step.done : before);
    if (!done && std::find(step.statuses.begin(), step.statuses.end(), status) == step.statuses.end() &&
        status != before) {
        out.failures.push_back(who + ": status " + std::to_string(status));
    }
    checkErrors(volume, who, step.codes, out.failures);
    // A volume whose map failed still finds its device when another volume presented the same object.
    const bool sharedDevice = is(step, "map") && sharesObject(v);
    // An error on a completed volume is a failure, except on a map where another volume presents
    // the same object.
    if (step.done && done && !volume.errors().empty() && !sharedDevice) {
        out.failures.push_back(who + ": completed with error " + std::to_string(volume.errors()[0].code) +
                               " [" + volume.errors()[0].text + "]");
    }
    const uint32_t snap = snapOf(v);
    const tavso::sim::ArrayState s = array.model().copy();
    const bool there = holds(s, v);
    // Statuses 12 and 9 both count as mapped and need a view with a host; only 12 also needs the
    // device on the mount host.
    if ((status == 12 || status == 9) && !presented(s, snap)) {
        out.failures.push_back(who + ": mapped (" + std::to_string(status) + "), but no view presents " +
                               objectName(v));
    }
    if (status == 12 && !std::filesystem::exists(m_host->devicePath(array.serial, snap))) {
        out.failures.push_back(who + ": mapped, but the mount host has no device for it");
    }
    if (is(step, "map")) {
        checkLateDevice(v, out);
    }
    if (is(step, "revert")) {
        checkStalled(v, out);
    }
    if (status == 14 && presented(s, snap)) {
        out.failures.push_back(who + ": unmapped, but a view still presents " + objectName(v));
    } else if (status == 14 && is(step, "unmap") && inLunGroup(s, snap) &&
               !saysLeft(volume, groupsHolding(s, snap))) {
        // Only the unmap's own lines name what it left: a later step (a clone's reconcile) keeps the
        // status without repeating them.
        out.failures.push_back(who + ": unmapped, but " + objectName(v) +
                               " is still in a LUN group, and no line says the group is left on the array");
    }
    // The source LUN must be rolled back to exactly this volume's snapshot.
    if (status == 22 && s.luns.at(m_bed.luns[v]).rolledBackTo != std::optional<uint32_t>(snap)) {
        out.failures.push_back(who + ": reverted, but the LUN was not rolled back to " +
                               std::to_string(snap));
    }
    if (status == 24 && there) {
        out.failures.push_back(who + ": said deleted externally, but " + objectName(v) + " is on the array");
    }
    // After reconcile a vanished object must end in 24 or 6.
    if (is(step, "reconcile") && !there && status != 24 && status != 6) {
        out.failures.push_back(who + ": " + objectName(v) + " is gone, status " + std::to_string(status));
    }
    if (status == 20 && there) {
        out.failures.push_back(who + ": deleted, but " + objectName(v) + " is on the array");
    }
    // A failed delete may still have removed the snapshot (a lost reply, or a volume sharing it).
    if (!is(step, "delete")) {
        checkMetadata(v, who, out);
    }
}

// The array, source LUN and object ID must stay as snap left them; the name and presence of the
// object are checked only when no administrator removed it.
void EnduranceJob::checkMetadata(size_t v, const std::string& who, JobOutcome& out) {
    FakeVolume& volume = *m_bed.volumes[v];
    BedArray& array = *m_bed.arrays[m_arrayOf[v]];
    _MetaDataParams meta;
    const std::string text = volume.metadata(TAVSO::METADATA_SNAP).value_or("");
    if (!GetMetaDataParams(&volume, text.c_str(), &meta)) {
        out.failures.push_back(who + ": metadata does not parse [" + text + "]");
        return;
    }
    if (meta.arrayId != array.serial || meta.sourceId != m_bed.luns[v] || meta.snapId != snapOf(v)) {
        out.failures.push_back(who + ": metadata changed to [" + text + "]");
    }
    if (!removed(v) && (meta.targetName != m_nameOf[v] || !holds(array.model().copy(), v))) {
        out.failures.push_back(who + ": the array does not hold the " +
                               (isClone(v) ? "clone LUN" : "snapshot") + " of [" + text + "]");
    }
}

// Objects and names come from each snapped volume's metadata; a volume whose metadata does not
// parse keeps 0 and an empty name.
void EnduranceJob::runLife(const std::vector<size_t>& snapped, JobOutcome& out) {
    m_snapOf.assign(m_bed.volumes.size(), 0);
    m_nameOf.assign(m_bed.volumes.size(), "");
    std::vector<size_t> clones;
    for (size_t v : snapped) {
        _MetaDataParams meta;
        const std::string text = m_bed.volumes[v]->metadata(TAVSO::METADATA_SNAP).value_or("");
        if (GetMetaDataParams(m_bed.volumes[v].get(), text.c_str(), &meta)) {
            m_snapOf[v] = meta.snapId;
            m_nameOf[v] = meta.targetName;
        }
        if (isClone(v)) {
            clones.push_back(v);
        }
    }
    out.clones += static_cast<unsigned>(clones.size());
    startMountHost();
    for (const LifeStep& step : lifeSteps()) {
        // Runs before the step's faults are drawn, so it takes its draws from m_rng first.
        removeBehindThePlugin(step, snapped);
        // Clone LUNs cannot be rolled back: they have a call of their own that must refuse them.
        std::vector<size_t> volumes = snapped;
        if (is(step, "revert")) {
            runCloneRevert(step, clones, out);
            volumes.erase(
                std::remove_if(volumes.begin(), volumes.end(), [&](size_t v) { return isClone(v); }),
                volumes.end());
        }
        // Drawn before the late devices, since clearFaults inside it would wipe them.
        drawLifeFaults(step);
        if (is(step, "map")) {
            std::string text;
            Draw draw(m_rng);
            drawLateDevices(draw, volumes, text);
            // The mount host's draws go on the first array's plan line.
            m_plans.front() += text.empty() ? "" : " (mount host:" + text + ")";
        }
        std::vector<size_t> failed = runStep(step, volumes, out);
        // Counted from the first run only, so repeated volumes add nothing to the step's tally.
        const unsigned done = static_cast<unsigned>(volumes.size() - failed.size());
        // Clones left out of the step, as on revert, add nothing here.
        for (size_t v : clones) {
            const bool completed = std::find(volumes.begin(), volumes.end(), v) != volumes.end() &&
                                   std::find(failed.begin(), failed.end(), v) == failed.end();
            out.cloneSteps[step.name] += completed ? 1 : 0;
        }
        if (!m_shape.faults) {
            for (size_t v : failed) {
                out.failures.push_back(volumeName(v) + ": " + step.name + " without faults ended in " +
                                       std::to_string(m_bed.volumes[v]->status()));
            }
        }
        // Only steps marked to repeat; a volume still failing without faults is a failure unless
        // its object was removed behind the plug-in.
        if (step.repeat && !failed.empty()) {
            // What a failed step left, the same step without faults completes.
            clearFaults();
            out.repeated += static_cast<unsigned>(failed.size());
            for (size_t v : runStep(step, failed, out)) {
                if (!removed(v)) {
                    out.failures.push_back(volumeName(v) + ": " + step.name +
                                           " repeated without faults ended in " +
                                           std::to_string(m_bed.volumes[v]->status()));
                }
            }
        }
        unsigned* completed = is(step, "map")      ? &out.mapped
                              : is(step, "unmap")  ? &out.unmapped
                              : is(step, "revert") ? &out.reverted
                              : is(step, "delete") ? &out.deleted
                                                   : nullptr;
        if (completed) {
            *completed += done;
        }
    }
    // Lifts the last step's faults, and files the delete step's messages in the ledger before
    // checkLifeEnd accounts for what is left.
    clearFaults();
    keepRecords();
    checkLifeEnd(out);
}

// Every array holds what it held before the job, and what the plug-in said it left there.
void EnduranceJob::checkLifeEnd(JobOutcome& out) {
    // New snapshots and new LUN groups or views are checked here against m_before; clone LUNs are
    // checked by checkCloneLuns, and each new object must be named by a "left" line its step's
    // faults explain.
    checkCloneLuns("at the end of the job", out);
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        const tavso::sim::ArrayState s = array.model().copy();
        for (const auto& [id, snap] : s.snapshots) {
            if (!m_before[a].snapshots.count(id)) {
                accountLeft(a, "snapshot " + std::to_string(id) + " " + snap.name,
                            snapshotNames(id, snap.name), out);
            }
        }
        for (const auto& [object, holds] : groupsAndViews(s)) {
            if (!m_before[a].groupsAndViews.count(object)) {
                accountLeft(a, object + " (" + holds + ")", {lineName(object)}, out);
            }
        }
    }
}

}  // namespace tavso::test
