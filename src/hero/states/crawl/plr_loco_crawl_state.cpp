/*
 * Runs the hero's crawl as one state: activate prepares physics, standing, animation and
 * placement, frame_advance picks at most one exit a frame, and deactivate undoes the flags and
 * lifts him clear. The player interface's line record is the shared surface: entry and corner
 * turns write it, and face_surface turns its normal into the desired orientation. The meta blend
 * is carried from frame to frame, so that a limited step can start from the last value. Exits are
 * tested in a fixed order, which is their priority, and most are offered only when the current
 * node routes them.
 */
#include "hero/states/crawl/plr_loco_crawl_state.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/data/state_graph.h"
#include "anim/als/computed/als_computed_variables.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_names.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/attack_roster.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/searches/interaction_searches.h"
#include "hero/interface/hero_world.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

// Action requests of the jumps off the surface.
constexpr int32_t request_surface_to_swing = 40;
constexpr int32_t request_surface_to_zip = 37;

constexpr float surface_search_range = 4.0f;
constexpr float immediate_step = 0.0001f;
constexpr float level_up_degrees = 10.0f;
constexpr float level_floor_distance = 1.5f;
constexpr float still_run_speed = 0.0001f;
constexpr float leave_lift = 0.5f;

uint32_t word_of(plr_loco_crawl_state* s) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s)); }

// The animation state changed under the crawl: the blend follows the stick
// at once.
void on_als_state_change(event*, uint32_t, uint32_t data) {
  auto* s = reinterpret_cast<plr_loco_crawl_state*>(static_cast<uintptr_t>(data));
  // The snap ignores dt and the animation's permission to update, so the 0 passed here holds
  // nothing back.
  if (s != nullptr) s->update_meta_blend(0.0f, true);
}

bool handles(plr_loco_crawl_state& s, uint32_t code) { return s.handles_exit_code(code, false); }

}  // namespace

plr_loco_crawl_state::plr_loco_crawl_state() : als_state_change_callback(0), controls(nullptr), meta_blend(0.0f) {}

void plr_loco_crawl_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_action_processor_inode::mash_class_hash);
}

// Looked up again on each activation; without a player interface the pointer is null, and the wall
// sprint test allows for that.
void plr_loco_crawl_state::cache_controls(uint32_t) {
  quellan_dvx_player_interface* pi = player_for(*this);
  controls = pi != nullptr ? pi->logical_controls : nullptr;
}

void plr_loco_crawl_state::set_player_state(actor* hero) { announce_hero_state_id(hero, hero_state_crawl, false); }

void plr_loco_crawl_state::face_surface() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return;
  matrix4x4 m;
  // Facing is row 2 of the actor's own matrix and up is the recorded normal, so a stale line
  // record would tilt him to the wrong surface.
  m.set_from_facing_up(row(a, 2), pi->get_line_record()->hit_normal, position(a));
  pi->set_aux_matrix(m);
}

