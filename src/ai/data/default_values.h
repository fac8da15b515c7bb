#pragma once
// Default-value resources: a named parameter list that AI modules fall back
// to (the actor defaults that the root modules read when their own lists
// lack a name). A resource of type 64 (".JSON_DEF_VALUES") that lives in its
// pack's memory from load to unload.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/params/param_list.h"

struct mash_info;
class resource_pack_slot;

inline constexpr uint32_t default_values_resource_type = 64;

struct default_values {
  uint32_t name;      // the pack entry's name hash, written by the loader
  uint32_t reserved;  // serialised; nothing reads it
  param_list params;

  // Loaded ones are never constructed: the loader uses their bytes as they lie.
  default_values() = default;

  // Handler steps: fix-up in place, after fix-up (word 0 cleared, the
  // parameters' run-time state reset), before unload (parameters released).
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_load();
  void release();
  // The names the resource handler template calls.
  void post_unmash() { post_load(); }
  void release_members() { release(); }
  bool check_loaded(char* why, uint32_t why_size) const;

  // Typed getters: the value of that name and kind in the list; *missing
  // (when given) is cleared on success and set on failure, and a miss
  // answers the kind's zero ("" for a string, 0 for a hash).
  float get_float(uint32_t name_hash, bool* missing = nullptr) const;
  int32_t get_int(uint32_t name_hash, bool* missing = nullptr) const;
  const char* get_string(uint32_t name_hash, bool* missing = nullptr) const;
  vector3d get_vector3d(uint32_t name_hash, bool* missing = nullptr) const;
  uint32_t get_hash(uint32_t name_hash, bool* missing = nullptr) const;
};
static_assert(sizeof(default_values) == 40);
static_assert(alignof(default_values) == 8);
static_assert(offsetof(default_values, params) == 8);

// The loaded default-value resource of that name: in the given pack slot
// (its fall-backs included), or in the current context when slot is null.
// Null when none is loaded.
default_values* find_default_values(uint32_t name_hash, resource_pack_slot* slot = nullptr);

// Installs the type's resource handler (start-up, before slots are made).
void install_default_values_resource_handler();
