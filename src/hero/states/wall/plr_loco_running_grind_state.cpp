/*
 * Runs the hero up a wall as one state of his state machine. Entry looks for a wall, starts the
 * animation and takes gravity and standing management away; the frames then probe the wall again,
 * place the hero from the new hit and pick a way off. The player's line record carries the wall
 * from frame to frame: find_wall fills it, track_wall takes the oblique normal from it and
 * overwrites it, and the stick test and the wall sprint exit read it after that. An entry without
 * a wall stops halfway and sets a flag, which the first frame turns into a jump.
 */
#include "hero/states/wall/plr_loco_running_grind_state.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

using namespace hero_state;

namespace {

constexpr float wall_reach = 1.25f;
constexpr float head_on_degrees = 20.0f;
// The hero's rise along his up axis while he grinds, units a second.
constexpr float rise_speed = 5.0f;
constexpr float turn_off_wall = 0.1309f;  // 7.5 degrees

// Jump kinds and directions of the jump off the wall.
constexpr int32_t jump_run_grind_back = 32;
// 33 is for an oblique wall, 32 above for a head-on one; each goes out both as the request id and
// as JUMP_TYPE.
constexpr int32_t jump_run_grind = 33;

// The named marker's time left in the current animation: its value (a time
// into the clip) less the time played; `fallback` without the value.
float marker_left(als_inode* als, uint32_t name, float fallback) {
  if (als == nullptr) return fallback;
  bool found = false;
  const float at = als->get_state_float_param(name, 0, fallback, &found, 0);
  if (!found) return fallback;
  // Goes negative once the marker has passed: a marker at 0.6 in a 1 s clip has 0.2 left at
  // progress 0.4 and -0.1 at 0.7. rotate_weight relies on that sign.
  return at - als->get_layer_anim_duration(0) * als->get_layer_anim_progress(0);
}

}  // namespace

plr_loco_running_grind_state::plr_loco_running_grind_state()
    : wall_sprint_allowed(0),
      no_wall(0),
      wall_sprint_released(0),
      pad_grind_(0),
      rotate_span(1.0f),
      wall_angle(0.0f),
      approach_side(0),
      entry_facing(0.0f, 0.0f, 1.0f),
      entry_up(0.0f, 1.0f, 0.0f) {}

void plr_loco_running_grind_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_running_grind_state::set_player_state(actor* hero) {
  announce_hero_state_id(hero, hero_state_running_grind, false);
}

float plr_loco_running_grind_state::rotate_weight(float begin_left, float end_left, float span) {
  if (begin_left > 0.0f) return 0.0f;
  // No span between the markers (or the end marker passed): the wall pose.
  if (end_left <= 0.0f || !(span > 0.0f)) return 1.0f;
  // With a span of 0.4 and 0.3 left to the end marker, 1 - 0.3 / 0.4 gives 0.25.
  return std::clamp(1.0f - end_left / span, 0.0f, 1.0f);
}

vector3d plr_loco_running_grind_state::wall_hold_position(const vector3d& hit, const vector3d& normal,
                                                           float distance) {
  return vector3d_add_scaled(hit, normal, std::clamp(distance, 0.5f, 1.0f));
}

void plr_loco_running_grind_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (is_down(command(pi, player_command_wall_sprint_attach)))
    wall_sprint_allowed = 1;
  else
    wall_sprint_allowed = pi != nullptr && pi->is_timed_flag_b() ? 1 : 0;
  // The flag is spent here, after it was read, so it grants one entry only.
  if (pi != nullptr) pi->set_timed_flag_b(false, 0.0f);
  set_player_state(a);
  // Kept because the head-on path in track_wall blends from these axes and probes along this
  // facing, whatever way the body has turned since.
  entry_facing = row(a, 2);
  entry_up = row(a, 1);
  no_wall = 0;
  wall_sprint_released = 0;
  rotate_span = 1.0f;
  find_wall();
  // Stopping here requests no animation and leaves gravity, drag and standing as they were.
  if (no_wall != 0) return;
  als_inode* als = als_for(*this);
  if (als != nullptr) {
    static const string_hash grind = hero_anim_hash(hero_anim::RUN_GRIND);
    als->request_state(grind, 0, 1, false, false, 0);
    // A tiny step so that the request takes hold before the marker times are read from layer 0
    // below.
    als_force_update(als->get_system(), 0.0001f, true);
    static const uint32_t begin = hero_anim_hash(hero_anim::ROTATE_BEGIN).value;
    static const uint32_t end = hero_anim_hash(hero_anim::ROTATE_END).value;
    // Without a begin marker the span starts from 0; without an end marker it runs to the clip's
    // duration. Markers at 0.2 and 0.6 give 0.4.
    const float b = std::max(0.0f, marker_left(als, begin, -1.0f));
    float e = marker_left(als, end, -1.0f);
    if (e < 0.0f) e = als->get_layer_anim_duration(0);
    rotate_span = e - b;
  }
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    ph->set_gravity_enabled(false);
    ph->drag_coefficient = 0.0f;
    ph->drag_min_speed = 0.0f;
    ph->drag_horz_scale = 1.0f;
    ph->drag_up_scale = 1.0f;
    ph->drag_down_scale = 1.0f;
  }
  standing_interface* si = standing_for(*this);
  if (si != nullptr) {
    si->set_bit(standing_interface::flag_allow_manage, false);
    si->manage_standing(0.01f, false, 1.0f);
  }
  if (pi != nullptr) pi->set_jump_press_taken(false);
}

