// The move and face variants and the crawl transitions, and the factory's
// table of them and of the hand and pole classes.
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"

#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "core/math/scalar/angles.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// The signal names, built once; the lists point at them.
const string_hash rotate_begin(event_id::ROTATE_BEGIN);
const string_hash rotate_end(event_id::ROTATE_END);
const string_hash translate_begin(event_id::TRANSLATE_BEGIN);
const string_hash translate_end(event_id::TRANSLATE_END);
const string_hash move_begin(event_id::MOVE_BEGIN);
const string_hash move_end(event_id::MOVE_END);
const string_hash attack(event_id::ATTACK);
const string_hash attack_begin(event_id::ATTACK_BEGIN);
const string_hash anim_action(event_id::ANIM_ACTION);

const string_hash* const face_start_names[] = {&rotate_begin, &move_begin};
const string_hash* const move_start_names[] = {&translate_begin, &move_begin};
const string_hash* const face_end_names[] = {&rotate_end, &move_end};
const string_hash* const move_end_names[] = {&translate_end, &move_end};
// The combat windows end at the first attack signal as well.
const string_hash* const combat_face_end_names[] = {&rotate_end, &move_end, &attack, &attack_begin};
const string_hash* const combat_move_end_names[] = {&translate_end, &move_end, &attack, &attack_begin};
const string_hash* const wall_face_start_names[] = {&rotate_begin};
const string_hash* const wall_face_end_names[] = {&rotate_end};
const string_hash* const action_end_names[] = {&anim_action};
const string_hash* const move_end_only_names[] = {&move_end};
// The dvx transition's move window closes at MOVE_BEGIN: an animation with
// MOVE_BEGIN and no TRANSLATE_ signals carries the body over on the update
// that reaches it.
const string_hash* const dvx_move_end_names[] = {&translate_end, &move_begin};

template <uint32_t N>
constexpr signal_list list_of(const string_hash* const (&names)[N]) {
  return {names, N};
}


void set_modes(move_and_face& m, int32_t move_after, int32_t face_after) {
  m.move_mode_before = m.face_mode_before = mocomp_animation;
  m.move_mode_during = m.face_mode_during = mocomp_compensate;
  m.move_mode_after = move_after;
  m.face_mode_after = face_after;
}

// What every combat, action and signal class (and through them the hand and
// pole classes) sets after the base initialize.
void combat_caps(move_and_face& m) {
  const float speed_default = m.owner && m.owner->is_hero() ? 50.0f : 25.0f;
  m.max_move_speed = float_param(m.layer, mash_name_hash("movement_speed"), speed_default);
  m.max_turn_rate = float_param(m.layer, mash_name_hash("turn_rate"), 0.0f) * radians_per_degree;
}

// The move-only classes leave the facing to the animation inside and after
// its window; the face-only classes the position.
void facing_from_animation(move_and_face& m) { m.face_mode_during = m.face_mode_after = mocomp_animation; }
void position_from_animation(move_and_face& m) { m.move_mode_during = m.move_mode_after = mocomp_animation; }

void signal_windows_start(move_and_face& m) {
  m.face_start_signals = list_of(face_start_names);
  m.move_start_signals = list_of(move_start_names);
}

void combat_initialize(move_and_face& m, animation_logic_system* system, uint32_t layer_id) {
  m.move_and_face::initialize(system, layer_id);
  combat_caps(m);
}

}  // namespace

void move_and_face_no_anim_movement::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  move_mode_after = face_mode_after = mocomp_hold;
}

void wall_recover_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  set_modes(*this, mocomp_compensate, mocomp_compensate);
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 20.0f);
  max_turn_rate = float_param(layer, mash_name_hash("turn_rate"), 1000.0f) * radians_per_degree;
  move_speed = float_param(layer, mash_name_hash("force_move_speed"), -1.0f);
  const float forced_turn = float_param(layer, mash_name_hash("force_turn_rate"), -1.0f);
  turn_speed = forced_turn <= -1.0f ? -1.0f : forced_turn * radians_per_degree;
}

void wall_recover_move_and_face::set_start_signals() {
  face_start_signals = list_of(wall_face_start_names);
  move_start_signals = list_of(move_start_names);
}

void wall_recover_move_and_face::set_end_signals() {
  face_end_signals = list_of(wall_face_end_names);
  move_end_signals = list_of(move_end_names);
}

void combat_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

void combat_move_and_face::set_start_signals() { signal_windows_start(*this); }

void combat_move_and_face::set_end_signals() {
  face_end_signals = list_of(combat_face_end_names);
  move_end_signals = list_of(combat_move_end_names);
}

void combat_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void combat_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void combat_move_and_face_with_attack::set_start_signals() { signal_windows_start(*this); }

