/*
 * Runs the hero's hop over an obstacle as a synchronised animation pair, with the obstacle as
 * master and the hero as slave. setup_partner takes the obstacle from the player's recorded hop
 * line and gives both animation systems the same contact point. From then on frame_advance picks
 * the way out: two animation events, counted from activate on, open the exit windows, while the
 * stick and the jump button decide which exit is pending. deactivate unhooks those events and
 * passes the obstacle on to the player as a held prop.
 */
#include "hero/states/ground/plr_loco_sync_obstacle_avoid_state.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_names.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"

using namespace hero_state;

namespace {

constexpr int32_t jump_run_grind = 33;
constexpr float stick_released = 0.3f;
// Serves twice: as the stick magnitude that counts as idle, and in frame_advance as the near-zero
// bound for the dot product of stick and facing.
constexpr float idle_stick = 0.0001f;
// The obstacle's geometry bit that keeps it in the hero's own checks.
constexpr uint32_t hero_checks_bit = 0x10;

// q in the frame of the entity's world transform.
vector3d in_frame_of(const entity_base* e, const vector3d& q) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  const float(*m)[4] = e->world_po->m;
  const vector3d d = vector3d_sub(q, vector3d(m[3][0], m[3][1], m[3][2]));
  // Dotting with the three axis rows undoes the rotation without a matrix inverse, which holds
  // while the rows are unit length and perpendicular. With an unrotated entity at (10, 0, 0), the
  // point (12, 0, 3) becomes (2, 0, 3).
  return vector3d(vector3d_dot(d, vector3d(m[0][0], m[0][1], m[0][2])),
                  vector3d_dot(d, vector3d(m[1][0], m[1][1], m[1][2])),
                  vector3d_dot(d, vector3d(m[2][0], m[2][1], m[2][2])));
}

// The stick in the plane across the hero's up axis; his facing while idle.
vector3d surface_direction(quellan_dvx_player_interface* pi, actor* a) {
  const vector3d forward = row(a, 2);
  if (move_magnitude(pi) <= idle_stick) return forward;
  const vector3d up = row(a, 1);
  const vector3d d = move_direction(pi);
  // Removes the part of the stick direction that lies along up; this relies on up being unit
  // length.
  const vector3d across = vector3d_add_scaled(d, up, -vector3d_dot(d, up));
  // A stick direction parallel to up leaves nothing to normalise, so the facing stands in for it.
  return vector3d_length_squared(across) > 0.0f ? vector3d_unit(across) : forward;
}

}  // namespace

void plr_loco_sync_obstacle_avoid_state::post_unmash() {
  sync_anim_state::post_unmash();
  early_exit_events = event_callback_ref();
  nav_exit_events = event_callback_ref();
}

void plr_loco_sync_obstacle_avoid_state::release_members() { sync_anim_state::release_members(); }

void plr_loco_sync_obstacle_avoid_state::collect_required_inodes(std::vector<uint32_t>& list) {
  // The goto family's list is the animation module; the pair's own adds
  // nothing else.
  sync_anim_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_sync_obstacle_avoid_state::register_state_id() {
  announce_hero_state_id(get_actor(), hero_state_obstacle_hop, true);
}

string_hash plr_loco_sync_obstacle_avoid_state::get_master_category() {
  return hero_anim_hash(hero_anim::Obstacle_Hop_React);
}
string_hash plr_loco_sync_obstacle_avoid_state::get_slave_category() {
  return hero_anim_hash(hero_anim::Obstacle_Hop_Sync);
}
// The obstacle is kept as a handle and looked up on each call; zero means that setup_partner found
// no partner.
entity_base* plr_loco_sync_obstacle_avoid_state::get_master_entity() {
  return obstacle != 0 ? entity_base_from_handle(obstacle) : nullptr;
}
entity_base* plr_loco_sync_obstacle_avoid_state::get_slave_entity() { return get_actor(); }

bool plr_loco_sync_obstacle_avoid_state::is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) {
  return sync_anim_finished(als, category, layer);
}

void plr_loco_sync_obstacle_avoid_state::setup_partner() {
  actor* a = get_actor();
  register_state_id();
  // Cleared before the early returns, so a failed setup can't leave the obstacle of an earlier hop
  // as master.
  obstacle = 0;
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return;
  const line_info* record = pi->get_obstacle_hop_line();
  entity_base* e = record != nullptr && record->collided != 0 ? entity_base_from_handle(record->hit_entity) : nullptr;
  if (e == nullptr) return;
  obstacle = e->handle;
  if (collision_geometry* g = e->get_colgeom()) g->geometry_flags &= ~hero_checks_bit;
  const string_hash name = hop_obstacle_skeleton_type(e);
  // The contact is stored relative to the obstacle, so it stays on the same spot of it if the
  // obstacle moves or turns.
  const vector3d contact = in_frame_of(e, record->hit_position);
  if (als_inode* als = als_for(*this)) {
    als->set_hash_param(als_param_id::HOP_OBJECT_SKELETON_TYPE, name, 0);
    set_vector(als, als_param_id::HOP_OBJECT_REL_COLLISION_POINT, contact);
  }
  if (e->is_actor())
    if (als::animation_logic_system* system = static_cast<actor*>(e)->get_als())
      if (als::state_machine* m = system->get_layer_state_machine(0)) {
        // The same two parameters are mirrored on the obstacle's side: the hero receives the
        // obstacle's skeleton type, the obstacle receives the hero's name hash, and the contact
        // point is identical for both.
        m->set_hash_variable(als_param_id::HOP_OBJECT_SKELETON_TYPE, record_name_hash(a));
        m->set_vector_variable(als_param_id::HOP_OBJECT_REL_COLLISION_POINT, contact);
      }
}

