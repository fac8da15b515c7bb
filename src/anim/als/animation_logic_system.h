// The animation logic system of one actor: its base and layer state
// machines over a shared definition, the actor's animation controller
// handle, the motion compensator of the state that drives the actor (built
// inside a 256-byte buffer), the frame's computed-variable cache, the hook it
// follows and the listeners that follow it, and its lock.
//
// Every instance is filed in the process-wide registry
// (anim/als/frame/als_frame_registry.h) from construction to destruction; the
// frame pass (anim/als/als_frame_pass.h) runs each one's frame_update.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/als/definition/als_definition.h"
#include "anim/als/machine/als_expression.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/motion_compensator.h"
#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"

class actor;
struct actor_anim_services;
struct animation_controller_handle;

namespace als {

class als_nal_meta_anim;

// The base machine and at most this many layer machines fit the frame's
// fixed lists of 16.
inline constexpr uint32_t als_max_layer_machines = 15;
inline constexpr uint32_t als_frame_list_size = als_max_layer_machines + 1;

// What keep_or_replace_motion_compensator did.
enum class mocomp_choice : uint32_t { kept, created, none };
// The step of the motion compensator's direct run before biped physics takes
// the body.
inline constexpr float mocomp_biped_start_step = 0.03333334f;

class animation_logic_system {
 public:
  // A detached instance (no owner) for code that drives machines by hand;
  // filed like any other.
  animation_logic_system();
  explicit animation_logic_system(actor* owner_actor);
  virtual ~animation_logic_system();
  animation_logic_system(const animation_logic_system&) = delete;
  animation_logic_system& operator=(const animation_logic_system&) = delete;

  // ---- machines ----
  actor* get_owner() const { return owner; }
  base_state_machine* get_base_state_machine() const { return base; }
  // The base machine when its layer id is the id, else the first layer
  // machine of that id; null when none.
  state_machine* get_layer_state_machine(uint32_t layer_id) const;
  state_machine* get_layer_machine(uint32_t layer_id) const { return get_layer_state_machine(layer_id); }
  bool has_layer(uint32_t layer_id) const { return get_layer_state_machine(layer_id) != nullptr; }
  // Whether the base machine, or an active layer machine, entered a state
  // (by request) in this update.
  bool any_state_changed() const;
  bool any_machine_entered_state() const { return any_state_changed(); }
  bool any_entered_by_request() const;

  // ---- suspension ----
  bool is_suspended() const { return suspended != 0; }
  // Resuming a suspended system raises `resumed` (the next update restarts
  // the first active machine's animation); the controller's update stays
  // off while the system is suspended.
  void set_suspended(bool on);

  // ---- layers ----
  // Takes the definition, the owner's controller handle (made when the
  // owner has none), starts the base machine and one machine per layer
  // definition (at most als_max_layer_machines; the rest are reported and
  // left out), then the base state's motion compensator.
  void build_layers(const animation_logic_system_shared* shared);
  // Shuts every machine down, deletes the layer machines, forgets the
  // definition.
  void destroy_layers();
  // Adds a layer machine the caller owns (at most als_max_layer_machines);
  // false when full.
  bool add_layer(layer_state_machine* machine);

  // ---- controller ----
  animation_controller_handle* get_animation_controller_handle() const { return controller_handle; }
  animation_controller_handle* get_controller_handle() const { return controller_handle; }
  // Speed and speed scale 1.0 on the newest track of every controller layer.
  void reset_anim_speeds();
  void reset_playback_rates() { reset_anim_speeds(); }

  // ---- the registry's view ----
  recursive_lock* get_lock() { return lock; }
  // The controller has sync slaves, or listeners follow this system.
  bool has_dependants() const;
  bool is_coordinating() const { return has_dependants(); }
  void refresh_owner_position();
  void save_owner_position() { refresh_owner_position(); }

