// The named parameters of a machine: the current state's list first, then
// its category's; a parameter counts only where it has the wanted kind.
#include <cmath>

#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/random.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_list.h"
#include "resources/params/param_values.h"

namespace als {

namespace {

// Every name here is a literal: hashed when compiled, not on each call.
consteval uint32_t name_hash(const char* text) { return mash_name_hash(text); }

}  // namespace

// Finds the list that holds the name with the wanted kind, for the getters that then read from the
// list itself. A state entry of another kind does not end the search: with an int "count" in the
// state and a float "count" in its category, a float lookup gets the category's list. Null means
// neither has it.
const param_list* state_machine::list_with(uint32_t name, uint32_t kind) const {
  if (!current_state) return nullptr;
  if (const param_list* own = current_state->parameters; own && own->get_kind(name) == kind) return own;
  const category* c = current_category;
  // The cached category is used only if it carries the name the current state gives; otherwise the
  // category is looked up by that name, and it may still be null.
  if (!c || c->name != current_state->category) c = find_category(current_state->category);
  if (c && c->parameters && c->parameters->get_kind(name) == kind) return c->parameters;
  return nullptr;
}

// Searches in the same order as list_with, but checks the kind and reads the value in one step.
// Callers put their fallback in place first and rely on the reader not touching it on a miss, so
// the result only says whether a value was read.
template <class Read>
bool state_machine::read_param(uint32_t name, uint32_t kind, Read&& read) const {
  if (!current_state) return false;
  if (const param_list* own = current_state->parameters; own && own->read_if_kind(name, kind, read)) return true;
  const category* c = current_category;
  if (!c || c->name != current_state->category) c = find_category(current_state->category);
  return c && c->parameters && c->parameters->read_if_kind(name, kind, read);
}

namespace {

// The found flag, when asked for, and whether the list was found.
bool report(const param_list* list, bool* found) {
  if (found) *found = list != nullptr;
  return list != nullptr;
}

}  // namespace

float state_machine::get_float_param(uint32_t name) const { return get_float_param_or_default(name, 0.0f, nullptr); }

int32_t state_machine::get_int_param(uint32_t name) const { return get_int_param_or_default(name, 0, nullptr); }

uint32_t* state_machine::get_hash_param(uint32_t* out, uint32_t name) const {
  return get_hash_param_or_default(out, name, 0, nullptr);
}

// A missing string gives an empty one, not null, so the result can be used as text without a
// check.
const char* state_machine::get_string_param(uint32_t name) const {
  return get_string_param_or_default(name, "", nullptr);
}

vector3d* state_machine::get_vector_param(vector3d* out, uint32_t name) const {
  return get_vector_param_or_default(out, name, vector3d(0, 0, 0), nullptr);
}

float_variance* state_machine::get_float_variance_param(float_variance* out, uint32_t name) const {
  return get_float_variance_param_or_default(out, name, float_variance{0.0f, 0.0f}, nullptr);
}

param_block_creatable_class* state_machine::get_class_param(uint32_t name) const {
  return get_class_param_or_default(name, nullptr, nullptr);
}

// The fallback is stored first and overwritten on a hit. Found may be null; it tells a stored
// value that happens to equal the fallback from a missing one.
float state_machine::get_float_param_or_default(uint32_t name, float fallback, bool* found) const {
  float value = fallback;
  const bool hit = read_param(name, PARAM_FLOAT, [&value](const param_base& p) { value = p.get_float(); });
  if (found) *found = hit;
  return value;
}

int32_t state_machine::get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const {
  int32_t value = fallback;
  const bool hit = read_param(name, PARAM_INT, [&value](const param_base& p) { value = p.get_int(); });
  if (found) *found = hit;
  return value;
}

uint32_t* state_machine::get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback,
                                                   bool* found) const {
  *out = fallback;
  const bool hit = read_param(name, PARAM_HASH, [out](const param_base& p) { p.get_hash(out); });
  if (found) *found = hit;
  return out;
}

const char* state_machine::get_string_param_or_default(uint32_t name, const char* fallback, bool* found) const {
  const param_list* list = list_with(name, PARAM_STRING);
  return report(list, found) ? list->get_string_plain(name) : fallback;
}

vector3d* state_machine::get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                                     bool* found) const {
  *out = fallback;
  const bool hit = read_param(name, PARAM_VECTOR3D, [out](const param_base& p) { *out = p.get_vector3d(); });
  if (found) *found = hit;
  return out;
}

// Here out is written on one of two paths: by the list on a hit, or with the fallback on a miss.
// The list was already checked for the kind, which the plain read depends on.
float_variance* state_machine::get_float_variance_param_or_default(float_variance* out, uint32_t name,
                                                                   const float_variance& fallback,
                                                                   bool* found) const {
  const param_list* list = list_with(name, PARAM_FLOAT_VARIANCE);
  if (report(list, found)) return list->get_float_variance_plain(out, name);
  *out = fallback;
  return out;
}

param_block_creatable_class* state_machine::get_class_param_or_default(uint32_t name,
                                                                       param_block_creatable_class* fallback,
                                                                       bool* found) const {
  const param_list* list = list_with(name, PARAM_CLASS);
  return report(list, found) ? list->get_class_plain(name) : fallback;
}

bool state_machine::has_param(uint32_t name) const { return get_param_kind(name) != param_kind_none; }

// Gives the kind of the first entry with this name, whatever it is, so a state's entry hides its
// category's. The typed getters differ: for an int "count" in the state over a float one in the
// category this returns the int kind, while get_float_param still finds the float.
uint32_t state_machine::get_param_kind(uint32_t name) const {
  if (!current_state) return param_kind_none;
  if (const param_list* own = current_state->parameters) {
    uint32_t kind = own->get_kind(name);
    // A list reports a missing name as PARAM_ABSENT; that value is not passed on, since callers
    // compare with param_kind_none.
    if (kind != PARAM_ABSENT) return kind;
  }
  const category* c = current_category;
  if (!c || c->name != current_state->category) c = find_category(current_state->category);
  if (c && c->parameters) {
    uint32_t kind = c->parameters->get_kind(name);
    if (kind != PARAM_ABSENT) return kind;
  }
  return param_kind_none;
}

// A stored speed other than 1 wins over the random bounds: 1.2 with bounds 0.5 and 1.5 gives 1.2.
// The bounds count when the speed is missing or within 0.0001 of 1, so 1.00005 leads to a draw
// between them.
float state_machine::get_playback_speed() const {
  float speed = get_float_param_or_default(name_hash("playback_speed"), 1.0f, nullptr);
  if (std::fabs(speed - 1.0f) > 0.0001f) return speed;
  // A missing bound falls back to the speed itself. With only a minimum of 0.5 and no speed, the
  // range is 0.5 to 1.
  float low = get_float_param_or_default(name_hash("playback_speed_rnd_min"), speed, nullptr);
  float high = get_float_param_or_default(name_hash("playback_speed_rnd_max"), speed, nullptr);
  // Bounds that both lie at the speed return before the draw, which leaves the random sequence
  // untouched.
  if (std::fabs(low - speed) <= 0.0001f && std::fabs(high - speed) <= 0.0001f) return speed;
  // A call that gets here draws again, so two calls in the same state can give different speeds;
  // keep the result if it has to stay the same.
  return random_range(low, high);
}

float state_machine::get_start_time() const {
  return get_float_param_or_default(name_hash("start_time"), 0.0f, nullptr);
}

}  // namespace als
