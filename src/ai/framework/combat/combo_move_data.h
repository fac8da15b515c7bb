#pragma once
// The record of one combat move: six flag words and a list of named values.
// Every combat move, and every animation state in which an attack may land,
// carries one as its state's class parameter "combo_move_data": it lies in
// the animation data, is loaded in place with it and is read-only at run
// time. Combat code takes it from the actor's animation layer
// (als_inode::get_combo_move_data, then combo_move_data_of) and reads it
// through the accessors below.
//
// Flag bits are named word.bit: word 1 is the first flag word, bit 0 has the
// value 0x1.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/params/param_list.h"

// One flag bit of a move: word 1..6, bit 0..31.
struct combo_move_flag {
  uint32_t word;
  uint32_t bit;
};

// The move flags whose meaning the combat states use.
namespace combo_move_flags {
// Hits pass damage kind 4 (explosive) instead of 3 (melee).
inline constexpr combo_move_flag explosive_damage{1, 0};
// The move keeps the targets of the move before it.
inline constexpr combo_move_flag keeps_targets{1, 2};
// The game's global slow-down is on while the move plays.
inline constexpr combo_move_flag slow_time{1, 6};
// A hit on a victim that is itself in a combat move marks its damage flags.
inline constexpr combo_move_flag mark_hit_in_combat{1, 10};
// Either bit: the move carries on the actor's own combat sync (and ends when
// none is active).
inline constexpr combo_move_flag continues_self_sync[2] = {{2, 3}, {2, 4}};
// The move carries a strength test.
inline constexpr combo_move_flag strength_test{2, 4};
// With continues_self_sync: the move ends that way only while its attack
// has not been applied.
inline constexpr combo_move_flag self_sync_end_before_apply_only{2, 7};
// A blocked move's damage is its int value "damage" (0 without one).
inline constexpr combo_move_flag damage_from_param{2, 31};
// The move carries on the target's combat sync (and ends when none is
// active).
inline constexpr combo_move_flag continues_target_sync{2, 21};
// Hits pass damage flag 8: they may kill a victim protected from death.
inline constexpr combo_move_flag ignore_death_protection{2, 22};
// With continues_target_sync: only while the attack has not been applied.
inline constexpr combo_move_flag target_sync_end_before_apply_only{2, 25};
// Together they select the combo hit kind of the attacker's combo step.
inline constexpr combo_move_flag combo_kind_bits[3] = {{4, 15}, {4, 16}, {4, 19}};
// The blast force comes from the attacker's speed.
inline constexpr combo_move_flag blast_from_speed{5, 5};
// The jump-exit velocity is added to the current velocity instead of
// replacing it.
inline constexpr combo_move_flag keep_velocity_on_jump_exit{5, 12};
// The move may hit actors of teams the attacker's team likes.
inline constexpr combo_move_flag hit_liked_teams{5, 29};
// The hero's meter gains nothing from the move's hits.
inline constexpr combo_move_flag no_meter_gain{6, 4};
// A victim is not put in the hit list: the same window may hit it every
// frame.
inline constexpr combo_move_flag repeat_hits{6, 10};
// The move may hit actors of teams the attacker's team hates (set in a new
// record).
inline constexpr combo_move_flag hit_hated_teams{6, 16};
// The move may hit the source of the attacker's last damage (set in a new
// record).
inline constexpr combo_move_flag may_hit_damage_source{6, 17};

// ---- move execution, hits, weapon fire and move start ----
// The move raises its own attack event when the animation reaches its
// "attack_time" (and "ATTACK_BEGIN" at once when that is below 0.0001).
inline constexpr combo_move_flag timed_attack{1, 3};
// The jump-connect push may run although no hit connected.
inline constexpr combo_move_flag connect_without_hit{1, 4};
// Standing is not re-managed at the move start.
inline constexpr combo_move_flag keep_standing{1, 5};
// The actor cannot be hit by combat until the attack window has been
// processed; with invulnerable_during_move, for the whole move.
inline constexpr combo_move_flag invulnerable_until_window_end{1, 9};
inline constexpr combo_move_flag invulnerable_during_move{1, 27};
// The actor's (the victim's) velocity is zeroed after a hit.
inline constexpr combo_move_flag stop_self{1, 13};
inline constexpr combo_move_flag stop_target{1, 14};
// Velocity cancellation along "self_cancel_velocity_dir"
// ("target_cancel_velocity_dir") is forced.
inline constexpr combo_move_flag self_cancel_forced{1, 15};
inline constexpr combo_move_flag target_cancel_forced{1, 16};
// Attacker and victim are given a common velocity.
inline constexpr combo_move_flag match_velocities{1, 17};
// The actor's gravity follows the mean gravity of its targets.
inline constexpr combo_move_flag match_target_gravity{1, 18};
// The move's class bits, told to the hero's player interface and the AI
// controller at the move start.
inline constexpr combo_move_flag move_class_a{1, 25};
inline constexpr combo_move_flag move_class_b{2, 30};
inline constexpr combo_move_flag move_class_c{1, 29};
// Exit codes the move requests.
inline constexpr combo_move_flag exit_to_crawl{1, 30};
inline constexpr combo_move_flag exit_to_jump{1, 31};
inline constexpr combo_move_flag exit_to_transition{4, 22};
inline constexpr combo_move_flag exit_to_active_swing{5, 4};
// The actor's ai_core flag 0x4000 follows this bit while the move plays.
inline constexpr combo_move_flag ai_combat_flag{2, 1};
// Draw (holster) the move's weapons.
inline constexpr combo_move_flag draw_weapons{2, 5};
inline constexpr combo_move_flag holster_weapons{2, 6};
// Weapon fire of the two slots: {slot 1, slot 2}.
inline constexpr combo_move_flag fire_gun[2] = {{2, 11}, {2, 16}};
inline constexpr combo_move_flag fire_grenade[2] = {{2, 12}, {2, 17}};
inline constexpr combo_move_flag fire_rocket[2] = {{2, 13}, {2, 18}};
inline constexpr combo_move_flag hold_fire[2] = {{2, 14}, {2, 19}};
inline constexpr combo_move_flag fire_burst[2] = {{2, 15}, {2, 20}};
inline constexpr combo_move_flag holster_after_fire[2] = {{2, 27}, {2, 28}};
// Only the slot alternate_weapon_index may fire; it changes after a shot.
inline constexpr combo_move_flag alternate_weapons{5, 31};
// The velocity step of a hit also runs after a dodge.
inline constexpr combo_move_flag push_on_dodge{2, 24};
// No jump launch at the move start: the frame launches on "ANIM_ACTION".
inline constexpr combo_move_flag launch_on_action{3, 10};
// The actor's velocity is cancelled at the move start.
inline constexpr combo_move_flag cancel_velocity_on_start{3, 15};
// No damage to a victim whose team the attacker's team likes.
inline constexpr combo_move_flag spare_liked_teams{4, 21};
// The hero's player interface records each victim.
inline constexpr combo_move_flag record_hero_hits{5, 6};
// The hit candidates are the current targets instead of a new search.
inline constexpr combo_move_flag reuse_targets{5, 20};
// A threat is announced when the hero is involved.
inline constexpr combo_move_flag threat_ping{6, 2};
// The first victim of the window becomes the primary target.
inline constexpr combo_move_flag force_first_target_hit_as_primary_target{6, 12};
// Evading targets stay in the target list.
inline constexpr combo_move_flag keep_evading_targets{6, 18};
}  // namespace combo_move_flags

