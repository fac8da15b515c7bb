/*
 * Answers scripts' questions about who sits in a vehicle conglomerate, sets the rules for its
 * occupants and steers rockets in flight. Each native reads its arguments at fixed offsets from
 * the entity handle in the first slot, then narrows that entity to an occupant interface or a
 * grenade. When the narrowing gives null, the queries still push an answer and the commands do
 * nothing. The table at the end ties each function to its script name and to the bytes its
 * arguments take.
 */
#include "natives/ai/vehicle_seat_natives.h"

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"
#include "interfaces/occupant_interface.h"
#include "natives/native_entity_argument.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"
#include "world/weapons/grenades/grenade.h"

namespace {

// Argument offsets are sums of these two: the entity is at 0, the next argument at n, the one
// after at 2 * n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// May be null; seats_of, occupants_of and projectile each turn that into a null of their own.
entity_base* self(const uint8_t* at) { return native_entity_at(at, 0); }

// The seats of a vehicle conglomerate, else null.
occupant_interface* seats_of(entity_base* e) {
  return e != nullptr && e->is_conglomerate() ? occupant_interface_of(e) : nullptr;
}
// Any entity's occupant interface (the clown-car switch asks no more).
occupant_interface* occupants_of(entity_base* e) { return e != nullptr ? occupant_interface_of(e) : nullptr; }

// The live occupant of the seat; none for a seat number outside 0..5,
// which addresses no seat and so reads as an empty one.
entity_base* occupant(const occupant_interface* o, const uint8_t* at) {
  // The number is made whole first, so 0.9 means seat 0. The range test must stay ahead of the
  // array access, since 6 or -1 would index outside seats.
  const int32_t seat = script_number_to_int(script_native_num(at, n));
  if (seat < 0 || seat >= static_cast<int32_t>(occupant_interface::seat_count)) return nullptr;
  // A seat holds a handle, which can outlast its entity. One that no longer resolves and one whose
  // entity is not alive both count as an empty seat.
  entity_base* e = entity_base_from_handle(o->seats[seat]);
  return e != nullptr && e->is_alive() ? e : nullptr;
}

// Three answers: 1 or 0 for a vehicle's seat, -1 for an entity without seats whatever the seat
// number, and 0 for no entity at all.
void is_seat_taken(script_stack* s, const uint8_t* at) {
  entity_base* e = self(at);
  const occupant_interface* o = seats_of(e);
  float answer = e == nullptr ? 0.0f : -1.0f;
  if (o != nullptr) answer = occupant(o, at) != nullptr ? 1.0f : 0.0f;
  script_stack_push_num(s, answer);
}
// Pushes a handle word. 0 covers no vehicle, no such seat and an empty seat alike.
void get_actor_in_seat(script_stack* s, const uint8_t* at) {
  const occupant_interface* o = seats_of(self(at));
  entity_base* e = o != nullptr ? occupant(o, at) : nullptr;
  script_stack_push_word(s, e != nullptr ? e->handle : 0);
}
// Relies on the interface's own is_occupied and does not walk the seats, so it can disagree with
// is_seat_taken when handles and count are set separately.
void is_car_occupied(script_stack* s, const uint8_t* at) {
  const occupant_interface* o = seats_of(self(at));
  script_native_push_bool(s, o != nullptr && o->is_occupied());
}
void disabled_escape(script_stack*, const uint8_t* at) {
  if (occupant_interface* o = seats_of(self(at))) o->set_disabled_escape_enabled(script_native_flag(script_native_num(at, n)));
}
void eject_kills(script_stack*, const uint8_t* at) {
  if (occupant_interface* o = seats_of(self(at))) o->set_eject_kills_occupants(script_native_flag(script_native_num(at, n)));
}
// Above 1.0 the number is a percentage, else already a fraction.
void damage_tolerance(script_stack*, const uint8_t* at) {
  occupant_interface* o = seats_of(self(at));
  if (o == nullptr) return;
  const float value = script_native_num(at, n);
  // 50 is stored as 0.5 and 0.5 stays 0.5, but 1 is stored as 1.0, the whole. Nothing is clamped:
  // 250 becomes 2.5.
  o->damage_tolerance = value > 1.0f ? value / 100.0f : value;
}
void clown_car(script_stack*, const uint8_t* at) {
  if (occupant_interface* o = occupants_of(self(at))) o->set_clown_car(script_native_flag(script_native_num(at, n)));
}

// ---- rockets ----

grenade* projectile(entity_base* e) { return e != nullptr && e->is_grenade() ? static_cast<grenade*>(e) : nullptr; }

// A grenade that is not propelled answers false here, yet the three commands below act on any
// grenade.
void is_a_rocket(script_stack* s, const uint8_t* at) {
  const grenade* g = projectile(self(at));
  script_native_push_bool(s, g != nullptr && g->is_propelled());
}
// (rocket, deflector, target): at the target, leaving the deflector alone
// for a while.
void rocket_redirect(script_stack*, const uint8_t* at) {
  // The target is handed on as a raw handle, while the deflector is resolved here and may be null.
  if (grenade* g = projectile(self(at))) g->redirect(script_native_word(at, 2 * n), native_entity_at(at, n));
}
void rocket_redirect_dir(script_stack*, const uint8_t* at) {
  if (grenade* g = projectile(self(at))) g->deflect(script_native_vector(at, 2 * n), native_entity_at(at, n));
}
void rocket_disable_guidance(script_stack*, const uint8_t* at) {
  if (grenade* g = projectile(self(at))) g->drop_guidance_lock();
}

// The byte count must cover what run reads: rocket_redirect reads words at 0, n and 2 * n, hence 3
// * n in the table.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<2 * n, is_seat_taken>({6, 376, "slf__entity__is_seat_taken__num__t"}),
    entry<2 * n, get_actor_in_seat>({6, 523, "slf__entity__get_actor_in_seat__num__t"}),
    entry<n, is_car_occupied>({6, 522, "slf__entity__is_car_occupied__t"}),
    entry<2 * n, disabled_escape>({6, 81, "slf__entity__vehicle_disabled_escape_enabled__num__t"}),
    entry<2 * n, eject_kills>({6, 230, "slf__entity__vehicle_eject_kills_occupants__num__t"}),
    entry<2 * n, damage_tolerance>({6, 377, "slf__entity__set_vehicle_occupant_damage_tolerance_percentage__num__t"}),
    entry<2 * n, clown_car>({6, 71, "slf__entity__make_vehicle_clown_car__num__t"}),
    entry<n, is_a_rocket>({6, 66, "slf__entity__is_a_rocket__t"}),
    entry<3 * n, rocket_redirect>({6, 79, "slf__entity__rocket_redirect__entity__entity__t"}),
    entry<2 * n + v, rocket_redirect_dir>({6, 228, "slf__entity__rocket_redirect_dir__entity__vector3d__t"}),
    entry<n, rocket_disable_guidance>({6, 375, "slf__entity__rocket_disable_guidance__t"}),
};

}  // namespace

// The span views a static table, so it stays valid for the whole run and the caller owns nothing.
std::span<const script_core_native> vehicle_seat_natives() { return all; }
