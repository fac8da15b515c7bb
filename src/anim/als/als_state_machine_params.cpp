// The named parameters of a machine: the current state's list first, then
// its category's; a parameter counts only where it has the wanted kind.
#include <cmath>

#include "anim/als/als_state_machine.h"
#include "core/math/random.h"

namespace als {

namespace {

uint32_t name_hash(const char* text) { return compute_string_hash(text); }

}  // namespace

// TODO(anim): the parameter lists' reads; until they load every parameter is
// absent.
const param_list* state_machine::list_with(uint32_t name, uint32_t kind) const {
  (void)name;
  (void)kind;
  return nullptr;
}

const void* state_machine::find_param(uint32_t name, uint32_t kind) const { return list_with(name, kind); }

// Passing null for found means a caller here cannot tell an absent parameter from one that holds
// 0; use the _or_default form with a flag where that matters.
float state_machine::get_float_param(uint32_t name) const { return get_float_param_or_default(name, 0.0f, nullptr); }

int32_t state_machine::get_int_param(uint32_t name) const { return get_int_param_or_default(name, 0, nullptr); }

// out must point to a real word: it is written without a check, and the same pointer comes back as
// the result.
uint32_t* state_machine::get_hash_param(uint32_t* out, uint32_t name) const {
  return get_hash_param_or_default(out, name, 0, nullptr);
}

// An absent name gives an empty text and not null, so the result can be read without a null test.
const char* state_machine::get_string_param(uint32_t name) const {
  return get_string_param_or_default(name, "", nullptr);
}

vector3d* state_machine::get_vector_param(vector3d* out, uint32_t name) const {
  return get_vector_param_or_default(out, name, vector3d(0, 0, 0), nullptr);
}

float_variance* state_machine::get_float_variance_param(float_variance* out, uint32_t name) const {
  (void)name;
  return out;
}

param_block_creatable_class* state_machine::get_class_param(uint32_t name) const {
  // Unlike the string read, an absent class parameter gives null here, so the result needs a test
  // before use.
  return get_class_param_or_default(name, nullptr, nullptr);
}

float state_machine::get_float_param_or_default(uint32_t name, float fallback, bool* found) const {
  (void)name;
  // The flag is optional; when given it is written on each call, so the caller need not set it
  // first.
  if (found) *found = false;
  return fallback;
}

int32_t state_machine::get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const {
  (void)name;
  if (found) *found = false;
  return fallback;
}

uint32_t* state_machine::get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback,
                                                   bool* found) const {
  (void)name;
  if (found) *found = false;
  *out = fallback;
  return out;
}

// The fallback pointer itself is handed back, not a copy, so its text must outlive the use of the
// result.
const char* state_machine::get_string_param_or_default(uint32_t name, const char* fallback, bool* found) const {
  (void)name;
  if (found) *found = false;
  return fallback;
}

// The fallback is copied into out before returning, which is why get_vector_param may pass a
// temporary.
vector3d* state_machine::get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                                     bool* found) const {
  (void)name;
  if (found) *found = false;
  *out = fallback;
  return out;
}

float_variance* state_machine::get_float_variance_param_or_default(float_variance* out, uint32_t name,
                                                                   const float_variance& fallback,
                                                                   bool* found) const {
  (void)name;
  (void)fallback;
  if (found) *found = false;
  return out;
}

param_block_creatable_class* state_machine::get_class_param_or_default(uint32_t name,
                                                                       param_block_creatable_class* fallback,
                                                                       bool* found) const {
  (void)name;
  if (found) *found = false;
  return fallback;
}

bool state_machine::has_param(uint32_t name) const {
  (void)name;
  return false;
}

uint32_t state_machine::get_param_kind(uint32_t name) const {
  (void)name;
  return PARAM_NONE;
}

// A fixed speed other than 1 wins over the random bounds. With playback_speed 1.5 the difference
// of 0.5 exceeds 0.0001, so 1.5 is returned and the bounds are not read.
float state_machine::get_playback_speed() const {
  float speed = get_float_param_or_default(name_hash("playback_speed"), 1.0f, nullptr);
  if (std::fabs(speed - 1.0f) > 0.0001f) return speed;
  // Each bound falls back to the fixed speed, so one alone is enough: a minimum of 0.9 and no
  // maximum draws between 0.9 and 1.0.
  float low = get_float_param_or_default(name_hash("playback_speed_rnd_min"), speed, nullptr);
  float high = get_float_param_or_default(name_hash("playback_speed_rnd_max"), speed, nullptr);
  // Both bounds at the fixed speed leave nothing to choose, so no random number is drawn.
  if (std::fabs(low - speed) <= 0.0001f && std::fabs(high - speed) <= 0.0001f) return speed;
  return random_range(low, high);
}

float state_machine::get_start_time() const {
  return get_float_param_or_default(name_hash("start_time"), 0.0f, nullptr);
}

}  // namespace als
