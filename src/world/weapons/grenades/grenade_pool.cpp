/*
 * Keeps grenades for reuse, in pools shared by weapons of the same description, and sets up and
 * tears down the grenade state of a thrown weapon. A weapon acquires a pool, takes free grenades
 * from it and releases it; the last release destroys the grenades and the pool. Pools hold handles
 * rather than pointers, so a grenade destroyed elsewhere is noticed when its handle no longer
 * resolves. Where both locks are needed, the list lock is entered before the pool's own.
 */
#include "world/weapons/grenades/grenade_pool.h"

#include <algorithm>

#include "core/strings/mstring.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/game_state.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

// Guards `g_pools` and the lookup in it. Acquire and release hold it from start to end, so a pool
// cannot be found by one thread while another is removing it.
recursive_lock g_pool_list_lock{};
// Null until the first acquire and again after the last pool is gone, so readers of
// `grenade_pools` must allow for null and should hold the list lock.
std::vector<grenade_pool*>* g_pools = nullptr;

world_entity_list* world_list() { return g_game_state.world_entities; }

// Handle 0 is not looked up, and a handle that gives nothing or something of another kind yields
// null. Callers can pass stored handles without checking them first.
entity_base* entity_of(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_entity() ? static_cast<entity_base*>(k) : nullptr;
}

grenade* grenade_of(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  return k != nullptr && k->is_grenade() ? static_cast<grenade*>(k) : nullptr;
}

// A fresh id of a named family ("grenade", "mirv_item").
uint32_t family_id(const char* family) {
  uint32_t id = 0;
  entity_id_family_next_id(&id, entity_id_family_find_or_add(mString(family)), nullptr);
  return id;
}

// The separate visual entity drawn in a pool grenade's place, from the
// weapon's visual template. An actor weapon's template lives in that actor's
// pack; any other is looked for where we are, then in the first pack of the
// world partition.
entity_base* create_grenade_visual(thrown_weapon_interface* w, entity_base* weapon_entity) {
  const uint32_t id = family_id("grenade_visual");
  matrix4x4 identity;
  identity.set_identity();
  // The same call is run under different resource contexts; the context in force decides where the
  // template is found.
  auto create = [&] {
    return world_create_entity(world_list(), w->visual_template.name, &id, &identity, 0x2000u, nullptr, 0, 0);
  };
  if (weapon_entity != nullptr && weapon_entity->is_actor()) {
    // There is no second attempt for an actor weapon: if its pack cannot supply the template, the
    // result is null.
    resource_context_scope scope(static_cast<actor*>(weapon_entity)->pack_slot);
    return create();
  }
  entity_base* made = create();
  if (made == nullptr) {
    resource_context_scope scope(resource_partition_first_slot(3));
    made = create();
  }
  return made;
}

}  // namespace

std::vector<grenade_pool*>* grenade_pools() { return g_pools; }
recursive_lock& grenade_pool_list_lock() { return g_pool_list_lock; }

// `w` may be null, which gives a grenade with no borrowed look, mass 1 and scale 1. The lock is
// recursive because acquire and take already hold it when they call this.
grenade* grenade_pool_create_grenade(grenade_pool* pool, thrown_weapon_interface* w) {
  recursive_lock_guard guard(&pool->lock);
  auto* g = new grenade(string_hash(family_id("grenade")), 0x6060u);
  entity_base* weapon_entity = w != nullptr ? w->get_owner() : nullptr;
  const weapon_interface* wi = w != nullptr ? w->weapon : nullptr;
  // The look: an actor weapon may lend its own model, else the weapon's
  // visual template gives a separate entity drawn in the grenade's place.
  if (wi != nullptr && (wi->flags & thrown_weapon_interface::flag_borrow_model) != 0 && weapon_entity != nullptr &&
      weapon_entity->is_actor()) {
    g->mesh = static_cast<actor*>(weapon_entity)->mesh;
  } else if (w != nullptr && w->visual_template.name != 0) {
    // A visual that cannot be created is not an error; the grenade then simply has no
    // `visual_handle` set here.
    if (entity_base* visual = create_grenade_visual(w, weapon_entity)) {
      if (physical_interface* vpi = find_physical_interface(visual)) vpi->set_physics_enabled(false);
      visual->enable_collisions(0, 1);
      g->visual_handle = visual->handle;
    }
  }
  const physical_interface* weapon_physics = weapon_entity != nullptr ? find_physical_interface(weapon_entity) : nullptr;
  if (physical_interface* pi = find_physical_interface(g))
    pi->mass = weapon_physics != nullptr && weapon_physics->mass > 0.0f ? weapon_physics->mass : 1.0f;
  g->scale = wi != nullptr ? wi->attach.hand_scale : 1.0f;
  g->enable_collisions(0, 1);
  // The weapon lends its look and mass only. The grenade is bound to a weapon when it is taken.
  g->weapon = nullptr;
  entity_release_to_world(world_list(), g);
  pool->handles.push_back(g->handle);
  return g;
}

