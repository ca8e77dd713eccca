// Whole clone-engine jobs through the exported functions: prepare makes a clone LUN per volume,
// snap completes it, over the array's CLI or its REST interface. The tests look at the array's
// LUNs and clone pairs as well as at what the host was told.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/clone/HuaweiCloneJobs.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/snapjob/CloneBed.h"
#include "tests/support/CliFaults.h"

namespace {

using tavso::test::addCloneArray;
using tavso::test::AnyCloneManager;
using tavso::test::BedArray;
using tavso::test::cloneMetadata;
using tavso::test::clonePairs;
using tavso::test::cloneParams;
using tavso::test::ErrorReport;
using tavso::test::FakeVolume;
using tavso::test::kTransports;
using tavso::test::lunNamed;
using tavso::test::lunNames;
using tavso::test::SnapJobBed;
using tavso::test::sorted;
using tavso::test::Transport;

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string pairName(uint32_t lun) {
    return "TAV_Clone_" + std::to_string(lun);
}

// Whether the plug-in asked the array about LUN 0, which no clone of these tests ever is.
bool askedForLunZero(BedArray& a) {
    const auto cli = a.commandsStarting("show lun general lun_id=0");
    const auto rest = a.requests();
    return !cli.empty() || std::find(rest.begin(), rest.end(), "GET /lun/0") != rest.end();
}

// Whether a line holding `fragment` was logged under a tag holding `tag`.
bool loggedUnder(const FakeVolume& v, const std::string& tag, const std::string& fragment) {
    for (const tavso::test::LogLine& line : v.logs()) {
        if (line.tag.find(tag) != std::string::npos && line.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// How many LUNs the plug-in made on the array.
size_t lunsCreated(BedArray& a) {
    return a.commandsStarting("create lun ").size() + countOf(a.requests(), "POST /lun");
}

// Two volumes, full clones, serial or parallel: each gets a new clone LUN in a pair of its own,
// synchronised and split at prepare; the snap synchronises it once more and takes it out of the
// pair. Everything the clones need is on the array; nothing else is.
TEST(CloneJob, FullClonesOverEitherTransportSerialOrParallel) {
    for (const Transport& t : kTransports) {
        for (bool parallel : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (parallel ? " parallel" : " serial"));
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t, parallel ? "" : "HW_ENABLE_PARALLEL_SNAP_OPERATIONS=0\n");
            FakeVolume& va = bed.addVolume(a, "lun_a", "clone_a");
            FakeVolume& vb = bed.addVolume(a, "lun_b", "clone_b");
            const uint32_t la = bed.luns[0], lb = bed.luns[1];

            ASSERT_EQ(0, bed.prepare()) << va.logText();
            const uint32_t ca = lunNamed(a, "clone_a"), cb = lunNamed(a, "clone_b");
            ASSERT_NE(0u, ca);
            ASSERT_NE(0u, cb);
            if (!parallel) {
                EXPECT_LT(ca, cb) << "serial: one clone after the other, in the order of the volumes";
            }
            EXPECT_EQ(cloneMetadata(la, ca, "lun_a", "clone_a", true), va.metadata(1));
            EXPECT_EQ(cloneMetadata(lb, cb, "lun_b", "clone_b", true), vb.metadata(1));
            EXPECT_EQ(1, va.status());
            EXPECT_TRUE(va.errors().empty());
            EXPECT_TRUE(va.logged(std::string("Preparing HUAWEI-Clone ") +
                                  (parallel ? "Parallel" : "Serial") + " operations"));
            EXPECT_EQ((std::vector<std::string>{pairName(la) + " of lun_a: clone_a (Split)",
                                                pairName(lb) + " of lun_b: clone_b (Split)"}),
                      clonePairs(a));
            if (!t.rest) {
                const std::string add = "lun_id=" + std::to_string(ca) +
                                        " synchronization_rate=Middle initial_synchronization=yes";
                const auto adds = a.commandsStarting("add clone secondary_lun clone_id=");
                EXPECT_EQ(1, std::count_if(adds.begin(), adds.end(), [&](const std::string& c) {
                              return c.size() > add.size() &&
                                     c.compare(c.size() - add.size(), add.size(), add) == 0;
                          }));
                EXPECT_TRUE(a.requests().empty());
            } else {
                EXPECT_EQ(2u, countOf(a.requests(), "POST /clone/secondary_lun"));
                EXPECT_TRUE(a.commandsStarting("create lun").empty());
            }

            ASSERT_EQ(0, bed.snap()) << va.logText();
            EXPECT_EQ(7, va.status());
            EXPECT_EQ(7, vb.status());
            EXPECT_TRUE(vb.loggedContaining("Clone job completed successfully [src lun - " +
                                            std::to_string(lb) + "(lun_b)] [Full Clone] [ Dest Lun - " +
                                            std::to_string(cb) + "(clone_b)]"));
            EXPECT_EQ((std::vector<std::string>{pairName(la) + " of lun_a:", pairName(lb) + " of lun_b:"}),
                      clonePairs(a));
            EXPECT_EQ((std::vector<std::string>{"clone_a", "clone_b", "lun_a", "lun_b"}),
                      sorted(lunNames(a)));
            EXPECT_TRUE(a.snapshots().empty());
        }
    }
}

// Incremental clones stay in their pair. Once a backup expires its clone is retired (renamed
// "TAV_DEL_..."), and the next job of the same source synchronises that LUN again instead of copying
// the whole source to a new one.
TEST(CloneJob, IncrementalJobRunTwiceReusesTheRetiredClone) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        SnapJobBed bed;
        BedArray& a = addCloneArray(bed, t, "HW_USE_INCREMENTAL_CLONE=1\n");
        FakeVolume& v = bed.addVolume(a, "lun_a", "job1");
        const uint32_t lun = bed.luns[0];
        ASSERT_EQ(0, bed.prepare()) << v.logText();
        ASSERT_EQ(0, bed.snap()) << v.logText();
        const uint32_t clone = lunNamed(a, "job1");
        EXPECT_EQ(cloneMetadata(lun, clone, "lun_a", "job1", false), v.metadata(1));
        EXPECT_TRUE(v.loggedContaining("[Incremental Clone]"));
        EXPECT_EQ(std::vector<std::string>{pairName(lun) + " of lun_a: job1 (Split)"}, clonePairs(a));
        {
            AnyCloneManager manager(t.rest, cloneParams(a, false), bed.os);
            ASSERT_TRUE(manager.remove(clone, "job1", false)) << manager.error();
        }
        EXPECT_EQ(std::vector<std::string>{pairName(lun) + " of lun_a: TAV_DEL_job1 (Split)"}, clonePairs(a));

        v.snapName = "job2";
        ASSERT_EQ(0, bed.prepare()) << v.logText();
        ASSERT_EQ(0, bed.snap()) << v.logText();
        EXPECT_EQ(cloneMetadata(lun, clone, "lun_a", "job2", false), v.metadata(1));
        EXPECT_EQ(std::vector<std::string>{pairName(lun) + " of lun_a: job2 (Split)"}, clonePairs(a));
        EXPECT_EQ((std::vector<std::string>{"lun_a", "job2"}), lunNames(a));
        if (t.rest) {
            EXPECT_EQ(1u, countOf(a.requests(), "POST /lun"));
        } else {
            EXPECT_EQ(1u, a.commandsStarting("create lun ").size());
        }
    }
}

