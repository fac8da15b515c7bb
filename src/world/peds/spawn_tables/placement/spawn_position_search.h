#pragma once
// Where a spawn item that is given no position stands: the spawn table
// manager's two searches. The default search takes a point of the item's
// spawn point type from the spawn point groups of the loaded regions, in a
// ring ahead of the hero and out of the hero's sight when it is close; the
// list search takes a hand-placed point of a named spawn point list. Both
// keep new positions apart from the ones already held and out of the
// no-spawn zones. The searches keep no state: the positions they hand out
// are entered in the manager's owned and borrowed lists.
//
// Candidates are visited in an order drawn from the run time's rand(), so a
// seeded run places the same items at the same points.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"

class base_region_point;
class spawn_table_manager;
struct region_spawn_interface;

// ---- the spawn point groups of a region's interface ----

// The points of one spawn point type that a region's interface offers (the
// points belong to the region's data; the group only refers to them).
// A region spawn interface files its points here as it loads and forgets
// them as it is released.
void spawn_point_group_set(const region_spawn_interface* in, uint32_t type, std::vector<base_region_point*> points);
// The group of that type, or null for none.
const std::vector<base_region_point*>* spawn_point_group_find(const region_spawn_interface* in, uint32_t type);
void spawn_point_groups_forget(const region_spawn_interface* in);

// The claim of a position made from a region point: its own copy of the
// point (the point's clone), which goes with the claim.
struct region_point_claim : spawn_point_claim {
  explicit region_point_claim(base_region_point* copy) : point(copy) {}
  ~region_point_claim() override;
  base_region_point* point;
};

// ---- the view test ----

// Whether a sphere lies in the main view, and whether the renderer counts
// it culled (outside the view or hidden by occluders). The renderer's
// answers by default; tests put their own in.
struct spawn_view_tests {
  bool (*in_view)(const vector3d& centre, float radius);
  bool (*culled)(const vector3d& centre, float radius);
};
// Null puts the renderer's answers back.
void spawn_view_tests_set(const spawn_view_tests* tests);
// The tests in force (the live items' view test asks them too).
const spawn_view_tests* spawn_view_tests_get();

// ---- the searches ----

// The hero as the searches see it: its world position and its forward axis
// (the third row of its world transform), normalised.
struct spawn_search_view {
  vector3d hero;
  vector3d forward;
};
// The hero's view; false without a hero.
bool spawn_search_view_of_hero(spawn_search_view& out);

// The default search over the interfaces of the regions' table (null
// entries are free ones), in order. A point is
// taken when it is 90 apart from every held position, outside the no-spawn
// zones, not plainly in sight within 140 of the hero (out of the view OR
// culled) and then in the ring of the manager's minimum and maximum about
// the point ahead, and within the despawn distance of the point further
// ahead. The taken position is new, owned by the manager, and claims a copy
// of its region point. Out is null on failure.
bool find_free_position_from(spawn_table_manager& manager, region_spawn_interface* const* entries,
                             int32_t entry_count, const spawn_search_view& view, reserved_spawn_position** out, uint32_t type);

// The list search: always-on items take the first free point from a random
// start; the others try as many random points as the list holds against the
// zones (not for friendly items), the distance rule, 115 apart from every
// held position (5 for a separated point) and, within 140 of the hero, the
// view test (out of the view AND culled). The point is the list's own
// record, entered as borrowed. Out is unchanged on failure.
bool find_position_in_list_from(spawn_table_manager& manager, const spawn_search_view& view, const char* name,
                                reserved_spawn_position** out, bool is_always_on, bool is_friendly,
                                bool uses_default_despawn_distance);
