#pragma once
// The per-actor AI object. Every AI-driven actor owns exactly one, built at
// the actor's set-up from its core AI resource and instance parameters. It
// holds the behaviour modules, the state machines with the stack of base
// machines, the AI parameters, the team, 32 behaviour timers and the flags
// that decide whether the AI runs at all.
//
// Behaviour modules are found by kind through a 64-bit presence mask over a
// dense table sorted by kind: the module of kind k sits at the number of mask
// bits below k.
//
// Locks: the global AI lock (global_recursive_locks[1]) is held by the AI
// frame, by construction and destruction and by the disable-all operations;
// each core's machine lock guards its machines; its timer lock its timers.
// Order: global AI lock, then a machine lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/params/param_list.h"
#include "ai/slim/classes/ai_flag_timer.h"

class info_node;
class actor;
class entity_base;
class combat_state;
class state_machine;
class enhanced_state;
class loco_inode;
struct core_ai_resource;
struct state_graph;
struct ai_core;

// The global AI lock (recursive): it guards the two global core lists.
// Order: the damage lock first, then this one, then a machine lock.
recursive_lock* ai_global_lock();

// A machine id: {graph name hash, 85}.
using machine_id = resource_key;

// Exit code meaning "no exit" everywhere a code is passed.
inline constexpr uint32_t ai_no_exit_code = 106;

// Behaviour controllers (main, "*STRATEGY*", "*TACTICS*") belong to the
// behaviour-scripting runtime (ai/slim/runtime/controllers.h); a slim
// actor's core owns its three from the slim set-up until clear_slim_setup.
namespace slim {
class slim_actor_controller;
struct float_option_var;
}  // namespace slim
// Navigation path object (ai/pathfinding/ai_path.h).
struct ai_path;

// An entry of the all-machines list.
struct ai_machine_entry {
  state_machine* machine;
  uint8_t finished;  // set by mark_machine_finished; released by the frame
};

// A machine that ended recently: its exit code stays readable until the end
// of the next frame's ai_core::frame_advance.
struct ai_finished_machine {
  machine_id id;
  uint32_t exit_code;
  uint32_t frames_to_keep;
};

// A link of the two global lists (active and light).
struct ai_core_list;
struct ai_core_link {
  ai_core_link* next = nullptr;
  ai_core_link* prev = nullptr;
  ai_core_list* list = nullptr;  // null while unlinked (or queued)
  ai_core* core = nullptr;
};
struct ai_core_list {
  ai_core_link* head = nullptr;
  ai_core_link* tail = nullptr;
  uint32_t count = 0;

  void push_back(ai_core_link* link);
  void remove(ai_core_link* link);
};
// The global lists: every ai_core is in exactly one.
extern ai_core_list ai_active_list;
extern ai_core_list ai_light_list;

// The flags word.
namespace ai_core_flags {
inline constexpr uint32_t light_exempt = 0x1;     // never in the light list
inline constexpr uint32_t region_exempt = 0x2;    // not suspended for lacking a region
inline constexpr uint32_t suspended = 0x4;
inline constexpr uint32_t civilian = 0x8;
inline constexpr uint32_t handles_attack = 0x10;  // status: current state handles EXIT_WITH_ATTACK
inline constexpr uint32_t handles_dodge = 0x20;
inline constexpr uint32_t handles_block = 0x40;
inline constexpr uint32_t slave = 0x80;
inline constexpr uint32_t pop_slave = 0x100;      // the next frame pops the base machine "slave"
inline constexpr uint32_t cowering = 0x200;
inline constexpr uint32_t fleeing = 0x400;        // a "flee_layer" machine exists
inline constexpr uint32_t inside_car = 0x800;
inline constexpr uint32_t combat_idle = 0x1000;
inline constexpr uint32_t hanging_from_pole = 0x2000;
inline constexpr uint32_t can_be_attacked = 0x8000;
inline constexpr uint32_t seated_in_car = 0x10000;   // the base animation state seats the actor in a car
inline constexpr uint32_t status_bits = 0x10 | 0x20 | 0x40 | 0x200 | 0x400 | 0x800 | 0x1000;
}  // namespace ai_core_flags

// Pending base-machine switch.
inline constexpr uint32_t ai_pending_none = 0;
inline constexpr uint32_t ai_pending_requested = 1;
inline constexpr uint32_t ai_pending_shutting_down = 2;

struct ai_core {
  static constexpr uint32_t timer_count = 32;

