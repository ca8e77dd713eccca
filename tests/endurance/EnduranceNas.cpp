// NFS and CIFS volumes in an endurance job, from prepare to delete: faults drawn per step (CLI plans,
// REST faults, the array's own share and permission races, failing file-system snapshots), objects
// removed by someone else between steps, a failed map, unmap or delete repeated without faults, and
// after every step the checks of statuses, metadata, shares and permissions on the arrays.
#include "tests/endurance/EnduranceNas.h"

#include <algorithm>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/endurance/EnduranceDraw.h"

namespace tavso::test {

namespace {

// The type tags stored in Volume::type. checkMetadata compares them with the metadata's
// fsSnapType, so they must equal the values the plug-in writes there.
const unsigned kNfs = 1;
const unsigned kCifs = 2;
// The mount host's addresses, as the machine the endurance run installs reports them.
const char kHere[] = "192.0.2.10";
// checkMapped requires both kHere and kHereToo to hold a permission after map. nasMountInterfaces
// reports both addresses, so mapping must grant every non-loopback interface.
const char kHereToo[] = "192.0.2.11";
// addNfs always grants this client read-only on every export it makes. recordOutside then records
// that permission, and checkOutside requires it to survive every step.
const char kElsewhere[] = "198.51.100.7";  // a client of someone else's

// Prepare and snap run once each, outside lifeSteps. prepare() passes its done status 1, failure
// status 2 and codes straight to endedWell, so these values must stay in step with that call. The
// patterns limit which CLI commands and REST calls drawFaults may hit.
const LifeStep kPrepare = {
    "prepare",
    tavso_prepareDevices,
    1,
    {2},
    {62008, 62005},
    false,
    {"", "^show system", "^show share nfs", "^show share cifs", "^show file_system", "^change cli"},
    {"", "GET /system", "GET /NFSHARE", "GET /CIFSHARE", "GET /filesystem"}};

// snap() passes 5 as the status of a snapped volume and 6 as its failure status. Repeat is false,
// so a volume whose snap failed is not retried; it just leaves its batch.
const LifeStep kSnap = {"snap",
                        tavso_snapDevices,
                        5,
                        {6},
                        {60001, 62005},
                        false,
                        {"", "^create fs_snapshot", "^show fs_snapshot", "^show system", "^change cli"},
                        {"", "POST /FSSNAPSHOT", "GET /FSSNAPSHOT"}};

// run() walks these steps in this order on the volumes that survived snap. Batches do not shrink
// after snap, so every later step gets all of them. Each entry gives the done status (0 means the
// status should stay what it was), the tolerated other statuses, the tolerated error codes,
// whether failed volumes are repeated without faults, and the fault patterns.
const std::vector<LifeStep>& lifeSteps() {
    static const std::vector<LifeStep> steps = {
        {"is-mapped", tavso_isMapped, 0, {}, {62005, 62009}, false, {""}, {""}},
        {"map",
         tavso_mapSnaps,
         12,
         {11},
         {62005, 62008, 62009, 62033},
         true,
         {"", "^show share nfs", "^create share nfs", "^show share_permission nfs",
          "^create share_permission nfs", "^show file_system", "^show share cifs", "^create share cifs",
          "^show share_permission cifs", "^create share_permission cifs"},
         {"", "GET /NFSHARE", "POST /NFSHARE", "GET /NFS_SHARE_AUTH_CLIENT", "POST /NFS_SHARE_AUTH_CLIENT",
          "GET /filesystem", "GET /CIFSHARE", "POST /CIFSHARE", "GET /CIFS_SHARE_AUTH_CLIENT",
          "POST /CIFS_SHARE_AUTH_CLIENT"}},
        {"unmap",
         tavso_unmapSnaps,
         14,
         {15, 11},
         {62005, 62010, 62033},
         true,
         {"", "^show share nfs", "^show share_permission nfs", "^delete share_permission nfs",
          "^delete share nfs", "^show share cifs", "^delete share cifs", "^delete share_permission cifs"},
         {"", "GET /NFSHARE", "DELETE /NFSHARE", "GET /NFS_SHARE_AUTH_CLIENT",
          "DELETE /NFS_SHARE_AUTH_CLIENT", "GET /CIFSHARE", "DELETE /CIFSHARE"}},
        // Refused for file-system snapshots before the array is asked anything.
        {"revert", tavso_revertSnaps, 0, {23}, {}, false, {""}, {""}},
        {"reconcile",
         tavso_reconcileSnaps,
         0,
         {24, 6},
         {60298, 62005},
         false,
         {"", "^show fs_snapshot"},
         {"", "GET /FSSNAPSHOT"}},
        {"delete",
         tavso_deleteSnaps,
         20,
         {21},
         {60004, 62005},
         true,
         {"", "^delete fs_snapshot", "^show fs_snapshot", "^show share cifs", "^delete share cifs"},
         {"", "DELETE /FSSNAPSHOT", "GET /FSSNAPSHOT", "GET /CIFSHARE", "DELETE /CIFSHARE"}},
    };
    return steps;
}

// Steps are told apart by name text. Renaming one in the tables changes which special cases apply
// in callStep, checkVolume, drawModelFaults and removeBehindThePlugin.
bool is(const LifeStep& step, const char* name) {
    return std::string(step.name) == name;
}

// escapedPath arrives already escaped by addNfs. For example, "\/nfs0_0\/" with serial S gives
// "{type:nfs,lunuuid:\/nfs0_0\/,targethostname:S,idatype:nfsagent}".
std::string nfsDevice(const std::string& escapedPath, const std::string& serial) {
    return "{type:nfs,lunuuid:" + escapedPath + ",targethostname:" + serial + ",idatype:nfsagent}";
}

// Each "\\\\" literal is two backslashes in the text. So serial S and share docs0 give
// lunuuid:\\S\\docs0, and a folder adds \\dir.
std::string uncDevice(const std::string& shareAndFolder, const std::string& serial) {
    return "{type:unc,lunuuid:\\\\" + serial + "\\\\" + shareAndFolder + ",idatype:cifsagent}";
}

// Access name -> permission of a CIFS share.
std::map<std::string, std::string> cifsPermissionsOf(const tavso::sim::ArrayState& s, uint32_t share) {
    // Results are keyed by access name, so two permissions of one name on the same share collapse
    // to whichever the iteration reaches last.
    std::map<std::string, std::string> out;
    for (const auto& [id, p] : s.cifsPermissions) {
        if (p.shareId == share) {
            out[p.accessName] = p.permission;
        }
    }
    return out;
}

// Output is sorted by key because it comes from a std::map. For example, {Everyone=Read Only,
// alice=Read Only}: uppercase sorts before lowercase.
std::string listed(const std::map<std::string, std::string>& m) {
    std::string out;
    for (const auto& [k, v] : m) {
        out += (out.empty() ? "" : ", ") + k + "=" + v;
    }
    return "{" + out + "}";
}

// The pointer points into s, so it is valid only while that ArrayState lives. Every caller passes
// a local copy that outlives the use.
const tavso::sim::CifsShare* cifsShareNamed(const tavso::sim::ArrayState& s, const std::string& name) {
    for (const auto& [id, share] : s.cifsShares) {
        if (share.name == name) {
            return &share;
        }
    }
    return nullptr;
}

// A permission counts only while its share still exists and exports fsId. Permissions left on a
// removed share are ignored.
bool nfsPermitted(const tavso::sim::ArrayState& s, uint32_t fsId, const std::string& address) {
    for (const auto& [id, p] : s.nfsPermissions) {
        auto share = s.nfsShares.find(p.shareId);
        if (p.accessName == address && share != s.nfsShares.end() && share->second.fsId == fsId) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Loopback plus exactly the two addresses checkMapped expects permissions for.
std::vector<tavso::InterfaceAddress> nasMountInterfaces() {
    return {{"lo", true, "127.0.0.1"}, {"eth0", true, kHere}, {"eth1", true, kHereToo}};
}

EnduranceNas::EnduranceNas(SnapJobBed& bed, std::mt19937_64& rng, Setting setting,
                           std::vector<std::string>& plans, LeftLedger& left)
    : m_bed(bed), m_rng(rng), m_setting(std::move(setting)), m_plans(plans), m_left(left) {}

EnduranceNas::~EnduranceNas() = default;

// Faults are cleared first so that nothing left on the shared arrays applies while setUp builds
// the file systems. Every later step draws its own faults on top of a clean state.
void EnduranceNas::run(JobOutcome& out) {
    clearFaults();
    setUp();
    // Volumes are counted as soon as setUp makes them, even if prepare or snap drops them later.
    // When no array got a batch, the job has no NAS part and nothing is checked.
    out.nasVolumes += static_cast<unsigned>(m_volumes.size());
    if (m_volumes.empty()) {
        return;
    }
    prepare(out);
    snap(out);
    for (const LifeStep& step : lifeSteps()) {
        runStep(step, out);
    }
    // Nothing drawn for the last step stays on the arrays once the job's NAS part is over.
    clearFaults();
    // Flushes the last step's log lines into m_kept and m_left, so checkLeft can use everything
    // the plug-in said about what it left behind.
    keepRecords();
    checkLeft("at the end of the job", false, out);
    // Logs are attached only when something failed or the setting asks for them. Each line is
    // prefixed with its volume index, e.g. "nas2 [..".
    if (!out.failures.empty() || m_setting.keepLogs) {
        for (size_t v = 0; v < m_volumes.size(); ++v) {
            for (const auto& line : m_kept[v]) {
                out.logs.push_back("nas" + std::to_string(v) + " " + line);
            }
        }
    }
}

// ---- the arrays' file systems and the job's volumes ----

void EnduranceNas::setUp() {
    // Without faults, every array gets one NFS batch and one CIFS batch. With faults, each is
    // drawn (60% and 50%), so an array may get neither.
    Draw draw(m_rng);
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        if (!m_setting.faults || draw.chance(60)) {
            Batch nfs{a, {}};
            addNfs(a, nfs);
            m_batches.push_back(nfs);
        }
        if (!m_setting.faults || draw.chance(50)) {
            Batch cifs{a, {}};
            addCifs(a, cifs);
            m_batches.push_back(cifs);
        }
    }
    // One log list per volume index. It is sized only after every volume exists.
    m_kept.resize(m_volumes.size());
    // This must run after setUp made the exports, shares, permissions and weekly snapshots, so
    // they count as someone else's. It must run before prepare, so nothing the plug-in makes is
    // recorded as outside.
    recordOutside();
}

// One or two file systems exported to clients of others (now and then to this machine already),
// and volumes mounted through their exports by local path or alias.
void EnduranceNas::addNfs(size_t a, Batch& batch) {
    Draw draw(m_rng);
    BedArray& array = *m_bed.arrays[a];
    struct Export {
        uint32_t fsId;
        std::string path;
        std::string alias;
    };
    std::vector<Export> exports;
    // One file system without faults, one or two with them.
    const unsigned fileSystems = m_setting.faults ? draw.between(1, 2) : 1;
    for (unsigned k = 0; k < fileSystems; ++k) {
        const std::string name = "nfs" + std::to_string(a) + "_" + std::to_string(k);
        const uint32_t fs = array.model().addFileSystem(name, 0);
        const std::string alias = draw.chance(50) ? "/exp" + std::to_string(k) : "";
        // The export path is "/nfsA_K/". The alias, when drawn, is "/expK".
        const auto made = array.model().createNfsShare(fs, "/" + name + "/", alias);
        for (const char* client : {kElsewhere, kHere}) {
            // kElsewhere is always granted. kHere is granted only with faults, 25% of the time, so
            // mapping sometimes finds the mount host already permitted.
            if (client == kElsewhere || (m_setting.faults && draw.chance(25))) {
                tavso::sim::NfsPermission p;
                // made.id is text; std::stoul throws if it is not a number.
                p.shareId = static_cast<uint32_t>(std::stoul(made.id));
                p.accessName = client;
                p.accessType = "read_only";
                array.model().createNfsPermission(p);
            }
        }
        // A pre-existing weekly snapshot becomes someone else's, and checkOutside requires it to
        // stay.
        if (m_setting.faults && draw.chance(30)) {
            array.model().createFsSnapshots({fs}, "weekly");
        }
        exports.push_back({fs, name, alias});
    }
    // One to three volumes with faults, two without. Each picks an export at random, so several
    // volumes may share one file system; checkUnmapped allows for that.
    const unsigned n = m_setting.faults ? draw.between(1, 3) : 2;
    for (unsigned i = 0; i < n; ++i) {
        const Export& e = exports[draw.below(static_cast<unsigned>(exports.size()))];
        // With an alias, e.g. "/exp0" gives "\/exp0". Otherwise the path form is used, e.g.
        // "\/nfs0_0\/".
        const std::string path =
            !e.alias.empty() && draw.chance(50) ? "\\" + e.alias : "\\/" + e.path + "\\/";
        addVolume(a, kNfs, e.fsId, nfsDevice(path, array.serial));
        // Batches hold indices into m_volumes, not the volumes themselves.
        batch.volumes.push_back(m_volumes.size() - 1);
    }
}

// A share on the file-system root or a quota tree, with permissions of users and groups; volumes
// backed up through it, in the share or a folder of it.
void EnduranceNas::addCifs(size_t a, Batch& batch) {
    Draw draw(m_rng);
    BedArray& array = *m_bed.arrays[a];
    const std::string fsName = "cifs" + std::to_string(a);
    const uint32_t fs = array.model().addFileSystem(fsName, 0);
    const std::string shareName = "docs" + std::to_string(a);
    // The share sits either on the file-system root "/cifsA/" or on the quota tree "/cifsA/qt1".
    const std::string path = "/" + fsName + (draw.chance(50) ? "/qt1" : "/");
    const auto made = array.model().createCifsShare(shareName, path, fs);
    const uint32_t share = static_cast<uint32_t>(std::stoul(made.id));
    struct Grant {
        const char* name;
        const char* type;
        const char* permission;
        unsigned percent;
    };
    // Each grant is drawn with its percent, so Everyone is always present. checkMapped later
    // requires the snapshot's share to copy whichever of these were drawn.
    const Grant grants[] = {{"Everyone", "user", "Read Write", 100},
                            {"DOM\\grp", "group", "Read Only", 50},
                            {"alice", "user", "All Control", 30},
                            {"bob", "user", "No Access", 20}};
    for (const Grant& g : grants) {
        if (draw.chance(g.percent)) {
            tavso::sim::CifsPermission p;
            p.shareId = share;
            p.accessName = g.name;
            p.type = g.type;
            p.permission = g.permission;
            array.model().createCifsPermission(p);
        }
    }
    // One volume without faults, one or two with them. Each volume sits in the share or in its
    // folder dir.
    const unsigned n = m_setting.faults ? draw.between(1, 2) : 1;
    for (unsigned i = 0; i < n; ++i) {
        addVolume(a, kCifs, fs, uncDevice(shareName + (draw.chance(50) ? "\\\\dir" : ""), array.serial));
        // Records the original share's id. checkMapped reads the original permissions through it.
        m_volumes.back().share = share;
        batch.volumes.push_back(m_volumes.size() - 1);
    }
}

FakeVolume& EnduranceNas::addVolume(size_t a, unsigned type, uint32_t fsId, const std::string& device) {
    Volume v;
    v.host = std::make_unique<FakeVolume>(device);
    // Every volume of the bed carries every array's credentials.
    v.host->credentials = m_bed.volumes.front()->credentials;
    // snapName is the folder checkMapped looks for after .snapshot in the mapped device.
    v.host->snapName = type == kNfs ? "nas_nfs" : "nas_cifs";
    v.array = a;
    v.type = type;
    v.fsId = fsId;
    // The FakeVolume sits behind a unique_ptr, so its address stays fixed as m_volumes grows. The
    // SnapInfo pointers handed to the ops rely on this.
    m_volumes.push_back(std::move(v));
    return *m_volumes.back().host;
}

// Appends one Outside per array, in array order, so m_outside[a] matches m_bed.arrays[a].
// Snapshots are kept by id only; shares and permissions are kept whole so checkOutside can compare
// their fields.
void EnduranceNas::recordOutside() {
    for (auto& array : m_bed.arrays) {
        const tavso::sim::ArrayState s = array->model().copy();
        Outside o;
        for (const auto& [id, snap] : s.fsSnapshots) {
            o.fsSnapshots.insert(id);
        }
        o.nfsShares = s.nfsShares;
        o.nfsPermissions = s.nfsPermissions;
        o.cifsShares = s.cifsShares;
        o.cifsPermissions = s.cifsPermissions;
        m_outside.push_back(o);
    }
}

// ---- prepare and snap ----

void EnduranceNas::prepare(JobOutcome& out) {
    drawFaults(kPrepare);
    // m_step names the step under which keepRecords files log lines in m_left.
    m_step = std::string("nas-") + kPrepare.name;
    for (Batch& batch : m_batches) {
        std::vector<TAVSO::SnapInfo*> call;
        for (size_t v : batch.volumes) {
            call.push_back(m_volumes[v].host.get());
        }
        // The op gets the whole batch at once and returns one result for it.
        const int result = kPrepare.op(call.data(), static_cast<short>(call.size()), &m_bed.os);
        std::vector<size_t> ready;
        for (size_t v : batch.volumes) {
            const std::string name = who(v) + " after prepare";
            // A file system the CLI could not verify fails without a code of its own.
            if (endedWell(*m_volumes[v].host, name, 1, 2, {62008, 62005}, true, out.failures)) {
                ready.push_back(v);
            }
        }
        // 0 when all volumes were prepared, 1 when none were, 2 when some were. For example, a
        // batch of 3 with 2 ready expects 2.
        const int expect = ready.size() == batch.volumes.size() ? 0 : ready.empty() ? 1 : 2;
        if (result != expect) {
            out.failures.push_back("job " + std::to_string(m_setting.job) + " NAS prepare returned " +
                                   std::to_string(result) + " with " + std::to_string(ready.size()) + "/" +
                                   std::to_string(batch.volumes.size()) + " prepared");
        }
        out.nasSteps += static_cast<unsigned>(ready.size());
        // The batch shrinks to the prepared volumes, so no later step is called with an unprepared
        // one.
        batch.volumes = ready;
        if (!m_setting.faults && ready.size() != call.size()) {
            out.failures.push_back("job " + std::to_string(m_setting.job) + ": NAS prepare without faults");
        }
    }
    checkSecrets(out);
}

void EnduranceNas::snap(JobOutcome& out) {
    // drawFaults draws this step's faults; keepRecords then files prepare's log lines under the
    // name still in m_step.
    drawFaults(kSnap);
    keepRecords();
    m_step = std::string("nas-") + kSnap.name;
    for (Batch& batch : m_batches) {
        if (batch.volumes.empty()) {
            continue;
        }
        std::vector<TAVSO::SnapInfo*> call;
        for (size_t v : batch.volumes) {
            call.push_back(m_volumes[v].host.get());
        }
        // The result is not checked. Every volume is judged on its own status and metadata.
        kSnap.op(call.data(), static_cast<short>(call.size()), &m_bed.os);
        std::vector<size_t> snapped;
        for (size_t v : batch.volumes) {
            Volume& volume = m_volumes[v];
            const std::string name = who(v) + " after snap";
            if (!endedWell(*volume.host, name, 5, 6, {60001, 62005}, false, out.failures)) {
                if (!m_setting.faults) {
                    out.failures.push_back(name + ": failed without faults");
                }
                continue;
            }
            _MetaDataParams meta;
            // Missing metadata becomes empty text, which is reported as not parsing.
            const std::string text = volume.host->metadata(TAVSO::METADATA_SNAP).value_or("");
            if (!GetMetaDataParams(nullptr, text.c_str(), &meta)) {
                out.failures.push_back(name + ": metadata does not parse [" + text + "]");
                continue;
            }
            // The snapshot id from the metadata is the key later used for fsSnapshots, shareName,
            // m_removed and checkLeft.
            volume.snapshot = meta.snapIdText;
            snapped.push_back(v);
            // Only volumes in m_live receive vanishing-share faults or removals behind the
            // plug-in. While snapsOnly is set, checkLeft does not judge their snapshots.
            m_live.insert(v);
            checkMetadata(v, name, out);
        }
        out.nasSteps += static_cast<unsigned>(snapped.size());
        batch.volumes = snapped;
    }
    keepRecords();
    checkSecrets(out);
    // snapsOnly: after snap, only unexpected file-system snapshots are judged, besides
    // checkOutside.
    checkLeft("after snap", true, out);
}

// ---- the life after snap ----

void EnduranceNas::runStep(const LifeStep& step, JobOutcome& out) {
    // The removal happens on the array model directly, before this step's faults are drawn, so the
    // step runs against the changed array.
    removeBehindThePlugin(step);
    drawFaults(step);
    std::vector<std::pair<size_t, std::vector<size_t>>> failed;  // batch, volumes
    for (size_t b = 0; b < m_batches.size(); ++b) {
        const std::vector<size_t> f = callStep(step, m_batches[b], out);
        if (!f.empty()) {
            failed.emplace_back(b, f);
        }
        // Without faults, any volume the step did not complete is a failure on its own.
        if (!m_setting.faults) {
            for (size_t v : f) {
                out.failures.push_back(who(v) + ": " + step.name + " without faults ended in " +
                                       std::to_string(m_volumes[v].host->status()));
            }
        }
    }
    // Only map, unmap and delete repeat. The repeat takes the same batch's failed volumes, on the
    // same array.
    if (step.repeat && !failed.empty()) {
        // What a failed step left, the same step without faults completes.
        clearFaults();
        for (const auto& [b, volumes] : failed) {
            out.nasRepeated += static_cast<unsigned>(volumes.size());
            Batch again{m_batches[b].array, volumes};
            for (size_t v : callStep(step, again, out)) {
                // A volume whose snapshot someone else removed may still fail the repeat, and that
                // is excused.
                if (!m_removed.count({m_volumes[v].array, m_volumes[v].snapshot})) {
                    out.failures.push_back(who(v) + ": " + step.name + " repeated without faults ended in " +
                                           std::to_string(m_volumes[v].host->status()));
                }
            }
        }
    }
    // These checks run after any repeat, so they judge the final state of the step.
    for (const Batch& batch : m_batches) {
        if (is(step, "unmap")) {
            checkUnmapped(batch, out);
        }
        // Every volume of the batch leaves m_live after delete, whether or not it completed, so no
        // later fault targets it.
        if (is(step, "delete")) {
            for (size_t v : batch.volumes) {
                m_live.erase(v);
            }
        }
    }
    // After every step, each array must still hold what others put there.
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        checkOutside(a, std::string("after ") + step.name, out);
    }
}

// Runs the step on the batch's volumes and checks them; the volumes it did not complete.
std::vector<size_t> EnduranceNas::callStep(const LifeStep& step, const Batch& batch, JobOutcome& out) {
    // Batches emptied by prepare or snap drop out without counting as failed.
    if (batch.volumes.empty()) {
        return {};
    }
    // Flushes the previous call's log lines before m_step changes, so each line is filed under the
    // step that wrote it.
    keepRecords();
    m_step = std::string("nas-") + step.name;
    std::vector<TAVSO::SnapInfo*> call;
    std::vector<int> before;
    for (size_t v : batch.volumes) {
        call.push_back(m_volumes[v].host.get());
        // The status before the call lets checkVolume tell an unchanged status from a new one.
        // Revert expects every volume but the first to keep it.
        before.push_back(m_volumes[v].host->status());
    }
    const int result = step.op(call.data(), static_cast<short>(call.size()), &m_bed.os);
    checkSecrets(out);
    std::vector<size_t> failed;
    for (size_t i = 0; i < batch.volumes.size(); ++i) {
        const size_t v = batch.volumes[i];
        FakeVolume& volume = *m_volumes[v].host;
        if (is(step, "revert")) {
            // Refused whole: the first volume says so (with 62003 and why), the others keep their
            // status.
            const int expect = i == 0 ? 23 : before[i];
            const std::vector<ErrorReport> errors =
                i == 0 ? std::vector<ErrorReport>{{62003,
                                                   "Snap Revert operation is not supported for NDMP DRV, UNC "
                                                   "Paths and NFS Exports."}}
                       : std::vector<ErrorReport>{};
            if (volume.status() != expect || volume.errors() != errors) {
                out.failures.push_back(who(v) + " after revert: status " + std::to_string(volume.status()) +
                                       (volume.errors().empty() ? "" : " error " + volume.errors()[0].text));
            }
            continue;
        }
        checkVolume(step, v, before[i], out);
        // A step with done 0 never fails a volume here, so it is never repeated; its volumes are
        // only checked and counted.
        if (step.done && volume.status() != step.done) {
            failed.push_back(v);
        } else {
            ++out.nasSteps;
        }
    }
    const bool all = failed.empty();
    // Revert must always return 1. A step with a done status must return 0 exactly when every
    // volume completed; for example, one failed volume out of 3 needs a nonzero result. Steps
    // without a done status do not have their result checked.
    if (is(step, "revert") ? result != 1 : step.done && (result == 0) != all) {
        out.failures.push_back("job " + std::to_string(m_setting.job) + " NAS " + step.name + " returned " +
                               std::to_string(result) + " with " + std::to_string(failed.size()) + "/" +
                               std::to_string(batch.volumes.size()) + " failed");
    }
    return failed;
}

// ---- faults ----

void EnduranceNas::clearFaults() {
    // Each array has three fault sources: the CLI plan, the model's own races and the REST faults.
    // All three are reset here.
    for (auto& array : m_bed.arrays) {
        array->sim->setFaultPlan({});
        array->sim->setModelFaults({});
        array->rest->clearFaults();
    }
}

void EnduranceNas::drawFaults(const LifeStep& step) {
    // Faults are cleared first so a step without faults drawn never inherits the previous step's.
    clearFaults();
    if (!m_setting.faults) {
        return;
    }
    Draw draw(m_rng);
    const bool prepare = is(step, "prepare");
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        std::string text;
        if (draw.chance(50)) {
            array.sim->setFaultPlan(drawCliPlan(draw, step.cliPatterns, !prepare, text));
        }
        std::vector<tavso::sim::RestFault> rest;
        if (draw.chance(50)) {
            drawRestFaults(draw, *array.rest, step.restPrefixes, kRestCodes, !prepare, text, &rest);
        }
        // The ledger gets the CLI and REST faults only. Session expiry and model faults appear
        // just in the plan text.
        m_left.recordFaults(a, {std::string("nas-") + step.name, array.sim->faults().get(), rest});
        if (draw.chance(10)) {
            array.rest->expireSessions();
            text += " sessions-expired";
        }
        drawModelFaults(step, draw, a, text);
        // Appends to the array's running plan line, e.g. " nas-map: none" when nothing was drawn.
        m_plans[a] += std::string(" nas-") + step.name + ":" + (text.empty() ? std::string(" none") : text);
    }
}

// The array's own races: a snapshot it refuses, a permission someone else adds first, a share
// someone else deletes first.
void EnduranceNas::drawModelFaults(const LifeStep& step, Draw& draw, size_t a, std::string& text) {
    tavso::sim::ModelFaults model;
    for (size_t v = 0; v < m_volumes.size(); ++v) {
        const Volume& volume = m_volumes[v];
        if (volume.array != a) {
            continue;
        }
        // The failure is keyed by file system, so every snapshot of it fails. Two volumes on one
        // file system may draw it twice with the same effect.
        if (is(step, "snap") && draw.chance(10)) {
            model.fsSnapshotFailures[volume.fsId] = "The file system is faulty.";
            text += " fs-" + std::to_string(volume.fsId) + "-fails";
        }
        // Vanishing shares are drawn only for volumes whose snapshot is live.
        if (!m_live.count(v)) {
            continue;
        }
        if ((is(step, "unmap") || is(step, "delete")) && draw.chance(15)) {
            const std::string name =
                volume.type == kCifs ? shareName(v) : "/TAV_NFSSHARE_" + std::to_string(volume.fsId);
            model.vanishingShares.insert(name);
            text += " vanishing-share=" + name;
        }
    }
    // At most one taken address per array for each map. Recording it in m_outside[a].taken excuses
    // that address's permissions in checkUnmapped and checkLeft.
    if (is(step, "map") && draw.chance(15)) {
        const std::string address = draw.chance(50) ? kHere : kHereToo;
        model.takenPermissions.insert(address);
        m_outside[a].taken.insert(address);
        text += " taken-permission=" + address;
    }
    m_bed.arrays[a]->sim->setModelFaults(model);
}

// Between two steps an administrator removes what the job relies on or made: a user's export
// before map, a share or permission mapping made before unmap, a snapshot before reconcile or
// delete.
void EnduranceNas::removeBehindThePlugin(const LifeStep& step) {
    // Runs only with faults and at least one live volume, and then only 20% of the time. Only the
    // chosen volume's array is touched.
    if (!m_setting.faults || m_live.empty()) {
        return;
    }
    Draw draw(m_rng);
    if (!draw.chance(20)) {
        return;
    }
    std::vector<size_t> live(m_live.begin(), m_live.end());
    const size_t v = live[draw.below(static_cast<unsigned>(live.size()))];
    const Volume& volume = m_volumes[v];
    const size_t a = volume.array;
    Outside& outside = m_outside[a];
    std::string what;
    m_bed.arrays[a]->model().with([&](tavso::sim::ArrayState& s) {
        // Before map, the first export of the volume's file system goes, together with its
        // permissions. They are dropped from outside too, so checkOutside does not report them as
        // gone.
        if (is(step, "map") && volume.type == kNfs) {
            for (auto it = s.nfsShares.begin(); it != s.nfsShares.end(); ++it) {
                if (it->second.fsId == volume.fsId) {
                    what = "export " + it->second.localPath;
                    const uint32_t id = it->first;
                    s.nfsShares.erase(it);
                    outside.nfsShares.erase(id);
                    for (auto p = s.nfsPermissions.begin(); p != s.nfsPermissions.end();) {
                        if (p->second.shareId != id) {
                            ++p;
                            continue;
                        }
                        outside.nfsPermissions.erase(p->first);
                        p = s.nfsPermissions.erase(p);
                    }
                    return;
                }
            }
        }
        // Before unmap, the share made for a CIFS volume's snapshot goes with its permissions. It
        // was never outside, so nothing there changes.
        if (is(step, "unmap") && volume.type == kCifs) {
            for (auto it = s.cifsShares.begin(); it != s.cifsShares.end(); ++it) {
                if (it->second.name == shareName(v)) {
                    what = "share " + it->second.name;
                    const uint32_t id = it->first;
                    s.cifsShares.erase(it);
                    for (auto p = s.cifsPermissions.begin(); p != s.cifsPermissions.end();) {
                        p = p->second.shareId == id ? s.cifsPermissions.erase(p) : std::next(p);
                    }
                    return;
                }
            }
        }
        // Before unmap, the first kHere permission not recorded as outside goes, i.e. one mapping
        // made or one taken first.
        if (is(step, "unmap") && volume.type == kNfs) {
            for (auto it = s.nfsPermissions.begin(); it != s.nfsPermissions.end(); ++it) {
                if (!outside.nfsPermissions.count(it->first) && it->second.accessName == kHere) {
                    what = "permission " + it->second.accessName;
                    s.nfsPermissions.erase(it);
                    return;
                }
            }
        }
        // erase returns the count removed. m_removed then excuses this snapshot in the repeat and
        // metadata checks.
        if ((is(step, "reconcile") || is(step, "delete")) && s.fsSnapshots.erase(volume.snapshot)) {
            what = "fs snapshot " + volume.snapshot;
            m_removed.insert({a, volume.snapshot});
        }
    });
    // The removal, if any, is appended to the array's plan line.
    m_plans[a] += what.empty() ? "" : " (" + what + " removed before nas-" + step.name + ")";
}

// ---- checks ----

void EnduranceNas::checkVolume(const LifeStep& step, size_t v, int before, JobOutcome& out) {
    FakeVolume& volume = *m_volumes[v].host;
    const Volume& nas = m_volumes[v];
    const std::string name = who(v) + " after " + step.name;
    const int status = volume.status();
    // Done means the step's done status, or an unchanged status for steps without one. For
    // example, a map ending in 12 is done; an unmap moving from 12 to 15 is neither, but is
    // tolerated because 15 is listed.
    const bool done = status == (step.done ? step.done : before);
    // An unchanged status is always accepted. A new status must be done or listed.
    if (!done && status != before &&
        std::find(step.statuses.begin(), step.statuses.end(), status) == step.statuses.end()) {
        out.failures.push_back(name + ": status " + std::to_string(status));
    }
    checkErrors(volume, name, step.codes, out.failures);
    // A step that completed while reporting an error is a failure.
    if (step.done && done && !volume.errors().empty()) {
        out.failures.push_back(name + ": completed with error " + std::to_string(volume.errors()[0].code) +
                               " [" + volume.errors()[0].text + "]");
    }
    const tavso::sim::ArrayState s = m_bed.arrays[nas.array]->model().copy();
    const bool there = s.fsSnapshots.count(nas.snapshot) > 0;
    // Whichever step leaves a volume at 12, the array must show the mapping for it.
    if (status == 12) {
        checkMapped(v, name, s, out);
    }
    // Statuses 24 and 20 are accepted only if the file-system snapshot really is gone.
    if ((status == 24 || status == 20) && there) {
        out.failures.push_back(name + ": status " + std::to_string(status) + ", but file-system snapshot " +
                               nas.snapshot + " is on the array");
    }
    // Reconcile must report a vanished snapshot with 24 or 6.
    if (is(step, "reconcile") && !there && status != 24 && status != 6) {
        out.failures.push_back(name + ": file-system snapshot " + nas.snapshot + " is gone, status " +
                               std::to_string(status));
    }
    // A deleted CIFS volume's snapshot share must be gone as well.
    if (status == 20 && nas.type == kCifs && cifsShareNamed(s, shareName(v))) {
        out.failures.push_back(name + ": deleted, but share " + shareName(v) + " is still on the array");
    }
    // Metadata is not checked after delete.
    if (!is(step, "delete")) {
        checkMetadata(v, name, out);
    }
}

// The metadata names the volume's file system and the snapshot the array holds.
void EnduranceNas::checkMetadata(size_t v, const std::string& name, JobOutcome& out) {
    const Volume& nas = m_volumes[v];
    BedArray& array = *m_bed.arrays[nas.array];
    _MetaDataParams meta;
    const std::string text = nas.host->metadata(TAVSO::METADATA_SNAP).value_or("");
    if (!GetMetaDataParams(nullptr, text.c_str(), &meta)) {
        out.failures.push_back(name + ": metadata does not parse [" + text + "]");
        return;
    }
    // All four fields must match what setUp and snap recorded for the volume.
    if (meta.arrayId != array.serial || meta.sourceId != nas.fsId || meta.fsSnapType != nas.type ||
        meta.snapIdText != nas.snapshot) {
        out.failures.push_back(name + ": metadata names another source or snapshot [" + text + "]");
    }
    const auto snapshots = array.model().copy().fsSnapshots;
    auto s = snapshots.find(meta.snapIdText);
    // A snapshot someone else removed is excused. Otherwise the array must hold it with the
    // metadata's target name on the volume's file system.
    if (!m_removed.count({nas.array, nas.snapshot}) &&
        (s == snapshots.end() || s->second.name != meta.targetName || s->second.fsId != nas.fsId)) {
        out.failures.push_back(name + ": the array does not hold the file-system snapshot of [" + text + "]");
    }
}

// While mapped the mount host may reach the snapshot: every address of it holds a permission on
// an export of the file system, or the share made for it copies the original's permissions, none
// above read-only.
void EnduranceNas::checkMapped(size_t v, const std::string& name, const tavso::sim::ArrayState& s,
                               JobOutcome& out) {
    const Volume& nas = m_volumes[v];
    const std::string device = nas.host->snapDevice();
    if (nas.type == kNfs) {
        // Both mount-host addresses need a permission on some export of the file system, not
        // necessarily the same one.
        for (const char* address : {kHere, kHereToo}) {
            if (!nfsPermitted(s, nas.fsId, address)) {
                out.failures.push_back(name + ": mapped, but " + address + " has no permission on fs " +
                                       std::to_string(nas.fsId));
            }
        }
        // The device must reach the snapshot folder, e.g. ".snapshot/nas_nfs".
        if (device.find(".snapshot/" + nas.host->snapName) == std::string::npos) {
            out.failures.push_back(name + ": mapped to [" + device + "]");
        }
        return;
    }
    // The snapshot's share must exist under shareName and sit on the volume's file system.
    const tavso::sim::CifsShare* share = cifsShareNamed(s, shareName(v));
    if (!share || share->fsId != nas.fsId) {
        out.failures.push_back(name + ": mapped, but share " + shareName(v) + " is not on the array");
        return;
    }
    const auto copied = cifsPermissionsOf(s, share->id);
    // Nobody may write through the snapshot's share; a denial stays one.
    auto original = cifsPermissionsOf(s, nas.share);
    for (auto& [accessName, permission] : original) {
        // Every grant becomes Read Only except No Access. For example, {Everyone=Read Write,
        // bob=No Access} expects {Everyone=Read Only, bob=No Access}; All Control also becomes
        // Read Only.
        permission = permission == "No Access" ? permission : "Read Only";
    }
    if (copied != original) {
        out.failures.push_back(name + ": share " + shareName(v) + " grants " + listed(copied) +
                               ", the original " + listed(original));
    }
    // The device text carries doubled backslashes, e.g. TAV_3_9\\.snapshot\\nas_cifs.
    if (device.find(shareName(v) + "\\\\.snapshot\\\\" + nas.host->snapName) == std::string::npos) {
        out.failures.push_back(name + ": mapped to [" + device + "]");
    }
}

// Once every volume of a file system (NFS) or snapshot (CIFS) is withdrawn, what mapping made for
// it is gone: only the permissions and exports of others stay.
void EnduranceNas::checkUnmapped(const Batch& batch, JobOutcome& out) {
    const size_t a = batch.array;
    const tavso::sim::ArrayState s = m_bed.arrays[a]->model().copy();
    const Outside& outside = m_outside[a];
    for (size_t v : batch.volumes) {
        const Volume& nas = m_volumes[v];
        bool all = true;
        // Leftovers count only once every volume of the batch on the same file system (NFS) or
        // snapshot (CIFS) ended in 14. For example, with two NFS volumes on fs 3, one at 14 and
        // one at 15, an export that remains is not a failure.
        for (size_t w : batch.volumes) {
            const bool same =
                nas.type == kNfs ? m_volumes[w].fsId == nas.fsId : m_volumes[w].snapshot == nas.snapshot;
            all = all && (!same || m_volumes[w].host->status() == 14);
        }
        if (!all) {
            continue;
        }
        const std::string name = who(v) + " after unmap";
        if (nas.type == kCifs) {
            // What the plug-in said it left, by name, is excused.
            if (cifsShareNamed(s, shareName(v)) && !said(a, shareName(v))) {
                out.failures.push_back(name + ": share " + shareName(v) + " is still on the array");
            }
            continue;
        }
        for (const auto& [id, share] : s.nfsShares) {
            // An export counts as made by mapping when it was not recorded as outside. Its alias
            // serves as its name for said.
            if (share.fsId == nas.fsId && !outside.nfsShares.count(id) && !said(a, share.alias)) {
                out.failures.push_back(name + ": export " + share.alias + " made by mapping is still there");
            }
        }
        for (const auto& [id, p] : s.nfsPermissions) {
            auto share = s.nfsShares.find(p.shareId);
            // A permission is excused if it was outside, belongs to a taken address, or the
            // plug-in said it left it.
            if (share != s.nfsShares.end() && share->second.fsId == nas.fsId &&
                !outside.nfsPermissions.count(id) && !outside.taken.count(p.accessName) &&
                !said(a, p.accessName)) {
                out.failures.push_back(name + ": permission of " + p.accessName + " on fs " +
                                       std::to_string(nas.fsId) + " is still there");
            }
        }
    }
}

// What others put on the array is still there, unchanged.
void EnduranceNas::checkOutside(size_t a, const std::string& when, JobOutcome& out) {
    const tavso::sim::ArrayState s = m_bed.arrays[a]->model().copy();
    const Outside& o = m_outside[a];
    const std::string where = "array " + m_bed.arrays[a]->serial + " " + when;
    // Someone else's snapshots are checked by id only.
    for (const std::string& id : o.fsSnapshots) {
        if (!s.fsSnapshots.count(id)) {
            out.failures.push_back(where + ": someone else's file-system snapshot " + id + " is gone");
        }
    }
    // Each of someone else's objects is still there, as it was.
    auto kept = [&](const auto& before, const auto& now, const char* kind, auto nameOf, auto same) {
        for (const auto& [id, object] : before) {
            auto it = now.find(id);
            if (it == now.end() || !same(object, it->second)) {
                out.failures.push_back(where + ": someone else's " + kind + " " + nameOf(object) +
                                       " is gone or changed");
            }
        }
    };
    // Shares only need to exist. For permissions, the access type or permission must also be
    // unchanged.
    auto any = [](const auto&, const auto&) { return true; };
    kept(
        o.nfsShares, s.nfsShares, "export", [](const auto& x) { return x.localPath; }, any);
    kept(
        o.cifsShares, s.cifsShares, "share", [](const auto& x) { return x.name; }, any);
    kept(
        o.nfsPermissions, s.nfsPermissions, "NFS permission of", [](const auto& x) { return x.accessName; },
        [](const auto& x, const auto& y) { return x.accessType == y.accessType; });
    kept(
        o.cifsPermissions, s.cifsPermissions, "CIFS permission of",
        [](const auto& x) { return x.accessName; },
        [](const auto& x, const auto& y) { return x.permission == y.permission; });
}

// The arrays hold only what others put there, what a live volume names, or what the plug-in said it
// left.
void EnduranceNas::checkLeft(const std::string& when, bool snapsOnly, JobOutcome& out) {
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        const tavso::sim::ArrayState s = m_bed.arrays[a]->model().copy();
        const Outside& o = m_outside[a];
        const std::string where = "array " + m_bed.arrays[a]->serial + " " + when;
        // The snapshots of the live volumes on this array.
        std::set<std::string> named;
        for (size_t v : m_live) {
            if (m_volumes[v].array == a) {
                named.insert(m_volumes[v].snapshot);
            }
        }
        // m_left.account decides from what the plug-in logged whether a leftover is a failure. The
        // id is the name it looks for.
        auto judge = [&](const std::string& what, const std::string& id) {
            m_left.account(a, "array " + m_bed.arrays[a]->serial + " " + what, {id}, out);
        };
        for (const auto& [id, snap] : s.fsSnapshots) {
            // With snapsOnly set, live volumes' snapshots are allowed. At the end of the job it is
            // not set, so every snapshot that was not outside is judged.
            if (!o.fsSnapshots.count(id) && (!snapsOnly || !named.count(id))) {
                judge("file-system snapshot " + id, id);
            }
        }
        // Right after snap, only snapshots and someone else's objects are checked.
        if (snapsOnly) {
            checkOutside(a, when, out);
            continue;
        }
        for (const auto& [id, share] : s.nfsShares) {
            if (!o.nfsShares.count(id)) {
                judge("export " + share.alias + " of fs " + std::to_string(share.fsId), share.alias);
            }
        }
        for (const auto& [id, p] : s.nfsPermissions) {
            // Permissions of a taken address are excused, as in checkUnmapped.
            if (!o.nfsPermissions.count(id) && !o.taken.count(p.accessName)) {
                judge("NFS permission of " + p.accessName, p.accessName);
            }
        }
        for (const auto& [id, share] : s.cifsShares) {
            if (!o.cifsShares.count(id)) {
                judge("share " + share.name, share.name);
            }
        }
        for (const auto& [id, p] : s.cifsPermissions) {
            // Only permissions added on someone else's share still there are judged here. The
            // plug-in's own shares are judged by name above.
            if (!o.cifsPermissions.count(id) && s.cifsShares.count(p.shareId) &&
                o.cifsShares.count(p.shareId)) {
                judge("CIFS permission of " + p.accessName + " on someone else's share", p.accessName);
            }
        }
        checkOutside(a, when, out);
    }
}

