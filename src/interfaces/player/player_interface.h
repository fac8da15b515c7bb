// player_interface: the interface (type 11) the hero carries. It turns the
// controller into requests for the hero and keeps the hero's per-frame
// movement record; hero states, cameras, the HUD and script functions read
// the hero's situation through it. It is loaded in place from the hero's
// data, so the class's layout is the stored image: 1328 bytes.
//
// The surface is wide: most operations answer a neutral default here and the
// hero's own subclass replaces them. This class keeps the fields, the hero
// state ids and the operations whose base body works on base fields.
//
// The game controls, game axes, axis controls, attacks, trick moves and the
// jump descriptions are the hero area's classes: this area only holds their
// pointers, and makes, binds and frees them through player_interface_setup
// (below), which the hero area installs.
//
// The hero's subclass (hero/player/quellan_dvx_player_interface.h) replaces
// the neutral answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/base/actor_interface.h"
#include "interfaces/player/trick_display.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"

struct game_control;
class game_axis;
class player_axis_control;
class plr_combat_attack;
class plr_trick_move;
struct line_info;
struct angle_with_sin_cos;
namespace Ise {
struct cam_shake_params;  // interfaces/effects/ise_listener.h
}  // namespace Ise
class keld_base;
class rumble_request_table;
struct interface_list_view;       // interfaces/base/target_list_search_args.h
struct target_list_search_args;  // interfaces/base/target_list_search_args.h
struct axis_filter;
struct hero_pole_spin;
struct hero_wall_sprint_block;
struct web_line;
struct web_shooter;

// Hero state ids: each hero state writes its id into `state_id` when it
// becomes active (the old id moves to `previous_state_id`).
enum hero_state_id : int32_t {
  hero_state_none = 0,
  hero_state_standing = 1,
  hero_state_crawl = 2,
  hero_state_swing = 3,
  hero_state_falling = 4,  // also stun in the air
  hero_state_jump = 5,     // jump or fly
  hero_state_wall_grind = 6,
  hero_state_wall_sprint = 7,
  hero_state_pole_swinging = 8,
  hero_state_combat = 9,
  hero_state_hit_switch = 10,
  hero_state_yoyo = 11,
  hero_state_swim = 13,
  hero_state_trick = 14,
  hero_state_wall_plant = 15,
  hero_state_evade = 16,
  hero_state_wall_evade = 17,
  hero_state_prop_throw = 18,
  hero_state_blocking = 19,
  hero_state_obstacle_hop = 20,
  hero_state_pick_up_ai = 21,
  hero_state_put_down_ai = 22,
  hero_state_death = 25,
  hero_state_wounded = 26,
  hero_state_exploded = 27,
  hero_state_strength_test = 28,
  hero_state_slingshot_point = 29,
  hero_state_agility_test = 30,
  hero_state_car_combat = 31,
  hero_state_running_grind = 32,
};

// The logical controls by number, named by their command words ("JUMP" ..
// "PAUSE_GAME", player_command_word).
enum player_command : int32_t {
  player_command_jump = 0,
  player_command_double_jump = 1,
  player_command_dual_swing = 2,
  player_command_swing = 3,
  player_command_zip = 4,
  player_command_crawl_attach = 5,
  player_command_sprint = 6,
  player_command_swing_boost = 7,
  player_command_zip_boost = 8,
  player_command_wall_sprint_attach = 9,
  player_command_pole_swing_attach = 10,
  player_command_yoyo = 11,
  player_command_wallplant = 12,
  player_command_evade = 13,
  player_command_air_evade = 14,
  player_command_block = 15,
  player_command_black = 16,
  player_command_parkour = 17,
  player_command_prop_throw = 18,
  player_command_trick_mode = 19,
  player_command_recenter_camera = 20,
  player_command_engage_freelook = 21,
  player_command_camera_lockon = 22,
  player_command_focus_target = 23,
  player_command_combat_branch_x = 24,
  player_command_combat_branch_y = 25,
  player_command_combat_branch_a = 26,
  player_command_combat_branch_b = 27,
  player_command_combat_light_melee = 28,
  player_command_combat_heavy_melee = 29,
  player_command_combat_special_attack = 30,
  player_command_combat_jump_attack = 31,
  player_command_combat_bounce_attack = 32,
  player_command_combat_counter_attack = 33,
  player_command_combat_dodge = 34,
  player_command_combat_block = 35,
  player_command_combat_brenk_save_civ = 36,
  player_command_combat_light_ranged = 37,
  player_command_combat_heavy_ranged = 38,
  player_command_combat_grapple = 39,
  player_command_combat_throw_manip = 40,
  player_command_combat_grab_civ = 41,
  player_command_combat_boss_finisher = 42,
  player_command_combat_car_finisher = 43,
  player_command_combat_boost_power_attack = 44,
  player_command_combat_boost_speed_attack = 45,
  player_command_combat_boost_air_attack = 46,
  player_command_combat_boost_web_attack = 47,
  player_command_combat_manual_dodge = 48,
  player_command_combat_script_move = 49,
  player_command_combat_momentum_light = 50,
  player_command_combat_momentum_heavy = 51,
  player_command_combat_momentum_grapple = 52,
  player_command_combat_stealth_kill = 53,
  player_command_combat_swing_light = 54,
  player_command_combat_swing_heavy = 55,
  player_command_combat_swing_grapple = 56,
  player_command_combat_light_wall_attack = 57,
  player_command_combat_heavy_wall_attack = 58,
  player_command_combat_enemy_swing_light = 59,
  player_command_combat_enemy_swing_heavy = 60,
  player_command_combat_enemy_swing_grapple = 61,
  player_command_combat_pole_swing_light = 62,
  player_command_combat_pole_swing_heavy = 63,
  player_command_combat_pole_swing_grapple = 64,
  player_command_combat_grab_obj = 65,
  player_command_trick_a = 66,
  player_command_trick_b = 67,
  player_command_trick_c = 68,
  player_command_trick_d = 69,
  player_command_web_shot = 70,
  player_command_interact = 71,
  player_command_dodge = 72,
  player_command_rarurored = 73,
  player_command_redsuit = 74,
  player_command_ranged_interact = 75,
  player_command_recover = 76,
  player_command_reflexes = 77,
  player_command_senses = 78,
  player_command_focus_mode = 79,
  player_command_reel_web = 80,
  player_command_strength_test_interact = 81,
  player_command_strength_test_left = 82,
  player_command_strength_test_right = 83,
  player_command_strength_test_main = 84,
  player_command_strength_test_quit = 85,
  player_command_cinematic_camera_r = 86,
  player_command_cinematic_camera_l = 87,
  player_command_pause_game = 88,
};

inline constexpr uint32_t player_base_controls = 25;
inline constexpr uint32_t player_logical_controls = 89;
inline constexpr uint32_t player_game_axes = 4;
inline constexpr uint32_t player_axis_controls = 3;
inline constexpr uint32_t player_attack_slots = 38;  // current_attack_index 38: none
inline constexpr uint32_t player_trick_slots = 4;
inline constexpr int32_t player_first_trick_id = 1001;  // 1001-1004; 1005: none
inline constexpr int32_t player_no_trick_id = 1005;
inline constexpr uint32_t player_ability_flags = 5;

// The stored game_control record as this area sees it: 76 bytes, its flag
// word at 0x4A, bit 0x10 the disabled bit. The hero area owns the record's
// meaning; these are the bytes the loaded image keeps.
inline constexpr uint32_t player_control_record_bytes = 76;
inline constexpr uint32_t player_control_child_a_offset = 0x0C;
inline constexpr uint32_t player_control_child_b_offset = 0x10;
inline constexpr uint32_t player_control_flags_offset = 0x4A;
inline constexpr uint16_t player_control_disabled_bit = 0x10;
inline constexpr uint16_t player_control_down_bit = 0x01;
// Disabled, second disabled and suppressed: a control reads up while any is set.
inline constexpr uint16_t player_control_inactive_bits = 0x10 | 0x800 | 0x1000;
// The hand record's target position and weight.
inline constexpr uint32_t player_hand_record_bytes = 32;
inline constexpr uint32_t player_hand_target_offset = 16;
inline constexpr uint32_t player_hand_weight_offset = 28;
// Stored sizes of the optional objects behind their presence bytes.
inline constexpr uint32_t player_game_axis_bytes = 88;
inline constexpr uint32_t player_axis_control_bytes = 232;
// Where an axis (and an axis control) keeps its stick magnitude (f32, 0..1).
inline constexpr uint32_t player_axis_magnitude_offset = 0x1C;
// Where an axis control keeps its ground direction (a vector3d): the
// movement's world direction.
inline constexpr uint32_t player_axis_control_direction_offset = 0x64;
// Where a jump description keeps its kind (the table's sort key); the
// descriptions are the hero area's classes.
inline constexpr uint32_t player_jump_info_kind_offset = 4;

class player_interface : public actor_interface {
  MASH_CLASS_GLUE(player_interface, "player_interface", actor_interface)

