// End-to-end cost of a clone-engine job against simulated arrays: prepare (a clone LUN made,
// synchronised and split per volume) and snap (each clone synchronised again and split off) of 16
// volumes on one array, then of 64 on four arrays (16 each), in parallel mode. One clone worker
// runs per volume, so four arrays should cost little more than one. Over the CLI every command
// takes 20 ms, closer to what an array's CLI takes; over REST the bare simulator answers. Each job
// runs three times and the median is printed. Prepare first checks every volume on its array, one
// after the other in the calling thread; that part does not run in parallel, so the clone creation
// is also shown on its own.
#include <cstdio>

#include "bench/JobTiming.h"

namespace {

using tavso::bench::JobShape;
using tavso::bench::Phase;

const int kCloneEngine = 40;

void onTheCloneEngine(tavso::test::SnapJobBed& bed, tavso::test::BedArray& array) {
    bed.setVolumeCredentials(array.serial, array, tavso::test::kArrayUser, tavso::test::kArrayPassword,
                             kCloneEngine);
}

double ratio(double four, double one) {
    return one > 0 ? four / one : 0.0;
}

void scenario(const char* title, const char* firmware, uint64_t commandDelayMs) {
    std::printf("%s\n", title);
    const Phase one = tavso::bench::median(JobShape{1, 16, firmware, commandDelayMs, onTheCloneEngine});
    const Phase four = tavso::bench::median(JobShape{4, 16, firmware, commandDelayMs, onTheCloneEngine});
    tavso::bench::print("1 array x 16 clones", 16, one);
    tavso::bench::print("4 arrays x 16 clones", 64, four);
    // Prepare checks every volume on its array one after the other before any clone worker starts;
    // the same prepare on the snapshot engine makes no clone, so the difference is the clones'.
    const Phase checksOne = tavso::bench::median(JobShape{1, 16, firmware, commandDelayMs, {}});
    const Phase checksFour = tavso::bench::median(JobShape{4, 16, firmware, commandDelayMs, {}});
    const double clonesOne = one.prepareMs - checksOne.prepareMs;
    const double clonesFour = four.prepareMs - checksFour.prepareMs;
    std::printf(
        "  clone creation (prepare less the same prepare without clones): 1 array %.1f ms, "
        "4 arrays %.1f ms\n",
        clonesOne, clonesFour);
    if (clonesOne > 0 && clonesFour > 0) {
        std::printf("  ratio 4 arrays / 1 array: clone creation %.2f, ", ratio(clonesFour, clonesOne));
    } else {
        // Within the noise of prepare's own checks: no ratio worth printing.
        std::printf("  ratio 4 arrays / 1 array: clone creation not measurable here, ");
    }
    std::printf("snap (clone completion) %.2f (target <= 1.5); whole job %.2f\n\n",
                ratio(four.snapMs, one.snapMs), ratio(four.totalMs(), one.totalMs()));
}

}  // namespace

int main() {
    scenario("Clone engine over the CLI (firmware V300R006C00), 20 ms per command", "V300R006C00", 20);
    scenario("Clone engine over REST (firmware V500R007C10), bare simulator", "V500R007C10", 0);
    return 0;
}
