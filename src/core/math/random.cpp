/*
 * Each function makes exactly one rand() draw, even when max is 0 or a equals b, so adding or
 * dropping a call shifts the values later draws return.
 */
#include "core/math/random.h"

#include "crt/crt.h"

namespace {

// 1 / 32767 as the float the game multiplies by.
constexpr float inverse_rand_max = 3.0518509447574615e-5f;

}  // namespace

float random_float(float max) {
  float unit = static_cast<float>(rand()) * inverse_rand_max;
  return unit * max;
}

float random_unit_float() { return static_cast<float>(rand()) * inverse_rand_max; }

float random_range(float a, float b) {
  float span = b - a;
  float unit = static_cast<float>(rand()) * inverse_rand_max;
  return a + span * unit;
}