void plr_loco_sync_obstacle_avoid_state::activate(state_machine* m, const state_graph_node* n,
                                                  const state_graph_node* previous, uint32_t arg) {
  sync_anim_state::activate(m, n, previous, arg);
  // The pending exit outlives a frame, so it must be reset here or a jump latched in an earlier
  // hop would carry over.
  pending_exit = NO_EXIT;
  if (actor* a = get_actor()) {
    early_exit_events.add(a->handle, event_id::EARLY_EXIT_SWITCH_TIME, event_count_callback, 0);
    nav_exit_events.add(a->handle, event_id::NAV_EXIT_SWITCH_TIME, event_count_callback, 0);
  }
  early_exit_events.count = 0;
  nav_exit_events.count = 0;
}

void plr_loco_sync_obstacle_avoid_state::deactivate(const state_graph_node* next) {
  sync_anim_state::deactivate(next);
  if (quellan_dvx_player_interface* pi = player_for(*this))
    if (obstacle != 0) pi->set_held_prop(obstacle, 1.0f);
  if (actor* a = get_actor()) {
    // These removals mirror the two adds in activate, with the same handle and event ids; change
    // them together.
    early_exit_events.remove(a->handle, event_id::EARLY_EXIT_SWITCH_TIME);
    nav_exit_events.remove(a->handle, event_id::NAV_EXIT_SWITCH_TIME);
  }
}

// Works as a latch: a taken press whose button is then released, and not disabled, sets the
// pending jump, which stays set until the early exit event has been counted. A release before the
// event therefore leaves on the frame that sees the event, and a release after it leaves at once.
uint32_t plr_loco_sync_obstacle_avoid_state::check_jump() {
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi != nullptr && handles_exit_code(EXIT_WITH_JUMP, false) && pi->is_jump_press_taken()) {
    const game_control* jump = command(pi, player_command_jump);
    if (jump != nullptr && (jump->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) == 0 &&
        (jump->flags & game_control::flag_released) != 0)
      pending_exit = EXIT_WITH_JUMP;
  }
  // The early exit's count stays: a jump released after it still leaves.
  if (early_exit_events.count > 0 && pending_exit == EXIT_WITH_JUMP) {
    if (pi != nullptr) pi->set_jump_kind(jump_run_grind);
    return EXIT_WITH_JUMP;
  }
  return NO_EXIT;
}

uint32_t plr_loco_sync_obstacle_avoid_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  uint32_t exit = sync_anim_state::frame_advance(dt);
  static const uint32_t playback_speed = compute_string_hash("playback_speed");
  set_sync_playback_speed(als_float_param(*this, playback_speed, 1.0f));
  // An exit chosen by the base state wins: it skips both the jump and the landing choice but still
  // gets the standing delay below.
  if (exit == NO_EXIT) exit = check_jump();
  if (exit == NO_EXIT) {
    if (pending_exit != EXIT_WITH_JUMP) {
      actor* a = get_actor();
      quellan_dvx_player_interface* pi = player_for(*this);
      // Recomputed each frame until a jump is latched, so the latest stick position counts. A
      // stick at 0.2 means landing, as does 0.8 pulled straight back (dot -1); 0.8 pushed straight
      // ahead (dot 1) leaves no exit pending.
      const bool released = move_magnitude(pi) <= stick_released ||
                            vector3d_dot(surface_direction(pi, a), row(a, 2)) < idle_stick;
      pending_exit = released ? EXIT_WITH_LAND : NO_EXIT;
    }
    if (nav_exit_events.count == 0) return NO_EXIT;
    // The event is used up even when nothing is pending. A hero still pushing forward stays in the
    // state until another such event arrives or a different exit is taken.
    nav_exit_events.count = 0;
    exit = static_cast<uint32_t>(pending_exit);
    if (exit == NO_EXIT) return NO_EXIT;
  }
  // The default of zero means no hold, so the standing interface is left untouched unless the
  // animation supplies a delay.
  const float delay = als_float_param(*this, hero_anim_hash(hero_anim::exit_standing_delay).value, 0.0f);
  standing_interface* si = standing_for(*this);
  if (delay != 0.0f && si != nullptr) {
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->set_hold_timer(delay);
  }
  return exit;
}