// Scans every volume, not just the current batch: its log lines, error texts, metadata writes and
// device, for any configured password.
void EnduranceNas::checkSecrets(JobOutcome& out) {
    for (size_t v = 0; v < m_volumes.size(); ++v) {
        const FakeVolume& volume = *m_volumes[v].host;
        for (const auto& line : volume.logs()) {
            findSecrets(m_setting.passwords, who(v) + " log line", line.text, out.failures);
        }
        for (const auto& e : volume.errors()) {
            findSecrets(m_setting.passwords, who(v) + " error text", e.text, out.failures);
        }
        for (const auto& w : volume.metadataWrites()) {
            findSecrets(m_setting.passwords, who(v) + " metadata " + std::to_string(w.id), w.text,
                        out.failures);
        }
        findSecrets(m_setting.passwords, who(v) + " device", volume.snapDevice(), out.failures);
    }
}

// Each volume's records are cleared after copying, so every line is kept once and filed under the
// current m_step.
void EnduranceNas::keepRecords() {
    for (size_t v = 0; v < m_volumes.size(); ++v) {
        FakeVolume& volume = *m_volumes[v].host;
        for (const auto& line : volume.logs()) {
            m_kept[v].push_back("[" + std::to_string(line.level) + "] " + line.tag + ": " + line.message());
            m_left.keepLine(m_volumes[v].array, m_step, line.message());
        }
        volume.clearRecords();
    }
}