void plr_loco_running_grind_state::deactivate(const state_graph_node* next) {
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_gravity_enabled(true);
  standing_interface* si = standing_for(*this);
  if (si != nullptr) si->set_bit(standing_interface::flag_allow_manage, true);
  quellan_dvx_player_interface* pi = player_for(*this);
  // Clears a flag set during the grind, which the next activate would otherwise take as leave to
  // wall sprint.
  if (pi != nullptr) pi->set_timed_flag_b(false, 0.0f);
  attack_enabled_state::deactivate(next);
}

void plr_loco_running_grind_state::find_wall() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  const vector3d p = position(a);
  const vector3d facing = row(a, 2);
  const vector3d side = row(a, 0);
  line_info hit;
  // The first hit wins: ahead, then along the side axis, then against it. A wall ahead therefore
  // hides one beside him.
  const bool found = probe(p, vector3d_add_scaled(p, facing, wall_reach), &hit) ||
                     probe(p, vector3d_add_scaled(p, side, wall_reach), &hit) ||
                     probe(p, vector3d_add_scaled(p, side, -wall_reach), &hit);
  if (!found) {
    no_wall = 1;
    return;
  }
  if (pi != nullptr) *pi->get_line_record() = hit;
  wall_angle = signed_angle_degrees(facing, side, vector3d_scale(hit.hit_normal, -1.0f));
  classify_wall_side();
}

void plr_loco_running_grind_state::classify_wall_side() {
  // The comparison is strict: -19 is head-on, -20 gives side 2 and 20 gives side 3. wall_angle
  // must be set before the call.
  if (std::fabs(wall_angle) < head_on_degrees)
    approach_side = 1;
  else
    approach_side = wall_angle < 0.0f ? 2 : 3;
  set_float(als_for(*this), als_param_id::TO_WALL_ANGLE, wall_angle);
}

bool plr_loco_running_grind_state::track_wall(float dt) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  if (pi == nullptr) return false;
  line_info* surface = pi->get_line_record();
  const bool head_on = approach_side == 1;
  // Head-on, the line of the run at entry is used as the normal, so an uneven surface does not
  // swing the probe or the hero's pose.
  const vector3d n = head_on ? vector3d_scale(entry_facing, -1.0f) : surface->hit_normal;
  const vector3d p = position(a);
  const vector3d up = row(a, 1);
  // The climb comes from here: the ray starts rise_speed * dt higher (0.5 units for 0.1 s), and
  // the hero is placed from where it hits.
  const vector3d start = vector3d_add_scaled(vector3d_add_scaled(p, n, 2.0f), up, rise_speed * dt);
  line_info hit;
  // A ray of 3.75 units from 2 units out reaches 1.75 past the hero's position; a miss leaves the
  // record as it was.
  if (!probe(start, vector3d_add_scaled(start, n, -3.75f), &hit)) return false;
  *surface = hit;
  const vector3d n2 = head_on ? vector3d_scale(entry_facing, -1.0f) : hit.hit_normal;
  const float k = vector3d_dot(vector3d_sub(p, hit.hit_position), n2);
  const vector3d q = wall_hold_position(hit.hit_position, n2, k);
  vector3d u = slide(up, n2);
  vector3d f = row(a, 2);
  if (head_on) {
    // An angle of 0 makes classify_wall_side below answer 1 again, so a head-on run stays head-on
    // to its end.
    wall_angle = 0.0f;
    als_inode* als = als_for(*this);
    static const uint32_t begin = hero_anim_hash(hero_anim::ROTATE_BEGIN).value;
    static const uint32_t end = hero_anim_hash(hero_anim::ROTATE_END).value;
    const float w = rotate_weight(marker_left(als, begin, 0.0f), marker_left(als, end, 0.0f), rotate_span);
    const vector3d wall_up = vector3d_scale(entry_facing, -1.0f);
    const vector3d wall_forward(0.0f, 1.0f, 0.0f);
    // The blends are not brought to unit length: at w = 0.5, with an entry facing of +z, up is (0,
    // 0.5, -0.5).
    u = vector3d_add(vector3d_scale(entry_up, 1.0f - w), vector3d_scale(wall_up, w));
    f = vector3d_add(vector3d_scale(entry_facing, 1.0f - w), vector3d_scale(wall_forward, w));
  } else {
    f = slide(f, n2);
    const vector3d r = vector3d_unit(vector3d_cross(f, u));
    wall_angle = signed_angle_degrees(f, r, vector3d_scale(n2, -1.0f));
  }
  classify_wall_side();
  a->set_abs_position(q);
  als_inode* als = als_for(*this);
  set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, f);
  set_vector(als, als_param_id::DESIRED_UP_VECTOR, u);
  set_vector(als, als_param_id::DESIRED_DESTINATION, q);
  return true;
}

