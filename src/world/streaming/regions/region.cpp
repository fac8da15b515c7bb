// The region records: their static array, the queries of one region and the
// filing of entities and light sources in it.

#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/streaming/regions/region.h"

namespace {

// The records live in one static array, each place used by at most one
// live region; a new region takes the first free place, so a table built
// after another was destroyed reuses its places in order.
alignas(region) uint8_t region_storage[region_table_capacity][sizeof(region)];
bool region_place_used[region_table_capacity];
uint32_t live_regions = 0;

}  // namespace

region* region_construct(const mString& district_name) {
  for (uint32_t i = 0; i < region_table_capacity; ++i) {
    if (region_place_used[i]) continue;
    region_place_used[i] = true;
    return new (region_storage[i]) region(district_name);
  }
  debug_printf("region table: all %u region records are in use; district %s is left out\n", region_table_capacity,
               district_name.c_str());
  return nullptr;
}

void region_destroy(region* r) {
  if (r == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(r);
  const uintptr_t first = reinterpret_cast<uintptr_t>(&region_storage[0][0]);
  r->~region();
  if (at >= first && at < first + sizeof region_storage)
    region_place_used[(at - first) / sizeof(region)] = false;
}

uint32_t region_live_count() { return live_regions; }

region::region(const mString& district_name)
    : proximity_map_link(nullptr),
      dynamic_proximity(nullptr),
      traffic_light_info(nullptr),
      scratch_allocator(nullptr),
      anchor_collection(nullptr),
      pack_slot(nullptr),
      flags(0),
      streaming_stamp(0),
      query_stamp(0),
      visibility_stamp(0),
      name(district_name),
      index(-1),
      static_collision(nullptr),
      lego_map(nullptr),
      dynamic_data(nullptr),
      reference_point(0, 0, 0),
      centre(0, 0, 0),
      ground_height(region_unknown_position),
      district_id(0),
      district_info_word(0),
      audio_boxes(nullptr),
      environment_boxes(nullptr),
      cosmetic_environments(nullptr),
      pathfinding_data(nullptr),
      stream_item(nullptr),
      unload_state(0),
      lock{},
      prelight(nullptr),
      road_list(nullptr) {
  std::memset(box, 0, sizeof box);  // kind 0: no box yet
  ++live_regions;
}

region::~region() {
  // A table torn down while the district was still bound gives its set back.
  entity_proximity_set_destroy(static_cast<entity_proximity_set*>(dynamic_proximity));
  proximity_stack_release(static_cast<dynamic_proximity_map_stack*>(scratch_allocator));
  --live_regions;
}

bool region::is_loaded() const {
  return (flags & region_flag_loaded) != 0 && pack_slot != nullptr && pack_slot->state == pack_slot_loaded;
}

void* region::get_pathfinding_data() const { return is_loaded() ? pathfinding_data : nullptr; }

float region::get_ground_height() const { return box[0] != 0 ? ground_height : 0.0f; }

bool region::is_wanted_eligible() const {
  return (flags & region_flag_streamable) != 0 &&
         ((flags & region_flag_locked) == 0 || (flags & region_flag_forced) != 0);
}

void region::set_pathfinding_data(void* data) {
  pathfinding_data = data;
  flags = data != nullptr ? (flags | region_flag_has_pathfinding) : (flags & ~region_flag_has_pathfinding);
}

void region::add_entity(entity* e) {
  if (e == nullptr) return;
  recursive_lock_guard guard(&lock);
  if (!e->has_region(this)) {
    // The entity's list holds eight regions; one it refuses is not filed here either.
    if (e->add_region(this)) {
      entities.insert(e);
      // An entity listed as moving every frame is not filed by place.
      if (!(e->flags & entity_base::flag_every_frame_moved))
        entity_proximity_update(static_cast<entity_proximity_set*>(dynamic_proximity), e);
      // TODO(physics): the world's dynamic proximity map takes the entity
      // when it asks for it.
      // TODO(entity): a conglomerate's members follow it into the region;
      // which members go, and how, is not known.
    }
  }
  if (e->is_light_source()) add_light_source(e);
  if (e->get_flavor() == flavor_lightcontainer) add_light_container(e);
}

void region::remove_entity(entity* e) {
  if (e == nullptr) return;
  recursive_lock_guard guard(&lock);
  if (e->has_region(this)) {
    entities.erase(e);
    e->remove_region(this);
    entity_proximity_remove(static_cast<entity_proximity_set*>(dynamic_proximity), e);
    // TODO(entity): a conglomerate's members follow it out of the region;
    // which members go, and how, is not known.
  }
  if (e->is_light_source())
    for (entity*& slot : light_sources)
      if (slot == e) slot = nullptr;
  for (entity*& slot : light_containers)
    if (slot == e) slot = nullptr;
}

void region::add_light_container(entity* container) {
  if (container == nullptr) return;
  recursive_lock_guard guard(&lock);
  for (entity* c : light_containers)
    if (c == container) return;
  for (entity*& slot : light_containers)
    if (slot == nullptr) {
      slot = container;
      return;
    }
  light_containers.push_back(container);
}

void region::add_light_source(entity* light) {
  if (light == nullptr) return;
  recursive_lock_guard guard(&lock);
  for (entity* l : light_sources)
    if (l == light) return;
  for (entity*& slot : light_sources)
    if (slot == nullptr) {
      slot = light;
      return;
    }
  light_sources.push_back(light);
}
