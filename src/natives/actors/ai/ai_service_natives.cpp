/*
 * Lets scripts drive an actor's AI: each body reads its arguments from a raw block, calls an AI
 * service or works on the actor's core, and pushes an answer if the call has one. The entity
 * handle sits in the first slot, and the later arguments follow at byte offsets built from the
 * slot and vector sizes. The table at the end ties each body to its script name and to the byte
 * size of its argument block. A body's offsets and its row's size describe the same layout, so
 * they have to change together.
 */
#include "natives/actors/ai/ai_service_natives.h"

#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/crawl/crawl_attach.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/services/ai_script_services.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/math/scalar/saturating_trunc.h"
#include "natives/collision/line_info_natives.h"
#include "natives/native_entity_argument.h"
#include "physics/collision/queries/line_info.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

// Offsets are sums of these two sizes. An entity, a number, a string or a line object takes one n
// and a vector takes one v, so a number that follows an entity and a vector starts at n + v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The result is handed on without a null test here, so whatever receives it has to cope with a
// missing entity, as core_of does.
entity_base* self(const uint8_t* at) { return native_entity_at(at, 0); }
// Script numbers are floats, and a plain cast of a value such as 3.0e9 to int32_t is undefined
// behaviour, hence the saturating conversion. It reads the second argument, whatever that argument
// means to the caller.
int32_t slot(const uint8_t* at) { return saturating_trunc(script_native_num(at, n)); }

void snapshot_behavior(script_stack*, const uint8_t* at) { ai_snapshot_behavior(self(at)); }
void reset_behavior(script_stack*, const uint8_t* at) { ai_reset_behavior(self(at)); }
void set_target_entity(script_stack*, const uint8_t* at) { ai_set_target_entity(self(at), slot(at), native_entity_at(at, 2 * n)); }
// The vector begins after the entity and the slot number, so the row for this body needs 2 * n + v
// bytes.
void set_target_vector(script_stack*, const uint8_t* at) {
  ai_set_target_vector(self(at), slot(at), script_native_vector(at, 2 * n));
}
void clear_target(script_stack*, const uint8_t* at) { ai_clear_target(self(at), slot(at)); }
// Bound to the script name with dvx in it, dvx_disable_tether. The body called disable_tether
// further down serves the name without dvx and calls a different service.
void clear_tether_target(script_stack*, const uint8_t* at) { ai_clear_tether_target(self(at)); }
// The answer is a number rather than a bool because it carries the kind of target: the tests read
// 0 for none, 1 for an entity and 2 for a location.
void has_target(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, static_cast<float>(ai_has_target(self(at), slot(at))));
}
// A handle is pushed as a raw word. Going through a float, as the counts do, would change its bits
// and it would no longer name the entity.
void get_target_entity(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, ai_get_target_entity_handle(self(at), slot(at)));
}
void get_target_vector(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, ai_get_target_vector(self(at), slot(at)));
}
void set_machine(script_stack* stack, const uint8_t* at) { ai_set_machine(self(at), slot(at), script_native_str(stack, at, 2 * n)); }
void clear_machine(script_stack*, const uint8_t* at) { ai_clear_machine(self(at), slot(at)); }

