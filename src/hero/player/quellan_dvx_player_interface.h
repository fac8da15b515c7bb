// quellan_dvx_player_interface: the hero's own player interface. It adds to
// the base the red and black suits, the web shooter, the two swinging webs
// (one per hand) and the ring of eight web dangles, the swing parameter
// object, jump charging, the orientation filters, three point-or-entity
// target slots, the controller challenges, the cooldown bank, the webcast
// approach and the flags and vectors the hero's states, cameras and frame
// read and write through the interface.
//
// Like every interface it is loaded in place with the hero's entity: the
// class's layout is the stored image, 3248 bytes, the base's 1328 followed
// by the fields below. The prototype constructor is the only code that
// writes fields on construction; everything else comes from the image,
// post_unmash and the hero's set-up and frame.
//
// Members are public: the hero's states and frame read them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "hero/player_interface/player_interface_queries.h"
#include "hero/interface/axis_filter.h"
#include "hero/player_interface/webs/web_shooter.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

class entity_base;
class event;
struct mash_info;
struct line_info;
struct swing_param_block;
struct web_dangle;
struct web_line;
struct weapon_record;
class param_block_creatable_class;
struct hero_hit_list;
class player_jump_info;

// Stored sizes of the optional objects behind their presence bytes: the
// swing parameter object, each web line and each dangle.
inline constexpr uint32_t hero_swing_params_bytes = 240;
inline constexpr uint32_t hero_web_line_bytes = 732;
inline constexpr uint32_t hero_web_dangle_bytes = 400;
inline constexpr uint32_t hero_web_count = 2;
inline constexpr uint32_t hero_dangle_count = 8;
inline constexpr uint32_t hero_line_block_bytes = 92;

// The suit-change logic's seven fields after the suit flags.
struct hero_suit_change_state {
  int32_t mode_lock_state;   // state id when the mode lock was taken
  uint8_t mode_lock_buffers; // the mode lock keeps a suit press for later
  uint8_t press_this_frame;  // pressed this frame while mode-locked
  uint8_t reserved_06[2];
  float buffer_time;         // how long a kept press stays valid (< 0: until unlocked)
  float buffer_timer;        // above 0: a kept change is pending
  uint8_t flag;
  uint8_t reserved_11[3];
  uint32_t word;
};
static_assert(sizeof(hero_suit_change_state) == 24);
static_assert(offsetof(hero_suit_change_state, buffer_time) == 8);
static_assert(offsetof(hero_suit_change_state, word) == 20);

// A point to go to or face, fixed or following an entity. Kind 0 is empty;
// the meaning of kinds 1-3 and of the second word depends on the slot
// (slot 2 keeps its tuning-curve use code there).
struct hero_target_slot {
  int32_t kind;
  union {
    uint32_t extra;
    int32_t use;
  };
  vector3d point;  // the point, or the offset in the entity's frame
  entity_handle entity;
};
static_assert(sizeof(hero_target_slot) == 24);
static_assert(offsetof(hero_target_slot, point) == 8);
static_assert(offsetof(hero_target_slot, entity) == 20);

// The cooldown bank, in stored order: seven timers and the landing
// recovery's total. The hero's frame counts them down.
struct hero_cooldown_bank {
  float cooldown_1;
  float cooldown_2;
  float cooldown_3;
  float cooldown_5;
  float landing_recovery;        // remaining
  float landing_recovery_total;  // set with the remaining time
  float cooldown_7;
  float cooldown_6;
};
static_assert(sizeof(hero_cooldown_bank) == 32);
static_assert(offsetof(hero_cooldown_bank, landing_recovery) == 16);
static_assert(offsetof(hero_cooldown_bank, cooldown_6) == 28);

// One hand's anchor record (the hands' array of two follows the image): the
// anchor entity, the anchor point, the hook point and the web length.
struct hero_hand_record {
  entity_handle entity;
  vector3d anchor_point;
  vector3d hook_point;
  float web_length;
};
static_assert(sizeof(hero_hand_record) == player_hand_record_bytes);
static_assert(offsetof(hero_hand_record, hook_point) == player_hand_target_offset);
static_assert(offsetof(hero_hand_record, web_length) == player_hand_weight_offset);

// The four zip-jump tunables (angles in radians).
struct hero_zipjump_tunables {
  float ground_angle;
  float air_angle;
  float length;
  float boost_force;
};
static_assert(sizeof(hero_zipjump_tunables) == 16);

// An evade forced by script, with its direction.
struct hero_forced_evade {
  uint8_t active;
  uint8_t reserved_01[3];
  vector3d direction;
};
static_assert(sizeof(hero_forced_evade) == 16);

// The pole spin: its active test and angle.
struct hero_pole_spin {
  uint32_t active;
  float angle;
};
static_assert(sizeof(hero_pole_spin) == 8);

// The wall-sprint record: its tunables among the values of the wall-sprint
// states that have no tunable name (those come with the hero's data).
struct hero_wall_sprint_block {
  float animation_speed;  // the sprint speed at which the animation plays at rate 1
  float velocity;
  float velocity_up;
  float velocity_down;
  float velocity_cap;
  float accel_up;          // acceleration running straight up
  float accel_down;        // running straight down
  float accel_up_level;    // the up side's value toward level
  float accel_down_level;  // the down side's value toward level
  uint32_t word_24;  // what it holds is not known
  float infinite_velocity_factor;
  float max_anim_rate;     // highest play rate of the sprint animation
  float turn_rate_at_cap;  // degrees a second
  float wall_jump_velocity_factor;
  float cooloff_period;
  float turn_rate_at_rest;     // degrees a second
  float turn_penalty;          // deceleration at full turning
  float min_speed;             // below it the hero drops off
  float release_deceleration;  // deceleration with the stick let go
  uint32_t words_4c[5];  // what they hold is not known
  float min_start_distance;
  float min_height;
  float max_start_cos;  // the cosine of the start angle
  float detection_length;
  uint32_t words_70[4];  // what they hold is not known
};
static_assert(sizeof(hero_wall_sprint_block) == 128);
static_assert(offsetof(hero_wall_sprint_block, infinite_velocity_factor) == 0x28);
static_assert(offsetof(hero_wall_sprint_block, wall_jump_velocity_factor) == 0x34);
static_assert(offsetof(hero_wall_sprint_block, cooloff_period) == 0x38);
static_assert(offsetof(hero_wall_sprint_block, release_deceleration) == 0x48);
static_assert(offsetof(hero_wall_sprint_block, min_start_distance) == 0x60);
static_assert(offsetof(hero_wall_sprint_block, detection_length) == 0x6C);

// The jump pair: defaults, a value, the current pair.
struct hero_jump_pairs {
  float default_pair[2];
  float value;
  float current_pair[2];
};
static_assert(sizeof(hero_jump_pairs) == 20);

// Two flags set for a time.
struct hero_timed_flags {
  float timer_a;
  float timer_b;
  uint8_t flag_a;
  uint8_t flag_b;
  uint8_t reserved_0a[6];
};
static_assert(sizeof(hero_timed_flags) == 16);

// The controller challenges' request records, filled from the request
// events raised on the hero and taken by the challenge states. The first byte
// of each is its pending flag.
//
// The strength test's: pending, opponent and test name; its trigger is the
// interface's strength_test_flag byte just after it, and its extra actors
// live beside the interface (hero_strength_test_extra_actors), since the
// loaded image has no room for them.
struct hero_strength_test {
  uint8_t active;  // pending
  uint8_t reserved_01[3];
  entity_handle opponent;
  uint32_t test_name;  // string_hash; 0 for none
};
struct hero_slingshot_test {
  uint8_t active;  // pending
  uint8_t forced;  // raised with a positive number by the script
  uint8_t reserved_02[2];
  entity_handle anchor;
  entity_handle attach_point_1;
  entity_handle attach_point_2;
  entity_handle target;  // 0: fly to the landing point
  vector3d landing_point;
};
struct game_control;
struct hero_agility_test {
  uint8_t active;  // pending
  uint8_t reserved_01[3];
  mash_vector<uint32_t> step_names;  // string_hash pairs: step animation, failure animation
  mash_vector<uint32_t> press_counts;
  mash_vector<uint32_t> buttons;  // agility button indexes 0-15, flat over the steps
  mash_vector<float> window_starts;
  mash_vector<float> window_ends;
  float time_dilation;
  // The 25 controls the test reads, one per pad control id. A loaded
  // interface has them in its image (placed by unmash, never freed); one
  // without them gets a run-time set from hero_agility_controls, which its
  // release frees.
  game_control* controls;

  // The record's part of the interface's image, read in place: the five
  // lists (each its count from the prefix stream, then its elements at the
  // next 4-byte boundary of the section), then the 25 controls.
  void unmash(mash_info& info, void* owner, uint32_t section);
};
static_assert(sizeof(hero_strength_test) == 12);
static_assert(sizeof(hero_slingshot_test) == 32);
static_assert(offsetof(hero_slingshot_test, landing_point) == 20);
static_assert(sizeof(hero_agility_test) == 92);
static_assert(offsetof(hero_agility_test, step_names) == 4);
static_assert(offsetof(hero_agility_test, press_counts) == 20);
static_assert(offsetof(hero_agility_test, buttons) == 36);
static_assert(offsetof(hero_agility_test, window_starts) == 52);
static_assert(offsetof(hero_agility_test, window_ends) == 68);
static_assert(offsetof(hero_agility_test, time_dilation) == 84);
static_assert(offsetof(hero_agility_test, controls) == 88);

// ---- one thing, one name ----
// The hero's states, frame and scripts know several of the fields and
// operations below by a second name. The field or operation named on the
// right is the only one; the name on the left is how the other code speaks
// of it:
//   fields
//     suit_lock                = suit_locked
//     suit_mode_lock           = suit_mode_locked
//     suit_mode_lock_state     = suit_change_state.mode_lock_state
//     suit_mode_lock_buffers   = suit_change_state.mode_lock_buffers
//     suit_press_this_frame    = suit_change_state.press_this_frame
//     suit_buffer_time         = suit_change_state.buffer_time
//     suit_buffer_timer        = suit_change_state.buffer_timer
//     suit_blend_time          = suit_change_time_left
//     suit_blend_duration      = suit_change_time
//     frame_script_callback    = web_shooter (its number, owner and frame function)
//     owner_callback_a, _b     = trick_begin_callback, trick_end_callback
//     last_action_request      = loco_request_id
//     action_request           = loco_request_id_copy
//     horizontal_speed         = swing_state_value
//     web_lines                = webs
//     released_webs            = web_dangles
//     released_web_cursor      = next_dangle
//     swing_time               = web_state_time
//     air_time                 = web_value_b
//     anchor_miss_time         = web_value_c
//     vertical_line_anchor_hook_angle = hook_angle
//     last_position            = position_snapshot (the base's own last_position is another record)
//     soft_target, soft_target_kind, soft_target_timeout
//                              = combat_target, combat_target_kind, combat_target_value
//     current_target_age       = zlock_time
//     zlock_control_enabled    = zlock_control
//     target_timer             = frame_timer
//     left_steps, right_steps  = combat_counters[0], combat_counters[1]
//     webcast_style            = approach_counter (2, the counter approach, is what
//                                is_in_approach_counter tests)
//     webcast_fraction         = approach_norm_to_crit_percent
//     webcast_counter_range    = webcast_range (the script range tests read it)
//     left_step_weight, right_step_weight = step_weights[0], step_weights[1]
//     secondary_a, secondary_b = secondary_words[0], secondary_words[1]
//     reattach_delay           = cooldowns.cooldown_1
//     zip_lockout              = cooldowns.cooldown_2
//     swing_delay              = cooldowns.cooldown_3
//     evade_lockout            = cooldowns.cooldown_5
//     jump_timer (a countdown) = cooldowns.landing_recovery (the field jump_timer
//                                below is the jump-timer flag's own time)
//     jump_timer_start         = cooldowns.landing_recovery_total
//     countdown_7, countdown_8 = cooldowns.cooldown_7, cooldowns.cooldown_6
//     web_shot_suppress_mask   = ability_mask
//     frame_started            = frame_flag
//     timed_enable_a, _b       = timed_flags.flag_a, flag_b (timers timer_a, timer_b)
//     focus_mode_flags         = mode_bits (bit 0 active, bit 1 ending)
//     capacity_restore_timer   = noone_attack_me_time
//     anchor_records           = hand_records
//     frame_state_id           = last_frame_state_id (the base's)
//     input_record             = average_velocity, its weight velocity_smoothing (the base's)
//     request_flags            = frame_action_bits (the base's; bit 0 the late frame's web
//                                shot, bit 1 the swing's ground avoidance; the base frame
//                                clears them, so a state asks again every frame it wants one)
//     master_script_object     = script_watch (the base's)
//     swing_hold, swing_released = swing_hold(), swing_released(): the base's bytes 0x00E, 0x00F
//     surface-transition flag and its two sub-flags
//                              = mode_flag, mode_variant_a, mode_variant_b (the base's)
//     swing level              = the swing block's current swing speed
//     air_target_a, air_target_b, web_target = target_slot_1, target_slot_2, target_slot_3
//     air_target_record        = hero_target_slot (target_kind, target_mode, target_point,
//                                target_entity = kind, extra (use on slot 2), point, entity)
//     web_target_kind, web_target_height_mode, web_target_offset, web_target_entity
//                              = target_slot_3.kind, .extra, .point, .entity
//     air_thrust_force_base, air_thrust_speed_max_base
//                              = air_thrust_base_force, air_thrust_base_speed
//     guard_sphere_radius, guard_sphere_centre = anchor_values, anchor_vectors
//     turn and look springs    = turn_spring(), look_spring() (spring_blocks)
//   operations
//     set_suit                 = set_suit_mode
//     update_suit_blend        = tick_suit_change
//     swap_swing_hands         = swap_hands
//     web_shot_suppresses      = has_ability_bits
//     set_frame_started, has_frame_started = set_frame_flag, get_frame_flag
//     is_timed_enable_a/b, set_timed_enable_a/b = is_timed_flag_a/b, set_timed_flag_a/b
//     wants_jump               = frame_input_query
//     set_action_request       = set_loco_request_id (writes both request fields)
//     set_player_state         = register_state_id
//     swing_parameters         = swing_param_block
//     get_input_record         = get_average_velocity
//     set_request_flag, has_request_flag = set_frame_action_bits, test_frame_action_bits
//     set_surface_transition, is_in_surface_transition = set_mode_flags, get_mode_flag
//     the hand lock of select_swing_hand = are_both_hands_busy
//     is_focus_mode_active, is_focus_mode_ending = is_focus_bit, is_meter_bit
//     charge_swing_level       = update_swing_speed
//     start_swing_delay        = start_cooldown_3
//     clear_evade_request      = clear_forced_evade
//     clear_air_target_b, clear_web_target, has_web_target
//                              = clear_target_slot_2, clear_target_slot_3, has_target_slot_3
//     set_air_target_a_point, clear_air_target_a = set_target_slot_1_point, clear_target_slot_1
//     set_air_target_b_point, has_air_target_b, get_air_target_b_position
//                              = set_target_slot_2_point, has_target_slot_2, get_target_slot_2_position
//     set_web_target_point, get_web_target_point = set_target_slot_3_point, get_target_slot_3_position
//     get_air_homing_gain, get_air_homing_speed_limit = get_target_curve_a, get_target_curve_b
//     time_to_height           = time_to_descend (hero/player/hero_targets.h)
//     get_guard_sphere_radius, get_guard_sphere_centre = get_anchor_value, get_anchor_vector
//     get_web_line             = get_web
//     late_frame_advance       (the former post_frame_advance: one function)
//     storing last_position    = store_position_snapshot
class quellan_dvx_player_interface : public player_interface {
  MASH_CLASS_GLUE(quellan_dvx_player_interface, "quellan_dvx_player_interface", player_interface)

