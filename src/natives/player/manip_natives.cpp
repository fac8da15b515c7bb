/*
 * Gives scripts their calls on objects that can be picked up, put down and thrown, along with the
 * cone searches that find such objects, props and damageable entities. Apart from one search
 * written as a class, the natives are plain functions that get a pointer to their argument block
 * and read it by byte offset. Handles are resolved anew on each call and nothing is kept between
 * calls, so an object handle that no longer resolves ends in a zero result or in no change. The
 * table at the end ties the functions to their names, slots and argument sizes; a size there and
 * the offsets its function reads must change together.
 */
#include "natives/player/manip_natives.h"

#include <cmath>
#include <vector>

#include "ai/behaviours/target_search/target_cone_search.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/script_library.h"

namespace {

// Offsets into an argument block are sums of these two byte sizes, in the order the arguments are
// listed. For (thrower, velocity) on an object, the object's handle is at 0, the thrower at n, the
// velocity at 2 * n, and the block is 2 * n + v bytes long.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// Scripts search the whole height of the city.
constexpr float script_min_height = -100.0f;
// This pair is shared by the object search and by cone_params, so a change here moves the prop and
// damageable searches too.
constexpr float script_max_height = 100.0f;

// Pops its own arguments and pushes its own result, where the plain functions below are wrapped by
// member. The table therefore enters it through script_native_entry.
class slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The position is at 0, the direction at v, and the two ranges and the cone angle follow from
    // 2 * v on. The size popped must match that layout, because the result is pushed where the
    // arguments were. With no block the call ends without a search or a result.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * v + 3 * n);
    if (at == nullptr) return true;
    vector3d position = script_native_vector(at, 0);
    vector3d direction = script_native_vector(at, v);
    float range_a = script_native_num(at, 2 * v);
    float range_b = script_native_num(at, 2 * v + n);
    // The search takes the cone as a cosine while scripts give degrees: 60 becomes 0.5 and 0
    // becomes 1, so a wider cone is a smaller number. The one value fills both cone parameters.
    float cone = std::cos(script_native_num(at, 2 * v + 2 * n) * radians_per_degree);
    uint32_t found = manip_find_best(nullptr, position, direction, range_a, range_b, script_min_height,
                                     script_max_height, cone, cone, nullptr, nullptr);
    script_stack_push_word(stack, found);
    return true;
  }
};

// The member call's manipulable object (its first argument's interface).
manip_obj_interface* manip_of(const uint8_t* at) {
  // Callers get the same null for a handle that resolves to nothing and for an entity without the
  // interface, so one test covers both. The cast below holds only because the same interface type
  // is asked for.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !interface_table_has_manip_obj(e)) return nullptr;
  return static_cast<manip_obj_interface*>(entity_get_interface(e, interface_type_manip_obj));
}

// The offset is in bytes from the start of the block, not an argument index. Callers must expect
// null for a handle that resolves to nothing.
entity_base* entity_at(const uint8_t* at, uint32_t offset) {
  return entity_base_from_handle(script_native_word(at, offset));
}

// 1 when every bit of the permission is set: an automatic pick-up or
// put-down counts only while the plain one is allowed too.
template <uint32_t bits>
void get_allow(script_stack* stack, const uint8_t* at) {
  // Comparing the masked value with bits, instead of testing it for non-zero, is what makes the
  // two-bit masks work: with bits 0x2800 and only 0x2000 set, the masked value is 0x2000 and the
  // answer is 0. The null test comes first, so a missing object answers 0 as well.
  const manip_obj_interface* m = manip_of(at);
  script_stack_push_num(stack, m != nullptr && (m->manip_flags & bits) == bits ? 1.0f : 0.0f);
}

// A script's throw starts the object's body afresh.
constexpr uint8_t restart_body = 1;

