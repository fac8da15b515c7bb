// The hero's accessor surface: the base's neutral answers replaced by the
// hero's fields. Most are one line; the few rules (speed bands, surface
// tests, timed flags, blends and pulses) are commented where they sit.
//
// The swing parameter object is optional in the image. Every row that goes
// through it answers what the base answers, and writes nothing, while it is
// absent: a hero loaded without one must not crash its states.

#include <algorithm>
#include <cstring>

#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"

namespace {

// Bound on the y part of the owner's up row, used with both signs by is_on_ground and
// is_on_ceiling. For a unit-length row, 0.7 is a tilt of about 45.6 degrees, so a hero on a
// vertical wall, with y near 0, counts as neither.
constexpr float upright_limit = 0.7f;
// This is pi/4, which is 45 degrees when the angle is in radians. is_pole_spin_fast compares the
// spin angle with it.
constexpr float quarter_turn = 0.7853982f;
// is_webcast_blend_full accepts the blend from here up, so a blend that has only nearly reached
// 1.0 already counts as full: 0.97 passes and 0.96 does not.
constexpr float webcast_blend_full = 0.97f;
// Lower edge of a strong pulse, on the same scale as combat_pulse_full. It is a small share of the
// full pulse, 0.003 / 0.033 or about 9 percent, so a fading pulse stays strong for most of its
// range.
constexpr float combat_pulse_strong = 0.003f;
// Both the value set_combat_pulse starts from and the divisor in get_combat_pulse_fraction. The
// two uses must stay equal, or a fresh pulse would no longer read as exactly 1.0. It must also
// stay above zero, since it divides.
constexpr float combat_pulse_full = 0.033f;
constexpr float jump_timer_full = 0.75f;
// Value that reset_block_limits writes to both block limits at once.
constexpr float block_limit_reset = 10000.0f;

}  // namespace

// ---- sync, z-lock and the combat target ----

bool quellan_dvx_player_interface::get_sync_flag_a() const { return sync_flags[0] != 0; }
// The byte is stored as given and the getter tests it against zero, so a caller may pass 2 or 0xFF
// and still read back true. The other flag setters here that take a uint8_t work the same way,
// while those that take a bool store exactly 1 or 0.
void quellan_dvx_player_interface::set_sync_flag_a(uint8_t on) { sync_flags[0] = on; }
void quellan_dvx_player_interface::set_sync_flag_b(uint8_t on) { sync_flags[1] = on; }
bool quellan_dvx_player_interface::get_sync_flag_b() const { return sync_flags[1] != 0; }
float quellan_dvx_player_interface::get_sync_value() const { return sync_value; }
// Copies the vector into the caller's storage and returns that same pointer, so the call can be
// used inside an expression. The out pointer is written without a test and must not be null. The
// handle and vector getters with an out pointer follow this pattern, and the caller's copy does
// not track later changes to the field.
vector3d* quellan_dvx_player_interface::get_sync_vector_a(vector3d* out) const {
  *out = sync_vectors[0];
  return out;
}
vector3d* quellan_dvx_player_interface::get_sync_vector_b(vector3d* out) const {
  *out = sync_vectors[1];
  return out;
}
// A timer at exactly 0 counts as stopped, and so does one that has run below zero.
bool quellan_dvx_player_interface::is_frame_timer_running() const { return frame_timer > 0.0f; }
void quellan_dvx_player_interface::set_zlock_control(uint8_t on) { zlock_control = on; }
bool quellan_dvx_player_interface::get_zlock_control() const { return zlock_control != 0; }
entity_handle* quellan_dvx_player_interface::get_combat_target(entity_handle* out) const {
  *out = combat_target;
  return out;
}
float quellan_dvx_player_interface::get_combat_target_value() const { return combat_target_value; }
int32_t quellan_dvx_player_interface::get_combat_target_kind() const { return combat_target_kind; }

// ---- throws and props ----

void quellan_dvx_player_interface::set_throw_target_entity(entity_handle h) { throw_target = h; }
entity_handle* quellan_dvx_player_interface::get_throw_target_entity(entity_handle* out) const {
  *out = throw_target;
  return out;
}
// Reads through the pointer at once and keeps a copy, so the caller's vector may go out of scope
// afterwards. The pointer must not be null. The grind and jump launch vectors are stored the same
// way.
void quellan_dvx_player_interface::set_throw_vector(const vector3d* v) { throw_vector = *v; }
void quellan_dvx_player_interface::get_throw_vector(vector3d& out) const { out = throw_vector; }
void quellan_dvx_player_interface::set_prop_to_throw(entity_handle h) { prop_to_throw = h; }
entity_handle* quellan_dvx_player_interface::get_prop_to_throw(entity_handle* out) const {
  *out = prop_to_throw;
  return out;
}
void quellan_dvx_player_interface::set_prop_attach_point(float x, float y, float z) {
  prop_attach_point = vector3d{x, y, z};
}
vector3d* quellan_dvx_player_interface::get_prop_attach_point(vector3d* out) const {
  *out = prop_attach_point;
  return out;
}
// Takes over a new held prop in a fixed order: check the new one, give the former prop its
// geometry bit back, store the handle and weight, then clear the bit on the new prop. A call that
// fails the check changes nothing, so the former prop, its weight and its cleared bit all stay.
void quellan_dvx_player_interface::set_held_prop(entity_handle h, float weight) {
  // The held prop's geometry stays out of the hero's own collision checks
  // while he holds it.
  constexpr uint32_t held_geometry_bit = 0x10;
  // The zero handle means no prop and is not looked up. A handle that is not zero may still
  // resolve to null, which the next line handles in the same way.
  entity_base* prop = h != 0 ? entity_base_from_handle(h) : nullptr;
  // Written as a negated comparison so that a NaN weight is refused along with zero and negative
  // ones. This has to come before the first write, or a refused call would leave the former prop
  // half released.
  if (prop == nullptr || !(weight > 0.0f)) return;
  // The former prop is looked up again from its handle, because the entity may be gone by now. In
  // that case there is no geometry to restore and the handle is simply overwritten below.
  if (entity_base* before = held_prop != 0 ? entity_base_from_handle(held_prop) : nullptr) {
    // Setting the bit must come before the clearing below. When the same prop is passed twice,
    // this line sets its bit and the last line clears it again, so it ends up excluded as a held
    // prop should be. In the reverse order it would end up with the bit set while still held.
    if (collision_geometry* g = before->get_colgeom()) g->geometry_flags |= held_geometry_bit;
  }
  held_prop = h;
  held_prop_weight = weight;
  // A prop without collision geometry is still held; it just has no bit to clear. The mask leaves
  // the other geometry flags as they were.
  if (collision_geometry* g = prop->get_colgeom()) g->geometry_flags &= ~held_geometry_bit;
}