// ---- names ----

std::string EnduranceNas::who(size_t v) const {
    const Volume& nas = m_volumes[v];
    return "job " + std::to_string(m_setting.job) + " " + (nas.type == kNfs ? "NFS" : "CIFS") + " volume " +
           std::to_string(v) + " (array " + m_bed.arrays[nas.array]->serial + ", fs " +
           std::to_string(nas.fsId) + (nas.snapshot.empty() ? "" : ", snapshot " + nas.snapshot) + ")";
}

// For example, fs 7 with snapshot 12 gives TAV_7_12. It is used for the CIFS snapshot share and
// the vanishing-share fault.
std::string EnduranceNas::shareName(size_t v) const {
    const Volume& nas = m_volumes[v];
    return "TAV_" + std::to_string(nas.fsId) + "_" + nas.snapshot;
}

bool EnduranceNas::said(size_t a, const std::string& name) const {
    return m_left.said(a, name);
}

// The NAS part shares the job's bed, random stream, plans and ledger by reference, so its draws
// and records continue the job's own.
void EnduranceJob::runNas(JobOutcome& out) {
    EnduranceNas::Setting setting;
    setting.faults = m_shape.faults;
    setting.keepLogs = m_shape.keepLogs;
    setting.job = m_index;
    setting.passwords = m_passwords;
    EnduranceNas nas(m_bed, m_rng, setting, m_plans, m_left);
    nas.run(out);
}

}  // namespace tavso::test