class combo_move_data : public param_block_creatable_class {
  MASH_CLASS_GLUE(combo_move_data, "combo_move_data", param_block_creatable_class)

 public:
  static constexpr uint32_t flag_word_count = 6;

  // A record made at run time (the parameter-block factory): empty values,
  // the default flag words.
  combo_move_data();
  // A loaded record: only the class table is written; the data's own six
  // words and list stay.
  explicit combo_move_data(mash_in_place_t t) : param_block_creatable_class(t) {}
  ~combo_move_data() override;

  // The list's run-time set-up after loading.
  void post_unmash() override;
  // The list's values released; the record stays where it lies.
  void release_members() override;
  // The list fixed up in place, this record its owner.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // Flag words 1 to 4 of another move record (words 5 and 6 stay), and its
  // values in place of this one's. Anything that is not a move record is
  // ignored.
  void copy_from(const mash_virtual_base& source) override;
  // Mode 0 clears words 1 to 4 and sets the default bits of all six words;
  // any other mode leaves the words as they are.
  void init_flags(uint32_t mode);

  // Flag word `word` (1..6) bit `bit` (0..31); false outside those ranges.
  bool flag(uint32_t word, uint32_t bit) const;
  bool flag(combo_move_flag f) const { return flag(f.word, f.bit); }

  param_list& params() { return *reinterpret_cast<param_list*>(param_storage); }
  const param_list& params() const { return *reinterpret_cast<const param_list*>(param_storage); }

