/*
 * Runs the hero's swing round a pole, from the grab to the jump off it. Activation resets the
 * state, attaches him to the pole, which picks the swing axis and starting spin, and switches
 * gravity off. Each frame then measures his angle from his hands, shifts him so a hand stays on
 * the pole, slows the spin and adds up turns. Letting go of the attach button only records a
 * request; the launch follows once the angle, facing or a completed turn allows it. The spin rate
 * lives in the player's pole swing block, so attaching, spinning and launching all share it.
 */
#include "hero/states/swing/plr_loco_pole_swinging_state.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "interfaces/base/quest_event_sink.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/geometry.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_world.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/safe_frame.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

using namespace hero_state;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);
const vector3d zero(0.0f, 0.0f, 0.0f);

constexpr float stick_threshold = 0.3f;
// About 120 degrees: the stick has to point well behind the swing axis to count as backward, so a
// stick held straight sideways (dot 0) still counts as forward.
constexpr float turn_around_dot = -0.5f;
// About 26 degrees either side of the launch direction.
constexpr float vertical_facing_dot = 0.9f;
constexpr float window_min = 0.2617994f;  // 15 degrees, at the least spin rate
constexpr float vertical_inclination = 0.7853982f;
constexpr float aligned_dot = 1.0f - 0.01f;
constexpr int32_t pole_launch_move = 2001;

// The animation's speed value while the full-turn presentation plays.
constexpr float full_turn_speed = -1.0f;

constexpr int32_t quest_pole_grabbed = 21;
constexpr int32_t quest_horizontal_pole = 22;
constexpr int32_t quest_other_pole = 23;

// flags2: the pole is held by someone.
constexpr uint32_t pole_in_use = 0x4000;
constexpr uint16_t control_disabled = game_control::flag_disabled | game_control::flag_disabled_2;

// An exact test, used for "not set yet" (the pivot) and "no direction" rather than for small
// lengths.
bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

vector3d flat_unit(vector3d v) {
  v.y = 0.0f;
  return vector3d_unit(v);
}

}  // namespace

// Gives a view into the player's own block, not a copy, so a spin rate written through it is what
// the next frame reads. It is null without a player or block, and callers then fall back to the
// slowest spin.
pole_swing_params* pole_swing_params_of(quellan_dvx_player_interface* pi) {
  void* block = pi != nullptr ? pi->get_pole_swing_block() : nullptr;
  if (block == nullptr) return nullptr;
  return reinterpret_cast<pole_swing_params*>(static_cast<uint8_t*>(block) + pole_swing_params_offset);
}

pole_record current_pole_record(const quellan_dvx_player_interface& pi) {
  return pole_record{pi.pole_swing().pole, pi.pole_swing().pole_owner};
}

// A pole counts as vertical only when it leans more than 45 degrees and its record has an entity;
// a record without one takes the horizontal path in attach_to_pole.
bool is_vertical_pole(const quellan_dvx_player_interface& pi) {
  const pole_record r = current_pole_record(pi);
  return pole_get_entity(r) != nullptr && pole_get_inclination(r) > vertical_inclination;
}

// His angle about the pole, measured in his own frame from the midpoint of his hands to his
// position. Hanging straight below them gives atan2(0, 1) = 0, a body straight out along his
// forward axis gives a quarter turn, and one above the hands gives half a turn. Without a
// conglomerate body or either hand bone it is 0.
float pole_swing_angle(const actor* hero) {
  const conglomerate* body = hero != nullptr && hero->is_conglomerate() ? static_cast<const conglomerate*>(hero) : nullptr;
  if (body == nullptr) return 0.0f;
  static const uint32_t left = compute_string_hash("BIP01 PROP L HAND");
  static const uint32_t right = compute_string_hash("BIP01 PROP R HAND");
  vector3d l, r;
  if (!body->get_member_abs_position(body->find_member_index(left), l) ||
      !body->get_member_abs_position(body->find_member_index(right), r))
    return 0.0f;
  const vector3d hands = vector3d_scale(vector3d_add(l, r), 0.5f);
  const vector3d d = vector3d_sub(position(hero), hands);
  const float a = std::atan2(vector3d_dot(d, row(hero, 2)), -vector3d_dot(d, row(hero, 1)));
  return wrap_angle_2pi(a);
}

