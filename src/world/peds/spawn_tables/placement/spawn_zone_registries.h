#pragma once
// The named collections of zones that scripts fence the city with: the
// no-spawn zones and the arbitrary regions (each a map from name to zone,
// kept by the spawn tables' selection), and the debris zones that keep the
// act-three street wreckage away (one process-wide list). All zones are the
// two shapes of no_spawn_zones.h, made at run time.

#include <cstdint>
#include <map>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class no_spawn_base;

// Names order byte by byte as signed characters, case-sensitively, a prefix
// first.
struct zone_name_less {
  bool operator()(const mString& a, const mString& b) const { return a.compare(b.c_str()) > 0; }
};
using named_zone_map = std::map<mString, no_spawn_base*, zone_name_less>;

// A sphere zone with the given centre and radius (taken unchecked), or a
// polygon over the points in order; named.
no_spawn_base* make_sphere_zone(const char* name, const vector3d& centre, float radius);
no_spawn_base* make_polygon_zone(const char* name, const vector3d* points, uint32_t count);

// One named collection: the map exists from its first add until a remove
// leaves it empty.
class named_zone_registry {
 public:
  named_zone_registry() = default;
  named_zone_registry(const named_zone_registry&) = delete;
  named_zone_registry& operator=(const named_zone_registry&) = delete;
  ~named_zone_registry() { clear(); }

  // Takes the zone (named by now); a zone of the same name goes.
  void add(const char* name, no_spawn_base* zone);
  // Erases the name's zone; a map left empty goes (also when the name was
  // not there).
  void remove(const char* name);
  // The named zone's containment test; false for an unknown name.
  bool test(const char* name, const vector3d& point) const;
  // Whether any zone of the collection contains the point, in name order.
  bool any_contains(const vector3d& point) const;
  // Destroys every zone and the map.
  void clear();

  // Null while the collection has no map.
  const named_zone_map* zones() const { return map_; }

 private:
  named_zone_map* map_ = nullptr;
};

// ---- the act-three wreckage and the zones that keep it away ----

// The wreckage placed for one loaded region: the region's name hash and its
// wreckage entities (as handles), null while it has none.
struct region_wreckage_record {
  uint32_t region_name_hash;
  std::vector<uint32_t>* entities;
};
// One record per region, in the order the placement made them; records are
// never taken out, a cleared one keeps its hash.
std::vector<region_wreckage_record>& region_wreckage_records();
// The record of the region's name hash, given a new empty vector when it has
// none; a region seen for the first time gets a new record at the end. The
// reference holds until the next record is added.
region_wreckage_record& region_wreckage_find_or_add(uint32_t region_name_hash);

// The debris zones, null until the first is added. Names are kept but never
// looked up: several zones may share one.
const std::vector<no_spawn_base*>* debris_zones();
// Appends the zone and destroys at once the wreckage that lies inside it.
void add_debris_zone(no_spawn_base* zone);
// Whether a debris zone contains the point (the wreckage placement's test).
bool debris_zones_contain(const vector3d& point);
// Destroys every debris zone and the list (the missions' unload).
void clear_debris_zones();
// Destroys every wreckage entity of every record and frees the records'
// vectors; the records stay (the change of act).
void clear_all_wreckage();
