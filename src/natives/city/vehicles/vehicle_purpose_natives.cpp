/*
 * Lets scripts give a vehicle's brain a purpose, ask how it is getting on, and drive the car by
 * hand. Each call resolves the entity handle to a vehicle_ai; most settings live in the record it
 * points to, which the getters read back. The pedals and steering lie one level deeper, in the
 * script state on top of the brain's states, and can be reached only while that state really
 * drives. Hence a script sets the purpose first and uses the controls afterwards. A held vehicle
 * keeps its record, but the purpose getters then answer as if there were none.
 */
#include "natives/city/vehicles/vehicle_purpose_natives.h"

#include <cstring>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_states.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

// The entity handle fills the first slot, so a call's own arguments start at n. A vector takes v
// bytes and moves everything behind it by that much.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// A target farther than this is out of reach when the call asks for it.
constexpr float reach_squared = 200.0f * 200.0f;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The brain of the vehicle the call is made on, or null. Scripts ask these of
// any entity they hold (a driver, a gone car), so anything else is quietly
// left alone and the getters answer their neutral values.
vehicle_ai* brain_of(const uint8_t* at) { return vehicle_ai_of(entity_base_from_handle(script_native_word(at, 0))); }

// Scripts have only floats for purposes and flags. The fraction is cut and the value held to the
// unsigned range, so 5.9 means 5 and a huge number cannot overflow the cast.
uint32_t purpose_of(float value) { return saturating_trunc_unsigned(value); }

// The position starts as the origin, which is the answer for a null entity. The const_cast lets
// callers pass a const entity to get_abs_position.
vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) const_cast<entity_base*>(e)->get_abs_position(p);
  return p;
}

bool out_of_reach(const vehicle_ai* ai, const vector3d& target) {
  // Squared lengths are compared, which saves the root. A target 120 away on one axis and 160 on
  // another gives 14400 + 25600 = 40000, exactly the limit, and still counts as in reach. The
  // brain must not be null here; both callers check it first.
  return vector3d_sub(ai->record->position(), target).length_squared() > reach_squared;
}

void set_purpose(script_stack*, const uint8_t* at) {
  // A bare purpose goes through the traffic function, while those with a target or a route go
  // through the brain's own methods.
  if (vehicle_ai* ai = brain_of(at))
    traffic_vehicle_set_purpose(ai, purpose_of(script_native_num(at, n)));
}

// (purpose, entity[, in reach only]).
void purpose_with_entity(const uint8_t* at, bool reach_checked) {
  vehicle_ai* ai = brain_of(at);
  if (ai == nullptr) return;
  // Slot 1 is the purpose and slot 2 the target, kept as a raw handle.
  const uint32_t target = script_native_word(at, 2 * n);
  // reach_checked must be tested first: the shorter form has a block of only three slots, so there
  // is no slot at 3 * n to read.
  if (reach_checked && script_native_num(at, 3 * n) != 0.0f) {
    const entity_base* e = entity_base_from_handle(target);
    // A target that is gone or too far leaves the vehicle's present purpose as it was. Nothing is
    // pushed, so the script is not told.
    if (e == nullptr || out_of_reach(ai, position_of(e))) return;
  }
  // Without the reach check the handle is passed on unresolved, even if its entity is already
  // gone.
  ai->set_purpose_with_argument(purpose_of(script_native_num(at, n)), target);
}
void set_purpose_entity(script_stack*, const uint8_t* at) { purpose_with_entity(at, false); }
void set_purpose_entity_reach(script_stack*, const uint8_t* at) { purpose_with_entity(at, true); }

// (purpose, position, radius[, in reach only]) -> whether a route was found.
void purpose_with_position(script_stack* s, const uint8_t* at, bool reach_checked) {
  vehicle_ai* ai = brain_of(at);
  // Stays false when there is no brain, the target is out of reach or no route is found; the
  // script reads 0 for all three.
  bool ok = false;
  if (ai != nullptr) {
    const vector3d target = script_native_vector(at, 2 * n);
    // The extra flag follows the radius, at 3 * n + v. As in the entity form, it may be read only
    // when reach_checked says that the block is long enough.
    if (!reach_checked || script_native_num(at, 2 * n + v + n) == 0.0f || !out_of_reach(ai, target))
      ok = ai->set_purpose_with_position(purpose_of(script_native_num(at, n)), target,
                                         script_native_num(at, 2 * n + v));
  }
  script_native_push_bool(s, ok);
}
void set_purpose_position(script_stack* s, const uint8_t* at) { purpose_with_position(s, at, false); }
void set_purpose_position_reach(script_stack* s, const uint8_t* at) { purpose_with_position(s, at, true); }

