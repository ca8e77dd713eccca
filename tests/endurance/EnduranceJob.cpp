/*
 * Runs one endurance job against a test bed of simulated arrays, from building the arrays and
 * volumes to checking what prepare and snap left behind. The constructor seeds a per-job
 * generator, which feeds every later draw through short-lived Draw objects, so a seed and index
 * replay the same arrays, volumes and faults. run() draws faults before prepare and again before
 * snap, calls the plug-in's entry points, then checks each volume's status, errors, metadata and
 * transport against the arrays' model. m_plans gathers one text line per array describing every
 * fault drawn, and is handed back with the outcome.
 */
#include "tests/endurance/EnduranceJob.h"

#include "tests/endurance/EnduranceDraw.h"

#include <algorithm>
#include <set>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"

namespace tavso::test {

namespace {

using tavso::test::BedArray;
using tavso::test::FakeVolume;

// Firmware strings the bed gives to CLI and REST arrays respectively; the choice is made per array
// in the constructor.
const char kCliFirmware[] = "V300R006C00";
const char kRestFirmware[] = "V500R007C10";
// Values of the volume's transport transient that checkPrepare accepts.
const char kTransportCli[] = "HUAWEI_CONNECT_CLI";
const char kTransportRest[] = "HUAWEI_CONNECT_REST";
// Volume statuses a clone volume ends snap with (completed or failed), and the code added to clone
// prepare's error table.
const int kCloneCompleted = 7;
const int kCloneFailed = 8;
const int kCloneError = 60001;

// Commands the plug-in sends in prepare and snap, as fault patterns.
const std::vector<std::string> kCliPatterns = {"",
                                               "^show system",
                                               "^show lun",
                                               "^create snapshot",
                                               "^show snapshot",
                                               "^change snapshot activate",
                                               "^delete snapshot",
                                               "^change cli"};
// REST requests of prepare and snap, as fault prefixes.
const std::vector<std::string> kRestPrefixes = {
    "", "GET /system", "GET /lun", "POST /snapshot", "POST /snapshot/activate", "DELETE /snapshot"};
// And those of the clone engine.
const std::vector<std::string> kCloneCliPatterns = {"",
                                                    "^show system",
                                                    "^show lun",
                                                    "^create lun",
                                                    "^add clone",
                                                    "^show clone",
                                                    "^change clone",
                                                    "^create clone",
                                                    "^remove clone",
                                                    "^delete lun",
                                                    "^change cli"};
// The empty prefix starts every request, so a fault drawn with it can hit any call to the array.
const std::vector<std::string> kCloneRestPrefixes = {
    "",           "GET /system", "GET /lun",
    "POST /lun",  "POST /clone", "PUT /clone/secondary_lun",
    "GET /clone", "DELETE /lun", "DELETE /clone/secondary_lun"};
// Without "the LUN / object does not exist": said of a clone LUN the job made, the plug-in rightly
// believes it and leaves the LUN alone.
const std::vector<int64_t> kCloneRestCodes = {-401, 1077949006, 50331651};
// Engine number given to the volume credentials of clone arrays; the other arrays get 39.
const int kCloneEngine = 40;
// One-line summary of a CLI fault for the plan text; zero or false fields are left out, e.g.
// pattern "^show lun" with delay 12 and times 2 gives "cli[^show lun] delay=12ms x2".
std::string describe(const tavso::sim::CliFault& f) {
    std::string d = "cli[" + f.pattern + "]";
    if (f.busy) {
        d += " busy=" + std::to_string(f.busy);
    }
    if (f.chunkSize) {
        d += " chunk=" + std::to_string(f.chunkSize) + "/" + std::to_string(f.chunkPauseMs) + "ms";
    }
    if (f.delayMs) {
        d += " delay=" + std::to_string(f.delayMs) + "ms";
    }
    d += f.dropBeforeReply ? " drop-before" : "";
    d += f.dropAfterReply ? " drop-after" : "";
    d += f.refuse ? " refused" : "";
    if (f.times) {
        d += " x" + std::to_string(f.times);
    }
    return d;
}

// The LUN's current name in the array model, or an empty string when the model has no such LUN, so
// checkPrepare reports the mismatch instead of failing on the lookup.
std::string lunName(BedArray& a, uint32_t lun) {
    return a.model().with([&](const tavso::sim::ArrayState& s) {
        auto it = s.luns.find(lun);
        return it == s.luns.end() ? std::string() : it->second.name;
    });
}

// True when any fragment appears in the volume's log; an empty list gives false.
bool loggedAny(const FakeVolume& v, std::initializer_list<const char*> fragments) {
    for (const char* f : fragments) {
        if (v.loggedContaining(f)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Draws one to three CLI rules, each of a single kind, and then, independently, session-wide
// faults; every part drawn is appended to `text` with a leading space.
tavso::sim::FaultPlan drawCliPlan(Draw& draw, const std::vector<std::string>& patterns, bool refusals,
                                  std::string& text) {
    tavso::sim::FaultPlan plan;
    const unsigned rules = draw.between(1, 3);
    for (unsigned r = 0; r < rules; ++r) {
        tavso::sim::CliFault f;
        f.pattern = draw.pick(patterns);
        // below(5) never reaches the default branch, so refused commands can only be drawn when
        // `refusals` is set.
        switch (draw.below(refusals ? 6 : 5)) {
            case 0:
                // Up to one more than the plug-in's attempts, so a command can stay busy for good.
                f.busy = static_cast<int>(draw.between(1, 6));
                break;
            case 1:
                // Replies cut into chunks of 1 to 48 with a pause of 0 to 2 ms between them, for
                // one to four commands.
                f.chunkSize = draw.between(1, 48);
                f.chunkPauseMs = draw.below(3);
                f.times = static_cast<int>(draw.between(1, 4));
                break;
            case 2:
                f.delayMs = draw.between(1, 40);
                f.times = static_cast<int>(draw.between(1, 3));
                break;
            case 3:
                f.dropBeforeReply = true;
                f.times = 1;
                break;
            case 4:
                f.dropAfterReply = true;
                f.times = 1;
                break;
            default:
                // A refusal carries the array's failure text and hits one or two commands.
                f.refuse = "The operation failed.";
                f.times = static_cast<int>(draw.between(1, 2));
                break;
        }
        text += " " + describe(f);
        plan.rules.push_back(f);
    }
    // Each of these three extras is an independent draw, so a plan may carry all of them or none.
    if (draw.chance(15)) {
        plan.exitAfterCommands = static_cast<int>(draw.between(2, 12));
        text += " exit-after=" + std::to_string(plan.exitAfterCommands);
    }
    if (draw.chance(15)) {
        plan.refuseLogins = static_cast<int>(draw.between(1, 3));
        text += " refuse-logins=" + std::to_string(plan.refuseLogins);
    }
    if (draw.chance(4)) {
        plan.tooManySessions = true;
        text += " too-many-sessions";
    }
    return plan;
}

// Draws zero to two REST faults (below(3)); each is added to the server as soon as it is made, so
// later faults on the same prefix come after earlier ones in the server's list.
void drawRestFaults(Draw& draw, tavso::sim::RestServer& rest, const std::vector<std::string>& prefixes,
                    const std::vector<int64_t>& codes, bool lostReplies, std::string& text,
                    std::vector<tavso::sim::RestFault>* drawn) {
    const unsigned n = draw.below(3);
    for (unsigned i = 0; i < n; ++i) {
        tavso::sim::RestFault f;
        f.prefix = draw.pick(prefixes);
        f.code = draw.pick(codes);
        // Arrays do answer errors without a description now and then.
        const bool bare = draw.chance(20);
        f.description = f.code == -401 ? "The user is not logged in or the session has expired."
                        : bare         ? ""
                                       : "Injected error " + std::to_string(f.code);
        f.times = static_cast<int>(draw.between(1, 3));
        // With `lostReplies` off the 25% draw is skipped entirely, so the flag changes every later
        // draw of the job.
        if (lostReplies && draw.chance(25)) {
            // The array did the work; only its answer is lost on the way.
            f.code = 0;
            f.description.clear();
            f.lostReply = true;
            f.times = 1;
        }
        // E.g. a prefix "GET /lun" with -401 twice adds " rest[GET /lun] -401 x2"; a lost reply
        // shows as "lost-reply x1".
        text += " rest[" + f.prefix + "] " + (f.lostReply ? "lost-reply" : std::to_string(f.code)) + " x" +
                std::to_string(f.times);
        if (drawn) {
            drawn->push_back(f);
        }
        rest.addFault(f);
    }
}

// Failure reports must follow the operation's table: a code of its own, and a reason.
void checkErrors(const FakeVolume& v, const std::string& who, const std::vector<int>& table,
                 std::vector<std::string>& failures) {
    // Each error is checked on its own, and one error may add two failures: an unknown code and an
    // empty text.
    for (const auto& e : v.errors()) {
        if (std::find(table.begin(), table.end(), e.code) == table.end()) {
            failures.push_back(who + ": error code " + std::to_string(e.code) + " outside the table [" +
                               e.text + "]");
        }
        if (e.text.empty()) {
            failures.push_back(who + ": error " + std::to_string(e.code) + " without a text");
        }
    }
}

// True when the volume ended with status `done`. Any other end must be `failed`, with an error of
// the table and a text (or no error at all where `mayLackCode`).
bool endedWell(const FakeVolume& v, const std::string& who, int done, int failed,
               std::initializer_list<int> table, bool mayLackCode, std::vector<std::string>& failures) {
    // Three outcomes: `done` is success with no further checks; a status other than `done` or
    // `failed` is one failure; `failed` is then checked for an error and its codes.
    const int status = v.status();
    if (status == done) {
        return true;
    }
    if (status != failed) {
        failures.push_back(who + ": status " + std::to_string(status));
        return false;
    }
    // With `mayLackCode` an empty error list passes; checkErrors still runs, and on no errors it
    // adds nothing.
    if (v.errors().empty() && !mayLackCode) {
        failures.push_back(who + ": failed without an error");
    }
    checkErrors(v, who, table, failures);
    return false;
}

// Adds one failure for each password found in `text`, quoting the whole text; empty passwords are
// skipped because find would match them in any text.
void findSecrets(const std::vector<std::string>& passwords, const std::string& where, const std::string& text,
                 std::vector<std::string>& failures) {
    for (const std::string& p : passwords) {
        if (!p.empty() && text.find(p) != std::string::npos) {
            failures.push_back(where + " holds a password: " + text);
        }
    }
}

// Seeds the job's generator with seed * 1000003 + index so jobs of one run differ, e.g. seed 7 and
// index 2 give 7000023; each job also gets its own address prefix, 127.0.1. for job 0.
EnduranceJob::EnduranceJob(uint64_t seed, unsigned index, const JobShape& shape, uint16_t cliPort,
                           uint16_t restPort)
    : m_rng(seed * 1000003ull + index), m_index(index), m_shape(shape), m_bed([&] {
          tavso::test::BedOptions o;
          o.installClock = false;
          o.installSettings = false;
          o.addressPrefix = "127.0." + std::to_string(index + 1) + ".";
          o.cliPort = cliPort;
          o.restPort = restPort;
          return o;
      }()) {
    Draw draw(m_rng);
    setCloneMode(seed);
    // The first volume of a call fixes the engine of the whole call, so a job's arrays share one.
    const bool cloneJob = shape.faults ? draw.chance(40) : index % 2 == 1;
    for (unsigned a = 0; a < shape.arrays; ++a) {
        char serial[32];
        // E.g. job 5, array 3 gives "2102351005EN00000003".
        snprintf(serial, sizeof serial, "2102351%03uEN%08u", index % 1000, a % 100000000);
        ArrayInfo info;
        // Without faults, odd-numbered arrays run REST firmware and even ones CLI, so a job with
        // two or more arrays has both.
        info.rest = shape.faults ? draw.chance(50) : a % 2 == 1;
        info.clone = cloneJob;
        // Distinctive per array, so that a leak names its source.
        info.password = "Pw" + std::to_string(seed % 100000) + "x" + std::to_string(index) + "y" +
                        std::to_string(a) + "!Secret";
        BedArray& array = m_bed.addArray(serial, info.rest ? kRestFirmware : kCliFirmware);
        // The array's own user gets the same password the bed hands the plug-in in access details
        // and volume credentials.
        array.model().addUser({"admin", info.password, "Super_admin", "", ""});
        m_bed.setAccessDetails(serial, array, 0, tavso::test::kArrayUser, info.password);
        m_bed.setVolumeCredentials(serial, array, tavso::test::kArrayUser, info.password,
                                   info.clone ? kCloneEngine : 39);
        m_passwords.push_back(info.password);
        m_info.push_back(info);
        // Starts the array's plan line, e.g. "<serial> REST incremental clones at <address>:";
        // drawFaults appends what each phase draws.
        m_plans.push_back(std::string(serial) + (info.rest ? " REST" : " CLI") +
                          (!info.clone    ? ""
                           : m_fullClones ? " full clones"
                                          : " incremental clones") +
                          " at " + array.address + ":");
    }
    // The volumes must exist before m_kept is sized to them and before the state is recorded.
    addVolumes();
    m_kept.resize(m_bed.volumes.size());
    m_left.resize(m_bed.arrays.size());
    recordBefore();
}

// Builds a list holding each array's index once per volume it gets, shuffled when faults are on so
// arrays interleave, e.g. counts 2 and 1 give {0,0,1}, possibly shuffled to {1,0,0}.
void EnduranceJob::addVolumes() {
    Draw draw(m_rng);
    std::vector<size_t> order;
    for (size_t a = 0; a < m_info.size(); ++a) {
        const unsigned n =
            m_shape.faults ? draw.between(1, m_shape.volumesPerArray) : m_shape.volumesPerArray;
        order.insert(order.end(), n, a);
    }
    if (m_shape.faults) {
        std::shuffle(order.begin(), order.end(), m_rng);
    }
    std::vector<std::vector<uint32_t>> lunsOf(m_info.size());
    for (size_t a : order) {
        BedArray& array = *m_bed.arrays[a];
        // A clone LUN is named after its volume alone; snapshots get a number after the name.
        const std::string snapName = m_info[a].clone ? "clone_" + std::to_string(m_arrayOf.size())
                                     : m_shape.faults && draw.chance(20) ? "nightly"
                                                                         : "job_snap";
        // Now and then a second volume on a LUN that has one already: both share one snapshot.
        if (m_shape.faults && !lunsOf[a].empty() && draw.chance(10)) {
            m_bed.addVolumeOn(array, lunsOf[a][draw.below(static_cast<unsigned>(lunsOf[a].size()))],
                              snapName);
        } else {
            m_bed.addVolume(array, "lun_" + std::to_string(m_bed.volumes.size()), snapName);
            // Takes the bed's last LUN as the one addVolume just made.
            lunsOf[a].push_back(m_bed.luns.back());
        }
        // m_arrayOf maps each volume index to its array index, in step with m_bed.volumes.
        m_arrayOf.push_back(a);
    }
}

// E.g. "job 2 volume 3 (array 2102351002EN00000001, LUN 17)".
std::string EnduranceJob::volumeName(size_t v) const {
    return "job " + std::to_string(m_index) + " volume " + std::to_string(v) + " (array " +
           m_bed.arrays[m_arrayOf[v]]->serial + ", LUN " + std::to_string(m_bed.luns[v]) + ")";
}

// Jobs without faults return before any draw, so their generator is only used by the constructor
// and addVolumes.
void EnduranceJob::drawFaults(bool snap) {
    if (!m_shape.faults) {
        return;
    }
    Draw draw(m_rng);
    // Per array: 60% a CLI plan, 50% REST faults, then model faults for the phase; the order of
    // the draws fixes the sequence for the seed.
    for (size_t a = 0; a < m_info.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        std::string text;
        std::vector<tavso::sim::RestFault> rest;
        // At prepare every array is asked for its firmware over the CLI, whatever it runs later;
        // a new plan for the snap starts its counters afresh.
        const bool clone = m_info[a].clone;
        if (draw.chance(60)) {
            array.sim->setFaultPlan(drawCliPlan(draw, clone ? kCloneCliPatterns : kCliPatterns, false, text));
        } else if (snap) {
            // At prepare there is no earlier plan to clear, so the else only matters for snap,
            // where prepare's rules would otherwise stay.
            array.sim->setFaultPlan({});
        }
        if (draw.chance(50)) {
            drawRestFaults(draw, *array.rest, clone ? kCloneRestPrefixes : kRestPrefixes,
                           clone ? kCloneRestCodes : kRestCodes, false, text, &rest);
        }
        // Only the REST faults drawn here are passed on; CLI and model faults are named only in
        // the plan text.
        recordFaults(a, snap ? "snap" : "prepare", rest);
        if (snap) {
            drawSnapModelFaults(draw, a, text);
        } else {
            // Clones are made at prepare already.
            tavso::sim::ModelFaults model;
            drawCloneFaults(draw, a, model, text);
            array.sim->setModelFaults(model);
        }
        // An array with nothing drawn gets " none" for the phase.
        m_plans[a] += (snap ? " snap:" : " prepare:") + (text.empty() ? std::string(" none") : text);
    }
}

// Draws session expiry, per-LUN snapshot failures, refused activation and clone faults, and
// installs them on the array as one model replacing any earlier one.
void EnduranceJob::drawSnapModelFaults(Draw& draw, size_t a, std::string& text) {
    BedArray& array = *m_bed.arrays[a];
    if (draw.chance(15)) {
        // A pause long enough for the array to forget every session.
        array.rest->expireSessions();
        text += " sessions-expired";
    }
    tavso::sim::ModelFaults model;
    for (size_t v = 0; v < m_arrayOf.size(); ++v) {
        // Each volume on the array draws on its own, so two volumes sharing a LUN write the same
        // key and it is named twice in the text.
        if (m_arrayOf[v] == a && draw.chance(8)) {
            model.snapshotFailures[m_bed.luns[v]] = "The LUN is faulty.";
            text += " lun-" + std::to_string(m_bed.luns[v]) + "-fails";
        }
    }
    if (draw.chance(10)) {
        model.refuseActivation = true;
        text += " refuse-activation";
    }
    drawCloneFaults(draw, a, model, text);
    array.sim->setModelFaults(model);
}

// Prepares every volume, snaps only those prepared, checks the arrays and secrets, runs the life
// phase on the volumes that snapped, then the NAS phase.
JobOutcome EnduranceJob::run() {
    JobOutcome out;
    out.volumes = static_cast<unsigned>(m_bed.volumes.size());
    drawFaults(false);
    const int prepared = m_bed.prepare();
    checkPrepare(out);
    std::vector<size_t> ready;
    for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
        // Status 1 is the `done` status checkPrepare asks of prepare.
        if (m_bed.volumes[v]->status() == 1) {
            ready.push_back(v);
        }
    }
    out.prepared = static_cast<unsigned>(ready.size());
    // Expected return: 0 when all volumes prepared, 1 when none, 2 otherwise, e.g. 3 of 4 gives 2.
    const int expectPrepare = ready.size() == m_bed.volumes.size() ? 0 : ready.empty() ? 1 : 2;
    if (prepared != expectPrepare) {
        out.failures.push_back("job " + std::to_string(m_index) + ": prepare returned " +
                               std::to_string(prepared) + " with " + std::to_string(ready.size()) + "/" +
                               std::to_string(m_bed.volumes.size()) + " prepared");
    }
    if (!ready.empty()) {
        m_step = "snap";  // prepare leaves nothing on an array
        drawFaults(true);
        std::vector<TAVSO::SnapInfo*> batch;
        for (size_t v : ready) {
            batch.push_back(m_bed.volumes[v].get());
        }
        // The batch holds only prepared volumes, its size cast to short as the entry point takes
        // it.
        const int snapped = tavso_snapDevices(batch.data(), static_cast<short>(batch.size()), &m_bed.os);
        checkSnap(ready, out);
        // out.snapped is counted by checkSnap, so the expected code follows from the same
        // statuses, e.g. 2 of 3 gives 2.
        const int expectSnap = out.snapped == ready.size() ? 0 : out.snapped == 0 ? 1 : 2;
        if (snapped != expectSnap) {
            out.failures.push_back("job " + std::to_string(m_index) + ": snap returned " +
                                   std::to_string(snapped) + " with " + std::to_string(out.snapped) + "/" +
                                   std::to_string(ready.size()) + " snapped");
        }
    }
    checkSecrets(out);
    checkArrays(out);
    checkCloneLuns("after snap", out);
    std::vector<size_t> snapped;
    for (size_t v : ready) {
        // The same statuses checkSnap counts as done, so this list matches out.snapped.
        if (m_bed.volumes[v]->status() == (isClone(v) ? kCloneCompleted : 5)) {
            snapped.push_back(v);
        }
    }
    if (!snapped.empty()) {
        runLife(snapped, out);
    }
    runNas(out);
    // A job without faults must prepare and snap every volume.
    if (!m_shape.faults && (out.prepared != out.volumes || out.snapped != out.volumes)) {
        out.failures.push_back("job " + std::to_string(m_index) + ": without faults only " +
                               std::to_string(out.prepared) + " prepared and " + std::to_string(out.snapped) +
                               " snapped of " + std::to_string(out.volumes));
    }
    out.faultPlans = m_plans;
    // Logs are gathered only when something failed or keepLogs asks for them: the lines m_kept
    // saved for each volume first, then its current log.
    if (!out.failures.empty() || m_shape.keepLogs) {
        for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
            for (const auto& line : m_kept[v]) {
                out.logs.push_back("v" + std::to_string(v) + " " + line);
            }
            for (const auto& line : m_bed.volumes[v]->logs()) {
                out.logs.push_back("v" + std::to_string(v) + " [" + std::to_string(line.level) + "] " +
                                   line.tag + ": " + line.message());
            }
        }
    }
    return out;
}

// Each volume must end prepared or failed with a prepare code; a prepared one must also report no
// error, carry metadata naming its own array, LUN id and LUN name, and for snapshots no snapshot
// id yet.
void EnduranceJob::checkPrepare(JobOutcome& out) {
    for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
        FakeVolume& volume = *m_bed.volumes[v];
        BedArray& array = *m_bed.arrays[m_arrayOf[v]];
        const std::string who = volumeName(v) + " after prepare";
        // No code of prepare's own when the device or the array's parameters are unknown (the
        // parameter loader reports 62005 itself).
        const bool mayLackCode =
            loggedAny(volume, {"Failed to get Huawei Array name", "Failed to get Huawei Array Prameters"});
        const bool prepared =
            isClone(v) ? endedWell(volume, who, 1, 2, {62005, 62008, kCloneError}, mayLackCode, out.failures)
                       : endedWell(volume, who, 1, 2, {62005, 62008}, mayLackCode, out.failures);
        if (!prepared) {
            continue;
        }
        if (!volume.errors().empty()) {
            out.failures.push_back(who + ": prepared, yet an error was reported: " + volume.errors()[0].text);
        }
        _MetaDataParams meta;
        const std::string text = volume.metadata(TAVSO::METADATA_SNAP).value_or("");
        if (!GetMetaDataParams(&volume, text.c_str(), &meta)) {
            out.failures.push_back(who + ": metadata does not parse [" + text + "]");
            continue;
        }
        if (meta.arrayId != array.serial || meta.sourceId != m_bed.luns[v] ||
            meta.sourceName != lunName(array, m_bed.luns[v]) || (meta.snapId != 0 && !isClone(v))) {
            out.failures.push_back(who + ": metadata names another source [" + text + "]");
        }
        const std::string transport = volume.transient(TAVSO::TRANSIENT_TRANSPORT).value_or("");
        // A CLI array whose CLI could not be reached for the firmware check is driven over REST.
        if (transport != kTransportRest && (transport != kTransportCli || m_info[m_arrayOf[v]].rest)) {
            out.failures.push_back(who + ": transport [" + transport + "] for a " +
                                   (m_info[m_arrayOf[v]].rest ? "REST" : "CLI") + " array");
        }
    }
}

// Each prepared volume must end snapped or failed with 60001 or 62005; a snapped snapshot volume's
// metadata must name a snapshot that exists, carries the target name and source LUN, and is
// activated.
void EnduranceJob::checkSnap(const std::vector<size_t>& ready, JobOutcome& out) {
    for (size_t v : ready) {
        FakeVolume& volume = *m_bed.volumes[v];
        BedArray& array = *m_bed.arrays[m_arrayOf[v]];
        const std::string who = volumeName(v) + " after snap";
        if (!endedWell(volume, who, isClone(v) ? kCloneCompleted : 5, isClone(v) ? kCloneFailed : 6,
                       {60001, 62005}, false, out.failures)) {
            continue;
        }
        ++out.snapped;
        _MetaDataParams meta;
        const std::string text = volume.metadata(TAVSO::METADATA_SNAP).value_or("");
        if (!GetMetaDataParams(&volume, text.c_str(), &meta)) {
            out.failures.push_back(who + ": metadata does not parse [" + text + "]");
            continue;
        }
        if (meta.arrayId != array.serial || meta.sourceId != m_bed.luns[v]) {
            out.failures.push_back(who + ": metadata names another source [" + text + "]");
        }
        if (isClone(v)) {
            // Clone volumes are checked elsewhere and skip the snapshot lookup below.
            checkCloneAfterSnap(v, meta, out);
            continue;
        }
        // A copy of the snapshot map, so the lookup and the field reads below all see one state.
        const auto snapshots = array.model().copy().snapshots;
        auto s = snapshots.find(meta.snapId);
        if (s == snapshots.end()) {
            out.failures.push_back(who + ": snapshot " + std::to_string(meta.snapId) + " of [" + text +
                                   "] is not on the array");
            continue;
        }
        if (s->second.name != meta.targetName || s->second.sourceLunId != m_bed.luns[v] ||
            s->second.running != "Activated") {
            out.failures.push_back(who + ": snapshot " + std::to_string(meta.snapId) + " is " +
                                   s->second.name + " of LUN " + std::to_string(s->second.sourceLunId) +
                                   " (" + s->second.running + "), metadata [" + text + "]");
        }
    }
}

// Lists the snapshots named by volumes with status 5 and parsable metadata, then goes through
// every snapshot on every array: those not activated go to accountLeft, and activated ones no
// volume names only add a note, not a failure.
void EnduranceJob::checkArrays(JobOutcome& out) {
    keepRecords();
    std::set<std::pair<size_t, uint32_t>> owned;  // (array, snapshot) named by a snapped volume
    for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
        _MetaDataParams meta;
        const std::string text = m_bed.volumes[v]->metadata(TAVSO::METADATA_SNAP).value_or("");
        // Clone volumes end with status 7, so they never enter the set.
        if (m_bed.volumes[v]->status() == 5 &&
            GetMetaDataParams(m_bed.volumes[v].get(), text.c_str(), &meta)) {
            owned.insert({m_arrayOf[v], meta.snapId});
        }
    }
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        for (const auto& [id, s] : array.model().copy().snapshots) {
            if (s.running != "Activated") {
                accountLeft(a, "snapshot " + std::to_string(id) + " " + s.name, snapshotNames(id, s.name),
                            out);
            } else if (!owned.count({a, id})) {
                out.notes.push_back("array " + array.serial + " snapshot " + std::to_string(id) + " " +
                                    s.name + " of LUN " + std::to_string(s.sourceLunId) +
                                    ": activated, no volume names it");
            }
        }
    }
}

// Searches every volume's log lines, error texts and metadata writes for any array password of the
// job.
void EnduranceJob::checkSecrets(JobOutcome& out) {
    for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
        const FakeVolume& volume = *m_bed.volumes[v];
        const std::string who = volumeName(v);
        for (const auto& line : volume.logs()) {
            findSecrets(m_passwords, who + " log line", line.text, out.failures);
        }
        for (const auto& e : volume.errors()) {
            findSecrets(m_passwords, who + " error text", e.text, out.failures);
        }
        for (const auto& w : volume.metadataWrites()) {
            findSecrets(m_passwords, who + " metadata " + std::to_string(w.id), w.text, out.failures);
        }
    }
}

}  // namespace tavso::test