// How the synchronisation of a new clone ends: in time after several polls (15 s apart on the fake
// clock), or by the job time-out, a synchronisation fault or a refused split. A clone that failed
// is taken away with its pair; the volume's metadata still names the LUN the clone was to be.
TEST(CloneJob, SynchronisationOutcomes) {
    struct Case {
        const char* what;
        int syncShows;
        bool fault;
        bool refuseSplit;
        const char* settings;
        const char* cliError;  // empty: the clone is made
        const char* restError;
    } cases[] = {
        {"in time", 4, false, false, "", "", ""},
        {"time-out", 5, false, false, "HW_JOB_TIMEOUT_SECS=30\n",
         "[ERROR] Syncing clone failed Job-Timeout  [status - Synchronizing] ",
         "1:Job-Timeout  [status - 23]"},
        {"sync fault", 2, true, false, "", "[ERROR] Syncing clone failed Clone Failed [status - Fault] ",
         "1:Clone Failed [status - 34]"},
        {"split refused", 1, false, true, "",
         "[ERROR] Syncing clone failed [ERROR] Clone split failed [ERROR]Error: The clone split failed.\r\n"
         "Suggestion: Check the input and try again.\r\n",
         "1077949006:The clone split failed."},
    };
    for (const Case& c : cases) {
        for (const Transport& t : kTransports) {
            SCOPED_TRACE(std::string(c.what) + " " + t.name);
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t, c.settings);
            FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
            const uint32_t lun = bed.luns[0];
            tavso::sim::ModelFaults faults;
            faults.cloneSyncShows = c.syncShows;
            faults.cloneSyncFault = c.fault;
            faults.refuseCloneSplit = c.refuseSplit;
            a.sim->setModelFaults(faults);
            const std::string error = t.rest ? c.restError : c.cliError;
            const uint64_t sleptBefore = bed.clock.sleptMs();

            if (error.empty()) {
                ASSERT_EQ(0, bed.prepare()) << v.logText();
                EXPECT_EQ(1, v.status());
                for (const char* percent : {"25", "50", "75"}) {
                    const std::string line = std::string("Clone Job status - Synchronizing [") + percent +
                                             " Percent]" + (t.rest ? ". Wait for 15000 ms" : "");
                    EXPECT_TRUE(v.logged(line, 1)) << line;
                }
                EXPECT_GE(bed.clock.sleptMs() - sleptBefore, 45000u);
                EXPECT_EQ(std::vector<std::string>{pairName(lun) + " of lun_a: clone_a (Split)"},
                          clonePairs(a));
                continue;
            }
            EXPECT_EQ(1, bed.prepare());
            EXPECT_EQ(2, v.status());
            EXPECT_EQ((std::vector<ErrorReport>{{60001, error}}), v.errors());
            EXPECT_EQ(cloneMetadata(lun, lun + 1, "lun_a", "clone_a", true), v.metadata(1));
            EXPECT_EQ(std::vector<std::string>{"lun_a"}, lunNames(a));
            EXPECT_TRUE(clonePairs(a).empty());
        }
    }
}

