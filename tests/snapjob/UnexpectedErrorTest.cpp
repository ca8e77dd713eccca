// An exception thrown by the host, or by anything the plug-in calls, stops at the exported
// function: the call returns an answer, and every volume it had not finished with fails with the
// operation's own status and code.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/support/SnapJobBed.h"

using tavso::test::BedArray;
using tavso::test::ErrorReport;
using tavso::test::FakeVolume;
using tavso::test::SnapJobBed;

namespace {

const char kRestArray[] = "2102359876WXYZ000002";
const char kRestFirmware[] = "V500R007C10";

// A volume like another one of the bed whose host throws from one call.
class ThrowingVolume : public FakeVolume {
  public:
    ThrowingVolume(const FakeVolume& like, std::string call)
        : FakeVolume(like.sourceDevice), m_call(std::move(call)) {
        credentials = like.credentials;
        snapName = like.snapName;
    }

    int getLoginCredentials(char* buffer, short* length) override {
        throwIf("getLoginCredentials");
        return FakeVolume::getLoginCredentials(buffer, length);
    }
    int getMetadata(int id, char* buffer, short* length) override {
        throwIf("getMetadata");
        return FakeVolume::getMetadata(id, buffer, length);
    }
    int setMetadata(int id, const char* text) override {
        throwIf("setMetadata");
        return FakeVolume::setMetadata(id, text);
    }
    std::string failure() const { return "[ERROR] Stopped by an unexpected error: " + m_call + " failed"; }

  private:
    void throwIf(const char* call) {
        if (m_call == call) {
            throw std::runtime_error(m_call + " failed");
        }
    }
    std::string m_call;
};

struct ThreeVolumes {
    ThreeVolumes() : array(bed.addArray(kRestArray, kRestFirmware)) {
        for (const char* name : {"lun_a", "lun_b", "lun_c"}) {
            bed.addVolume(array, name);
        }
    }
    // The bed's volumes with the middle one replaced.
    std::vector<TAVSO::SnapInfo*> batchWith(FakeVolume& middle) {
        return {bed.volumes[0].get(), &middle, bed.volumes[2].get()};
    }

    SnapJobBed bed;
    BedArray& array;
};

TEST(UnexpectedError, InPrepareFailsTheVolumesNotYetPrepared) {
    ThreeVolumes job;
    ThrowingVolume odd(*job.bed.volumes[1], "getLoginCredentials");
    auto batch = job.batchWith(odd);
    EXPECT_EQ(1, tavso_prepareDevices(batch.data(), 3, &job.bed.os));

    FakeVolume& prepared = *job.bed.volumes[0];
    EXPECT_EQ(1, prepared.status());
    EXPECT_TRUE(prepared.errors().empty());
    for (FakeVolume* open : {static_cast<FakeVolume*>(&odd), job.bed.volumes[2].get()}) {
        EXPECT_EQ(2, open->status());
        EXPECT_EQ((std::vector<ErrorReport>{{62008, odd.failure()}}), open->errors());
    }
    EXPECT_TRUE(prepared.logged("Huawei-tavso_prepareDevices: " + odd.failure(), 2));
}

// Where the host throws decides what was finished: while the volumes are read nothing was, while
// a worker stores the outcome the volumes before it were.
TEST(UnexpectedError, InSnapFailsTheVolumesNotYetSnapped) {
    struct Case {
        const char* call;
        int result;
        bool firstSnapped;
    };
    for (const Case& c : {Case{"getMetadata", 1, false}, Case{"getLoginCredentials", 1, false},
                          Case{"setMetadata", 2, true}}) {
        SCOPED_TRACE(c.call);
        ThreeVolumes job;
        ASSERT_EQ(0, job.bed.prepare());
        FakeVolume& like = *job.bed.volumes[1];
        ThrowingVolume odd(like, c.call);
        odd.storeMetadata(1, like.metadata(1).value_or(""));
        odd.storeTransient(TAVSO::TRANSIENT_TRANSPORT,
                           like.transient(TAVSO::TRANSIENT_TRANSPORT).value_or(""));
        odd.setInitialStatus(1);
        auto batch = job.batchWith(odd);
        EXPECT_EQ(c.result, tavso_snapDevices(batch.data(), 3, &job.bed.os));

        FakeVolume& first = *job.bed.volumes[0];
        std::vector<FakeVolume*> open = {&odd, job.bed.volumes[2].get()};
        if (c.firstSnapped) {
            EXPECT_EQ(5, first.status());
            EXPECT_TRUE(first.errors().empty());
        } else {
            open.push_back(&first);
            EXPECT_TRUE(job.array.snapshots().empty()) << "no worker ran";
        }
        for (FakeVolume* v : open) {
            EXPECT_EQ(6, v->status());
            EXPECT_EQ((std::vector<ErrorReport>{{60001, odd.failure()}}), v->errors());
        }
    }
}

}  // namespace