  int32_t disable_count = 0;
  recursive_lock* machine_lock = nullptr;
  recursive_lock timer_lock{};
  uint32_t control_count = 0;
  ai_core* controlling = nullptr;
  slim::slim_actor_controller* main_controller = nullptr;
  slim::slim_actor_controller* strategy_controller = nullptr;
  slim::slim_actor_controller* tactics_controller = nullptr;
  uint32_t timer_slots_in_use = 0;
  ai_flag_timer timers[timer_count];
  std::vector<ai_flag_timer*> active_timers;
  std::vector<machine_id> base_stack;  // front (index 0) is the most recent push
  state_machine* base_machine = nullptr;
  state_machine* locomotion_machine = nullptr;
  std::vector<ai_machine_entry> machines;        // in creation order
  std::vector<ai_finished_machine> finished;
  uint32_t pending_state = ai_pending_none;
  machine_id pending_id;
  uint32_t locomotion_request = 0;  // 0 none, 1 requested, 2 waiting for the slot, then create
  loco_inode* locomotion_layer = nullptr;
  info_node* path_location = nullptr;  // the path-location driver (kind 41)
  uint8_t created_path_location = 0;   // 1: made by this core; deleted with it
  uint8_t alive = 0;
  uint8_t dead_effects = 0;
  uint8_t sound_blocking = 0;
  uint32_t locomotion_result = 1;  // 1 success, 2 failure/other, 106 navigating
  // Every read of the parameters enters their lock and writes the search
  // cache, on whichever thread reads them (the core's own job and the list
  // upkeep's readings run on workers), while the AI thread reads the team,
  // the flags and the actor of every core in each walk of the lists: the
  // parameters have a line of their own so that those walks do not take
  // the line from a worker's cache and the next read take it back.
  alignas(64) param_list params;
  uint8_t params_line_rest[64 - sizeof(param_list)] = {};
  uint32_t team = 20;
  uint32_t flags = 0;
  uint32_t current_state_name = 0;  // node name hash of the base machine's current state
  uint32_t state_category = 0;      // 0 ordinary, 1 idle family, 3 wounded, 4 death
  // How the actor idles, for the animation rules and scripts: 2 on a vehicle
  // or at a ledge (set by the hero's standing state), 0 otherwise.
  uint32_t idle_type = 0;
  uint32_t pending_sound = 0;
  uint32_t pending_sound_anim_state = 0;
  uint32_t lifetime_effect_handle = 0;
  uint32_t infected_effect_handle = 0;
  std::vector<uint32_t> water_boxes;
  std::vector<uint32_t> water_surfaces;
  mash_ptr_vector<info_node>* modules = nullptr;  // sorted by kind; null without modules
  uint64_t module_mask = 0;                       // bit k: a module of kind k is present
  uint8_t owns_module_table = 0;                  // 1: the table was made here
  // Renewed at every change of the modules (loaded, added, freed) from one
  // count shared by every core, so a module pointer kept across frames is
  // good while the core and this value are the same as when it was found.
  uint32_t module_generation = 0;
  uint8_t* module_block = nullptr;                // the 16-aligned copy the loaded modules live in
  actor* owner = nullptr;
  // The core's own path request, made with it: the swift and teleporting
  // layers walk it and the straight-line probe asks it. `path` is the one in
  // use; the one made here is deleted with the core whatever `path` holds.
  ai_path* path = nullptr;
  ai_path* own_path = nullptr;
  core_ai_resource* resource = nullptr;
  ai_core_link* link = nullptr;
  // Recovery probes: found, started, computed this frame; point and normal.
  uint8_t wall_recovery[3] = {};
  vector3d wall_point{0, 0, 0};
  vector3d wall_normal{0, 0, 0};
  uint8_t rooftop_recovery[3] = {};
  vector3d rooftop_point{0, 0, 0};
  vector3d rooftop_normal{0, 0, 0};
  vector3d super_recover_point{0, 0, 0};
  int32_t super_recover_kind = -1;
  // Where a zip line throws the actor and its kind (0 or 1; kind 1 stops
  // short by the actor's stand-off). TODO(anim): filled by the animation
  // value query that searches for a zip target.
  vector3d zip_target{0, 0, 0};
  int32_t zip_target_kind = 0;
  // The kind code of the item a civilian holds (its item holder writes it
  // when a civilian takes an item; the holder's set_owner clears it).
  uint32_t held_item_kind = 0;
  // The core's own rand generator: its frame, its modules' frames and its
  // ped's job run as jobs on whichever thread takes them, and draw from
  // this (seeded from the actor's handle) so that they draw the same
  // whichever thread that is.
  uint32_t rand_state = 1;
  // Walking beside another ped: the word the ped manager's walk pair gives
  // this actor (the wander state reads it), 0 while walking alone.
  uint32_t walk_word = 0;
  // The idle and walk styles of a ped (0 to 5): rolled afresh each time
  // the ped is placed, or chosen by a script. TODO(ai): how the wander
  // state's idles and walks read them is not known.
  int32_t custom_idle = 0;
  int32_t custom_walk = 0;