// The pool and the kind of a new clone LUN come from the settings; a configured pool that does not
// exist fails the volume before any LUN is made.
TEST(CloneJob, PoolAndProvisioningOfANewCloneLun) {
    struct Case {
        const char* settings;
        bool inGold;  // else in the source's pool
        bool thin;
        const char* cliError;  // empty: made
        const char* restError;
    } cases[] = {
        {"", false, true, "", ""},
        {"HW_STORAGE_DEVICE_GROUP=gold\nHW_USE_DEVICES_ONLY_FROM_THIS_GROUP=1\nHW_PROVISIONING=2\n", true,
         false, "", ""},
        {"HW_STORAGE_DEVICE_GROUP=gold\nHW_PROVISIONING=1\n", false, true, "", ""},
        {"HW_STORAGE_DEVICE_GROUP=nopool\nHW_USE_DEVICES_ONLY_FROM_THIS_GROUP=1\n", false, false,
         "[ERROR]Storage-pool  Not found for Name nopool", "1077948996:No storage pool is named [nopool]"},
    };
    for (const Case& c : cases) {
        for (const Transport& t : kTransports) {
            SCOPED_TRACE(std::string(t.name) + " " + c.settings);
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t, c.settings);
            const uint32_t gold =
                a.model().addPool("gold", 1024 * tavso::sim::kSectorsPerGb, 1024 * tavso::sim::kSectorsPerGb);
            FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
            const std::string error = t.rest ? c.restError : c.cliError;
            if (!error.empty()) {
                EXPECT_EQ(1, bed.prepare());
                EXPECT_EQ((std::vector<ErrorReport>{{60001, error}}), v.errors());
                EXPECT_EQ(cloneMetadata(bed.luns[0], 0, "lun_a", "clone_a", true), v.metadata(1));
                EXPECT_EQ(std::vector<std::string>{"lun_a"}, lunNames(a));
                EXPECT_FALSE(askedForLunZero(a)) << "no LUN was made: there is none to take away";
                continue;
            }
            ASSERT_EQ(0, bed.prepare()) << v.logText();
            const tavso::sim::Lun clone = a.model().copy().luns.at(lunNamed(a, "clone_a"));
            const tavso::sim::Lun source = a.model().copy().luns.at(bed.luns[0]);
            EXPECT_EQ(c.inGold ? gold : source.poolId, clone.poolId);
            EXPECT_EQ(c.thin, clone.thin);
            EXPECT_EQ(source.capacity, clone.capacity);
            EXPECT_EQ(source.owner, clone.owner);
        }
    }
}