// The three vector forms differ only in how many trailing arguments they pass. A shorter form
// leaves the rest to the service's defaults, so a change of default reaches scripts through it.
void add_waypoint(script_stack*, const uint8_t* at) { ai_add_patrol_waypoint(self(at), script_native_vector(at, n)); }
void add_waypoint_speed(script_stack*, const uint8_t* at) {
  ai_add_patrol_waypoint(self(at), script_native_vector(at, n), script_native_num(at, n + v));
}
// With the entity at 0 and the vector at n, the speed lies at n + v and the parameter one slot
// later, at 2 * n + v. The parameter is cut to an integer; the speed stays a float.
void add_waypoint_speed_parameter(script_stack*, const uint8_t* at) {
  ai_add_patrol_waypoint(self(at), script_native_vector(at, n), script_native_num(at, n + v),
                         saturating_trunc(script_native_num(at, 2 * n + v)));
}
// The entity forms mirror the vector forms, but the target is one slot wide, so speed moves to 2 *
// n and the parameter to 3 * n.
void add_waypoint_entity(script_stack*, const uint8_t* at) { ai_add_patrol_waypoint_entity(self(at), native_entity_at(at, n)); }
void add_waypoint_entity_speed(script_stack*, const uint8_t* at) {
  ai_add_patrol_waypoint_entity(self(at), native_entity_at(at, n), script_native_num(at, 2 * n));
}
void add_waypoint_entity_speed_parameter(script_stack*, const uint8_t* at) {
  ai_add_patrol_waypoint_entity(self(at), native_entity_at(at, n), script_native_num(at, 2 * n),
                                saturating_trunc(script_native_num(at, 3 * n)));
}
void clear_waypoints(script_stack*, const uint8_t* at) { ai_clear_patrol_waypoints(self(at)); }
// The count can be negative: the tests get -1 for an entity without AI, so a script must not take
// every nonzero answer for a filled patrol.
void waypoint_count(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, static_cast<float>(ai_get_patrol_waypoint_count(self(at))));
}

void set_var(script_stack* stack, const uint8_t* at) {
  ai_set_var(self(at), script_native_str(stack, at, n), script_native_num(at, 2 * n));
}
// Read often, in loops: the service's own actor test stands for the entity
// test.
void get_var(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, ai_get_var(entity_base_from_handle(script_native_word(at, 0)), script_native_str(s, at, n)));
}
void set_vector(script_stack* stack, const uint8_t* at) {
  ai_set_vector(self(at), script_native_str(stack, at, n), script_native_vector(at, 2 * n));
}
void get_vector(script_stack* s, const uint8_t* at) {
  script_native_push_vector(s, ai_get_vector(self(at), script_native_str(s, at, n)));
}
// Both the name and the value go over as text; nothing is hashed in this body.
void set_hash(script_stack* stack, const uint8_t* at) {
  ai_set_hash(self(at), script_native_str(stack, at, n), script_native_str(stack, at, 2 * n));
}
// The helper serves here only to read an integer: the second argument is the attack types, not a
// target slot.
void set_blocked(script_stack*, const uint8_t* at) { ai_set_blocked_attack_types(self(at), slot(at)); }
void set_dodged(script_stack*, const uint8_t* at) { ai_set_dodged_attack_types(self(at), slot(at)); }

// The last argument is a number used as a truth value, so anything other than 0 counts as true.
// The third goes over as the float it is.
void enter_car(script_stack*, const uint8_t* at) {
  ai_enter_car(self(at), native_entity_at(at, n), script_native_num(at, 2 * n), script_native_num(at, 3 * n) != 0.0f);
}
void exit_car(script_stack*, const uint8_t* at) { ai_exit_car(self(at), script_native_num(at, n) != 0.0f); }
void car_seat(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, static_cast<float>(ai_get_car_seat(self(at))));
}

// Two script names share this body, the plain dvx tether and the combat tether, so a change here
// alters both. The entity form below is shared in the same way.
void enable_tether(script_stack*, const uint8_t* at) {
  ai_enable_tether(self(at), script_native_vector(at, n), script_native_num(at, n + v));
}
// Same arguments as enable_tether but another service: in the tests this one sets the tether
// parameters of the core itself, while enable_tether fills a target slot and a parameter of the
// basic module.
void enable_core_tether(script_stack*, const uint8_t* at) {
  ai_enable_core_tether(self(at), script_native_vector(at, n), script_native_num(at, n + v));
}
void enable_tether_entity(script_stack*, const uint8_t* at) {
  ai_enable_tether_entity(self(at), native_entity_at(at, n), script_native_num(at, 2 * n));
}
void disable_tether(script_stack*, const uint8_t* at) { ai_disable_tether(self(at)); }
void is_crawling(script_stack* s, const uint8_t* at) { script_native_push_bool(s, ai_is_crawling(self(at))); }
// The AI core of an actor, else null.
ai_core* core_of(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr; }