  // ---- hook and listeners ----
  // A different hook: the old one drops this system, the new one adds it.
  // The same hook again changes nothing, not even the value.
  void set_hook(animation_logic_system* hook_system, uint32_t value);
  bool has_hook() const { return hook != nullptr; }
  animation_logic_system* get_hook() const { return hook; }
  uint32_t get_hook_value() const { return hook ? hook_value : 0; }
  uint32_t get_hook_word() const { return get_hook_value(); }
  bool has_listeners() const { return !listeners.empty(); }
  bool has_dependents() const { return has_listeners(); }
  const std::vector<animation_logic_system*>& get_listeners() const { return listeners; }
  const std::vector<animation_logic_system*>& get_dependents() const { return listeners; }
  // Appends unless present, then refiles when dependants appeared.
  void add_listener(animation_logic_system* listener);
  // Erases the first equal entry, then refiles when no dependant is left.
  void remove_listener(animation_logic_system* listener);

  void invalidate_lod_state() { lod_reset = 1; }

  // ---- the frame (anim/als/frame/als_frame_update.cpp) ----
  // One frame of the system: the machines stepped, animations restarted on
  // entries, rates and expressions applied, the motion compensator chosen
  // and the animation work queued.
  void frame_update(float dt, bool force);
  // The machines alone: the cache cleared, every machine stepped and
  // latched; no animation work.
  void update_machines();

  // ---- morphs ----
  // A different expression entry: stored, and a weighted pick of its
  // expressions (the empty key without one) handed to the owner's morph
  // interface.
  void set_expression_data(const expression_animation_entry* entry) {
    als_set_expression_data(expression, owner, entry);
  }
  void set_morph_choices(const expression_animation_entry* entry) { set_expression_data(entry); }

  // ---- the motion compensator ----
  // It lives in the system's 256-byte buffer: built for the base state's
  // class when the layers are built, kept or replaced when a machine takes
  // it in the frame update, destroyed with the system. The factory
  // (anim/mocomp/motion_compensator.h) builds it by the state's class hash.
  //
  // The previous one deactivated and destroyed in place; the state's class
  // built in the buffer, initialised (this system, layer id) and activated.
  // A hash that names no built class leaves none (each such hash is
  // reported once).
  motion_compensator* create_motion_compensator(const state* s, uint32_t layer_id);
  // Whether the current one serves state s as it is: it does not ask for a
  // fresh instance, its class is the state's and the state lacks
  // FORCE_MO_COMP_INIT.
  bool keeps_motion_compensator(const state* s) const;
  // For the machine that takes the motion compensator: the current one
  // activated again when it serves the state, else a new one created.
  mocomp_choice keep_or_replace_motion_compensator(const state* s, uint32_t layer_id);
  // Deactivated and destroyed in place; the buffer stays.
  void destroy_motion_compensator();
  // pre_update then update with the step, at once (the direct run before
  // biped physics takes the body).
  void run_motion_compensator_now(float dt);
  motion_compensator* get_motion_compensator() const { return mocomp; }

  // ---- fields ----
  uint8_t updated = 0;  // set by als_force_update, cleared by frame_update
  als_variable_cache cache;
  const animation_logic_system_shared* definition = nullptr;
  base_state_machine base_machine;
  base_state_machine* base = nullptr;  // the embedded machine, unless a caller points it elsewhere
  layer_state_machine* layers[als_max_layer_machines] = {};
  uint32_t layer_count = 0;
  uint8_t owns_layers = 0;  // build_layers made them
  actor* owner = nullptr;
  animation_controller_handle* controller_handle = nullptr;
  vector3d owner_position{0.0f, 0.0f, 0.0f};
  uint32_t mocomp_layer = 0;
  motion_compensator* mocomp = nullptr;  // built in motion_compensator_buffer
  uint32_t mocomp_class = 0;              // the class hash it was built for
  void* motion_compensator_buffer = nullptr;  // motion_compensator_buffer_size bytes, owned
  recursive_lock* lock = nullptr;
  als_expression_slot expression;  // the entry last given to set_expression_data
  uint8_t suspended = 0;
  uint8_t resumed = 0;  // restart on resume
  uint8_t first_update_pending = 1;
  uint8_t visible = 0;  // lod_active
  uint8_t lod_saved = 0;
  uint8_t lod_reset = 1;
  uint8_t floor_snap = 0;  // set by a FORCE_STANDING entry within one update
  animation_logic_system* hook = nullptr;
  uint32_t hook_value = 0;
  std::vector<animation_logic_system*> listeners;

