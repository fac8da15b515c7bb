// The pool of light vehicle entities: hidden entities kept per vehicle
// model and handed to records within 200 m, and taken back when they leave.
//
// The light entities' collision callback changes records and so needs the
// traffic lock, but the collision code raises it from inside its own pass,
// where the collision lock may be held: taking the traffic lock there would
// reverse the order traffic lock, then collision lock. The callback the pool
// registers therefore only copies the event into a queue under a leaf lock
// of its own; the pool update, inside the traffic frame and under the
// traffic lock, hands each queued collision to traffic_light_collision.

#include <vector>

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/events/entity_collision_event.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/entity.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"

namespace {

using free_list_map = fixed_hash_map<std::vector<uint32_t>, traffic_light_type_limit, 17>;

struct light_pool {
  free_list_map free_lists;
  uint32_t pooled = 0;
  uint32_t in_use = 0;
  bool prewarmed = false;
};
light_pool& pool() {
  static light_pool p;
  return p;
}

struct queued_collision {
  uint32_t recipient;
  uint32_t other;
  vector3d first;
  vector3d second;
};
recursive_lock collision_queue_lock{};
std::vector<queued_collision> collision_queue;

uint32_t key_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void queue_light_collision(event* ev, uint32_t recipient, uint32_t) {
  if (ev == nullptr || (ev->get_class_hash() != entity_collision_event::mash_class_hash &&
                        !ev->derives_from(entity_collision_event::mash_class_hash)))
    return;
  const entity_collision_event* e = static_cast<const entity_collision_event*>(ev);
  recursive_lock_guard guard(&collision_queue_lock);
  collision_queue.push_back({recipient, e->other_handle, e->first_contact, e->second_contact});
}

void serve_collisions() {
  std::vector<queued_collision> taken;
  {
    recursive_lock_guard guard(&collision_queue_lock);
    taken.swap(collision_queue);
  }
  for (const queued_collision& c : taken) {
    entity_collision_event ev;
    ev.set(c.other, c.first, c.second);
    traffic_light_collision(&ev, c.recipient, 0);
  }
}

std::vector<uint32_t>& free_list_of(const void* model) {
  if (std::vector<uint32_t>* list = pool().free_lists.find(key_of(model))) return *list;
  std::vector<uint32_t>* made = pool().free_lists.insert(key_of(model), {});
  if (made != nullptr) {
    made->clear();
    return *made;
  }
  // More than 64 models: the entity has no list to wait on and is destroyed
  // when returned (the caller sees an over-full pool).
  static std::vector<uint32_t> none;
  none.clear();
  return none;
}

void enter_light_set(entity_base* e, const void* model) {
  const vehicle_model* m = static_cast<const vehicle_model*>(model);
  if (m != nullptr && m->instancing != nullptr) g_light_vehicle_set.insert(key_of(e), key_of(m->instancing));
}

entity_base* create_light_entity(const void* model) {
  if (model == nullptr) return nullptr;
  const uint32_t name = static_cast<const vehicle_model*>(model)->light_entity;
  entity_base* e = ai_world().create_light_entity(name);
  if (e == nullptr) return nullptr;
  e->set_distance_clip(find_nearest_distance_clip(8000.0f), 0);
  e->flags &= ~(0x10u | 0x20u | 0x80000u);
  e->flags2 |= 0x110000u;
  if (e->is_entity()) static_cast<entity*>(e)->set_render_alpha(1.0f);
  e->add_callback(string_hash("COLLIDE_ENTITY").value, queue_light_collision, 0, false);
  return e;
}

bool pool_has_room() { return pool().pooled + pool().in_use < traffic_light_pool_limit; }

void put_on_free_list(entity_base* e, const void* model) {
  std::vector<uint32_t>& list = free_list_of(model);
  list.push_back(e->handle);
  ++pool().pooled;
  traffic_light_entity_switch(e, false);
}

}  // namespace