void get_purpose(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // The record's effective purpose is asked for, not its raw purpose field, which script_state_of
  // reads.
  script_stack_push_num(s, ai != nullptr ? static_cast<float>(ai->record->effective_purpose()) : 0.0f);
}
void get_purpose_entity(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // The target goes back as a raw word, as it was given, since a float could not hold each handle
  // exactly. 0 stands for no target.
  script_stack_push_word(s, ai != nullptr && ai->record->held == 0 ? ai->record->purpose_argument : 0u);
}
// While the vehicle is held its purpose reads as none: no position, no radius.
void get_purpose_pos(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // No test of held is made here, because get_purpose_position deals with it in the record.
  script_native_push_vector(s, ai != nullptr ? ai->record->get_purpose_position() : vector3d(0.0f, 0.0f, 0.0f));
}
void get_purpose_radius(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // The radius is a plain field, so held has to be tested here.
  script_stack_push_num(s, ai != nullptr && ai->record->held == 0 ? ai->record->purpose_radius : 0.0f);
}
void is_purpose_done(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // A vehicle without a brain reads as not done, the same as one still on its way.
  script_native_push_bool(s, ai != nullptr && ai->record->is_purpose_done());
}

void set_can_be_stolen(script_stack*, const uint8_t* at) {
  // This switch works with a small threshold, whereas the power brake and reverse switches below
  // take any number other than 0 as on.
  if (vehicle_ai* ai = brain_of(at))
    ai->can_be_stolen = script_native_above(script_native_num(at, n), 0.0001f) ? 1 : 0;
}
void can_be_stolen(script_stack* s, const uint8_t* at) {
  // Any entity may be asked; only a vehicle with a brain can answer yes.
  const vehicle_ai* ai = vehicle_ai_of(entity_base_from_handle(script_native_word(at, 0)));
  script_native_push_bool(s, ai != nullptr && ai->can_be_stolen != 0);
}

// The script state while it drives (kind 6 on top, not held, purpose 5);
// null otherwise, and the call does nothing.
ai_vehicle_state_script* script_state_of(const uint8_t* at) {
  // The common gate for the controls: the setters and getters of steering, pedals, power brake and
  // reverse all come through here, so they agree on when a script drives. The pointer is looked up
  // for each call and not kept, since the top state can change between calls.
  vehicle_ai* ai = brain_of(at);
  if (ai == nullptr) return nullptr;
  ai_vehicle_state* top = ai->top_state();
  // The kind is what makes the static_cast below valid, so a different state must be turned away
  // here.
  if (top == nullptr || top->get_kind() != ai_vehicle_state_kind_script) return nullptr;
  // A script state on top is not enough: a held vehicle, or one whose purpose is something else,
  // is not driven by the script.
  if (ai->record->held != 0 || ai->record->purpose != vehicle_purpose_script) return nullptr;
  return static_cast<ai_vehicle_state_script*>(top);
}
void set_steering(script_stack*, const uint8_t* at) {
  // The number is handed over as the script gave it; no range is applied here.
  if (ai_vehicle_state_script* st = script_state_of(at)) st->controls.set_steering(script_native_num(at, n));
}
void set_gas_pedal(script_stack*, const uint8_t* at) {
  if (ai_vehicle_state_script* st = script_state_of(at)) st->controls.set_gas_pedal(script_native_num(at, n));
}
void set_brake_pedal(script_stack*, const uint8_t* at) {
  if (ai_vehicle_state_script* st = script_state_of(at)) st->controls.set_brake_pedal(script_native_num(at, n));
}
void set_power_brake(script_stack*, const uint8_t* at) {
  // Any number other than 0 switches it on, negative ones included.
  if (ai_vehicle_state_script* st = script_state_of(at)) st->power_brake = script_native_num(at, n) != 0.0f ? 1 : 0;
}
void set_reverse(script_stack*, const uint8_t* at) {
  if (ai_vehicle_state_script* st = script_state_of(at)) st->reverse = script_native_num(at, n) != 0.0f ? 1 : 0;
}