 public:
  // The prototype: the base prototype, then 0 in the handles, the marked
  // member words and flag bytes. Nothing else.
  quellan_dvx_player_interface();
  explicit quellan_dvx_player_interface(mash_in_place_t t) : player_interface(t) {}
  // The release step in its deleting form, the hand records given back, the
  // members in reverse order, the web shooter last.
  ~quellan_dvx_player_interface() override;

  // ---- mash life cycle ----
  // The base first; then, each 4-aligned and checked against the data
  // stream's remaining bytes, the filters' six channel rings, the hand
  // records (two 32-byte records), the challenge records' own parts, and
  // the swing parameter object, the two web lines (hand 0, hand 1) and the
  // eight dangles, each behind its presence byte. A short image is reported
  // and leaves every pointer null.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The base first; then the members, the swing parameter object, the webs
  // and the dangles, then the hero's reset.
  void post_unmash() override;
  void release_members() override;
  // The hero's release step. keep_owned false (the destructor's form)
  // destroys the swing parameter object, the web lines and the dangles and
  // clears their pointers; both forms let go of the three axis controls and
  // the callbacks registered on the owner.
  void release_hero_members(bool keep_owned);
  // The run-time values every load writes: the suit's locks, requests,
  // timers, targets, the travel record, a new hit list and the strand ring
  // from the start (the suit itself stays as loaded).
  void hero_reset();

  // ---- owner binding ----
  // The base binding; the webs and dangles attached to the owner, the web
  // shooter set up, the seven callbacks registered (a second binding first
  // takes the earlier ones off the earlier owner).
  entity_base* set_owner(entity_base* e) override;
  // Starts the hero's master script object; its watch goes to script_watch.
  void start_owner_script(entity_base* e) override;
  // Kind 1: the entity named by the hash is destroyed when found.
  static void on_remove_scene_entity(event* e, uint32_t recipient, uint32_t data);

  // ---- frame ----
  // The hero's frame, once per world frame before the AI: the steps below
  // (the life cycle and frame region), in their order, the base frame among
  // them.
  virtual void frame_advance(float dt);
  // Later in the world frame, after the camera: both web lines follow the
  // hands (the hand index as the left-hand flag), then the eight dangles;
  // then the web shot and the ground avoidance the states asked for.
  virtual void late_frame_advance(float dt);
  // Detaches one web line.
  void detach_web(web_line* w, uint32_t mode);
  // The release that release_web_kept asks for with keep true.
  bool release_web_with_mode(int32_t hand, uint32_t mode, bool keep);
  // Exchanges the two web slots and the two hand records; the swing hand
  // becomes the other hand; with refresh the new current web line is
  // detached and fastened again at its own length, speed 10 and 3.
  void swap_hands(bool refresh);

  // ---- controls and roster ----
  // The base body, then the axis controls and the hero's binding table.
  bool set_control_config(int32_t config, bool force) override;
  // The base roster, then the hero's attack classes.
  void create_attacks();
  // The base trick moves, then the hero's four on controls 66-69.
  void create_tricks();

  // ---- tunables by name: the hero's names first, then the base ----
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;

  // Takes the seven registrations of the owner binding off its owner.
  void remove_owner_callbacks();

  // A line block of the image as the line record built over it.
  static line_info* line_block(uint8_t* block);
  static const line_info* line_block(const uint8_t* block);

  // --- accessors (h61) ---
  // The hero's answers to the base's accessor surface, backed by the fields
  // below (bodies in quellan_dvx_player_interface_accessors.cpp). The rows
  // that read the swing parameter object answer the base's neutral value,
  // and write nothing, while the object is absent.
  bool allows_reflexes() const override { return true; }
  bool allows_senses() const override { return true; }
  // The blocking state's flag in the base image holds both modes back.
  bool abilities_blocked() const override { return block_state_flag_a != 0; }
  bool allows_hidden_sense() const override { return hidden_sense_allowed != 0; }
  int32_t get_player_type() const override { return 0; }
  int32_t is_quellan() const override { return 1; }
  float get_block_strength() const override { return 1.0f; }

  bool get_sync_flag_a() const override;
  void set_sync_flag_a(uint8_t on) override;
  void set_sync_flag_b(uint8_t on) override;
  bool get_sync_flag_b() const override;
  float get_sync_value() const override;
  vector3d* get_sync_vector_a(vector3d* out) const override;
  vector3d* get_sync_vector_b(vector3d* out) const override;
  bool is_frame_timer_running() const override;
  void set_zlock_control(uint8_t on) override;
  bool get_zlock_control() const override;
  entity_handle* get_combat_target(entity_handle* out) const override;
  float get_combat_target_value() const override;
  int32_t get_combat_target_kind() const override;
  void set_throw_target_entity(entity_handle h) override;
  entity_handle* get_throw_target_entity(entity_handle* out) const override;
  void set_throw_vector(const vector3d* v) override;
  void get_throw_vector(vector3d& out) const override;
  void set_prop_to_throw(entity_handle h) override;
  // Records the prop the hero holds and its weight when the handle resolves
  // and the weight is above 0: the new prop's collision geometry loses bit
  // 0x10 and the one held before gets it back.
  void set_held_prop(entity_handle h, float weight);
  entity_handle get_held_prop() const { return held_prop; }
  entity_handle* get_prop_to_throw(entity_handle* out) const override;
  void set_prop_attach_point(float x, float y, float z) override;
  vector3d* get_prop_attach_point(vector3d* out) const override;
  void set_thrown_props_explode(uint8_t on) override;
  bool get_thrown_props_explode() const override;
  void set_prop_other(entity_handle h) override;
  entity_handle* get_prop_other(entity_handle* out) const override;
  void set_swing_override_anchor(entity_handle h) override;
  void set_zip_override_anchor(entity_handle h) override;
  entity_handle* get_zip_override_anchor(entity_handle* out) const override;
  float get_movement_speed_input() const override;
  void set_movement_speed_input(float speed) override;
  bool get_move_flag() const override;
  void set_move_flag(uint8_t on) override;
  bool has_ability_bits(uint32_t mask) const override;
  bool get_puny_human() const override;
  void set_puny_human(bool on) override;
  // Speed bands of get_movement_speed_input: 0.5 is both walking and
  // running; 1.0 is running, not sprinting.
  bool is_walking() const override;
  bool is_running() const override;
  bool is_sprinting() const override;
  uint32_t get_attack_owner() const override;
  void set_attack_owner(uint32_t owner_word) override;
  // Enabled, crawling or wall-sprinting, and the mode flag on; the enable
  // flag is tested first.
  bool can_wall_act_a() const override;
  void set_wall_act_a_enabled(bool on) override;
  bool can_wall_act_b() const override;
  void set_wall_act_b_enabled(bool on) override;
  bool can_ceiling_act() const override;
  void set_ceiling_act_enabled(bool on) override;
  bool is_web_0_attached() const override;
  bool is_web_1_attached() const override;
  bool is_hand_0_busy() const override;
  bool is_hand_1_busy() const override;
  // The owner's up axis: above 0.7 upright is ground, below -0.7 ceiling,
  // between a wall.
  bool is_on_ground() const override;
  bool is_on_ceiling() const override;
  const vector3d* store_position_snapshot() override;
  float get_released_jump_charge() const override;
  bool get_frame_flag() const override;
  void set_frame_flag(bool on) override;
  void set_loco_request_id(int32_t id) override;
  int32_t get_combat_counter_a() const override;
  int32_t get_combat_counter_b() const override;
  // combat_flags[0..6]; what each one means is not known.
  void set_combat_flag_1(uint8_t on) override;
  bool get_combat_flag_1() const override;
  void set_combat_flag_2(uint8_t on) override;
  bool get_combat_flag_2() const override;
  void set_combat_flag_3(uint8_t on) override;
  bool get_combat_flag_3() const override;
  void set_combat_flag_4(uint8_t on) override;
  bool get_combat_flag_4() const override;
  void set_combat_flag_5(uint8_t on) override;
  bool get_combat_flag_5() const override;
  void set_combat_flag_6(uint8_t on) override;
  bool get_combat_flag_6() const override;
  void set_combat_flag_7(uint8_t on) override;
  bool get_combat_flag_7() const override;
  // Off while cooldown 3 runs, else the base's flag.
  bool get_ability_flag_3() const override;
  bool get_block_flag_b() const override;
  void set_block_flag_b(uint8_t on) override;
  void copy_jump_pair() override;
  void set_jump_pair_a(float v) override;
  void set_jump_pair_b(float v) override;
  float get_jump_value() const override;
  int32_t get_frame_word_f() const override;
  entity_handle* get_block_handle_a(entity_handle* out) const override;
  entity_handle* get_block_handle_b(entity_handle* out) const override;
  uint32_t get_block_word() const override;
  float get_block_value_a() const override;
  float get_block_value_b() const override;
  bool get_block_flag_a() const override;
  void set_block_flag_a(uint8_t on) override;
  float get_block_limit_a() const override;
  void set_block_limit_a(float v) override;
  float get_block_limit_b() const override;
  void set_block_limit_b(float v) override;
  void reset_block_limits() override;
  bool get_block_flag_c() const override;
  entity_handle* get_block_entity(entity_handle* out) const override;
  void force_evade(float x, float y, float z) override;
  void clear_forced_evade() override;
  bool is_evade_forced() const override;
  vector3d* get_forced_evade_direction(vector3d* out) const override;
  bool is_in_black_mode() const override;
  // What the fighters that take him for a target read: the black suit, and
  // the swing-attack byte (the swing hold that keeps him swinging outside
  // the swing state).
  bool is_in_rarurored_mode() const override { return is_in_black_mode(); }
  uint8_t get_swing_attack() const override { return swing_hold(); }
  bool is_focus_bit() const override;
  bool is_meter_bit() const override;
  float get_suit_change_time_left() const override;
  float get_suit_change_time() const override;
  float get_sweet_manual_dodge_time() const override;
  line_info* get_line_record() override;
  void clear_line_block_b() override;
  // Also clears the request's companion flag.
  void set_landing_recovery_requested(bool on) override;
  void set_grind_vector(const vector3d* v) override;
  vector3d* get_grind_vector(vector3d* out) const override;
  bool get_grind_flag_a() const override;
  void set_grind_flag_a(bool on) override;
  void set_sweet_spot_incline_angle(float degrees) override;
  void set_sweet_spot_distance(float v) override;
  void set_sweet_cone_angle(float degrees) override;
  void set_max_swing_web_length(float length) override;
  void set_min_swing_web_length(float length) override;
  void set_min_dynamic_sweet_length(float v) override;
  void set_max_dynamic_sweet_length(float v) override;
  void set_max_high_speed_sweet_length(float v) override;
  void set_max_no_anchor_sweet_length(float v) override;
  void set_sweet_spot_overdrive_velocity(float v) override;
  void set_min_dynamic_sweet_angle(float radians) override;
  void set_max_dynamic_sweet_angle(float radians) override;
  void set_swing_param_value_l(float v) override;
  void set_swing_extra_a(float v) override;
  void set_swing_extra_b(float v) override;
  void set_swing_extra_c(float v) override;
  void set_swing_extra_d(float v) override;
  void set_swing_extra_e(float v) override;
  void get_sweet_spot_params(float* incline_sin, float* incline_cos, float* cone_cos, float* distance,
                             float* min_length_sq, float* max_length_sq) const override;
  void get_dynamic_sweet_params(float* min_length, float* max_length, float* max_high_speed_length,
                                float* overdrive_velocity, float* max_no_anchor_length, float* min_angle,
                                float* max_angle) const override;
  void get_swing_params_c(float* first, float* second) const override;
  void get_swing_extra_params(float* a, float* b, float* c, float* d) const override;
  void get_swing_params_e(float* first, float* second) const override;
  float get_web_state_time() const override;
  float get_web_value_c() const override;
  ::web_shooter* get_web_shooter() override;
  const uint8_t* get_current_hand_record() const override;
  const uint8_t* get_hand_record(int32_t hand) const override;
  line_info* get_jump_line_block() override;
  line_info* get_yoyo_line_block() override;
  hero_pole_spin* get_pole_spin() override;
  // Active and past a quarter turn.
  bool is_pole_spin_fast() const override;
  void* get_current_web() const override;
  int32_t get_swing_hand() const override;
  int32_t get_other_hand(int32_t hand) const override;
  web_line* get_web(int32_t hand) const override;
  float get_swing_speed() const override;
  float get_swing_collision_break_length() const override;
  float get_swing_collision_stick_length() const override;
  float get_swing_collision_min_time() const override;
  axis_filter* get_facing_filter() override;
  axis_filter* get_up_filter() override;
  angle_with_sin_cos* get_hook_angle() override;
  hero_wall_sprint_block* get_wall_sprint_block() override;
  void* get_wallplant_block() override;
  void* get_pole_swing_block() override;
  float get_swing_angle() const override;
  float get_swing_side_angle() const override;
  float get_swing_to_anchor_angle() const override;
  float get_swing_param_value_d() const override;
  float get_swing_param_value_e() const override;
  float get_swing_state_value() const override;
  float get_combat_value() const override;
  void set_noone_attack_me_time(float seconds) override;
  float get_swing_boost_cooldown_time() const override;
  float get_min_swing_boost_angle() const override;
  float get_max_swing_boost_angle() const override;
  // The level-scaled pairs: base + rate * the current swing speed.
  float get_swing_scaled_a() const override;
  float get_zipjump_boost_force() const override;
  float get_swing_jump_boost() const override;
  float get_swing_scaled_c() const override;
  float get_swing_scaled_d() const override;
  float get_swing_param_value_i() const override;
  float get_swing_param_value_j() const override;
  float get_swing_param_value_k() const override;
  float get_swing_param_value_l() const override;
  float get_swing_param_value_m() const override;
  void set_swing_angles(float third, float to_anchor, float sixth) override;
  float get_swing_min_angle_for_velocity_preservation() const override;
  void set_swing_min_angle_for_velocity_preservation(float v) override;
  bool get_swing_avoid_ground() const override;
  void set_swing_avoid_ground(bool on) override;
  int32_t get_ability_value() const override;
  bool is_strength_test_active() const override;
  bool is_strength_test_named() const override;
  bool is_strength_test_flag() const override;
  void* clear_strength_test() override;
  void stop_strength_test() override;
  bool is_slingshot_test_active() const override;
  bool is_slingshot_test_forced() const override;
  void* clear_slingshot_test() override;
  void stop_slingshot_test() override;
  bool get_agility_flag() const override;
  bool is_agility_test_active() const override;
  void* clear_agility_test() override;
  void stop_agility_test() override;
  // False while the flag's timer runs, whatever the flag.
  bool is_timed_flag_a() const override;
  void set_timed_flag_a(bool on, float seconds) override;
  bool is_timed_flag_b() const override;
  void set_timed_flag_b(bool on, float seconds) override;
  bool is_webcast_blend_full() const override;
  bool is_webcast_blend_on() const override;
  float get_webcast_blend() const override;
  void set_webcast_blend(bool on) override;
  bool is_combat_pulse_strong() const override;
  bool is_combat_pulse_on() const override;
  bool is_in_webcast_approach_normal_hit_range() const override;
  bool is_in_webcast_approach_critical_hit_range() const override;
  bool is_in_approach_counter() const override;
  bool is_in_webcast_approach_early_range() const override;
  float get_approach_norm_to_crit_percent() const override;
  int32_t get_approach_counter() const override;
  void set_combat_pulse(bool on) override;
  void set_jump_launch_vector(const vector3d* v) override;
  vector3d* get_jump_launch_vector(vector3d* out) const override;
  bool is_jump_timer_running() const override;
  void start_jump_timer(bool on) override;
  bool get_combat_flag() const override;
  void set_combat_flag(uint8_t on) override;
  void set_wall_hold_flag(uint8_t on) override;
  bool get_wall_hold_flag() const override;
  uint32_t get_prop_word() const override;
  bool is_suit_mode_locked() const override;
  line_info* get_line_block_c() override;
  // The class's own: not in the base.
  virtual float get_web_value_b() const;
  // Indices 0-3; any other answers 0 and the zero vector.
  virtual float get_anchor_value(int32_t i) const;
  virtual vector3d* get_anchor_vector(vector3d* out, int32_t i) const;
  virtual float get_zlock_time() const;
  virtual void set_prop_word(uint32_t word);
  virtual bool is_landing_recovery_requested() const;
  // The combat pulse as a fraction of its full 0.033 s, in [0, 1].
  virtual float get_combat_pulse_fraction() const;
  // --- accessors (h61) ---