void quellan_dvx_player_interface::set_thrown_props_explode(uint8_t on) { thrown_props_explode = on; }
bool quellan_dvx_player_interface::get_thrown_props_explode() const { return thrown_props_explode != 0; }
void quellan_dvx_player_interface::set_prop_other(entity_handle h) { prop_other = h; }
entity_handle* quellan_dvx_player_interface::get_prop_other(entity_handle* out) const {
  *out = prop_other;
  return out;
}
void quellan_dvx_player_interface::set_swing_override_anchor(entity_handle h) { swing_override_anchor = h; }
void quellan_dvx_player_interface::set_zip_override_anchor(entity_handle h) { zip_override_anchor = h; }
entity_handle* quellan_dvx_player_interface::get_zip_override_anchor(entity_handle* out) const {
  *out = zip_override_anchor;
  return out;
}
uint32_t quellan_dvx_player_interface::get_prop_word() const { return prop_word; }
void quellan_dvx_player_interface::set_prop_word(uint32_t word) { prop_word = word; }

// ---- movement and abilities ----

float quellan_dvx_player_interface::get_movement_speed_input() const { return movement_speed_input; }
// Writing a speed also raises movement_speed_input_set, whatever the value, so a speed of 0 that
// was written can be told apart from a field nobody has written.
void quellan_dvx_player_interface::set_movement_speed_input(float speed) {
  movement_speed_input = speed;
  movement_speed_input_set = 1;
}
bool quellan_dvx_player_interface::get_move_flag() const { return move_flag != 0; }
void quellan_dvx_player_interface::set_move_flag(uint8_t on) { move_flag = on; }
// True when at least one bit of the mask is set, not when all of them are. With ability_mask 0x4,
// a mask of 0x6 answers true. A mask of 0 answers false.
bool quellan_dvx_player_interface::has_ability_bits(uint32_t mask) const { return (ability_mask & mask) != 0; }
int32_t quellan_dvx_player_interface::get_ability_value() const { return ability_value; }
bool quellan_dvx_player_interface::get_puny_human() const { return puny_human != 0; }
void quellan_dvx_player_interface::set_puny_human(bool on) { puny_human = on ? 1 : 0; }

// The bands ask through the virtual table, so a state that replaces the
// speed input moves the bands with it.
bool quellan_dvx_player_interface::is_walking() const {
  // The bands are closed at both ends and share an edge: 0.5 is walking and running at once, so a
  // caller that needs one answer must pick its order of tests. An input of 0.05 or a negative one
  // falls in no band.
  const float s = get_movement_speed_input();
  return s >= 0.1f && s <= 0.5f;
}
bool quellan_dvx_player_interface::is_running() const {
  const float s = get_movement_speed_input();
  // The upper edge belongs to running: 1.0 is running and not sprinting, while 1.01 is sprinting
  // and not running. Unlike walking and running, these two bands do not overlap.
  return s >= 0.5f && s <= 1.0f;
}
bool quellan_dvx_player_interface::is_sprinting() const { return get_movement_speed_input() > 1.0f; }

uint32_t quellan_dvx_player_interface::get_attack_owner() const { return attack_owner; }
void quellan_dvx_player_interface::set_attack_owner(uint32_t owner_word) { attack_owner = owner_word; }
// Both fields take the same id in one statement, so they agree after each call here. Code that
// writes just one of them would break that.
void quellan_dvx_player_interface::set_loco_request_id(int32_t id) { loco_request_id = loco_request_id_copy = id; }
float quellan_dvx_player_interface::get_released_jump_charge() const { return released_jump_charge; }
bool quellan_dvx_player_interface::get_frame_flag() const { return frame_flag != 0; }
// A bool comes in and 1 or 0 is stored, which keeps the field in the form that get_frame_flag
// tests.
void quellan_dvx_player_interface::set_frame_flag(bool on) { frame_flag = on ? 1 : 0; }
float quellan_dvx_player_interface::get_sweet_manual_dodge_time() const { return sweet_manual_dodge_time; }
float quellan_dvx_player_interface::get_zipjump_boost_force() const { return zipjump_tunables.boost_force; }

// ---- walls and ceilings ----