 public:
  // The prototype: every field zero except smoothing 0.5, the last f32 of
  // the senses component 1.0 and aux_matrix identity; usable after the
  // run-time set-up and the owner's only.
  player_interface();
  explicit player_interface(mash_in_place_t t)
      : actor_interface(t), text_a(mString::in_place_tag{}), text_b(mString::in_place_tag{}) {}
  ~player_interface() override;

  // ---- mash life cycle ----
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  // Run-time values of the fields (loaded: the image gave the tunables),
  // and the controls, game axes and axis controls made anew.
  void init_runtime(bool loaded);
  // Deletes what the run-time set-up and the owner binding made: displays,
  // game axes and axis controls, the script watch, attacks and trick moves.
  void release_runtime(bool loaded);

  // ---- contract ----
  uint32_t get_type_id() const override { return interface_type_player; }
  // Binds the interface to its owner: the detectors' back pointers, the
  // null-move listeners on the owner and both displays. A second binding
  // first undoes the first (listeners off the old owner, old displays gone).
  entity_base* set_owner(entity_base* e) override;
  // Undoes the owner binding's run-time part: the 22 listeners come off and
  // both displays are deleted.
  void release_owner_binding();
  // Does nothing in the base; the hero's subclass starts its master script.
  virtual void start_owner_script(entity_base* e) {}

  // ---- the user interface's questions and the respawn ----
  // The hero comes back after dying (the respawn dialog passes (0, 1); the
  // base reads neither word): the per-life state goes back to what the
  // run-time set-up gives it (hero state none, no jump, no queued move, the
  // ability flags, no velocity, no targets, no cooldown or frame bits, no
  // dodge, mode or surface request, the pause block and the control blend
  // down), measured from where the owner now stands. The controls and their
  // configuration stay bound. TODO(hero): which of the hero's own fields
  // (his suit, webs, timers) a respawn puts back is not known, so the
  // hero's interface adds nothing to this.
  virtual void respawn(int32_t first, int32_t second);
  // Set while the interface keeps the pause off during scene animations;
  // false from the set-up on.
  bool is_pause_blocked() const { return pause_blocked != 0; }
  // The time over which the controls blend back in as a black screen fades
  // (the loading screen writes it; 0 once the fade has ended).
  void set_control_blend_time(float seconds) { control_blend_time = seconds; }
  float get_control_blend_time() const { return control_blend_time; }
  // Raised by the crawl when it finds no collision geometry at all around
  // the crawler; false from the set-up on.
  void set_no_local_collision(bool on) { no_local_collision = on ? 1 : 0; }
  bool has_no_local_collision() const { return no_local_collision != 0; }

  // ---- state and activity ----
  virtual bool is_active() const { return active != 0; }
  virtual bool set_active(bool on) {
    active = on ? 1 : 0;
    return on;
  }
  int32_t get_state_id() const { return state_id; }
  int32_t get_previous_state_id() const { return previous_state_id; }
  // The state query other systems ask of the hero's interface (the pick-up
  // prompt's reach, the trackers' modes): 1 while his state is 2.
  uint32_t state_query() const { return state_id == hero_state_crawl ? 1u : 0u; }
  virtual void get_throw_vector(vector3d& out) const { out = vector3d{0.0f, 0.0f, 1.0f}; }
  virtual vector3d* get_average_velocity() { return &average_velocity; }
  virtual bool is_wall_sprinting() const { return state_id == hero_state_wall_sprint; }
  virtual bool is_jumping_with_kind_4_or_5() const {
    return state_id == hero_state_jump && (jump_kind == 4 || jump_kind == 5);
  }
  virtual bool is_wall_evading() const { return state_id == hero_state_wall_evade; }
  virtual bool is_wall_planting() const { return state_id == hero_state_wall_plant; }
  virtual bool is_wall_grinding() const { return state_id == hero_state_wall_grind; }
  virtual bool get_mode_flag() const { return mode_flag != 0; }
  virtual bool get_mode_variant_a() const { return mode_variant_a != 0; }
  virtual bool get_mode_variant_b() const { return mode_variant_b != 0; }
  virtual bool can_attach_to_wall() const;
  virtual bool is_crawling() const { return state_id == hero_state_crawl; }
  virtual bool is_swinging() const { return state_id == hero_state_swing; }
  virtual bool is_jumping() const { return state_id == hero_state_jump; }
  virtual bool is_falling() const { return state_id == hero_state_falling; }
  // The two hero tests can_attach_to_wall asks; false in the base.
  virtual bool can_wall_act_a() const { return false; }
  virtual bool can_wall_act_b() const { return false; }
  virtual bool is_web_0_attached() const { return false; }
  virtual bool is_web_1_attached() const { return false; }
  virtual bool is_any_web_attached() const { return is_web_0_attached() || is_web_1_attached(); }
  virtual bool are_both_webs_attached() const { return is_web_0_attached() && is_web_1_attached(); }
  virtual bool is_hand_0_busy() const { return false; }
  virtual bool is_hand_1_busy() const { return false; }
  virtual bool is_any_hand_busy() const { return is_hand_0_busy() || is_hand_1_busy(); }
  virtual bool are_both_hands_busy() const { return is_hand_0_busy() && is_hand_1_busy(); }
  virtual void set_leave_surface_requested(bool on) { leave_surface_requested = on ? 1 : 0; }
  virtual bool is_leave_surface_requested() const { return leave_surface_requested != 0; }
  // The same byte seen as the hero having lost his surface: the frame's
  // out-of-bounds recovery raises it, the crawl and wall states drop off on
  // it and clear it as they end. TODO(anim): when the surface-adhesion check
  // of the crawl IK and move-and-face compensators fails is not known.
  bool is_surface_lost() const { return is_leave_surface_requested(); }
  void set_surface_lost(bool on) { set_leave_surface_requested(on); }
  virtual int32_t get_scripted_move_state() const { return scripted_move_state; }
  virtual void set_scripted_move_state(int32_t s) { scripted_move_state = s; }
  virtual int32_t get_jump_kind() const { return jump_kind; }
  // What the hero camera asks of the hero each frame.
  // The velocity as the interface keeps it (the smoothed one).
  virtual vector3d get_velocity() const { return average_velocity; }
  // The hero fights on a wall: his wall timer has run out and his wall flag
  // is set. TODO(hero): which of the hero's timers and flags are the wall
  // timer and the wall flag is not known, so no interface answers yes.
  virtual bool is_on_wall() const { return false; }
  // The normal of the surface the hero is on. TODO(hero): where the hero's
  // interface keeps that normal is not known; the owner's up axis (world up
  // without an owner) stands in.
  virtual vector3d get_surface_normal() const;
  // A grab timer of the hero's swing runs. TODO(hero): which of the swing's
  // timers is the grab timer is not known, so no interface answers yes.
  virtual bool is_grab_timer_running() const { return false; }
  // What the chase camera asks of the hero. The base answers a hero off any
  // surface, slow, free of forced headings and holds; TODO(hero): the hero's
  // interface would answer from its movement record, crawl surface, timers,
  // pole and swing, but which of its fields hold those values is not known.
  // The speed value, and its lower and upper bounds for x (the chase asks
  // with 1.0 and pulls closer as the speed rises within them).
  virtual float get_speed() const { return 0.0f; }
  virtual void get_speed_range(float* lo, float* hi, float x) const {
    *lo = 0.0f;
    *hi = 1.0f;
  }
  // A byte flag: the hero is on a crawl surface; and a second: that surface
  // has an anchor record.
  virtual bool is_on_surface() const { return false; }
  virtual bool has_surface_anchor() const { return false; }
  // The hero crawls (state 2) on a surface and neither of his two
  // crawl-transition queries holds.
  virtual bool is_crawling_on_surface() const {
    return state_id == hero_state_crawl && is_on_surface() && !is_entering_crawl() && !is_leaving_crawl();
  }
  virtual bool is_entering_crawl() const { return false; }
  virtual bool is_leaving_crawl() const { return false; }
  virtual bool is_turn_timer_running() const { return false; }
  // A forced-heading timer runs; the heading it forces.
  virtual bool is_heading_forced() const { return false; }
  virtual vector3d get_forced_heading() const { return vector3d(0.0f, 0.0f, 1.0f); }
  virtual bool is_pole_held() const { return false; }
  virtual float get_swing_weight() const { return 0.0f; }
  virtual vector3d get_wall_plant_direction() const { return vector3d(0.0f, 0.0f, 1.0f); }
  virtual void set_jump_kind(int32_t kind) { jump_kind = kind; }

