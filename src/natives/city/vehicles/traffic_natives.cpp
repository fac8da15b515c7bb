/*
 * Lets scripts steer the ambient traffic: how dense it is, whether it runs, which vehicles are
 * cleared, and where a given vehicle is put. The density and the clear mode live in the traffic
 * code's shared state, so a setting made by one call is what later calls and other scripts see.
 * Calls that name a vehicle resolve its handle anew each time; the placement calls push 1 or 0,
 * while the setters push nothing. Some table rows are inert entries with no function here.
 */
#include "natives/city/vehicles/traffic_natives.h"

#include <algorithm>
#include <cfloat>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/spawn/vehicle_placement.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_inert_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

// A handle or number takes n bytes and a vector v, so an offset such as n + v means after one
// handle and one vector.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The number is held to the signed range and its bits are then taken as flags, so 8.9 gives 8 and
// -1 sets all 32 bits.
uint32_t flags_of(float value) { return static_cast<uint32_t>(saturating_trunc(value)); }

// The entity argument as a vehicle, or null.
entity_base* vehicle_at(const uint8_t* at) {
  // The result stays an entity_base because the placement calls take one; a caller that needs
  // vehicle fields casts it after the null check.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_vehicle() ? e : nullptr;
}

// 0.25 is handed on as 0.5, while 0.9 doubles to 1.8 and is cut to 1.
void set_density(script_stack*, const uint8_t* at) { set_traffic_density(std::min(2.0f * script_native_num(at, 0), 1.0f)); }
// The stored eighth times 8, in double precision: the doubled and capped
// value the setter handed on, so a script that set 0.5 reads 1.0 back.
void get_density(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, static_cast<float>(static_cast<double>(g_traffic.density) * 8.0));
}
void enforce_density(script_stack*, const uint8_t*) {
  // The clear mode is set before the density is enforced and stays at 1 afterwards. The enforcer
  // gets the stored eighth, not the value the getter shows to scripts.
  traffic_set_clear_mode(1);
  enforce_traffic_density(g_traffic.density);
}
// Only a number above 0 sets mode 1; 0 and negative numbers set mode 0.
void enforce_offscreen(script_stack*, const uint8_t* at) { traffic_set_clear_mode(script_native_num(at, 0) > 0.0f ? 1 : 0); }

// 0 clears the vehicles nobody holds and switches traffic off.
void enable_traffic(script_stack*, const uint8_t* at) {
  const bool on = script_native_flag(script_native_num(at, 0));
  // Switching traffic on skips this and clears nothing.
  if (!on) traffic_clear(false);
  traffic_enable(on);
}

// (centre, radius): the forced form takes the vehicles in use too.
template <bool force>
void clear_traffic_near(script_stack*, const uint8_t* at) {
  // One body serves both natives; the template flag is their only difference.
  traffic_clear_near(script_native_vector(at, 0), script_native_num(at, v), force);
}

// Each raise needs its own lowering before the vehicle is free again.
void set_script_ownership(script_stack*, const uint8_t* at) {
  entity_base* e = vehicle_at(at);
  if (e == nullptr) return;
  // The cast is valid only because vehicle_at has already asked is_vehicle.
  auto* car = static_cast<vehicle*>(e);
  if (script_native_flag(script_native_num(at, n)))
    vehicle_claim(car);
  else
    vehicle_release_claim(car);
}

void place(script_stack* s, const uint8_t* at) {
  entity_base* e = vehicle_at(at);
  // A handle that gives no vehicle stops at the first test, so place_vehicle never gets null and
  // the script reads 0. The block holds the entity, two vectors, a number and the flags; FLT_MAX
  // fills a parameter the script has no argument for.
  const bool ok = e != nullptr && place_vehicle(e, script_native_vector(at, n), script_native_vector(at, n + v),
                                                script_native_num(at, n + 2 * v), FLT_MAX,
                                                flags_of(script_native_num(at, 2 * n + 2 * v)));
  script_stack_push_num(s, ok ? 1.0f : 0.0f);
}
void place_for_goto(script_stack* s, const uint8_t* at) {
  entity_base* e = vehicle_at(at);
  // Here only one vector follows the entity, so the three numbers start at n + v, with the flags
  // last.
  const bool ok = e != nullptr && place_vehicle_for_goto(e, script_native_vector(at, n), script_native_num(at, n + v),
                                                         script_native_num(at, 2 * n + v), FLT_MAX,
                                                         flags_of(script_native_num(at, 3 * n + v)));
  script_stack_push_num(s, ok ? 1.0f : 0.0f);
}

// Each byte count is the sum of the arguments in the row's name: entity, two vectors and two
// numbers make n + 2 * v + 2 * n. Change it together with the offsets in the function.
const script_core_native all[] = {
    entry<n, enable_traffic>({0, 148, "slf__enable_traffic__num__t"}),
    entry<v + n, clear_traffic_near<false>>({0, 389, "slf__clear_traffic__vector3d__num__t"}),
    entry<v + n, clear_traffic_near<true>>({0, 616, "slf__force_clear_traffic__vector3d__num__t"}),
    entry<2 * n, set_script_ownership>({0, 155, "slf__set_vehicle_script_ownership__entity__num__t"}),
    script_inert_entry<4, script_inert_result::none>({0, 698, "slf__add_debug_sphere__vector3d__num__t"}),
    script_inert_entry<4, script_inert_result::none>({0, 390, "slf__spawn_traffic_minigame__str__vector3d__t"}),
    script_inert_entry<4, script_inert_result::none>({0, 670, "slf__set_script_user_vector__num__vector3d__t"}),
    entry<n, set_density>({0, 614, "slf__set_traffic_density__num__t"}),
    entry<0, get_density>({0, 388, "slf__get_traffic_density__t"}),
    entry<0, enforce_density>({0, 834, "slf__enforce_traffic_density__t"}),
    entry<n, enforce_offscreen>({0, 153, "slf__enforce_traffic_density_offscreen__num__t"}),
    entry<n + 2 * v + 2 * n, place>({0, 833, "slf__place_vehicle__entity__vector3d__vector3d__num__num__t"}),
    entry<n + v + 3 * n, place_for_goto>({0, 152, "slf__place_vehicle_for_goto__entity__vector3d__num__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> traffic_natives() { return all; }
