#pragma once
// The script object an actor names to hear about its damage: every frame, to
// alter a hit's reactions, on damage, on destruction and on revival, plus a
// function of the owner's own script called at death and one at revival.
// Packed with the damage interface; bound at each set_owner.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class entity_base;
struct mash_info;

struct damage_script_callbacks {
  enum function : uint32_t { frame_advance, alter_hit_react, on_damage, on_destroy, on_revive, function_count };
  // Their signature texts, by function.
  static const char* const signatures[function_count];

  mString class_name;     // the executable that holds the object
  mString object_name;
  uint32_t script_object;  // handle of the bound instance's shadow, 0 unbound
  int32_t ids[function_count];  // function numbers, -1 missing
  mString death_function;   // called at death with the signature NAME(entity)
  mString revive_function;  // called at revival, the same way

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Unbound, the names kept.
  void reset_run_time();
  void release_strings();

  // (Re)binds: acquires the executable named by the class name for the
  // owner, finds the object, makes its instance "0x%08x_%s" (owner id,
  // object name) running its constructor with the owner, then finds the five
  // functions. Nothing stays bound when any step fails.
  void bind(entity_base* owner);
  // The bound instance destroyed and its executable given back; the names
  // stay, so the next bind binds again.
  void unbind(entity_base* owner);
  bool is_bound(function f) const;

  // The calls; each runs only while bound and its function was found.
  void call_frame_advance(entity_base* owner, float dt);
  // Returns the new reaction id (the script's number truncated), or the id
  // given when the function does not run or gives no result.
  int32_t call_alter_hit_react(entity_base* owner, uint32_t attacker, uint32_t source, int32_t id, int32_t which);
  void call_on_damage(entity_base* owner, uint32_t attacker, uint32_t source, float damage, const vector3d& position,
                      const vector3d& direction);
  void call_on_destroy(entity_base* owner, uint32_t attacker, uint32_t source, const vector3d& position,
                       const vector3d& direction);
  void call_on_revive(entity_base* owner);
  // NAME(entity) of the owner's own script with the owner; nothing for an
  // empty name.
  static void call_owner_function(entity_base* owner, const mString& name);
};
static_assert(sizeof(damage_script_callbacks) == 72);
static_assert(offsetof(damage_script_callbacks, script_object) == 24);
static_assert(offsetof(damage_script_callbacks, ids) == 28);
static_assert(offsetof(damage_script_callbacks, death_function) == 48);
