/*
 * Turns script calls made on an entity into reads and changes of the vehicle behind it. Each
 * function resolves the handle in the first slot again, so nothing is remembered between calls and
 * an entity that has gone is noticed. A second slot, where there is one, holds the value to set.
 * Near-identical natives share one template that takes the damage, repair or ramp function, or the
 * body field, as a compile-time argument. Getters push their answer on every path, so the script
 * finds a result whatever it asked about.
 */
#include "natives/city/vehicles/vehicle_natives.h"

#include "core/strings/string_hash.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_base.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "physics/engine/phys_world.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/weapons/frame/vehicle_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// The answer of the vector getters when there is nothing to read.
const vector3d zero(0.0f, 0.0f, 0.0f);

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The result may be null, so callers test it before use.
entity_base* entity_at(const uint8_t* at) { return entity_base_from_handle(script_native_word(at, 0)); }

// The cast down to vehicle is valid only after is_vehicle has said yes; the other functions rely
// on this check and test for null alone.
vehicle* vehicle_at(const uint8_t* at) {
  entity_base* e = entity_at(at);
  return e != nullptr && e->is_vehicle() ? static_cast<vehicle*>(e) : nullptr;
}

void is_a_vehicle(script_stack* s, const uint8_t* at) { script_native_push_bool(s, vehicle_at(at) != nullptr); }

// This one asks the entity itself and not vehicle_at, so the answer does not depend on is_vehicle.
void is_a_placeholder_vehicle(script_stack* s, const uint8_t* at) {
  const entity_base* e = entity_at(at);
  script_native_push_bool(s, e != nullptr && e->is_vehicle_placeholder());
}

void set_model(script_stack* stack, const uint8_t* at) {
  // The string argument is found through the stack, unlike the numbers, which are read straight
  // from the block.
  const char* name = script_native_str(stack, at, n);
  // A null name is replaced, so apply_model is never given a null pointer.
  if (vehicle* v = vehicle_at(at)) v->apply_model(name != nullptr ? name : "");
}

template <void (*operation)(vehicle*, uint32_t)>
void part_operation(script_stack*, const uint8_t* at) {
  // The part is an unsigned script value and is taken as a raw word. Read as a float, the word 1
  // would be about 1.4e-45 and would truncate to part 0.
  if (vehicle* v = vehicle_at(at)) operation(v, script_native_word(at, n));
}

template <void (*operation)(vehicle*)>
void all_parts_operation(script_stack*, const uint8_t* at) {
  if (vehicle* v = vehicle_at(at)) operation(v);
}

void set_mass(script_stack*, const uint8_t* at) {
  if (vehicle* v = vehicle_at(at)) v->set_mass(script_native_num(at, n));
}

void get_mass(script_stack* s, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  // A mass of 0 is also what a script reads for an entity that is no vehicle.
  script_stack_push_num(s, v != nullptr ? v->mass : 0.0f);
}

// Only the first factor of the ramp changes; -1 keeps the others.
template <void (*ramp)(vehicle*, float, float, float, float)>
void set_damage_ramp(script_stack*, const uint8_t* at) {
  // With 0.25 on the self-damage ramp, the car's self_low_scale becomes 0.25.
  if (vehicle* v = vehicle_at(at)) ramp(v, script_native_num(at, n), -1.0f, -1.0f, -1.0f);
}

void get_dimensions(script_stack* s, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  script_native_push_vector(s, v != nullptr ? v->box_size : zero);
}

// The body's velocities, while the vehicle has one.
template <vector4 rigid_body::*field>
void get_body_velocity(script_stack* s, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  // No vehicle and a vehicle without a body both end as a null body, so one test below covers the
  // two cases.
  const auto* body = v != nullptr ? static_cast<const rigid_body*>(v->rigid_body) : nullptr;
  if (body == nullptr) {
    script_native_push_vector(s, zero);
    return;
  }
  // The member pointer picks linear or angular velocity. The field has four components and the
  // script vector three, so w is dropped.
  const vector4& w = body->*field;
  script_native_push_vector(s, vector3d(w.x, w.y, w.z));
}

void enable_physics(script_stack*, const uint8_t* at) {
  if (vehicle* v = vehicle_at(at)) v->enable_physics(script_native_flag(script_native_num(at, n)));
}

void is_physics_enabled(script_stack* s, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  // The stored flag is compared with 0, so a script reads exactly 1 or 0.
  script_native_push_bool(s, v != nullptr && v->physics_on != 0);
}

void set_condition(script_stack*, const uint8_t* at) {
  // The fraction is cut before the condition is set: 3.7 sets condition 3.
  if (vehicle* v = vehicle_at(at))
    vehicle_set_condition(v, static_cast<uint32_t>(script_number_to_int(script_native_num(at, n))));
}

void get_condition(script_stack* s, const uint8_t* at) {
  const vehicle* v = vehicle_at(at);
  // The condition goes through int32_t before it becomes a float, so the bits 0xffffffff read as
  // -1 and not as 4294967296.
  script_stack_push_num(s, v != nullptr ? static_cast<float>(static_cast<int32_t>(vehicle_get_condition(v))) : 0.0f);
}

// A row with n bytes takes the entity alone; one with 2 * n takes the entity and one value. A
// function that reads at offset n must therefore have a 2 * n row.
const script_core_native all[] = {
    entry<n, is_a_vehicle>({6, 215, "slf__entity__is_a_vehicle__t"}),
    entry<n, is_a_placeholder_vehicle>({6, 362, "slf__entity__is_a_placeholder_vehicle__t"}),
    entry<2 * n, set_model>({6, 508, "slf__entity__set_vehicle_model__str__t"}),
    entry<2 * n, part_operation<vehicle_damage_part>>({6, 67, "slf__entity__damage_vehicle_part__uint__t"}),
    entry<n, all_parts_operation<vehicle_damage_all_parts>>({6, 216, "slf__entity__damage_all_vehicle_parts__t"}),
    entry<2 * n, part_operation<vehicle_repair_part>>({6, 363, "slf__entity__repair_vehicle_part__uint__t"}),
    entry<n, all_parts_operation<vehicle_repair_all_parts>>({6, 509, "slf__entity__repair_all_vehicle_parts__t"}),
    entry<2 * n, set_mass>({6, 217, "slf__entity__set_vehicle_mass__num__t"}),
    entry<n, get_mass>({6, 69, "slf__entity__get_vehicle_mass__t"}),
    entry<2 * n, set_damage_ramp<vehicle_set_self_damage>>({6, 364, "slf__entity__set_vehicle_self_damage__num__t"}),
    entry<2 * n, set_damage_ramp<vehicle_set_other_damage>>({6, 510, "slf__entity__set_vehicle_other_damage__num__t"}),
    entry<n, get_dimensions>({6, 218, "slf__entity__get_vehicle_dimensions__t"}),
    entry<n, get_body_velocity<&rigid_body::velocity>>({6, 365, "slf__entity__get_vehicle_velocity__t"}),
    entry<n, get_body_velocity<&rigid_body::angular_velocity>>(
        {6, 511, "slf__entity__get_vehicle_angular_velocity__t"}),
    entry<2 * n, enable_physics>({6, 372, "slf__entity__enable_vehicle_physics__num__t"}),
    entry<n, is_physics_enabled>({6, 518, "slf__entity__is_vehicle_physics_enabled__t"}),
    entry<2 * n, set_condition>({6, 77, "slf__entity__set_vehicle_condition__num__t"}),
    entry<n, get_condition>({6, 226, "slf__entity__get_vehicle_condition__t"}),
};

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const script_core_native> vehicle_natives() { return all; }