  // --- upgrades (h62) ---
  // The upgrade store through hero/player/hero_upgrades.h.
  // The fraction clamped to [0, 1] (not a number counts as 0), times 5,
  // truncated: the level set through the virtual set_upgrade_level.
  void set_rpg_progress(float fraction) override;
  // Nothing unless the owner carries an rpg interface. Above 5 every upgrade
  // is purchased; below 1 the free ones are purchased and the rest locked;
  // 1 to 5 the level table's names are purchased from their first level and
  // locked below it.
  void set_upgrade_level(int32_t level) override;
  // 2.0, 1.6 or 1.3 by the strongest web power upgrade purchased; else 1.0.
  float get_web_damage_multiplier() const override;
  // --- upgrades (h62) ---

  // --- attacks (h62) ---
  // The roster's classes and the roster table: hero/player/hero_attack_classes.h
  // (create_attacks runs hero_create_attacks).
  // --- attacks (h62) ---

  // --- webs and suits (h63) ---
  // Hand 0 is the right hand, hand 1 the left. A busy hand (holding
  // something) is free of web duty: it lets its web go as a dangle, or the
  // hands change over.
  void set_hand_0_busy(bool busy) override;
  void set_hand_1_busy(bool busy) override;
  // The hand asked for, unless it is busy (any hand but 0 asks for hand 1);
  // its web line. Null while both hands are busy.
  web_line* select_swing_hand(int32_t hand) override;
  // -1 neither web line in use (not idle), 0 or 1 that hand's only, 2 both.
  int32_t get_active_webs() const override;
  // A web with its line out (or an instant shot) is let go, and with
  // leave_dangle the next dangle of the ring takes it over; false otherwise.
  bool release_web(int32_t hand, uint32_t ignored, bool leave_dangle) override;
  // A web with its line out leaves a dangle; with reset it is retracted.
  void retract_web(int32_t hand, bool reset) override;
  // Both hands let go; the web state time starts again.
  bool break_web(uint32_t ignored, bool leave_dangle) override;
  void release_web_kept(int32_t hand, uint32_t mode) override;
  void hide_web_dangles() override;
  bool get_out_web_target(vector3d* out) const override;
  // The polytube dressed as the hand-0 web's strand.
  void set_up_web_polytube(entity_base* polytube, float length) override;
  // Wears the suit: its blend time starts, the meters take the suit's
  // behaviours and the quest manager is told.
  virtual void set_suit_mode(float change_time, bool black);
  // Locking onto the other suit changes to it; unlocking never changes it.
  void lock_suit(bool lock, bool black) override;
  // Counts the suit blend down to 0; a dt of 0 or less changes nothing.
  virtual void tick_suit_change(float dt);
  // --- webs and suits (h63) ---

  // --- timers (h63) ---
  // The charge runs from 0 up to the maximum time while the jump is held; its
  // fraction counts from the minimum time.
  void add_jump_charge(float dt) override;
  void set_jump_charge_fraction(float f) override;
  void release_jump_charge(bool keep) override;
  float get_jump_charge_fraction() const override;
  // A negative time starts the timer's default; a start shorter than what
  // remains is ignored unless forced.
  void start_cooldown_1(float time, bool force) override;
  void start_cooldown_2(float time, bool force) override;
  void start_cooldown_3(float time, bool force) override;
  void start_cooldown_5(float time, bool force) override;
  void start_cooldown_6(float time, bool force) override;
  void start_cooldown_7(float time, bool force) override;
  bool is_cooldown_1() const override;
  bool is_cooldown_2() const override;
  bool is_cooldown_3() const override;
  bool is_cooldown_5() const override;
  bool is_cooldown_6() const override;
  bool is_cooldown_7() const override;
  // Requests the landing recovery and starts it as a cooldown, keeping the
  // time it started with as its total.
  void start_landing_recovery(float time, bool force) override;
  bool is_landing_recovery() const override;
  // The square root of the share left: 1 at the start, 0 at the end.
  float get_landing_recovery() const override;
  // The swing speed limits grow with the progress fraction (negative: the
  // hero's own progression); without a fraction they use the hero's own.
  float get_max_swing_speed(float progress) const override;
  float get_min_swing_speed(float progress) const override;
  float get_swing_accel_factor(float progress) const override;
  float get_swing_decel_factor(float progress) const override;
  float get_max_swing_speed() const override;
  float get_min_swing_speed() const override;
  float get_swing_accel_factor() const override;
  float get_swing_decel_factor() const override;
  void get_swing_speed_range(float* min_out, float* max_out, float progress) const override;
  // Eases the swing speed towards its limits by input × dt.
  void update_swing_speed(float input, float dt) override;
  // --- timers (h63) ---

  // --- targets (h63) ---
  // Three points to go to or face: kind 0 empty, 1 a fixed point; the
  // entity kinds are set by the hero's frame.
  bool has_target_slot_1() const override;
  bool has_target_slot_2() const override;
  bool has_target_slot_3() const override;
  virtual void clear_target_slot_1();
  void clear_target_slot_2() override;
  void clear_target_slot_3() override;
  virtual void set_target_slot_1_point(const vector3d* p, uint32_t extra);
  virtual void set_target_slot_2_point(const vector3d* p, int32_t use);
  virtual void set_target_slot_3_point(const vector3d* p, uint32_t extra);
  // Where each slot is now; the zero vector when it names nothing. Slot 2
  // leads a moving car by lead_time; kind 3 answers a direction.
  vector3d* get_target_slot_1_position(vector3d* out) const override;
  virtual vector3d* get_target_slot_2_position(vector3d* out, float lead_time) const;
  vector3d* get_target_slot_3_position(vector3d* out) const override;
  // Tuning curves chosen by target slot 2's use code.
  virtual float get_target_curve_a(float x) const;
  virtual float get_target_curve_b(float x) const;
  using player_interface::get_travel_direction;
  // The smoothed velocity's direction, unless it runs along the reference;
  // then the way to the current hand's hook point, or the forward axis.
  vector3d* get_travel_direction(vector3d* out, uint32_t ignored, const vector3d* reference) const override;
  // Both filters cleared and started from the owner's forward and up axes.
  void reset_orientation_filters() override;
  // The animation state says so, or the sync value is above 20.
  bool is_immune_to_gunfire() const override;
  // A traffic car is claimed as a full entity, a parked placeholder
  // converted; anything else is its own answer.
  entity_handle resolve_vehicle_target(entity_handle h) const override;
  // --- targets (h63) ---

  // --- suit (h72) ---
  // Names settled here (each the one operation that is the thing):
  //   is_black_suit           = is_in_black_mode
  //   change_suit             (the former toggle_suit: one function)
  // Switches to the other suit, unless the hero is dead or a script lock
  // or mode lock holds the suit: the suit's sound (and, in music mode 0,
  // its gain sound) on the hero, the change effect at the hero's origin,
  // then the suit worn with a blend of 0.333 s.
  virtual void change_suit();
  // Takes the temporary lock; with buffers a press made while it holds is
  // kept for buffer_time seconds (negative: until the lock ends) and carried
  // out when it ends.
  void lock_suit_mode(bool buffers, float buffer_time) override;
  // Ends the lock; a kept press still valid is carried out.
  void unlock_suit_mode() override;
  // The frame's step of the lock: the press of this frame noted, the kept
  // press counted down, and the lock ended when the state has changed.
  virtual void update_suit_mode_lock(float dt);
  // The suit-change command was pressed this frame and is not disabled.
  bool is_suit_change_pressed() const;
  // A kept press waits to be carried out (no script lock, a buffering mode
  // lock, its timer above 0).
  bool is_suit_change_pending() const;
  int32_t get_player_kind() const override { return 1; }
  // --- suit (h72) ---

  // --- target records (h72) ---
  // Names settled here (each the one field or operation that is the thing):
  //   get_soft_target            = get_combat_target
  //   has_target_timer           = is_frame_timer_running
  //   is_zlock_control_enabled   = get_zlock_control
  //   get_zlock_entity           = get_current_target
  //   get_swing_time, get_air_time = get_web_state_time, get_web_value_b
  //   set_capacity_restore_timer = set_noone_attack_me_time
  //   get_remembered_target (0, 1) = the base's near_opponent, close_opponent
  //   other_hand                 = get_other_hand
  //
  // The base frame's targeting step: the base's own (the nearby opponents),
  // then the target timers, the soft target, the current and grab targets,
  // the focus and side-target searches, the target's animation values and
  // the attack timers, in that order.
  void update_targeting(float dt) override;
  // The lock-on steps (hero/interface/targeting/hero_lock_on.cpp):
  // The wounded state's entry starts the target timer; the secondary
  // target's and the target timer run down; the combo counter follows the
  // animation's values; the lightest combat branch press at most half down
  // is kept for 0.5 s.
  virtual void update_target_timers(float dt);
  // The lock-on target: a tap of the focus command picks one, a hold past
  // 1 s picks with the long pick, a press while locked drops the lock; a
  // lock whose tracker is gone or invalid is dropped; the second stick
  // switches targets at once, after 0.3 s and then every 0.15 s.
  virtual void update_current_target(float dt);
  // The grab target is forgotten after 5 s of grab time, which runs five
  // times as fast while the target has below 2 hit points.
  virtual void update_grab_target(float dt);
  // The distance from the hero to the point of the target that attacks aim
  // at (the member a conglomerate's damage interface names, when it has
  // it); the largest float for a missing target, which fails every distance
  // test.
  virtual float get_target_distance(entity_handle h);
  // The engaged target's animation values (the lock, webcast or remembered
  // target): whether it may be fought, whether it swings, is airborne or on
  // a wall, its offset and its angles seen from the hero; nothing while in
  // combat or without the hero's animation logic.
  virtual void update_target_anim_params();
  // Whether the entity may be locked on to: a live actor that the hero's
  // team hates (or a puppet facing him), not struck by the running attack,
  // within range and within the cone about dir. The word is not read.
  virtual bool test_lock_target(entity_handle h, const vector3d& dir, uint32_t unused, float range, float angle);
  // The hit-list timer is at its start: the attack has just struck.
  virtual bool is_attack_timer_a_fresh() const { return hit_list_timer > 0.0f && hit_list_timer >= 0.97f; }
  virtual int32_t get_buffered_branch() const { return buffered_branch; }

  // The lock-on searches (hero/interface/targeting/hero_target_searches.cpp), each
  // under the AI list's lock: the focus target (the current one while it
  // stays near and not behind, else the best ahead), the lock target and
  // the two side targets chained from the hero.
  virtual void choose_focus_target(uint32_t ignored);
  virtual void choose_lock_target(float dt);
  virtual void choose_side_targets(float dt);
  // An enemy above and ahead for the air attacks (air_target_a).
  virtual bool find_air_target_a();
  // The webcast approach's frame (hero_webcast.cpp): it starts when a
  // webcast move sets attack timer B, follows the hero closing in on the
  // webcast target, turns the three attack presses into a result, feeds
  // the hero's animation and lets the step counts fade.
  virtual void update_webcast(float dt);
  // While a soft target is set its time runs out: cleared at 0, else it is
  // the base's first remembered target.
  virtual void update_soft_target(float dt);
  // The webcast approach's step, then the attack timers; the hit list is
  // emptied when its timer runs out.
  virtual void update_attack_timers(float dt);