// The flag's name hash when the flag dictionary holds it. The dictionary's
// names are fixed, so a name outside it (a misspelling, mostly) is refused
// with a report rather than quietly setting nothing.
bool known_flag(const char* name, uint32_t* hash) {
  *hash = compute_string_hash(name != nullptr ? name : "");
  // The dictionary answers with an index, so 0 is a valid find and only a negative result means
  // the name is unknown.
  if (ai_flag_dictionary::instance()->find(*hash) >= 0) return true;
  // Reported on every call, not once per name, so a script that polls a misspelt flag in a loop
  // reports each time round.
  debug_printf("natives: no AI flag '%s'; the dictionary's names are fixed, so it is neither set nor read\n",
               name != nullptr ? name : "");
  return false;
}
// One body serves both set and clear; the table picks the direction at compile time.
template <bool on>
void set_flag(script_stack* stack, const uint8_t* at) {
  entity_base* e = self(at);
  uint32_t hash = 0;
  // The order of the tests matters. A missing entity or one without AI stops at core_of, before
  // the name is looked up, so it causes no report, and the cast to actor is reached only once
  // is_actor has held.
  if (core_of(e) != nullptr && known_flag(script_native_str(stack, at, n), &hash)) ai_set_ai_flag(static_cast<actor*>(e), hash, on);
}
void get_flag(script_stack* s, const uint8_t* at) {
  entity_base* e = self(at);
  uint32_t hash = 0;
  // Exactly one bool is pushed on every path: a missing core, an unknown name and a clear flag all
  // read as false.
  script_native_push_bool(s, core_of(e) != nullptr && known_flag(script_native_str(s, at, n), &hash) &&
                                 ai_get_ai_flag(static_cast<actor*>(e), hash));
}
// Only a timer whose AI flag of the same name is set restarts.
void restart_timer(script_stack* stack, const uint8_t* at) {
  if (ai_core* core = core_of(self(at))) {
    const char* name = script_native_str(stack, at, n);
    // The name is not checked against the flag dictionary here, so an unknown one brings no report
    // from this body. The swap of null for an empty string keeps a null pointer out of the hash.
    core->restart_timer(compute_string_hash(name != nullptr ? name : ""), true);
  }
}
void is_dvx_character(script_stack* s, const uint8_t* at) { script_native_push_bool(s, ai_is_slim_actor(self(at))); }
// Each swift layer (surface and flight) that is in use plans its path again.
void set_needs_repathfind(script_stack*, const uint8_t* at) {
  ai_core* core = core_of(self(at));
  if (core == nullptr) return;
  // Hashed on the first call and kept for later ones.
  static const uint32_t using_swift = compute_string_hash("currently_using_swift");
  loco_inode* layers[] = {find_swift_surface_layer(core), find_swift_flight_layer(core)};
  // Either layer may be absent. The default of 0 makes a layer that lacks the parameter count as
  // not in use, so it is skipped.
  for (loco_inode* layer : layers)
    if (layer != nullptr && layer->params().get_int(using_swift, 0, nullptr) != 0) layer->request_repath(true, false);
}