// The enable flag is tested first: a disabled act never asks the state.
bool quellan_dvx_player_interface::can_wall_act_a() const {
  // Needs three things together: the act enabled, the hero crawling or wall sprinting, and the
  // mode flag. The two surface states are alternatives, so either one is enough. Act b applies the
  // same test with its own enable flag, which lets the two be switched separately.
  return surface_enables[0] != 0 && (is_crawling() || is_wall_sprinting()) && get_mode_flag();
}
void quellan_dvx_player_interface::set_wall_act_a_enabled(bool on) { surface_enables[0] = on ? 1 : 0; }
bool quellan_dvx_player_interface::can_wall_act_b() const {
  return surface_enables[1] != 0 && (is_crawling() || is_wall_sprinting()) && get_mode_flag();
}
void quellan_dvx_player_interface::set_wall_act_b_enabled(bool on) { surface_enables[1] = on ? 1 : 0; }
// Unlike the wall acts, this one does not ask about crawling or wall sprinting; the enable flag
// and the mode flag decide it. A caller that needs the hero to be on the ceiling must ask
// is_on_ceiling as well.
bool quellan_dvx_player_interface::can_ceiling_act() const { return surface_enables[2] != 0 && get_mode_flag(); }
void quellan_dvx_player_interface::set_ceiling_act_enabled(bool on) { surface_enables[2] = on ? 1 : 0; }

// The up axis is the second row of the owner's world transform. Without an
// owner there is nothing to measure and the base's answer stands.
bool quellan_dvx_player_interface::is_on_ground() const {
  if (owner == nullptr || owner->world_po == nullptr) return player_interface::is_on_ground();
  // The comparison is strict, so a y of exactly 0.7 is not ground. The test looks at how the owner
  // is turned, not at contact with a floor: an upright hero in mid-air also passes. A y of 0.9
  // answers true and 0.5 false.
  return owner->world_po->m[1][1] > upright_limit;
}
bool quellan_dvx_player_interface::is_on_ceiling() const {
  if (owner == nullptr || owner->world_po == nullptr) return player_interface::is_on_ceiling();
  // Mirror of the ground test: -0.9 answers true and -0.5 false. Since one needs y above 0.7 and
  // the other y below -0.7, a single transform cannot satisfy both.
  return owner->world_po->m[1][1] < -upright_limit;
}
// Keeps a copy of the owner's position in position_snapshot but returns a pointer into the live
// transform. A caller that holds on to the pointer sees the owner move, and must not use it after
// the transform is gone; the stored copy stays as it was at the call.
const vector3d* quellan_dvx_player_interface::store_position_snapshot() {
  if (owner == nullptr || owner->world_po == nullptr) return player_interface::store_position_snapshot();
  // The position is the fourth row of the matrix, and its first three floats are read in place as
  // a vector3d. This relies on vector3d being three consecutive floats in x, y, z order.
  const vector3d* position = reinterpret_cast<const vector3d*>(&owner->world_po->m[3][0]);
  position_snapshot = *position;
  return position;
}

// ---- webs and hands ----

bool quellan_dvx_player_interface::is_web_0_attached() const { return webs[0] != nullptr && webs[0]->line_out(); }
bool quellan_dvx_player_interface::is_web_1_attached() const { return webs[1] != nullptr && webs[1]->line_out(); }
bool quellan_dvx_player_interface::is_hand_0_busy() const {
  if (swing_params == nullptr) return player_interface::is_hand_0_busy();
  return swing_params->hand_blocked_0 != 0;
}
bool quellan_dvx_player_interface::is_hand_1_busy() const {
  if (swing_params == nullptr) return player_interface::is_hand_1_busy();
  return swing_params->hand_blocked_1 != 0;
}
int32_t quellan_dvx_player_interface::get_swing_hand() const { return swing_hand; }
// Only 1 maps to 0; everything else maps to 1, including an index outside the pair such as -1. The
// result is therefore a valid index for get_web whatever comes in.
int32_t quellan_dvx_player_interface::get_other_hand(int32_t hand) const { return hand == 1 ? 0 : 1; }
// Callers pass a hand index; anything else would read beside the pair.
web_line* quellan_dvx_player_interface::get_web(int32_t hand) const {
  if (hand != 0 && hand != 1) return nullptr;
  return webs[hand];
}
// Passes swing_hand through the range check in get_web, so the result is null both when the
// current hand has no web and when swing_hand holds neither 0 nor 1.
void* quellan_dvx_player_interface::get_current_web() const { return get_web(swing_hand); }
const uint8_t* quellan_dvx_player_interface::get_hand_record(int32_t hand) const {
  // The record array may be absent, so a null result can mean a bad index or no records at all.
  // The caller has to test it before reading bytes.
  if ((hand != 0 && hand != 1) || hand_records == nullptr) return nullptr;
  // The index counts whole records, and the cast to bytes happens after the step, so hand 1 starts
  // one full record in and not one byte in.
  return reinterpret_cast<const uint8_t*>(&hand_records[hand]);
}
const uint8_t* quellan_dvx_player_interface::get_current_hand_record() const { return get_hand_record(swing_hand); }
float quellan_dvx_player_interface::get_web_state_time() const { return web_state_time; }
float quellan_dvx_player_interface::get_web_value_b() const { return web_value_b; }
float quellan_dvx_player_interface::get_web_value_c() const { return web_value_c; }
::web_shooter* quellan_dvx_player_interface::get_web_shooter() { return &web_shooter; }

// ---- combat ----