  virtual void set_focus_target(entity_handle h) { focus_target = h; }
  virtual entity_handle get_focus_target() const { return focus_target; }
  // A new lock-on target (the trackers told, its age back to 0); the same
  // handle again changes nothing.
  void set_current_target(entity_handle h) override;
  // The same, and for a new target the hero's "FOCUS_TARGET_ACQUIRED" and
  // the targets' "button_targeted" marks (old 0, new 1).
  virtual void set_current_target_ex(entity_handle h);
  entity_handle get_current_target() const override { return current_target; }
  // The new target's entity tracker is made when it has none, and marked
  // as targeted.
  virtual void on_target_changed(entity_handle old_target, entity_handle new_target, entity_handle other);
  // A live entity with a tracker that may be locked on to, in sight of the
  // current camera (or the base's line record says it was hit).
  bool is_valid_zlock_target(entity_handle h) override;
  virtual void set_lock_target(entity_handle h) { lock_target = h; }
  virtual entity_handle get_lock_target() const { return lock_target; }
  // Side target 0 or 1; 0 for any other index.
  virtual entity_handle* get_side_target(entity_handle* out, int32_t i) const;
  // The lock target (when set) and the two side targets, then zeros: never
  // more than n entries.
  virtual void get_target_list(entity_handle* out, int32_t n) const;
  // The throw target, then zeros, at most n entries.
  virtual void get_target_list_b(entity_handle* out, int32_t n) const;
  // The current target when set, else the base's answer.
  virtual entity_handle* get_target_or_base(entity_handle* out) const;
  virtual void set_webcast_target(entity_handle h) { webcast_target = h; }
  virtual entity_handle get_webcast_target() const { return webcast_target; }
  // Who hit the hero last, as his wounded reaction tells it: the attacker
  // and, for a real one, the hit's ground and air reaction levels, with the
  // 1.5 s the attacker is held for. The stored image has no room for them,
  // so they are kept beside the interface (hero/player/hero_hit_record.h).
  void note_hit_by(entity_handle attacker, int32_t level, int32_t air_level);
  entity_handle get_last_attacker() const;
  void get_last_hit_strengths(int32_t& level, int32_t& air_level) const;
  // on: lerp(6, 2, clamp((n - 1) / 10, 0, 1)) seconds with n the combat
  // target list's engaged count (4 s with none engaged); off: 0.
  void set_combat_camera(bool on);
  bool is_combat_camera_on() const { return combat_camera_timer > 0.0f; }
  // A set target keeps its two words for 1.5 s.
  virtual void set_secondary_target(entity_handle h, uint32_t a, uint32_t b);
  virtual entity_handle get_secondary_target() const { return secondary_target; }
  virtual void get_secondary_extra(uint32_t* a, uint32_t* b) const;
  // Remembered for 3, 0.5, 3 or 5 s by kind 0-3 (any other kind: until the
  // next update).
  virtual void set_soft_target(entity_handle h, int32_t kind);
  virtual void set_grab_target(entity_handle h);
  virtual entity_handle get_grab_target() const { return grab_target; }
  void set_target_score(float score) override { target_score = score; }
  virtual float get_target_score() const { return target_score; }
  // On: 6 s at combat level 1 down to 2 s from level 11 (4 s without a
  // level); off: 0.
  virtual void set_target_timer(bool on);
  virtual entity_handle get_remembered_target(int32_t i) const;

  // Webcast results: 0 unresolved, 1 at a junction, 2 normal hit, 3
  // critical hit, 4 blocked, 5 countered; branches 0 Y, 1 X, 2 B.
  bool is_in_webcast_approach_counter_range() const override { return webcast_range == 3; }
  int32_t get_webcast_result() const override { return webcast_result; }
  int32_t get_webcast_branch() const override { return webcast_branch; }
  int32_t get_webcast_approach() const override { return webcast_approach; }
  // The approach's step word is the web-cast state (none = 0).
  uint32_t get_webcast_state() const override { return static_cast<uint32_t>(webcast_approach); }
  // The approach's style (0 ordinary, 1 a far press is countered, 2 the
  // target counters the hero), the target's strength in [0, 1] and the
  // time left after the junction and for the critical hit.
  int32_t get_webcast_style() const { return approach_counter; }
  float get_webcast_level() const { return webcast_level; }
  float get_webcast_window_a() const { return webcast_window_a; }
  float get_webcast_window_b() const { return webcast_window_b; }
  // Where the hero is inside the normal-hit range of an ordinary approach
  // (0 at its outer edge, 1 at the critical range); 0 elsewhere.
  float get_webcast_fraction() const { return approach_norm_to_crit_percent; }
  float get_webcast_counter_chance() const { return webcast_counter_chance; }
  // The engaged target seen from the hero: 0 none, ahead or behind, 1
  // left, 2 right, 3 above, 4 below.
  int32_t get_webcast_direction() const { return webcast_direction; }
  bool is_webcast_sync_enabled() const { return webcast_sync_enabled != 0; }
  bool is_webcasting_entity(entity_handle h) const override;

  // The attack's hit list (nothing without one).
  virtual bool is_in_hit_list(uint32_t v) const;
  virtual void add_to_hit_list(uint32_t v);
  virtual bool is_attack_timer_a_running() const { return hit_list_timer > 0.0f; }
  virtual bool is_attack_timer_b_running() const { return attack_timer_b > 0.0f; }
  virtual void note_left_step();
  virtual void note_right_step();

  // The entity's collision is switched off for the time (one still waiting
  // gets its collision back first); the frame's restore step switches it
  // on again when the time is up, and release does at once.
  virtual void set_collision_restore(entity_handle h, float time);
  virtual void update_collision_restore(float dt);
  void cancel_collision_restore();

  // The press phase a caller keeps for one control (0 and 2 wait for the
  // control up, 1 and 3 for it down): 1 when it is first seen up, 2 once
  // per press after that, else 0.
  static int32_t step_button_phase(const game_control* control, int32_t& phase);
  // How strongly a reaction plays across a level gap a - b: 1.0 far below,
  // down to 0.0 far above.
  static float reaction_scale_for_level_gap(float a, float b);

  virtual bool get_airborne_hint() const { return airborne_hint != 0; }
  virtual void set_airborne_hint(bool on) { airborne_hint = on ? 1 : 0; }
  virtual void set_off_ground(bool on) { off_ground = on ? 1 : 0; }
  virtual bool get_off_ground() const { return off_ground != 0; }
  // The jump went up a wall with a clear rise past its top (the hero
  // camera's vertical view follows it): the launch clearance answer that
  // the jump launch and the wall grind leave behind, one byte for both
  // names.
  void set_vertical_jump_flag(bool on) { set_launch_clear(on); }
  bool get_vertical_jump_flag() const { return get_launch_clear(); }
  virtual float get_travel_speed() const { return travel_speed; }
  virtual vector3d* get_travel_heading(vector3d* out) const;
  virtual vector3d* get_travel_velocity(vector3d* out) const;
  virtual int32_t get_pending_exit_code() const { return pending_exit_code; }
  // In the swing state, or held on a swing web by a move of another state.
  bool is_swinging() const override { return state_id == hero_state_swing || swing_hold() != 0; }
  // The line detached is fastened again at the length, speed and rate
  // given (swap_hands with refresh: its own length, 10 and 3).
  virtual void reattach_web(web_line* w, float length, float speed, float rate);
  // --- target records (h72) ---

  // --- jump (h72) ---
  // Names settled here (each the one field or operation that is the thing):
  //   set_action_request = set_loco_request_id (both request fields; set_jump_kind
  //                        stays the base's setter of the running jump's kind)
  //   wants_jump         = frame_input_query
  //   charge_jump        = add_jump_charge
  //   reset_jump_charge  = release_jump_charge
  //   set_charge_blend   = set_jump_charge_fraction
  //   get_jump_charge    = get_jump_charge_fraction
  //   is_hold_to_rise    = player_jump_info::is_rorev
  //   surface_line       = line_block_b (get_line_record)
  //   get_current_anchor = get_current_anchor_record = hand_records[swing_hand]
  //
  // Whether a jump fires this frame: the jump command charges while held
  // and fires on its release, or, for a hold-to-rise kind, once it has been
  // held past 0.125 s after a press.
  bool frame_input_query(float dt) override;
  // The press is armed once the command has been seen up.
  virtual bool is_jump_press_taken() const;
  // Both latches.
  virtual void set_jump_press_taken(bool on);
  virtual void set_jump_press_taken_b(bool on);
  // The description of a kind (the shared default one for a kind without).
  player_jump_info* get_jump_info(int32_t kind) const;
  // The kind of jump the hero makes now: a pending request (taken, so both
  // request fields go back to none), else by state, stick, lock-on target,
  // swing anchor, pole, wall and the animation's forced type.
  virtual int32_t choose_jump_kind();
  // The rules of the standing and combat states, of the swing (and of a
  // swing hold on the ground) and of the wall sprint.
  int32_t choose_ground_jump_kind();
  int32_t choose_swing_jump_kind();
  int32_t choose_wall_sprint_jump_kind();
  virtual float get_run_speed_pct() const { return run_speed_pct; }
  // The swing hand's anchor record; null without records.
  const hero_hand_record* get_current_anchor() const;
  // The pole target resolves and its line rises more than 45 degrees.
  virtual bool is_pole_steep() const;
  // The pole the last kept pole search found (find_pole with keep).
  virtual entity_handle get_pole_target() const { return pole_swing().pole; }
  // --- jump (h72) ---

  // --- anim drive, crawl, prop and hop (h90) ---
  // Names settled here (each the one field or operation that is the thing):
  //   create_master_script_object = start_owner_script
  //   run speed skip flag      = run_speed_pct_set (raised by set_run_speed_pct)
  //   camera hints 1-7         = cam_hints[0..6]
  //   desired_orientation      = the base's aux_matrix (get_aux_matrix, set_aux_matrix)
  //   set_surface_transition, is_in_surface_transition = set_mode_flags, get_mode_flag
  //   crawl_transition_flag_1..3 = crawl_transition_flags[0..2]
  //   wants_crawl_attach       = try_attach_crawl (the leading dt there is the unread word)
  //   set_in_surface_transition = set_mode_flags
  //   get_desired_speed_pct    = get_run_speed_pct
  //   zip_record, zip_line     = line_block_a (get_jump_line_block)
  //   wants_prop_throw         = find_prop_throw_target
  //   prop_throw_target        = prop_to_throw (set_prop_throw_target = set_prop_to_throw)
  //   obstacle_hop_line        = line_block_c (get_obstacle_hop_line = get_line_block_c;
  //                              the obstacle probe record, get_obstacle_record)
  //   wants_sync_obstacle_avoid = update_obstacle_hop
  //   zip_blocked, is_zip_locked = is_cooldown_2
  //   start_carried_velocity_timer = start_landing_recovery (the jump timer)
  //   set_transition_request_a, _b, _c = set_transition_request(0, 1, 2): the base's mode bytes
  //   mode_locked              = the base's lock_mode (is_mode_locked)
  //   ground_bounce_pending    = the base's ground_bounce_latch (player_interface_set_trick_latch)
  //   rearm_double_jump        = set_double_jump_available(true)
  //
  // The animation drive (hero/interface/hero_anim_drive.cpp). The capsule's
  // ends from the skeleton by state, rebuilt when the state changes.
  virtual void update_collision_capsule(float dt);
  // The stick (or the animation's forced and bounding values) as
  // run_speed_pct and "DESIRED_SPEED"; a frame after set_run_speed_pct keeps
  // the value it was given.
  virtual void update_run_speed(float dt);
  // The turn and look springs toward the stick's and the look target's
  // angles, as the animation's two blend amounts.
  virtual void update_look_and_turn(float dt);
  // Outside combat the animation's five camera hints.
  virtual void update_camera_hints();
  virtual bool has_wall_explode_recovery() const;
  // Stores the fraction and skips the next run speed update.
  virtual void set_run_speed_pct(float pct);
  virtual void set_cam_focus_on_next_webcast_target(bool on) { cam_hints[0] = on ? 1 : 0; }
  virtual bool get_cam_focus_on_next_webcast_target() const { return cam_hints[0] != 0; }
  virtual void set_cam_ignore_sync(bool on) { cam_hints[1] = on ? 1 : 0; }
  virtual bool get_cam_ignore_sync() const { return cam_hints[1] != 0; }
  virtual void set_cam_use_hero_only(bool on) { cam_hints[2] = on ? 1 : 0; }
  virtual bool get_cam_use_hero_only() const { return cam_hints[2] != 0; }
  virtual void set_cam_use_anchor(bool on) { cam_hints[3] = on ? 1 : 0; }
  virtual bool get_cam_use_anchor() const { return cam_hints[3] != 0; }
  virtual void set_cam_use_midpoint(bool on) { cam_hints[4] = on ? 1 : 0; }
  virtual bool get_cam_use_midpoint() const { return cam_hints[4] != 0; }
  virtual void set_cam_hint_6(bool on) { cam_hints[5] = on ? 1 : 0; }
  virtual bool get_cam_hint_6() const { return cam_hints[5] != 0; }
  virtual void set_cam_hint_7(bool on) { cam_hints[6] = on ? 1 : 0; }
  virtual bool get_cam_hint_7() const { return cam_hints[6] != 0; }
  // All seven hints off (the reset's).
  void clear_cam_hints();

  // The crawl surface search and attach (hero/interface/moves/hero_crawl_search.cpp).
  virtual void set_crawl_transition_outer_edge(bool on) { crawl_transition_flags[0] = on ? 1 : 0; }
  virtual void set_crawl_transition_second_surface(bool on) { crawl_transition_flags[1] = on ? 1 : 0; }
  virtual void set_crawl_transition_started(bool on) { crawl_transition_flags[2] = on ? 1 : 0; }
  virtual bool is_crawl_transition_1() const;
  virtual bool is_crawl_transition_2() const;
  virtual bool is_crawl_transition_3() const;
  // The nearest crawlable surface within range around the hero; out (when
  // given) holds its probe line, cleared when nothing is found.
  virtual bool find_crawl_surface(line_info* out, float range);
  // Whether the hero attaches to a crawlable surface now (then the attach
  // has begun): the held surface in the wall states, else the given probe
  // line or one along the stick, a sphere search, and the edge attach from
  // standing. The word is not read; probe may be null.
  virtual bool try_attach_crawl(uint32_t ignored, const line_info* probe, bool force, bool allow_sphere,
                                bool large_range);
  // The attach onto a surface (hero/interface/hero_defence.cpp).
  virtual void begin_surface_attach(const line_info& line, bool from_transition);
  // A zip point ahead along the desired orientation, left in the zip record.
  virtual bool find_surface_zip_point();
  virtual bool probe_surface_zip(line_info& out, const vector3d& up, const vector3d& direction, float length,
                                 vector3d origin, bool return_hit_ok);