  // ---- ability flags ----
  // The frame sets flag 0 again on the ground, on walls and on swings; what each flag answers is not known.
  virtual bool get_ability_flag_0() const { return ability_flags[0] != 0; }
  virtual void set_ability_flag_0(bool on) { ability_flags[0] = on ? 1 : 0; }
  virtual bool get_ability_flag_2() const { return ability_flags[2] != 0; }
  virtual void set_ability_flag_2(bool on) { ability_flags[2] = on ? 1 : 0; }
  virtual bool get_ability_flag_1() const { return ability_flags[1] != 0; }
  virtual void set_ability_flags_1_and_2(bool on) { ability_flags[1] = ability_flags[2] = on ? 1 : 0; }
  virtual bool get_ability_flag_3() const { return ability_flags[3] != 0; }
  virtual void set_ability_flag_3(bool on) { ability_flags[3] = on ? 1 : 0; }
  virtual bool get_ability_flag_4() const { return ability_flags[4] != 0; }
  virtual void set_ability_flag_4(bool on) { ability_flags[4] = on ? 1 : 0; }
  virtual float get_jump_value() const { return 20.0f; }

  // ---- attacks and tricks (indices checked: 0 <= index < bound) ----
  virtual plr_combat_attack* get_attack(int32_t index) const;
  virtual bool has_attack_target(int32_t index);
  virtual int32_t get_current_attack_index() const { return current_attack_index; }
  virtual plr_combat_attack* get_current_attack() const { return get_attack(get_current_attack_index()); }
  virtual plr_trick_move* get_trick(int32_t id) const;
  virtual int32_t get_current_trick_id() const { return current_trick_id; }
  virtual plr_trick_move* get_current_trick() const { return get_trick(get_current_trick_id()); }
  virtual int32_t get_trick_index(int32_t id) const { return id - player_first_trick_id; }

  // ---- plain stored values ----
  virtual const char* get_text_a() const { return text_a.c_str(); }
  virtual void set_text_a(const char* text) { text_a = text != nullptr ? text : ""; }
  virtual int32_t get_number_a() const { return number_a; }
  virtual void set_number_a(int32_t n) { number_a = n; }
  virtual const char* get_text_b() const { return text_b.c_str(); }
  virtual void set_text_b(const char* text) { text_b = text != nullptr ? text : ""; }
  virtual int32_t get_number_b() const { return number_b; }
  virtual void set_number_b(int32_t n) { number_b = n; }
  virtual entity_handle resolve_vehicle_target(entity_handle h) const { return h; }
  virtual void get_actor_target(entity_handle& out) const { out = actor_target; }
  virtual void get_object_target(entity_handle& out) const { out = object_target; }
  virtual player_message_display* get_message_display() const { return message_display; }
  virtual trick_display* get_trick_display() const { return trick_disp; }
  // The display's values; without a display the setters do nothing and the
  // getters answer 0.
  virtual void set_trick_points_rate(int32_t rate);
  virtual void set_trick_points(int32_t points);
  virtual int32_t get_trick_level() const { return trick_disp != nullptr ? trick_disp->level : 0; }
  virtual int32_t get_trick_points() const { return trick_disp != nullptr ? trick_disp->points : 0; }
  virtual int32_t get_trick_points_rate() const { return trick_disp != nullptr ? trick_disp->points_rate : 0; }
  // The trick display's flash and fade toward the new level; nothing
  // without a display.
  virtual void set_trick_level(int32_t level);
  virtual float get_float_a() const { return float_a; }
  virtual void set_float_a(float v) { float_a = v; }
  virtual float get_float_b() const { return float_b; }
  virtual void set_float_b(float v) { float_b = v; }
  virtual void get_vector_a(vector3d& out) const { out = vector_a; }
  virtual void set_vector_a(float x, float y, float z) { vector_a = vector3d{x, y, z}; }
  virtual void get_vector_b(vector3d& out) const { out = vector_b; }
  virtual void set_vector_b(float x, float y, float z) { vector_b = vector3d{x, y, z}; }
  virtual void set_vector_c(const vector3d* v) { vector_c = *v; }
  virtual void get_vector_c(vector3d& out) const { out = vector_c; }
  virtual bool is_in_sloppy_dodge() const { return sloppy_dodge_flag != 0; }
  virtual void set_sloppy_dodge(bool on) { sloppy_dodge_flag = on ? 1 : 0; }
  virtual bool is_in_tight_dodge() const { return tight_dodge_flag != 0; }
  virtual void set_tight_dodge(bool on) { tight_dodge_flag = on ? 1 : 0; }
  virtual line_info* get_line_record();
  virtual matrix4x4* get_aux_matrix() { return &aux_matrix; }
  virtual void set_aux_matrix(const matrix4x4& m) { aux_matrix = m; }

  // ---- bearings (radians here, degrees below; the hero answers its own) ----
  // Where the current target lies around the body, in [0, 2 pi): about
  // the side axis / the facing axis; 3 pi / 2 without a target.
  virtual float get_target_bearing_side() const;
  virtual float get_swing_angle() const;
  virtual float get_target_bearing_facing() const;
  virtual float get_swing_side_angle() const;
  // The planar angle in (0, 2 pi] from the direction to the target to the
  // velocity; 0 without a target or a physical interface.
  virtual float get_target_heading_to_velocity() const;
  virtual float get_swing_to_anchor_angle() const;
  // The bearing of the hands' midpoint about the side axis.
  virtual float get_hands_bearing_side() const;
  virtual float get_hands_bearing_side_degrees() const;
  virtual void* get_current_web() const { return nullptr; }
  virtual void* get_swing_web() const { return get_current_web(); }
  // The owner's world forward axis (third row of its world transform); the
  // zero vector without an owner.
  virtual void get_travel_direction(vector3d& out) const;
  virtual void get_stored_handle(entity_handle& out) const { out = stored_handle; }
  virtual void set_stored_handle(entity_handle h) { stored_handle = h; }
  virtual float get_action_cooldown() const { return action_cooldown_timer; }
  virtual void set_action_cooldown(float t) { action_cooldown_timer = t; }
  virtual void set_frame_action_bits(uint32_t mask, bool on) {
    frame_action_bits = on ? (frame_action_bits | mask) : (frame_action_bits & ~mask);
  }
  virtual bool test_frame_action_bits(uint32_t mask) const { return (frame_action_bits & mask) != 0; }
  virtual bool get_option_c() const { return option_c != 0; }
  virtual void set_option_c(bool on) { option_c = on ? 1 : 0; }
  virtual bool get_option_d() const { return option_d != 0; }
  virtual void set_option_d(bool on) { option_d = on ? 1 : 0; }

  // ---- neutral constants the hero's subclass replaces ----
  virtual float get_swing_speed() const { return 1.0f; }
  virtual float get_min_swing_speed() const { return 1.0f; }
  virtual float get_swing_accel_factor() const { return 1.0f; }
  virtual float get_swing_decel_factor() const { return 1.0f; }
  virtual float get_max_swing_speed() const { return 2.0f; }
  virtual float get_combat_value() const { return 10.0f; }
  virtual float get_max_swing_boost_angle() const { return 6.2831855f; }
  virtual int32_t get_ability_value() const { return 106; }
  virtual bool allows_reflexes() const { return false; }
  virtual bool allows_senses() const { return false; }
  virtual int32_t get_player_type() const { return -1; }
  virtual int32_t is_quellan() const { return 0; }
  virtual float get_block_strength() const { return 0.0f; }
  virtual float get_web_damage_multiplier() const { return 1.0f; }
  // The swing web's limits: how long the rope may be obstructed, the
  // distances within which it sticks to the obstruction or breaks, the
  // height margin above the ground, and the web's time.
  virtual float get_swing_collision_min_time() const { return 0.0f; }
  virtual float get_swing_collision_stick_length() const { return 0.0f; }
  virtual float get_swing_collision_break_length() const { return 0.0f; }
  virtual float get_swing_param_value_l() const { return 1.0f; }
  virtual float get_web_state_time() const { return 0.0f; }
  virtual bool has_target_slot_3() const { return false; }

  // ---- what the attack searches ask ----
  // The target the interface prefers for this attack, tried before the
  // general search: none in the base.
  virtual entity_handle get_preferred_attack_target(const plr_combat_attack* attack) const { return 0; }
  // ---- what the AI and the hero's reactions ask ----
  // The requested combat action is dodge (6) / block (7); none in the base.
  virtual bool wants_dodge(float dt) { return false; }
  virtual bool wants_block(float dt) { return false; }
  virtual int32_t get_hit_react_threshold() const { return -1; }
  // The hero stores the type of its next jump; the base does nothing.
  virtual void set_forced_jump_type(int32_t type) {}
  // Pending controller challenges (kept by the hero's subclass). The clear
  // operations answer the challenge record's address (null here).
  virtual bool is_strength_test_active() const { return false; }
  virtual bool is_strength_test_named() const { return false; }
  virtual bool is_strength_test_flag() const { return false; }
  virtual void* clear_strength_test() { return nullptr; }
  virtual void stop_strength_test() {}
  virtual bool is_slingshot_test_active() const { return false; }
  virtual void* clear_slingshot_test() { return nullptr; }
  virtual void stop_slingshot_test() {}
  virtual bool get_agility_flag() const { return false; }
  virtual bool is_agility_test_active() const { return false; }
  virtual void* clear_agility_test() { return nullptr; }
  virtual void stop_agility_test() {}
  // The pending slingshot-point request was raised forced (by a script with a
  // positive number): only then does a state's default transition take it.
  virtual bool is_slingshot_test_forced() const { return false; }

