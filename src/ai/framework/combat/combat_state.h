#pragma once
// The shared combat state of the hero and the AI fighters: it runs combat
// moves. Moves are states of the actor's animation combat layer that carry a
// combo_move_data record; the state tells the animation which move it wants
// (COMBAT_DESIRED_MOVE and COMBAT_SCRIPT_DESIRED_MOVE), watches the layer
// enter each move, takes the move's targets, runs its work and ends with an
// exit code when the layer leaves the combat category or the ground under the
// fighter changes. The subclasses say which move to ask for
// (get_initial_move_request, choose_move_request) and take what they chose
// when a move starts (on_move_started).
//
// The object is used again at every activation: activate makes the five
// script arrays the move scripts receive, the hit list and the 20 event
// callbacks; deactivate releases all of them. Other fighters' jobs read the
// target lists under the process-wide combat lock, so every reader tests the
// arrays for null: deactivate detaches them under the lock and frees them
// after leaving it.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "ai/framework/states/enhanced_state.h"
#include "audio/sound_response.h"
#include "core/base/service_table.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "core/time/countdown_timer.h"
#include "entity/handles/entity_handle.h"
#include "interfaces/manip/manip_search.h"
#include "resources/resource_key.h"

class als_inode;
class combo_move_data;
class cpu_combat_inode;
class entity_base;
class info_node;
class event;
class standing_interface;
class time_interface;
struct quat3_record;
struct recursive_lock;
struct script_ref_item;
namespace als {
class state_machine;
}

// The weapons the running move uses, by name.
struct combat_weapon_pair {
  string_hash weapon_to_use;
  string_hash weapon_to_use_2;
};

// A script array the state owns (or borrows): the move scripts receive the
// array itself; releasing an owning holder drops one reference on it.
struct combat_array_holder {
  script_ref_item* array;
  uint8_t owned;
  uint8_t pad_[3];
};

// move_values holds exactly this many numbers; the last is the frame's move
// request as the scripts number it.
inline constexpr uint32_t combat_move_value_count = 51;
inline constexpr uint32_t combat_move_request_value = 50;

// The move the state asks for when it has none to ask for.
inline constexpr int32_t combat_no_move_request = 38;
// The request that names a scripted move by its index.
inline constexpr int32_t combat_scripted_move_request = 21;

// Animation events the state listens to, as bits of anim_events, in the
// order its callbacks are registered.
namespace combat_anim_event {
inline constexpr uint32_t ANIM_ACTION = 0x1;
inline constexpr uint32_t ATTACK_BEGIN = 0x2;
inline constexpr uint32_t ATTACK_END = 0x4;
inline constexpr uint32_t ATTACK = 0x8;
inline constexpr uint32_t WEB_SHOOT = 0x10;
inline constexpr uint32_t WEB_RELEASE = 0x20;
inline constexpr uint32_t GAME_CAMERA_ON = 0x40;
inline constexpr uint32_t GAME_CAMERA_OFF = 0x80;
inline constexpr uint32_t MOVE_BEGIN = 0x100;
inline constexpr uint32_t MOVE_END = 0x200;
inline constexpr uint32_t ROTATE_BEGIN = 0x400;
inline constexpr uint32_t ROTATE_END = 0x800;
inline constexpr uint32_t TRANSLATE_BEGIN = 0x1000;
inline constexpr uint32_t TRANSLATE_END = 0x2000;
inline constexpr uint32_t count = 14;
// The event names in bit order.
extern const char* const names[count];
}  // namespace combat_anim_event

