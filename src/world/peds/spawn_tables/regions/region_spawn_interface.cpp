/*
 * Loads and releases a region's spawn interface and settles which interface serves a given region.
 * Loading groups the points by type under the interface's address. The build tries the region's
 * own resource, then its district's, then the manager's global one, so the manager's global
 * interface has to be set before it can act as a fallback. Reactions are filled in place, and
 * callers get the shared resource object, not a copy.
 */
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"

#include <map>
#include <string>
#include <vector>

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/spawn_records.h"

namespace {

constexpr int32_t no_district = 42;

// A district's interface is built from the region's: the district itself
// is never asked for a district of its own, so bad data naming a district
// inside itself cannot recurse.
bool building_district = false;

}  // namespace

void region_spawn_interface::unmash(mash_info& info, void* owner, uint32_t section) {
  spawn_points.unmash_count(info, this, section);
  spawn_points.unmash(info, this, section);
}

void region_spawn_interface::post_unmash() {
  name_word = 0;
  spawn_points.owns_elements = 1;
  spawn_points.post_unmash_elements();
  std::map<uint32_t, std::vector<base_region_point*>> by_type;
  for (base_region_point* p : spawn_points)
    if (p != nullptr) by_type[spawn_point_type_of(p)].push_back(p);
  // A type without points gets no group at all. The groups hold plain pointers into spawn_points,
  // in load order.
  for (auto& [type, points] : by_type) spawn_point_group_set(this, type, std::move(points));
}

void region_spawn_interface::release_members() {
  // The groups point at the elements that clear releases, so they have to go first.
  spawn_point_groups_forget(this);
  spawn_points.clear();
}

void region_spawn_interface_complete(region_spawn_interface* in, const region_spawn_interface* global,
                                     const region_spawn_interface* district) {
  if (in == nullptr) return;
  for (int32_t i = 0; i < region_spawn_reaction_count; ++i) {
    int32_t& value = in->ped_reaction[i];
    // Each slot is settled alone, so one interface can mix sources: an own 4 with a district's 9
    // and a global 3 becomes 3.
    if (region_spawn_interface::reaction_valid(value)) continue;
    if (district != nullptr && region_spawn_interface::reaction_valid(district->ped_reaction[i]))
      value = district->ped_reaction[i];
    else if (global != nullptr && region_spawn_interface::reaction_valid(global->ped_reaction[i]))
      value = global->ped_reaction[i];
    else
      value = 0;
  }
}

region_spawn_interface* region_spawn_interface_build(region_spawn_manager* manager, uint32_t name_hash,
                                                     const char* name) {
  auto* own = static_cast<region_spawn_interface*>(
      resource_find(resource_key(name_hash, region_spawn_interface_resource_type), nullptr, nullptr));
  region_spawn_interface* global = manager != nullptr ? manager->global_interface : nullptr;
  region_spawn_interface* district = nullptr;
  const int32_t d = building_district ? no_district : mission_ui().district_of_region(name_hash);
  if (d != no_district && manager != nullptr) {
    const char* display = mission_ui().district_display_name(d);
    std::string resource_name = display != nullptr ? display : "";
    spawn_name_normalize(resource_name.data());
    // Has to be set back after the lookup, or later builds would skip their district.
    building_district = true;
    district = manager->district_interface_cache_find(resource_name.c_str());
    building_district = false;
  }
  if (own != nullptr) {
    region_spawn_interface_complete(own, global, district);
    return own;
  }
  if (district != nullptr) {
    // Null stands in for the district because this is the district's own interface; only global
    // can fill it.
    region_spawn_interface_complete(district, global, nullptr);
    return district;
  }
  (void)name;
  return global;
}

void install_region_spawn_interface_resource_handler() {
  resource_handler_table_set(region_spawn_interface_resource_type,
                             &make_resource_handler<mashable_resource_handler<region_spawn_interface>>);
}