  // The prop throw target and the obstacle hop checks
  // (hero/interface/hero_prop_hop_checks.cpp).
  // In the black suit and carrying nothing: an object ahead that may be
  // thrown becomes prop_to_throw. The red suit leaves it as it was.
  virtual bool find_prop_throw_target();
  virtual void set_prop_throw_target(entity_handle h) { prop_to_throw = h; }
  virtual entity_handle get_prop_throw_target() const { return prop_to_throw; }
  // A new obstacle entity restarts the push time; null clears both.
  virtual void set_obstacle_hop_line(const line_info* line);
  virtual line_info* get_obstacle_hop_line() { return get_line_block_c(); }
  // The records the ground states hand on to the next state.
  void set_carried_velocity(const vector3d& v) { carried_velocity = v; }
  vector3d* get_carried_velocity(vector3d* out) const {
    *out = carried_velocity;
    return out;
  }
  void set_crawl_entry_flag(bool on) { crawl_entry_flag = on ? 1 : 0; }
  bool get_crawl_entry_flag() const { return crawl_entry_flag != 0; }
  void set_dash_active(bool on) { dash_active = on ? 1 : 0; }
  bool is_dash_active() const { return dash_active != 0; }
  void rearm_double_jump() { set_double_jump_available(true); }
  // Pushing against a hop obstacle: true after 0.75 s or with PARKOUR down.
  virtual bool update_obstacle_hop(float dt);
  // A vehicle, or an actor whose mesh is named as one (null: the kept line).
  virtual bool is_hop_obstacle(const line_info* line);
  // The obstacle stands level with the hero and plays its hop reaction in
  // step with the hero's hop (null: the kept line).
  virtual bool try_sync_obstacle_hop(const line_info* line);
  // Whether the kept line's obstacle can take its part in the synchronised
  // avoid: it resolves, stands level with the hero and has a logic system
  // with a base layer that is not still reacting to a hop (one that is gets
  // hurried along and the answer is false). The flag is not read.
  bool start_sync_obstacle_avoid(bool flag);
  // The entity a hit applies to: the entity itself, or the owner of the
  // part that was hit.
  virtual entity_handle resolve_hit_target(entity_handle h) const;
  // --- anim drive, crawl, prop and hop (h90) ---

  // --- web attachment (h94) ---
  // Names settled here (each the one field or operation that is the thing):
  //   release_webs             = break_web (both hands, then web_state_time 0)
  //   swing_anchor_record      = hero_hand_record
  //   web_line::begin_attach, tension, release = prime, shoot, retract
  //   a web line's hook_point, target_length, length, swing_active, rope_mode
  //                            = target, length_limit, anchor.length, the line-out
  //                              flag, instant (hero/player_interface/webs/web_line.h)
  //
  // The web attachment (hero/interface/anchors/hero_web_attach.cpp). Each fastens a
  // web line (null: nothing happens); an empty target lets the line go.
  // A swing web onto the anchor of a hand record: the line's hand becomes
  // the swing hand, a line still swinging leaves its old web behind as a
  // released strand, the rope is as long as the way to the anchor and
  // settles at the record's length (no longer than that way, no shorter
  // than 4), swing_time starts again, and the swing block keeps the mean,
  // count and deviation of the web lengths and the shot is shown (neither
  // without a swing block).
  virtual void attach_swing_web(web_line* line, const hero_hand_record* record);
  // After both hands' webs are let go as strands: a rope web onto the
  // check's hit (its entity, when it hit one); swing says whether it holds
  // the hero in a swing.
  virtual void attach_web_line(web_line* line, const line_info* check, bool swing);
  // Both hands at once, a then b, each onto its own check's hit, neither
  // swinging; the webs are let go first unless both checks are null.
  virtual void attach_web_pair(web_line* a, web_line* b, const line_info* check_a, const line_info* check_b);
  // After both hands' webs are let go as strands: a web onto the world
  // point on the entity (null: a fixed point), tensioned as a swing line.
  virtual void attach_web_to_entity(web_line* line, entity_base* e, float x, float y, float z, bool swing);
  // --- web attachment (h94) ---

  // --- air control (h93) ---
  // The air targets, homing, thrust and launch clearance
  // (hero/interface/targeting/hero_air_control.cpp).
  // An entity target: its handle, kind 2 and the mode (null: handle 0).
  virtual void set_air_target_a_entity(entity_base* e, uint32_t mode);
  virtual void set_air_target_b_entity(entity_base* e, uint32_t mode);
  // The record's entity while its kind is 2 or 3, else 0.
  virtual entity_handle get_air_target_a() const;
  virtual entity_handle get_air_target_b() const;
  virtual entity_handle get_web_target_entity() const;
  // The web target on the entity where it will be after lead_time: mode 3
  // leads a vehicle by its velocity, mode 2 an entity with a physical
  // interface by its velocity and pull; other modes keep its position.
  virtual void set_web_target_predicted(entity_base* e, uint32_t mode, float lead_time);
  // Where a fast hero comes down: the registered entity (mode 3) or the
  // pole's midpoint (mode 1) within 10 of the landing point becomes
  // air_target_b; a hero slower than 5, or one that never comes down to
  // the landing height, keeps the record as it is
  // (hero/interface/targeting/hero_target_searches.cpp).
  virtual bool find_landing_target();
  // The stick's thrust on the horizontal velocity, with the current
  // animation's thrust and speed limit (28 and 12 without). The entity and
  // the flag are not read.
  virtual void air_control(float dt, entity_base* unused_entity, bool unused_flag);
  // Whether the rise of the jump carries the hero past the top of the
  // surface he leaves; stored in launch_clear and answered.
  virtual bool check_launch_clearance();
  virtual void set_launch_clear(bool on) { launch_clear = on ? 1 : 0; }
  virtual bool get_launch_clear() const { return launch_clear != 0; }
  // The two thrust values back to their bases (a jump has ended).
  virtual void restore_air_thrust();
  virtual void set_hold_jump_height(float h) { hold_jump_height = h; }
  virtual float get_hold_jump_height() const { return hold_jump_height; }
  virtual void set_hold_jump_distance(float d) { hold_jump_distance = d; }
  virtual float get_hold_jump_distance() const { return hold_jump_distance; }
  // --- air control (h93) ---

  // --- jump flight (h96) ---
  // The drag of a swing at the current swing level (the swing block's base
  // plus level times rate); the default drag coefficient without the block.
  virtual float get_swing_drag() const;
  // --- jump flight (h96) ---

  // --- defence (h105) ---
  // Names settled here (each the one field or operation that is the thing):
  //   blocking, counter_window, blocking_continues = block_flags[0], [1], [2]
  //                              (set_blocking, set_counter_window = set_block_flag_a, _b)
  //   blocked_attacker, blocked_source_owner = block_handles[0], [1]
  //                              (get_blocked_source_owner = get_block_handle_b)
  //   blocked_weapon           = block_word
  //   blocked_variance, blocked_damage = block_values[0], [1]
  //   block_timer_a, block_timer_b = block_limits[0], [1]
  //                              (reset_block_timers = reset_block_limits)
  //   counter_attacker         = block_entity
  //   is_evade_locked          = is_cooldown_5 (evade_lockout)
  //   set_evade_lockout        = start_cooldown_5 (a negative time counts as 0)
  //   request_evade, forced_evade = force_evade, forced_evade.active
  //
  // The defence inputs and the blocked attack (hero/interface/hero_defence.cpp).
  // The evade gates re-arm once their control is let go (or it reports its
  // release while enabled); a forced evade always fires.
  // How the last jump began and how the last flight ended: the jump launch
  // raises the wall-jump, zip and zip-off-a-wall marks for the kinds that
  // leave a wall or zip, the flight the wall-plant mark when it plants.
  // TODO(hero): which states read these marks, and what lowers them short
  // of the interface's reset, is not known.
  void set_wall_plant_flag(bool on) { wall_plant_flag = on ? 1 : 0; }
  bool get_wall_plant_flag() const { return wall_plant_flag != 0; }
  void set_wall_jump_flag(bool on) { wall_jump_flag = on ? 1 : 0; }
  bool get_wall_jump_flag() const { return wall_jump_flag != 0; }
  void set_zip_flag(bool on) { zip_flag = on ? 1 : 0; }
  bool get_zip_flag() const { return zip_flag != 0; }
  void set_zip_wall_flag(bool on) { zip_wall_flag = on ? 1 : 0; }
  bool get_zip_wall_flag() const { return zip_wall_flag != 0; }
  // An evade runs: the evades raise both bytes on activation and drop them
  // on deactivation.
  void set_evading(bool on) { evading = on ? 1 : 0; }
  bool is_evading() const { return evading != 0; }
  // TODO(hero): the byte is kept for the hero's drawing, but what the
  // drawing does with it while an evade runs is not known; nothing reads it.
  void set_evade_render(bool on) { evade_render = on ? 1 : 0; }
  bool get_evade_render() const { return evade_render != 0; }
  bool is_evade_armed() const { return evade_armed != 0; }
  void set_evade_armed(bool on) { evade_armed = on ? 1 : 0; }
  bool is_block_armed() const { return block_armed != 0; }
  void set_block_armed(bool on) { block_armed = on ? 1 : 0; }
  bool is_evade_locked() const { return is_cooldown_5(); }
  // The ground evade (EVADE held, the stick pushed, armed and not locked
  // out), and the same with AIR_EVADE.
  virtual bool wants_ground_evade();
  virtual bool wants_evade();
  // TODO(hero): wants_dodge answers whether the requested combat action
  // word is 6; what input writes that word is not known, so the base
  // interface's no stands.
  // BLOCK held while armed and carrying nothing; a pushed stick blocks only
  // outside the evade lock-out. The time is not read.
  bool wants_block(float dt) override;
  // The attack selection's forced attack is the counter: taken while the
  // player blocks.
  bool wants_forced_attack() override { return wants_block(0.0f); }
  // Records an attack that met the hero while blocking and answers true;
  // while not blocking it ends the chain and answers false. Damage sums over
  // the attacks of one chain. The two words are not read.
  virtual bool register_blocked_attack(entity_base* attacker, uint32_t ignored_a,
                                       const param_block_creatable_class* move, const weapon_record* weapon,
                                       entity_base* source, entity_base* source_owner, uint32_t ignored_b);
  virtual entity_handle get_counter_attacker() const { return block_entity; }
  virtual entity_handle get_blocked_source_owner() const { return block_handles[1]; }
  // Outside the blocking state both block timers go back to 10000.
  virtual void keep_block_timers();
  // Every late frame the swing state is told nothing (106); with the swing
  // block's ground avoidance on, a hero about to touch level ground lands
  // (leaning over) or skims along it at a speed raised by the boost.
  virtual void avoid_ground_while_swinging(float boost);
  // --- defence (h105) ---

  // --- swing anchor choice (h108) ---
  // Where a swing web goes (hero/interface/anchors/hero_swing_anchor.cpp). Each
  // writes the anchor record of current_anchor_index (the virtual anchor
  // both) and the swing block's current web length.
  // The web shot's choice: nothing without a region; the override anchor,
  // then the arc onto the web target, then the search around the sweet
  // spot, a far anchor pulled in to it. False: nothing written.
  virtual bool choose_swing_anchor();
  // The arc whose lowest point is the web target's point (its height mode
  // applied): refused for a point level with the hero or more than 45
  // degrees below, or a fall much steeper than the way there; an arc
  // shorter than 12 or longer than the longest web drops the target.
  virtual bool attach_web_target_anchor();
  // The override anchor while it exists, at its position.
  virtual bool attach_swing_override_anchor();
  // The sweet angle (radians) and length for the hero's speed, rise or
  // fall, camera and the misses so far, shortened or steepened so that the
  // swing's low point clears the ground (left in ground); the stick's
  // reference direction as it is and normalised.
  virtual void compute_sweet_spot(float& angle, float& length, float& ground, vector3d& reference,
                                  vector3d& unit_reference);
  // A point in the air ahead when nothing is there to swing from, by speed,
  // height, turn and fall; both hands' records. Answers 2 (either hand).
  virtual int32_t attach_virtual_anchor();
  // The record's web length: the way to the anchor, no longer than keeps
  // the ground clearance below it, at least 0.0001; the swing block's
  // current length (capped at the longest dynamic sweet length) follows.
  void set_anchor_web_length(hero_hand_record& record);
  // The reel of a web line this frame: the reel-web command climbs 12 per
  // second, else the web follows a target in reach; never shorter than 12.
  // The hero moves with the web's end and keeps part of his velocity.
  virtual void reel_web(float dt, web_line* line);
  // The target within the range and cone of its kind (the lock-on target
  // 20 all round, a held swing 7.5 within 135 degrees, else 10 ahead). The
  // line is not read.
  virtual bool is_target_in_reach(entity_handle h, web_line* line);
  // The anchor search's weight of a candidate: 1 for every one.
  float get_anchor_score_factor(const vector3d& point, uint32_t word, float weight) override;
  // Crawling, wall sprinting, wall evading, or fighting while timed enable a holds.
  virtual bool is_in_wall_mode() const;
  // --- swing anchor choice (h108) ---

  // --- zip target search (h109) ---
  // Where a zip goes (hero/interface/anchors/hero_zip_search.cpp); the answer is
  // left in the zip record (get_jump_line_block): its hit position the
  // target point, its hit normal the surface there (or the way back to the
  // hero), its hit entity the target (0 for none). After a false answer the
  // record holds only a partly rewritten probe.
  // Nothing while the zip lockout runs; on or just off a wall the surface
  // zip search, else the anchor search; a miss raises "TD_ZIP_MISS".
  virtual bool find_zip_target(bool force_up);
  // A ceiling to hang a web from straight above (5 units while crawling,
  // and then only upside down; else 85).
  virtual bool can_yoyo();
  // The override entity, the focus target, a wall on the way to the sweet
  // point, or an anchor in the cone along the stick (60 degrees round world
  // up with force_up).
  virtual bool find_zip_anchor(bool force_up);
  // The record aimed at the entity while it exists.
  virtual bool zip_to_override_anchor();
  virtual bool zip_to_focus_target();
  bool zip_to_entity(entity_handle h);
  // --- zip target search (h109) ---

