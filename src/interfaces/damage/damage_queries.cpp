#include "interfaces/damage/damage_queries.h"

#include "interfaces/damage/damage_interface.h"

namespace {
std::vector<damage_interface*>* g_victims = nullptr;
}

uint32_t damage_radius_query(const vector3d&, float, uint32_t) {
  if (g_victims == nullptr) g_victims = new std::vector<damage_interface*>();
  g_victims->clear();
  return 0;
}

const std::vector<damage_interface*>& damage_victim_list() {
  if (g_victims == nullptr) g_victims = new std::vector<damage_interface*>();
  return *g_victims;
}

bool damage_lock_held() { return true; }

void damage_get_entities_of_type(std::vector<uint32_t>&, int32_t) {}
void damage_get_sorted_entities_of_type(std::vector<uint32_t>&, int32_t, const vector3d&) {}

bool damage_zone_hit_test(damage_zone* const*, const entity_base*, const vector3d&, const vector3d&, vector3d*,
                          vector3d*, int32_t*) {
  return false;
}

bool damage_interface::matches_query(const vector3d&, float, uint32_t) const { return false; }
bool damage_interface::is_still_target() const { return hit_points.current > 0; }
bool damage_interface::zone_hit_test(const vector3d&, const vector3d&, vector3d*, vector3d*, int32_t*) const {
  return false;
}
