// Weapon effect caches (type 91) through their handler's steps: the input is
// the resource's bytes, loaded in place as a pack entry. A loaded cache is
// found twice (one instantiation, two users; the world makes no entities),
// its entries taken in turn and aged over a few frames, then both users drop
// it and the unload releases it. Every entry slot lies inside the input, and
// the ids taken for entries that got no entity go back to their family (a
// run issues at most one new number however many inputs it loads).
#include <cstdint>

#include "core/base/service_table.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "fuzz_support.h"
#include "world/weapons/fx_cache.h"
#include "world/world_game.h"

namespace {

fx_cache* loaded = nullptr;

void* find_loaded(resource_key, void** slot) {
  *slot = nullptr;
  return loaded;
}

entity_base* no_entity(uint32_t, const uint32_t*) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  entity_handle_table_init();
  world_game_services caches = world_game();
  caches.find_resource = &find_loaded;
  caches.create_entity = &no_entity;
  world_game.install(caches);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static entity_id_family* const ids = entity_id_family_find_or_add(mString("fx_cache"));
  static const uint32_t first_number = ids->next_number;
  fuzz_buffer buf(data, static_cast<uint32_t>(size));
  const uint8_t* begin = buf.data();
  const uint8_t* end = begin + buf.size();
  fuzz_load_mashed<fx_cache>(buf, [&](fx_cache& c) {
    if (c.entries.count != 0) {
      auto* slots = reinterpret_cast<const uint8_t*>(c.entries.data);
      if (slots < begin || slots + uint64_t{c.entries.count} * sizeof(void*) > end) __builtin_trap();
    }
    loaded = &c;
    const resource_key key(0xF0CAu, fx_cache_resource_type);
    fx_cache* a = fx_cache_find_or_load(key);
    fx_cache* b = fx_cache_find_or_load(key);
    if (a != &c || b != &c) __builtin_trap();
    for (uint32_t i = 0; i < 3; ++i) {
      c.take_entry();
      fx_caches_frame_update(0.25f);
    }
    fx_cache_drop_reference(a);
    fx_cache_drop_reference(b);
    // The cache's last user takes it out of the registry (one loaded with
    // users already counted keeps them).
    if (c.ref_count == 0 && fx_cache_registry_head() != nullptr) __builtin_trap();
    fx_cache_registry_reset();
    loaded = nullptr;
  });
  if (ids->next_number > first_number + 1) __builtin_trap();
  return 0;
}
