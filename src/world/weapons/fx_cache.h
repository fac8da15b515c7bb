// fx_cache: a mashed resource naming one entity type and holding a number of
// pre-created hidden entities that weapons show instead of creating entities
// per shot.
//
// TODO(world): unmash and post-load, find-or-load with the registry and its
// reference counts, instantiation, the per-frame fade, and serving the
// "fx_cache" resource type with mashable_resource_handler<fx_cache> (the
// type table is below this area and needs a hook to name it). For now the
// cache has its layout and its release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_ptr_vector.h"

// One pre-created entity (12 bytes, in place).
struct fx_cache_entry {
  float remaining;  // seconds; -1 idle
  float duration;
  uint32_t handle;  // the entity
  // Nothing of its own to release: its entity goes through fx_cache_entry_release.
  void release_members() {}
};
static_assert(sizeof(fx_cache_entry) == 12);

struct fx_cache {
  fx_cache* prev;
  fx_cache* next;
  uint32_t reserved_8[2];
  uint32_t entity_type[2];  // resource key of the entities to create
  uint32_t key[2];          // the cache's own resource key
  void* resource;           // the resource it was found in
  float lifetime;
  float fade_fraction;
  mash_ptr_vector<fx_cache_entry> entries;
  uint32_t cursor;
  uint32_t ref_count;
  uint8_t flag;
  uint8_t pad_73[3];

  // The resource handler's release: the resource word and the entries go;
  // owned entries are released from the last to the first, their entities
  // destroyed when they still live.
  void release_members();
};
static_assert(offsetof(fx_cache, resource) == 32);
static_assert(offsetof(fx_cache, entries) == 44);
static_assert(offsetof(fx_cache, cursor) == 64);
static_assert(offsetof(fx_cache, flag) == 72);

// Releases one entry of a cache's list: its entity is destroyed through the
// world when the handle still resolves, the handle cleared, the entry freed
// unless it lies inside the list's loaded bytes; the slot becomes null.
void fx_cache_entry_release(mash_ptr_vector<fx_cache_entry>& list, fx_cache_entry*& slot);
