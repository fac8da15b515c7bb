// fx_cache: a mashed resource naming one entity type and holding a number of
// pre-created hidden entities that weapons show instead of creating entities
// per shot.
// The first find-or-load of a cache makes its entities and files it in the
// registry; later ones share it by reference count. Once a frame the shown
// entries are aged, faded and hidden again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/world_game.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_ptr_vector.h"

class entity_base;

// Caches are resources of this type (".FX_CACHE").
inline constexpr uint32_t fx_cache_resource_type = 91;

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

  // The in-place fix-up: the entries' count, then the slot array and the
  // 12-byte entries behind it (the keys are plain words).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // After loading: links, reserved words, resource, cursor and flag 0, every
  // entry idle with no entity; ref_count stays as loaded.
  void post_unmash();

  // The entry at the cursor is shown anew (its time the lifetime, fading over
  // lifetime x fade_fraction, its entity back to full alpha) and the cursor
  // moves on, round to 0; entries are reused in turn even while shown. Its
  // entity's handle, or 0 with no entries.
  uint32_t take_entry();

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

// A cache makes at most this many entities; a resource asking for more is
// reported and gets this many.
constexpr uint32_t fx_cache_max_entries = 64;

// What the cache asks of the world and the resources above it is
// world_game's (world/world_game.h).

// Serves the "fx_cache" type with mashable_resource_handler<fx_cache>; the
// world's registration calls it.
void install_fx_cache_resource_handler();

// The next unique id of the "fx_cache" family, which the cache's entities
// and the looping props of weapon effects are named in.
uint32_t fx_cache_next_entity_id();

// The instantiated cache of that key (its type the fx_cache type), sharing
// one already in the registry; null for an empty key or no resource. Each
// call that answers a cache counts one more user. A new cache's entities are
// made inside the resource context of the pack the cache was found in, so
// the templates that come with it in its folder are found first.
fx_cache* fx_cache_find_or_load(resource_key key);
// Ages every shown entry of every instantiated cache: a shown entry fades
// over its last `duration` seconds and is hidden and detached when its time
// is up. It walks the registry without its lock, so only the game's own
// thread may call it.
void fx_caches_frame_update(float dt);
// One user fewer of a registered cache: at none it leaves the registry and
// its entities that still live are destroyed through the world. A cache not
// in the registry (or null) is left alone.
void fx_cache_drop_reference(fx_cache* cache);
// The registry's head (the walk follows next); for the frame step and tests.
fx_cache* fx_cache_registry_head();
// Empties the registry without touching the caches (the end of a session;
// tests).
void fx_cache_registry_reset();