void combat_move_and_face_with_attack::set_end_signals() {
  face_end_signals = list_of(face_end_names);
  move_end_signals = list_of(move_end_names);
}

void combat_face_only_with_attack::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void action_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

void action_move_and_face::set_end_signals() {
  face_end_signals = list_of(action_end_names);
  move_end_signals = list_of(action_end_names);
}

void action_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void action_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void signal_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
}

void signal_move_and_face::set_start_signals() { signal_windows_start(*this); }

void signal_move_and_face::set_end_signals() {
  face_end_signals = list_of(face_end_names);
  move_end_signals = list_of(move_end_names);
}

void signal_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  facing_from_animation(*this);
}

void signal_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat_initialize(*this, system, layer_id);
  position_from_animation(*this);
}

void constant_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  max_move_speed = float_param(layer, mash_name_hash("movement_speed"), 5.0f);
  float turn_default = 720.0f;
  if (layer && layer->is_variable_set(als_var::TURN_RATE)) turn_default = layer->number_variable(als_var::TURN_RATE);
  max_turn_rate = float_param(layer, mash_name_hash("turn_rate"), turn_default) * radians_per_degree;
}

// Both windows are refilled so that they never close; the update's clamp
// then stretches them to the update's step.
void constant_move_and_face::compute_window_ends() { face_time_left = move_time_left = 0.0002f; }
void constant_move_and_face::refresh_windows() { face_time_left = move_time_left = 0.0002f; }

void constant_move_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  constant_move_and_face::initialize(system, layer_id);
  facing_from_animation(*this);
}

void constant_face_only::initialize(animation_logic_system* system, uint32_t layer_id) {
  constant_move_and_face::initialize(system, layer_id);
  position_from_animation(*this);
}

// ---- the crawl transitions ----

namespace {

// The standing interface's bits a crawl transition raises when it finds no
// point to attach to on an owner without a player interface.
constexpr uint32_t standing_flags_no_attach_point = standing_flag_managed | 0x8;

// The owner's transform when the transition starts.
struct start_pose {
  vector3d position, up, forward;
};

start_pose owner_start_pose(const move_and_face& m) {
  matrix4x4 po;
  po.set_identity();
  if (m.owner && m.owner->world_po) po = *m.owner->world_po;
  return {po_position(po), po_axis(po, 1), po_axis(po, 2)};
}

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v without its part along the unit axis.
vector3d reject(const vector3d& v, const vector3d& axis) { return v3_sub(v, v3_scale(axis, dot(v, axis))); }

// Turns the owner to the transition's final orientation at once, unless the
// forward and the up are parallel (no frame to turn to).
void snap_facing(move_and_face& m, const vector3d& position) {
  if (!m.owner) return;
  const vector3d side = v3_cross(m.desired_forward, m.desired_up);
  if (!(dot(side, side) > 1e-8f)) return;
  matrix4x4 po;
  po.set_from_facing_up(m.desired_forward, m.desired_up, position);
  m.owner->set_abs_po(po);
}

}  // namespace

void crawl_transition::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  const start_pose start = owner_start_pose(*this);
  const vector3d& p = start.position;
  destination = p;
  desired_up = start.up;
  desired_forward = start.forward;
  vector3d normal = start.up;  // the new surface's, else the owner's own up
  wall_offset = float_param(layer, mash_name_hash("wall_offset"), 0.4f);
  const float vertical_offset = float_param(layer, mash_name_hash("vert_wall_offset"), 0.0f);
  const bool normal_is_up = int_param(layer, mash_name_hash("wall_normal_is_up")) != 0;
  const bool instant_facing = int_param(layer, mash_name_hash("use_instant_facing")) != 0;
  float type = 0.0f;
  const bool type_one = held_number(layer, als_var::CRAWL_TRANSITION_TYPE, &type) && type == 1.0f;

  // `last_read` is the up of the steep placement's frame: the vector of the
  // three reads below that was read last.
  vector3d last_read(0.0f, 0.0f, 0.0f);
  bool steep = false;
  if (held_vector(layer, als_var::ATTACH_NORMAL, &normal)) {
    last_read = normal;
    if (normal_is_up) desired_up = normal;
    // The owner faces steeply up and the new up points steeply up too.
    steep = desired_forward.y >= 0.7f && desired_up.y >= 0.7f;
  }
  vector3d forward;
  if (held_vector(layer, als_var::DESIRED_FORWARD_VECTOR, &forward)) {
    desired_forward = forward;
    last_read = forward;
  } else if (type_one) {
    desired_forward = normal;
  }
  vector3d attach(0.0f, 0.0f, 0.0f);
  vector3d crawl_point;
  if (held_vector(layer, als_var::ATTACH_POINT, &attach)) {
    destination = attach;
    last_read = attach;
  } else if (owner && als_owner().get_crawl_point(owner, &crawl_point)) {
    destination = crawl_point;
  } else if (owner) {
    als_owner().set_standing_flags(owner, standing_flags_no_attach_point, true);
  }

  if (steep) {
    // Onto a surface facing up from a steep climb: in the frame that faces
    // back against the climb, the body goes 1.1 along that frame's forward
    // from the attach point, laid across the frame's up, and keeps only the
    // part of its own approach that lies across the frame's forward.
    matrix4x4 frame;
    frame.set_from_facing_up(v3_scale(start.forward, -1.0f), last_read, vector3d(0.0f, 0.0f, 0.0f));
    const vector3d frame_up = po_axis(frame, 1), frame_forward = po_axis(frame, 2);
    const vector3d e = reject(v3_sub(v3_add(attach, v3_scale(frame_forward, 1.1f)), p), frame_up);
    const vector3d d = reject(v3_sub(destination, p), frame_forward);
    destination = v3_add(v3_add(p, d), e);
  } else {
    destination = v3_add(destination, v3_add(v3_scale(normal, wall_offset), v3_scale(start.up, vertical_offset)));
  }

  if (instant_facing) snap_facing(*this, p);
  has_destination = has_desired_forward = 1;
}

