// The hero's switch searches, its two nearby opponents and the best damage
// target round a point.

#include "hero/player_interface/searches/interaction_searches.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/target_search.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/player_interface_queries.h"
#include "hero/player_interface/searches/target_list_search.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/switch_obj_interface.h"

namespace {

// Keeps switches that reach the distance being tested.
bool reaches(const generic_interface* item, float distance) {
  // The list search asks this before its own region test, so switches beyond the 10 m band pass
  // through here too. Distance is measured across the searcher's up axis.
  return item != nullptr && switch_reach_filter(nullptr, item->get_owner(), 0, 0, distance);
}

// Every field is set: the record is a plain aggregate to its other users.
target_list_search_args near_switch_args() {
  target_list_search_args a{};
  a.min_distance = 0.0f;
  a.max_distance = 10.0f;
  a.min_height = -1.5f;
  a.max_height = 2.0f;
  // A cosine is never below -1, so this cone turns nothing away and a switch behind the hero
  // counts as well.
  a.cone_cosine = -1.1f;
  a.elevation_limit = -1.1f;
  a.flags = 0x100140;
  a.filter = reaches;
  a.last = 20.0f;
  return a;
}

target_list_search_args ranged_switch_args(const player_interface& pi) {
  target_list_search_args a{};
  a.min_distance = 0.0f;
  a.max_distance = pi.ranged_max_switch_range;
  a.min_height = -20.0f;
  a.max_height = 20.0f;
  // A cone of 0 keeps the half in front: a switch straight behind has a cosine of -1 and drops
  // out. No filter is set, so a switch's own reach plays no part here.
  a.cone_cosine = 0.0f;
  a.elevation_limit = 0.0f;
  a.flags = 0x100380;
  a.last = 20.0f;
  return a;
}

// The best switch of the registry (the caller holds its lock).
switch_obj_interface* best_switch(player_interface& pi, const target_list_search_args& a) {
  generic_interface* gi = find_best_interface_in_list(pi.owner, switch_obj_registry(), a);
  return static_cast<switch_obj_interface*>(gi);
}

bool has_flag(const switch_obj_interface* s, uint32_t flag) { return (s->switch_flags & flag) != 0; }

bool interaction_target_resolves(const player_interface& pi) {
  return pi.interaction_target != 0 && entity_base_from_handle(pi.interaction_target) != nullptr;
}

entity_handle handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

}  // namespace

bool player_interface_find_near_switch(player_interface& pi) {
  // Cleared ahead of the button test, so a frame without a press also drops the earlier target.
  pi.interaction_target = 0;
  if (!player_command_shows_press(pi, player_command_interact)) return false;
  // Held until the return because s is a bare pointer into the registry, and both use() and the
  // owner lookup go through it.
  recursive_lock_guard hold(&switch_obj_lock());
  switch_obj_interface* s = best_switch(pi, near_switch_args());
  // The flag is tested on the winner alone; a refused winner isn't replaced by the next best
  // switch.
  if (s != nullptr && !has_flag(s, switch_obj_interface::flag_web_target_only)) {
    if (s->flick_animation == 0) s->use(pi.owner);
    pi.interaction_target = handle_of(s->get_owner());
  }
  return interaction_target_resolves(pi);
}

bool player_interface_find_ranged_switch(player_interface& pi) {
  pi.interaction_target = 0;
  if (!player_command_shows_press(pi, player_command_ranged_interact)) return false;
  recursive_lock_guard hold(&switch_obj_lock());
  switch_obj_interface* s = best_switch(pi, ranged_switch_args(pi));
  if (s != nullptr && has_flag(s, switch_obj_interface::flag_web_targetable))
    pi.interaction_target = handle_of(s->get_owner());
  return interaction_target_resolves(pi);
}