uint32_t plr_loco_running_grind_state::leave_wall_jump() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  // Checked before anything is changed, so a locked hero keeps his facing and request; callers
  // must handle NO_EXIT.
  if (pi == nullptr || pi->is_mode_locked()) return NO_EXIT;
  pi->rearm_double_jump();
  als_inode* als = als_for(*this);
  if (approach_side == 1) {
    pi->set_loco_request_id(jump_run_grind_back);
    set_float(als, als_param_id::JUMP_DIRECTION, 9.0f);
    set_float(als, als_param_id::JUMP_TYPE, static_cast<float>(jump_run_grind_back));
  } else {
    pi->set_loco_request_id(jump_run_grind);
    set_float(als, als_param_id::JUMP_TYPE, static_cast<float>(jump_run_grind));
    set_float(als, als_param_id::JUMP_DIRECTION, approach_side == 2 ? 6.0f : 4.0f);
  }
  pi->set_jump_charge_fraction(1.0f);
  const vector3d facing = row(a, 2);
  const vector3d up = row(a, 1);
  vector3d turned;
  if (approach_side == 1) {
    turned = vector3d_scale(facing, -1.0f);
  } else {
    matrix4x4 r;
    r.set_rotation_about_axis(up, approach_side == 3 ? turn_off_wall : -turn_off_wall);
    turned = vector3d(facing.x * r.m[0][0] + facing.y * r.m[1][0] + facing.z * r.m[2][0],
                      facing.x * r.m[0][1] + facing.y * r.m[1][1] + facing.z * r.m[2][1],
                      facing.x * r.m[0][2] + facing.y * r.m[1][2] + facing.z * r.m[2][2]);
  }
  matrix4x4 po;
  po.set_from_facing_up(vector3d_unit(turned), up, position(a));
  a->set_abs_po(po);
  pi->start_cooldown_7(-1.0f, false);
  return EXIT_WITH_JUMP;
}

uint32_t plr_loco_running_grind_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  quellan_dvx_player_interface* pi = player_for(*this);
  uint32_t code = attack_enabled_state::frame_advance(dt);
  if (code == NO_EXIT) {
    // jump_off can itself answer NO_EXIT under the mode lock, and the frame then goes on with the
    // checks below.
    if (no_wall != 0 || !follow_wall(dt)) code = jump_off();
  }
  if (code == NO_EXIT && pi != nullptr) {
    if (!is_down(command(pi, player_command_wall_sprint_attach))) wall_sprint_released = 1;
    bool leave = handles_exit_code(EXIT_WITH_JUMP, false) && pi->frame_input_query(dt);
    if (!leave && move_magnitude(pi) > 0.5f) {
      // Pushing the stick away from the wall.
      const vector3d d = vector3d_unit(move_direction(pi));
      // 1.047198 is 60 degrees, whose cosine is 0.5: a push within 60 degrees of the wall's
      // outward normal jumps off; one along the wall, with a dot product of 0, does not.
      leave = vector3d_dot(d, pi->get_line_record()->hit_normal) > fast_cos(1.047198f);
    }
    if (leave) code = jump_off();
    if (code == NO_EXIT) {
      als_inode* als = als_for(*this);
      als::state_machine* layer = als != nullptr ? als->get_layer_machine(0) : nullptr;
      // The other ways off wait for the grind animation to play out.
      if (layer != nullptr && layer->get_time_remaining(false, true) > 0.0001f) return NO_EXIT;
      // Order of preference from here: wall sprint, crawl, wall grind, jump. Each needs
      // handles_exit_code to accept its exit.
      if (handles_exit_code(EXIT_WITH_WALL_SPRINT, false) && wall_sprint_allowed != 0 &&
          pi->wants_wall_sprint(dt, nullptr, false)) {
        const line_info surface(*pi->get_line_record());
        pi->set_wall_sprint_record(surface);
        return EXIT_WITH_WALL_SPRINT;
      }
      // The attach call comes last in the condition, so it is not made for an oblique wall or when
      // the crawl exit is not handled.
      if (approach_side == 1 && handles_exit_code(EXIT_WITH_CRAWL, false) && pi->try_attach_crawl(0, nullptr, true, false, false))
        code = EXIT_WITH_CRAWL;
      else if (handles_exit_code(EXIT_WITH_WALL_GRIND, false))
        return EXIT_WITH_WALL_GRIND;
      else if (handles_exit_code(EXIT_WITH_JUMP, false))
        code = jump_off();
      else
        return NO_EXIT;
    }
  }
  // Also reached when the base class chose the crawl, since that code skips the blocks above.
  if (code == EXIT_WITH_CRAWL && pi != nullptr) pi->set_crawl_entry_flag(false);
  return code;
}