// (thrower, velocity)
void throw_velocity(script_stack*, const uint8_t* at) {
  // Only the object is checked here. A thrower that does not resolve is handed on as null, unlike
  // in the version with a spin, and the spin passed is zero.
  if (manip_obj_interface* m = manip_of(at))
    m->throw_with_velocity(entity_at(at, n), script_native_vector(at, 2 * n), vector3d(0, 0, 0), restart_body);
}
// (thrower, velocity, spin in the thrower's own axes): the spin is turned
// into the world by the thrower's rotation, so there is nothing to throw
// without a thrower.
void throw_velocity_and_rotation(script_stack*, const uint8_t* at) {
  manip_obj_interface* m = manip_of(at);
  entity_base* thrower = entity_at(at, n);
  // The matrix is dereferenced next, so a thrower without one is treated like a missing thrower.
  // The checks come before the throw, which leaves the object untouched when one fails.
  if (m == nullptr || thrower == nullptr || thrower->world_po == nullptr) return;
  const vector3d spin = script_native_vector(at, 2 * n + v);
  const matrix4x4& po = *thrower->world_po;
  vector3d world_spin{0.0f, 0.0f, 0.0f};
  // Adds up the first three matrix rows, each scaled by the matching spin component: a spin of (0,
  // 2, 0) gives twice row 1. Only these rows are used, so where the thrower stands has no effect.
  for (int axis = 0; axis < 3; ++axis) {
    const float k = axis == 0 ? spin.x : axis == 1 ? spin.y : spin.z;
    world_spin = vector3d_add(world_spin, vector3d_scale(vector3d{po.m[axis][0], po.m[axis][1], po.m[axis][2]}, k));
  }
  m->throw_with_velocity(thrower, script_native_vector(at, 2 * n), world_spin, restart_body);
}
// (thrower, point, target): at the point, or at the target's aim point.
void throw_it(script_stack*, const uint8_t* at) {
  // The point and the target are both passed on, the target as null when its handle resolves to
  // nothing. The choice between them is left to throw_object.
  if (manip_obj_interface* m = manip_of(at))
    m->throw_object(entity_at(at, n), script_native_vector(at, 2 * n), entity_at(at, 2 * n + v), false,
                    vector3d(1.0f, 0.0f, 0.0f));
}
void disarm(script_stack*, const uint8_t* at) {
  if (manip_obj_interface* m = manip_of(at)) m->disarm();
}

// ---- the object's fields and switches (entities only) ----

manip_obj_interface* entity_manip_of(const uint8_t* at) {
  // Stricter than manip_of: something that is not a full entity is refused even if it has the
  // interface. The throws, disarm and the permission getters call manip_of directly and do not
  // make this test.
  const entity_base* e = entity_at(at, 0);
  return e != nullptr && e->is_entity() ? manip_of(at) : nullptr;
}

// The thrower is read from holder and pushed as the stored handle; it is not resolved here.
void get_thrower(script_stack* stack, const uint8_t* at) {
  const manip_obj_interface* m = entity_manip_of(at);
  script_stack_push_word(stack, m != nullptr ? m->holder : 0u);
}
void get_throw_velocity(script_stack* stack, const uint8_t* at) {
  const manip_obj_interface* m = entity_manip_of(at);
  script_stack_push_num(stack, m != nullptr ? m->throw_velocity : 0.0f);
}
// Script numbers are floats, so the damage is converted by value: a stored 40 is pushed as 40.0.
void get_damage(script_stack* stack, const uint8_t* at) {
  const manip_obj_interface* m = entity_manip_of(at);
  script_stack_push_num(stack, m != nullptr ? static_cast<float>(m->damage) : 0.0f);
}

// (grabber) -> the entity the grabber now holds (the object, or what is
// made in its place); the object itself for a gone grabber.
void update_for_grab(script_stack* stack, const uint8_t* at) {
  manip_obj_interface* m = entity_manip_of(at);
  uint32_t held = 0;
  if (m != nullptr) {
    entity_base* grabber = entity_at(at, n);
    // The object's own handle is known to resolve at this point, since m was reached through it.
    // Without a manipulable object held stays 0, whatever the grabber is.
    held = grabber != nullptr ? m->get_hold_entity(grabber) : script_native_word(at, 0);
  }
  script_stack_push_word(stack, held);
}

// Takes null so that the setters can pass a failed lookup straight in. The other bits are kept:
// clearing 0x400 in 0x410 leaves 0x10.
void set_bits(manip_obj_interface* m, uint32_t bits, bool on) {
  if (m != nullptr) m->manip_flags = on ? (m->manip_flags | bits) : (m->manip_flags & ~bits);
}

// Used in the table for the plain pick-up and put-down bits. Clearing a plain bit leaves the
// automatic bit stored, yet get_allow then reads the automatic permission as 0 too, until the
// plain bit is set again.
template <uint32_t bits>
void set_allow(script_stack*, const uint8_t* at) {
  set_bits(entity_manip_of(at), bits, script_native_flag(script_native_num(at, n)));
}