plr_loco_pole_swinging_state::plr_loco_pole_swinging_state()
    : pivot(zero),
      swing_axis(zero),
      pole_axis_a(zero),
      pole_axis_b(zero),
      forward_launch(zero),
      backward_launch(zero),
      previous_position(zero),
      launch_direction(zero),
      pole_inclination(0.0f),
      current_angle(0.0f),
      turn_angle(0.0f),
      release_angle(0.0f),
      release_requested(0),
      boost_flag(0),
      vertical_pole(0),
      spin_down_phase(0),
      full_turn_done(0),
      pad_flags_{},
      grip_side(0.0f),
      turns_after_spin_down(0.0f),
      total_turns(0.0f),
      launch_kind(0),
      pole_entity(0) {}

void plr_loco_pole_swinging_state::unmash(mash_info& info, void* owner, uint32_t section) {
  attack_enabled_state::unmash(info, owner, section);
}

void plr_loco_pole_swinging_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void plr_loco_pole_swinging_state::register_state_id(actor* hero) {
  announce_hero_state_id(hero, hero_state_pole_swinging, false);
}

// Turns the speed at the grab into a spin rate, held between the slowest and fastest spin. With a
// divisor of 10, a speed of 20 asks for a rate of 2 before the clamp.
float plr_loco_pole_swinging_state::starting_spin_rate(float speed, float divisor) {
  // No divisor to measure the speed by: the slowest spin.
  if (!(divisor > 0.0f)) return min_spin_rate;
  return std::clamp(speed / divisor, min_spin_rate, max_spin_rate);
}

void plr_loco_pole_swinging_state::activate(state_machine* m, const state_graph_node* n,
                                            const state_graph_node* previous, uint32_t arg) {
  attack_enabled_state::activate(m, n, previous, arg);
  actor* a = get_actor();
  register_state_id(a);
  current_angle = turn_angle = release_angle = pole_inclination = 0.0f;
  pivot = swing_axis = pole_axis_a = pole_axis_b = zero;
  forward_launch = backward_launch = launch_direction = zero;
  // The first frame measures its share of a turn from here, so it has to be where he stands before
  // the attach moves him.
  previous_position = position(a);
  release_requested = full_turn_done = vertical_pole = 0;
  launch_kind = 0;
  total_turns = turns_after_spin_down = grip_side = 0.0f;
  pole_entity = 0;
  // Each grab starts in the spin-down phase; turns finished during it do not count towards the
  // full turn that frees the launch.
  boost_flag = spin_down_phase = 1;

  // Comes before the velocity is cancelled below, because the attach reads it for the swing's
  // direction and starting spin. It also sets grip_side, which picks the quest event that follows.
  attach_to_pole();

  quellan_dvx_player_interface* pi = player_for(*this);
  // The quest events carry the handle of the pole's own entity, while pole_entity may hold that of
  // the conglomerate owning it.
  const entity_base* e = pi != nullptr ? pole_get_entity(current_pole_record(*pi)) : nullptr;
  const uint32_t handle = e != nullptr ? e->handle : 0;
  quest_event_sink().quest_entity_event(grip_side == 0.0f ? quest_horizontal_pole : quest_other_pole, "", handle);
  quest_event_sink().quest_entity_event(quest_pole_grabbed, "", handle);

  if (pi != nullptr) {
    pi->set_carried_velocity(pi->get_velocity());
    pi->start_landing_recovery(4.0f, false);
  }
  // Gravity stays off for as long as the state is active; deactivate switches it back on.
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) {
    ph->set_gravity_enabled(false);
    ph->cancel_velocity(zero, true);
  }
  als_inode* als = als_for(*this);
  if (als != nullptr) {
    static const string_hash pole_swing = hero_anim_hash(hero_anim::Pole_Swing);
    als->request_state(pole_swing, 0, 1, false, true, 0);
    als_force_update(als->get_system(), 0.0001f, true);
  }
}