  // --- zip, swing, pole and bounce starts (h111) ---
  // Names settled here (each the one field or operation that is the thing):
  //   is_reattach_delay_running = is_cooldown_1
  //   pole_target              = pole_swing().pole, pole_swing().pole_owner
  //   get_pole_search_params   = pole_swing().search_params
  //
  // Whether a traversal move starts now, from the command controls and the
  // timers (hero/interface/moves/hero_traversal_starts.cpp); a start leaves its
  // request in the interface for the states and the frame.
  // The pole swing record at the head of the pole swing block: the four
  // search values (radius, farthest drop and highest rise, which find_pole
  // scales, then the least speed, which it does not) and the pole the last
  // kept search found with the clone that holds it (0 for none).
  struct pole_swing_record {
    float search_params[4];
    entity_handle pole;
    uint32_t pole_owner;
  };
  static_assert(sizeof(pole_swing_record) == 24);
  pole_swing_record& pole_swing() { return *std::launder(reinterpret_cast<pole_swing_record*>(pole_swing_block)); }
  const pole_swing_record& pole_swing() const {
    return *std::launder(reinterpret_cast<const pole_swing_record*>(pole_swing_block));
  }
  float* get_pole_search_params() { return pole_swing().search_params; }
  void set_surface_launch(bool on) { surface_launch = on ? 1 : 0; }
  bool is_surface_launch() const { return surface_launch != 0; }
  // No swing delay runs and the swing command has been let go since the
  // last swing.
  bool can_press_swing() const { return !is_cooldown_3() && swing_released() != 0; }
  // Not while the zip lockout runs. Tried when forced; with force_tap while
  // ZIP is down; while ZIP is down and the zip override anchor lives; off a
  // surface launch with ZIP up while the reattach delay runs; or on a quick
  // tap of ZIP (let go in this update, a press counted, held under 0.3 s).
  // A tried zip searches (straight up with the stick at rest): a hit clears
  // the anchor miss time and the surface launch, a miss adds the frame time
  // to the miss time, up to the swing block's no-anchor blend time.
  virtual bool try_zip(bool force_tap, bool force);
  // With SWING up the swing delay ends and the release is noted. With SWING
  // down and a swing allowed the virtual anchor is fixed; the swing hand
  // alternates (hand 1 while carrying) unless the anchor names a hand, and
  // the other hand's web is let go. No anchor: a miss ("TD_SWING_MISS").
  virtual bool try_swing();
  // Forced: true. POLE_SWING_ATTACH down while carrying nothing opens a
  // 0.25 s window (the frame counts it down); inside it a kept pole search.
  virtual bool try_pole_swing(bool force);
  // The pole search along the stick with the search values (the first three
  // times scale); keep stores what it found as the pole target. True when
  // the pole found lives.
  virtual bool find_pole(float scale, bool keep);
  // A bounce jump off the run (or a wall bounce from the crawl and the wall
  // sprint) while the jump timer runs, on the jump's press or release; at a
  // run above 0.3 of full it answers true, asking for a sprint bounce at a
  // horizontal speed of 20 and up, a run bounce from 10, no kind below.
  // Forced: whether the jump timer runs.
  virtual bool try_bounce_jump(bool force);
  // --- zip, swing, pole and bounce starts (h111) ---

  // --- start checks (h112) ---
  // Names settled here (each the one field or operation that is the thing):
  //   wall_sprint_record       = the line record over the base's reserved bytes
  //                              at 0x0C0 (get_wall_sprint_record)
  //   get_wall_sprint_attach, set_wall_sprint_attach
  //                            = get_wall_sprint_record, set_wall_sprint_record
  //   is_wallplant_locked      = countdown_7 (cooldowns.cooldown_7) above 0
  //   is_wall_sprint_locked    = countdown_8 (cooldowns.cooldown_6) above 0
  //   wallsprint_max_start_cos, wallsprint_min_start_distance, wallsprint_min_height
  //                            = wall_sprint_block.max_start_cos, .min_start_distance,
  //                              .min_height
  //   is_swing_delay_running   = is_cooldown_3 (swing_delay)
  //   is_carrying              = player_interface_is_carrying
  //
  // The start checks (hero/interface/moves/hero_start_checks.cpp): whether a wall
  // sprint, a wallplant or a web swing may start now. The probes are the
  // crawl checks' (hero/interface/moves/hero_crawl_search.h).
  //
  // The wall found by the wall sprint and wallplant checks, which the wall
  // sprint's set-up and the jump launch read. The base's own code never
  // reads those bytes; the hero's construction and load build the record
  // there and its release takes it down.
  uint8_t* wall_sprint_record_block() { return reserved_0c0; }
  virtual line_info* get_wall_sprint_record() { return line_block(reserved_0c0); }
  const line_info* get_wall_sprint_record() const { return line_block(reserved_0c0); }
  // Copies the whole line into it.
  virtual void set_wall_sprint_record(const line_info& line);
  virtual bool is_wall_sprint_locked() const { return cooldowns.cooldown_6 > 0.0f; }
  virtual bool is_wallplant_locked() const { return cooldowns.cooldown_7 > 0.0f; }
  // The wall grind's direction (see wall_grind_dir).
  void set_wall_grind_dir(int32_t direction) { wall_grind_dir = direction; }
  int32_t get_wall_grind_dir() const { return wall_grind_dir; }
  // Whether a wall sprint starts. On the ground (standing, and not
  // crawling, jumping or grinding up a wall): a wall ahead along the stick
  // (or the facing), met steeply enough, far enough away and high enough,
  // starts the wall sprint's set-up, else an edge ahead starts the corner
  // set-up; probe_only finds the wall and starts nothing. Elsewhere: a
  // crawlable wall touched by a sphere round the way the hero moves (larger
  // the faster he goes) answers true and is left for the calling state. A
  // given command must be down (in the air unless timed enable b holds);
  // on the ground the stick must be pushed as well. The time is not read.
  virtual bool wants_wall_sprint(float dt, const game_control* command, bool probe_only);
  // Whether a wallplant starts from the air: a wall (not a floor or
  // ceiling, not part of another entity) ahead along the stick or below the
  // feet, wide enough that both side probes 0.75 either way meet it. Never
  // while carrying or locked out; on true the wall is the wall sprint record.
  virtual bool can_wallplant();
  // Whether a web swing starts now, on the swing command: never while the
  // swing delay runs and swing is held (letting go ends the delay), nor
  // before swing has been let go since the last swing. A carrying hero
  // shoots with hand 1, else with the hand after the last swing's; after
  // misses the other hand tries as well, and the hand that did not shoot
  // lets its line go. A miss counts anchor_miss_time up to the swing block's
  // limit and raises "TD_SWING_MISS"; a hit or a let-go resets it.
  virtual bool try_start_swing();
  // A web shot's anchor choice for the hand: the hand's web line (settled
  // as the late frame's shot settles it, which makes it the swing hand),
  // then the anchor choice for that hand's record. False: no line or no
  // anchor.
  virtual bool web_shot(int32_t hand);
  // --- start checks (h112) ---

  // --- life cycle and frame (h71) ---
  // Two flags the hero's states keep in the base's image, in bytes that the
  // base's own code leaves alone: the swing hold (set while a swing attack
  // keeps the webs attached; it counts as swinging) and the swing released
  // flag (the swing command has been let go since the last swing; the
  // frame also sets it when a web breaks).
  uint8_t& swing_hold() { return reserved_00e[0]; }
  uint8_t swing_hold() const { return reserved_00e[0]; }
  uint8_t& swing_released() { return reserved_00e[1]; }
  uint8_t swing_released() const { return reserved_00e[1]; }
  void set_swing_released(bool on) { reserved_00e[1] = on ? 1 : 0; }
  // Two more flags of the wall sprint's exits there: it left for a swing
  // (the jump it leaves by is the wall-to-swing jump), and the result of the
  // wall-fall check of a sprint that ended falling (cleared on every other
  // exit).
  void set_wall_to_swing(bool on) { reserved_00e[2] = on ? 1 : 0; }
  bool is_wall_to_swing() const { return reserved_00e[2] != 0; }
  void set_wall_fall_flag(bool on) { reserved_00e[3] = on ? 1 : 0; }
  bool get_wall_fall_flag() const { return reserved_00e[3] != 0; }
  // Called as the wall sprint ends by falling: looks round the hero and
  // keeps the answer in the wall-fall flag.
  virtual void evaluate_wall_fall();
  // The hero frame a state hands to the next one: the desired orientation
  // (a wall zip's launch faces by it).
  void set_exit_frame(const matrix4x4& frame) { set_aux_matrix(frame); }
  // The hero's look and turn springs, which live in the image as two plain
  // blocks (loading must not construct over them): post_unmash builds them.
  float_spring& turn_spring() { return *std::launder(reinterpret_cast<float_spring*>(spring_blocks[0])); }
  float_spring& look_spring() { return *std::launder(reinterpret_cast<float_spring*>(spring_blocks[1])); }

  // The frame's steps, in the order frame_advance runs them. Each step is a
  // virtual of its own (and so is each operation a step calls that the
  // hero's other parts provide) so that those parts fill their operations
  // in without the order moving.
  //
  // Off the ground below height -8 for more than 2 s: the hero dies and is
  // put back at height 1.5 over the same spot.
  virtual void recover_below_world(float dt);
  // The development switch "RELOAD_CURRENT_UPGRADE_SETTINGS" (read and
  // cleared) reapplies the web upgrades.
  virtual void reload_upgrade_settings();
  // A suit-change press of this frame changes the suit (unless a lock
  // holds it).
  virtual void take_suit_press();
  // The suit, the suit the hero is heading for, the combat timer and the
  // lock-on target, as the animation's four mode values.
  virtual void update_mode_anim_values();
  // The hero's default gravity multiplier and drag coefficient.
  virtual void write_frame_globals();
  // The swing block's pose cache (nothing without the block).
  virtual void sample_swing_pose(float dt);
  // The length of the input record's horizontal part.
  virtual void update_horizontal_speed();
  // The swing level charged or drained at the state's rate.
  virtual void update_swing_level(float dt);
  // Airborne unless swinging or fighting.
  virtual void update_airborne_hint();
  // In the crawl, falling, jump and trick states: the jump assist.
  virtual void run_jump_assist(float dt);
  // The air targets kept, followed or dropped by what the hero does.
  virtual void update_air_targets(float dt);
  // The gravity multiplier of the hero's physical interface by state, then
  // the current animation's gravity filters.
  virtual void update_gravity(float dt);
  // Each web line's swing; a broken one is let go, and an attached one
  // writes its hand's anchor record.
  virtual void update_web_lines(float dt);
  // The eight released strands fade.
  virtual void update_released_webs(float dt);
  // The countdowns run on below 0; the landing recovery's total stays.
  virtual void run_countdowns(float dt);
  // How long every frame has asked for a swing without finding an anchor.
  virtual void update_no_anchor_time(float dt);
  // Held at 0 on a pole, else running down.
  virtual void update_pole_timer(float dt);
  // A timed enable whose timer drops below 0 switches on (landing exactly
  // on 0 does not).
  virtual void run_timed_enables(float dt);
  // This frame's jump kind request becomes last frame's; no request and no
  // verdict for the swing state are pending any more.
  virtual void roll_frame_requests();
  // The web shooter's script runs its frame with dt.
  virtual void run_frame_script(float dt);
  // The master script object's "frame_advance(num)" with dt, while it exists.
  virtual void run_master_script(float dt);
  // The focus mode command against the type-0 meter: on, off, and the one
  // frame of ending between.
  virtual void update_focus_mode();
  // The base player interface's frame (controls, axes, records).
  virtual void run_base_frame(float dt);
  // The smoothed heading and speed of travel, and whether the hero is off
  // the ground.
  virtual void update_travel_heading(float dt);
  // The combat-target capacities come back when their timer runs out.
  virtual void restore_capacity(float dt);
  // Clears the swing command's suppression (the web has attached).
  virtual void on_web_attached();
  // Clears the suppression bit of the SWING command, so that the control
  // reads down again while it is held.
  void unsuppress_swing_control();
  // The late frame's web shot for the swing hand: the hand's web line, the
  // anchor choice, then the line's state and the swing command's
  // suppression.
  virtual void shoot_web();
  // The jump assist's target search; without a target the web target goes.
  virtual void update_jump_assist(float dt);

  // What the frame and the late frame call of the hero's other parts.
  // TODO(hero): what the web upgrades' reload changes, and when the hero is
  // in a jump with a web action, is not known: no upgrade setting names a
  // web field and no state is named as one, so these answer nothing.
  virtual void update_web_upgrades(bool reload) {}
  // The actor the air web or jump aims at (web_target): the live current
  // target or the best actor inside the guard spheres fanned below the
  // heading; never while carrying (hero/interface/targeting/hero_target_searches.cpp).
  virtual bool find_jump_assist_target();
  virtual bool is_jump_action() const { return false; }
  // Bends the horizontal velocity toward air_target_b
  // (hero/interface/targeting/hero_air_control.cpp).
  virtual void update_air_homing(float dt);
  // The maximum hit points and special meter by the progress fraction's
  // step, and regeneration by suit (hero/interface/hero_health.cpp).
  virtual void update_health(float dt);
  // A hook of the base frame's debug output: nothing.
  virtual void post_frame_debug() {}
  // --- life cycle and frame (h71) ---

