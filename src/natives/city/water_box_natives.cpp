#include "natives/city/water_box_natives.h"

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/kinds/water_box.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

constexpr uint32_t v = script_vector3d_bytes;

// The water box behind a handle, or null for a gone handle or another kind.
water_box* water_box_of(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_water_box() ? static_cast<water_box*>(object) : nullptr;
}

// The entity's position tested against one part of the box: the point test,
// so a script asks the same question as a point it computes itself.
template <bool surface>
void contains(script_stack* s, const uint8_t* at) {
  const water_box* box = water_box_of(script_native_word(at, 0));
  entity_base* e = entity_base_from_handle(script_native_word(at, n));
  bool inside = false;
  if (box != nullptr && e != nullptr) {
    vector3d p;
    e->get_abs_position(p);
    inside = surface ? box->surface_contains_point(p) : box->water_contains_point(p);
  }
  script_stack_push_num(s, inside ? 1.0f : 0.0f);
}

// Only a water box is found by name: an entity of another kind under that
// id answers 0, so the member natives never see it.
void find(script_stack* s, const uint8_t* at) {
  const char* name = script_native_str(s, at, 0);
  const uint32_t id = string_hash(name != nullptr ? name : "").value;
  entity_base* e = find_entity_any_flavor(&id);
  script_stack_push_word(s, e != nullptr && e->is_water_box() ? e->handle : 0u);
}

void set_rel_position(script_stack*, const uint8_t* at) {
  if (water_box* box = water_box_of(script_native_word(at, 0))) box->set_rel_position(script_native_vector(at, n));
}

// Without a water box the point's own height: a script comparing against
// it then finds nothing under water.
void water_height(script_stack* s, const uint8_t* at) {
  const vector3d p = script_native_vector(at, n);
  const water_box* box = water_box_of(script_native_word(at, 0));
  script_stack_push_num(s, box != nullptr ? box->get_water_height(p) : p.y);
}

void water_type(script_stack* s, const uint8_t* at) {
  water_box* box = water_box_of(script_native_word(at, 0));
  script_stack_push_num(s, box != nullptr ? static_cast<float>(box->get_water_type()) : 0.0f);
}

constexpr script_core_native all[] = {
    entry<n, find>({0, 235, "slf__find_water_box__str__t"}),
    entry<n + v, set_rel_position>({20, 0, "slf__water_box__set_rel_position__vector3d__t"}),
    entry<n + v, water_height>({20, 2, "slf__water_box__get_water_height__vector3d__t"}),
    entry<n, water_type>({20, 3, "slf__water_box__get_water_type__t"}),
    entry<2 * n, contains<false>>({20, 4, "slf__water_box__contains__entity__t"}),
    entry<2 * n, contains<true>>({20, 1, "slf__water_box__surface_contains__entity__t"}),
};

}  // namespace

std::span<const script_core_native> water_box_natives() { return all; }
