#pragma once
// The root behaviour module of an actor (the basic and fight-director
// modules derive from it): its parameters, the actor defaults it falls back
// to, and its AI flag set.
//
// TODO(ai): the module base it derives from, its behaviour machines, its
// targets and its frame; get_ai_basic_inode and get_slim_actor_inode with
// the AI core's module table.

#include <cstdint>

#include "ai/core/ai_flag_set.h"
#include "core/math/vector3d.h"
#include "resources/params/param_list.h"

// Finds the loaded default-value resource of a name (in the current pack
// context) and answers its parameter list, or null when none is loaded.
using ai_default_values_lookup = const param_list* (*)(uint32_t name_hash);
// By default the loaded default-value resources; tests put another in its
// place, and null puts the default back.
void ai_set_default_values_lookup(ai_default_values_lookup lookup);

class ai_root_inode {
 public:
  ai_root_inode();
  ~ai_root_inode() = default;
  ai_root_inode(const ai_root_inode&) = delete;
  ai_root_inode& operator=(const ai_root_inode&) = delete;

  // The list queries read: the override list when there is one, else the
  // module's own.
  const param_list& active_params() const { return override_params != nullptr ? *override_params : params; }

  // The actor defaults' parameters: on first use the resource named by the
  // own list's string "default_values_top_level" (default
  // "dvx_generic_actor_defaults") is looked up and kept; a failed lookup
  // keeps nothing and is tried again on the next call.
  const param_list* get_actor_defaults();

  // Typed queries. Without a missing flag a name the module lacks reads
  // from the actor defaults (zero when they lack it too); with one, the
  // flag is set and the kind's zero answers, the defaults unasked.
  float get_float_param(uint32_t name, bool* missing = nullptr);
  int32_t get_int_param(uint32_t name, bool* missing = nullptr);
  vector3d get_vector3d_param(uint32_t name, bool* missing = nullptr);

  bool get_flag(int32_t index) { return flags.get(index); }
  void set_flag(int32_t index, bool on) { flags.set(index, on); }

  bool is_inside_car() { return get_flag(1); }
  bool allows_friendly_webcast() { return get_flag(5); }
  bool allows_old_web_fire() { return get_flag(6); }
  bool is_attached_to_ped() { return get_flag(7); }
  void set_nav_entity_target_offset(bool on) { set_flag(8, on); }
  void set_proxy_entity_target_offset(bool on) { set_flag(9, on); }

  param_list params;
  param_list* override_params;
  const param_list* actor_defaults;  // null until found
  ai_flag_set flags;
};