bool player_interface_find_flickable_switch(player_interface& pi, switch_obj_interface** out, uint8_t* near_found,
                                            uint8_t* from_range) {
  // Outputs are reset before the first early return, so every false answer leaves null, 0 and 0
  // behind. Each pointer may be null on its own.
  if (near_found != nullptr) *near_found = 0;
  if (from_range != nullptr) *from_range = 0;
  if (out != nullptr) *out = nullptr;
  if (pi.state_id == hero_state_yoyo) return false;
  recursive_lock_guard hold(&switch_obj_lock());
  if (switch_obj_registry().empty()) return false;

  // As the two button searches take them: a web-target-only switch is never
  // a near one, and only a web-targetable one is reachable from range.
  switch_obj_interface* s = best_switch(pi, near_switch_args());
  if (s != nullptr && !has_flag(s, switch_obj_interface::flag_web_target_only)) {
    if (out != nullptr) *out = s;
    if (near_found != nullptr) *near_found = 1;
    if (from_range != nullptr) *from_range = has_flag(s, switch_obj_interface::flag_web_targetable) ? 1 : 0;
    return true;
  }
  // Also reached when the near winner was web-target-only: that same switch one metre ahead can
  // win here, giving near_found 0 and from_range 1.
  s = best_switch(pi, ranged_switch_args(pi));
  if (s != nullptr && has_flag(s, switch_obj_interface::flag_web_targetable)) {
    if (out != nullptr) *out = s;
    if (from_range != nullptr) *from_range = 1;
    return true;
  }
  return false;
}

void player_interface_update_nearby_targets(player_interface& pi, float dt) {
  static_cast<void>(dt);
  // Kept in a local because both argument records hold only its address; it has to outlive the two
  // searches.
  const vector3d facing = *pi.get_movement_direction();

  target_list_search_args near{};
  near.min_distance = 0.5f;
  near.max_distance = 30.0f;
  near.min_height = -30.0f;
  near.max_height = 30.0f;
  near.cone_cosine = -1.0f;
  near.elevation_limit = -1.0f;
  near.flags = 0x10051;
  near.facing = &facing;
  near.last = 20.0f;
  target_list_search_args close = near;
  // An opponent 0.3 m away lies inside this band but short of the 0.5 m start of the wider one, so
  // close_opponent can be set while near_opponent is 0.
  close.min_distance = 0.0f;
  close.max_distance = 10.0f;
  close.min_height = -10.0f;
  close.max_height = 10.0f;
  close.flags = 0x10050;

  // One hold spans both searches and the reading of the winners' handles, so the list can't change
  // between them. Each search takes the same lock again, which its being recursive permits.
  recursive_lock_guard hold(ai_global_lock());
  const ai_core* n = find_best_ai_in_list(pi.owner, 0, near);
  pi.near_opponent = n != nullptr ? handle_of(n->get_actor()) : 0;
  const ai_core* c = find_best_ai_in_list(pi.owner, 0, close);
  pi.close_opponent = c != nullptr ? handle_of(c->get_actor()) : 0;
}

entity_base* player_interface_find_best_damage_target(player_interface& pi, const vector3d& position,
                                                      float min_distance, float radius, float cone_cosine,
                                                      const vector3d& facing, const vector3d& up) {
  // The damage lock comes before the AI's list lock; a caller holding the
  // list lock finds nothing rather than take them the wrong way round.
  if (!damage_lock_order_allows_entry()) {
    debug_printf("find_best_damage_target: search under the AI actor-list lock refused\n");
    return nullptr;
  }
  damage_lock_scope hold;
  entity_base* best = nullptr;
  float best_score = -1.0f;
  if (damage_radius_query(position, radius, 3) == 0) return nullptr;
  for (damage_interface* d : damage_victim_list()) {
    entity_base* victim = d != nullptr ? d->owner : nullptr;
    if (victim == nullptr) continue;
    target_hit_info hit = target_hit_info_for(victim->handle);
    // Scored about the given point rather than the hero's position. The radius is the far end and
    // also bounds the height: 6 gives a band from -6 to 6.
    const float s = target_search_results::collect(&hit, pi.owner, position, facing, up, min_distance, radius,
                                                   -radius, radius, cone_cosine, -1.1f, 0x80041, nullptr, nullptr,
                                                   0, 20);
    // The strict test keeps the first victim met on a tie, and a score of -1 or less never wins.
    if (s > best_score) {
      best_score = s;
      best = victim;
    }
  }
  return best;
}