int32_t quellan_dvx_player_interface::get_combat_counter_a() const { return combat_counters[0]; }
int32_t quellan_dvx_player_interface::get_combat_counter_b() const { return combat_counters[1]; }
// The flag names count from 1 while the array counts from 0: flag 1 lives in combat_flags[0] and
// flag 7 in combat_flags[6]. The unnumbered combat_flag further down is a separate field, and
// setting it does not touch these.
void quellan_dvx_player_interface::set_combat_flag_1(uint8_t on) { combat_flags[0] = on; }
bool quellan_dvx_player_interface::get_combat_flag_1() const { return combat_flags[0] != 0; }
void quellan_dvx_player_interface::set_combat_flag_2(uint8_t on) { combat_flags[1] = on; }
bool quellan_dvx_player_interface::get_combat_flag_2() const { return combat_flags[1] != 0; }
void quellan_dvx_player_interface::set_combat_flag_3(uint8_t on) { combat_flags[2] = on; }
bool quellan_dvx_player_interface::get_combat_flag_3() const { return combat_flags[2] != 0; }
void quellan_dvx_player_interface::set_combat_flag_4(uint8_t on) { combat_flags[3] = on; }
bool quellan_dvx_player_interface::get_combat_flag_4() const { return combat_flags[3] != 0; }
void quellan_dvx_player_interface::set_combat_flag_5(uint8_t on) { combat_flags[4] = on; }
bool quellan_dvx_player_interface::get_combat_flag_5() const { return combat_flags[4] != 0; }
void quellan_dvx_player_interface::set_combat_flag_6(uint8_t on) { combat_flags[5] = on; }
bool quellan_dvx_player_interface::get_combat_flag_6() const { return combat_flags[5] != 0; }
void quellan_dvx_player_interface::set_combat_flag_7(uint8_t on) { combat_flags[6] = on; }
bool quellan_dvx_player_interface::get_combat_flag_7() const { return combat_flags[6] != 0; }
bool quellan_dvx_player_interface::get_combat_flag() const { return combat_flag != 0; }
void quellan_dvx_player_interface::set_combat_flag(uint8_t on) { combat_flag = on; }
float quellan_dvx_player_interface::get_combat_value() const { return combat_value; }
void quellan_dvx_player_interface::set_noone_attack_me_time(float seconds) { noone_attack_me_time = seconds; }
// A move that cooldown 3 holds back cannot be offered while it runs.
bool quellan_dvx_player_interface::get_ability_flag_3() const {
  // Once the cooldown is at or below zero the base still has its say, so this override can
  // withhold the ability but cannot grant it.
  return !(cooldowns.cooldown_3 > 0.0f) && player_interface::get_ability_flag_3();
}

// ---- blocking and evades ----

bool quellan_dvx_player_interface::get_block_flag_a() const { return block_flags[0] != 0; }
// The base image's blocking flag follows: what the base's readers ask
// (the radius damage, and the reflexes and sense steps through
// abilities_blocked) is the blocking state's word as much as the hero's.
void quellan_dvx_player_interface::set_block_flag_a(uint8_t on) {
  block_flags[0] = on;
  // Both fields must be written together here. Flags b and c have no such twin; writing
  // block_flags[0] directly elsewhere would leave the base's readers with the old answer.
  block_state_flag_a = on;
}
bool quellan_dvx_player_interface::get_block_flag_b() const { return block_flags[1] != 0; }
void quellan_dvx_player_interface::set_block_flag_b(uint8_t on) { block_flags[1] = on; }
bool quellan_dvx_player_interface::get_block_flag_c() const { return block_flags[2] != 0; }
entity_handle* quellan_dvx_player_interface::get_block_handle_a(entity_handle* out) const {
  *out = block_handles[0];
  return out;
}
entity_handle* quellan_dvx_player_interface::get_block_handle_b(entity_handle* out) const {
  *out = block_handles[1];
  return out;
}
uint32_t quellan_dvx_player_interface::get_block_word() const { return block_word; }
float quellan_dvx_player_interface::get_block_value_a() const { return block_values[0]; }
float quellan_dvx_player_interface::get_block_value_b() const { return block_values[1]; }
float quellan_dvx_player_interface::get_block_limit_a() const { return block_limits[0]; }
void quellan_dvx_player_interface::set_block_limit_a(float v) { block_limits[0] = v; }
float quellan_dvx_player_interface::get_block_limit_b() const { return block_limits[1]; }
void quellan_dvx_player_interface::set_block_limit_b(float v) { block_limits[1] = v; }
void quellan_dvx_player_interface::reset_block_limits() { block_limits[0] = block_limits[1] = block_limit_reset; }
entity_handle* quellan_dvx_player_interface::get_block_entity(entity_handle* out) const {
  *out = block_entity;
  return out;
}
// The active flag carries the request, not the direction, so a forced evade with the zero vector
// is still forced. The direction is stored as given and is not normalised. A second call before
// the clear replaces the first direction.
void quellan_dvx_player_interface::force_evade(float x, float y, float z) {
  forced_evade.active = 1;
  forced_evade.direction = vector3d{x, y, z};
}
// The direction is zeroed along with the flag, so get_forced_evade_direction returns the zero
// vector after a clear and not the last evade's direction.
void quellan_dvx_player_interface::clear_forced_evade() {
  forced_evade.active = 0;
  forced_evade.direction = vector3d{0.0f, 0.0f, 0.0f};
}
bool quellan_dvx_player_interface::is_evade_forced() const { return forced_evade.active != 0; }
vector3d* quellan_dvx_player_interface::get_forced_evade_direction(vector3d* out) const {
  *out = forced_evade.direction;
  return out;
}

// ---- suits and modes ----

bool quellan_dvx_player_interface::is_in_black_mode() const { return black_suit != 0; }
bool quellan_dvx_player_interface::is_suit_mode_locked() const { return suit_mode_locked != 0; }
// Focus and meter are separate bits of one word, so both can be on at once: mode_bits of 3 answers
// true to both, and 2 to the meter alone.
bool quellan_dvx_player_interface::is_focus_bit() const { return (mode_bits & 1u) != 0; }
bool quellan_dvx_player_interface::is_meter_bit() const { return (mode_bits & 2u) != 0; }
float quellan_dvx_player_interface::get_suit_change_time_left() const { return suit_change_time_left; }
float quellan_dvx_player_interface::get_suit_change_time() const { return suit_change_time; }
float quellan_dvx_player_interface::get_zlock_time() const { return zlock_time; }