void plr_loco_crawl_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  set_player_state(a);
  cache_controls(0);
  quellan_dvx_player_interface* pi = player_for(*this);
  standing_interface* si = standing_for(*this);
  if (si != nullptr) {
    // Both advanced standing bits stay on for the life of the state; deactivate clears them again,
    // as it turns gravity back on.
    si->set_bit(standing_interface::flag_adv_standing, true);
    si->set_bit(standing_interface::flag_adv_stand_test, true);
  }
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    // Gravity goes off and the velocity he arrives with is cancelled, otherwise a fall or jump
    // would carry on into the crawl.
    ph->set_gravity_enabled(false);
    ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  }
  if (a != nullptr)
    als_state_change_callback = a->add_callback(event_id::ALS_STATE_CHANGE, on_als_state_change, word_of(this), false);
  // Snapped before the animation state is requested, so that Crawling starts from the present
  // stick angle and not from a blend left by an earlier crawl.
  update_meta_blend(0.0f, true);
  als_inode* als = als_for(*this);
  if (als != nullptr) {
    als->request_state(hero_anim_hash(hero_anim::Crawling), 0, 0, false, false, 0);
    // A step of 0.0001 makes the system take up the request now, with practically no animation
    // time passing.
    als_force_update(als->get_system(), immediate_step, true);
  }
  // A corner turn hands the hero over already placed on his new surface.
  const bool from_turn = previous != nullptr && previous->class_hash == hero_class_hash(hero_class::plr_loco_crawl_transition_state).value;
  // A null previous node counts as no turn, so the search for a surface still runs.
  if (!from_turn && a != nullptr && pi != nullptr) {
    float floor_offset = 1.0f;
    if (si != nullptr) {
      si->clear_standing();
      floor_offset = si->get_floor_offset();
    }
    line_info surface;
    // When nothing is found within 4 units, he keeps his position and the line record keeps its
    // old contents.
    if (pi->find_crawl_surface(&surface, surface_search_range)) {
      *pi->get_line_record() = surface;
      entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), surface.hit_normal, 0);
      // He is set off the hit point along its normal by the floor offset, or by 1 without a
      // standing interface. A wall hit at x = 10 with normal -x and an offset of 1 puts him at x =
      // 9.
      a->set_abs_position(vector3d_add_scaled(surface.hit_position, surface.hit_normal, floor_offset));
    }
  }
  // Standing is worked out after the placement, so it sees him where he now is.
  if (si != nullptr) si->manage_standing(0.01f, (si->flags & standing_interface::flag_standing) != 0, -1.0f);
  if (pi != nullptr) pi->set_jump_press_taken(false);
}

void plr_loco_crawl_state::deactivate(const state_graph_node* next) {
  enhanced_state::deactivate(next);
  actor* a = get_actor();
  if (a != nullptr && als_state_change_callback != 0) a->remove_callback(als_state_change_callback, event_id::ALS_STATE_CHANGE);
  // Zero means no callback is registered, so a repeated deactivate would not remove it twice.
  als_state_change_callback = 0;
  standing_interface* si = standing_for(*this);
  if (si != nullptr) {
    si->set_bit(standing_interface::flag_adv_standing, false);
    si->set_bit(standing_interface::flag_adv_stand_test, false);
  }
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_gravity_enabled(true);
  quellan_dvx_player_interface* pi = player_for(*this);
  // frame_advance falls on this flag, so leaving it set could end the next crawl at once.
  if (pi != nullptr) pi->set_surface_lost(false);
  // Off the surface by a little, so that nothing the next state probes
  // starts inside it.
  if (a != nullptr) a->set_abs_position(vector3d_add_scaled(position(a), row(a, 1), leave_lift));
}