// A clone LUN is exactly as large as its source, also when the array shows the source's size
// rounded (1.5 TB as "1.500TB", 1500 GB as "1.465TB"): a smaller one could not hold the copy, and
// the array refuses to make it a secondary.
TEST(CloneJob, CloneLunHasTheExactSizeOfItsSource) {
    const uint64_t gb = tavso::sim::kSectorsPerGb;
    for (const Transport& t : kTransports) {
        for (uint64_t size : {1536 * gb, 1500 * gb}) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(size / gb) + " GB");
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t);
            FakeVolume& v = bed.addVolumeOn(a, a.model().addLun("lun_a", size), "clone_a");

            ASSERT_EQ(0, bed.prepare()) << v.logText();
            EXPECT_EQ(1, v.status());
            const uint32_t clone = lunNamed(a, "clone_a");
            ASSERT_NE(0u, clone);
            EXPECT_EQ(size, a.model().copy().luns.at(clone).capacity);
            EXPECT_EQ(std::vector<std::string>{pairName(bed.luns[0]) + " of lun_a: clone_a (Split)"},
                      clonePairs(a));
            if (!t.rest) {
                const auto creates = a.commandsStarting("create lun ");
                ASSERT_EQ(1u, creates.size());
                EXPECT_NE(std::string::npos,
                          creates[0].find(" capacity=" + std::to_string(size) + "sectors "))
                    << creates[0];
            }
        }
    }
}

// A source LUN in two clone pairs cannot say which pair its clone belongs to: refused, nothing made.
TEST(CloneJob, SourceInTwoPairsIsRefused) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        SnapJobBed bed;
        BedArray& a = addCloneArray(bed, t);
        FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
        a.model().createClone("pair_1", bed.luns[0]);
        a.model().createClone("pair_2", bed.luns[0]);
        EXPECT_EQ(1, bed.prepare());
        const std::string error =
            t.rest ? "1:Lun [" + std::to_string(bed.luns[0]) + "] has multiple clone and can not be used"
                   : "[ERROR] Lun has multiple clone and can not be used";
        EXPECT_EQ((std::vector<ErrorReport>{{60001, error}}), v.errors());
        EXPECT_EQ(std::vector<std::string>{"lun_a"}, lunNames(a));
        EXPECT_FALSE(askedForLunZero(a));
    }
}

// A clone worker that cannot log in to the array's CLI fails its volume and leaves the metadata as
// prepare wrote it: there is no clone to name.
TEST(CloneJob, CliLoginFailureOfTheCloneWorkerKeepsPrepareMetadata) {
    SnapJobBed bed;
    BedArray& a = addCloneArray(bed, kTransports[0]);
    FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
    tavso::sim::FaultPlan plan;
    tavso::sim::CliFault verifyPasses;
    verifyPasses.pattern = "^show user";
    verifyPasses.times = 2;  // the transport choice and the check of the array log in first
    tavso::sim::CliFault thenRefused;
    thenRefused.pattern = "^show user";
    thenRefused.canned = "Error: The user does not exist.\nSuggestion: Check the input and try again.";
    plan.rules = {verifyPasses, thenRefused};
    a.sim->setFaultPlan(plan);
    EXPECT_EQ(1, bed.prepare());
    EXPECT_EQ(2, v.status());
    ASSERT_EQ(1u, v.errors().size());
    EXPECT_EQ(60001, v.errors()[0].code);
    EXPECT_NE(std::string::npos, v.errors()[0].text.find("The user does not exist.")) << v.errors()[0].text;
    EXPECT_TRUE(v.loggedContaining("HUAWEI-RESULT [ERROR] Failed to connect Array ["));
    EXPECT_EQ(cloneMetadata(bed.luns[0], 0, "lun_a", "", false), v.metadata(1));
    EXPECT_EQ(std::vector<std::string>{"lun_a"}, lunNames(a));
}