  als_variable_cache* get_cache() { return &cache; }

 private:
  void forget_queued_work();
};

// ---- the creation from the actor's holder ----

// The holder's ALS: none for the empty key or a key the current pack context
// does not hold; else a new instance built from the found definition.
animation_logic_system* als_create_from_key(actor* owner, const resource_key& key);
// An instance of the found definition for the owner (destroy with
// als_destroy).
animation_logic_system* als_create(actor* owner, const animation_logic_system_shared* shared);
void als_destroy(animation_logic_system* system);
// The actor's ALS creation, deletion and controller query, set into the
// actor's animation table the animation controller installs.
void als_actor_answers(actor_anim_services& s);

// The id of the variable (stored or computed) whose name hashes to the
// value, 0 when none does: the name the natives setting variables by name use
// for the dictionary's lookup.
inline uint32_t find_als_variable_id(uint32_t name_hash) { return als_variable_index(name_hash); }

// ---- steps of the frame update ----

// The default cross-fade of a state's animation from its flag word and the
// animation's length (seconds).
float default_blend_time(uint32_t flags, float length);
// For the base machine of an owner with an AI: the state's "seated_in_car".
void apply_seated_in_car(animation_logic_system* system, state_machine* machine);
// The state's int parameter "force_looping" is not 0.
bool is_force_looping(const state_machine* machine);
// Biped physics takes the owner's body from the animated pose; unless the
// motion compensator asked (from_mocomp) or the base state has
// BIPED_PHYS_NO_VELOCITY, the motion compensator first runs pre_update and
// update with a 1/30 s step.
void als_start_biped_physics(animation_logic_system* system, state_machine** active, uint32_t count,
                             bool from_mocomp);
// The owner's biped physics ended, under the physics lock.
void hand_back_from_biped_physics(animation_logic_system* system);
// The controller's level-of-detail byte for the owner's visibility.
void update_animation_lod(animation_logic_system* system, bool animate, bool force);
// The computed marks of the machine-dependent and random variables cleared.
void forget_machine_values(als_variable_cache* cache);
// Of a reaction list (entries that start with a name hash, then their
// data): the data of the entry named by the owner's combat id, else of the
// first named by its hit-react group, else of the first unnamed one; null
// without one.
// TODO(anim): which of a state's stored lists are its two reaction lists is
// not known (the definition format names them without a layout), so the
// machine's reaction pick (als_pick_state_reaction) answers none.
const void* pick_state_reaction(const void* const* entries, uint32_t count, actor* owner);

// For tests: forgets which class hashes without a built class were reported.
void mocomp_reset_unknown_reports();
// The cross-fade of an entered state's animation on machine m from the
// previous state's, over an animation of that length: none for a no-blend
// request, else the override, the blends list's entry or default, or the
// state's "custom_blend_time" (default_blend_time of the entry flags); never
// longer than the animation.
float als_entry_blend_time(state_machine* m, const state* s, const state* previous, float length);

// ---- the meta-animation wrappers of a definition ----

// The wrappers of the definition's meta animations, built on first use and
// shared by every instance of the definition.
struct meta_anim_wrapper_list {
  als_nal_meta_anim* wrappers;  // an array of `count`
  als_nal_meta_anim** pointers;
  uint32_t count;
};
const meta_anim_wrapper_list* build_meta_anim_wrappers(const animation_logic_system_shared* shared);
// Destroys the definition's wrappers; the definition's release calls it.
void release_meta_anim_wrappers(const animation_logic_system_shared* shared);

}  // namespace als