// TODO(entity): a vehicle's own throwable byte: where the vehicle's record
// keeps it is not known, so a vehicle is throwable through its manipulation
// flag only.
void set_throwable(script_stack*, const uint8_t* at) {
  set_bits(entity_manip_of(at), manip_obj_interface::flag_throwable, script_native_flag(script_native_num(at, n)));
}
void is_throwable(script_stack* stack, const uint8_t* at) {
  // A single bit is tested, so non-zero is enough and the full comparison of get_allow is not
  // needed.
  const manip_obj_interface* m = entity_manip_of(at);
  script_native_push_bool(stack, m != nullptr && (m->manip_flags & manip_obj_interface::flag_throwable) != 0);
}
// The always-upright byte is a vehicle's: any other entity takes nothing
// and reads 0.
vehicle* vehicle_at(const uint8_t* at) {
  entity_base* e = entity_at(at, 0);
  // The downcast is valid only once is_vehicle has answered yes.
  return e != nullptr && e->is_vehicle() ? static_cast<vehicle*>(e) : nullptr;
}
void set_always_upright(script_stack*, const uint8_t* at) {
  // Inside this function v is the vehicle and hides the byte size of the same name, while n is
  // still the slot size. The byte is stored as 1 or 0, so a script's 0.5 becomes 1.
  if (vehicle* v = vehicle_at(at)) v->always_upright = script_native_flag(script_native_num(at, n)) ? 1 : 0;
}
void is_always_upright(script_stack* stack, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  script_native_push_bool(stack, v != nullptr && v->always_upright != 0);
}

// The natives that do nothing in this game: their arguments are taken and
// an array handed in stays as it was.
void inert(script_stack*, const uint8_t*) {}

// ---- the cone searches ----

target_cone_search_params cone_params(const uint8_t* at, uint32_t first) {
  // The offset first is that of the near distance, which stands before the range and the angle.
  // Near is not part of the result: callers read it from that same offset and pass it to the
  // search themselves.
  const float cone = std::cos(script_native_num(at, first + 2 * n) * radians_per_degree);
  // Fields not set here keep their initial values, so the prop search runs without the AI and
  // exclusion settings that find_best_damageable adds.
  target_cone_search_params p{};
  p.range = script_native_num(at, first + n);
  p.bounds[0] = script_min_height;
  p.bounds[1] = script_max_height;
  p.bounds[2] = cone;
  p.bounds[3] = cone;
  return p;
}

const vector3d world_up{0.0f, 1.0f, 0.0f};

// (position, direction, near, range, cone degrees)
void find_best_prop(script_stack* stack, const uint8_t* at) {
  const entity_base* found = find_best_prop_target(script_native_vector(at, 0), script_native_vector(at, v), world_up,
                                                   script_native_num(at, 2 * v), cone_params(at, 2 * v));
  script_stack_push_word(stack, found != nullptr ? found->handle : 0u);
}

// (attacker, position, direction, near, range, cone degrees[, array]): AI
// enemies of a live attacker; the array's entities are left out.
template <bool with_array>
void find_best_damageable(script_stack* stack, const uint8_t* at) {
  entity_base* attacker = entity_at(at, 0);
  const entity_base* found = nullptr;
  // Without an attacker the search is skipped, but 0 is still pushed, so the script gets its one
  // result either way.
  if (attacker != nullptr) {
    target_cone_search_params p = cone_params(at, n + 2 * v);
    p.ai_targets = 1;
    // The parameters keep a pointer to this list, so it is declared outside the array branch and
    // lives until the search has returned.
    std::vector<uint32_t> listed;
    // The array's slot starts at 4 * n + 2 * v, exactly where the shorter version's block ends, so
    // only the version with an array may read it. A null array still sets excluded, to an empty
    // list.
    if constexpr (with_array) {
      const auto* array = script_native_array(stack, at, n + 2 * v + 3 * n);
      if (array != nullptr)
        for (uint32_t i = 0; i < array->count; ++i) listed.push_back(script_native_word(array->elements[i].bytes, 0));
      p.excluded = &listed;
    }
    found = find_best_target(attacker, script_native_vector(at, n), script_native_vector(at, n + v), world_up,
                             script_native_num(at, n + 2 * v), p);
  }
  script_stack_push_word(stack, found != nullptr ? found->handle : 0u);
}
// (thrower, target, speed, spin): the body's own gravity, no distance cap.
void throw_with_speed(script_stack*, const uint8_t* at) {
  // Scripts give the target before the speed while throw_at takes the speed first, hence the
  // offset 3 * n ahead of 2 * n.
  if (manip_obj_interface* m = manip_of(at))
    m->throw_at(entity_at(at, n), script_native_num(at, 3 * n), entity_at(at, 2 * n), script_native_vector(at, 4 * n),
                0.0f, 0.0f);
}

