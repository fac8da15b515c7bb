// Random floats from the run time's rand(), whose order of draws the game
// relies on.
#pragma once

#include <cstdint>

// rand() / 32767 * max: a value in [0, max].
float random_float(float max);
// a + (b - a) * rand() / 32767.
float random_range(float a, float b);
// rand() x (1 / 32767): a value in [0, 1], 1.0 itself when rand() is 32767.
float random_unit_float();
// rand() mod (high - low) + low: a value in [low, high). An empty or inside-
// out range (high <= low) answers low, reported, and draws nothing.
int32_t random_int(int32_t low, int32_t high);

// While it lives, the calling thread's rand() draws from `state`, a
// generator of the caller's own (the run time's, as a thread's is); at its
// end the generator's new state goes back to `state` and the thread's own
// is restored. Work run as a job runs on whichever thread takes it, the
// waiting main thread included: drawing from a generator that belongs to
// the work (an AI core's, an impostor record's) rather than the thread's
// gives the same draws however the jobs fall, and leaves the main thread's
// own sequence as it was.
class own_rand_draws {
 public:
  explicit own_rand_draws(uint32_t& state);
  ~own_rand_draws();
  own_rand_draws(const own_rand_draws&) = delete;
  own_rand_draws& operator=(const own_rand_draws&) = delete;

 private:
  uint32_t kept_;
  uint32_t& own_;
};

// A generator's first state for a thing known by `key` (a handle, an
// index): distinct keys start at distinct states, far apart in the
// sequence even for neighbouring keys.
uint32_t own_rand_seed(uint32_t key);