  // ---- accessors: the value of the name, or the default when the list
  // does not hold it; *found (when given) tells which ----
  float get_combo_counter_value(bool* found = nullptr) const;
  float get_combo_counter_delay(bool* found = nullptr) const;
  vector3d* get_blast_vector_param(vector3d* out, bool* found = nullptr) const;
  vector3d* get_jump_exit_vector(vector3d* out, bool* found = nullptr) const;
  vector3d* get_jump_attack_vector(vector3d* out, bool* found = nullptr) const;
  string_hash* get_wounded_category(string_hash* out, bool* found = nullptr) const;
  string_hash* get_hit_sound_group(string_hash* out, bool* found = nullptr) const;
  string_hash* get_dodged_sound_group(string_hash* out, bool* found = nullptr) const;
  string_hash* get_blocked_sound_group(string_hash* out, bool* found = nullptr) const;
  int32_t get_friendly_damage(bool* found = nullptr) const;
  int32_t get_max_targets(bool* found = nullptr) const;
  float get_jump_launch_force(bool* found = nullptr) const;
  float get_desired_distance(bool* found = nullptr) const;
  float get_damage_arc(bool* found = nullptr) const;
  float get_attack_time(bool* found = nullptr) const;
  float get_script_move_id(bool* found = nullptr) const;
  float get_strength_test_start_value(bool* found = nullptr) const;
  int32_t get_speed_damage_min(bool* found = nullptr) const;
  int32_t get_speed_damage_max(bool* found = nullptr) const;
  float get_speed_damage_scale_vel_min(bool* found = nullptr) const;
  float get_speed_damage_scale_vel_max(bool* found = nullptr) const;
  vector3d* get_jump_connect_vector(vector3d* out, bool* found = nullptr) const;
  vector3d* get_jump_launch_vector(vector3d* out, bool* found = nullptr) const;
  vector3d* get_target_exit_vector(vector3d* out, bool* found = nullptr) const;
  vector3d* get_self_cancel_velocity_dir(vector3d* out, bool* found = nullptr) const;
  vector3d* get_target_cancel_velocity_dir(vector3d* out, bool* found = nullptr) const;
  vector3d* get_auto_calc_targets_dir(vector3d* out, bool* found = nullptr) const;
  vector3d* get_set_als_position_offset(vector3d* out, bool* found = nullptr) const;
  string_hash* get_strength_test_type(string_hash* out, bool* found = nullptr) const;
  string_hash* get_strength_test_left_button_type(string_hash* out, bool* found = nullptr) const;
  string_hash* get_strength_test_right_button_type(string_hash* out, bool* found = nullptr) const;
  string_hash* get_strength_test_finisher_button_type(string_hash* out, bool* found = nullptr) const;
  string_hash* get_target_sync_category(string_hash* out, bool* found = nullptr) const;
  string_hash* get_buddy_sync_category(string_hash* out, bool* found = nullptr) const;
  string_hash* get_weapon_to_use(string_hash* out, bool* found = nullptr) const;
  string_hash* get_weapon_to_use_2(string_hash* out, bool* found = nullptr) const;
  string_hash* get_attack_sound_group(string_hash* out, bool* found = nullptr) const;
  string_hash* get_missed_sound_group(string_hash* out, bool* found = nullptr) const;
  string_hash* get_attack_window_sound_group(string_hash* out, bool* found = nullptr) const;
  string_hash* get_animated_camera_member(string_hash* out, bool* found = nullptr) const;
  const char* get_script_exe(bool* found = nullptr) const;
  const char* get_script_obj(bool* found = nullptr) const;

  uint32_t flags[flag_word_count];  // words 1..6
  uint32_t reserved;                // not read
  // The embedded list, kept as bytes so that a loaded record's in-place
  // construction writes none of it.
  alignas(8) uint8_t param_storage[32];
};

// Asked many times a frame by the combat state: kept in line.
inline bool combo_move_data::flag(uint32_t word, uint32_t bit) const {
  if (word < 1 || word > flag_word_count || bit > 31) return false;
  return (flags[word - 1] >> bit & 1u) != 0;
}

static_assert(combo_move_data::mash_class_hash == 0x289FB91Fu);
static_assert(sizeof(combo_move_data) == 64);
static_assert(offsetof(combo_move_data, flags) == 4);
static_assert(offsetof(combo_move_data, reserved) == 28);
static_assert(offsetof(combo_move_data, param_storage) == 32);

// The block as a move record, or null when it is none (or null).
const combo_move_data* combo_move_data_of(const param_block_creatable_class* block);

// Binds the class to the class registry and gives the parameter-block
// factory its maker (world start-up, with the AI's module classes).
void bind_combo_move_data_class();
