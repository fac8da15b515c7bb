/*
 * Answers a module's typed parameter queries from two levels, the active list first and then the
 * actor defaults. The three getters differ only in the reader and zero they pass to query, which
 * holds the fallback rule. The defaults are found through one lookup pointer shared by all modules
 * and then kept per module, so replacing the lookup affects only modules that have not yet found
 * theirs.
 */
#include "ai/core/ai_root_inode.h"

#include "ai/resources/default_values.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_name_hash.h"

namespace {
// The loaded default-value resources (type 64) of the current pack context.
const param_list* find_loaded_default_values(uint32_t name_hash) {
  default_values* d = find_default_values(name_hash);
  return d != nullptr ? &d->params : nullptr;
}

ai_default_values_lookup default_values_lookup = &find_loaded_default_values;

constexpr uint32_t default_values_top_level = mash_name_hash("default_values_top_level");

// The defaults' value when the module lacks the name and the caller asked
// for no missing flag; a miss fills *missing and answers zero.
template <class Read, class T>
T query(ai_root_inode& root, uint32_t name, bool* missing, T zero, Read read) {
  // Cleared up front, so a caller can reuse one bool over several queries. If only the defaults
  // hold the name, with 2.5, a float query answers 2.5 without the flag, but 0 and a set flag with
  // it.
  if (missing != nullptr) *missing = false;
  bool found = false;
  T value = read(root.active_params(), name, &found);
  if (found) return value;
  if (missing != nullptr) {
    *missing = true;
    return zero;
  }
  const param_list* defaults = root.get_actor_defaults();
  return defaults != nullptr ? read(*defaults, name, nullptr) : zero;
}
}  // namespace

void ai_set_default_values_lookup(ai_default_values_lookup lookup) {
  default_values_lookup = lookup != nullptr ? lookup : &find_loaded_default_values;
}

ai_root_inode::ai_root_inode() : override_params(nullptr), actor_defaults(nullptr), flags(this) {}

const param_list* ai_root_inode::get_actor_defaults() {
  if (actor_defaults == nullptr && default_values_lookup != nullptr) {
    // The name is read from params even while an override list is active, so an override cannot
    // change which defaults the module falls back to.
    const char* name = params.get_string(default_values_top_level, "dvx_generic_actor_defaults", nullptr);
    actor_defaults = default_values_lookup(compute_string_hash(name));
  }
  return actor_defaults;
}

float ai_root_inode::get_float_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, 0.0f,
               [](const param_list& l, uint32_t n, bool* found) { return l.get_float(n, 0.0f, found); });
}

int32_t ai_root_inode::get_int_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, int32_t{0},
               [](const param_list& l, uint32_t n, bool* found) { return l.get_int(n, 0, found); });
}

vector3d ai_root_inode::get_vector3d_param(uint32_t name, bool* missing) {
  return query(*this, name, missing, vector3d{0.0f, 0.0f, 0.0f}, [](const param_list& l, uint32_t n, bool* found) {
    vector3d v;
    l.get_vector3d(&v, n, nullptr, found);
    return v;
  });
}
