#include "natives/player/manip_natives.h"

#include <cmath>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr float degrees_to_radians = 0.0174532925f;
// Scripts search the whole height of the city.
constexpr float script_min_height = -100.0f;
constexpr float script_max_height = 100.0f;

class slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v + 3 * n);
    if (at == nullptr) return true;
    vector3d position = script_native_vector(at, 0);
    vector3d direction = script_native_vector(at, v);
    float range_a = script_native_num(at, 2 * v);
    float range_b = script_native_num(at, 2 * v + n);
    float cone = std::cos(script_native_num(at, 2 * v + 2 * n) * degrees_to_radians);
    uint32_t found = manip_find_best(nullptr, position, direction, range_a, range_b, script_min_height,
                                     script_max_height, cone, cone, nullptr, nullptr);
    script_stack_push_word(stack, found);
    return true;
  }
};

// The member call's manipulable object (its first argument's interface).
manip_obj_interface* manip_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !interface_table_has_manip_obj(e)) return nullptr;
  return static_cast<manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
}

entity_base* entity_at(const uint8_t* at, uint32_t offset) {
  return entity_base_from_handle(script_native_word(at, offset));
}

template <uint32_t bit>
void get_allow(script_stack* stack, const uint8_t* at) {
  const manip_obj_interface* m = manip_of(at);
  script_stack_push_num(stack, m != nullptr && (m->manip_flags & bit) != 0 ? 1.0f : 0.0f);
}

// (thrower, velocity)
void throw_velocity(script_stack*, const uint8_t* at) {
  if (manip_obj_interface* m = manip_of(at))
    m->throw_with_velocity(entity_at(at, n), script_native_vector(at, 2 * n), vector3d(0, 0, 0), 0);
}
// (thrower, velocity, spin)
void throw_velocity_and_rotation(script_stack*, const uint8_t* at) {
  if (manip_obj_interface* m = manip_of(at))
    m->throw_with_velocity(entity_at(at, n), script_native_vector(at, 2 * n), script_native_vector(at, 2 * n + v), 0);
}
// (thrower, target, speed, spin): the body's own gravity, no distance cap.
void throw_with_speed(script_stack*, const uint8_t* at) {
  if (manip_obj_interface* m = manip_of(at))
    m->throw_at(entity_at(at, n), script_native_num(at, 3 * n), entity_at(at, 2 * n), script_native_vector(at, 4 * n),
                0.0f, 0.0f);
}

template <uint32_t bytes, auto run>
constexpr script_core_native member(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

using mo = manip_obj_interface;
const script_core_native all[] = {
    member<n, get_allow<mo::flag_allow_pickup>>("slf__entity__get_manip_allow_pickup__t"),
    member<n, get_allow<mo::flag_allow_putdown>>("slf__entity__get_manip_allow_putdown__t"),
    member<n, get_allow<mo::flag_allow_auto_pickup>>("slf__entity__get_manip_allow_auto_pickup__t"),
    member<n, get_allow<mo::flag_allow_auto_putdown>>("slf__entity__get_manip_allow_auto_putdown__t"),
    member<2 * n + v, throw_velocity>("slf__entity__manip_obj_ifc_throw_it_velocity__entity__vector3d__t"),
    member<2 * n + 2 * v, throw_velocity_and_rotation>(
        "slf__entity__manip_obj_ifc_throw_it_velocity_and_rotation__entity__vector3d__vector3d__t"),
    member<4 * n + v, throw_with_speed>("slf__entity__manip_obj_ifc_throw_it_with_speed__entity__entity__num__vector3d__t"),
    script_native_entry<slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t>(
        "slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t"),
};

}  // namespace

std::span<const script_core_native> manip_natives() { return all; }
