/*
 * Keeps a linked list of effect caches, loaded as resources, whose entries each refer to a hidden
 * entity made up front and handed out in rotation. fx_cache_find_or_load makes the entities on the
 * first request and afterwards only raises the reference count; fx_cache_drop_reference destroys
 * them with the last reference. In between, take_entry starts an entry's countdown and returns its
 * entity handle, and fx_caches_frame_update runs the countdown, fades the entity and hides it
 * again. The list hangs off one registry, whose lock is held while finding, taking, dropping and
 * resetting.
 */
#include "world/weapons/fx_cache.h"

#include "entity/scene_entity_container.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "resources/mash/mash_memory.h"

#include <cassert>

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/resource_context.h"

// Takes the slot by reference so that the array is left holding null. The entity is looked up by
// handle, so one that no longer resolves is skipped. Only an entry outside the mashed block is
// freed by itself; one in place goes with the block.
void fx_cache_entry_release(mash_ptr_vector<fx_cache_entry>& list, fx_cache_entry*& slot) {
  fx_cache_entry* entry = slot;
  if (entry != nullptr) {
    if (entity_base* e = entity_base_from_handle(entry->handle)) scene_entity_world().destroy_entity(e);
    entry->handle = 0;
    if (!list.lies_in_place(entry)) mash_heap_free(entry);
  }
  slot = nullptr;
}

void fx_cache::release_members() {
  resource = nullptr;
  if (entries.owns_elements && entries.data != nullptr) {
    // Entries go from last to first, and before the array is freed, since their pointers are read
    // from it.
    while (entries.count > 0) {
      fx_cache_entry_release(entries, entries.data[entries.count - 1]);
      --entries.count;
    }
  }
  if (entries.data != nullptr && !entries.lies_in_place(entries.data)) mash_heap_free(entries.data);
  entries.in_place_extent = 0;
  entries.count = 0;
  entries.data = nullptr;
  entries.capacity = 0;
}

void fx_cache::unmash(mash_info& info, void* owner, uint32_t section) {
  entries.unmash_count(info, owner, section);
  entries.data = mash_ptr_slots_unmash<fx_cache_entry>(info, section, entries.count, [&] {
    return reinterpret_cast<fx_cache_entry*>(info.take(section, 4, sizeof(fx_cache_entry)));
  });
  entries.capacity = entries.count;
  // Measured after the slots and entries have been taken from the section, so the extent reaches
  // from the entries member to the end of what they used.
  entries.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&entries));
}

void fx_cache::post_unmash() {
  prev = nullptr;
  next = nullptr;
  reserved_8[0] = reserved_8[1] = 0;
  resource = nullptr;
  // An entry starts idle (remaining -1) and without an entity (handle 0). If instantiate cannot
  // make its entity, the handle simply stays 0.
  for (uint32_t i = 0; i < entries.count; ++i)
    if (fx_cache_entry* e = entries.data[i]) *e = {-1.0f, 0.0f, 0};
  cursor = 0;
  flag = 0;
}

namespace {

// The instantiated caches, linked through next; one lock for find-or-load.
struct fx_cache_registry {
  recursive_lock lock;
  fx_cache* head;
};
fx_cache_registry g_caches{};

// One hidden entity per entry, with an id of the family "fx_cache", made
// inside the context of the pack the cache came from (its "fx\\" folder). A
// resource asking for more entries than a cache may have keeps the first ones.
void instantiate(fx_cache* c, void* slot) {
  if (c->entries.count > fx_cache_max_entries) {
    debug_printf("fx_cache %08x: %u entries, only the first %u are made\n", static_cast<unsigned>(c->key[0]),
                 static_cast<unsigned>(c->entries.count), static_cast<unsigned>(fx_cache_max_entries));
    c->entries.count = fx_cache_max_entries;
  }
  // The push is paired with the pop at the end under the same test, so nothing in the loop may
  // return early.
  if (slot != nullptr) resource_context_push(static_cast<resource_pack_slot*>(slot));
  for (uint32_t i = 0; i < c->entries.count; ++i) {
    fx_cache_entry* entry = c->entries.data[i];
    if (entry == nullptr) continue;
    const uint32_t id = fx_cache_next_entity_id();
    entity_base* e = world_game().create_entity(c->entity_type[0], &id);
    if (e == nullptr) {
      // The id names nothing: back to its family, or every load of a cache
      // whose entities cannot be made would take ids for good.
      entity_id_registry_remove(&id);
      continue;
    }
    e->flags &= ~entity_base::flag_13;
    e->set_visible(false, false);
    entry->handle = e->handle;
  }
  if (slot != nullptr) resource_context_pop();
}

// Three phases. With lifetime 2 and fade_fraction 0.25, duration is 0.5: the entity stays opaque
// down to 0.5 s left, fades below that, and is hidden and unparented at 0. Setting remaining to -1
// makes later frames return at once.
void age(fx_cache_entry& entry, float dt) {
  if (entry.remaining <= 0.0f) return;
  entry.remaining -= dt;
  entity_base* e = entity_base_from_handle(entry.handle);
  if (entry.remaining <= 0.0f) {
    entry.remaining = -1.0f;
    if (e != nullptr) {
      e->set_visible(false, false);
      e->unlink_from_parent();
    }
  } else if (entry.duration > entry.remaining && e != nullptr && e->is_entity()) {
    auto* full = static_cast<entity*>(e);
    // Here 0 < remaining < duration, so there is no division by zero, even with a fade_fraction of
    // 0, and alpha cannot pass 255. With 0.25 left of 0.5 it is 0.5 * 255 + 0.5, cut to 128. Only
    // the top byte of the colour changes.
    const uint32_t alpha = static_cast<uint32_t>(entry.remaining / entry.duration * 255.0f + 0.5f);
    full->set_render_color((full->get_render_color() & 0x00FFFFFFu) | (alpha << 24));
  }
}

}  // namespace