// The controls read back under the same rule; 0 while the script state
// does not drive.
template <typename Read>
void push_control(script_stack* s, const uint8_t* at, Read read) {
  const ai_vehicle_state_script* st = script_state_of(at);
  // read runs only with a state at hand, so the small readers below can take a reference and need
  // no null test. A 0 can mean a released pedal or a script that does not drive.
  script_stack_push_num(s, st != nullptr ? read(*st) : 0.0f);
}
void get_steering(script_stack* s, const uint8_t* at) {
  push_control(s, at, [](const ai_vehicle_state_script& st) { return st.controls.steering; });
}
void get_gas_pedal(script_stack* s, const uint8_t* at) {
  push_control(s, at, [](const ai_vehicle_state_script& st) { return st.controls.gas_pedal; });
}
void get_brake_pedal(script_stack* s, const uint8_t* at) {
  push_control(s, at, [](const ai_vehicle_state_script& st) { return st.controls.brake_pedal; });
}
void get_power_brake(script_stack* s, const uint8_t* at) {
  // The stored flag is turned into exactly 1 or 0.
  push_control(s, at, [](const ai_vehicle_state_script& st) { return st.power_brake != 0 ? 1.0f : 0.0f; });
}
void get_reverse(script_stack* s, const uint8_t* at) {
  push_control(s, at, [](const ai_vehicle_state_script& st) { return st.reverse != 0 ? 1.0f : 0.0f; });
}

void set_sleeps_on_stop(script_stack*, const uint8_t* at) {
  if (vehicle_ai* ai = brain_of(at))
    ai->set_sleeps_on_stop(script_native_num(at, n) != 0.0f);
}
void set_flags(script_stack*, const uint8_t* at) {
  // purpose_of is used here only for its conversion to unsigned; the number is a set of flag bits,
  // not a purpose.
  if (vehicle_ai* ai = brain_of(at)) ai->set_vehicle_flags(purpose_of(script_native_num(at, n)));
}
void get_flags(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  // A float holds whole numbers exactly only up to 16777216, so flags that need more than 24
  // significant bits read back rounded.
  script_stack_push_num(s, ai != nullptr ? static_cast<float>(ai->record->vehicle_flags) : 0.0f);
}
void set_max_speed(script_stack*, const uint8_t* at) {
  // The limit is written straight into the record, with no call on the brain, and the getter below
  // reads the same field.
  if (vehicle_ai* ai = brain_of(at)) ai->record->max_speed = script_native_num(at, n);
}
void get_max_speed(script_stack* s, const uint8_t* at) {
  const vehicle_ai* ai = brain_of(at);
  script_stack_push_num(s, ai != nullptr ? ai->record->max_speed : 0.0f);
}
// A dynamic array argument: the address of its item.
const script_ref_item* array_argument(script_stack* stack, const uint8_t* at, uint32_t offset) {
  // The stack is needed because the slot only refers to the array. The result may be null, which
  // the caller has to test.
  return script_native_array(stack, at, offset);
}

// (purpose, positions, radii): a route through the positions, one arrival
// radius each. Nothing unless both arrays are given, the positions are not
// empty and there is one radius a position.
void set_purpose_waypoints(script_stack* stack, const uint8_t* at) {
  vehicle_ai* ai = brain_of(at);
  if (ai == nullptr) return;
  const script_ref_item* positions = array_argument(stack, at, 2 * n);
  const script_ref_item* radii = array_argument(stack, at, 3 * n);
  // The null tests come first because the counts are read through both pointers. Three positions
  // with two radii are refused as a whole, not cut to two. The vehicle then keeps its present
  // purpose and a debug line is printed.
  if (positions == nullptr || radii == nullptr || positions->count == 0 || radii->count != positions->count ||
      positions->elements == nullptr || radii->elements == nullptr) {
    debug_printf("set_vehicle_purpose: the waypoints need one radius a position\n");
    return;
  }
  // Both counts are equal by now, so a single index can run through the two lists.
  std::vector<vector3d> points(positions->count);
  std::vector<float> reach(radii->count);
  for (uint32_t i = 0; i < positions->count; ++i) {
    // Array elements are raw bytes, so each value is copied out and not read through a cast
    // pointer, which would depend on alignment and aliasing. Each position element must hold a
    // whole vector3d.
    std::memcpy(&points[i], positions->elements[i].bytes, sizeof(vector3d));
    std::memcpy(&reach[i], radii->elements[i].bytes, sizeof(float));
  }
  // Both lists are locals that end with this call, so the brain must not keep references to them.
  ai->set_purpose_with_waypoints(purpose_of(script_native_num(at, n)), points, reach);
}