  // ---- the stored image ----
  uint8_t black_suit;                        // 0x530
  uint8_t suit_locked;                       // 0x531
  uint8_t suit_mode_locked;                  // 0x532
  // The held sense may go on to its hidden stage; every reset grants it.
  uint8_t hidden_sense_allowed;              // 0x533
  hero_suit_change_state suit_change_state;  // 0x534
  ::web_shooter web_shooter;                 // 0x54C
  uint32_t trick_begin_callback;             // 0x574
  uint32_t trick_end_callback;               // 0x578
  float pole_timer;                          // 0x57C: runs down every frame; held at 0 on a pole
  uint8_t jump_press_taken_a;                // 0x580: the jump press latches
  uint8_t jump_press_taken_b;                // 0x581
  uint8_t bounce_on_release;                 // 0x582: a bounce jump fires on the jump's release, not its press
  uint8_t jump_released;                     // 0x583: the jump has been up since the bounce jump last looked
  float jump_charge;                         // 0x584
  float jump_min_charge_time;                // 0x588
  float jump_max_charge_time;                // 0x58C
  float sweet_manual_dodge_time;             // 0x590
  float released_jump_charge;                // 0x594
  int32_t loco_request_id;                   // 0x598: the jump kind asked for last frame (42 none)
  int32_t loco_request_id_copy;              // 0x59C: the jump kind asked for now (42 none)
  axis_filter facing_filter;                 // 0x5A0: the smoothed forward axis
  axis_filter up_filter;                     // 0x5E8: the smoothed up axis
  float swing_state_value;                   // 0x630
  swing_param_block* swing_params;           // 0x634: null when absent
  web_line* webs[hero_web_count];            // 0x638: hand 0 (right), hand 1 (left)
  int32_t swing_hand;                        // 0x640
  int32_t current_anchor_index;              // 0x644: the hand whose anchor a web shot is choosing, else -1
  web_dangle* web_dangles[hero_dangle_count];  // 0x648
  int32_t next_dangle;                       // 0x668: ring index of the dangle used last
  float web_state_time;                      // 0x66C
  float web_value_b;                         // 0x670
  uint8_t no_anchor_this_frame;              // 0x674: a swing was asked for and no anchor found
  uint8_t reserved_675[3];
  float no_anchor_time;                      // 0x678: how long that has held, frame after frame
  float web_value_c;                         // 0x67C
  angle_with_sin_cos hook_angle;             // 0x680
  hero_target_slot target_slot_1;            // 0x68C
  hero_target_slot target_slot_2;            // 0x6A4
  vector3d position_snapshot;                // 0x6BC
  hero_target_slot target_slot_3;            // 0x6C8
  entity_handle swing_override_anchor;       // 0x6E0
  entity_handle zip_override_anchor;         // 0x6E4
  int32_t combat_target_kind;                // 0x6E8
  float combat_target_value;                 // 0x6EC
  entity_handle combat_target;               // 0x6F0
  entity_handle focus_target;                // 0x6F4
  entity_handle current_target;              // 0x6F8: the lock-on target
  uint8_t airborne_hint;                     // 0x6FC
  uint8_t off_ground;                        // 0x6FD
  uint8_t zlock_control;                     // 0x6FE
  uint8_t reserved_6ff;
  float travel_speed;                        // 0x700
  float zlock_time;                          // 0x704
  float frame_timer;                         // 0x708
  vector3d travel_heading;                   // 0x70C
  entity_handle lock_target;                 // 0x718
  entity_handle side_targets[2];             // 0x71C
  entity_handle webcast_target;              // 0x724
  entity_handle throw_target;                // 0x728
  // The frame logic's three words after the throw target: the webcast
  // approach's level and windows.
  float webcast_level;                       // 0x72C
  float webcast_window_a;                    // 0x730
  float webcast_window_b;                    // 0x734
  vector3d throw_vector;                     // 0x738
  vector3d prop_attach_point;                // 0x744
  entity_handle prop_to_throw;               // 0x750
  entity_handle prop_other;                  // 0x754
  uint32_t prop_word;                        // 0x758
  uint8_t thrown_props_explode;              // 0x75C
  uint8_t reserved_75d[3];
  entity_handle block_handles[2];            // 0x760
  uint32_t block_word;                       // 0x768
  float block_values[2];                     // 0x76C
  float block_limits[2];                     // 0x774
  uint8_t block_flags[3];                    // 0x77C: blocking, counter_window, blocking_continues
  uint8_t counterable;                       // 0x77F: the last blocked attack may be countered
  entity_handle block_entity;                // 0x780
  uint8_t sync_flags[2];                     // 0x784
  uint8_t reserved_786[2];
  float sync_value;                          // 0x788
  vector3d sync_vectors[2];                  // 0x78C
  vector3d travel_velocity;                  // 0x7A4
  float hit_list_timer;                      // 0x7B0
  float attack_timer_b;                      // 0x7B4
  float attack_timer_c;                      // 0x7B8
  float target_score;                        // 0x7BC
  float off_ground_time;                     // 0x7C0
  int32_t webcast_direction;                 // 0x7C4: the engaged target's direction code
  // The webcast approach's range code of the frame (its counter range):
  // 0 early, 1 normal hit, 2 critical hit.
  int32_t webcast_range;                     // 0x7C8
  int32_t approach_counter;                  // 0x7CC: the webcast approach's style
  int32_t webcast_approach;                  // 0x7D0
  int32_t webcast_result;                    // 0x7D4
  int32_t webcast_branch;                    // 0x7D8
  // The wall grind's direction (0 down, 1 up, 2 and 3 along, 4 a flat
  // surface), written by the grind on every activation and frame for the
  // hero's other code; a word the base image leaves unused.
  int32_t wall_grind_dir;                    // 0x7DC
  float approach_norm_to_crit_percent;       // 0x7E0: the webcast approach's fraction
  float webcast_blend;                       // 0x7E4
  float combat_pulse;                        // 0x7E8
  int32_t combat_counters[2];                // 0x7EC: the left and right step counts
  float step_weights[2];                     // 0x7F4: left, right
  uint8_t combat_flag;                       // 0x7FC
  uint8_t reserved_7fd[3];
  float jump_timer;                          // 0x800
  vector3d jump_launch_vector;               // 0x804
  uint8_t combat_flags[7];                   // 0x810
  uint8_t reserved_817;
  hero_hit_list* hit_list;                   // 0x818: made by every reset
  float combat_value;                        // 0x81C
  hero_zipjump_tunables zipjump_tunables;    // 0x820
  hero_cooldown_bank cooldowns;              // 0x830
  hero_forced_evade forced_evade;            // 0x850
  uint8_t grind_flags[3];                    // 0x860
  uint8_t reserved_863;
  vector3d grind_vector;                     // 0x864
  // The line blocks are line records (their constructor and destructor are
  // the line check's), built over these bytes by post_unmash.
  alignas(4) uint8_t line_block_a[hero_line_block_bytes];  // 0x870
  hero_pole_spin pole_spin;                  // 0x8CC
  hero_wall_sprint_block wall_sprint_block;  // 0x8D4
  alignas(4) uint8_t line_block_b[hero_line_block_bytes];  // 0x954
  uint8_t pole_swing_block[80];              // 0x9B0
  hero_jump_pairs jump_pairs;                // 0xA00
  uint8_t surface_enables[3];                // 0xA14
  uint8_t surface_launch;                    // 0xA17: a surface state launched the hero; a zip clears it
  uint32_t ability_mask;                     // 0xA18
  int32_t ability_value;                     // 0xA1C
  uint8_t puny_human;                        // 0xA20
  uint8_t wall_plant_flag;                   // 0xA21: the flight ended in a wall plant
  uint8_t wall_jump_flag;                    // 0xA22: the jump left a wall
  uint8_t zip_flag;                          // 0xA23: the jump is a zip
  hero_strength_test strength_test;          // 0xA24
  uint8_t strength_test_flag;                // 0xA30
  uint8_t launch_clear;                      // 0xA31: the last launch clearance answer
  uint8_t reserved_a32[2];
  float air_thrust_force;                    // 0xA34: set by each air_control
  float air_thrust_speed_max;                // 0xA38
  float hold_jump_height;                    // 0xA3C: the hold jump's current height
  float hold_jump_distance;                  // 0xA40: and distance
  hero_slingshot_test slingshot_test;        // 0xA44
  uint8_t agility_flag;                      // 0xA64
  uint8_t reserved_a65[3];
  hero_agility_test agility_test;            // 0xA68
  uint8_t frame_flag;                        // 0xAC4
  uint8_t evading;                           // 0xAC5: an evade runs (set_evading)
  uint8_t evade_render;                      // 0xAC6: the evade byte kept for the hero's drawing
  uint8_t reserved_ac7;
  uint32_t meter_block;                      // 0xAC8
  uint8_t wallplant_block[32];               // 0xACC
  int32_t pending_exit_code;                 // 0xAEC: the late frame's verdict for the swing state (106 none)
  uint8_t wall_hold_flag;                    // 0xAF0
  uint8_t reserved_af1[3];
  float run_speed_pct;                       // 0xAF4: how hard the stick drives the run, 0 up to above 1
  // Run-time values of the webcast, lock-on, block and air control logic
  // that every reset writes (the loaded bytes are never read).
  int32_t webcast_button_phases[3];          // 0xAF8: light melee, heavy melee, grapple; 4 when no approach runs
  int32_t buffered_branch;                   // 0xB04: -1 none
  float air_thrust_base_force;               // 0xB08
  float air_thrust_base_speed;               // 0xB0C
  float swing_thrust_scale;                  // 0xB10
  uint8_t webcast_sync_enabled;              // 0xB14
  uint8_t block_armed;                       // 0xB15
  uint8_t evade_armed;                       // 0xB16: the evade gates may fire
  uint8_t zip_wall_flag;                     // 0xB17: the zip left a wall or a crawl
  uint8_t cam_hints[7];                      // 0xB18: the camera hints 1-7
  uint8_t run_speed_pct_set;                 // 0xB1F: the next run speed update is skipped
  uint8_t crawl_transition_flags[3];         // 0xB20
  uint8_t reserved_b23;
  float obstacle_hop_time;                   // 0xB24: how long the hero has pushed against the obstacle
  // The health step's remembered progress fraction (-1 after a reset, so
  // the first frame applies a step), the hit points as a float so that
  // fractions of a point add up, and the time since the hero was last hit
  // while hurt.
  float health_level;                        // 0xB28
  float health_value;                        // 0xB2C
  float time_since_hit;                      // 0xB30
  // The velocity the hero carries into the next state (its countdown is
  // the landing recovery's), the crawl-entry byte the states clear when they
  // leave into a crawl, and the dash flag.
  vector3d carried_velocity;                 // 0xB34
  uint8_t crawl_entry_flag;                  // 0xB40
  uint8_t dash_active;                       // 0xB41
  uint8_t reserved_b42[2];
  // The focus command's hold, the second stick's switch countdown and the
  // branch buffer's time.
  float focus_hold_time;                     // 0xB44
  float target_flick_timer;                  // 0xB48
  float buffered_branch_timer;               // 0xB4C
  uint8_t focus_press_had_target;            // 0xB50: the press began while locked
  uint8_t focus_button_held;                 // 0xB51
  uint8_t target_flick_repeat;               // 0xB52: the stick is held past a first switch
  uint8_t reserved_b53;
  hero_timed_flags timed_flags;              // 0xB54
  uint8_t move_flag;                         // 0xB64
  uint8_t movement_speed_input_set;          // 0xB65
  uint8_t reserved_b66[2];
  float movement_speed_input;                // 0xB68
  alignas(4) uint8_t spring_blocks[2][sizeof(float_spring)];  // 0xB6C: the turn and look springs
  uint32_t mode_bits;                        // 0xBA4
  alignas(4) uint8_t line_block_c[hero_line_block_bytes];  // 0xBA8
  uint32_t secondary_words[2];               // 0xC04: the secondary target's two words
  uint32_t frame_word_f;                     // 0xC0C
  entity_handle secondary_target;            // 0xC10
  float secondary_timer;                     // 0xC14
  entity_handle grab_target;                 // 0xC18
  float grab_time;                           // 0xC1C
  uint32_t attack_owner;                     // 0xC20
  entity_handle collision_restore_entity;    // 0xC24
  float collision_restore_timer;             // 0xC28
  // The regeneration tuning, loaded with the hero's data: the delays after
  // a hit (seconds), the rates at progress 0 and 1 (hit points per second)
  // and the black suit's hit points per point of damage dealt.
  float red_regen_delay_full_combo;          // 0xC2C
  float red_regen_delay;                     // 0xC30
  float black_regen_delay;                   // 0xC34
  float red_full_combo_regen_scale;          // 0xC38
  float red_regen_rate_min;                  // 0xC3C
  float red_regen_rate_max;                  // 0xC40
  float black_regen_rate_min;                // 0xC44
  float black_regen_rate_max;                // 0xC48
  float black_life_steal_full_combo;         // 0xC4C
  float black_life_steal;                    // 0xC50
  // The last word of the frame logic's block: the engaged target's counter
  // chance, kept by the webcast approach.
  float webcast_counter_chance;              // 0xC54
  float suit_change_time_left;               // 0xC58
  float suit_change_time;                    // 0xC5C
  float anchor_values[4];                    // 0xC60
  vector3d anchor_vectors[4];                // 0xC70
  float noone_attack_me_time;                // 0xCA0
  float below_world_timer;                   // 0xCA4
  hero_hand_record* hand_records;            // 0xCA8: two records
  // The combat camera's countdown: the hero's combat state starts it, the
  // target timers count it down, and the combat camera mode holds the view
  // while it runs.
  float combat_camera_timer;                 // 0xCAC
};