  // The 32-byte record of the current swing hand (target position at 16,
  // weight at 28; a target counts while the weight is above 0): none in the
  // base.
  virtual const uint8_t* get_current_hand_record() const { return nullptr; }
  // The facing to use under a new up direction, turned gradually when the
  // two ups are more than 60 degrees apart; with apply the owner is turned
  // onto it. Writes out and returns it.
  virtual vector3d* align_to_up(vector3d* out, const vector3d* new_up, bool apply);

  // ---- movement input ----
  // The movement axis control's magnitude; 2 (a sprint) when it is above
  // 0.55 and logical control 6 (SPRINT) is down. The hero replaces it.
  virtual float get_movement_speed_input() const;
  float get_movement_speed_input_virtual() const { return get_movement_speed_input(); }
  // Passes the call on to the handler of the process-wide user-interface
  // object and answers what it answers; the hero's subclass keeps this body.
  virtual uint32_t forward_to_global_handler();
  // The owner's facing (third axis row) in the base; the hero answers its
  // jump launch vector.
  virtual vector3d* get_jump_launch_vector(vector3d* out) const;

  // ---- what the frame asks (the hero answers) ----
  // The address of the movement axis control's world direction (the first
  // axis control's ground direction); a zero vector without axis controls.
  virtual vector3d* get_movement_direction();
  // The hero keeps its jump charge (keep) or drops it; nothing in the base.
  virtual void release_jump_charge(bool keep) {}
  // The hero lets go of both webs (the first argument is not read); false,
  // nothing let go, in the base.
  virtual bool break_web(uint32_t ignored, bool leave_dangle) { return false; }
  // Marks the second hand as holding something; nothing in the base.
  virtual void set_hand_1_busy(bool busy) {}
  // The carry module says whether the owner carries an actor; nothing in
  // the base, and nothing in the hero's either: his carrying answer asks
  // the carry module itself (hero/player_interface/carry_actions.h).
  virtual void set_carrying(bool on) {}

  // ---- puppet control and the combat target ----
  // Turning puppet control on is refused unless the owner's AI allows it;
  // turning it off always holds.
  virtual void set_puppet_control(uint32_t on);
  // Whether the entity is among the targets of the owner's current combat
  // state; false for a handle that resolves to nothing, without asking.
  virtual bool is_combat_target(entity_handle h) const;

  // ---- small modes and the focus test ----
  // The first mode byte := on; on: the others := (variant, not variant);
  // off: both false.
  virtual void set_mode_flags(bool on, bool variant) {
    mode_flag = on ? 1 : 0;
    mode_variant_a = on && variant ? 1 : 0;
    mode_variant_b = on && !variant ? 1 : 0;
  }
  // The three surface-transition requests are the mode bytes one by one
  // (0: the flag itself, 1 and 2: its two sub-flags).
  void set_transition_request(int32_t which, bool on) {
    uint8_t* const bytes[3] = {&mode_flag, &mode_variant_a, &mode_variant_b};
    if (which >= 0 && which < 3) *bytes[which] = on ? 1 : 0;
  }
  // The script's mode lock: a locked hero also takes steep surfaces for
  // a queued crawl or wall sprint.
  bool is_mode_locked() const { return lock_mode != 0; }
  // Asks the interface for a mode (the wall natives ask for 2); the base
  // takes no request. TODO(hero): what the hero's interface does with the
  // desired mode is not known, so it keeps none.
  virtual void set_desired_mode(int32_t mode) {}
  void set_mode_locked(bool on) { lock_mode = on ? 1 : 0; }
  int32_t get_queued_move() const { return queued_move; }
  void set_queued_move(int32_t move) { queued_move = move; }
  bool is_double_jump_available() const { return double_jump_available != 0; }
  void set_double_jump_available(bool on) { double_jump_available = on ? 1 : 0; }
  virtual void set_ability_flag_0_virtual(bool on) { set_ability_flag_0(on); }
  // A negative value stands for 1 s; the timer is only lengthened, unless
  // forced.
  virtual void raise_trick_level_timer(float seconds, bool force) {
    if (seconds < 0.0f) seconds = 1.0f;
    if (seconds > trick_level_timer || force) trick_level_timer = seconds;
  }
  // The two targets the hero keeps; the null handle in the base.
  virtual entity_handle* get_designated_target(entity_handle* out) const {
    *out = 0;
    return out;
  }
  virtual entity_handle* get_combat_target(entity_handle* out) const {
    *out = 0;
    return out;
  }
  // The senses component's reach radius while it is on; false when off.
  // TODO(hero): the senses component (quell_senses_state) keeps its on flag;
  // which of its values is the reach radius is not known, so no reach is
  // answered.
  virtual bool get_senses_reach(float& reach) const { return false; }
  // Whether props the player throws blow up on a solid hit.
  virtual bool get_thrown_props_explode() const { return false; }
  // How code treats an entity relative to the player: the designated target
  // is near and designated; the combat target neither; any other entity is
  // near while the senses are on and it lies within their reach of the owner.
  void test_entity_focus(bool* near, bool* designated, entity_handle h, const vector3d* position) const;

  // ---- controls ----
  // Checked: null outside 0 <= i < 25 (base) / 89 (logical) or without arrays.
  game_control* get_base_control(int32_t i) const;
  game_control* get_logical_control(int32_t i) const;
  // Clears (enabled) or sets the disabled bit of one control; an index
  // outside the array changes nothing.
  void set_logical_control_enabled(uint32_t index, bool enabled);
  void set_base_control_enabled(uint32_t index, bool enabled);

  // Item hand-offs are not kept by the interface: no hand-off is pending and
  // cancelling does nothing.
  static void* find_item_handoff(entity_handle giver, entity_handle item) { return nullptr; }
  static void cancel_item_handoffs(entity_handle tag, entity_handle item, entity_handle target) {}

  // ---- what the attack selection and the tunables ask (the hero answers) ----
  // True makes roster slot 5 the current attack.
  virtual bool wants_forced_attack() { return false; }
  // The two combat counters the attack animations read (plus 1).
  virtual int32_t get_combat_counter_a() const { return 0; }
  virtual int32_t get_combat_counter_b() const { return 0; }
  // The base keeps no puny-human flag: it reads false and ignores writes.
  virtual bool get_puny_human() const { return false; }
  virtual void set_puny_human(bool on) {}
  virtual float get_jump_charge_fraction() const { return 0.0f; }

  // ---- tunables by name (interfaces/player/player_tunables.h) ----
  // The control configuration, the jump values of every kind, the enable
  // switches of the commands, buttons and axes, and a few combat values. A
  // name not known answers false with out untouched; the flags are not read.
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;
  // "PLAYER_AVERGAGE_VELOCITY" (spelt so) only.
  bool get_vector(string_hash name, vector3d& out, uint32_t flags) override;