// ---- jumps, grinds and timers ----

void quellan_dvx_player_interface::copy_jump_pair() {
  jump_pairs.current_pair[0] = jump_pairs.default_pair[0];
  jump_pairs.current_pair[1] = jump_pairs.default_pair[1];
}
void quellan_dvx_player_interface::set_jump_pair_a(float v) { jump_pairs.current_pair[0] = v; }
void quellan_dvx_player_interface::set_jump_pair_b(float v) { jump_pairs.current_pair[1] = v; }
float quellan_dvx_player_interface::get_jump_value() const { return jump_pairs.value; }
int32_t quellan_dvx_player_interface::get_frame_word_f() const { return static_cast<int32_t>(frame_word_f); }
// grind_flags[2] is cleared on both paths, when recovery is requested and when the request is
// withdrawn, so no earlier value of it outlives a change of the request. grind_flags[0] belongs to
// grind flag a and is not touched.
void quellan_dvx_player_interface::set_landing_recovery_requested(bool on) {
  grind_flags[1] = on ? 1 : 0;
  grind_flags[2] = 0;
}
bool quellan_dvx_player_interface::is_landing_recovery_requested() const { return grind_flags[1] != 0; }
void quellan_dvx_player_interface::set_grind_vector(const vector3d* v) { grind_vector = *v; }
vector3d* quellan_dvx_player_interface::get_grind_vector(vector3d* out) const {
  *out = grind_vector;
  return out;
}
bool quellan_dvx_player_interface::get_grind_flag_a() const { return grind_flags[0] != 0; }
void quellan_dvx_player_interface::set_grind_flag_a(bool on) { grind_flags[0] = on ? 1 : 0; }
void quellan_dvx_player_interface::set_jump_launch_vector(const vector3d* v) { jump_launch_vector = *v; }
vector3d* quellan_dvx_player_interface::get_jump_launch_vector(vector3d* out) const {
  *out = jump_launch_vector;
  return out;
}
bool quellan_dvx_player_interface::is_jump_timer_running() const { return jump_timer > 0.0f; }
// Starting again while the timer runs sets it back to the full 0.75 and does not add to it.
// Passing false zeroes it, so is_jump_timer_running answers false straight away.
void quellan_dvx_player_interface::start_jump_timer(bool on) { jump_timer = on ? jump_timer_full : 0.0f; }
void quellan_dvx_player_interface::set_wall_hold_flag(uint8_t on) { wall_hold_flag = on; }
bool quellan_dvx_player_interface::get_wall_hold_flag() const { return wall_hold_flag != 0; }

// A flag set for a time reads off until its timer has run out.
bool quellan_dvx_player_interface::is_timed_flag_a() const {
  // The timer delays the flag; it does not limit how long it lasts. After set_timed_flag_a(true,
  // 0.5f) this reads false while timer_a is above zero, then true from there on until the flag is
  // set again.
  return !(timed_flags.timer_a > 0.0f) && timed_flags.flag_a != 0;
}
// Flag and delay are replaced together, so a new call discards what was left of the former delay.
// With seconds at 0 a true flag reads on at once. A false flag reads off whatever the timer holds.
void quellan_dvx_player_interface::set_timed_flag_a(bool on, float seconds) {
  timed_flags.flag_a = on ? 1 : 0;
  timed_flags.timer_a = seconds;
}
bool quellan_dvx_player_interface::is_timed_flag_b() const {
  return !(timed_flags.timer_b > 0.0f) && timed_flags.flag_b != 0;
}
// Pair b has its own flag and timer, so setting it does not restart or cancel the delay of pair a.
void quellan_dvx_player_interface::set_timed_flag_b(bool on, float seconds) {
  timed_flags.flag_b = on ? 1 : 0;
  timed_flags.timer_b = seconds;
}

// ---- webcast approach and the combat pulse ----

bool quellan_dvx_player_interface::is_webcast_blend_full() const {
  return webcast_blend > 0.0f && webcast_blend >= webcast_blend_full;
}
bool quellan_dvx_player_interface::is_webcast_blend_on() const { return webcast_blend > 0.0f; }
// The stored blend may lie outside 0 to 1, and the clamp is applied on reading only. The on and
// full tests look at the raw field, yet agree with the clamped value since both bounds lie within
// the range.
float quellan_dvx_player_interface::get_webcast_blend() const { return std::clamp(webcast_blend, 0.0f, 1.0f); }
// Jumps straight to an end of the range: true gives 1.0, which is on and full at once, and false
// gives 0, which is neither.
void quellan_dvx_player_interface::set_webcast_blend(bool on) { webcast_blend = on ? 1.0f : 0.0f; }
bool quellan_dvx_player_interface::is_combat_pulse_strong() const {
  // A pulse of 0.010 is on and strong; one of 0.002 is on but no longer strong.
  return combat_pulse > 0.0f && combat_pulse >= combat_pulse_strong;
}
bool quellan_dvx_player_interface::is_combat_pulse_on() const { return combat_pulse > 0.0f; }
void quellan_dvx_player_interface::set_combat_pulse(bool on) { combat_pulse = on ? combat_pulse_full : 0.0f; }
float quellan_dvx_player_interface::get_combat_pulse_fraction() const {
  // Turns the raw pulse into a share of the full one: 0.0165 / 0.033 gives 0.5. The clamp keeps a
  // pulse below zero at 0 and one above the full value at 1.
  return std::clamp(combat_pulse / combat_pulse_full, 0.0f, 1.0f);
}
// webcast_range holds one band at a time, 0 for early, 1 for normal and 2 for critical, so at most
// one of these three answers true. Another value makes all three false.
bool quellan_dvx_player_interface::is_in_webcast_approach_early_range() const { return webcast_range == 0; }
bool quellan_dvx_player_interface::is_in_webcast_approach_normal_hit_range() const { return webcast_range == 1; }
bool quellan_dvx_player_interface::is_in_webcast_approach_critical_hit_range() const { return webcast_range == 2; }
// The counter is a plain integer, and only the value 2 counts as being in the approach counter.
// Code that needs to tell the other values apart must read get_approach_counter.
bool quellan_dvx_player_interface::is_in_approach_counter() const { return approach_counter == 2; }
float quellan_dvx_player_interface::get_approach_norm_to_crit_percent() const { return approach_norm_to_crit_percent; }
int32_t quellan_dvx_player_interface::get_approach_counter() const { return approach_counter; }