static_assert(sizeof(quellan_dvx_player_interface) == 3248);
// The base's two bytes that keep the swing hold and swing released flags.
static_assert(offsetof(player_interface, reserved_00e) == 0x00E);
// --- start checks (h112) ---
// The base's bytes that keep the wall sprint record.
static_assert(offsetof(player_interface, reserved_0c0) == 0x0C0);
static_assert(sizeof(player_interface::reserved_0c0) >= hero_line_block_bytes);
// --- start checks (h112) ---
static_assert(offsetof(quellan_dvx_player_interface, black_suit) == 0x530);
static_assert(offsetof(quellan_dvx_player_interface, suit_locked) == 0x531);
static_assert(offsetof(quellan_dvx_player_interface, suit_mode_locked) == 0x532);
static_assert(offsetof(quellan_dvx_player_interface, suit_change_state) == 0x534);
static_assert(offsetof(quellan_dvx_player_interface, web_shooter) == 0x54C);
static_assert(offsetof(quellan_dvx_player_interface, trick_begin_callback) == 0x574);
static_assert(offsetof(quellan_dvx_player_interface, trick_end_callback) == 0x578);
static_assert(offsetof(quellan_dvx_player_interface, pole_timer) == 0x57C);
static_assert(offsetof(quellan_dvx_player_interface, jump_press_taken_a) == 0x580);
static_assert(offsetof(quellan_dvx_player_interface, jump_press_taken_b) == 0x581);
static_assert(offsetof(quellan_dvx_player_interface, bounce_on_release) == 0x582);
static_assert(offsetof(quellan_dvx_player_interface, jump_released) == 0x583);
static_assert(offsetof(quellan_dvx_player_interface, jump_charge) == 0x584);
static_assert(offsetof(quellan_dvx_player_interface, jump_min_charge_time) == 0x588);
static_assert(offsetof(quellan_dvx_player_interface, jump_max_charge_time) == 0x58C);
static_assert(offsetof(quellan_dvx_player_interface, sweet_manual_dodge_time) == 0x590);
static_assert(offsetof(quellan_dvx_player_interface, released_jump_charge) == 0x594);
static_assert(offsetof(quellan_dvx_player_interface, loco_request_id) == 0x598);
static_assert(offsetof(quellan_dvx_player_interface, loco_request_id_copy) == 0x59C);
static_assert(offsetof(quellan_dvx_player_interface, facing_filter) == 0x5A0);
static_assert(offsetof(quellan_dvx_player_interface, up_filter) == 0x5E8);
static_assert(offsetof(quellan_dvx_player_interface, swing_state_value) == 0x630);
static_assert(offsetof(quellan_dvx_player_interface, swing_params) == 0x634);
static_assert(offsetof(quellan_dvx_player_interface, webs) == 0x638);
static_assert(offsetof(quellan_dvx_player_interface, swing_hand) == 0x640);
static_assert(offsetof(quellan_dvx_player_interface, current_anchor_index) == 0x644);
static_assert(offsetof(quellan_dvx_player_interface, web_dangles) == 0x648);
static_assert(offsetof(quellan_dvx_player_interface, next_dangle) == 0x668);
static_assert(offsetof(quellan_dvx_player_interface, web_state_time) == 0x66C);
static_assert(offsetof(quellan_dvx_player_interface, web_value_b) == 0x670);
static_assert(offsetof(quellan_dvx_player_interface, no_anchor_this_frame) == 0x674);
static_assert(offsetof(quellan_dvx_player_interface, no_anchor_time) == 0x678);
static_assert(offsetof(quellan_dvx_player_interface, web_value_c) == 0x67C);
static_assert(offsetof(quellan_dvx_player_interface, hook_angle) == 0x680);
static_assert(offsetof(quellan_dvx_player_interface, target_slot_1) == 0x68C);
static_assert(offsetof(quellan_dvx_player_interface, target_slot_2) == 0x6A4);
static_assert(offsetof(quellan_dvx_player_interface, position_snapshot) == 0x6BC);
static_assert(offsetof(quellan_dvx_player_interface, target_slot_3) == 0x6C8);
static_assert(offsetof(quellan_dvx_player_interface, swing_override_anchor) == 0x6E0);
static_assert(offsetof(quellan_dvx_player_interface, zip_override_anchor) == 0x6E4);
static_assert(offsetof(quellan_dvx_player_interface, combat_target_kind) == 0x6E8);
static_assert(offsetof(quellan_dvx_player_interface, combat_target_value) == 0x6EC);
static_assert(offsetof(quellan_dvx_player_interface, combat_target) == 0x6F0);
static_assert(offsetof(quellan_dvx_player_interface, focus_target) == 0x6F4);
static_assert(offsetof(quellan_dvx_player_interface, current_target) == 0x6F8);
static_assert(offsetof(quellan_dvx_player_interface, airborne_hint) == 0x6FC);
static_assert(offsetof(quellan_dvx_player_interface, off_ground) == 0x6FD);
static_assert(offsetof(quellan_dvx_player_interface, zlock_control) == 0x6FE);
static_assert(offsetof(quellan_dvx_player_interface, travel_speed) == 0x700);
static_assert(offsetof(quellan_dvx_player_interface, zlock_time) == 0x704);
static_assert(offsetof(quellan_dvx_player_interface, frame_timer) == 0x708);
static_assert(offsetof(quellan_dvx_player_interface, travel_heading) == 0x70C);
static_assert(offsetof(quellan_dvx_player_interface, lock_target) == 0x718);
static_assert(offsetof(quellan_dvx_player_interface, side_targets) == 0x71C);
static_assert(offsetof(quellan_dvx_player_interface, webcast_target) == 0x724);
static_assert(offsetof(quellan_dvx_player_interface, combat_camera_timer) == 0xCAC);
static_assert(offsetof(quellan_dvx_player_interface, throw_target) == 0x728);
static_assert(offsetof(quellan_dvx_player_interface, webcast_level) == 0x72C);
static_assert(offsetof(quellan_dvx_player_interface, webcast_window_b) == 0x734);
static_assert(offsetof(quellan_dvx_player_interface, webcast_counter_chance) == 0xC54);
static_assert(offsetof(quellan_dvx_player_interface, throw_vector) == 0x738);
static_assert(offsetof(quellan_dvx_player_interface, prop_attach_point) == 0x744);
static_assert(offsetof(quellan_dvx_player_interface, prop_to_throw) == 0x750);
static_assert(offsetof(quellan_dvx_player_interface, prop_other) == 0x754);
static_assert(offsetof(quellan_dvx_player_interface, prop_word) == 0x758);
static_assert(offsetof(quellan_dvx_player_interface, thrown_props_explode) == 0x75C);
static_assert(offsetof(quellan_dvx_player_interface, block_handles) == 0x760);
static_assert(offsetof(quellan_dvx_player_interface, block_word) == 0x768);
static_assert(offsetof(quellan_dvx_player_interface, block_values) == 0x76C);
static_assert(offsetof(quellan_dvx_player_interface, block_limits) == 0x774);
static_assert(offsetof(quellan_dvx_player_interface, block_flags) == 0x77C);
static_assert(offsetof(quellan_dvx_player_interface, counterable) == 0x77F);
static_assert(offsetof(quellan_dvx_player_interface, block_entity) == 0x780);
static_assert(offsetof(quellan_dvx_player_interface, sync_flags) == 0x784);
static_assert(offsetof(quellan_dvx_player_interface, sync_value) == 0x788);
static_assert(offsetof(quellan_dvx_player_interface, sync_vectors) == 0x78C);
static_assert(offsetof(quellan_dvx_player_interface, travel_velocity) == 0x7A4);
static_assert(offsetof(quellan_dvx_player_interface, hit_list_timer) == 0x7B0);
static_assert(offsetof(quellan_dvx_player_interface, attack_timer_b) == 0x7B4);
static_assert(offsetof(quellan_dvx_player_interface, attack_timer_c) == 0x7B8);
static_assert(offsetof(quellan_dvx_player_interface, target_score) == 0x7BC);
static_assert(offsetof(quellan_dvx_player_interface, off_ground_time) == 0x7C0);
static_assert(offsetof(quellan_dvx_player_interface, webcast_approach) == 0x7D0);
static_assert(offsetof(quellan_dvx_player_interface, webcast_result) == 0x7D4);
static_assert(offsetof(quellan_dvx_player_interface, webcast_branch) == 0x7D8);
static_assert(offsetof(quellan_dvx_player_interface, wall_grind_dir) == 0x7DC);
static_assert(offsetof(quellan_dvx_player_interface, step_weights) == 0x7F4);
static_assert(offsetof(quellan_dvx_player_interface, webcast_range) == 0x7C8);
static_assert(offsetof(quellan_dvx_player_interface, approach_counter) == 0x7CC);
static_assert(offsetof(quellan_dvx_player_interface, approach_norm_to_crit_percent) == 0x7E0);
static_assert(offsetof(quellan_dvx_player_interface, webcast_blend) == 0x7E4);
static_assert(offsetof(quellan_dvx_player_interface, combat_pulse) == 0x7E8);
static_assert(offsetof(quellan_dvx_player_interface, combat_counters) == 0x7EC);
static_assert(offsetof(quellan_dvx_player_interface, combat_flag) == 0x7FC);
static_assert(offsetof(quellan_dvx_player_interface, jump_timer) == 0x800);
static_assert(offsetof(quellan_dvx_player_interface, jump_launch_vector) == 0x804);
static_assert(offsetof(quellan_dvx_player_interface, combat_flags) == 0x810);
static_assert(offsetof(quellan_dvx_player_interface, hit_list) == 0x818);
static_assert(offsetof(quellan_dvx_player_interface, combat_value) == 0x81C);
static_assert(offsetof(quellan_dvx_player_interface, zipjump_tunables) == 0x820);
static_assert(offsetof(quellan_dvx_player_interface, cooldowns) == 0x830);
static_assert(offsetof(quellan_dvx_player_interface, forced_evade) == 0x850);
static_assert(offsetof(quellan_dvx_player_interface, grind_flags) == 0x860);
static_assert(offsetof(quellan_dvx_player_interface, grind_vector) == 0x864);
static_assert(offsetof(quellan_dvx_player_interface, line_block_a) == 0x870);
static_assert(offsetof(quellan_dvx_player_interface, pole_spin) == 0x8CC);
static_assert(offsetof(quellan_dvx_player_interface, wall_sprint_block) == 0x8D4);
static_assert(offsetof(quellan_dvx_player_interface, line_block_b) == 0x954);
static_assert(offsetof(quellan_dvx_player_interface, pole_swing_block) == 0x9B0);
static_assert(offsetof(quellan_dvx_player_interface, jump_pairs) == 0xA00);
static_assert(offsetof(quellan_dvx_player_interface, surface_enables) == 0xA14);
static_assert(offsetof(quellan_dvx_player_interface, surface_launch) == 0xA17);
static_assert(offsetof(quellan_dvx_player_interface, ability_mask) == 0xA18);
static_assert(offsetof(quellan_dvx_player_interface, hidden_sense_allowed) == 0x533);
static_assert(offsetof(quellan_dvx_player_interface, ability_value) == 0xA1C);
static_assert(offsetof(quellan_dvx_player_interface, puny_human) == 0xA20);
static_assert(offsetof(quellan_dvx_player_interface, strength_test) == 0xA24);
static_assert(offsetof(quellan_dvx_player_interface, strength_test_flag) == 0xA30);
static_assert(offsetof(quellan_dvx_player_interface, launch_clear) == 0xA31);
static_assert(offsetof(quellan_dvx_player_interface, air_thrust_force) == 0xA34);
static_assert(offsetof(quellan_dvx_player_interface, air_thrust_speed_max) == 0xA38);
static_assert(offsetof(quellan_dvx_player_interface, hold_jump_height) == 0xA3C);
static_assert(offsetof(quellan_dvx_player_interface, hold_jump_distance) == 0xA40);
static_assert(offsetof(quellan_dvx_player_interface, anchor_vectors) == 0xC70);
static_assert(offsetof(quellan_dvx_player_interface, slingshot_test) == 0xA44);
static_assert(offsetof(quellan_dvx_player_interface, agility_flag) == 0xA64);
static_assert(offsetof(quellan_dvx_player_interface, agility_test) == 0xA68);
static_assert(offsetof(quellan_dvx_player_interface, frame_flag) == 0xAC4);
static_assert(offsetof(quellan_dvx_player_interface, evading) == 0xAC5);
static_assert(offsetof(quellan_dvx_player_interface, wall_plant_flag) == 0xA21);
static_assert(offsetof(quellan_dvx_player_interface, zip_flag) == 0xA23);
static_assert(offsetof(quellan_dvx_player_interface, evade_render) == 0xAC6);
static_assert(offsetof(quellan_dvx_player_interface, meter_block) == 0xAC8);
static_assert(offsetof(quellan_dvx_player_interface, wallplant_block) == 0xACC);
static_assert(offsetof(quellan_dvx_player_interface, pending_exit_code) == 0xAEC);
static_assert(offsetof(quellan_dvx_player_interface, wall_hold_flag) == 0xAF0);
static_assert(offsetof(quellan_dvx_player_interface, run_speed_pct) == 0xAF4);
static_assert(offsetof(quellan_dvx_player_interface, webcast_button_phases) == 0xAF8);
static_assert(offsetof(quellan_dvx_player_interface, buffered_branch) == 0xB04);
static_assert(offsetof(quellan_dvx_player_interface, air_thrust_base_force) == 0xB08);
static_assert(offsetof(quellan_dvx_player_interface, air_thrust_base_speed) == 0xB0C);
static_assert(offsetof(quellan_dvx_player_interface, swing_thrust_scale) == 0xB10);
static_assert(offsetof(quellan_dvx_player_interface, webcast_sync_enabled) == 0xB14);
static_assert(offsetof(quellan_dvx_player_interface, block_armed) == 0xB15);
static_assert(offsetof(quellan_dvx_player_interface, evade_armed) == 0xB16);
static_assert(offsetof(quellan_dvx_player_interface, zip_wall_flag) == 0xB17);
static_assert(offsetof(quellan_dvx_player_interface, cam_hints) == 0xB18);
static_assert(offsetof(quellan_dvx_player_interface, run_speed_pct_set) == 0xB1F);
static_assert(offsetof(quellan_dvx_player_interface, crawl_transition_flags) == 0xB20);
static_assert(offsetof(quellan_dvx_player_interface, obstacle_hop_time) == 0xB24);
static_assert(offsetof(quellan_dvx_player_interface, health_level) == 0xB28);
static_assert(offsetof(quellan_dvx_player_interface, health_value) == 0xB2C);
static_assert(offsetof(quellan_dvx_player_interface, time_since_hit) == 0xB30);
static_assert(offsetof(quellan_dvx_player_interface, carried_velocity) == 0xB34);
static_assert(offsetof(quellan_dvx_player_interface, crawl_entry_flag) == 0xB40);
static_assert(offsetof(quellan_dvx_player_interface, dash_active) == 0xB41);
static_assert(offsetof(quellan_dvx_player_interface, focus_hold_time) == 0xB44);
static_assert(offsetof(quellan_dvx_player_interface, focus_press_had_target) == 0xB50);
static_assert(offsetof(quellan_dvx_player_interface, timed_flags) == 0xB54);
static_assert(offsetof(quellan_dvx_player_interface, webcast_direction) == 0x7C4);
static_assert(offsetof(quellan_dvx_player_interface, move_flag) == 0xB64);
static_assert(offsetof(quellan_dvx_player_interface, movement_speed_input_set) == 0xB65);
static_assert(offsetof(quellan_dvx_player_interface, movement_speed_input) == 0xB68);
static_assert(offsetof(quellan_dvx_player_interface, spring_blocks) == 0xB6C);
static_assert(sizeof(float_spring) == 28 && alignof(float_spring) <= 4);
static_assert(offsetof(quellan_dvx_player_interface, mode_bits) == 0xBA4);
static_assert(offsetof(quellan_dvx_player_interface, line_block_c) == 0xBA8);
static_assert(offsetof(quellan_dvx_player_interface, secondary_words) == 0xC04);
static_assert(offsetof(quellan_dvx_player_interface, frame_word_f) == 0xC0C);
static_assert(offsetof(quellan_dvx_player_interface, secondary_target) == 0xC10);
static_assert(offsetof(quellan_dvx_player_interface, secondary_timer) == 0xC14);
static_assert(offsetof(quellan_dvx_player_interface, grab_target) == 0xC18);
static_assert(offsetof(quellan_dvx_player_interface, grab_time) == 0xC1C);
static_assert(offsetof(quellan_dvx_player_interface, attack_owner) == 0xC20);
static_assert(offsetof(quellan_dvx_player_interface, collision_restore_entity) == 0xC24);
static_assert(offsetof(quellan_dvx_player_interface, collision_restore_timer) == 0xC28);
static_assert(offsetof(quellan_dvx_player_interface, red_regen_delay_full_combo) == 0xC2C);
static_assert(offsetof(quellan_dvx_player_interface, black_life_steal) == 0xC50);
static_assert(offsetof(quellan_dvx_player_interface, suit_change_time_left) == 0xC58);
static_assert(offsetof(quellan_dvx_player_interface, suit_change_time) == 0xC5C);
static_assert(offsetof(quellan_dvx_player_interface, anchor_values) == 0xC60);
static_assert(offsetof(quellan_dvx_player_interface, noone_attack_me_time) == 0xCA0);
static_assert(offsetof(quellan_dvx_player_interface, below_world_timer) == 0xCA4);
static_assert(offsetof(quellan_dvx_player_interface, hand_records) == 0xCA8);

// The parameters a "REMOVE_SCENE_ENTITY" event carries after its event part.
struct hero_remove_scene_entity_parameters {
  uint32_t kind;  // 1: remove the entity named by the hash
  uint32_t name_hash;
};

// The interface as the hero's, or null (another class under type 11).
quellan_dvx_player_interface* quellan_dvx_cast(generic_interface* gi);
const quellan_dvx_player_interface* quellan_dvx_cast(const generic_interface* gi);

// Registers the hero's interface class with the class registry.
void bind_hero_player_mash_classes();