  // A core with no resource and no actor: modules can be added with
  // add_inode (tests and run-time cores). Joins the active list.
  ai_core();
  // The core of an actor, from its resource and the instance parameters
  // (either may be null): under the global AI lock, or queued when the AI
  // frame is open on another thread.
  ai_core(core_ai_resource* resource, const param_list* instance, actor* owner);
  ~ai_core();
  ai_core(const ai_core&) = delete;
  ai_core& operator=(const ai_core&) = delete;

  // ---- Modules.
  // Adds a module made at run time: its kind is set from its class; a
  // second module of a kind answers null and changes nothing (the caller
  // keeps it); otherwise the table (made on first use) holds it in kind
  // order, the mask gains its bit, it is bound and registered, and the
  // module now held is answered.
  info_node* add_inode(info_node* module);
  // The module of that kind, or null. Inline: scripts and jobs ask for
  // modules on every read of an actor's variables.
  info_node* get_inode(uint32_t kind) const;
  bool has_inode(uint32_t kind) const { return kind < 64 && (module_mask >> kind & 1u) != 0; }
  // Every module's set_owner.
  void bind_modules();

  actor* get_actor() const { return owner; }
  bool is_civilian() const { return (flags & ai_core_flags::civilian) != 0; }
  // The base machine's current state when it is a combat state, else null.
  combat_state* get_combat_state() const;
  // Whether a civilian-team actor may be picked by a target search: never
  // with bit 0 of the flag word set or for the hero; a true neutral, or a
  // civilian running civilian AI on the civilian team.
  bool is_targetable_civilian() const;
  bool is_disabled() const { return disable_count > 0; }
  bool is_suspended() const { return (flags & ai_core_flags::suspended) != 0; }

  // ---- Machines (each takes the machine lock).
  // A machine of the graph `id` (looked up in the resource's pack); null when
  // the graph is missing or a machine of that graph exists. With a parent it
  // becomes the parent's child, else it is stored in *out (when given).
  state_machine* create_machine(state_machine* parent, machine_id id, state_machine** out);
  bool set_base_machine(machine_id id, bool immediate);
  bool push_base_machine(machine_id id, bool immediate);
  bool pop_base_machine(machine_id id, bool immediate);
  // Takes control of this core for `controller` (null: this core), pushes,
  // releases; true whenever control was taken.
  bool push_base_machine_checked(ai_core* controller, machine_id id, bool immediate);
  bool restart_base_machine();
  void reset();

  // Machine lookups.
  state_machine* find_machine(machine_id id) const;
  void mark_machine_finished(const state_machine* machine);
  // The exit code of the finished record of `id`, or 106.
  uint32_t get_finished_exit(machine_id id) const;
  void release_finished_machines();
  void count_down_finished();
  // Depth first, removes the tree's machines from the all-machines list.
  void forget_machine_tree(state_machine* machine);
  // Detaches and destroys a machine with its tree (taking it out of every
  // list and slot that names it).
  void destroy_machine(state_machine* machine);

  // ---- The frame.
  void frame_advance(float dt);
  void update_status(float dt);

  // ---- AI disable and suspension.
  void push_ai_disable();
  void pop_ai_disable();
  void suspend();
  void resume();

  // ---- Countdown timers (only with the basic module, kind 36), each under
  // the timer lock. A timer is known by its name hash; while it runs the AI
  // flag of that name is set (a name the flag dictionary lacks has no flag).
  // Activating a running timer restarts it; false when the basic module is
  // missing or all 32 slots are busy.
  bool activate_timer(uint32_t name, const slim::float_option_var& duration, uint32_t mirror);
  // With only_if_flag_set, nothing unless the timer's flag is set.
  void restart_timer(uint32_t name, bool only_if_flag_set);
  void deactivate_timer(uint32_t name);
  // Steps the running timers in list order (the pre-frame step, before the
  // behaviour controllers); ended ones free their slots.
  void advance_timers(float dt);

