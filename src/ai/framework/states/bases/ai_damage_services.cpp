/*
 * Supplies the default functions behind ai_damage, the table through which the AI asks about
 * damage and entity state. The impact defaults only write to the trace, two queries answer a fixed
 * false, and the others read the damage system, the entity or its interfaces at the moment of the
 * call. A constant expression gathers them into defaults, from which the table is initialised, and
 * the declarations at the end attach a reason to some entries by name.
 */
#include "ai/framework/states/bases/ai_damage_services.h"

#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/services/ai_script_services.h"
#include "core/base/stub_log.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

// A landing may come every frame a floor is touched: recorded with the frame
// trace only.
bool default_landing_fall_damage(actor*, float fall_speed) {
  // The trace is tested first so the argument text is built only when it will be recorded. A
  // wounded reaction's fall is logged under the same name, but with three values instead of one.
  if (frame_trace_on()) stub_call("damage_interface::apply_fall_damage", stub_arg(fall_speed));
  return false;
}

void default_fall_damage(actor*, float speed, float min_points, entity_base*, int32_t kind) {
  if (frame_trace_on())
    stub_call("damage_interface::apply_fall_damage", stub_arg(speed) + ", " + stub_arg(min_points) + ", " +
                                                         std::to_string(kind));
}

void default_wall_damage(actor*, float speed, float angle, float min_points, entity_base*) {
  if (frame_trace_on())
    stub_call("damage_interface::apply_wall_damage",
              stub_arg(speed) + ", " + stub_arg(angle) + ", " + stub_arg(min_points));
}

bool default_quick_death(const damage_interface*) { return false; }

// The damage system's radius query: the owners of the damage interfaces
// that pass the mask. The caller holds the damage lock while it walks them.
void query_damage_victims(const vector3d& centre, float radius, uint32_t mask, std::vector<entity_base*>& out) {
  // Emptied first, so a caller can reuse one vector and finds it empty when nothing is in range.
  out.clear();
  // The result is read back through damage_victim_list, so the two calls must stay in this order
  // and under one hold of the lock.
  damage_radius_query(centre, radius, mask);
  // Null entries and interfaces without an owner are skipped, so out can be shorter than the list.
  // Owners are not checked for duplicates.
  for (damage_interface* d : damage_victim_list())
    if (d != nullptr && d->owner != nullptr) out.push_back(d->owner);
}

// Not drawn in the current render frame (a conglomerate member answers
// for its owner).
bool default_offscreen(entity_base* e) { return e->is_culled(); }
bool default_on_wall(entity_base* e) { return entity_is_on_wall(e); }
uint32_t default_webcast_state(player_interface* pi) { return pi->get_webcast_state(); }
// The player interface's running average.
bool default_player_velocity(player_interface* pi, entity_base*, vector3d& out) {
  // The entity is not consulted and the answer is always true, so the interface pointer must not
  // be null.
  out = pi->get_velocity();
  return true;
}
bool default_combat_has_target(ai_core* core, uint32_t handle) {
  // A core without a current combat state has no targets, so the answer is false for any handle.
  const combat_state* state = core->get_combat_state();
  return state != nullptr && state->is_target(handle);
}
// The attacker of the damage the interface keeps, while it still exists.
entity_base* default_attacker(damage_interface* d) {
  // Null has two meanings here: no damage is kept, or its attacker no longer exists.
  return d->kept_damage != nullptr ? entity_base_from_handle(d->kept_damage->attacker) : nullptr;
}
bool default_prop_record(damage_interface*) { return false; }
void default_throw_object_to(manip_obj_interface* object, entity_base* thrower, const vector3d& point,
                             entity_base* target) {
  // Without an object the call does nothing. The target may be null, but the point is always
  // passed on.
  if (object != nullptr) object->throw_object(thrower, point, target, false, vector3d(0.0f, 0.0f, 0.0f));
}

// Evaluated at compile time, so everything called in the lambda must be usable in a constant
// expression. Starting from answering_nothing means a field added to the struct but not assigned
// here keeps the value that function gives it.
constexpr ai_damage_services defaults = [] {
  ai_damage_services s = answering_nothing<ai_damage_services>();
  s.landing_fall_damage = default_landing_fall_damage;
  s.apply_fall_damage = default_fall_damage;
  s.apply_wall_damage = default_wall_damage;
  s.quick_death = default_quick_death;
  s.gather_damage_victims_in_radius = query_damage_victims;
  s.is_offscreen = default_offscreen;
  s.is_on_wall = default_on_wall;
  s.webcast_state = default_webcast_state;
  s.player_velocity = default_player_velocity;
  s.combat_state_has_target = default_combat_has_target;
  s.damage_attacker = default_attacker;
  s.has_prop_record = default_prop_record;
  s.throw_object_to = default_throw_object_to;
  return s;
}();

}  // namespace

// constinit makes the build fail if the table would need run-time initialisation. The table is
// therefore filled before any dynamic initialiser runs, including those in other source files.
constinit service_table<ai_damage_services> ai_damage{defaults};
// The text has to spell the field as the struct does; the compiler does not compare the two, so
// renaming a field means changing it here as well.
const service_default_declared gather_victims_declared{ai_damage, "gather_damage_victims_in_radius",
                                                       "the damage system's radius query is the game's answer"};
const service_default_declared offscreen_declared{ai_damage, "is_offscreen",
                                                  "the entity's own drawn stamp is the game's answer"};
const service_default_declared on_wall_declared{ai_damage, "is_on_wall",
                                                "the entity's own wall test is the game's answer"};
const service_default_declared webcast_declared{ai_damage, "webcast_state",
                                                "the player interface's own word is the game's answer"};
const service_default_declared velocity_declared{ai_damage, "player_velocity",
                                                 "the player interface's own average is the game's answer"};
const service_default_declared combat_target_declared{ai_damage, "combat_state_has_target",
                                                      "the core's own combat state is the game's answer"};
const service_default_declared attacker_declared{ai_damage, "damage_attacker",
                                                 "the damage the interface keeps is the game's answer"};
const service_default_declared prop_record_declared{
    ai_damage, "has_prop_record", "where the damage interface keeps a prop record is not known"};
const service_default_declared carry_throw_declared{ai_damage, "throw_object_to", "the manipulable object's own throw"};