// An array that cannot be reached at snap fails its own volumes, each with a word of why; the
// clones of another array are completed.
TEST(CloneJob, UnreachableArrayAtSnapFailsOnlyItsVolumes) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        SnapJobBed bed;
        BedArray& down = addCloneArray(bed, t, "", "2102351234ABCD000001");
        BedArray& up = addCloneArray(bed, t, "", "2102359876WXYZ000002");
        FakeVolume& lost = bed.addVolume(down, "d_a", "clone_d");
        FakeVolume& kept = bed.addVolume(up, "u_a", "clone_u");
        ASSERT_EQ(0, bed.prepare()) << lost.logText();
        down.sim->stop();
        EXPECT_EQ(2, bed.snap());
        EXPECT_EQ(8, lost.status());
        ASSERT_EQ(1u, lost.errors().size());
        EXPECT_EQ(60001, lost.errors()[0].code);
        if (t.rest) {
            EXPECT_EQ("Failed to connect to array", lost.errors()[0].text);
        }
        EXPECT_EQ(7, kept.status());
    }
}

// At prepare, an array whose REST clone manager cannot open its session fails its own volumes; the
// clones of the other arrays are made.
TEST(CloneJob, PrepareArrayWhoseRestManagerCannotConnectFailsOnlyItsVolumes) {
    SnapJobBed bed;
    BedArray& a = addCloneArray(bed, kTransports[1]);
    FakeVolume& made = bed.addVolume(a, "lun_a", "clone_a");
    FakeVolume lost;
    _HuaweiCliParams up = cloneParams(a, true);
    up.snapName = "clone_a";
    _HuaweiCliParams down = up;
    down.arrayId = "2102350000DEAD000009";
    down.hostName = "127.0.0.250";  // nothing answers there
    _MetaDataParams meta;
    meta.sourceId = bed.luns[0];
    meta.sourceName = "lun_a";
    meta.arrayId = down.arrayId;
    CloneCreations clones(&bed.os);
    clones.add(&lost, meta, down);
    meta.arrayId = up.arrayId;
    clones.add(&made, meta, up);
    clones.run(true, &lost);
    EXPECT_EQ(2, lost.status());
    EXPECT_EQ((std::vector<ErrorReport>{{60004, "Failed to connect to array"}}), lost.errors());
    EXPECT_EQ(1, made.status());
    EXPECT_NE(0u, lunNamed(a, "clone_a"));
}

}  // namespace

// A clone whose synchronisation faults at snap backs nothing up and is of no use to a later job:
// it is taken away, full or incremental (also when the array refuses its deletion for a moment);
// one the array will not delete is named in the log, under the completion, as left on the array.
TEST(CloneJob, CloneWhoseCompletionFaultsIsTakenAway) {
    for (const Transport& t : kTransports) {
        for (const char* settings : {"", "HW_USE_INCREMENTAL_CLONE=1\n"}) {
            for (int refusals : {0, 2, 3}) {
                SCOPED_TRACE(std::string(t.name) + (*settings ? " incremental" : " full") +
                             ", deletion refused " + std::to_string(refusals) + " times");
                SnapJobBed bed;
                BedArray& a = addCloneArray(bed, t, settings);
                FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
                ASSERT_EQ(0, bed.prepare()) << v.logText();
                tavso::sim::ModelFaults faults;
                faults.cloneSyncFault = true;
                a.sim->setModelFaults(faults);
                if (refusals) {
                    a.sim->setFaultPlan({{tavso::test::RefusedCommand("^delete lun ", refusals)}});
                    a.rest->addFault({"DELETE /lun/", 50331651, "The object is in use.", refusals});
                }

                EXPECT_EQ(1, bed.snap());
                EXPECT_EQ(8, v.status());
                ASSERT_EQ(1u, v.errors().size());
                EXPECT_EQ(60001, v.errors()[0].code);
                EXPECT_NE(std::string::npos,
                          v.errors()[0].text.find(t.rest ? "Clone Failed [status - 34]"
                                                         : "Clone Failed [status - Fault]"))
                    << v.errors()[0].text;
                const bool left = refusals == 3;
                const std::vector<std::string> luns =
                    left ? std::vector<std::string>{"lun_a", "clone_a"} : std::vector<std::string>{"lun_a"};
                EXPECT_EQ(luns, lunNames(a));
                EXPECT_EQ(left, loggedUnder(v, "CompleteClone", "(clone_a) is left on the array"))
                    << v.logText();
            }
        }
    }
}