// ---- challenges ----

bool quellan_dvx_player_interface::is_strength_test_active() const { return strength_test.active != 0; }
// The empty hash is 0.
bool quellan_dvx_player_interface::is_strength_test_named() const { return strength_test.test_name != 0; }
bool quellan_dvx_player_interface::is_strength_test_flag() const { return strength_test_flag != 0; }
// Drops the active flag and hands back the record's address. The rest of the record is left as it
// is, test_name included, so is_strength_test_named can still answer true afterwards. The pointer
// refers to a member and lives as long as the hero's interface does. The slingshot and agility
// versions work the same way.
void* quellan_dvx_player_interface::clear_strength_test() {
  strength_test.active = 0;
  return &strength_test;
}
void quellan_dvx_player_interface::stop_strength_test() { strength_test.active = 0; }
bool quellan_dvx_player_interface::is_slingshot_test_active() const { return slingshot_test.active != 0; }
bool quellan_dvx_player_interface::is_slingshot_test_forced() const { return slingshot_test.forced != 0; }
// The forced flag is not reset here or in stop_slingshot_test, so is_slingshot_test_forced may
// stay true for a test that is no longer active.
void* quellan_dvx_player_interface::clear_slingshot_test() {
  slingshot_test.active = 0;
  return &slingshot_test;
}
void quellan_dvx_player_interface::stop_slingshot_test() { slingshot_test.active = 0; }
bool quellan_dvx_player_interface::get_agility_flag() const { return agility_flag != 0; }
bool quellan_dvx_player_interface::is_agility_test_active() const { return agility_test.active != 0; }
void* quellan_dvx_player_interface::clear_agility_test() {
  agility_test.active = 0;
  return &agility_test;
}
void quellan_dvx_player_interface::stop_agility_test() { agility_test.active = 0; }

// ---- member blocks by address ----

line_info* quellan_dvx_player_interface::get_line_record() { return line_block(line_block_b); }
void quellan_dvx_player_interface::clear_line_block_b() { line_block(line_block_b)->clear_collision(); }
line_info* quellan_dvx_player_interface::get_jump_line_block() { return line_block(line_block_a); }
// Shares its block with get_jump_line_block. A query stored for the yoyo overwrites the jump's
// result and the other way round, so one must be finished with before the other is filled.
line_info* quellan_dvx_player_interface::get_yoyo_line_block() { return line_block(line_block_a); }
line_info* quellan_dvx_player_interface::get_line_block_c() { return line_block(line_block_c); }
hero_pole_spin* quellan_dvx_player_interface::get_pole_spin() { return &pole_spin; }
bool quellan_dvx_player_interface::is_pole_spin_fast() const {
  // An inactive spin is not fast, even if an old angle is still in the record. The comparison is
  // signed, so a negative angle does not count, however large.
  return pole_spin.active != 0 && pole_spin.angle > quarter_turn;
}
axis_filter* quellan_dvx_player_interface::get_facing_filter() { return &facing_filter; }
axis_filter* quellan_dvx_player_interface::get_up_filter() { return &up_filter; }
angle_with_sin_cos* quellan_dvx_player_interface::get_hook_angle() { return &hook_angle; }
hero_wall_sprint_block* quellan_dvx_player_interface::get_wall_sprint_block() { return &wall_sprint_block; }
void* quellan_dvx_player_interface::get_wallplant_block() { return wallplant_block; }
void* quellan_dvx_player_interface::get_pole_swing_block() { return pole_swing_block; }
float quellan_dvx_player_interface::get_swing_state_value() const { return swing_state_value; }

float quellan_dvx_player_interface::get_anchor_value(int32_t i) const {
  // There are four anchor slots, 0 to 3. An index outside them gives 0.0, which a caller cannot
  // tell from a stored zero. get_anchor_vector uses the same bounds and gives the zero vector.
  if (i < 0 || i > 3) return 0.0f;
  return anchor_values[i];
}
vector3d* quellan_dvx_player_interface::get_anchor_vector(vector3d* out, int32_t i) const {
  *out = (i < 0 || i > 3) ? vector3d{0.0f, 0.0f, 0.0f} : anchor_vectors[i];
  return out;
}

// ---- the swing parameter object ----