void install_fx_cache_resource_handler() {
  resource_handler_table_set(fx_cache_resource_type, &make_resource_handler<mashable_resource_handler<fx_cache>>);
}

uint32_t fx_cache_next_entity_id() {
  uint32_t id = 0;
  entity_id_family_next_id(&id, entity_id_family_find_or_add(mString("fx_cache")), "");
  return id;
}

// Returns null for a key without a name or a resource that is not found. Each successful call adds
// one reference, to be given back through fx_cache_drop_reference.
fx_cache* fx_cache_find_or_load(resource_key key) {
  recursive_lock_guard hold(&g_caches.lock);
  if (key.name == 0) return nullptr;
  void* slot = nullptr;
  auto* found = static_cast<fx_cache*>(world_game().find_resource(key, &slot));
  if (found == nullptr) return nullptr;
  for (fx_cache* c = g_caches.head; c != nullptr; c = c->next)
    if (c->key[0] == found->key[0] && c->key[1] == found->key[1] && c->resource == found) {
      ++c->ref_count;
      return c;
    }
  // Reached only when the cache is not in the list, so its entities are made once per
  // registration. They are made before the cache is linked at the head.
  instantiate(found, slot);
  ++found->ref_count;
  found->resource = found;
  found->prev = nullptr;
  found->next = g_caches.head;
  if (g_caches.head != nullptr) g_caches.head->prev = found;
  g_caches.head = found;
  return found;
}

void fx_caches_frame_update(float dt) {
  assert(!jq_on_worker_thread());
  for (fx_cache* c = g_caches.head; c != nullptr; c = c->next)
    for (uint32_t i = 0; i < c->entries.count; ++i)
      if (fx_cache_entry* entry = c->entries.data[i]) age(*entry, dt);
}

// Returns 0 when there is nothing to hand out. The entity is not made visible here; that is left
// to the caller.
uint32_t fx_cache::take_entry() {
  recursive_lock_guard hold(&g_caches.lock);
  if (entries.count == 0 || entries.data == nullptr) return 0;
  if (cursor >= entries.count) cursor = 0;
  fx_cache_entry* entry = entries.data[cursor];
  // The cursor moves on before the null test, so an empty slot costs one call and does not block
  // the next. Three entries go out as 0, 1, 2, 0, and an entry still counting down is restarted
  // when its turn comes.
  cursor = cursor + 1 >= entries.count ? 0 : cursor + 1;
  if (entry == nullptr) return 0;
  entry->remaining = lifetime;
  entry->duration = lifetime * fade_fraction;
  entity_base* e = entity_base_from_handle(entry->handle);
  if (e != nullptr && e->is_entity()) {
    auto* full = static_cast<entity*>(e);
    // Undoes the fade of the previous use: alpha returns to 255 and the other colour bytes stay.
    full->set_render_color(full->get_render_color() | 0xFF000000u);
  }
  return entry->handle;
}

void fx_cache_drop_reference(fx_cache* cache) {
  recursive_lock_guard hold(&g_caches.lock);
  if (cache == nullptr) return;
  bool registered = false;
  // The pointer is compared with the listed caches before it is dereferenced, so dropping a cache
  // that has already left the list does nothing.
  for (fx_cache* c = g_caches.head; c != nullptr && !registered; c = c->next) registered = c == cache;
  if (!registered) return;
  if (cache->ref_count > 0) --cache->ref_count;
  if (cache->ref_count != 0) return;
  if (cache->prev != nullptr)
    cache->prev->next = cache->next;
  else
    g_caches.head = cache->next;
  if (cache->next != nullptr) cache->next->prev = cache->prev;
  cache->prev = cache->next = nullptr;
  // Only the entities go; the entries stay with the resource. A zeroed handle no longer names the
  // destroyed entity, and a later fx_cache_find_or_load fills it again.
  for (uint32_t i = 0; i < cache->entries.count; ++i) {
    fx_cache_entry* entry = cache->entries.data[i];
    if (entry == nullptr) continue;
    if (entity_base* e = entity_base_from_handle(entry->handle)) scene_entity_world().destroy_entity(e);
    entry->handle = 0;
  }
}

fx_cache* fx_cache_registry_head() { return g_caches.head; }

// Only forgets the list: the caches keep their entities, reference counts and links.
void fx_cache_registry_reset() {
  recursive_lock_guard hold(&g_caches.lock);
  g_caches.head = nullptr;
}

// The defaults find in the current pack context and make the entities in
// the game world's list, which is what the game does.
const service_default_declared fx_cache_find_declared{world_game, "find_resource",
                                                      "the resource lookup below answers"};
const service_default_declared fx_cache_create_declared{world_game, "create_entity",
                                                        "the world's entity list answers"};