// The byte count covers the whole block, the object's handle included, and run must not read
// beyond it.
template <uint32_t bytes, auto run>
constexpr script_core_native member(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

using mo = manip_obj_interface;
// For names that start with slf__entity__ the size is one slot more than the name lists, for the
// object itself: throw_it with entity, vector3d and entity takes 3 * n + v.
const script_core_native all[] = {
    member<n, get_thrower>({6, 114, "slf__entity__get_manip_thrower__t"}),
    member<n, get_throw_velocity>({6, 262, "slf__entity__get_manip_throw_velocity__t"}),
    member<n, get_damage>({6, 411, "slf__entity__get_manip_damage__t"}),
    member<2 * n, update_for_grab>({6, 557, "slf__entity__manip_update_for_grab__entity__t"}),
    member<2 * n, set_throwable>({6, 117, "slf__entity__set_throwable__num__t"}),
    member<n, is_throwable>({6, 265, "slf__entity__is_throwable__t"}),
    member<2 * n, set_always_upright>({6, 412, "slf__entity__set_always_upright__num__t"}),
    member<n, is_always_upright>({6, 558, "slf__entity__is_always_upright__t"}),
    member<2 * n, set_allow<mo::flag_allow_pickup>>({6, 118, "slf__entity__set_manip_allow_pickup__num__t"}),
    member<2 * n, set_allow<mo::flag_allow_putdown>>({6, 266, "slf__entity__set_manip_allow_putdown__num__t"}),
    member<3 * n + v, throw_it>({6, 286, "slf__entity__manip_obj_ifc_throw_it__entity__vector3d__entity__t"}),
    member<n, disarm>({6, 287, "slf__entity__manip_obj_ifc_disarm__t"}),
    member<2 * n, inert>({6, 68, "slf__entity__get_vehicle_parts__dynamic_array__t"}),
    member<2 * n, inert>({6, 282, "slf__entity__get_animation_names__dynamic_array__t"}),
    member<2 * n, inert>({6, 134, "slf__entity__debug_only_disable_weapon_interface__num__t"}),
    member<2 * n, inert>({0, 842, "slf__get_entities_in_pack__str__dynamic_array__t"}),
    member<2 * v + 3 * n, find_best_prop>({0, 162, "slf__find_best_prop_entity__vector3d__vector3d__num__num__num__t"}),
    member<4 * n + 2 * v, find_best_damageable<false>>(
        {0, 397, "slf__find_best_damageable_entity__entity__vector3d__vector3d__num__num__num__t"}),
    member<5 * n + 2 * v, find_best_damageable<true>>(
        {0, 623, "slf__find_best_damageable_entity__entity__vector3d__vector3d__num__num__num__dynamic_array__t"}),
    member<n, get_allow<mo::flag_allow_pickup>>({6, 413, "slf__entity__get_manip_allow_pickup__t"}),
    member<n, get_allow<mo::flag_allow_putdown>>({6, 559, "slf__entity__get_manip_allow_putdown__t"}),
    member<n, get_allow<mo::flag_allow_pickup | mo::flag_allow_auto_pickup>>(
        {6, 414, "slf__entity__get_manip_allow_auto_pickup__t"}),
    member<n, get_allow<mo::flag_allow_putdown | mo::flag_allow_auto_putdown>>(
        {6, 560, "slf__entity__get_manip_allow_auto_putdown__t"}),
    member<2 * n + v, throw_velocity>({6, 433, "slf__entity__manip_obj_ifc_throw_it_velocity__entity__vector3d__t"}),
    member<2 * n + 2 * v, throw_velocity_and_rotation>(
        {6, 579, "slf__entity__manip_obj_ifc_throw_it_velocity_and_rotation__entity__vector3d__vector3d__t"}),
    member<4 * n + v, throw_with_speed>(
        {6, 139, "slf__entity__manip_obj_ifc_throw_it_with_speed__entity__entity__num__vector3d__t"}),
    script_native_entry<slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t>(
        {0, 843, "slf__find_best_manip_obj__vector3d__vector3d__num__num__num__t"}),
};

}  // namespace

// The span looks into a static table, so it stays valid for the life of the program.
std::span<const script_core_native> manip_natives() { return all; }