// A completion that times out, or whose split or pair-leave the array refuses after a good
// synchronisation: a full clone is taken away; an incremental one is still good and is retired
// in its pair, and the next job of its source resynchronises it instead of copying the whole
// source to a new LUN. An incremental clone never leaves its pair, so a refused pair-leave cannot
// fail it.
TEST(CloneJob, FailedCompletionRetiresAnIncrementalCloneThatIsStillGood) {
    enum class Fault { TimedOut, SplitRefused, LeaveRefused };
    struct Case {
        const char* what;
        Fault fault;
        bool incremental;
        const char* cliError;  // empty: completed
        const char* restError;
        const char* kept;  // the clone in its pair afterwards, empty: none
    } cases[] = {
        {"time-out, full", Fault::TimedOut, false,
         "Job-Timeout  [status - Synchronizing] [ERROR] Clone Failed ", "1:Job-Timeout  [status - 23]", ""},
        {"time-out, incremental", Fault::TimedOut, true,
         "Job-Timeout  [status - Synchronizing] [ERROR] Clone Failed ", "1:Job-Timeout  [status - 23]",
         "TAV_DEL_clone_a (Synchronizing)"},
        {"split refused, full", Fault::SplitRefused, false,
         "[ERROR] Clone split failed [ERROR]Error: The clone split failed.\r\nSuggestion: Check the input "
         "and "
         "try again.\r\n[ERROR] Clone Failed ",
         "1077949006:The clone split failed.", ""},
        {"split refused, incremental", Fault::SplitRefused, true,
         "[ERROR] Clone split failed [ERROR]Error: The clone split failed.\r\nSuggestion: Check the input "
         "and "
         "try again.\r\n[ERROR] Clone Failed ",
         "1077949006:The clone split failed.", "TAV_DEL_clone_a (Normal)"},
        {"pair-leave refused, full", Fault::LeaveRefused, false, "[ERROR] Split LUN is failed ",
         "1077949006:The system is busy.", ""},
        {"pair-leave refused, incremental", Fault::LeaveRefused, true, "", "", "clone_a (Split)"},
    };
    for (const Case& c : cases) {
        for (const Transport& t : kTransports) {
            SCOPED_TRACE(std::string(c.what) + " " + t.name);
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t, c.incremental ? "HW_USE_INCREMENTAL_CLONE=1\n" : "");
            FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
            const std::string source = std::to_string(bed.luns[0]);
            ASSERT_EQ(0, bed.prepare()) << v.logText();
            const uint32_t clone = lunNamed(a, "clone_a");
            tavso::sim::ModelFaults faults;
            faults.cloneSyncShows = c.fault == Fault::TimedOut ? 100 : 1;
            faults.refuseCloneSplit = c.fault == Fault::SplitRefused;
            a.sim->setModelFaults(faults);
            if (c.fault == Fault::LeaveRefused) {
                a.sim->setFaultPlan({{tavso::test::RefusedCommand("^remove clone secondary_lun ", 1)}});
                a.rest->addFault({"DELETE /clone/secondary_lun", 1077949006, "The system is busy.", 1});
            }

            const std::string error = t.rest ? c.restError : *c.cliError ? c.cliError + source : "";
            EXPECT_EQ(error.empty() ? 0 : 1, bed.snap());
            EXPECT_EQ(error.empty() ? 7 : 8, v.status());
            const std::vector<ErrorReport> errors =
                error.empty() ? std::vector<ErrorReport>{} : std::vector<ErrorReport>{{60001, error}};
            EXPECT_EQ(errors, v.errors());
            // On the array: the clone LUN kept (under its name), and the pair it stays in.
            const std::string kept = c.kept;
            std::vector<std::string> luns = {"lun_a"};
            std::vector<std::string> pairs;
            if (!kept.empty()) {
                luns.push_back(kept.substr(0, kept.find(' ')));
                pairs.push_back(pairName(bed.luns[0]) + " of lun_a: " + kept);
            }
            EXPECT_EQ(luns, lunNames(a));
            EXPECT_EQ(pairs, clonePairs(a));
            if (!c.incremental || kept.find("TAV_DEL_") != 0) {
                continue;
            }
            // The next job finds the retired clone good: no new LUN, no full copy.
            a.sim->setModelFaults({});
            v.snapName = "job2";
            ASSERT_EQ(0, bed.prepare()) << v.logText();
            ASSERT_EQ(0, bed.snap()) << v.logText();
            EXPECT_EQ(cloneMetadata(bed.luns[0], clone, "lun_a", "job2", false), v.metadata(1));
            EXPECT_EQ(std::vector<std::string>{pairName(bed.luns[0]) + " of lun_a: job2 (Split)"},
                      clonePairs(a));
            EXPECT_EQ(1u, lunsCreated(a));
        }
    }
}