// Marks the pole as held, picks the swing axis or the gripping side, and sets the starting spin. A
// horizontal pole also turns the hero to face the swing at once; a vertical one leaves his pose to
// the later hand snap.
void plr_loco_pole_swinging_state::attach_to_pole() {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  const pole_record record = pi != nullptr ? current_pole_record(*pi) : pole_record{};
  const vector3d pa = pole_get_point_a(record);
  const vector3d pb = pole_get_point_b(record);
  if (entity_base* e = pole_get_entity(record); e != nullptr) {
    // A pole that is part of a conglomerate is marked on its owner. The handle kept is that of the
    // entity marked, so deactivate clears the flag on the same one.
    if ((e->flags & entity_base::flag_member) != 0) {
      if (entity_base* owner = e->get_conglom_owner(); owner != nullptr) e = owner;
    }
    pole_entity = e->handle;
    e->flags2 |= pole_in_use;
  }
  pole_inclination = pole_get_inclination(record);
  vertical_pole = pi != nullptr && is_vertical_pole(*pi) ? 1 : 0;

  physical_interface* ph = physical_for(*this);
  vector3d velocity = zero;
  if (ph != nullptr) ph->get_velocity(velocity);
  const vector3d at = position(a);

  if (vertical_pole == 0) {
    const vector3d d = vector3d_unit(vector3d_sub(pb, pa));
    // A pole of no length (a record without an entity has both ends at the
    // origin) gives no axis across it: the hero's own flat forward stands in.
    swing_axis = safe_forward(vector3d_unit(vector3d_cross(d, world_up)), world_up, flat_unit(row(a, 2)));
    // The axis across the pole could point either way; it is flipped to follow his incoming
    // velocity. The slope changes sign with it, since the same pole tilts the other way when faced
    // from the opposite side.
    if (vector3d_dot(swing_axis, vector3d_unit(velocity)) < 0.0f) {
      swing_axis = vector3d_scale(swing_axis, -1.0f);
      pole_inclination = -pole_inclination;
    }
    forward_launch = swing_axis;
    backward_launch = vector3d_scale(swing_axis, -1.0f);
    // Hanging facing the swing, rolled to the pole's slope.
    const matrix4x4 facing = safe_frame(swing_axis, world_up, row(a, 2), at);
    matrix4x4 roll;
    matrix4x4_set_rotation_about_neg_z(roll, pole_inclination);
    matrix4x4 po;
    matrix4x4_multiply(po, roll, facing);
    if (a != nullptr) a->set_abs_po(po);
    grip_side = 0.0f;
  } else {
    const vector3d to = flat_unit(vector3d_sub(pa, at));
    // Which side of him the pole is on: 1 for the positive side of his row 0 axis, 2 for the other
    // side or dead ahead. Zero is kept for horizontal poles, and snap_hand_to_pole picks the hand
    // by this value.
    grip_side = vector3d_dot(to, row(a, 0)) > 0.0f ? 1.0f : 2.0f;
  }
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::POLE_SWING_ORIENTATION, grip_side);
  // The sign mattered only for the roll above; from here on the slope is kept as a plain amount.
  pole_inclination = std::fabs(pole_inclination);

  pole_swing_params* params = pole_swing_params_of(pi);
  const float s = starting_spin_rate(velocity.length(), params != nullptr ? params->spin_divisor : 0.0f);
  if (als != nullptr) als->set_anim_rate(s, 0);
  if (params != nullptr) params->current_spin_rate = s;
}

// Moves the whole body by the gap between the gripping hand and the nearest point of the pole,
// leaving his rotation alone. Grip side 2 uses the left hand, the others the right. Nothing moves
// without a body, a player or that hand's bone.
void plr_loco_pole_swinging_state::snap_hand_to_pole() {
  actor* a = get_actor();
  conglomerate* body = a != nullptr && a->is_conglomerate() ? static_cast<conglomerate*>(a) : nullptr;
  quellan_dvx_player_interface* pi = player_for(*this);
  if (body == nullptr || pi == nullptr) return;
  static const uint32_t left = compute_string_hash("BIP01 PROP L HAND");
  static const uint32_t right = compute_string_hash("BIP01 PROP R HAND");
  vector3d hand;
  if (!body->get_member_abs_position(body->find_member_index(grip_side == 2.0f ? left : right), hand)) return;
  const pole_record record = current_pole_record(*pi);
  vector3d p;
  closest_point_on_segment(hand, pole_get_point_a(record), pole_get_point_b(record), &p);
  // The pivot is taken once, at the first snap after a grab, and the turn count in frame_advance
  // measures about it. Activation has to zero it, or a new grab would turn about the old pole.
  if (is_zero(pivot)) pivot = p;
  matrix4x4 po = *a->world_po;
  const vector3d moved = vector3d_add(position(a), vector3d_sub(p, hand));
  po.m[3][0] = moved.x;
  po.m[3][1] = moved.y;
  po.m[3][2] = moved.z;
  a->set_abs_po(po);
}