void plr_loco_crawl_state::update_meta_blend(float dt, bool snap) {
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::CRAWL_TYPE, 0.0f);
  const float previous = meta_blend;
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  const vector3d v = vector3d_scale(move_direction(pi), move_magnitude(pi));
  static const uint32_t min_name = hero_anim_hash(hero_anim::min_meta_blend_angle).value;
  static const uint32_t max_name = hero_anim_hash(hero_anim::max_meta_blend_angle).value;
  static const uint32_t update_name = hero_anim_hash(hero_anim::update_meta_blend_value).value;
  static const uint32_t rate_name = hero_anim_hash(hero_anim::turn_rate).value;
  const float min_angle = als_float_param(*this, min_name, -180.0f);
  const float max_angle = als_float_param(*this, max_name, 180.0f);
  // The angle runs from his facing (row 2) towards row 0. With the stick at rest both products are
  // 0 and the angle is 0, which is the middle of the blend for symmetric limits.
  float angle = std::atan2(vector3d_dot(row(a, 0), v), vector3d_dot(row(a, 2), v)) * degrees_per_radian;
  if (angle > 180.0f) angle -= 360.0f;
  const float span = max_angle - min_angle;
  // Equal limits leave no range to blend across: the middle of the blend.
  float blend = 0.5f;
  if (span != 0.0f) {
    // std::clamp needs its bounds in order, and the limits come from animation data that may give
    // them reversed.
    angle = std::clamp(angle, std::min(min_angle, max_angle), std::max(min_angle, max_angle));
    // With limits of -180 and 180, an angle of 90 gives (90 + 180) / 360 = 0.75.
    blend = (angle - min_angle) / span;
  }
  if (!snap) {
    // Unless the animation asks for updates, the last blend is kept whatever the stick does.
    if (als_int_param(*this, update_name, 0) == 0) {
      blend = previous;
    } else if (span != 0.0f) {
      // Degrees per second become blend per frame: 720 over a span of 360 is 2 a second, or about
      // 0.033 in a frame of 1/60 s.
      const float step = als_float_param(*this, rate_name, 720.0f) / std::fabs(span) * dt;
      // The inner clamp limits the change from the last frame, the outer one keeps the result
      // between 0 and 1.
      blend = std::clamp(std::clamp(blend, previous - step, previous + step), 0.0f, 1.0f);
    }
  }
  meta_blend = blend;
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, meta_blend);
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT_2, 0.0f);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, v);
  set_float(als, als_param_id::DESIRED_SPEED_PCT, pi != nullptr ? pi->get_run_speed_pct() : 0.0f);
  // TODO(hero): what the hero's run speed (as against its fraction) is, and
  // which record keeps it, is not known; 0.
  set_float(als, als_param_id::DESIRED_SPEED, 0.0f);
}

bool plr_loco_crawl_state::is_on_level_ground() {
  actor* a = get_actor();
  if (a == nullptr) return false;
  // Rounding can push the component just past 1, where acos would give NaN.
  const float up_y = std::clamp(row(a, 1).y, -1.0f, 1.0f);
  // Written as a negated comparison so that a NaN angle also counts as not level.
  if (!(std::acos(up_y) * degrees_per_radian <= level_up_degrees)) return false;
  // No floor at all (-1) counts as near.
  return als::als_probe_floor(a, true, true) <= level_floor_distance;
}