// Dead handles met on the way are erased without advancing the index. With {dead, busy, free} the
// first goes, the busy one is passed and the free one is returned. If none is free the pool grows
// by one, so `count` in acquire is no upper limit.
grenade* grenade_pool_take(grenade_pool* pool, thrown_weapon_interface* w) {
  recursive_lock_guard guard(&pool->lock);
  grenade* taken = nullptr;
  for (size_t i = 0; i < pool->handles.size();) {
    grenade* g = grenade_of(pool->handles[i]);
    if (g == nullptr) {
      pool->handles.erase(pool->handles.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (g->is_free) {
      taken = g;
      break;
    }
    ++i;
  }
  if (taken == nullptr) taken = grenade_pool_create_grenade(pool, w);
  taken->attach_to_weapon(w);
  return taken;
}

// `count` is a minimum: a pool of 4 asked for 6 makes 2 more, and asked for 3 makes none. Each
// successful call adds a user and needs one matching release.
grenade_pool* grenade_pool_acquire(thrown_weapon_interface* w, uint32_t count) {
  if (w == nullptr || w->weapon == nullptr) return nullptr;
  recursive_lock_guard list_guard(&g_pool_list_lock);
  if (g_pools == nullptr) g_pools = new std::vector<grenade_pool*>;
  const uint32_t kind = w->weapon->description_id;
  auto it = std::find_if(g_pools->begin(), g_pools->end(), [kind](const grenade_pool* p) { return p->kind == kind; });
  grenade_pool* pool = nullptr;
  if (it != g_pools->end()) {
    pool = *it;
  } else {
    pool = new grenade_pool;
    pool->kind = kind;
    g_pools->push_back(pool);
  }
  recursive_lock_guard guard(&pool->lock);
  while (pool->handles.size() < count) grenade_pool_create_grenade(pool, w);
  ++pool->users;
  return pool;
}

void grenade_pool_release(grenade_pool* pool) {
  recursive_lock_guard list_guard(&g_pool_list_lock);
  if (pool == nullptr) return;
  recursive_lock_enter(&pool->lock);
  if (--pool->users > 0) {
    recursive_lock_release(&pool->lock);
    return;
  }
  if (g_pools != nullptr) {
    auto it = std::find(g_pools->begin(), g_pools->end(), pool);
    if (it != g_pools->end()) g_pools->erase(it);
  }
  // The lock is a member of the pool, so it must be left before the pool is deleted. The list lock
  // is still held.
  recursive_lock_release(&pool->lock);
  for (uint32_t handle : pool->handles)
    if (entity_base* e = entity_of(handle)) world_destroy_entity(world_list(), e);
  delete pool;
  if (g_pools != nullptr && g_pools->empty()) {
    delete g_pools;
    g_pools = nullptr;
  }
}

// Call once before a matching teardown, because the in-flight pointer is overwritten.
// `submunition_item` stays 0 unless the created entity has a thrown-weapon interface.
void thrown_weapon_grenade_setup(thrown_weapon_interface* w) {
  recursive_lock_guard guard(&thrown_weapon_lock());
  w->submunition_item = 0;
  if (w->submunition_template.name != 0) {
    const uint32_t id = family_id("mirv_item");
    entity_base* item =
        world_create_entity(world_list(), w->submunition_template.name, &id, nullptr, 0, nullptr, 0, 0);
    if (item != nullptr && interface_table_has(item, interface_type_thrown_weapon)) w->submunition_item = item->handle;
  }
  w->grenades_in_flight = new std::vector<grenade*>;
  w->pending_throw = 0;
  w->pending_target = 0;
  w->pending_point = vector3d(0.0f, 0.0f, 0.0f);
}

void thrown_weapon_grenade_teardown(thrown_weapon_interface* w) {
  recursive_lock_guard guard(&thrown_weapon_lock());
  if (entity_base* item = entity_of(w->submunition_item)) world_destroy_entity(world_list(), item);
  w->submunition_item = 0;
  if (std::vector<grenade*>* in_flight = w->grenades_in_flight) {
    // Each clear takes its grenade out of the array; one that would not go
    // is taken out here so the walk always ends.
    for (size_t guard_count = in_flight->size(); !in_flight->empty() && guard_count != 0; --guard_count) {
      // The number of passes is fixed at the start: three grenades in flight give at most three.
      grenade* first = in_flight->front();
      first->clear();
      if (!in_flight->empty() && in_flight->front() == first) in_flight->erase(in_flight->begin());
    }
    delete in_flight;
    w->grenades_in_flight = nullptr;
  }
  grenade_pool_release(w->grenade_pool);
  // Each field is cleared once its content is gone, so a repeated teardown finds nothing left to
  // do.
  w->grenade_pool = nullptr;
}