  // ---- Set-up and locomotion.
  // Binds the modules, makes the path-location driver, chooses the
  // locomotion layer.
  void complete_setup();
  // The layer module whose short name hashes to `name` becomes the active
  // locomotion layer when its graph is allowed and loaded.
  bool set_locomotion_layer(uint32_t name);
  bool allows_locomotion_graph(machine_id id) const;
  // True when stopped (or nothing to stop); false when another thread holds
  // the machine lock or nothing ran.
  bool stop_locomotion();
  // Asks the locomotion layer to face `point`; false without a layer.
  bool face_point(const vector3d& point, float value);
  // Hands the facing direction to the active locomotion layer; false
  // without a layer.
  bool face_direction(const vector3d& direction, float rate);
  // An actor whose resource puts it in the light list leaves it while `on`
  // (the light-exempt bit), so that it runs full frames; nothing for others.
  void set_foreground(bool on);

  // ---- Navigation and locomotion requests (ai/services).
  // A goto for the active layer: the route (reverse visiting order), speed
  // and radius (negative: the layer's defaults) and the flags. Civilians
  // treated as pedestrians and fliers take the full way (false without a
  // usable layer; success at once when already within the radius of a
  // one-point route); every other actor hands the route over and answers
  // true whatever happens.
  bool request_navigation(const vector3d* points, uint32_t count, float speed, float radius, bool strafe,
                          bool allow_fallback, bool direct, bool no_avoidance);
  // The one-point form.
  bool navigate_to(const vector3d& target, float speed, float radius, bool strafe, bool allow_fallback, bool direct,
                   bool no_avoidance);
  // True when no request could be running or one is still pending.
  bool is_navigation_pending() const;
  // The layer's goal while a request runs, else the actor's position.
  vector3d& get_move_destination(vector3d& out) const;
  bool is_locomotion_state(const enhanced_state* state) const;

  // ---- Behaviour controllers (slim actors).
  // For a slim actor: the main, "*STRATEGY*" and "*TACTICS*" controllers.
  void slim_setup();
  // Running timers expired and forgotten; the three controllers gone.
  void clear_slim_setup();

  // ---- Tether ("TETHER_ACTIVE", "TETHER_RADIUS", "TETHER_CENTER").
  vector3d& clamp_to_tether(const vector3d& point, vector3d& out, bool* clamped) const;
  bool is_within_tether(const vector3d& point, float margin) const;
  // "TETHER_CENTER" and "TETHER_RADIUS" set and "TETHER_ACTIVE" 1.
  void enable_tether(const vector3d& centre, float radius);
  void disable_tether();
  vector3d& get_tether_center(vector3d& out) const;

  // ---- Voice, effects and the pending sound.
  bool play_voice_line(uint32_t name);
  void stop_voice();
  void play_hit_pause_effect();
  void set_lifetime_effect(uint32_t name);
  void stop_looping_effects();
  void set_pending_sound(uint32_t name);
  void flush_pending_sound();
  // The core frame's step for the pending sound: posted (then forgotten,
  // posted or not) once the animation has moved on from the state it was
  // asked in: layer 0 entered a state this frame or the animation system
  // was updated, no cut scene plays, the posting is not blocked this frame
  // and layer 0's state is another. Posted in the frame's order of cores.
  void post_pending_sound_when_moved_on();

  // ---- Water lists (handles of water boxes and of extended surfaces).
  void enter_water_box(uint32_t handle);
  void leave_water_box(uint32_t handle);
  void enter_water_surface(uint32_t handle);
  void leave_water_surface(uint32_t handle);
  void clear_water_boxes();
  float get_water_height() const;

  // ---- Recovery probes (ai): asked by the animation rules as
  // computed variables, at most once a frame each.
  bool can_recover_to_rooftop();
  bool can_recover_to_wall();
  bool can_super_recover();
  bool check_wall_space(vector3d& point, vector3d& normal, bool strict);
  // The two computed-this-frame bytes cleared: the next ask probes again.
  void clear_recovery_probe_cache();