  // ---- the stored image ----
  uint8_t sloppy_dodge_flag;                 // 0x00C
  uint8_t tight_dodge_flag;                  // 0x00D
  uint8_t reserved_00e[10];
  // The trick detectors and latches (hero/player_interface/tricks/trick_events.h
  // runs them); the reserved runs between them keep records no operation
  // reads.
  trick_big_air_detector big_air_detector;   // 0x018
  trick_loop_detector loop_detector;         // 0x030
  trick_orbit_detector orbit_detector;       // 0x03C
  trick_latch wall_jump_latch;               // 0x064
  trick_latch wall_zip_latch;                // 0x070
  trick_latch wall_tap_latch;                // 0x07C
  trick_latch ground_bounce_latch;           // 0x088
  uint8_t reserved_094[12];
  trick_latch zip_latch;                     // 0x0A0
  trick_wall_sprint_detector wall_sprint_detector;  // 0x0AC
  uint8_t reserved_0c0[124];
  trick_super_speed_detector super_speed_detector;  // 0x13C
  uint8_t reserved_14c[44];
  trick_null_move_detector null_move_detector;      // 0x178
  int32_t previous_state_id;                 // 0x240
  int32_t state_id;                          // 0x244
  int32_t last_frame_state_id;               // 0x248
  uint32_t puppet_control;                   // 0x24C
  uint8_t lock_mode;                         // 0x250: the script's mode lock
  uint8_t double_jump_available;             // 0x251
  // Run-time only: the set-up clears it whatever the image holds.
  uint8_t pause_blocked;                     // 0x252
  uint8_t active;                            // 0x253
  int32_t control_config;                    // 0x254
  game_axis* game_axes[player_game_axes];    // 0x258
  player_axis_control* axis_controls[player_axis_controls];  // 0x268: movement, camera, aux
  mash_ptr_vector<mash_virtual_base> jump_infos;             // 0x274: sorted by kind
  // A line_info (its constructor and destructor are the line check's),
  // built over these bytes by post_unmash and the constructor.
  alignas(4) uint8_t line_record[92];        // 0x288
  int32_t jump_kind;                         // 0x2E4
  uint8_t ability_flags[player_ability_flags];  // 0x2E8
  uint8_t reserved_2ed[3];
  vector3d average_velocity;                 // 0x2F0
  float velocity_smoothing;                  // 0x2FC
  vector3d last_position;                    // 0x300
  vector3d frame_velocity;                   // 0x30C
  // What the hero does on arriving in the standing state: 0 or 1 a plain
  // landing, 2 crawl attach, 3 swing, 4 fall, 5 jump, 7 wall sprint, 11 yoyo.
  int32_t queued_move;                       // 0x318
  plr_combat_attack* attacks[player_attack_slots];  // 0x31C
  int32_t current_attack_index;              // 0x3B4
  plr_trick_move* tricks[player_trick_slots];  // 0x3B8
  int32_t current_trick_id;                  // 0x3C8
  int32_t scripted_move_state;               // 0x3CC
  entity_handle interaction_target;          // 0x3D0
  // The hero's reflexes and senses components, kept as bytes here: their
  // types are the hero's (quell_reflexes and quell_senses_state in
  // hero/player_interface/quell_senses_state.h, which pin their sizes).
  uint8_t reflexes[40];                      // 0x3D4
  uint8_t senses[48];                        // 0x3FC
  player_message_display* message_display;   // 0x42C
  trick_display* trick_disp;                 // 0x430
  float trick_level_timer;                   // 0x434
  uint8_t mode_flag;                         // 0x438
  uint8_t mode_variant_a;                    // 0x439
  uint8_t mode_variant_b;                    // 0x43A
  uint8_t reserved_43b;
  int32_t switch_flick_script_function;      // 0x43C
  float ranged_max_switch_range;             // 0x440
  float float_a;                             // 0x444
  float float_b;                             // 0x448
  vector3d vector_a;                         // 0x44C
  vector3d vector_b;                         // 0x458
  vector3d vector_c;                         // 0x464
  entity_handle actor_target;                // 0x470
  entity_handle object_target;               // 0x474
  mString text_a;                            // 0x478
  int32_t number_a;                          // 0x484
  mString text_b;                            // 0x488
  int32_t number_b;                          // 0x494
  entity_handle stored_handle;               // 0x498
  float action_cooldown_timer;               // 0x49C
  uint32_t frame_action_bits;                // 0x4A0
  uint8_t reserved_4a4;
  uint8_t block_state_flag_a;                // 0x4A5: the hero is blocking
  uint8_t block_state_flag_b;                // 0x4A6: a counter is possible
  // Set by a combat move that counts as a trick, for the hero's trick state.
  // Where the stored image keeps this byte is not known: it takes the first
  // byte of a run no operation reads, and what the trick state does with it
  // is not known either (nothing reads it yet).
  uint8_t trick_flag;                        // 0x4A7
  uint8_t reserved_4a8[4];
  float min_target_range;                    // 0x4AC
  entity_handle near_opponent;               // 0x4B0
  entity_handle close_opponent;              // 0x4B4
  uint8_t reserved_4b8[4];
  void* script_watch;                        // 0x4BC: owned
  matrix4x4 aux_matrix;                      // 0x4C0
  uint8_t override_mode;                     // 0x500
  uint8_t leave_surface_requested;           // 0x501
  uint8_t reserved_502[2];
  vector3d last_safe_position;               // 0x504
  // Run-time only: the set-up clears it whatever the image holds.
  float control_blend_time;                  // 0x510
  // Run-time only, like the blend time: the set-up clears it.
  uint8_t no_local_collision;                // 0x514
  uint8_t reserved_515[5];
  uint8_t option_c;                          // 0x51A
  uint8_t option_d;                          // 0x51B
  game_control* base_controls;               // 0x51C: 25 records in the image
  game_control* logical_controls;            // 0x520: 89 records in the image
  // The car the hero fights on the roof of (0: none): kept while he is in
  // the car combat states, dropped when he leaves the car. Only the running
  // game writes it; a stored image holds 0 here.
  entity_handle car_combat_vehicle;          // 0x524
  // The prop the hero holds (0: none) and its weight, recorded by the hero
  // interface's set_held_prop. Only the running game writes them.
  entity_handle held_prop;                   // 0x528
  float held_prop_weight;                    // 0x52C

 private:
  uint8_t* control_record(game_control* array, uint32_t count, uint32_t index) const;

 public:
  // Stores the trick flag and answers what it stored.
  bool set_trick_flag(bool on) {
    trick_flag = on ? 1 : 0;
    return on;
  }
  entity_handle get_car_combat_vehicle() const { return car_combat_vehicle; }
  void set_car_combat_vehicle(entity_handle h) { car_combat_vehicle = h; }

  // Moves the trick level by delta through set_trick_level, so the display
  // flashes as for any new level (nothing happens without a display).
  virtual void add_trick_level(int32_t delta) { set_trick_level(get_trick_level() + delta); }
  // Whether the reflexes meter is lifted to its floor when it falls below
  // it; the base keeps no floor.
  virtual bool reflexes_meter_has_floor() const { return false; }
  // The reflexes and sense steps' questions of their owner: reflexes that
  // cost no meter, the blocking flag that holds both modes back, and whether
  // the sense may go on to its hidden stage. The base: none of them; the
  // hero answers the last two from block_state_flag_a and a byte of his own.
  virtual bool grants_free_reflexes() const { return false; }
  virtual bool abilities_blocked() const { return false; }
  virtual bool allows_hidden_sense() const { return false; }
  // The sense started (true); the hero derives its sense value from it.
  virtual void on_sense_started(bool on) {}
  // ---- operations the hero's subclass replaces ----
  // Applies a control configuration through player_interface_setup (below):
  // false when the number is the present one and force is clear.
  virtual bool set_control_config(int32_t config, bool force);