float quellan_dvx_player_interface::get_swing_speed() const {
  return swing_params != nullptr ? swing_params->swing_level : player_interface::get_swing_speed();
}
float quellan_dvx_player_interface::get_swing_collision_break_length() const {
  return swing_params != nullptr ? swing_params->collision_break_length
                                 : player_interface::get_swing_collision_break_length();
}
float quellan_dvx_player_interface::get_swing_collision_stick_length() const {
  return swing_params != nullptr ? swing_params->collision_stick_length
                                 : player_interface::get_swing_collision_stick_length();
}
float quellan_dvx_player_interface::get_swing_collision_min_time() const {
  return swing_params != nullptr ? swing_params->collision_min_time
                                 : player_interface::get_swing_collision_min_time();
}
float quellan_dvx_player_interface::get_swing_angle() const {
  return swing_params != nullptr ? swing_params->swing_angle : player_interface::get_swing_angle();
}
float quellan_dvx_player_interface::get_swing_side_angle() const {
  return swing_params != nullptr ? swing_params->swing_side_angle : player_interface::get_swing_side_angle();
}
float quellan_dvx_player_interface::get_swing_to_anchor_angle() const {
  return swing_params != nullptr ? swing_params->start_web_angle : player_interface::get_swing_to_anchor_angle();
}
float quellan_dvx_player_interface::get_swing_param_value_d() const {
  return swing_params != nullptr ? swing_params->start_horizontal_speed : player_interface::get_swing_param_value_d();
}
float quellan_dvx_player_interface::get_swing_param_value_e() const {
  return swing_params != nullptr ? swing_params->swing_horizontal_speed : player_interface::get_swing_param_value_e();
}
float quellan_dvx_player_interface::get_swing_boost_cooldown_time() const {
  return swing_params != nullptr ? swing_params->boost_cooldown_time
                                 : player_interface::get_swing_boost_cooldown_time();
}
float quellan_dvx_player_interface::get_min_swing_boost_angle() const {
  return swing_params != nullptr ? swing_params->min_boost_angle : player_interface::get_min_swing_boost_angle();
}
float quellan_dvx_player_interface::get_max_swing_boost_angle() const {
  return swing_params != nullptr ? swing_params->max_boost_angle : player_interface::get_max_swing_boost_angle();
}
float quellan_dvx_player_interface::get_swing_scaled_a() const {
  // Asks the block's method and not a plain field, as do the jump boost and the two drag rows that
  // follow it. Most other getters in this group read a field directly.
  return swing_params != nullptr ? swing_params->boost_impulse() : player_interface::get_swing_scaled_a();
}
float quellan_dvx_player_interface::get_swing_jump_boost() const {
  return swing_params != nullptr ? swing_params->jump_boost() : player_interface::get_swing_jump_boost();
}
float quellan_dvx_player_interface::get_swing_scaled_c() const {
  return swing_params != nullptr ? swing_params->drag_coefficient() : player_interface::get_swing_scaled_c();
}
float quellan_dvx_player_interface::get_swing_scaled_d() const {
  return swing_params != nullptr ? swing_params->drag_min_speed() : player_interface::get_swing_scaled_d();
}
float quellan_dvx_player_interface::get_swing_param_value_i() const {
  return swing_params != nullptr ? swing_params->drag_horizontal_scale : player_interface::get_swing_param_value_i();
}
float quellan_dvx_player_interface::get_swing_param_value_j() const {
  return swing_params != nullptr ? swing_params->drag_up_scale : player_interface::get_swing_param_value_j();
}
float quellan_dvx_player_interface::get_swing_param_value_k() const {
  return swing_params != nullptr ? swing_params->drag_down_scale : player_interface::get_swing_param_value_k();
}
float quellan_dvx_player_interface::get_swing_param_value_l() const {
  return swing_params != nullptr ? swing_params->ground_clearance : player_interface::get_swing_param_value_l();
}
float quellan_dvx_player_interface::get_swing_param_value_m() const {
  return swing_params != nullptr ? swing_params->current_web_length : player_interface::get_swing_param_value_m();
}
// The block keeps this under a cosine's name, and neither this getter nor its setter converts it.
// A value must therefore be passed in the same form as it is read back, not as an angle in
// degrees.
float quellan_dvx_player_interface::get_swing_min_angle_for_velocity_preservation() const {
  return swing_params != nullptr ? swing_params->velocity_preservation_cos
                                 : player_interface::get_swing_min_angle_for_velocity_preservation();
}
bool quellan_dvx_player_interface::get_swing_avoid_ground() const {
  return swing_params != nullptr ? swing_params->avoid_ground != 0 : player_interface::get_swing_avoid_ground();
}