// The move-script callbacks, as indices into combat_state::callbacks, in the
// order the script's functions are looked up.
namespace combat_callback {
enum index : uint32_t {
  init_move,
  frame_advance,
  hit_target,
  allow_target_hit,
  spawn_hit_fx,
  spawn_blocked_fx,
  spawn_hit_sound,
  spawn_attack_sound,
  spawn_missed_sound,
  spawn_dodged_sound,
  spawn_blocked_sound,
  spawn_attack_window_sound,
  get_als_facing,
  get_als_up,
  get_als_position,
  get_jump_launch_vector,
  get_blast_vector,
  kill_move,
  custom_camera,
  custom_camera_engaged,
  combat_move,
  move_transition,
  strength_test_values,
  playback_speed,
  get_damage,
  get_damage_type,
  get_auto_calc_target_pos,
  get_auto_calc_target_dir,
  set_gun_fire_info,
  set_rocket_fire_info,
  set_grenade_fire_info,
  update_target_lists,
  count
};
}  // namespace combat_callback
static_assert(combat_callback::count == 32);

// What the state asks of the world above the AI (its slow-down, floor
// probe, quests and time interface) is part of ai_world.

// The shared combat state.
// Where the frame found its move record (combat_state_frame.cpp).
struct combat_move_source;
struct combat_frame_record;

class combat_state : public enhanced_state {
  MASH_CLASS(combat_state, "combat_state", enhanced_state)

 public:
  combat_state();
  ~combat_state() override;

  // ---- serialisation hooks ----
  void post_unmash() override;
  // The fix-up of a state loaded in place: the weapon pair's two names are
  // read from the section.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  // ---- the state's life ----
  // Subscribes to the animation events, makes the script arrays and resets
  // every per-activation field.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Undoes activate, hands the outcome to the AI and puts the combat layer's
  // variables back to their idle values; the hero lets go of his webs unless
  // the next state is a swing.
  void deactivate(const state_graph_node* next) override;
  // The per-frame update; returns a state exit code (NO_EXIT: stay).
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  bool is_combat_state() override { return true; }
  // ASG_CATEGORY_COMBAT.
  uint32_t get_category() override { return 2; }

  // ---- what the subclasses answer ----
  // The first move request; the argument is left as the caller preset it.
  virtual int32_t get_initial_move_request(int32_t* arg) { return 0; }
  // The request while no new move starts this frame (38: none). The base
  // asks for none: the factory never makes a bare combat state.
  virtual int32_t choose_move_request(float dt, int32_t* arg) { return combat_no_move_request; }
  // A new move has started on the combat layer.
  virtual void on_move_started() {}