 public:
  // ---- the hero's accessor surface: neutral answers here ----
  // The hero's states, cameras, combat code and script functions read and
  // write the hero's state through these; only the hero's subclass keeps
  // the fields. Getters of a vector or a handle write through the out
  // pointer and return it; the base writes the neutral value.
  virtual bool get_sync_flag_a() const { return false; }
  virtual void set_sync_flag_a(uint8_t on) {}
  virtual void set_sync_flag_b(uint8_t on) {}
  virtual bool get_sync_flag_b() const { return false; }
  virtual float get_sync_value() const { return 0.0f; }
  virtual vector3d* get_sync_vector_a(vector3d* out) const { return zero_vector_out(out); }
  virtual vector3d* get_sync_vector_b(vector3d* out) const { return zero_vector_out(out); }
  virtual bool is_frame_timer_running() const { return false; }
  virtual void set_zlock_control(uint8_t on) {}
  virtual bool get_zlock_control() const { return true; }
  virtual float get_combat_target_value() const { return 0.0f; }
  virtual int32_t get_combat_target_kind() const { return 0; }
  virtual void set_throw_target_entity(entity_handle h) {}
  virtual entity_handle* get_throw_target_entity(entity_handle* out) const { return null_handle_out(out); }
  virtual void set_throw_vector(const vector3d* v) {}
  virtual void set_prop_to_throw(entity_handle h) {}
  virtual entity_handle* get_prop_to_throw(entity_handle* out) const { return null_handle_out(out); }
  virtual void set_prop_attach_point(float x, float y, float z) {}
  virtual vector3d* get_prop_attach_point(vector3d* out) const { return zero_vector_out(out); }
  virtual void set_thrown_props_explode(uint8_t on) {}
  virtual void set_prop_other(entity_handle h) {}
  virtual entity_handle* get_prop_other(entity_handle* out) const { return null_handle_out(out); }
  virtual void set_swing_override_anchor(entity_handle h) {}
  virtual void set_zip_override_anchor(entity_handle h) {}
  virtual entity_handle* get_zip_override_anchor(entity_handle* out) const { return null_handle_out(out); }
  virtual void set_movement_speed_input(float speed) {}
  virtual bool get_move_flag() const { return false; }
  virtual void set_move_flag(uint8_t on) {}
  virtual bool has_ability_bits(uint32_t mask) const { return false; }
  virtual bool is_walking() const { return false; }
  virtual bool is_running() const { return false; }
  virtual bool is_sprinting() const { return false; }
  virtual uint32_t get_attack_owner() const { return 0; }
  virtual void set_attack_owner(uint32_t owner_word) {}
  virtual void set_wall_act_a_enabled(bool on) {}
  virtual void set_wall_act_b_enabled(bool on) {}
  virtual bool can_ceiling_act() const { return false; }
  virtual void set_ceiling_act_enabled(bool on) {}
  virtual bool is_on_ground() const { return true; }
  virtual bool is_on_ceiling() const { return false; }
  // Keeps the owner's position; answers the owner's own position (null in
  // the base).
  virtual const vector3d* store_position_snapshot() { return nullptr; }
  virtual float get_released_jump_charge() const { return 0.0f; }
  virtual bool get_frame_flag() const { return false; }
  virtual void set_frame_flag(bool on) {}
  virtual void set_loco_request_id(int32_t id) {}
  // Seven combat flags the hero's interface keeps; what each one means is not known.
  virtual void set_combat_flag_1(uint8_t on) {}
  virtual bool get_combat_flag_1() const { return false; }
  virtual void set_combat_flag_2(uint8_t on) {}
  virtual bool get_combat_flag_2() const { return false; }
  virtual void set_combat_flag_3(uint8_t on) {}
  virtual bool get_combat_flag_3() const { return false; }
  virtual void set_combat_flag_4(uint8_t on) {}
  virtual bool get_combat_flag_4() const { return false; }
  virtual void set_combat_flag_5(uint8_t on) {}
  virtual bool get_combat_flag_5() const { return false; }
  virtual void set_combat_flag_6(uint8_t on) {}
  virtual bool get_combat_flag_6() const { return false; }
  virtual void set_combat_flag_7(uint8_t on) {}
  virtual bool get_combat_flag_7() const { return false; }
  virtual bool get_block_flag_b() const { return false; }
  virtual void set_block_flag_b(uint8_t on) {}
  virtual void copy_jump_pair() {}
  virtual void set_jump_pair_a(float v) {}
  virtual void set_jump_pair_b(float v) {}
  virtual int32_t get_frame_word_f() const { return -1; }
  virtual entity_handle* get_block_handle_a(entity_handle* out) const { return null_handle_out(out); }
  virtual entity_handle* get_block_handle_b(entity_handle* out) const { return null_handle_out(out); }
  virtual uint32_t get_block_word() const { return 0; }
  virtual float get_block_value_a() const { return 0.0f; }
  virtual float get_block_value_b() const { return 0.0f; }
  virtual bool get_block_flag_a() const { return false; }
  virtual void set_block_flag_a(uint8_t on) {}
  virtual float get_block_limit_a() const { return 0.0f; }
  virtual void set_block_limit_a(float v) {}
  virtual float get_block_limit_b() const { return 0.0f; }
  virtual void set_block_limit_b(float v) {}
  virtual void reset_block_limits() {}
  virtual bool get_block_flag_c() const { return false; }
  virtual entity_handle* get_block_entity(entity_handle* out) const { return null_handle_out(out); }
  virtual void force_evade(float x, float y, float z) {}
  virtual void clear_forced_evade() {}
  virtual bool is_evade_forced() const { return false; }
  virtual vector3d* get_forced_evade_direction(vector3d* out) const { return zero_vector_out(out); }
  virtual bool is_in_black_mode() const { return false; }
  virtual bool is_focus_bit() const { return false; }
  virtual bool is_meter_bit() const { return false; }
  virtual float get_suit_change_time_left() const { return 0.0f; }
  virtual float get_suit_change_time() const { return 0.0f; }
  virtual float get_sweet_manual_dodge_time() const { return 0.0f; }
  // The animation names and attack types of the dodge (block) the hero is
  // making now: empty and -1 when none.
  // TODO(hero): which of the hero's dodge and block states fills these, and
  // with which names and types, is not known; the base answers none.
  virtual const char* get_dodge_anim_name() const { return ""; }
  virtual const char* get_block_anim_name() const { return ""; }
  virtual int32_t get_dodge_type() const { return -1; }
  virtual int32_t get_block_type() const { return -1; }
  // Whether the hero is dodging (blocking) now, and the attacker he evades
  // (0: every attacker).
  // TODO(hero): what sets and clears these marks for the hero, and which
  // attacker he is said to evade, is not known; the base answers no.
  virtual bool is_dodging_attack() const { return false; }
  virtual bool is_blocking_attack() const { return false; }
  virtual entity_handle get_evaded_attacker() const { return 0; }
  // The hero's black-suit mode and his swing-attack byte, as the fighters
  // that take him for a target read them; no in the base.
  virtual bool is_in_rarurored_mode() const { return false; }
  virtual uint8_t get_swing_attack() const { return 0; }
  virtual void clear_line_block_b() {}
  virtual void set_landing_recovery_requested(bool on) {}
  virtual void set_grind_vector(const vector3d* v) {}
  virtual vector3d* get_grind_vector(vector3d* out) const { return zero_vector_out(out); }
  virtual bool get_grind_flag_a() const { return false; }
  virtual void set_grind_flag_a(bool on) {}
  // The swing tunables the anchor choice and the swing states use. Angles
  // given in degrees are kept as cosines (and sines); the web lengths are
  // kept squared.
  virtual void set_sweet_spot_incline_angle(float degrees) {}
  virtual void set_sweet_spot_distance(float v) {}
  virtual void set_sweet_cone_angle(float degrees) {}
  virtual void set_max_swing_web_length(float length) {}
  virtual void set_min_swing_web_length(float length) {}
  virtual void set_min_dynamic_sweet_length(float v) {}
  virtual void set_max_dynamic_sweet_length(float v) {}
  virtual void set_max_high_speed_sweet_length(float v) {}
  virtual void set_max_no_anchor_sweet_length(float v) {}
  virtual void set_sweet_spot_overdrive_velocity(float v) {}
  virtual void set_min_dynamic_sweet_angle(float radians) {}
  virtual void set_max_dynamic_sweet_angle(float radians) {}
  virtual void set_swing_param_value_l(float v) {}
  virtual void set_swing_extra_a(float v) {}
  virtual void set_swing_extra_b(float v) {}
  virtual void set_swing_extra_c(float v) {}
  virtual void set_swing_extra_d(float v) {}
  virtual void set_swing_extra_e(float v) {}
  // The grouped reads write their outputs in argument order; the base
  // writes none.
  virtual void get_sweet_spot_params(float* incline_sin, float* incline_cos, float* cone_cos, float* distance,
                                     float* min_length_sq, float* max_length_sq) const {}
  virtual void get_dynamic_sweet_params(float* min_length, float* max_length, float* max_high_speed_length,
                                        float* overdrive_velocity, float* max_no_anchor_length, float* min_angle,
                                        float* max_angle) const {}
  virtual void get_swing_params_c(float* first, float* second) const {}
  virtual void get_swing_extra_params(float* a, float* b, float* c, float* d) const {}
  virtual void get_swing_params_e(float* first, float* second) const {}
  virtual float get_web_value_c() const { return 0.0f; }
  virtual ::web_shooter* get_web_shooter() { return nullptr; }
  // Hand 0 or 1 only: null for any other index.
  virtual const uint8_t* get_hand_record(int32_t hand) const { return nullptr; }
  virtual line_info* get_jump_line_block() { return nullptr; }
  virtual line_info* get_yoyo_line_block() { return nullptr; }
  virtual hero_pole_spin* get_pole_spin() { return nullptr; }
  virtual bool is_pole_spin_fast() const { return false; }
  virtual int32_t get_swing_hand() const { return -1; }
  virtual int32_t get_other_hand(int32_t hand) const { return -1; }
  // Hand 0 (right) or 1 (left) only: null for any other index.
  virtual web_line* get_web(int32_t hand) const { return nullptr; }
  virtual axis_filter* get_facing_filter() { return nullptr; }
  virtual axis_filter* get_up_filter() { return nullptr; }
  virtual angle_with_sin_cos* get_hook_angle() { return nullptr; }
  virtual hero_wall_sprint_block* get_wall_sprint_block() { return nullptr; }
  virtual void* get_wallplant_block() { return nullptr; }
  virtual void* get_pole_swing_block() { return nullptr; }
  virtual float get_swing_param_value_d() const { return 0.0f; }
  virtual float get_swing_param_value_e() const { return 0.0f; }
  virtual float get_swing_state_value() const { return 0.0f; }
  virtual void set_noone_attack_me_time(float seconds) {}
  virtual float get_swing_boost_cooldown_time() const { return 0.0f; }
  virtual float get_min_swing_boost_angle() const { return 0.0f; }
  virtual float get_swing_scaled_a() const { return 0.0f; }
  virtual float get_zipjump_boost_force() const { return 0.0f; }
  virtual float get_swing_jump_boost() const { return 1.0f; }
  virtual float get_swing_scaled_c() const { return 0.0f; }
  virtual float get_swing_scaled_d() const { return 0.0f; }
  virtual float get_swing_param_value_i() const { return 1.0f; }
  virtual float get_swing_param_value_j() const { return 1.0f; }
  virtual float get_swing_param_value_k() const { return 1.0f; }
  virtual float get_swing_param_value_m() const { return 0.0f; }
  virtual void set_swing_angles(float third, float to_anchor, float sixth) {}
  virtual float get_swing_min_angle_for_velocity_preservation() const { return -1.0f; }
  virtual void set_swing_min_angle_for_velocity_preservation(float v) {}
  virtual bool get_swing_avoid_ground() const { return false; }
  virtual void set_swing_avoid_ground(bool on) {}
  virtual bool is_timed_flag_a() const { return false; }
  virtual void set_timed_flag_a(bool on, float seconds) {}
  virtual bool is_timed_flag_b() const { return false; }
  virtual void set_timed_flag_b(bool on, float seconds) {}
  virtual bool is_webcast_blend_full() const { return false; }
  virtual bool is_webcast_blend_on() const { return false; }
  virtual float get_webcast_blend() const { return 0.0f; }
  virtual void set_webcast_blend(bool on) {}
  virtual bool is_combat_pulse_strong() const { return false; }
  virtual bool is_combat_pulse_on() const { return false; }
  virtual bool is_in_webcast_approach_normal_hit_range() const { return false; }
  virtual bool is_in_webcast_approach_critical_hit_range() const { return false; }
  virtual bool is_in_approach_counter() const { return false; }
  virtual bool is_in_webcast_approach_early_range() const { return false; }
  virtual float get_approach_norm_to_crit_percent() const { return 0.0f; }
  virtual int32_t get_approach_counter() const { return 0; }
  virtual void set_combat_pulse(bool on) {}
  virtual void set_jump_launch_vector(const vector3d* v) {}
  virtual bool is_jump_timer_running() const { return false; }
  virtual void start_jump_timer(bool on) {}
  virtual bool get_combat_flag() const { return false; }
  virtual void set_combat_flag(uint8_t on) {}
  virtual void set_wall_hold_flag(uint8_t on) {}
  virtual bool get_wall_hold_flag() const { return false; }
  virtual uint32_t get_prop_word() const { return 0; }
  virtual bool is_suit_mode_locked() const { return false; }
  virtual line_info* get_line_block_c() { return nullptr; }

