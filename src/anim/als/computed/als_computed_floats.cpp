// The computed number variables 161-254.
#include <cmath>
#include <limits>

#include "anim/als/computed/als_computed_support.h"
#include "anim/als/computed/als_computed_variables.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/mocomp_math.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"

namespace als {

// Computes the animation system's number variables on demand: one switch takes a variable id and
// gathers its value from the machine's animation, the owner's interfaces, its AI modules, the
// player values, the camera or a line probe. Small helpers above the switch each read one source,
// test that it exists, and turn its absence into the value that variable uses for "no answer",
// which may be 0, 1, -1 or the largest float. Nothing is stored here; DESIRED_DIR goes through the
// system's variable cache to get the angle it depends on. The floor probe at the end serves the
// three height variables. The assertions pin the ids at both ends of the range.
static_assert(als_var::CURRENT_TIME_IN_SECONDS == 161 && als_var::DVX_TARGET_IS_CARRIED == 254);
// These vector variables are inputs: the angle and distance cases read them from the machine by
// id, so their numbering is pinned together with that of the outputs.
static_assert(als_var::DESIRED_FORWARD_VECTOR == 143 && als_var::DESIRED_MOVEMENT_DIR == 144 &&
              als_var::DESIRED_DESTINATION == 145 && als_var::ATTACK_DIRECTION == 147 &&
              als_var::AIM_DIRECTION == 148);

using namespace computed;

namespace {

// Stands for "nothing below" in the height variables, so an owner without a floor under it
// compares as very high and not as touching the ground.
constexpr float largest_float = std::numeric_limits<float>::max();
// The locomotion exit code of a locomotion still running.
constexpr uint32_t locomotion_no_exit = 106;
// AI flag dictionary indices.
constexpr uint32_t flag_frenzy_mode = 397;
constexpr uint32_t flag_pod_is_off_base = 649;
constexpr uint32_t flag_can_convert = 963;
constexpr uint32_t mini_head_damage_level_param = 0x6698AF55u;

float flag_value(bool on) { return on ? 1.0f : 0.0f; }
// The variables that say no with -1.
float yes_or_minus_one(bool on) { return on ? 1.0f : -1.0f; }

// Truncates towards zero: 2.25 gives 0.25, exactly 1.0 gives 0, and a negative phase keeps its
// sign, so -0.25 stays -0.25.
float frac(float p) { return p - std::trunc(p); }

vector3d v_sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d v_neg(const vector3d& a) { return vector3d(-a.x, -a.y, -a.z); }

// The heading of a direction about the owner, from its z axis towards axis
// `towards` (0 x, 1 y), in degrees in (-180, 180].
float owner_angle(const actor* owner, const vector3d& direction, int towards) {
  // Rows 0 to 2 of the transform are used as the owner's axes and row 3 as its position, here and
  // in the distance cases. A direction along the owner's z axis gives 0, one along the `towards`
  // axis gives 90.
  const matrix4x4 po = owner_po(owner);
  return signed_angle_degrees(row(po, 2), row(po, towards), direction);
}

// The vector comes from the machine's variables, so the angles built on it can differ between two
// machines of the same system.
vector3d stored(const state_machine* machine, uint32_t id) { return als_variable_vector(machine, id); }

// The machine's own handle wins over the system's. The result may be null, and a handle may still
// lack a controller, so callers test both.
animation_controller_handle* controller_of(const animation_logic_system* system, const state_machine* machine) {
  if (machine && machine->controller_handle) return machine->controller_handle;
  return system ? system->get_animation_controller_handle() : nullptr;
}

// Counts at 30 frames per second. With phase 0.75 and a 2 second animation the result is 0.25 * 2
// * 30 = 15. The phase is taken whole, not reduced to its fraction, so a phase past 1 gives a
// negative count.
float frames_from_end(const animation_logic_system* system, const state_machine* machine) {
  const float phase = machine ? machine->get_anim_phase() : 0.0f;
  const animation_controller_handle* handle = controller_of(system, machine);
  if (machine && handle && handle->controller && handle->layer_has_instance(machine->get_layer_id()))
    return (1.0f - phase) * machine->get_anim_length() * 30.0f;
  // Without a playing instance on the machine's layer the length counts as one second: phase 0.75
  // gives 7.5, and no machine at all gives 30.
  return (1.0f - phase) * 30.0f;
}

// Quarters the circle into 0 ahead, 1 around +90, 2 behind and 3 around -90. Each range includes
// its lower bound: -45 gives 0, 45 gives 1, -135 gives 3 and 135 gives 2. The last return takes
// both ends of the circle, such as 170 and -170.
float desired_dir(float angle) {
  if (angle >= -45.0f && angle < 45.0f) return 0.0f;
  if (angle >= 45.0f && angle < 135.0f) return 1.0f;
  if (angle >= -135.0f && angle < -45.0f) return 3.0f;
  return 2.0f;
}

float height_above(actor* owner, bool floor_only, bool own_axis) {
  if (!owner || !interface_table_has_physical(owner)) return largest_float;
  // The probe reports a miss as a negative distance. It must be turned round here, or a rule
  // testing for a small height would match an owner with nothing beneath it.
  const float d = als_probe_floor(owner, floor_only, own_axis);
  return d < 0.0f ? largest_float : d;
}

bool damage_values(actor* owner, als_damage_values* out) {
  *out = als_damage_values{};
  // The output is reset first, and the interface test comes before the query. On false, callers
  // use their own default and leave the output unread.
  return owner && interface_table_has_damage(owner) && als_owner().damage(owner, out);
}

// Accepts a null AI, which lets the helpers below pass on whatever they were given. They ask for a
// module's data only after this test succeeds.
bool has_inode(ai_core* ai, uint32_t kind) { return ai && als_ai_source().has_inode(ai, kind); }

float inode_float(ai_core* ai, uint32_t kind, const char* name, float fallback) {
  float v = fallback;
  // The fallback is returned explicitly on failure, so the result doesn't depend on what the query
  // left in `v`.
  if (!has_inode(ai, kind) || !als_ai_source().inode_float_param(ai, kind, string_hash(name).value, fallback, &v))
    return fallback;
  return v;
}

// A missing module, a missing parameter and a stored 0 all read as 0; callers only compare the
// result with 0.
int32_t inode_int(ai_core* ai, uint32_t kind, const char* name) {
  int32_t v = 0;
  if (!has_inode(ai, kind) || !als_ai_source().inode_int_param(ai, kind, string_hash(name).value, &v)) return 0;
  return v;
}

// An AI flag of the basic module: 1 or 0; `missing` without the module.
bool basic_flag(ai_core* ai, uint32_t index, bool* out) {
  *out = false;
  // The return value tells whether the flag could be read, `out` what it holds.
  // IS_POD_CONVERTING_SYMBIOTE needs the two apart: an unread flag gives 0, a flag read as off
  // gives 1.
  return has_inode(ai, ai_inode_basic) && als_ai_source().inode_flag(ai, ai_inode_basic, index, out);
}

bool carry_of(ai_core* ai, als_ai_carry* out) {
  *out = als_ai_carry{};
  // A false return means there is no carry data, so each caller tests it before looking at the
  // fields.
  return has_inode(ai, ai_inode_carry) && als_ai_source().carry(ai, out);
}

bool core_values(ai_core* ai, als_ai_core_values* out) {
  *out = als_ai_core_values{};
  return ai && als_ai_source().core_values(ai, out);
}

// Answers 1 or -1, never 0. The AI's carry module is asked first, then the player's current state;
// an owner without an AI is answered -1 before the player values are looked at.
float is_carrying(actor* owner) {
  ai_core* ai = ai_of(owner);
  if (!ai) return -1.0f;
  als_ai_carry carry;
  if (carry_of(ai, &carry) && carry.carrying) return 1.0f;
  als_player_values player;
  if (player_values(owner, &player) && (player.current_state_id == 21 || player.current_state_id == 22)) return 1.0f;
  return -1.0f;
}

// The mode of the AI's active locomotion layer, by its class.
float locomotion_mode(ai_core* ai) {
  als_ai_locomotion loco{};
  // A class hash of 0 means that no layer is active, which gives -1 just as an unrecognised class
  // does.
  if (!ai || !als_ai_source().locomotion(ai, &loco) || !loco.layer_class_hash) return -1.0f;
  const uint32_t c = loco.layer_class_hash;
  if (c == mash_name_hash("biped_layer_inode")) return 0.0f;
  if (c == mash_name_hash("crawl_layer_inode")) return 1.0f;
  if (c == mash_name_hash("flight_layer_inode") || c == mash_name_hash("swift_flight_layer_inode"))
    return 2.0f;
  if (c == mash_name_hash("hybrid_layer_inode")) return 3.0f;
  // Two of the swift layers have no fixed mode: this one chooses between 1 and 0 by a layer flag,
  // the stationary one between 2 and 0 by whether gravity is ignored.
  if (c == mash_name_hash("swift_surface_layer_inode")) return (loco.layer_flags & 0x2) ? 1.0f : 0.0f;
  if (c == mash_name_hash("swift_stationary_layer_inode")) return loco.ignore_gravity ? 2.0f : 0.0f;
  if (c == mash_name_hash("teleporting_layer_inode")) return 4.0f;
  return -1.0f;
}

float flight_value(ai_core* ai, bool pitch) {
  als_ai_locomotion loco{};
  // The bank and pitch count only while the active layer is a flight layer; otherwise both read as
  // level, 0.
  if (!ai || !als_ai_source().locomotion(ai, &loco) || !loco.layer_class_hash || !loco.is_flight_layer) return 0.0f;
  return pitch ? loco.flight_pitch : loco.flight_bank;
}

float strafing_mode(ai_core* ai) {
  als_ai_locomotion loco{};
  if (!ai || !als_ai_source().locomotion(ai, &loco)) return 0.0f;
  // The strafing mark counts only while the locomotion is still running and has an active layer,
  // so a mark left on a finished one reads as 0.
  return flag_value(loco.exit_code == locomotion_no_exit && loco.layer_class_hash && loco.strafing);
}

float pie_ring(ai_core* ai) {
  uint32_t target = 0;
  float time = 0.0f;
  int32_t ring = -1;
  if (!has_inode(ai, ai_inode_cpu_combat) || !als_ai_source().pie_ring(ai, &target, &time, &ring)) return -1.0f;
  // A ring is valid only while its target handle still resolves to an entity and its time is above
  // 0; otherwise the answer is -1, whatever ring number was returned.
  if (!entity_base_from_handle(target) || !(time > 0.0f)) return -1.0f;
  return static_cast<float>(ring);
}

float car_seat(ai_core* ai) {
  // The basic module settles the answer when it is present: if it lacks the parameter the result
  // is -1, and the car module is not asked.
  if (has_inode(ai, ai_inode_basic)) return inode_float(ai, ai_inode_basic, "actual_car_seat", -1.0f);
  uint32_t car = 0;
  int32_t seat = -1;
  if (has_inode(ai, ai_inode_car) && als_ai_source().car(ai, &car, &seat)) return static_cast<float>(seat);
  return -1.0f;
}

float car_combat_engaged(ai_core* ai) {
  uint32_t car_handle = 0;
  int32_t seat = -1;
  if (!has_inode(ai, ai_inode_car) || !als_ai_source().car(ai, &car_handle, &seat)) return 0.0f;
  entity_base* car = entity_base_from_handle(car_handle);
  if (!car) return 0.0f;
  // The car handle and then the occupant handle must both resolve to living entities; either one
  // failing gives 0.
  return flag_value(entity_base_from_handle(als_owner().occupant_entity(car)) != nullptr);
}

float rappel(ai_core* ai, bool speed_wanted) {
  bool engaged = false;
  float speed = 0.0f;
  // One query fills both values, so the engaged and speed variables share the same conditions and
  // both read 0 without the module.
  if (!has_inode(ai, ai_inode_rappel) || !als_ai_source().rappel(ai, &engaged, &speed)) return 0.0f;
  return speed_wanted ? speed : flag_value(engaged);
}

float cover_type(ai_core* ai) {
  int32_t type = -1;
  if (!has_inode(ai, ai_inode_cover) || !als_ai_source().cover_type(ai, &type)) return -1.0f;
  return static_cast<float>(type);
}

// 1 once the named event of the machine's animation is reached or passed,
// 0 while it is ahead; `missing` when the animation has no such event.
float event_switch(const state_machine* machine, const char* event, float missing) {
  if (!machine) return missing;
  bool found = false;
  event_value value{};
  const float t = machine->get_time_to_event(string_hash(event).value, &found, false, &value);
  if (!found) return missing;
  // The time to the event is signed: 0.2 seconds ahead gives 0, while 0 or -0.1 gives 1. The
  // switch thus stays on after the event has passed, as long as the query still finds it.
  return flag_value(t <= 0.0f);
}

// Three kinds of answer: -1 when there is no controller or no sync master, 0 when the master has
// no animation system or its machine did not change, 1 when it did.
float sync_master_changed(const animation_logic_system* system, actor* owner) {
  // The machine is left out on purpose of the lookup: the system's handle is used, then the
  // owner's own as a fallback for a system that has none.
  const animation_controller_handle* handle = controller_of(system, nullptr);
  if (!handle && owner) handle = owner->anim_controller;
  if (!handle || !handle->controller) return -1.0f;
  animation_controller_handle* master = handle->get_sync_master();
  if (!master) return -1.0f;
  actor* master_owner = master->get_owner();
  animation_logic_system* master_system = master_owner ? master_owner->get_als() : nullptr;
  if (!master_system) return 0.0f;
  // The master's machine is picked by the layer this controller is synced to, not by the layer of
  // the machine asking.
  const state_machine* m = master_system->get_layer_state_machine(handle->get_sync_layer());
  return flag_value(m && m->is_state_changed());
}

float coordinator_changed(const animation_logic_system* system) {
  // -1 keeps "no coordinator" apart from "the coordinator did not change", which is 0.
  if (!coordinator_of(system)) return -1.0f;
  const state_machine* m = coordinator_machine(system);
  return flag_value(m && m->is_state_changed());
}

// Whether the owner rolls against its body's heading (type 2), and towards
// which side of its motion the body points (type 4: 0 ahead, 1 behind, 2
// right, 3 left).
float roll_type(actor* owner, bool four_way) {
  // The conglomerate test must stay ahead of the cast below, which relies on it, and the physical
  // test ahead of the velocity query.
  if (!owner || !owner->is_conglomerate() || !interface_table_has_physical(owner)) return 0.0f;
  vector3d linear(0, 0, 0), angular(0, 0, 0);
  entity_interfaces().physical_velocity(owner, linear, angular);
  vector3d v(linear.x, 0.0f, linear.z);
  // The motion itself is the starting value for the body direction. If a bone or its position is
  // missing, the two stay equal and the result is 0, ahead.
  vector3d d = v;
  const conglomerate* c = static_cast<const conglomerate*>(owner);
  const int16_t head = c->find_member_index(mash_name_hash("BIP01 HEAD"));
  const int16_t pelvis = c->find_member_index(mash_name_hash("BIP01 PELVIS"));
  vector3d head_position, pelvis_position;
  if (head >= 0 && pelvis >= 0 && c->get_member_abs_position(head, head_position) &&
      c->get_member_abs_position(pelvis, pelvis_position))
    d = v_sub(head_position, pelvis_position);
  d.y = 0.0f;
  // The limit is on the squared length, so a horizontal length of 0.01 or less counts as no
  // direction and is replaced by world z.
  if (d.length_squared() > 0.0001f)
    d.normalize();
  else
    d = vector3d(0, 0, 1);
  // An owner that is hardly moving takes the body direction as its motion, which makes the dot
  // product 1 and the answer 0 in both variants.
  if (v.length_squared() > 0.0001f)
    v.normalize();
  else
    v = d;
  // The two-way form only asks whether body and motion are more than 90 degrees apart: motion (0,
  // 0, 1) with body (0, 0, -1) gives a dot of -1 and so 1.
  if (!four_way) return flag_value(vector3d_dot(d, v) < 0.0f);
  matrix4x4 frame;
  // Builds axes around the motion, with z along it and y up, so that the body direction splits
  // into a part along the motion and a part across it.
  frame.set_from_facing_up(v, vector3d(0, 1, 0), vector3d(0, 0, 0));
  const float f = vector3d_dot(d, row(frame, 2));
  const float s = vector3d_dot(d, row(frame, 0));
  // The larger part decides. For f = -0.9 and s = 0.4 the result is 1, behind. Equal parts, an
  // exact diagonal, fall through to the side answers.
  if (std::fabs(f) > std::fabs(s)) return f >= 0.0f ? 0.0f : 1.0f;
  return s >= 0.0f ? 2.0f : 3.0f;
}

// The world transform of the camera that renders; false without one.
bool camera_po(matrix4x4* out) {
  const matrix4x4* view = game_camera_transform();
  // Without a camera `out` is left untouched, so callers must test the return value before using
  // the matrix.
  if (view == nullptr) return false;
  *out = *view;
  return true;
}

float distance(const vector3d& a, const vector3d& b) { return v_sub(a, b).length(); }

// unit(owner - camera) . unit(camera's z axis).
bool camera_facing_dot(const actor* owner, float* dot) {
  matrix4x4 camera;
  if (!owner || !camera_po(&camera)) return false;
  // Runs from the camera to the owner, so the dot is 1 when the camera looks straight at the
  // owner, 0 at right angles and -1 when the owner is directly behind it.
  vector3d to_owner = v_sub(row(owner_po(owner), 3), row(camera, 3));
  vector3d facing = row(camera, 2);
  to_owner.normalize();
  facing.normalize();
  *dot = vector3d_dot(to_owner, facing);
  return true;
}

float mini_head_damage_level(actor* owner) {
  als_player_values player;
  if (!player_values(owner, &player)) return 0.0f;
  // The level is read from the AI of the player's current target, not from the owner's. A handle
  // that no longer resolves ends in 0 through the null tests of the helpers.
  actor* target = actor_from_handle(player.target_entity_handle);
  ai_core* ai = ai_of(target);
  float v = 0.0f;
  if (!has_inode(ai, ai_inode_basic) ||
      !als_ai_source().inode_float_param(ai, ai_inode_basic, mini_head_damage_level_param, 0.0f, &v))
    return 0.0f;
  return v;
}

entity_base* state_target(ai_core* ai) {
  uint32_t handle = 0;
  if (!ai || !als_ai_source().state_target(ai, &handle)) return nullptr;
  // A handle can outlive its entity, so the result may be null even when the AI reported a target.
  return entity_base_from_handle(handle);
}

float target_carried(ai_core* ai) {
  entity_base* target = state_target(ai);
  // The actor test must come before the cast, since a target may be some other kind of entity.
  if (!target || !target->is_actor()) return 0.0f;
  als_ai_carry carry;
  return flag_value(carry_of(ai_of(static_cast<actor*>(target)), &carry) && carry.carrier != 0);
}

// Takes a pointer to the field, so that each simple player variable needs only its field and its
// own answer for an owner without player values.
float player_float(actor* owner, float als_player_values::*field, float missing) {
  als_player_values player;
  return player_values(owner, &player) ? player.*field : missing;
}

}  // namespace

float compute_float_variable(animation_logic_system* system, state_machine* machine, uint32_t id) {
  actor* owner = owner_of(system);
  ai_core* ai = ai_of(owner);
  const float length = machine ? machine->get_anim_length() : 0.0f;
  const float phase = machine ? machine->get_anim_phase() : 0.0f;
  // These are declared ahead of the switch because a jump to a case label may not pass an
  // initialised local in the same scope. Each is filled only by the case that uses it; cases with
  // further locals open their own braces.
  als_player_values player;
  als_ai_core_values core;
  als_ai_carry carry;
  als_damage_values damage;
  uint32_t physical_word = 0;
  switch (id) {
    case als_var::CURRENT_TIME_IN_SECONDS:
      // Uses the whole phase, so it keeps growing over loops, while the next case uses the
      // fraction. A 2 second animation at phase 1.25 gives 2.5 here and 0.5 there.
      return length * phase;
    case als_var::CURRENT_ANIM_TIME_IN_SECONDS:
      return length * frac(phase);
    case als_var::CURRENT_NORMALIZED_TIME:
      return phase;
    case als_var::CURRENT_ANIM_NORMALIZED_TIME:
      return frac(phase);
    // The pitch keeps the heading in the owner's ground plane, as the yaw:
    // the rules written for it expect that value.
    case als_var::AIM_PITCH_ANGLE:
    case als_var::AIM_YAW_ANGLE:
      return owner_angle(owner, stored(machine, als_var::AIM_DIRECTION), 0);
    case als_var::FRAMES_FROM_END_OF_ANIM:
      return frames_from_end(system, machine);
    case als_var::JUMP_CHARGE:
      return player_float(owner, &als_player_values::jump_charge, 0.0f);
    case als_var::ACTIVE_JUMP_CHARGE:
      return player_float(owner, &als_player_values::active_jump_charge, 0.0f);
    case als_var::DAMAGE_STUNNED:
      return flag_value(damage_values(owner, &damage) && damage.stunned);
    case als_var::DAMAGE_HIT_POINT_PERCENT:
      // An owner without damage data reads as having full hit points, but as having no armor in
      // the case below.
      if (!damage_values(owner, &damage)) return 1.0f;
      return counter_fraction(damage.hit_points, damage.hit_points_min, damage.hit_points_max);
    case als_var::DAMAGE_ARMOR_PERCENT:
      if (!damage_values(owner, &damage)) return 0.0f;
      return counter_fraction(damage.armor, damage.armor_min, damage.armor_max);
    case als_var::SWING_TIME:
      return player_float(owner, &als_player_values::swing_time, 0.0f);
    case als_var::SWING_TO_ANCHOR_ANGLE:
      return player_float(owner, &als_player_values::swing_to_anchor_angle, 1.0f);
    case als_var::SWING_ANGLE:
      return player_float(owner, &als_player_values::swing_angle, 270.0f);
    case als_var::SWING_SIDE_ANGLE:
      return player_float(owner, &als_player_values::swing_side_angle, 1.0f);
    case als_var::SWING_HAND:
      return player_values(owner, &player) ? static_cast<float>(player.swing_hand) : -1.0f;
    case als_var::SWING_ENTRY_SPEED:
      return player_float(owner, &als_player_values::swing_entry_speed, 1.0f);
    case als_var::SWING_EXIT_SPEED:
      return player_float(owner, &als_player_values::swing_exit_speed, 1.0f);
    case als_var::TRICK_WINDOW:
      return flag_value(player_values(owner, &player) && player.trick_window);
    case als_var::MAX_TRICK_COMBO:
      return player_values(owner, &player) ? static_cast<float>(player.max_trick_combo) : 0.0f;
    case als_var::RARURORED_SWING_WINDOW:
      return flag_value(player_values(owner, &player) && player.rarurored_swing_window);
    case als_var::SWING_LEVEL_RATING:
      return player_float(owner, &als_player_values::swing_level_rating, 1.0f);
    case als_var::IS_CARRYING:
      return is_carrying(owner);
    case als_var::IS_BEING_CARRIED:
      return yes_or_minus_one(carry_of(ai, &carry) && carry.carrier != 0);
    case als_var::SMOOTHED_SPEED:
      return player_values(owner, &player) ? player.smoothed_velocity.length() : 0.0f;
    case als_var::SMOOTHED_LATERAL_SPEED:
      if (!player_values(owner, &player)) return 0.0f;
      // Leaves out the vertical part: a velocity of (3, 10, 4) gives a lateral speed of 5.
      return std::sqrt(player.smoothed_velocity.x * player.smoothed_velocity.x +
                       player.smoothed_velocity.z * player.smoothed_velocity.z);
    case als_var::SMOOTHED_VERTICAL_SPEED:
      return player_values(owner, &player) ? player.smoothed_velocity.y : 0.0f;
    case als_var::STRAFE_ANGLE:
      return owner_angle(owner, stored(machine, als_var::DESIRED_MOVEMENT_DIR), 0);
    case als_var::STRAFE_Y_ANGLE:
      return owner_angle(owner, stored(machine, als_var::DESIRED_MOVEMENT_DIR), 1);
    case als_var::STRAFING_MODE:
      return strafing_mode(ai);
    case als_var::ELEVATION: {
      uint8_t flags = 0;
      float elevation = 0.0f;
      if (!owner || !interface_table_has_standing(owner) || !als_owner().standing(owner, &flags, &elevation))
        return 0.0f;
      return elevation;
    }
    case als_var::HEIGHT_ABOVE_GROUND:
      return height_above(owner, false, false);
    case als_var::HEIGHT_ABOVE_FLOOR:
      return height_above(owner, true, false);
    case als_var::HEIGHT_ABOVE_WALL:
      return height_above(owner, false, true);
    case als_var::ATTACK_ANGLE:
      // The direction is negated so that the angle tells where the attack comes from: one
      // travelling against the owner's z axis gives 0, from straight ahead.
      return owner_angle(owner, v_neg(stored(machine, als_var::ATTACK_DIRECTION)), 0);
    case als_var::COMPUTED_DISTANCE:
      return distance(row(owner_po(owner), 3), stored(machine, als_var::DESIRED_DESTINATION));
    case als_var::DESIRED_ANGLE:
      return owner_angle(owner, stored(machine, als_var::DESIRED_FORWARD_VECTOR), 0);
    case als_var::DESIRED_DIR:
      // Through the cache, so the direction always agrees with the angle.
      if (!system) return desired_dir(compute_float_variable(system, machine, als_var::DESIRED_ANGLE));
      return desired_dir(als_computed_float_value(system->get_cache(), system, machine, als_var::DESIRED_ANGLE));
    case als_var::PHYS_STABLE:
      // Only active physics that has not settled counts as unstable. Inactive physics, or a state
      // that can't be read, gives 1; the same unreadable state gives 0 for PHYS_ACTIVE and
      // PHYS_ALLOWED.
      if (physical_state(owner, &physical_word) && (physical_word & 0x80000) &&
          !als_owner().biped_physics_settled(owner))
        return 0.0f;
      return 1.0f;
    case als_var::PHYS_ACTIVE:
      return flag_value(physical_state(owner, &physical_word) && (physical_word & 0x80000));
    case als_var::PHYS_ALLOWED:
      return flag_value(physical_state(owner, &physical_word) && !(physical_word & 0x40000));
    case als_var::EFFECTIVELY_STANDING: {
      uint8_t flags = 0;
      float elevation = 0.0f;
      return flag_value(owner && interface_table_has_standing(owner) &&
                        als_owner().standing(owner, &flags, &elevation) && (flags & 0x2));
    }
    case als_var::AI_LOCOMOTION_MODE:
      return locomotion_mode(ai);
    case als_var::AI_FLIGHT_BANK:
      return flight_value(ai, false);
    case als_var::AI_FLIGHT_PITCH:
      return flight_value(ai, true);
    case als_var::AI_PIE_RING:
      return pie_ring(ai);
    case als_var::AI_IDLE_TYPE:
      return core_values(ai, &core) ? static_cast<float>(core.idle_type) : 0.0f;
    case als_var::AI_WALK_RUN_CYCLE:
      return core_values(ai, &core) ? static_cast<float>(core.walk_run_cycle) : 0.0f;
    case als_var::AI_WALK_ITEM:
      return core_values(ai, &core) ? static_cast<float>(core.walk_item) : 0.0f;
    case als_var::AI_CAR_SEAT:
      return car_seat(ai);
    case als_var::AI_CAR_COMBAT_ENGAGED:
      return car_combat_engaged(ai);
    case als_var::AI_RAPPEL_ENGAGED:
      return rappel(ai, false);
    case als_var::AI_RAPPEL_SPEED:
      return rappel(ai, true);
    case als_var::RANDOM_ZERO_TO_ONE:
      // Draws anew at each call. Rules that must see the same number twice have to read it through
      // the variable cache.
      return random_float(1.0f);
    case als_var::RANDOM_PLUS_MINUS_ONE:
      // Shifts a draw over a range of 2 down by 1, so 0.5 becomes -0.5 and 1.5 becomes 0.5.
      return random_float(2.0f) - 1.0f;
    case als_var::ON_FIRE:
      // Says no with -1, unlike the two water variables below, which say no with 0; rules
      // comparing against 0 depend on which form a variable uses.
      return yes_or_minus_one(core_values(ai, &core) && core.on_fire);
    case als_var::IN_WATER:
      return flag_value(core_values(ai, &core) && core.in_water != 0);
    case als_var::WADING_WATER:
      return flag_value(core_values(ai, &core) && core.wading != 0);
    case als_var::SYNC_MASTER_CHANGED_STATE:
      return sync_master_changed(system, owner);
    case als_var::COORDINATOR_CHANGED_STATE:
      return coordinator_changed(system);
    case als_var::AI_COVER_TYPE:
      return cover_type(ai);
    case als_var::AI_ROLL_TYPE_2:
      return roll_type(owner, false);
    case als_var::AI_ROLL_TYPE_4:
      return roll_type(owner, true);
    case als_var::IS_VISIBLE:
      return flag_value(owner && owner->is_visible_now());
    case als_var::DISTANCE_TO_CAMERA: {
      matrix4x4 camera;
      if (!owner || !camera_po(&camera)) return -1.0f;
      return distance(row(owner_po(owner), 3), row(camera, 3));
    }
    case als_var::DISTANCE_TO_HERO: {
      entity_base* hero = game_hero();
      if (!owner || !hero) return -1.0f;
      vector3d hero_position;
      hero->get_abs_position(hero_position);
      return distance(row(owner_po(owner), 3), hero_position);
    }
    case als_var::POS_TO_CAMERA_FACING_DOT_PRODUCT: {
      float c = 0.0f;
      return camera_facing_dot(owner, &c) ? c : -1.0f;
    }
    case als_var::POS_TO_CAMERA_FACING_ANGLE: {
      float c = 0.0f;
      // -1 lies outside the 0 to 180 degrees of a real answer, so a rule can tell a missing camera
      // from any angle.
      if (!camera_facing_dot(owner, &c)) return -1.0f;
      // Rounding can carry the dot of two unit vectors slightly past 1 or -1, where the arc cosine
      // has no value, so both ends are answered directly. In between, 0.5 gives about 60 degrees.
      if (c > 1.0f) return 0.0f;
      if (c < -1.0f) return 180.0f;
      return fast_acos(c) * degrees_per_radian;
    }
    case als_var::COMBO_NEXT_MOVE_SWITCH:
      return event_switch(machine, "COMBO_NEXT_MOVE_SWITCH_TIME", 0.0f);
    case als_var::COMBO_RESTART_SWITCH:
      return event_switch(machine, "COMBO_RESTART_SWITCH_TIME", 0.0f);
    case als_var::NAV_EXIT_SWITCH:
      return event_switch(machine, "NAV_EXIT_SWITCH_TIME", 0.0f);
    case als_var::BLOCK_EXIT_SWITCH:
      // The one switch that is on when the animation lacks the event: without a marked time the
      // block exit is open from the start.
      return event_switch(machine, "BLOCK_EXIT_SWITCH_TIME", 1.0f);
    case als_var::EARLY_EXIT_SWITCH:
      return event_switch(machine, "EARLY_EXIT_SWITCH_TIME", 0.0f);
    case als_var::IS_INFORMANT_SCARED:
      // The carry link is required as well as the parameter, so a parameter still set without a
      // link reads as -1.
      return yes_or_minus_one(carry_of(ai, &carry) && carry.has_link &&
                              inode_int(ai, ai_inode_carry, "scaring_informant") != 0);
    case als_var::IS_INFORMANT_DROPPED:
      return yes_or_minus_one(carry_of(ai, &carry) && carry.has_link &&
                              inode_int(ai, ai_inode_carry, "dropping_informant") != 0);
    case als_var::CAN_SUPER_RECOVER:
      return flag_value(ai && als_ai_source().recovery_test(ai, 0));
    case als_var::CAN_RECOVER_TO_WALL:
      return flag_value(ai && als_ai_source().recovery_test(ai, 1));
    case als_var::CAN_RECOVER_TO_ROOFTOP:
      return flag_value(ai && als_ai_source().recovery_test(ai, 2));
    case als_var::AI_DVX_POD_OFF_BASE: {
      bool on = false;
      return flag_value(basic_flag(ai, flag_pod_is_off_base, &on) && on);
    }
    case als_var::IS_IN_STARS_MODE:
      return flag_value(als_game_source().stars_mode());
    case als_var::IS_POD_CONVERTING_SYMBIOTE: {
      bool on = false;
      if (!basic_flag(ai, flag_can_convert, &on)) return 0.0f;
      // The flag is inverted: it being off means a conversion is going on. An AI whose flag can't
      // be read was already answered 0 above.
      return flag_value(!on);
    }
    case als_var::POD_CONVERSION_TYPE:
      return inode_float(ai, ai_inode_basic, "POD_CONVERSION_TYPE", 0.0f);
    case als_var::AI_DVX_FRENZY_MODE: {
      bool on = false;
      return flag_value(basic_flag(ai, flag_frenzy_mode, &on) && on);
    }
    case als_var::TARGET_MINI_HEAD_DAMAGE_LEVEL:
      return mini_head_damage_level(owner);
    // The dictionary names the variable GM_...; the parameter it reads is MV_....
    case als_var::GM_MINI_HEAD_INDEX:
      return inode_float(ai, ai_inode_basic, "MV_MINI_HEAD_INDEX", -1.0f);
    case als_var::IS_RIDING_BROMBO:
      return flag_value(inode_int(ai, ai_inode_puppet, "start_brombo_ride") != 0);
    case als_var::DVX_TARGET_IN_SYNC_ANIM: {
      entity_base* target = state_target(ai);
      return flag_value(target && (target->flags2 & 0x20000));
    }
    case als_var::DVX_TARGET_IS_CARRIED:
      return target_carried(ai);
    // SWING_TO_ANCHOR_LENGTH, SWING_ANGULAR_ROTATATION_SPEED, FLOOR_OFFSET,
    // RAGE_LEVEL and AI_DVX_CAPTURE_MODE_INTERNAL have no source.
    default:
      return 0.0f;
  }
}

// Searches downwards from the entity's position in four joined segments of 100 units, 400 in all.
// It returns the distance to the first accepted hit, or -1 for a null entity or when nothing is
// found.
float als_probe_floor(entity_base* owner, bool floor_only, bool own_axis) {
  if (!owner) return -1.0f;
  vector3d start;
  owner->get_abs_position(start);
  vector3d down(0, -1, 0);
  // The entity's own down is the negative of its y axis, which lets something standing on a wall
  // measure its height from that wall. Without a transform it stays the world's down.
  if (own_axis && owner->world_po) down = v_neg(row(*owner->world_po, 1));
  constexpr float segment = 100.0f;
  for (int i = 0; i < 4; ++i) {
    // Each start is worked out from the first position, so the segments meet exactly: 0 to 100,
    // 100 to 200, and so on up to 400.
    const float from_distance = segment * static_cast<float>(i);
    const vector3d from(start.x + down.x * from_distance, start.y + down.y * from_distance,
                        start.z + down.z * from_distance);
    const vector3d to(from.x + down.x * segment, from.y + down.y * segment, from.z + down.z * segment);
    vector3d point(0, 0, 0), normal(0, 0, 0);
    if (!als_game_source().check_line(&from, &to, &point, &normal)) continue;
    // A steep hit ends this segment's search; the next segment goes on
    // from where this one ends.
    if (floor_only && !(normal.y > 0.7f)) continue;
    // Measured from the entity and not from the segment's start, so a hit 50 units into the third
    // segment gives 250.
    return distance(point, start);
  }
  return -1.0f;
}

}  // namespace als