  // ---- the move ----
  // Copies the move's parameters and flags into the state at a move start.
  virtual void update_move_params(const combo_move_data* move, bool move_started);
  // ---- the animation variables (ai/combat/moves/combat_anim_vars.cpp) ----
  // The targets and the last attack's outcome on the combat layer; the
  // first live target's variables through the next operation.
  virtual void update_als_target_params(als_inode* als, const combo_move_data* move);
  // What is known of one target (not null), on layer 0.
  virtual void update_als_primary_target_params(als_inode* als, entity_base* target);
  // Where to face, which way is up and where to stand, on layer 0; a move
  // whose flags ask for none leaves the variable as it was.
  virtual void update_als_facing(als_inode* als, const combo_move_data* move);
  virtual void update_als_up(als_inode* als, const combo_move_data* move);
  virtual void update_als_position(als_inode* als, const combo_move_data* move);
  // The move's work this frame (attack window, hits).
  virtual void execute_move(float dt, int32_t request, als_inode* als, info_node* cpu);
  // Fills move_values (re-sized to 51 first) for the move scripts.
  virtual void update_move_values(const combo_move_data* move, als_inode* als, float dt);
  // Binds the script of the move the combat layer now plays, or tells the
  // bound script of the new move when the move continues it
  // (ai/combat/moves/move_script.h).
  void bind_move_script(float dt);
  // Plays one move sound through the script's callback (the function index
  // of one of the sound callbacks, -1 for none) or, failing that, as a
  // sound event on subject's sound interface.
  virtual void play_move_sound(const combo_move_data* move, entity_base* subject, string_hash sound_event,
                               const vector3d* position, int32_t callback, int32_t reserved);
  // True ends the move and the state: a move that continues a sync that was
  // never made.
  virtual bool should_end_move(const combo_move_data* move, als_inode* als, float dt);
  // Landing damage for a landing at that fall speed; true when taken. The
  // fall speed goes to the ALS (FALL_SPEED) whether or not it hurt.
  virtual bool apply_landing_damage(float fall_speed);
  // Releases every target: previous_target_list takes the current ones and
  // target_list and contact_list are emptied.
  virtual void release_targets();
  // ---- hit outcome (ai/combat/hits/hit_outcome.cpp) ----
  // The damage type (0 to 7) and damage the move deals to target (null: no
  // particular target); the move script may replace the engine's value.
  virtual int32_t get_damage_type(const combo_move_data* move, entity_base* target = nullptr);
  virtual int32_t get_damage(const combo_move_data* move, entity_base* target);
  // The direction and force the move throws the target (a live entity) with.
  virtual vector3d* get_blast_vector(vector3d* out, const combo_move_data* move, uint32_t target);
  // The impact or block sounds of a hit; move and hit_point are not read here.
  virtual void play_hit_fx(const combo_move_data* move, entity_base* attacker, entity_base* victim,
                           const vector3d* hit_point, int32_t damage, bool blocked);
  // Whether the target dodges (blocks) the move; on true the controller's
  // state word gains 0x40 (0x100), the target's team gauge rises and
  // attack_dodged (attack_blocked) is set. hit_target passes chain_size,
  // the move, 0, 0, 4 and its controller.
  virtual bool try_target_dodge(entity_base* target, int32_t chain_size, const combo_move_data* move, uint32_t a,
                                uint32_t b, uint32_t c, cpu_combat_inode* controller);
  virtual bool try_target_block(entity_base* target, int32_t chain_size, const combo_move_data* move,
                                const quat3_record* ground_react, uint32_t a, uint32_t b, uint32_t c,
                                cpu_combat_inode* controller);
  // ---- weapon fire (ai/combat/moves/move_weapon_fire.cpp) ----
  // The weapon step of an open attack window: fires the weapons of
  // weapon_pair as the move's slot flags say; true when a slot holds its fire
  // and the move's hit step runs as well.
  bool fire_move_weapons(const combo_move_data* move, als_inode* als, cpu_combat_inode* controller,
                         bool window_started);
  // ---- the move's camera, hit dilation and attacker hints (ai/combat/moves/move_camera.cpp) ----
  // End of frame: asks the move script whether its shot is engaged, starts
  // or stops it (only with the hero in the fight) and lets the script drive
  // the frozen current camera.
  void update_custom_camera(float dt, const combo_move_data* move, als_inode* als, info_node* cpu);
  // The animated camera takes the move's shot (ai/combat/moves/move_time_scale.cpp);
  // nothing while a shot is on.
  virtual void start_custom_camera(const combo_move_data* move);
  // The shot ends: the current camera is let go and the animated camera
  // switched off.
  virtual void stop_custom_camera();
  // The slow-down of a hit-dilation level on the world, the fighter or every
  // target (hit_dilation_scope).
  void apply_hit_dilation(int32_t level, int32_t scope);
  // End of frame: an AI fighter whose move aims at the hero gives the hero's
  // player interface the move's seven hint bits.
  void publish_attacker_move_flags(float dt, const combo_move_data* move, als_inode* als, info_node* cpu);
  // ---- time scale and vertical look (ai/combat/moves/move_time_scale.cpp) ----
  // The time_dilation ramp at the combat layer's animation time, written as
  // the time scale of what time_dilation_mode names.
  void apply_time_dilation(als_inode* als);
  // Layer 0's META_LINEAR_BLEND_AMOUNT_5 follows the vertical angle to the
  // first target through the spring.
  void update_vertical_look(float dt);
  // The same on the logic the caller already holds (the state's own).
  void update_vertical_look(float dt, als_inode* als);
  virtual void end_self_sync(bool keep);
  virtual void begin_self_sync(const combo_move_data* move);
  // Fills sync_partners from the targets when it is empty; true when it
  // holds at least one partner.
  bool gather_sync_partners();
  // One partner brought into the actor's own sync: *out the partner's
  // handle, 0 when it was refused.
  uint32_t* add_sync_partner(uint32_t* out, uint32_t partner);
  // One partner of the actor's own sync let go.
  void release_sync_partner(entity_base* partner);
  // The best object to throw around the fighter, into throw_target (0 when
  // none); the move is not read.
  void compute_throw_target(const combo_move_data* move, als_inode* als);
  virtual void end_target_sync(bool keep);
  // Pushes the first contact into a combat sync with the actor.
  virtual void begin_target_sync(const combo_move_data* move);
  virtual void clear_strength_test();
  virtual void update_strength_test(const combo_move_data* move, als_inode* als, info_node* cpu, float dt);
  // One frame of the move's running strength test: advances it, poses the
  // struggle by its progress and tells the brain; the status for the
  // animation (1 won, 0 lost, -1 running, -2 without a test).
  float advance_strength_test(const combo_move_data* move, info_node* cpu, float dt);
  // The node's "combat_als_category", else "Combat".
  virtual string_hash* get_combat_als_category(string_hash* out) const;
  // The ALS layer of the moves: the one the fighter's basic module names
  // when the animation logic system has it, else 0.
  virtual int32_t get_combat_layer() const;
  // The targets a move hits, filled by the subclass: true when it did and the
  // state's own search is skipped.
  virtual bool custom_gather_targets(const combo_move_data* move, std::vector<target_hit_info>& out) {
    return false;
  }
  // ---- target searches (ai/combat/targets/combat_target_search.cpp) ----
  // The targets a new move aims at, scored and sorted, highest value first
  // (equal values keep the radius query's order); the count. The subclass's
  // custom_gather_targets is asked first. `move` may be null.
  int32_t gather_move_targets(const combo_move_data* move, std::vector<target_hit_info>& out);
  // The entities inside the volume the move's strike points sweep this
  // frame, in the radius query's order, as candidates for the hit tests;
  // the count. `move` must not be null.
  int32_t gather_hit_candidates(const combo_move_data* move, als_inode* als, std::vector<target_hit_info>& out);

