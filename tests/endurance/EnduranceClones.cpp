// Clone-engine arrays in the endurance job: their mode per seed, the synchronisation faults drawn
// for their clones, and the clone LUNs the job must not leave behind. Also the mount host's devices
// that turn up late or never, and the roll-back a clone volume cannot have.
#include <algorithm>
#include <filesystem>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/endurance/EnduranceDraw.h"
#include "tests/endurance/EnduranceJob.h"

namespace tavso::test {

namespace {

const char kRetiredPrefix[] = "TAV_DEL_";
const int kMapped = 9;
const int kDeviceFound = 12;
const int kNoDeviceError = 60509;
// The plug-in rescans at least this many times before it gives up on a device.
const int kLeastRescans = 5;

bool inAnyPair(const tavso::sim::ArrayState& s, uint32_t lun) {
    for (const auto& [id, pair] : s.clones) {
        for (const auto& secondary : pair.secondaries) {
            if (secondary.lunId == lun) {
                return true;
            }
        }
    }
    return false;
}

bool inAnyLunGroup(const tavso::sim::ArrayState& s, uint32_t lun) {
    for (const auto& [id, g] : s.lunGroups) {
        if (g.luns.count(lun)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void EnduranceJob::setCloneMode(uint64_t seed) {
    // The same for every job of a seed: the settings are the process's.
    m_fullClones = std::mt19937_64(seed ^ 0xc10e5eedull)() % 2 == 0;
    // A short job time-out, so that a synchronisation or roll-back that never ends ends the wait.
    m_bed.setSettings(std::string("HW_JOB_TIMEOUT_SECS=300\n") +
                      (m_fullClones ? "" : "HW_USE_INCREMENTAL_CLONE=1\n"));
}

void EnduranceJob::drawCloneFaults(Draw& draw, size_t a, tavso::sim::ModelFaults& model, std::string& text) {
    if (!m_info[a].clone) {
        return;
    }
    if (draw.chance(30)) {
        // The plug-in waits 20 polls at creation (with the job time-out above) and at completion.
        model.cloneSyncShows = static_cast<int>(draw.between(2, 30));
        text += " clone-sync-shows=" + std::to_string(model.cloneSyncShows);
    }
    if (draw.chance(8)) {
        model.cloneSyncFault = true;
        text += " clone-sync-fault";
    }
    if (draw.chance(8)) {
        model.refuseCloneSplit = true;
        text += " refuse-clone-split";
    }
    if (draw.chance(15)) {
        // The plug-in looks 60 times for a new LUN to come online.
        model.lunOnlineShows = static_cast<int>(draw.between(1, 70));
        text += " lun-online-shows=" + std::to_string(model.lunOnlineShows);
    }
}

void EnduranceJob::checkCloneLuns(const std::string& when, JobOutcome& out) {
    const bool atEnd = when != "after snap";
    for (size_t a = 0; a < m_bed.arrays.size(); ++a) {
        BedArray& array = *m_bed.arrays[a];
        std::set<uint32_t> named;  // clone LUNs the volumes' metadata names
        for (size_t v = 0; v < m_bed.volumes.size(); ++v) {
            if (m_arrayOf[v] != a) {
                continue;
            }
            _MetaDataParams meta;
            const std::string text = m_bed.volumes[v]->metadata(TAVSO::METADATA_SNAP).value_or("");
            if (GetMetaDataParams(m_bed.volumes[v].get(), text.c_str(), &meta)) {
                named.insert(meta.snapId);
            }
        }
        const tavso::sim::ArrayState s = array.model().copy();
        for (const auto& [id, lun] : s.luns) {
            if (m_before[a].luns.count(id) || (!atEnd && named.count(id))) {
                continue;
            }
            // An incremental clone is kept in its pair for the next job, presented to no host.
            const bool retired = !m_fullClones && lun.name.rfind(kRetiredPrefix, 0) == 0 && inAnyPair(s, id);
            if (retired && !inAnyLunGroup(s, id)) {
                continue;
            }
            if (retired) {
                // A clone that cannot leave its LUN groups is not retired: its delete fails.
                out.failures.push_back("array " + array.serial + " LUN " + std::to_string(id) + " " +
                                       lun.name + " retired " + when + " while still in a LUN group");
                continue;
            }
            // "Clone LUN [12] (clone_3) is left ...", "Clone LUN (clone_3) may be left ..."
            const std::string bracketed = "lone LUN [" + std::to_string(id) + "]";
            accountLeft(a, "clone LUN " + std::to_string(id) + " " + lun.name,
                        {bracketed, "Clone LUN (" + lun.name + ")"}, out);
        }
    }
}

void EnduranceJob::drawLateDevices(Draw& draw, const std::vector<size_t>& volumes, std::string& text) {
    m_late.clear();
    m_host->clearLateDevices();
    if (!m_shape.faults) {
        return;
    }
    std::set<std::pair<size_t, uint32_t>> delayed;  // volumes sharing an object share its device
    for (size_t v : volumes) {
        if (!draw.chance(12) || !delayed.insert({m_arrayOf[v], snapOf(v)}).second) {
            continue;
        }
        const int rescans = draw.chance(40) ? -1 : static_cast<int>(draw.between(1, kLeastRescans));
        m_late[v] = rescans;
        m_host->delayDevice(m_bed.arrays[m_arrayOf[v]]->serial, snapOf(v), rescans);
        text += " v" + std::to_string(v) + "-device-" +
                (rescans < 0 ? "never" : "after-" + std::to_string(rescans));
    }
}

// A device within the plug-in's rescans is found; one that never turns up leaves the volume
// presented (status 9) without a device.
void EnduranceJob::checkLateDevice(size_t v, JobOutcome& out) {
    auto late = m_late.find(v);
    if (late == m_late.end()) {
        return;
    }
    const int status = m_bed.volumes[v]->status();
    const std::string who = volumeName(v) + " after map";
    if (late->second > 0 && status == kMapped) {
        out.failures.push_back(who + ": gave up on a device that turned up within " +
                               std::to_string(late->second) + " rescans");
    }
    if (late->second < 0 && status == kDeviceFound) {
        out.failures.push_back(who + ": found a device the host never showed");
    }
    out.lateDevices += late->second > 0 && status == kDeviceFound ? 1 : 0;
    out.absentDevices += late->second < 0 && status == kMapped ? 1 : 0;
}

// The call's own verdict on its devices: no device found at all for what it presented is said on
// the first volume.
void checkNoDeviceFound(const std::vector<FakeVolume*>& batch, const std::string& who,
                        std::vector<std::string>& failures) {
    bool found = false, presented = false;
    for (FakeVolume* v : batch) {
        found = found || v->status() == kDeviceFound;
        presented = presented || v->status() == kMapped;
    }
    if (found || !presented) {
        return;
    }
    const auto& errors = batch.front()->errors();
    const bool said = std::any_of(errors.begin(), errors.end(),
                                  [](const ErrorReport& e) { return e.code == kNoDeviceError; });
    if (!said) {
        failures.push_back(who + ": no device found, yet the first volume was not told " +
                           std::to_string(kNoDeviceError));
    }
}

// A clone volume cannot be rolled back: the call refuses at the first one, on the first volume,
// and leaves every volume as it was.
void EnduranceJob::runCloneRevert(const LifeStep&, const std::vector<size_t>& volumes, JobOutcome& out) {
    if (volumes.empty()) {
        return;
    }
    clearFaults();
    keepRecords();
    std::vector<int> before;
    std::vector<TAVSO::SnapInfo*> batch;
    for (size_t v : volumes) {
        before.push_back(m_bed.volumes[v]->status());
        batch.push_back(m_bed.volumes[v].get());
    }
    const int result = tavso_revertSnaps(batch.data(), static_cast<short>(batch.size()), m_host.get());
    const std::string who = volumeName(volumes[0]) + " after revert of clone volumes";
    if (result != 1) {
        out.failures.push_back(who + ": result " + std::to_string(result));
    }
    const std::vector<ErrorReport> refusal = {{62003, "Revert of Clonned volume is not supported"}};
    for (size_t i = 0; i < volumes.size(); ++i) {
        const FakeVolume& volume = *m_bed.volumes[volumes[i]];
        if (volume.errors() != (i == 0 ? refusal : std::vector<ErrorReport>{})) {
            out.failures.push_back(volumeName(volumes[i]) + " after revert of clone volumes: " +
                                   std::to_string(volume.errors().size()) + " errors, the first " +
                                   (volume.errors().empty() ? std::string("none") : volume.errors()[0].text));
        }
        if (volume.status() != before[i]) {
            out.failures.push_back(volumeName(volumes[i]) + " after revert of clone volumes: status " +
                                   std::to_string(volume.status()));
        }
    }
}

void EnduranceJob::checkCloneAfterSnap(size_t v, const _MetaDataParams& meta, JobOutcome& out) {
    const std::string who = volumeName(v) + " after snap";
    const tavso::sim::ArrayState s = m_bed.arrays[m_arrayOf[v]]->model().copy();
    auto lun = s.luns.find(meta.snapId);
    if (lun == s.luns.end() || lun->second.name != meta.targetName) {
        out.failures.push_back(who + ": clone LUN " + std::to_string(meta.snapId) + " (" + meta.targetName +
                               ") is not on the array");
        return;
    }
    // A full clone leaves its pair when it is completed; an incremental one stays for the next job.
    if (inAnyPair(s, meta.snapId) == m_fullClones || meta.fullClone != m_fullClones) {
        out.failures.push_back(who + ": clone LUN " + std::to_string(meta.snapId) + " is " +
                               (inAnyPair(s, meta.snapId) ? "" : "not ") + "in a clone pair, metadata " +
                               (meta.fullClone ? "full" : "incremental"));
    }
}

// A roll-back whose progress stopped: the wait ends in a time-out, and the LUN is not said to be
// reverted.
void EnduranceJob::checkStalled(size_t v, JobOutcome& out) {
    auto stalled = m_stalled.find(m_arrayOf[v]);
    if (stalled == m_stalled.end()) {
        return;
    }
    const FakeVolume& volume = *m_bed.volumes[v];
    const std::string who = volumeName(v) + " after a stalled roll-back";
    const tavso::sim::ArrayState s = m_bed.arrays[m_arrayOf[v]]->model().copy();
    if (volume.status() == 22 ||
        s.luns.at(m_bed.luns[v]).rolledBackTo == std::optional<uint32_t>(snapOf(v))) {
        out.failures.push_back(who + ": status " + std::to_string(volume.status()) +
                               ", the LUN rolled back to " +
                               std::to_string(s.luns.at(m_bed.luns[v]).rolledBackTo.value_or(0)));
    }
    const auto& errors = volume.errors();
    const bool timedOut = volume.status() == 23 && !errors.empty() && errors.back().code == 60513;
    // Alone on its array, the stall is what ends the revert.
    if (stalled->second && !timedOut && !removed(v)) {
        out.failures.push_back(who + ": status " + std::to_string(volume.status()) + " with " +
                               (errors.empty() ? std::string("no error") : errors.back().text));
    }
    out.stalled += timedOut ? 1 : 0;
}

}  // namespace tavso::test
