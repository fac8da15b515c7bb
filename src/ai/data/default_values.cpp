/*
 * Serves named default values out of a parameter list that is fixed up where it was loaded. The
 * getters share one path: each asks the list with a local found flag, then answer turns that flag
 * into the caller's inverted missing flag and picks the value or the kind's zero. They read the
 * list between post_load and release.
 */
#include "ai/data/default_values.h"

#include "ai/data/ai_resource_checks.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"

namespace {

// Clears *missing when the name was found, sets it when not (a value of
// another kind reads as the kind's zero, as the list's getters answer).
template <class T>
T answer(bool hit, const T& value, const T& zero, bool* missing) {
  // A hit on 2.5 gives 2.5 and *missing = false; a miss gives 0.0 and true. Callers may pass null
  // to ignore the outcome.
  if (missing != nullptr) *missing = !hit;
  return hit ? value : zero;
}

}  // namespace

void default_values::unmash(mash_info& info, void* owner, uint32_t section) { params.unmash(info, owner, section); }

bool default_values::check_loaded(char* why, uint32_t why_size) const {
  // Alignment is tested first, and a failure there skips the parameter walk, so why keeps the
  // first reason.
  return ai_object_aligned(this, 8, why, why_size) &&
         ai_params_ascend(params, "default values", why, why_size);
}

void default_values::post_load() {
  name = 0;
  params.reset();
}

void default_values::release() { params.release(); }

float default_values::get_float(uint32_t name_hash, bool* missing) const {
  bool found = false;
  const float v = params.get_float(name_hash, 0.0f, &found);
  return answer(found, v, 0.0f, missing);
}

int32_t default_values::get_int(uint32_t name_hash, bool* missing) const {
  bool found = false;
  const int32_t v = params.get_int(name_hash, 0, &found);
  return answer(found, v, 0, missing);
}

const char* default_values::get_string(uint32_t name_hash, bool* missing) const {
  bool found = false;
  const char* v = params.get_string(name_hash, "", &found);
  // T is spelled out because "" would deduce as a char array and clash with the pointer type of v.
  return answer<const char*>(found, v, "", missing);
}

vector3d default_values::get_vector3d(uint32_t name_hash, bool* missing) const {
  bool found = false;
  vector3d v;
  const vector3d zero{0.0f, 0.0f, 0.0f};
  params.get_vector3d(&v, name_hash, &zero, &found);
  // On a miss zero is returned, so the result doesn't depend on what the list left in v.
  return answer(found, v, zero, missing);
}

uint32_t default_values::get_hash(uint32_t name_hash, bool* missing) const {
  bool found = false;
  uint32_t v = 0;
  params.get_hash(&v, name_hash, 0, &found);
  // The suffix in 0u matters: a plain 0 would deduce int against uint32_t and not compile.
  return answer(found, v, 0u, missing);
}

default_values* find_default_values(uint32_t name_hash, resource_pack_slot* slot) {
  // The cast relies on the type word in the key, which restricts the search to this resource type.
  return static_cast<default_values*>(ai_resource_find(resource_key(name_hash, default_values_resource_type), slot));
}

void install_default_values_resource_handler() {
  resource_handler_table_set(default_values_resource_type,
                             &make_resource_handler<mashable_resource_handler<default_values>>);
}