// A crawler put onto the surface nearest the position (the widest surface
// search), or stood upright; only while its crawl layer is its active layer
// (the hero is also released while he crawls).
void crawl_attach_near(script_stack*, const uint8_t* at) {
  entity_base* e = self(at);
  // Tested before the search, so an actor that is not crawling costs no surface query and is left
  // where it stands.
  if (active_crawl_layer_of(e) == nullptr) return;
  line_info line;
  // The first vector is the point to search around, the second the way the actor is to face once
  // attached.
  if (find_best_surface_pos(script_native_vector(at, n), best_surface_max_radius, &line, vector3d(0.0f, -1.0f, 0.0f),
                            false, false))
    crawl_script_attach(e, line, script_native_vector(at, n + v));
  // Runs whether or not the search found a surface, because the line is a local that ends with
  // this call. An early return added after the search would have to do the same.
  line.remove_from_check_list();
}
// The global form: onto the surface a script's line object hit (its hit
// point and normal); a line the calling instance does not own is none.
void crawl_attach_to_line(script_stack* s, const uint8_t* at) {
  if (const line_info* line = script_owned_line_info(s, script_native_word(at, n)))
    crawl_script_attach(self(at), *line, script_native_vector(at, 2 * n));
}
void crawl_release(script_stack*, const uint8_t* at) { crawl_script_release(self(at), script_native_vector(at, n)); }

// The body is a template argument, so the argument size and the function are both fixed at compile
// time for each row.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// A vehicle's driver keeps the factor for scripts; other entities ignore it.
void set_speed_modifier(script_stack*, const uint8_t* at) {
  // The factor is stored as given, with no clamping. A new driver starts at 1.0 in the tests, so
  // 0.5 stands for half of that.
  if (vehicle_ai* brain = vehicle_ai_of(self(at)); brain != nullptr && brain->record != nullptr)
    brain->record->speed_factor = script_native_num(at, n);
}
void get_animation_coordinator(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, ai_get_animation_coordinator(self(at)));
}

