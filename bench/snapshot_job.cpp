// End-to-end cost of a snapshot job against simulated arrays: prepare and snap of 16 LUNs on one
// array, then of 64 LUNs on four arrays (16 each). The workers of the four arrays run in
// parallel, so the second snap should cost little more than the first. Each job runs three
// times and the median is printed. The bare simulator answers in microseconds, so there the SSH
// logins (serialised across workers) dominate; the second CLI run gives every command 20 ms of
// latency, closer to what an array's CLI takes.
#include <cstdio>

#include "bench/JobTiming.h"

namespace {

using tavso::bench::JobShape;
using tavso::bench::Phase;

void scenario(const char* title, const char* firmware, uint64_t commandDelayMs) {
    std::printf("%s\n", title);
    const Phase one = tavso::bench::median(JobShape{1, 16, firmware, commandDelayMs, {}});
    const Phase four = tavso::bench::median(JobShape{4, 16, firmware, commandDelayMs, {}});
    tavso::bench::print("1 array x 16 LUNs", 16, one);
    tavso::bench::print("4 arrays x 16 LUNs", 64, four);
    std::printf("  snap ratio (4 arrays / 1 array): %.2f (target <= 1.5)\n\n",
                one.snapMs > 0 ? four.snapMs / one.snapMs : 0.0);
}

}  // namespace

int main() {
    scenario("CLI arrays (firmware V300R006C00), bare simulator", "V300R006C00", 0);
    scenario("CLI arrays (firmware V300R006C00), 20 ms per command", "V300R006C00", 20);
    scenario("REST arrays (firmware V500R007C10), bare simulator", "V500R007C10", 0);
    return 0;
}