  // ---- Control.
  // Reason: 0 controller already holds another, 1 taken, 2 controller is
  // controlled, 3 target controls the controller, 4 target controls
  // another, 5 target controlled by another.
  static bool take_control(ai_core* controller, ai_core* target, uint32_t* reason);
  static void release_control(ai_core* controller, ai_core* target);

  // Attaches this actor to a master entity on an animation layer through
  // the slave module: the master (or, without an AI, this core) must take
  // control for the entry to be added. False without a slave module.
  bool attach_to_master(uint32_t master_handle, uint32_t layer);
  // The master's entry leaves the slave module; the last one going pops the
  // "slave" machine at the next frame. Nothing without a slave module.
  void end_slave(uint32_t master_handle, uint32_t layer);
  // Forwards a two-word command to the slave module, when there is one.
  void slave_command(uint32_t a, uint32_t b);

  // Joins the tail of the active list (the caller holds the global AI lock).
  void link_into_active_list();

 private:
  void init_fields();
  void init_from_resource(core_ai_resource* r);
  void load_module_block(core_ai_resource* r);
  bool module_in_block(const info_node* module) const;
  void free_modules();
  void renew_module_generation();
};

// The AI core of an entity: an actor's through its AI holder; null for any
// other entity, for null, and for an actor without AI.
namespace ai_core_detail {
// The set bits of a word in a few shifts and adds: the target has no
// population-count instruction, and the library's routine costs a call and
// several times the work on every module look-up.
inline uint32_t bits_set(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0fu;
  return (x * 0x01010101u) >> 24;
}
}  // namespace ai_core_detail

inline info_node* ai_core::get_inode(uint32_t kind) const {
  if (kind >= 64 || modules == nullptr) return nullptr;
  // The mask's two words apart: 64-bit shifts are several instructions each
  // here.
  const uint32_t low = static_cast<uint32_t>(module_mask);
  const uint32_t high = static_cast<uint32_t>(module_mask >> 32);
  uint32_t index;
  if (kind < 32) {
    if ((low >> kind & 1u) == 0) return nullptr;
    index = ai_core_detail::bits_set(low & ((1u << kind) - 1u));
  } else {
    if ((high >> (kind - 32) & 1u) == 0) return nullptr;
    index = ai_core_detail::bits_set(low) + ai_core_detail::bits_set(high & ((1u << (kind - 32)) - 1u));
  }
  return index < modules->count ? modules->data[index] : nullptr;
}

ai_core* ai_core_of(entity_base* e);

// The team of a core, 20 for null.
uint32_t ai_core_get_team(const ai_core* core);

// Every core of both lists, under the global AI lock; queued while the AI
// frame is open on another thread and applied when it closes.
void ai_push_ai_disable_all();
void ai_pop_ai_disable_all();

// AI flags of the entity's basic module (kind 36) by name hash; nothing
// without one (reads false).
void ai_set_ai_flag(actor* entity, uint32_t flag_name, bool value);
bool ai_get_ai_flag(actor* entity, uint32_t flag_name);

// The flag set of the basic module (kind 36) of a core, or null: timers and
// AI flags live there. Tests may install a lookup in its place (null puts
// the module's own answer back).
using ai_basic_flags_lookup = struct ai_flag_set* (*)(ai_core* core);
void ai_set_basic_flags_lookup(ai_basic_flags_lookup lookup);
struct ai_flag_set* ai_core_basic_flags(ai_core* core);
// An AI flag of the entity's basic module by its index; nothing without an
// AI core or a basic module.
void ai_set_basic_flag(entity_base* entity, uint32_t index, bool on);

// The AI frame's hold on the global AI lock: while it is open, a core made
// or a disable-all asked on another thread is queued and applied at close.
void ai_frame_open();
void ai_frame_close();
// How many queued requests wait for the open frame to close.
uint32_t ai_frame_queued_count();
// The frame is open on another thread than the caller's (a job of the
// frame): the frame's thread holds the global AI lock for the whole frame
// and changes the core lists only between its batches, so the caller reads
// the lists under that hold and must not wait for the lock itself.
bool ai_frame_open_elsewhere();

// The child of `machine` running the graph `id`, or null.
state_machine* find_child_machine(state_machine* machine, machine_id id);
// Tells that child to shut down unless it is shutting down or exiting
// already; false when there is no such child.
bool stop_child_machine(state_machine* machine, machine_id id);

// Installs the actor's AI hooks (core creation from the holder, set-up,
// destruction, parameter storage, queries).
void install_actor_ai_services();
void remove_actor_ai_services();