// Slows the spin and hands its rate and angle to the animation. During the spin-down phase the
// rate loses a share dt each frame, about 3 percent at 30 frames a second; after that it rests at
// the slowest rate.
void plr_loco_pole_swinging_state::update_spin(float dt) {
  pole_swing_params* params = pole_swing_params_of(player_for(*this));
  const float lo = get_min_spin_rate(), hi = get_max_spin_rate();
  float s = params != nullptr ? params->current_spin_rate : lo;
  if (spin_down_phase != 0) {
    s = std::clamp(s, lo, hi) * (1.0f - dt);
    // Tested before the clamp below, which would lift the rate back to the minimum and keep the
    // phase from ever ending.
    if (s < lo) spin_down_phase = 0;
  }
  s = std::clamp(s, lo, hi);
  const bool presenting_full_turn = full_turn_done != 0 && release_requested == 0;
  // The blend runs from 0 at the slowest spin to 1 at the fastest; -1 lies outside that range and
  // marks the full-turn presentation.
  const float t = presenting_full_turn ? full_turn_speed : (s - lo) / (hi - lo);
  als_inode* als = als_for(*this);
  set_float(als, als_param_id::POLE_SWING_SPEED, t);
  set_float(als, als_param_id::POLE_SWING_ANGLE, current_angle * degrees_per_float_pi_radian);
  float rate = s;
  if (presenting_full_turn)
    rate = 1.0f;
  else if (release_requested != 0)
    rate = hi * 0.5f > s ? hi * 0.5f : s;
  if (als != nullptr) als->set_anim_rate(rate, 0);
  if (params != nullptr) params->current_spin_rate = s;
}

// A spin update that also lets the stick reverse the swing and applies a drag chosen by the swing
// button and the kind of pole.
void plr_loco_pole_swinging_state::update_steered_spin(float dt) {
  quellan_dvx_player_interface* pi = player_for(*this);
  pole_swing_params* params = pole_swing_params_of(pi);
  als_inode* als = als_for(*this);
  // Reversing takes a completed full turn, a stick pointing well behind the axis and an animation
  // that allows it. The two launch directions are swapped with the axis, so forward_launch still
  // lies along it.
  if (move_magnitude(pi) > stick_threshold &&
      vector3d_dot(move_direction(pi), swing_axis) < turn_around_dot && full_turn_done != 0) {
    static const uint32_t allow_turn_around = string_hash("allow_turn_around").value;
    if (als_int_param(*this, allow_turn_around, 0) != 0) {
      swing_axis = vector3d_scale(swing_axis, -1.0f);
      std::swap(forward_launch, backward_launch);
      set_float(als, als_param_id::CHANGE_SWING_DIRECTION, 1.0f);
    }
  }
  float drag = 0.0f;
  if (params != nullptr) {
    if (is_down(command(pi, player_command_swing)))
      drag = params->swing_held_drag;
    else
      drag = vertical_pole != 0 ? params->vertical_pole_drag : params->normal_drag;
  }
  const float lo = get_min_spin_rate(), hi = get_max_spin_rate();
  float s = std::clamp(params != nullptr ? params->current_spin_rate : lo, lo, hi);
  const float u = (s - lo) / (hi - lo);
  // Drag grows with speed, from half its value at the slowest spin to all of it at the fastest: a
  // drag of 2 gives 1, 1.5 and 2 at the bottom, middle and top of the range.
  const float r = drag * 0.5f + (drag - drag * 0.5f) * u;
  s = std::clamp(s - r * s * dt, lo, hi);
  const bool presenting_full_turn = full_turn_done != 0 && release_requested == 0;
  const float t = presenting_full_turn ? full_turn_speed : (s - lo) / (hi - lo);
  set_float(als, als_param_id::POLE_SWING_SPEED, t);
  set_float(als, als_param_id::META_LINEAR_BLEND_AMOUNT, t);
  set_float(als, als_param_id::SWING_BOOST_TIMER, boost_flag != 0 ? 0.0f : 1.0f);
  set_float(als, als_param_id::POLE_SWING_ANGLE, current_angle * degrees_per_float_pi_radian);
  float rate = s;
  if (presenting_full_turn)
    rate = 1.0f;
  else if (release_requested != 0)
    rate = hi * 0.5f > s ? hi * 0.5f : s;
  if (als != nullptr) als->set_anim_rate(rate, 0);
  if (params != nullptr) params->current_spin_rate = s;
}