  // ---- reach and strike points (ai/combat/hits/attack_reach.cpp) ----
  // Whether the target may be hit now: not yet hit in this window, then the
  // move's always-hit flag (1.26, aim point untouched), then the strike
  // points of layer 0's state when it has any, else the reach test.
  virtual bool can_hit_target(entity_base* target, const combo_move_data* move, als_inode* als, info_node* cpu,
                              vector3d* aim_point);
  // The reach test (area test with flag 1.1): distance from the fighter's
  // front to the target's surface, the arc, the same-floor allowances and
  // the line of attack; on success the point to aim at. `move` may be null.
  virtual bool in_attack_reach(entity_base* target, const combo_move_data* move, als_inode* als, info_node* cpu,
                               vector3d* aim_point);
  // The strike points' sweep against the target; on success the hit point.
  virtual bool strike_points_hit(entity_base* target, const combo_move_data* move, als_inode* als, info_node* cpu,
                                 vector3d* aim_point);
  // Something other than the target stands on the line of attack.
  virtual bool line_blocked(entity_base* target, const vector3d* target_point, const vector3d* from);
  // strike_points from the descriptors of layer 0's current state.
  void update_strike_points(als_inode* als);
  // This frame's strike points become the start of the next frame's sweeps.
  void store_previous_attack_points(als_inode* als);