 protected:
  static vector3d* zero_vector_out(vector3d* out) {
    *out = vector3d{0.0f, 0.0f, 0.0f};
    return out;
  }
  static entity_handle* null_handle_out(entity_handle* out) {
    *out = 0;
    return out;
  }

 public:
  // ---- webs, suits, timers and target slots (the hero answers) ----
  // Marks the first hand as holding something; nothing in the base.
  virtual void set_hand_0_busy(bool busy) {}
  // The web line of the hand chosen for the next swing; none in the base.
  virtual web_line* select_swing_hand(int32_t hand) { return nullptr; }
  // Which web lines are in use: -1 none, 0 or 1 that hand's only, 2 both.
  virtual int32_t get_active_webs() const { return 0; }
  // One hand lets its web go (the second argument is not read); false,
  // nothing let go, in the base.
  virtual bool release_web(int32_t hand, uint32_t ignored, bool leave_dangle) { return false; }
  virtual void retract_web(int32_t hand, bool reset) {}
  virtual void release_web_kept(int32_t hand, uint32_t mode) {}
  virtual void hide_web_dangles() {}
  // Where the first web with its line out is going; false without one.
  virtual bool get_out_web_target(vector3d* out) const { return false; }
  virtual void set_up_web_polytube(entity_base* polytube, float length) {}
  virtual void lock_suit(bool lock, bool black) {}
  virtual void add_jump_charge(float dt) {}
  virtual void set_jump_charge_fraction(float f) {}
  // The cooldowns started by the hero's states, and their tests.
  virtual void start_cooldown_1(float time, bool force) {}
  virtual void start_cooldown_2(float time, bool force) {}
  virtual void start_cooldown_3(float time, bool force) {}
  virtual void start_landing_recovery(float time, bool force) {}
  virtual void start_cooldown_5(float time, bool force) {}
  virtual void start_cooldown_6(float time, bool force) {}
  virtual void start_cooldown_7(float time, bool force) {}
  virtual bool is_cooldown_1() const { return false; }
  virtual bool is_cooldown_2() const { return false; }
  virtual bool is_cooldown_3() const { return false; }
  virtual bool is_landing_recovery() const { return false; }
  virtual bool is_cooldown_5() const { return false; }
  virtual bool is_cooldown_7() const { return false; }
  virtual bool is_cooldown_6() const { return false; }
  // How far the landing recovery still holds the hero, 1 to 0.
  virtual float get_landing_recovery() const { return 0.0f; }
  // The swing speed limits at a progress fraction (negative: the hero's
  // own progression).
  virtual float get_max_swing_speed(float progress) const { return 2.0f; }
  virtual float get_min_swing_speed(float progress) const { return 1.0f; }
  virtual float get_swing_accel_factor(float progress) const { return 1.0f; }
  virtual float get_swing_decel_factor(float progress) const { return 1.0f; }
  virtual void get_swing_speed_range(float* min_out, float* max_out, float progress) const {}
  virtual void update_swing_speed(float input, float dt) {}
  virtual bool has_target_slot_1() const { return false; }
  virtual bool has_target_slot_2() const { return false; }
  virtual void clear_target_slot_2() {}
  virtual void clear_target_slot_3() {}
  virtual vector3d* get_target_slot_1_position(vector3d* out) const {
    *out = vector3d{0.0f, 0.0f, 0.0f};
    return out;
  }
  virtual vector3d* get_target_slot_3_position(vector3d* out) const {
    *out = vector3d{0.0f, 0.0f, 0.0f};
    return out;
  }
  // The direction the hero travels in, told from a reference direction
  // (the second argument is not read); the owner's forward axis here.
  virtual vector3d* get_travel_direction(vector3d* out, uint32_t ignored, const vector3d* reference) const {
    get_travel_direction(*out);
    return out;
  }
  virtual void reset_orientation_filters() {}
  virtual bool is_immune_to_gunfire() const { return false; }

  // ---- upgrades (the hero answers) ----
  // The script's progress fraction made an upgrade level and applied;
  // nothing in the base.
  virtual void set_rpg_progress(float fraction) {}
  // Every upgrade of the hero put into the state the level gives it;
  // nothing in the base.
  virtual void set_upgrade_level(int32_t level) {}

  // ---- suit locks, lock-on target, webcast results and the jump (the hero answers) ----
  // 0 here, 1 for the hero's interface.
  virtual int32_t get_player_kind() const { return 0; }
  // The temporary suit lock taken and ended; nothing in the base.
  virtual void lock_suit_mode(bool buffers, float buffer_time) {}
  virtual void unlock_suit_mode() {}
  // The frame's targeting step: the nearby opponents, found through the
  // control layer's hook; the hero's interface adds its own target upkeep.
  virtual void update_targeting(float dt);
  // The lock-on target; none in the base.
  virtual void set_current_target(entity_handle h) {}
  virtual entity_handle get_current_target() const { return 0; }
  virtual bool is_valid_zlock_target(entity_handle h) { return false; }
  // The height margin of a zip to the zip override anchor.
  virtual void set_target_score(float score) {}
  // The anchor search's weight of a candidate point (its cost is score x
  // weight); every point weighs 1 in the base.
  virtual float get_anchor_score_factor(const vector3d& point, uint32_t word, float weight) { return 1.0f; }
  // The webcast approach's records; no approach in the base.
  virtual bool is_in_webcast_approach_counter_range() const { return false; }
  virtual int32_t get_webcast_result() const { return 0; }
  virtual int32_t get_webcast_branch() const { return 0; }
  virtual int32_t get_webcast_approach() const { return 0; }
  // The web-cast state word: 0 while no web-cast runs; only the hero runs
  // one.
  virtual uint32_t get_webcast_state() const { return 0; }
  virtual bool is_webcasting_entity(entity_handle h) const { return false; }
  // Whether holding the jump command may charge the jump.
  virtual bool can_charge_jump() const { return true; }
  // Whether a jump fires this frame (the combat states ask it as
  // wants_jump); never in the base.
  virtual bool frame_input_query(float dt) { return false; }
};