// The three arguments land in fields whose names differ from theirs: the first can be read back
// through get_swing_param_value_d and the second through get_swing_to_anchor_angle. The third goes
// to start_web_length. Their order matters, since all three are floats and a swap would compile.
void quellan_dvx_player_interface::set_swing_angles(float third, float to_anchor, float sixth) {
  if (swing_params == nullptr) return;
  swing_params->start_horizontal_speed = third;
  swing_params->start_web_angle = to_anchor;
  swing_params->start_web_length = sixth;
}
void quellan_dvx_player_interface::set_swing_min_angle_for_velocity_preservation(float v) {
  if (swing_params != nullptr) swing_params->velocity_preservation_cos = v;
}
void quellan_dvx_player_interface::set_swing_avoid_ground(bool on) {
  if (swing_params != nullptr) swing_params->avoid_ground = on ? 1 : 0;
}
// This setter and the cone's take degrees, while the two dynamic sweet angle setters take radians.
// The value is handed on unconverted, so the caller must supply the unit named by the parameter.
void quellan_dvx_player_interface::set_sweet_spot_incline_angle(float degrees) {
  if (swing_params != nullptr) swing_params->set_sweet_incline_angle(degrees);
}
void quellan_dvx_player_interface::set_sweet_spot_distance(float v) {
  if (swing_params != nullptr) swing_params->set_sweet_spot_distance(v);
}
void quellan_dvx_player_interface::set_sweet_cone_angle(float degrees) {
  if (swing_params != nullptr) swing_params->set_sweet_cone_angle(degrees);
}
// The limits go in as plain lengths through the block's methods, whereas get_sweet_spot_params
// returns the min_web_length_sq and max_web_length_sq fields. A caller comparing with those must
// use a squared distance.
void quellan_dvx_player_interface::set_max_swing_web_length(float length) {
  if (swing_params != nullptr) swing_params->set_max_web_length(length);
}
void quellan_dvx_player_interface::set_min_swing_web_length(float length) {
  if (swing_params != nullptr) swing_params->set_min_web_length(length);
}
void quellan_dvx_player_interface::set_min_dynamic_sweet_length(float v) {
  if (swing_params != nullptr) swing_params->min_dynamic_sweet_length = v;
}
void quellan_dvx_player_interface::set_max_dynamic_sweet_length(float v) {
  if (swing_params != nullptr) swing_params->set_max_dynamic_sweet_length(v);
}
void quellan_dvx_player_interface::set_max_high_speed_sweet_length(float v) {
  if (swing_params != nullptr) swing_params->set_max_high_speed_sweet_length(v);
}
void quellan_dvx_player_interface::set_max_no_anchor_sweet_length(float v) {
  if (swing_params != nullptr) swing_params->set_max_no_anchor_sweet_length(v);
}
void quellan_dvx_player_interface::set_sweet_spot_overdrive_velocity(float v) {
  if (swing_params != nullptr) swing_params->sweet_spot_overdrive_velocity = v;
}
void quellan_dvx_player_interface::set_min_dynamic_sweet_angle(float radians) {
  if (swing_params != nullptr) swing_params->set_min_dynamic_sweet_angle(radians);
}
void quellan_dvx_player_interface::set_max_dynamic_sweet_angle(float radians) {
  if (swing_params != nullptr) swing_params->set_max_dynamic_sweet_angle(radians);
}
// Pairs with get_swing_param_value_l, which reads ground_clearance, but goes through the block's
// own method and not straight to the field.
void quellan_dvx_player_interface::set_swing_param_value_l(float v) {
  if (swing_params != nullptr) swing_params->set_ground_clearance(v);
}
void quellan_dvx_player_interface::set_swing_extra_a(float v) {
  if (swing_params != nullptr) swing_params->set_tuning_c(v);
}
void quellan_dvx_player_interface::set_swing_extra_b(float v) {
  if (swing_params != nullptr) swing_params->set_tuning_d(v);
}
void quellan_dvx_player_interface::set_swing_extra_c(float v) {
  if (swing_params != nullptr) swing_params->set_tuning_e(v);
}
void quellan_dvx_player_interface::set_swing_extra_d(float v) {
  if (swing_params != nullptr) swing_params->set_tuning_f(v);
}
void quellan_dvx_player_interface::set_swing_extra_e(float v) {
  if (swing_params != nullptr) swing_params->set_tuning_g(v);
}

// The out values are left untouched while the block is absent, and nothing is returned to say so.
// A caller must fill its variables with usable defaults before the call. Each pointer is written
// without a null test, so all six are required. The other getters below with several out values
// follow the same two rules.
void quellan_dvx_player_interface::get_sweet_spot_params(float* incline_sin, float* incline_cos, float* cone_cos,
                                                         float* distance, float* min_length_sq,
                                                         float* max_length_sq) const {
  if (swing_params == nullptr) return;
  *incline_sin = swing_params->sweet_incline_sin;
  *incline_cos = swing_params->sweet_incline_cos;
  *cone_cos = swing_params->sweet_cone_cos;
  *distance = swing_params->sweet_spot_distance;
  *min_length_sq = swing_params->min_web_length_sq;
  *max_length_sq = swing_params->max_web_length_sq;
}
// The order of the outputs is not that of the setters: the overdrive velocity sits between the
// high speed and the no anchor lengths. All seven are float pointers, so a swapped pair would
// compile.
void quellan_dvx_player_interface::get_dynamic_sweet_params(float* min_length, float* max_length,
                                                            float* max_high_speed_length, float* overdrive_velocity,
                                                            float* max_no_anchor_length, float* min_angle,
                                                            float* max_angle) const {
  if (swing_params == nullptr) return;
  *min_length = swing_params->min_dynamic_sweet_length;
  *max_length = swing_params->max_dynamic_sweet_length;
  *max_high_speed_length = swing_params->max_high_speed_sweet_length;
  *overdrive_velocity = swing_params->sweet_spot_overdrive_velocity;
  *max_no_anchor_length = swing_params->max_no_anchor_sweet_length;
  *min_angle = swing_params->min_dynamic_sweet_angle;
  *max_angle = swing_params->max_dynamic_sweet_angle;
}
void quellan_dvx_player_interface::get_swing_params_c(float* first, float* second) const {
  if (swing_params == nullptr) return;
  *first = swing_params->tuning_h;
  *second = swing_params->tuning_i;
}
// Returns the four values that set_swing_extra_a to set_swing_extra_d hand to the block. The one
// given to set_swing_extra_e is not among them.
void quellan_dvx_player_interface::get_swing_extra_params(float* a, float* b, float* c, float* d) const {
  if (swing_params == nullptr) return;
  *a = swing_params->tuning_c;
  *b = swing_params->tuning_d;
  *c = swing_params->tuning_e;
  *d = swing_params->tuning_f;
}
void quellan_dvx_player_interface::get_swing_params_e(float* first, float* second) const {
  if (swing_params == nullptr) return;
  *first = swing_params->tuning_j;
  *second = swing_params->tuning_k;
}
