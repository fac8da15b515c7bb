/*
 * Builds no-spawn zones at run time and holds them in two kinds of owner: a map inside a
 * named_zone_registry, and one global list of debris zones. A zone leaves the make functions as a
 * raw pointer that belongs to the caller until an add takes it; from then on the registry or the
 * list deletes it. Adding a debris zone sweeps the recorded wreckage once, so wreckage placed
 * later has to be checked with debris_zones_contain.
 */
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"

namespace {

// The records hold their vectors by raw pointer and have no destructor, so clear_all_wreckage has
// to run before records are dropped.
std::vector<region_wreckage_record> g_wreckage_records;
// Owning; null until the first debris zone.
std::vector<no_spawn_base*>* g_debris_zones = nullptr;

}  // namespace

no_spawn_base* make_sphere_zone(const char* name, const vector3d& centre, float radius) {
  auto* zone = new no_spawn_point(centre, radius);
  if (zone != nullptr) zone->name = name != nullptr ? name : "";
  return zone;
}

// If push_back returns null the copy ends there, and the zone is still named and returned with the
// points taken so far.
no_spawn_base* make_polygon_zone(const char* name, const vector3d* points, uint32_t count) {
  auto* zone = new no_spawn_quad();
  if (zone == nullptr) return nullptr;
  // One by one, as a script's array is copied: the outline grows in steps of
  // eight points.
  for (uint32_t i = 0; i < count; ++i)
    if (zone->outline.push_back(points[i]) == nullptr) break;
  zone->name = name != nullptr ? name : "";
  return zone;
}

// ---- named collections ----

void named_zone_registry::add(const char* name, no_spawn_base* zone) {
  if (zone == nullptr) return;
  if (map_ == nullptr) map_ = new named_zone_map();
  // A new name gets a null slot here, so the delete below does nothing; for a known name the slot
  // already holds the new zone when the old one is deleted.
  no_spawn_base*& slot = (*map_)[mString(name != nullptr ? name : "")];
  no_spawn_base* earlier = slot;
  slot = zone;
  delete earlier;
}

void named_zone_registry::remove(const char* name) {
  if (map_ == nullptr) return;
  auto it = map_->find(mString(name != nullptr ? name : ""));
  if (it != map_->end()) {
    delete it->second;
    map_->erase(it);
  }
  if (map_->empty()) {
    delete map_;
    map_ = nullptr;
  }
}

bool named_zone_registry::test(const char* name, const vector3d& point) const {
  if (map_ == nullptr) return false;
  auto it = map_->find(mString(name != nullptr ? name : ""));
  return it != map_->end() && it->second != nullptr && it->second->contains(point);
}

bool named_zone_registry::any_contains(const vector3d& point) const {
  if (map_ == nullptr) return false;
  for (const auto& [name, zone] : *map_)
    if (zone != nullptr && zone->contains(point)) return true;
  return false;
}

void named_zone_registry::clear() {
  if (map_ == nullptr) return;
  for (auto& [name, zone] : *map_) delete zone;
  delete map_;
  map_ = nullptr;
}

// ---- wreckage and debris zones ----

std::vector<region_wreckage_record>& region_wreckage_records() { return g_wreckage_records; }

region_wreckage_record& region_wreckage_find_or_add(uint32_t region_name_hash) {
  for (region_wreckage_record& record : g_wreckage_records)
    if (record.region_name_hash == region_name_hash) {
      // A record that clear_all_wreckage has emptied is reused with a new vector.
      if (record.entities == nullptr) record.entities = new std::vector<uint32_t>();
      return record;
    }
  g_wreckage_records.push_back({region_name_hash, new std::vector<uint32_t>()});
  return g_wreckage_records.back();
}

const std::vector<no_spawn_base*>* debris_zones() { return g_debris_zones; }

void add_debris_zone(no_spawn_base* zone) {
  if (zone == nullptr) return;
  if (g_debris_zones == nullptr) g_debris_zones = new std::vector<no_spawn_base*>();
  g_debris_zones->push_back(zone);
  for (region_wreckage_record& record : g_wreckage_records) {
    if (record.entities == nullptr) continue;
    std::vector<uint32_t>& entities = *record.entities;
    // The index moves on only past a handle that stays, because an erase slides the next one into
    // its place. With {a, b, c} and b outside, a goes at 0, b stays at 0, c goes at 1, and {b} is
    // left. Handles that resolve to no entity stay too.
    for (size_t i = 0; i < entities.size();) {
      entity_base* e = entity_base_from_handle(entities[i]);
      vector3d at(0, 0, 0);
      if (e != nullptr) e->get_abs_position(at);
      if (e == nullptr || !zone->contains(at)) {
        ++i;
        continue;
      }
      scene_entity_world().destroy_entity(e);
      entities.erase(entities.begin() + static_cast<ptrdiff_t>(i));
    }
  }
}

bool debris_zones_contain(const vector3d& point) {
  if (g_debris_zones == nullptr) return false;
  // Zones here are never null, since add_debris_zone turns null away.
  for (const no_spawn_base* zone : *g_debris_zones)
    if (zone->contains(point)) return true;
  return false;
}

void clear_debris_zones() {
  if (g_debris_zones == nullptr) return;
  for (no_spawn_base* zone : *g_debris_zones) delete zone;
  delete g_debris_zones;
  g_debris_zones = nullptr;
}

void clear_all_wreckage() {
  for (region_wreckage_record& record : g_wreckage_records) {
    if (record.entities == nullptr) continue;
    for (uint32_t handle : *record.entities)
      if (entity_base* e = entity_base_from_handle(handle)) scene_entity_world().destroy_entity(e);
    delete record.entities;
    // Null makes a second clear skip this record.
    record.entities = nullptr;
  }
}