static_assert(sizeof(player_interface) == 1328);
static_assert(offsetof(player_interface, sloppy_dodge_flag) == 0x00C);
static_assert(offsetof(player_interface, tight_dodge_flag) == 0x00D);
static_assert(offsetof(player_interface, big_air_detector) == 0x018);
static_assert(offsetof(player_interface, loop_detector) == 0x030);
static_assert(offsetof(player_interface, orbit_detector) == 0x03C);
static_assert(offsetof(player_interface, wall_jump_latch) == 0x064);
static_assert(offsetof(player_interface, ground_bounce_latch) == 0x088);
static_assert(offsetof(player_interface, zip_latch) == 0x0A0);
static_assert(offsetof(player_interface, wall_sprint_detector) == 0x0AC);
static_assert(offsetof(player_interface, super_speed_detector) == 0x13C);
static_assert(offsetof(player_interface, null_move_detector) == 0x178);
static_assert(offsetof(player_interface, previous_state_id) == 0x240);
static_assert(offsetof(player_interface, state_id) == 0x244);
static_assert(offsetof(player_interface, last_frame_state_id) == 0x248);
static_assert(offsetof(player_interface, puppet_control) == 0x24C);
static_assert(offsetof(player_interface, lock_mode) == 0x250);
static_assert(offsetof(player_interface, double_jump_available) == 0x251);
static_assert(offsetof(player_interface, queued_move) == 0x318);
static_assert(offsetof(player_interface, pause_blocked) == 0x252);
static_assert(offsetof(player_interface, trick_flag) == 0x4A7);
static_assert(offsetof(player_interface, active) == 0x253);
static_assert(offsetof(player_interface, control_blend_time) == 0x510);
static_assert(offsetof(player_interface, no_local_collision) == 0x514);
static_assert(offsetof(player_interface, control_config) == 0x254);
static_assert(offsetof(player_interface, game_axes) == 0x258);
static_assert(offsetof(player_interface, axis_controls) == 0x268);
static_assert(offsetof(player_interface, jump_infos) == 0x274);
static_assert(offsetof(player_interface, line_record) == 0x288);
static_assert(offsetof(player_interface, jump_kind) == 0x2E4);
static_assert(offsetof(player_interface, ability_flags) == 0x2E8);
static_assert(offsetof(player_interface, average_velocity) == 0x2F0);
static_assert(offsetof(player_interface, velocity_smoothing) == 0x2FC);
static_assert(offsetof(player_interface, last_position) == 0x300);
static_assert(offsetof(player_interface, frame_velocity) == 0x30C);
static_assert(offsetof(player_interface, attacks) == 0x31C);
static_assert(offsetof(player_interface, current_attack_index) == 0x3B4);
static_assert(offsetof(player_interface, tricks) == 0x3B8);
static_assert(offsetof(player_interface, current_trick_id) == 0x3C8);
static_assert(offsetof(player_interface, scripted_move_state) == 0x3CC);
static_assert(offsetof(player_interface, interaction_target) == 0x3D0);
static_assert(offsetof(player_interface, reflexes) == 0x3D4);
static_assert(offsetof(player_interface, senses) == 0x3FC);
static_assert(offsetof(player_interface, message_display) == 0x42C);
static_assert(offsetof(player_interface, trick_disp) == 0x430);
static_assert(offsetof(player_interface, trick_level_timer) == 0x434);
static_assert(offsetof(player_interface, mode_flag) == 0x438);
static_assert(offsetof(player_interface, switch_flick_script_function) == 0x43C);
static_assert(offsetof(player_interface, ranged_max_switch_range) == 0x440);
static_assert(offsetof(player_interface, float_a) == 0x444);
static_assert(offsetof(player_interface, vector_a) == 0x44C);
static_assert(offsetof(player_interface, vector_c) == 0x464);
static_assert(offsetof(player_interface, actor_target) == 0x470);
static_assert(offsetof(player_interface, object_target) == 0x474);
static_assert(offsetof(player_interface, text_a) == 0x478);
static_assert(offsetof(player_interface, number_a) == 0x484);
static_assert(offsetof(player_interface, text_b) == 0x488);
static_assert(offsetof(player_interface, number_b) == 0x494);
static_assert(offsetof(player_interface, stored_handle) == 0x498);
static_assert(offsetof(player_interface, action_cooldown_timer) == 0x49C);
static_assert(offsetof(player_interface, frame_action_bits) == 0x4A0);
static_assert(offsetof(player_interface, block_state_flag_a) == 0x4A5);
static_assert(offsetof(player_interface, block_state_flag_b) == 0x4A6);
static_assert(offsetof(player_interface, min_target_range) == 0x4AC);
static_assert(offsetof(player_interface, near_opponent) == 0x4B0);
static_assert(offsetof(player_interface, close_opponent) == 0x4B4);
static_assert(offsetof(player_interface, script_watch) == 0x4BC);
static_assert(offsetof(player_interface, aux_matrix) == 0x4C0);
static_assert(offsetof(player_interface, override_mode) == 0x500);
static_assert(offsetof(player_interface, leave_surface_requested) == 0x501);
static_assert(offsetof(player_interface, last_safe_position) == 0x504);
static_assert(offsetof(player_interface, option_c) == 0x51A);
static_assert(offsetof(player_interface, option_d) == 0x51B);
static_assert(offsetof(player_interface, base_controls) == 0x51C);
static_assert(offsetof(player_interface, logical_controls) == 0x520);
static_assert(offsetof(player_interface, car_combat_vehicle) == 0x524);
static_assert(offsetof(player_interface, held_prop) == 0x528);

// The interface as a player interface, or null when it is none (another
// class may sit under type 11, as test stand-ins do).
player_interface* player_interface_cast(generic_interface* gi);
const player_interface* player_interface_cast(const generic_interface* gi);
// The player interface of an entity's table, or null (type 11 absent or no
// table).
player_interface* player_interface_of(entity_base* e);

// The process-wide user-interface object lives above the interface, which
// reaches its handler through interfaces_ui (interfaces/base/interfaces_ui.h).

// The movement speed input from the movement magnitude and the sprint
// control: above 0.55 with sprint down, 2.
float movement_speed_from(float magnitude, bool sprint_down);

void bind_player_interface_mash_classes();

// The control layer of the player interface: its 25 base and 89 command
// controls, four game axes and three axis controls are the hero area's
// classes, so the set-up and tear-down that build, reset, bind and destroy
// them are installed by that area at start-up
// (hero/player_interface/player_interface_setup.h). The defaults record the
// call and do nothing: without them the interface keeps no axes and its
// controls stay as the image left them.
struct player_interface_setup_services {
  // The run-time set-up's control steps, after the run-time objects of an
  // earlier set-up went (release_runtime_objects): four new game axes on the
  // slot pairs (25, 26) .. (31, 32), base control n on source n (0
  // disabled), every command disabled and three unbound, disabled axis
  // controls.
  void (*create_controls)(player_interface& pi);
  // After loading: every base and command control cleared and reset.
  void (*reset_loaded_controls)(player_interface& pi);
  // Heap-made game axes and axis controls deleted, loaded ones (in pack
  // memory) release their members; the attacks and trick moves deleted;
  // every pointer nulled.
  void (*release_runtime_objects)(player_interface& pi);
  // Every base and command control destroyed (their owned children freed).
  void (*destroy_controls)(player_interface& pi);
  // Applies a control configuration (the hero's binding table for the
  // hero's interface): false when the number is the present one and force
  // is clear. Whoever applies a configuration goes through this one entry.
  bool (*set_control_config)(player_interface& pi, int32_t config, bool force);
  // The base's targeting step of the frame: the opponents within 30 and
  // within 10 of the owner (update_targeting's base body).
  void (*update_nearby_targets)(player_interface& pi, float dt);
  // Whether the attack object (its class lives with the hero's controller)
  // has a target. The default answers no target.
  bool (*has_target)(plr_combat_attack* attack, player_interface* pi, bool check_allowed);
  // The tunables by name (interfaces/player/player_tunables.h) ask these.
  // The word of jump kind 0..41 in tunable names ("IDLE" .. "NO_JUMP"); null
  // gives the kind no names. The words must not change while the table is
  // installed: the names' hashes are made once per installed function.
  const char* (*jump_kind_word)(int32_t kind);
  // One value of the kind's description (the shared default one for a kind
  // without its own). False when nothing is read or written: no description,
  // or a charged value of a plain jump.
  bool (*read_jump_value)(const player_interface& pi, int32_t kind, int32_t which, float* out);
  bool (*write_jump_value)(player_interface& pi, int32_t kind, int32_t which, float value);
  // The reflexes component's level (0 to 1) and its add (then clamped).
  float (*reflexes_level)(const player_interface& pi);
  void (*reflexes_add)(player_interface& pi, float amount);
  // The enabled byte of a game axis / an axis control (never null objects).
  uint8_t* (*game_axis_enabled)(game_axis* axis);
  uint8_t* (*axis_control_enabled)(player_axis_control* control);
  // What the AI asks of the hero that only the hero's own code can answer:
  // its red-versus-black meter (the meter manager is the hero's) and its
  // anchor searches; without them there are no meters and no poles, as in a
  // game without the hero.
  // The hero's red-versus-black meter is below 0; false without meters.
  bool (*alignment_negative)();
  // Appends the handles of the electrical swing objects within the radius
  // of the centre, best first, at most max_count; none without the hero.
  void (*electrical_swing_objects)(const vector3d& centre, float radius, uint32_t max_count,
                                   std::vector<uint32_t>& out);
  // The best entry of a list of interfaces (the entity evaluated for an
  // entry is its owner), or null: the hero's searches over the AI's target
  // evaluation (interfaces/base/target_list_search_args.h). The default
  // records the call and finds nothing.
  generic_interface* (*find_best_entity_in_list)(entity_base* searcher, const interface_list_view& items,
                                                 const target_list_search_args& args);
  // The effect interface asks these of the hero's side of the game.
  // The game camera's effect records: add answers a handle or 0.
  uint32_t (*add_camera_shake)(keld_base* camera, const Ise::cam_shake_params& params);
  bool (*is_camera_shake_active)(keld_base* camera, uint32_t handle);
  void (*remove_camera_shake)(keld_base* camera, uint32_t handle);
  // Whether the owner's player interface says it wears the black suit.
  bool (*in_black_suit)(entity_base* owner);
  // The application's rumble requests, or null.
  rumble_request_table* (*rumble_table)();
};
extern service_table<player_interface_setup_services> player_interface_setup;
