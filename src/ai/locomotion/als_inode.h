#pragma once
// The module (kind 10) through which an actor's AI states reach its
// animation logic system: each operation picks one layer's state machine
// (0: the base layer) and forwards one request or query to it. It keeps the
// system of the owner's actor from the moment it is bound to its ai_core
// and never takes part in a module pass.
//
// Requests take the system's lock; the getters read without one. A missing
// layer machine answers each getter's default.

#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace als {
class animation_logic_system;
struct ai_core;
class state_machine;
struct event_value;
}  // namespace als
class param_block_creatable_class;

// The magnitude of time left in a state's animation below which the layer
// counts as finished with it.
inline constexpr float als_leaving_time_left = 0.0084333333f;

class als_inode : public info_node {
  MASH_CLASS_GLUE(als_inode, "als_inode", info_node)

 public:
  als_inode();
  explicit als_inode(mash_in_place_t t) : info_node(t) {}

  // After loading: the system is bound again with the owner.
  void post_unmash() override;
  // Stores the owner and takes its actor's system (null without one).
  void set_owner(ai_core* core) override;

  als::animation_logic_system* get_system() const { return system; }
  // Partners this actor's animation logic system with the other actor's
  // (its hook, which the system follows; null unhooks it). The old partner
  // drops the system and the new one takes it. Nothing without a system.
  void set_partner(const als_inode* other, uint32_t word = 0);
  // The layer's machine, or null.
  als::state_machine* get_layer_machine(int32_t layer) const;

  // Unless forced, nothing when the layer's current state already is
  // `state`; otherwise, under the system's lock, the layer machine is asked
  // to go to it (option handed on). The two reserved arguments do nothing.
  void request_state(string_hash state, int32_t layer, int32_t reserved, bool reserved2, bool force,
                     uint32_t option);
  // Whether the layer has finished with `state` (a state or a category
  // name): a missing or inactive non-base layer has; a machine leaving it
  // has; while it is current (or the current state lies in that category),
  // not when `stay`, else when its animation has (nearly) no time left (a
  // looping animation only with cycle_ends_loops); while another state is
  // current, unless a request for `state` is pending.
  bool layer_leaving_state(string_hash state, int32_t layer, bool cycle_ends_loops, bool stay) const;

  // Whether the layer's machine knows a state of that name (false without
  // the layer).
  bool has_state(string_hash state, int32_t layer) const;
  // Whether the layer's definition holds a category of that name, whatever
  // plays (false without the layer).
  bool has_category(string_hash category, int32_t layer) const;

  // ---- queries of the layer's current state ----
  // Whether the layer's current state (or its category) carries a value of
  // that name, of any kind (false without the layer).
  bool state_has_param(uint32_t name, int32_t layer) const;
  string_hash* get_state_name(string_hash* out, int32_t layer) const;
  // The category of the layer's current state (empty without the layer or
  // while it is inactive).
  string_hash* get_state_category(string_hash* out, int32_t layer) const;
  bool has_immediate_early_exit(int32_t layer) const;
  param_block_creatable_class* get_combo_move_data(int32_t layer) const;
  // Tells the layer machine to stop; answers it (null when missing).
  als::state_machine* stop_layer(int32_t layer);
  float get_state_float_param(uint32_t name, int32_t layer, float fallback, bool* found, uint32_t option) const;
  // The time until the next occurrence of the named mark in the layer's
  // current animation; with `value`, also the typed value the nearest such
  // mark carries (type 0 when it has none or the layer has no machine).
  float get_state_event_time(uint32_t name, int32_t layer, float fallback, bool* found, uint32_t option,
                             als::event_value* value = nullptr) const;
  float get_layer_anim_duration(int32_t layer) const;
  // The playback rate of the layer's current animation (1.0 without the
  // layer), and setting it (nothing without the layer; a negative rate
  // plays as 0).
  float get_anim_rate(int32_t layer) const;
  void set_anim_rate(float rate, int32_t layer);
  float get_layer_anim_progress(int32_t layer) const;
  // Length times the fractional part of the progress.
  float get_layer_anim_cycle_time(int32_t layer) const;
  float get_machine_float(uint32_t name, int32_t layer) const;
  float get_float_param_or_default(uint32_t name, int32_t layer, float fallback, bool* found) const;
  int32_t get_int_param(uint32_t name, int32_t layer, int32_t fallback, bool* found) const;
  string_hash* get_hash_param(string_hash* out, uint32_t name, int32_t layer, string_hash fallback,
                              bool* found) const;
  const char* get_string_param(uint32_t name, int32_t layer, const char* fallback, bool* found) const;
  vector3d* get_vector_param(vector3d* out, uint32_t name, int32_t layer, const vector3d& fallback,
                             bool* found) const;
  // A numbered variable, stored with its "set" flag.
  void set_float_param(uint32_t index, float value, int32_t layer);
  void set_vector_param(uint32_t index, const vector3d& value, int32_t layer);
  // A numbered hash variable of the layer's state machine (none: nothing).
  void set_hash_param(uint32_t index, string_hash value, int32_t layer);
  // The same writes on the machine get_layer_machine(layer) gave the caller
  // earlier (nothing is written for null; the watcher sees them all), for
  // callers that write several parameters of one layer in a frame.
  void set_float_param_on(als::state_machine* machine, uint32_t index, float value, int32_t layer);
  void set_vector_param_on(als::state_machine* machine, uint32_t index, const vector3d& value, int32_t layer);
  // A run of number writes in order, as that many set_float_param_on calls
  // (the watcher sees each), for callers that write a block of them.
  struct float_write {
    uint32_t index;
    float value;
  };
  void set_float_params_on(als::state_machine* machine, const float_write* writes, uint32_t count, int32_t layer);

  als::animation_logic_system* system;
  uint32_t pad_als_inode_;
};
static_assert(sizeof(als_inode) == 56);

// Binds the class to the class registry (with the AI's state classes).
void bind_als_inode_mash_class();

// The ALS module (kind 10) of a core, or null.
als_inode* ai_core_als_of(const ai_core* core);

