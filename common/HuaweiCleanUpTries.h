// How hard a clean-up step tries before it names what it leaves on the array. Besides a busy
// array, a lost reply and a dropped session, a refusal gets another try too: an array often
// refuses a removal while it still settles the step before (a LUN group just taken out of its
// view, a snapshot just deactivated), and what a clean-up gives up on costs the administrator
// capacity or a hunt for objects no job owns.
#pragma once

#include <cstdint>

inline constexpr int kCleanUpAttempts = 3;
inline constexpr uint64_t kCleanUpPauseMs = 1000;