// Looks for a pole axis within about 8 degrees of his up axis, in either sense, and gives it
// pointing opposite to his up. When neither is that close, out is left untouched.
bool plr_loco_pole_swinging_state::find_aligned_launch_direction(vector3d& out) {
  const vector3d u = row(get_actor(), 1);
  for (const vector3d* axis : {&pole_axis_a, &pole_axis_b}) {
    const float d = vector3d_dot(*axis, u);
    if (std::fabs(d) > aligned_dot) {
      out = d > 0.0f ? vector3d_scale(*axis, -1.0f) : *axis;
      return true;
    }
  }
  return false;
}

// Picks the launch direction, the angle to wait for and the animation's jump type from the stick.
// frame_advance calls it on every frame the button is up, so he can still steer while waiting for
// the window.
void plr_loco_pole_swinging_state::choose_launch() {
  quellan_dvx_player_interface* player = player_for(*this);
  const float deflection = move_magnitude(player);
  const vector3d stick = move_direction(player);
  // Before the full turn on a horizontal pole there are three launches: backward at half a turn,
  // forward at 0, and straight up at a quarter turn when the stick is at rest.
  if (vertical_pole == 0 && full_turn_done == 0) {
    if (deflection > stick_threshold && vector3d_dot(stick, swing_axis) < turn_around_dot) {
      launch_direction = backward_launch;
      release_angle = pi;
      launch_kind = 2;
    } else if (deflection > stick_threshold) {
      launch_direction = forward_launch;
      release_angle = 0.0f;
      launch_kind = 0;
    } else {
      launch_direction = world_up;
      release_angle = half_pi;
      launch_kind = 1;
    }
    return;
  }
  // The release angle is not set here, because may_release does not read it for a vertical pole or
  // after a full turn.
  launch_kind = full_turn_done != 0 ? 4 : 0;
  const vector3d flat = flat_unit(stick);
  // With the stick at rest he launches the way he faces, which also meets the facing test for a
  // vertical pole at once.
  launch_direction = deflection > stick_threshold ? flat : row(get_actor(), 2);
}

// Whether the angle lies within the window round the release angle. The half width grows from 15
// degrees at the slowest spin to 90 at the fastest, as a fast spin covers more angle per frame.
bool plr_loco_pole_swinging_state::in_release_window(float angle, float release, float anim_rate) {
  const float t = (anim_rate - min_spin_rate) / (max_spin_rate - min_spin_rate);
  const float w = window_min + (half_pi - window_min) * t;
  float start = release - w;
  if (start < 0.0f) start += two_pi;
  float end = release + w;
  if (end > two_pi) end -= two_pi;
  // A window across zero ends below its start, so either side will do. At release 0 and the
  // slowest spin it runs from 345 to 15 degrees: 350 and 10 pass, 180 does not.
  if (end > start) return angle > start && angle < end;
  return angle > start || angle < end;
}

// A completed full turn allows release at any angle. Otherwise a vertical pole waits for him to
// face the launch direction, and a horizontal one for the angle window or an animation that allows
// turning round.
bool plr_loco_pole_swinging_state::may_release(float) {
  if (full_turn_done != 0) return true;
  if (vertical_pole != 0) return vector3d_dot(row(get_actor(), 2), launch_direction) > vertical_facing_dot;
  als_inode* als = als_for(*this);
  const float rate = als != nullptr ? als->get_anim_rate(0) : 1.0f;
  if (in_release_window(current_angle, release_angle, rate)) return true;
  static const uint32_t allow_turn_around = string_hash("allow_turn_around").value;
  return als_int_param(*this, allow_turn_around, 0) != 0;
}

