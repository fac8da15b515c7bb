/*
 * Fills a table of function pointers through which the hero's flight puts its questions and
 * requests to the player interface, the jump layer and the collision queries. Most entries are
 * thin forwarders that fix the arguments a flight has no say in. The table is built at compile
 * time from a base that answers nothing, then wrapped in a service table whose entries tests can
 * replace.
 */
#include "hero/states/air/hero_flight_services.h"

#include "ai/locomotion/jump_layer_inode.h"
#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/carry_actions.h"
#include "physics/collision/entities/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

using pi_t = quellan_dvx_player_interface;

// The running jump's description lives in the jump layer module.
player_jump_info* layer_jump_info(ai_core* core) {
  jump_layer_inode* layer = find_jump_layer(core);
  mash_virtual_base* block = layer != nullptr ? layer->get_jump_info() : nullptr;
  // The layer hands back a base pointer, so the class hash is checked before the downcast; a block
  // of another class reads as null, just like no layer or no block.
  return block != nullptr && block->is_a(player_jump_info::mash_class_hash) ? static_cast<player_jump_info*>(block)
                                                                           : nullptr;
}
void set_layer_jump_info(ai_core* core, player_jump_info* info) {
  // Without a jump layer the request is dropped, and a later read gives null.
  if (jump_layer_inode* layer = find_jump_layer(core)) layer->set_jump_info(info);
}

bool air_evade(pi_t& pi) { return pi.wants_evade(); }
bool attach_crawl(pi_t& pi, const line_info* probe) { return pi.try_attach_crawl(0, probe, false, false, false); }
bool yoyo(pi_t& pi) { return pi.can_yoyo(); }
bool pole_swing(pi_t& pi, bool force) { return pi.try_pole_swing(force); }
void surface_launch(pi_t& pi, bool on) { pi.set_surface_launch(on); }
bool start_swing(pi_t& pi) { return pi.try_start_swing(); }
bool wallplant(pi_t& pi) { return pi.can_wallplant(); }
void pick_up_ai(pi_t& pi, ai_core*) { player_interface_start_pick_up_civilian(pi); }
void pick_up_obj(pi_t& pi, ai_core*) { player_interface_start_pick_up_object(pi); }

// Writes the contact point only on a hit, so after false the caller's vector is unchanged; a null
// point asks for the yes or no alone.
bool sphere_touches(actor* hero, const vector3d& centre, float radius, vector3d* point) {
  const local_collision::exclude_entfilter_t<
      local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>>
      not_the_hero(hero);
  vector3d p, n;
  if (!sphere_collision_check(centre, radius, &not_the_hero,
                              local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
                              p, n))
    return false;
  if (point != nullptr) *point = p;
  return true;
}

// A surface may be hit on many frames in a row: recorded with the frame
// trace only.
bool impact_damage(actor*, float speed, float angle) {
  // The argument strings are built inside the check, so frames without tracing don't pay for them.
  if (frame_trace_on()) stub_call("damage_interface::apply_impact_damage", stub_arg(speed) + " " + stub_arg(angle));
  return false;
}

constexpr hero_flight_services defaults = [] {
  // Entries not assigned below, such as set_wallplant_flag and set_air_turn_boost, keep this
  // base's empty answer.
  hero_flight_services s = answering_nothing<hero_flight_services>();
  s.jump_info = layer_jump_info;
  s.set_jump_info = set_layer_jump_info;
  s.wants_air_evade = air_evade;
  s.try_attach_crawl = attach_crawl;
  s.can_yoyo = yoyo;
  s.try_pole_swing = pole_swing;
  s.set_surface_launch = surface_launch;
  s.set_fall_request = [](pi_t& pi, bool on) { pi.set_surface_lost(on); };
  s.try_start_swing = start_swing;
  s.can_wallplant = wallplant;
  s.queue_pick_up_ai = pick_up_ai;
  s.queue_pick_up_obj = pick_up_obj;
  s.sphere_touches = sphere_touches;
  s.apply_impact_damage = impact_damage;
  return s;
}();

}  // namespace

// Constant initialisation means static initialisers in other source files can't find the table
// unfilled.
constinit service_table<hero_flight_services> hero_flight{defaults};