  // Applies one hit of the move through the target's damage interface
  // (ai/combat/hits/target_hits.cpp); true when the hit landed. On this 32-bit
  // target the three words carry the combat layer's als_inode, the
  // fighter's cpu_combat_inode (info_node) and the aim point, each may be 0.
  virtual bool hit_target(entity_base* target, const combo_move_data* move, uint32_t a, uint32_t b, uint32_t c);
  // The window's first victim becomes the first target (the move's
  // force_first_target_hit_as_primary_target); the list keeps "max_targets".
  // True when the target became (or was put at) the front of the list.
  bool reorder_primary_target(entity_base* target, const combo_move_data* move);
  // After a landed hit: the velocity cancellations of both sides and, with
  // match_velocities, one common velocity for attacker and victim.
  void apply_hit_velocities(entity_base* target, const combo_move_data* move);
  virtual bool is_already_hit(uint32_t handle) const;
  // Pushes the actor out of the finished move; false without a physical
  // interface.
  virtual bool apply_jump_exit();
  // ---- move forces (ai/combat/moves/move_forces.cpp) ----
  // Sends the first target out along target_exit_direction at
  // target_exit_speed; false when the target is gone or has no physical
  // interface.
  virtual bool push_target_exit(uint32_t target);
  // The connecting jump attack's push; false without a physical interface.
  virtual bool apply_jump_connect_force(const combo_move_data* move);
  // The jump attack's launch toward its target; false without a physical
  // interface.
  virtual bool launch_jump(const combo_move_data* move);
  // The slow-down of a jump attack in the air; false without move data,
  // without a physical interface or when the move asks for none.
  virtual bool apply_jump_attack_slowdown(const combo_move_data* move, float dt);
  // The wall probe of moves that run along walls (word 4 bit 23): the ALS
  // learns whether a wall lies ahead and where.
  void check_wall_ahead(float dt, const combo_move_data* move, als_inode* als, info_node* controller);
  // Draws (holsters) the weapons of weapon_pair when a draw (holster) is
  // pending; the pending byte is cleared either way.
  void draw_pending_weapons(const combo_move_data* move);
  void holster_pending_weapons(const combo_move_data* move);
  // Each frame before a launch: where the target will be at the leap's peak.
  virtual void predict_launch(float dt, const combo_move_data* move);
  // ---- move execution (ai/combat/moves/move_execution.cpp) ----
  // The attack window opens with an empty hit list and the move's window
  // sound; it closes with the hit list emptied again. Besides execute_move,
  // the frame closes a window that is open when a new move starts.
  virtual void begin_attack_window(const combo_move_data* move = nullptr, als_inode* als = nullptr,
                                   info_node* cpu = nullptr);
  virtual void end_attack_window(const combo_move_data* move, als_inode* als, info_node* cpu);
  // The move script's per-frame callbacks (init once, frame advance inside
  // a script context) and layer 0's playback speed, which the script may
  // replace. Nothing without a bound script instance.
  void run_move_scripts(float dt, const combo_move_data* move, als_inode* als, info_node* cpu);
  // Pushes the actor along the move; false when nothing was applied.
  virtual bool apply_move_momentum(const combo_move_data* move);
  // The two direct hits: a target hit through its damage interface outside
  // the move's own hit; each sets its direct-hit flag.
  virtual bool direct_hit_a(entity_base* target, int32_t damage);
  virtual bool direct_hit_b(entity_base* target, int32_t damage);
  // The move's animation set-up on the layer.
  virtual void set_move_animation(als_inode* als, uint32_t argument);

  // ---- small operations ----
  // Posts the move's attack sound in the frame the move started, once.
  void play_attack_sound_once(float dt, const combo_move_data* move, als_inode* als, info_node* cpu);
  // The global slow-down follows the move's slow_time flag.
  void update_time_slowdown(const combo_move_data* move);
  // Ends the move script's binding; release_executable also lets go of its
  // executable.
  void unbind_move_script(bool release_executable);
  // The ground test: standing management on and standing, or a floor just
  // below.
  bool ground_test() const;
  // The same with the fighter's standing interface already found (or null).
  bool ground_test_on(standing_interface* si) const;

  // The anim-event and time-dilation callbacks (the data word is the
  // address of anim_events or of time_dilation).
  static void on_combat_anim_event(event* e, uint32_t recipient, uint32_t data);
  static void on_time_dilation_set(event* e, uint32_t recipient, uint32_t data);
  static void on_time_dilation_start(event* e, uint32_t recipient, uint32_t data);
  static void on_time_dilation_end(event* e, uint32_t recipient, uint32_t data);
  static void on_hit_dilation(event* e, uint32_t recipient, uint32_t data);