// A row's size is the sum of the arguments spelled out in its script name, the entity included.
// For add_patrol_waypoint with a vector and two numbers that is n + v + n + n, or 3 * n + v. A new
// body needs a row here before the list offers it to scripts.
const script_core_native all[] = {
    entry<2 * n, set_speed_modifier>({6, 456, "slf__entity__dvx_set_speed_modifier__num__t"}),
    entry<n, get_animation_coordinator>({6, 15, "slf__entity__dvx_get_animation_coordinator__t"}),
    entry<n + 2 * v, crawl_attach_near>({6, 505, "slf__entity__crawl_attach_to_surface__vector3d__vector3d__t"}),
    entry<n + v, crawl_release>({6, 64, "slf__entity__crawl_release_from_surface__vector3d__t"}),
    entry<2 * n + v, crawl_attach_to_line>({0, 395, "slf__crawl_attach_to_surface__entity__line_info__vector3d__t"}),
    entry<n, set_needs_repathfind>({6, 5, "slf__entity__dvx_set_needs_repathfind__t"}),
    entry<2 * n, restart_timer>({6, 447, "slf__entity__dvx_restart_timer__str__t"}),
    entry<2 * n, set_flag<true>>({6, 159, "slf__entity__dvx_set_flag__str__t"}),
    entry<2 * n, set_flag<false>>({6, 452, "slf__entity__dvx_clear_flag__str__t"}),
    entry<2 * n, get_flag>({6, 306, "slf__entity__dvx_get_flag__str__t"}),
    entry<n, is_dvx_character>({6, 161, "slf__entity__is_dvx_character__t"}),
    entry<n, snapshot_behavior>({6, 154, "slf__entity__dvx_snapshot_behavior__t"}),
    entry<n, reset_behavior>({6, 301, "slf__entity__dvx_reset_behavior__t"}),
    entry<3 * n, set_target_entity>({6, 6, "slf__entity__dvx_set_target__num__entity__t"}),
    entry<2 * n + v, set_target_vector>({6, 155, "slf__entity__dvx_set_target__num__vector3d__t"}),
    entry<2 * n, clear_target>({6, 303, "slf__entity__dvx_clear_target__num__t"}),
    entry<n, clear_tether_target>({6, 156, "slf__entity__dvx_disable_tether__t"}),
    entry<2 * n, has_target>({6, 302, "slf__entity__dvx_has_target__num__t"}),
    entry<2 * n, get_target_entity>({6, 448, "slf__entity__dvx_get_target_entity__num__t"}),
    entry<2 * n, get_target_vector>({6, 7, "slf__entity__dvx_get_target_vector__num__t"}),
    entry<3 * n, set_machine>({6, 449, "slf__entity__dvx_set_machine__num__str__t"}),
    entry<3 * n, clear_machine>({6, 8, "slf__entity__dvx_clear_machine__num__str__t"}),
    entry<n + v, add_waypoint>({6, 157, "slf__entity__dvx_add_patrol_waypoint__vector3d__t"}),
    entry<2 * n + v, add_waypoint_speed>({6, 304, "slf__entity__dvx_add_patrol_waypoint__vector3d__num__t"}),
    entry<3 * n + v, add_waypoint_speed_parameter>(
        {6, 450, "slf__entity__dvx_add_patrol_waypoint__vector3d__num__num__t"}),
    entry<2 * n, add_waypoint_entity>({6, 9, "slf__entity__dvx_add_patrol_waypoint__entity__t"}),
    entry<3 * n, add_waypoint_entity_speed>({6, 158, "slf__entity__dvx_add_patrol_waypoint__entity__num__t"}),
    entry<4 * n, add_waypoint_entity_speed_parameter>(
        {6, 305, "slf__entity__dvx_add_patrol_waypoint__entity__num__num__t"}),
    entry<n, clear_waypoints>({6, 451, "slf__entity__dvx_clear_patrol_waypoints__t"}),
    entry<n, waypoint_count>({6, 10, "slf__entity__dvx_get_patrol_waypoint_count__t"}),
    entry<3 * n, set_var>({6, 11, "slf__entity__dvx_set_var__str__num__t"}),
    entry<2 * n, get_var>({6, 160, "slf__entity__dvx_get_var__str__t"}),
    entry<2 * n + v, set_vector>({6, 307, "slf__entity__dvx_set_vector__str__vector3d__t"}),
    entry<2 * n, get_vector>({6, 453, "slf__entity__dvx_get_vector__str__t"}),
    entry<3 * n, set_hash>({6, 12, "slf__entity__dvx_set_hash__str__str__t"}),
    entry<2 * n, set_blocked>({6, 454, "slf__entity__dvx_set_blocked_attack_types__num__t"}),
    entry<2 * n, set_dodged>({6, 13, "slf__entity__dvx_set_dodged_attack_types__num__t"}),
    entry<4 * n, enter_car>({6, 162, "slf__entity__dvx_enter_car__entity__num__num__t"}),
    entry<2 * n, exit_car>({6, 309, "slf__entity__dvx_exit_car__num__t"}),
    entry<n, car_seat>({6, 229, "slf__entity__get_car_seat__t"}),
    entry<n + v + n, enable_tether>({6, 455, "slf__entity__dvx_enable_tether__vector3d__num__t"}),
    entry<n + v + n, enable_tether>({6, 14, "slf__entity__dvx_enable_combat_tether__vector3d__num__t"}),
    entry<3 * n, enable_tether_entity>({6, 163, "slf__entity__dvx_enable_tether__entity__num__t"}),
    entry<3 * n, enable_tether_entity>({6, 310, "slf__entity__dvx_enable_combat_tether__entity__num__t"}),
    entry<n + v + n, enable_core_tether>({6, 0, "slf__entity__enable_tether__vector3d__num__t"}),
    entry<n, disable_tether>({6, 149, "slf__entity__disable_tether__t"}),
    entry<n, is_crawling>({6, 308, "slf__entity__dvx_is_crawling__t"}),
};

}  // namespace

// The span points at a table with static storage, so it stays valid for as long as the program
// runs.
std::span<const script_core_native> ai_service_natives() { return all; }
