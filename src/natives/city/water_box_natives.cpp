#include "natives/city/water_box_natives.h"

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/water_box.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// The entity's position tested against one part of the box: the point test,
// so a script asks the same question as a point it computes itself.
template <bool surface>
void contains(script_stack* s, const uint8_t* at) {
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  entity_base* e = entity_base_from_handle(script_native_word(at, n));
  bool inside = false;
  if (object != nullptr && object->is_water_box() && e != nullptr) {
    const auto* box = static_cast<const water_box*>(object);
    vector3d p;
    e->get_abs_position(p);
    inside = surface ? box->surface_contains_point(p) : box->water_contains_point(p);
  }
  script_stack_push_num(s, inside ? 1.0f : 0.0f);
}

constexpr script_core_native all[] = {
    entry<2 * n, contains<false>>("slf__water_box__contains__entity__t"),
    entry<2 * n, contains<true>>("slf__water_box__surface_contains__entity__t"),
};

}  // namespace

std::span<const script_core_native> water_box_natives() { return all; }