  // ---- the script arrays ----
  // Under the combat lock: appends the handle unless it does not resolve, is
  // the actor itself or the state is not active.
  void add_target(entity_handle handle);
  void clear_targets();
  bool targets_empty() const { return target_count() == 0; }
  uint32_t target_count() const;
  entity_handle first_target() const;
  // A copy of the targets taken under the lock.
  std::vector<entity_handle> copy_targets() const;
  // The same reads without the lock, for a caller that holds the fighter's
  // machine lock (see combat_own_targets.h, which checks it).
  entity_handle first_target_unlocked() const;
  std::vector<entity_handle> targets_unlocked() const;
  // Whether the handle is one of the targets; safe from another fighter's
  // job while this state deactivates.
  bool is_target(entity_handle handle) const;
  // move_values, bounds-checked (0 past the end).
  float move_value(uint32_t index) const;
  void set_move_value(uint32_t index, float value);
  uint32_t move_value_count() const;

  // The move record of the combat layer now, or null.
  const combo_move_data* current_move_data() const;
  // The same for a layer of the state's own animation logic the caller has
  // just asked for.
  const combo_move_data* move_data_on_layer(als_inode* als, int32_t layer) const;

  // The hero hanging from his webs when the state ends lets go of them
  // unless the next state is a swing, which goes on with them.
  void let_go_of_webs_unless_swinging(const state_graph_node* next);

  // The frame itself, under the fighter's machine lock.
  uint32_t advance_holding_machine(float dt);
  // The main path of the frame, from the request on (the move start, the
  // request, the move's work).
  uint32_t run_main_path(float dt, als_inode* als, info_node* cpu, als::state_machine* machine, int32_t layer,
                         string_hash category, const combat_frame_record& found, const standing_interface* si);

  // ---- fields ----
  combat_array_holder* contact_list;
  combat_array_holder* target_list;
  combat_array_holder* previous_target_list;
  combat_array_holder* move_values;
  std::vector<uint32_t>* hit_entities;
  uint32_t throw_target;
  resource_key move_script_key;
  uint32_t move_script_instance;
  int32_t callbacks[combat_callback::count];  // script function indices, -1: none
  sound_response attack_sound;
  int32_t pending_exit;
  float recovery_time;
  vector3d move_start_facing;
  vector3d move_start_point;
  vector3d last_als_position;
  vector3d launch_target;
  vector3d launch_offset;
  int32_t chain_size;
  int32_t moves_with_same_primary_target;
  uint32_t anim_events;
  uint32_t anim_event_callbacks[combat_anim_event::count];
  uint32_t dilation_callbacks[6];
  void* strength_test;  // the challenge of the move's strength test (ai/combat/moves/strength_test_start.h), owned
  countdown_timer strength_test_timer;
  combat_array_holder* sync_partners;
  uint32_t sync_target;
  int32_t alternate_weapon_index;
  float delay_standing;
  float target_exit_speed;
  vector3d target_exit_direction;
  float jump_exit_speed;
  vector3d jump_exit_direction;
  // The move flag bytes, cleared as one block (28 bytes).
  uint8_t keep_velocity_on_jump_exit;
  uint8_t keep_target_velocity_on_exit;
  uint8_t started_on_ground;
  uint8_t attack_window_open;
  uint8_t attack_connected;
  uint8_t prev_attack_connected;
  uint8_t attack_dodged;
  uint8_t prev_attack_dodged;
  uint8_t attack_blocked;
  uint8_t prev_attack_blocked;
  uint8_t attack_missed;
  uint8_t prev_attack_missed;
  uint8_t attack_applied;
  uint8_t left_ground;
  uint8_t launched;
  uint8_t time_slowed;
  uint8_t custom_camera_active;
  uint8_t attack_event_raised;
  uint8_t tracked_target_present;
  uint8_t ignore_death_protection;
  uint8_t draw_weapons_pending;
  uint8_t holster_weapons_pending;
  uint8_t self_sync_active;
  uint8_t target_sync_active;
  uint8_t first_frame;
  uint8_t delay_hit_dilation;
  uint8_t single_hit_dilation;
  uint8_t hit_dilation_allowed;
  float_spring spring;
  float time_dilation[5];  // start time, start scale, end time, end scale, current scale
  int32_t time_dilation_mode;
  vector3d strike_points[8];
  vector3d strike_points_prev[8];
  uint8_t strike_points_prev_valid[8];
  uint8_t attack_window_closing;
  // An allocation of activate failed: the first frame exits with failure.
  uint8_t activation_failed;
  uint8_t direct_hit[2];  // set by direct_hit_a and direct_hit_b
  combat_weapon_pair* weapon_pair;  // owned, two entries
  const combo_move_data* move;      // the running move's record, or null
  uint8_t in_move;                  // a move has been taken this activation
  uint8_t weapon_pair_in_image;     // weapon_pair lies in a loaded image, not on the heap
  uint8_t pad_end_[2];
};