uint32_t traffic_light_pool_pooled() { return pool().pooled; }
uint32_t traffic_light_pool_in_use() { return pool().in_use; }
bool traffic_light_pool_prewarmed() { return pool().prewarmed; }

void traffic_light_entity_switch(entity_base* e, bool on) {
  if (e == nullptr) return;
  e->set_flag_13(on);
  e->set_flags(entity_base::flag_collisions, on);
  e->set_visible(on, false);
}

void traffic_light_pool_reset() {
  light_pool& p = pool();
  for (uint32_t i = 0; i < traffic_light_type_limit; ++i) {
    if ((p.free_lists.free_bits[i / 32] >> (i % 32)) & 1u) continue;
    for (uint32_t h : p.free_lists.values[i])
      if (entity_base* e = entity_base_from_handle(h)) {
        g_light_vehicle_set.erase(key_of(e));
        ai_world().destroy_entity(e);
      }
    p.free_lists.values[i].clear();
  }
  p.free_lists.clear();
  p.pooled = p.in_use = 0;
  p.prewarmed = false;
  recursive_lock_guard guard(&collision_queue_lock);
  collision_queue.clear();
}

void traffic_light_pool_prewarm() {
  pool().prewarmed = true;
  for (uint32_t k = 0; k < traffic_light_pool_limit; ++k) {
    const void* model = ai_world().find_model("city");
    if (model == nullptr) return;
    entity_base* e = create_light_entity(model);
    if (e == nullptr) return;
    put_on_free_list(e, model);
    enter_light_set(e, model);
  }
}

void traffic_light_pool_update() {
  light_pool& p = pool();
  if (!p.prewarmed) traffic_light_pool_prewarm();
  serve_collisions();

  // The queue holds handles: an entity destroyed since it was queued is
  // simply dropped.
  for (const traffic_release_request& q : g_traffic_release_queue) {
    if (p.in_use > 0) --p.in_use;
    entity_base* e = entity_base_from_handle(q.handle);
    if (e == nullptr) continue;
    if (pool_has_room()) {
      put_on_free_list(e, q.vehicle_type);
    } else {
      g_light_vehicle_set.erase(key_of(e));
      ai_world().destroy_entity(e);
    }
  }
  g_traffic_release_queue.clear();

  traffic_manager& m = traffic_manager_get();
  size_t served = 0;
  for (; served < g_traffic_acquire_queue.size(); ++served) {
    const traffic_acquire_request& q = g_traffic_acquire_queue[served];
    traffic_vehicle* r = m.handles.resolve(q.handle);
    if (r == nullptr || q.vehicle_type == nullptr) continue;
    std::vector<uint32_t>* list = p.free_lists.find(key_of(q.vehicle_type));
    entity_base* e = nullptr;
    if (list == nullptr || list->empty()) {
      e = create_light_entity(q.vehicle_type);
      // Nothing can be made now: the rest wait for the next frame.
      if (e == nullptr) break;
      enter_light_set(e, q.vehicle_type);
    } else {
      const uint32_t h = list->back();
      list->pop_back();
      --p.pooled;
      e = entity_base_from_handle(h);
      if (e == nullptr) continue;
    }
    traffic_light_entity_switch(e, true);
    const uint32_t word = traffic_model_light_word(q.vehicle_type);
    if (interface_table_has(e, interface_type_simple_variant)) entity_interfaces().set_simple_variant(e, word);
    // A record that already holds one gives the old one back first.
    if (r->light_entity != nullptr) traffic_return_light_entity(r);
    r->light_entity = e;
    r->light_entity_handle = e->handle;
    traffic_vehicle_table_file(r);
    e->set_rel_po(q.transform);
    ai_world().update_entity_regions(e);
    ++p.in_use;
  }
  g_traffic_acquire_queue.erase(g_traffic_acquire_queue.begin(),
                                g_traffic_acquire_queue.begin() + static_cast<std::ptrdiff_t>(served));
  traffic_spawn_tally_light_entities(p.pooled + p.in_use);
}