uint32_t plr_loco_crawl_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  uint32_t code = enhanced_state::frame_advance(dt);
  // Runs before the base state's exit code is looked at, so the animation parameters are fresh
  // even in the frame he leaves.
  update_meta_blend(dt, false);
  if (code != NO_EXIT) return code;
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (a == nullptr || pi == nullptr) return NO_EXIT;
  face_surface();
  const hero_world_services& g = hero_world();
  if (player_interface_prepare_pick_up_object(*pi)) player_interface_start_pick_up_object(*pi);

  const bool from_ground = pi->previous_state_id == hero_state_standing || pi->previous_state_id == hero_state_running_grind;
  // The routing test comes first, so neither jump attempt is made when the node cannot take the
  // exit. Arriving from standing or the running grind rules out only the bounce jump;
  // frame_input_query is still asked.
  if (handles(*this, EXIT_WITH_JUMP) &&
      ((!from_ground && pi->is_jump_timer_running() && pi->try_bounce_jump(false)) ||
       pi->frame_input_query(dt))) {
    pi->set_double_jump_available(true);
    face_surface();
    return EXIT_WITH_JUMP;
  }
  const standing_interface* si = standing_for(*this);
  // A missing standing interface is not taken as lost footing; only one whose standing flag is
  // clear makes him fall.
  if (handles(*this, EXIT_WITH_FALL) &&
      (carrying_for(*this) || pi->is_surface_lost() ||
       (si != nullptr && (si->flags & standing_interface::flag_standing) == 0)))
    return EXIT_WITH_FALL;
  if (handles(*this, EXIT_WITH_ATTACK) && player_interface_has_chosen_attack(*pi)) return EXIT_WITH_ATTACK;
  if (handles(*this, EXIT_WITH_STAND) && is_on_level_ground()) return EXIT_WITH_STAND;
  if (handles(*this, EXIT_WITH_HIT_SWITCH) && player_interface_find_near_switch(*pi)) return EXIT_WITH_HIT_SWITCH;
  if (handles(*this, EXIT_WITH_RANGED_HIT_SWITCH) && player_interface_find_ranged_switch(*pi))
    return EXIT_WITH_RANGED_HIT_SWITCH;
  // Here the request is asked about before the routing, and a named request is left alone.
  if (g.has_strength_test_request(*pi) && !g.strength_test_request_is_named(*pi) &&
      handles(*this, EXIT_WITH_STRENGTH_TEST))
    return EXIT_WITH_STRENGTH_TEST;
  if (handles(*this, EXIT_WITH_DODGE) && g.is_dodge_requested(*pi, dt)) return EXIT_WITH_DODGE;
  if (handles(*this, EXIT_WITH_WALL_EVADE) && pi->wants_ground_evade()) return EXIT_WITH_WALL_EVADE;
  if (handles(*this, EXIT_WITH_BLOCK) && pi->wants_block(0.0f)) return EXIT_WITH_BLOCK;
  // A corner: taken whatever the node routes (the graph must route it).
  // Holding still never turns one.
  if (pi->get_run_speed_pct() > still_run_speed) {
    static constexpr uint8_t inner_options[3] = {1, 0, 1};
    static constexpr uint8_t outer_options[3] = {1, 0, 0};
    line_info transition;
    uint8_t flags[3] = {0, 0, 0};
    // The outer corner is probed only when the inner probe finds nothing, so an inner corner found
    // but not started rules out an outer turn this frame.
    const bool found = hero_crawl_corner_probe(a, true, inner_options, transition, flags) ||
                       hero_crawl_corner_probe(a, false, outer_options, transition, flags);
    if (found && flags[2] != 0) {
      *pi->get_line_record() = transition;
      pi->set_crawl_transition_outer_edge(flags[0] != 0);
      pi->set_crawl_transition_second_surface(flags[1] != 0);
      pi->set_crawl_transition_started(flags[2] != 0);
      return EXIT_WITH_TRANSITION;
    }
  }
  // Off the surface into a swing or a zip: a jump of that request.
  if (handles(*this, EXIT_WITH_SWING) && pi->try_start_swing()) {
    face_surface();
    pi->start_cooldown_1(-1.0f, false);
    pi->set_surface_launch(true);
    // This exit is tested as a swing but returned as a jump, so the request id is what tells it
    // from an ordinary jump.
    pi->set_loco_request_id(request_surface_to_swing);
    pi->on_web_attached();
    pi->start_cooldown_3(0.5f, false);
    return EXIT_WITH_JUMP;
  }
  if (handles(*this, EXIT_WITH_ZIP) && pi->try_zip(false, false)) {
    face_surface();
    pi->start_cooldown_1(-1.0f, false);
    pi->set_loco_request_id(request_surface_to_zip);
    return EXIT_WITH_ZIP;
  }
  if (handles(*this, EXIT_WITH_WALL_SPRINT) &&
      pi->wants_wall_sprint(dt, controls != nullptr ? &controls[player_command_wall_sprint_attach] : nullptr, false))
    return EXIT_WITH_WALL_SPRINT;
  // Nothing to cling to within reach: he drops.
  const vector3d at = position(a);
  const vector3d up = row(a, 1);
  // The line runs from 0.5 above him to 1 below along his own up, so it works at any tilt. The
  // sphere of 1.5 is tried only if the line misses, and both must miss before he drops.
  if (!probe(vector3d_add_scaled(at, up, 0.5f), vector3d_add_scaled(at, up, -1.0f), nullptr) &&
      !sphere_touches(a, at, 1.5f, nullptr))
    return EXIT_WITH_FALL;
  return NO_EXIT;
}