// The 28 move flag bytes form one block that the constructor and activate
// clear together.
inline constexpr size_t combat_state_flag_bytes = 28;

// The process-wide recursive lock around every combat state's target lists:
// other fighters' jobs read the lists while their owners change them.
recursive_lock* combat_lock();
// Takes and at once releases the combat lock: no other thread is inside it
// afterwards.
void combat_lock_barrier();

// The number the move scripts see for a move request (-1 for none).
float move_request_to_script_number(int32_t request, int32_t index);
// Whether the machine's current state keeps the time dilation across a move
// (its definition flags have bits 27 and 23).
bool als_state_keeps_time_dilation(const als::state_machine* machine);
// The resource key (type 85) of the AI machine a victim of a combat sync
// runs: "sync_controlled_combat_react" for the hero, else "sync_combat_react".
resource_key* get_sync_react_machine_key(resource_key* out, entity_base* e);
struct mash_info;
// Reads the weapon pair's array of count name ids in place during unmash:
// the section's read position goes up to a multiple of 4 from the section's
// base, the array is the next count x 4 bytes. False (reported, *out null)
// when the section does not hold them.
bool read_weapon_pair_array(combat_weapon_pair** out, int32_t count, mash_info& info, void* owner, uint32_t section);
// Whether the holder's array has no element (or no storage, or no array).
bool dynamic_array_is_empty(const combat_array_holder* holder);

// The record a running move-script call leaves for the script functions
// that reach back into the calling combat state.
struct combat_script_context {
  uint32_t key;  // the calling script instance's id
  combat_state* state;
  int32_t chain_size;
  const combo_move_data* move;
  info_node* controller;  // the fighter's combat brain, or null
  // What the script-side dodge and block checks pass on: 0, 0 and the
  // attack kind of combat hits (4).
  uint32_t extra[3];
};
// Adds and removes a record of the process-wide registry.
void combat_script_context_add(combat_script_context* context);
void combat_script_context_remove(combat_script_context* context);
// The first record with that key, or null.
combat_script_context* combat_script_context_find(uint32_t key);

// Whether the attacker may fight the target: false for a null or dead
// target and for one without a damage interface or whose interface's second
// flag word lacks bit 4; then the teams: between two fighters with teams,
// only a target whose team the attacker's team hates may be fought.
// TODO(combat): the other relation tests are not known.
bool combat_target_test(entity_base* target, entity_base* attacker);
// Whether the entity is an actor with an AI whose layer 0 is in state
// "Combat_QN_Grapple_Grab" (the tackle: "Combat_BS_Tackle_Grab").
bool combat_target_in_grapple_grab(entity_base* entity);
bool combat_target_in_tackle_grab(entity_base* entity);
// Whether the attacker may make a momentum attack on the target: webcast
// enabled, not held in another fighter's sync (unless its state allows an
// override), and a vehicle whose occupants the attacker's team hates or an
// actor in its reactions.
bool combat_target_allows_momentum(entity_base* target, entity_base* attacker);
// False only for a hostless symbiote (script data "Combat_ID").
bool combat_target_not_hostless_symbiote(entity_base* entity);
// Whether the entity is an actor whose AI flag set has allow_old_web_fire.
bool combat_target_allows_old_web_fire(entity_base* entity);