void crawl_transition::set_end_signals() {
  face_end_signals = list_of(move_end_only_names);
  move_end_signals = list_of(move_end_only_names);
}

void dvx_crawl_transition::initialize(animation_logic_system* system, uint32_t layer_id) {
  move_and_face::initialize(system, layer_id);
  const bool desired_normal = int_param(layer, mash_name_hash("use_desired_normal"), 1) != 0;
  const bool instant_facing = int_param(layer, mash_name_hash("use_instant_facing"), 1) != 0;
  const bool anim_translation = int_param(layer, mash_name_hash("use_anim_translation"), 1) != 0;
  const bool anim_orientation = int_param(layer, mash_name_hash("use_anim_orientation"), 1) != 0;
  const bool fakeroot_position = int_param(layer, mash_name_hash("use_fakeroot_position"), 1) != 0;
  const float up_offset = float_param(layer, mash_name_hash("dest_point_up_offset"), 0.0f);

  const start_pose start = owner_start_pose(*this);
  desired_up = start.up;
  desired_forward = start.forward;
  destination = start.position;
  if (desired_normal) held_vector(layer, als_var::ATTACH_NORMAL, &desired_up);
  held_vector(layer, als_var::DESIRED_FORWARD_VECTOR, &desired_forward);
  // With the fake root's position the animation's root motion alone carries
  // the body; otherwise it is carried to the attach point.
  vector3d attach;
  if (!fakeroot_position && held_vector(layer, als_var::ATTACH_POINT, &attach))
    destination = v3_add(attach, v3_scale(desired_up, up_offset));

  if (instant_facing) snap_facing(*this, start.position);
  if (anim_translation) position_from_animation(*this);
  if (anim_orientation || instant_facing) facing_from_animation(*this);
  has_desired_forward = has_destination = 1;
}

void dvx_crawl_transition::set_start_signals() { signal_windows_start(*this); }

void dvx_crawl_transition::set_end_signals() {
  face_end_signals = list_of(face_end_names);
  move_end_signals = list_of(dvx_move_end_names);
}

namespace {
constexpr motion_compensator_class_entry variant_rows[] = {
    mocomp_entry<move_and_face_no_anim_movement>(),
    mocomp_entry<wall_recover_move_and_face>(),
    mocomp_entry<combat_move_and_face>(),
    mocomp_entry<combat_move_only>(),
    mocomp_entry<combat_face_only>(),
    mocomp_entry<combat_move_and_face_with_attack>(),
    mocomp_entry<combat_face_only_with_attack>(),
    mocomp_entry<action_move_and_face>(),
    mocomp_entry<action_move_only>(),
    mocomp_entry<action_face_only>(),
    mocomp_entry<signal_move_and_face>(),
    mocomp_entry<signal_move_only>(),
    mocomp_entry<signal_face_only>(),
    mocomp_entry<constant_move_and_face>(),
    mocomp_entry<constant_move_only>(),
    mocomp_entry<constant_face_only>(),
    mocomp_entry<combat_pole_swing_attach>(),
    mocomp_entry<attach_hand_to_point>(),
    mocomp_entry<constant_move_hand_to_point>(),
    mocomp_entry<crawl_transition>(),
    mocomp_entry<dvx_crawl_transition>(),
};
}  // namespace

const motion_compensator_family move_and_face_variants_family = mocomp_family_of(variant_rows);

}  // namespace als
