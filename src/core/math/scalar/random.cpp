#include "core/math/scalar/random.h"

#include "core/debug/debug.h"
#include "crt/crt.h"

namespace {

// 1 / 32767 as the float the game multiplies by.
constexpr float inverse_rand_max = 3.0518509447574615e-5f;

}  // namespace

float random_float(float max) {
  float unit = static_cast<float>(rand()) * inverse_rand_max;
  return unit * max;
}

int32_t random_int(int32_t low, int32_t high) {
  if (high <= low) {
    debug_printf("random_int: the range [%d, %d) is empty\n", low, high);
    return low;
  }
  // In unsigned words: the span of the widest range does not overflow.
  const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
  return static_cast<int32_t>(static_cast<uint32_t>(rand()) % span + static_cast<uint32_t>(low));
}

float random_unit_float() { return static_cast<float>(rand()) * inverse_rand_max; }

float random_range(float a, float b) {
  float span = b - a;
  float unit = static_cast<float>(rand()) * inverse_rand_max;
  return a + span * unit;
}

own_rand_draws::own_rand_draws(uint32_t& state) : kept_(crt_rand_state()), own_(state) { srand(own_); }

own_rand_draws::~own_rand_draws() {
  own_ = crt_rand_state();
  srand(kept_);
}

uint32_t own_rand_seed(uint32_t key) {
  // A 32-bit mix (murmur's finaliser): neighbouring keys land far apart.
  uint32_t h = key + 0x9e3779b9u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
