#pragma once
// Light traffic cars for tests of the code that meets them (the hero's
// grabs, standing on a car): a record of the pool whose light entity is a
// test's own entity, filed in the traffic table as the traffic frame files
// one, and taken back afterwards.

#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "entity/model/entity_base.h"

namespace traffic_test {

inline std::vector<traffic_vehicle*>& light_cars() {
  static std::vector<traffic_vehicle*> v;
  return v;
}

// A record at the entity's place, at rest, in the given level-of-detail
// state; null when the pool or the table is full.
inline traffic_vehicle* file_light_car(entity_base* e, uint8_t lod_state) {
  traffic_start();
  traffic_vehicle* r = traffic_take_record(traffic_manager_get());
  if (r == nullptr) return nullptr;
  if (e->world_po != nullptr) r->transform = *e->world_po;
  r->light_entity = e;
  r->light_entity_handle = e->handle;
  r->lod_state = lod_state;
  r->speed = 0.0f;
  light_cars().push_back(r);
  return traffic_vehicle_table_file(r) ? r : nullptr;
}

// Takes back every record file_light_car made that is still in use (a claim
// may have made one a full vehicle already), and what claims queued.
inline void return_light_cars() {
  traffic_manager& m = traffic_manager_get();
  for (traffic_vehicle* r : light_cars()) {
    if (!m.is_in_use(m.index_of(r))) continue;
    traffic_vehicle_table_unfile(r);
    r->light_entity = nullptr;
    r->light_entity_handle = 0;
    traffic_free_record(m, r);
  }
  light_cars().clear();
  g_live_vehicle_list.clear();
  g_traffic_acquire_queue.clear();
  g_traffic_release_queue.clear();
}

}  // namespace traffic_test