TEST(CloneJob, CloneOfAnArrayLostAtSnapIsLoggedAsLeft) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        SnapJobBed bed;
        BedArray& a = addCloneArray(bed, t);
        FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
        ASSERT_EQ(0, bed.prepare()) << v.logText();
        const uint32_t clone = lunNamed(a, "clone_a");
        a.sim->stop();

        EXPECT_EQ(1, bed.snap());
        EXPECT_EQ(8, v.status());
        EXPECT_TRUE(v.loggedContaining("[ERROR] Clone LUN [" + std::to_string(clone) +
                                       "] (clone_a) is left on the array"))
            << v.logText();
    }
}

// A CLI session dropped while a clone is made: the LUN the array made is deleted on a session
// opened again; one whose ID was never heard is named as possibly left.
TEST(CloneJob, CliCloneCutOffByADroppedSessionIsNotLeftUnnoticed) {
    struct Case {
        const char* command;
        std::vector<std::string> luns;
        const char* logged;
    } cases[] = {
        {"^create clone", {"lun_a"}, "The CLI session to [127.0.0.1] was lost and is open again"},
        {"^create lun", {"lun_a", "clone_a"}, "[ERROR] Clone LUN (clone_a) may be left on the array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SnapJobBed bed;
        BedArray& a = addCloneArray(bed, kTransports[0]);
        FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
        tavso::sim::CliFault drop;
        drop.pattern = c.command;
        drop.dropBeforeReply = true;
        drop.times = 1;
        a.sim->setFaultPlan({{drop}});

        EXPECT_EQ(1, bed.prepare());
        EXPECT_EQ(2, v.status());
        EXPECT_EQ(c.luns, lunNames(a));
        EXPECT_TRUE(v.loggedContaining(c.logged)) << v.logText();
    }
}

// A new clone LUN that never comes online is deleted (tried again while the array refuses); one
// the array will not delete either is named in the log as left.
TEST(CloneJob, CloneLunThatNeverComesOnlineIsNotLeftUnnoticed) {
    for (const Transport& t : kTransports) {
        for (int refusals : {0, 3}) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(refusals) + " refusals");
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t);
            FakeVolume& v = bed.addVolume(a, "lun_a", "clone_a");
            tavso::sim::ModelFaults faults;
            faults.lunOnlineShows = 100;
            a.sim->setModelFaults(faults);
            if (refusals) {
                a.sim->setFaultPlan({{tavso::test::RefusedCommand("^delete lun ", refusals)}});
                a.rest->addFault({"DELETE /lun/", 1077949006, "The system is busy.", refusals});
            }

            EXPECT_EQ(1, bed.prepare());
            EXPECT_EQ(2, v.status());
            const std::string made = std::to_string(bed.luns[0] + 1);
            EXPECT_EQ(
                (std::vector<ErrorReport>{{60001, t.rest ? "1:New Lun did not come online - " + made
                                                         : "[ERROR] New Lun did not come online - " + made}}),
                v.errors());
            const std::vector<std::string> left =
                refusals ? std::vector<std::string>{"lun_a", "clone_a"} : std::vector<std::string>{"lun_a"};
            EXPECT_EQ(left, lunNames(a));
            EXPECT_EQ(refusals > 0,
                      v.loggedContaining("[ERROR] Clone LUN [" + made + "] (clone_a) is left on the array"))
                << v.logText();
        }
    }
}