// Several rows share one script name and differ only in their argument types, which the full name
// spells out; each form has its own function and block size. An array argument takes one slot, so
// the waypoint form has four: entity, purpose, positions and radii. A swapped function would read
// its arguments at the wrong offsets.
const script_core_native all[] = {
    entry<2 * n, set_purpose>({6, 220, "slf__entity__set_vehicle_purpose__num__t"}),
    entry<3 * n, set_purpose_entity>({6, 367, "slf__entity__set_vehicle_purpose__num__entity__t"}),
    entry<4 * n, set_purpose_entity_reach>({6, 513, "slf__entity__set_vehicle_purpose__num__entity__num__t"}),
    entry<3 * n + v, set_purpose_position>({6, 72, "slf__entity__set_vehicle_purpose__num__vector3d__num__t"}),
    entry<4 * n + v, set_purpose_position_reach>(
        {6, 221, "slf__entity__set_vehicle_purpose__num__vector3d__num__num__t"}),
    entry<4 * n, set_purpose_waypoints>(
        {6, 368, "slf__entity__set_vehicle_purpose__num__dynamic_array__dynamic_array__t"}),
    entry<n, get_purpose>({6, 514, "slf__entity__get_vehicle_purpose__t"}),
    entry<n, get_purpose_entity>({6, 73, "slf__entity__get_vehicle_purpose_entity__t"}),
    entry<n, is_purpose_done>({6, 515, "slf__entity__is_vehicle_purpose_done__t"}),
    entry<n, get_purpose_pos>({6, 222, "slf__entity__get_vehicle_purpose_pos__t"}),
    entry<n, get_purpose_radius>({6, 369, "slf__entity__get_vehicle_purpose_radius__t"}),
    entry<2 * n, set_can_be_stolen>({6, 519, "slf__entity__set_vehicle_can_be_stolen__num__t"}),
    entry<n, can_be_stolen>({6, 373, "slf__entity__can_vehicle_be_stolen__t"}),
    entry<2 * n, set_steering>({6, 74, "slf__entity__set_vehicle_steering__num__t"}),
    entry<2 * n, set_gas_pedal>({6, 370, "slf__entity__set_vehicle_gas_pedal__num__t"}),
    entry<2 * n, set_brake_pedal>({6, 75, "slf__entity__set_vehicle_brake_pedal__num__t"}),
    entry<2 * n, set_power_brake>({6, 371, "slf__entity__set_vehicle_power_brake__num__t"}),
    entry<2 * n, set_reverse>({6, 76, "slf__entity__set_vehicle_reverse__num__t"}),
    entry<n, get_steering>({6, 223, "slf__entity__get_vehicle_steering__t"}),
    entry<n, get_gas_pedal>({6, 516, "slf__entity__get_vehicle_gas_pedal__t"}),
    entry<n, get_brake_pedal>({6, 224, "slf__entity__get_vehicle_brake_pedal__t"}),
    entry<n, get_power_brake>({6, 517, "slf__entity__get_vehicle_power_brake__t"}),
    entry<n, get_reverse>({6, 225, "slf__entity__get_vehicle_reverse__t"}),
    entry<2 * n, set_sleeps_on_stop>({6, 78, "slf__entity__set_vehicle_sleeps_on_stop__num__t"}),
    entry<2 * n, set_flags>({6, 366, "slf__entity__set_vehicle_flags__num__t"}),
    entry<n, get_flags>({6, 512, "slf__entity__get_vehicle_flags__t"}),
    entry<2 * n, set_max_speed>({6, 70, "slf__entity__set_max_vehicle_speed__num__t"}),
    entry<n, get_max_speed>({6, 219, "slf__entity__get_max_vehicle_speed__t"}),
};

}  // namespace

// The span refers to the static table above, so it stays valid and the caller frees nothing.
std::span<const script_core_native> vehicle_purpose_natives() { return all; }