// Sends him off the pole and returns the jump exit. The spin rate sets only the jump's charge; the
// velocity given to the physics is the turned direction itself, not scaled by the spin.
uint32_t plr_loco_pole_swinging_state::launch(vector3d direction) {
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  set_float(als_for(*this), als_param_id::POLE_SWING_JUMP_TYPE, static_cast<float>(launch_kind));
  // Noted before the turn below changes the direction, since the facing further down depends on
  // what was asked for.
  const bool straight_up = direction.x == 0.0f && direction.y == 1.0f && direction.z == 0.0f;
  if (!is_zero(direction)) {
    // Turned about the axis across the swing by his angle about the pole
    // (the matrix turns by the negated angle, |2 pi - a| of it).
    const vector3d n = vector3d_unit(vector3d_cross(swing_axis, world_up));
    matrix4x4 turn;
    turn.set_rotation_about_axis(n, std::fabs(two_pi - current_angle));
    const vector4 r = vector4_transform(vector4(direction), turn);
    direction = vector3d(r.x, r.y, r.z);
  }
  pole_swing_params* params = pole_swing_params_of(pi);
  // The faster threshold is tested first, so a spin above both gets the fast charge; one at or
  // below the medium threshold gets none.
  float charge = 0.0f;
  if (params != nullptr) {
    if (params->current_spin_rate > params->fast_threshold)
      charge = params->fast_jump_charge;
    else if (params->current_spin_rate > params->medium_threshold)
      charge = params->medium_jump_charge;
  }
  report_combo_move_b(pole_launch_move, charge);
  if (pi != nullptr) pi->set_jump_charge_fraction(charge);
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_velocity(direction);
  if (a != nullptr) {
    // Straight up (or turned to within a hair of it) he keeps facing the
    // swing axis.
    const vector3d facing = straight_up ? swing_axis : direction;
    matrix4x4 po;
    po.set_from_facing_up_copy(safe_forward(facing, world_up, swing_axis), world_up, position(a));
    a->set_abs_po(po);
  }
  return EXIT_WITH_JUMP;
}

// The order matters: the angle is read first, then the hand snap moves him and sets the pivot, and
// only then is the turn measured about it. All of this runs even when the base state asks to exit.
uint32_t plr_loco_pole_swinging_state::frame_advance(float dt) {
  const frame_refs_scope refs(*this);
  const uint32_t result = attack_enabled_state::frame_advance(dt);
  actor* a = get_actor();
  quellan_dvx_player_interface* pi = player_for(*this);
  als_inode* als = als_for(*this);
  if (full_turn_done != 0 && vertical_pole == 0) {
    set_vector(als, als_param_id::DESIRED_UP_VECTOR, world_up);
    set_vector(als, als_param_id::DESIRED_FORWARD_VECTOR, swing_axis);
  }
  current_angle = pole_swing_angle(a);
  snap_hand_to_pole();
  update_spin(dt);

  // |a . b| keeps each frame's share of a turn within a quarter, so a
  // full turn takes at least four frames.
  const vector3d at = position(a);
  const vector3d now = vector3d_unit(vector3d_sub(at, pivot));
  const vector3d before = vector3d_unit(vector3d_sub(previous_position, pivot));
  // The angle between the two directions: a dot of 0.866 gives 90 - 60 = 30 degrees. It has no
  // sign, so swinging back adds to the turn just as going forward does.
  turn_angle += half_pi - fast_asin(std::fabs(vector3d_dot(now, before)));
  if (turn_angle >= two_pi) {
    static const uint32_t td_pole_swinging = compute_string_hash("TD_POLE_SWINGING");
    if (a != nullptr) a->raise_event(td_pole_swinging);
    // Subtracting rather than zeroing carries the overshoot into the next turn.
    turn_angle -= two_pi;
    total_turns += 1.0f;
    if (spin_down_phase == 0) turns_after_spin_down += 1.0f;
  }
  previous_position = at;
  if (result != NO_EXIT) return result;

  const game_control* c = command(pi, player_command_pole_swing_attach);
  const uint16_t flags = c != nullptr ? c->flags : 0;
  // The released flag counts only while the control is not disabled, but a button that is not
  // down, or no control at all, also counts as letting go. The request then stands even if the
  // button is pressed again.
  const bool let_go = ((flags & control_disabled) == 0 && (flags & game_control::flag_released) != 0) ||
                      c == nullptr || !c->is_down(false);
  if (let_go) {
    release_requested = 1;
    choose_launch();
  }
  // Set after the launch is chosen, so a release on the very frame the turn completes may go at
  // once but keeps the launch type chosen before it.
  if (turns_after_spin_down >= 1.0f) full_turn_done = 1;
  if (release_requested != 0 && may_release(dt)) return launch(launch_direction);
  return result;
}

void plr_loco_pole_swinging_state::deactivate(const state_graph_node* next) {
  attack_enabled_state::deactivate(next);
  // The entity is looked up again by handle, so a pole that went away during the swing is skipped.
  if (entity_base* e = entity_base_from_handle(pole_entity); e != nullptr) e->flags2 &= ~pole_in_use;
  physical_interface* ph = physical_for(*this);
  if (ph != nullptr) ph->set_gravity_enabled(true);
}
