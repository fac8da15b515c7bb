/*
 * Exercises ai_path from construction to destruction: its status and message, its routes, its goal
 * and target setters, its binding to an actor and its straight-line probe. Paths enter a shared
 * registry when they are made and leave it when they are destroyed, so the region check and the
 * region unload reach them without being handed a path. Many tests therefore build a path, call
 * such a free function and read the outcome from the path's fields. The steering tests call the
 * setters directly and compare headings and heights worked out by hand. Navmesh data comes either
 * from zeroed structures linked by their owner pointers or from small floors built for the test.
 */
#include "ai/pathfinding/ai_path.h"

#include "ai/pathfinding/locate/path_location_inode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/path_check.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// A navmesh and a cell standing in one region, as binding leaves them.
struct placed {
  navmesh mesh;
  navmesh_cell cell;
  navmesh_cell other_cell;
  // The bytes are cleared first and the owners set after, as the clearing would wipe them. The
  // links run cell to mesh to region, which is how a cell leads to its region. They point into
  // this same object, so a copied placed would still refer to the mesh of the one it was copied
  // from.
  explicit placed(region* r) {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&cell), 0, sizeof cell);
    std::memset(static_cast<void*>(&other_cell), 0, sizeof other_cell);
    mesh.owner_region = r;
    cell.owner = &mesh;
    other_cell.owner = &mesh;
  }
};

TEST(AiPath, AFreshPathIsOkWithoutPointsAndRegisteredUntilItGoes) {
  // Counts are compared with this starting value, not with zero, so paths alive elsewhere in the
  // process do not disturb the result.
  const uint32_t before = ai_path_registry_count();
  auto p = std::make_unique<ai_path>();
  EXPECT_EQ(p->status, ai_path_status_ok);
  EXPECT_STREQ(p->message.c_str(), "OK");
  EXPECT_FALSE(p->has_more_points());
  EXPECT_FALSE(p->has_failed());
  EXPECT_TRUE(ai_path_registry_holds(p.get()));
  EXPECT_EQ(ai_path_registry_count(), before + 1);

  // What construction leaves: world up in the three up vectors, -1 in the
  // clearance, the spare float and both corridor indices, 1 in the
  // stepping, the cell-test mode and the first two steering flags.
  for (const vector3d* v : {&p->surface_up, &p->cell_test_up, &p->heading}) {
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->y, 1.0f);
    EXPECT_EQ(v->z, 0.0f);
  }
  // All the points start at the origin, unlike the three vectors above, which must have a length
  // to be usable as directions.
  for (const vector3d* v : {&p->start_point, &p->segment_goal, &p->current_point, &p->crawl_probe_point,
                            &p->landing_point, &p->next_point, &p->level_goal_point, &p->transition_point,
                            &p->target_point, &p->goal, &p->portal[0], &p->portal[1]})
    EXPECT_TRUE(v->x == 0.0f && v->y == 0.0f && v->z == 0.0f);
  EXPECT_EQ(p->clearance, -1.0f);
  EXPECT_EQ(p->spare_float, -1.0f);
  EXPECT_EQ(p->corridor_index[0], -1);
  EXPECT_EQ(p->corridor_index[1], -1);
  EXPECT_EQ(p->simple_stepping, 1);
  EXPECT_EQ(p->cell_test_mode, 1u);
  // The five flags are compared as bytes in index order 0 to 4; later tests use index 1, 3 and 4
  // by number.
  const uint8_t flags[5] = {1, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p->steering_flags, flags, 5), 0);
  EXPECT_EQ(p->tolerance, 0.0f);
  EXPECT_EQ(p->request_flags, 0u);
  EXPECT_EQ(p->goal_location.kind, ai_path_location_none);
  EXPECT_EQ(p->current_cell, nullptr);
  // The clearance unset: five times the second tolerance.
  p->second_tolerance = 0.15f;
  // The -1 left by construction means unset, so the value is derived: 5 * 0.15 = 0.75.
  EXPECT_FLOAT_EQ(p->get_clearance(), 0.75f);
  // A clearance that has been set wins over the derived value, with the second tolerance still at
  // 0.15.
  p->clearance = 2.0f;
  EXPECT_EQ(p->get_clearance(), 2.0f);

  // reset() empties the unique_ptr, so the address is kept beforehand. It serves only as a key to
  // ask the registry about and is not followed after the path is gone.
  ai_path* gone = p.get();
  p.reset();
  EXPECT_FALSE(ai_path_registry_holds(gone));
  EXPECT_EQ(ai_path_registry_count(), before);
}

TEST(AiPath, RegistryKeepsTheOrderOfMakingAcrossRemovals) {
  // Removing from the front, the middle and the back leaves the rest linked.
  const uint32_t before = ai_path_registry_count();
  std::vector<std::unique_ptr<ai_path>> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(std::make_unique<ai_path>());
  // Of five paths, 0 is the front, 2 the middle and 4 the back at the time each is removed, which
  // leaves 1 and 3 as the only survivors.
  for (int gone : {0, 2, 4}) {
    ai_path* p = paths[gone].get();
    paths[gone].reset();
    EXPECT_FALSE(ai_path_registry_holds(p));
  }
  EXPECT_TRUE(ai_path_registry_holds(paths[1].get()));
  EXPECT_TRUE(ai_path_registry_holds(paths[3].get()));
  EXPECT_EQ(ai_path_registry_count(), before + 2);
  // The three slots already reset are null, so this destroys just the two remaining paths and the
  // count falls back to where it began.
  paths.clear();
  EXPECT_EQ(ai_path_registry_count(), before);
}

TEST(AiPath, TheStatusTextIsFormattedIntoRoomFor2047Characters) {
  ai_path p;
  // The status and its text are set together, the text with printf-style arguments; a status other
  // than ai_path_status_ok is what has_failed() reports.
  p.set_status(1, "no route to %s after %d tries", "the docks", 3);
  EXPECT_EQ(p.status, 1u);
  EXPECT_STREQ(p.message.c_str(), "no route to the docks after 3 tries");
  EXPECT_TRUE(p.has_failed());
  // Overlong text is cut, not refused: 5000 characters go in, 2047 stay, and the text is still
  // terminated, as strlen depends on that.
  const std::string long_text(5000, 'x');
  p.set_status(1, "%s", long_text.c_str());
  EXPECT_EQ(std::strlen(p.message.c_str()), 2047u);
  // A failure is not final. Setting status 0 again replaces the long text as well.
  p.set_status(0, "OK");
  EXPECT_STREQ(p.message.c_str(), "OK");
}

TEST(AiPath, PointsRemainWhileAnyRouteHoldsOneAndTheStatusIsOk) {
  region_kit kit;
  region* r = kit.add("downtown");
  placed at(r);
  ai_path p;
  p.cell_route.push_back(&at.cell);
  EXPECT_TRUE(p.has_more_points());
  // With false, only the finer routes are dropped, here the cell route; the region route goes only
  // when the argument is true.
  p.clear_routes(false);
  EXPECT_FALSE(p.has_more_points());
  p.region_route.push_back(r);
  EXPECT_TRUE(p.has_more_points());
  p.clear_routes(false);
  EXPECT_TRUE(p.has_more_points());  // the region route stays unless asked
  // The region route still holds r at this point, so it is the status alone that makes
  // has_more_points() answer false.
  p.set_status(1, "failed");
  EXPECT_FALSE(p.has_more_points());
  p.clear_routes(true);
  EXPECT_TRUE(p.region_route.empty());
}

TEST(AiPath, TheFrameCheckLooksAtTheLastRegionOfEachListOnly) {
  region_kit kit;
  region* loaded_a = kit.add("a");
  region* loaded_b = kit.add("b");
  // The two bad regions fail for different reasons: c is active but not loaded, d is loaded but
  // lacks the active flag. A region must pass both conditions to count as usable.
  region* gone_c = kit.add("c", pf_region_flag_active, false);
  region* gone_d = kit.add("d", 0, true);
  struct check_case {
    const char* what;
    // Both lists are checked, each by its last entry, and one bad ending is enough to fail the
    // path. An empty list has no last entry and passes.
    std::vector<region*> needed, route;
    bool fails;
  } cases[] = {
      {"no regions at all", {}, {}, false},
      {"both lists end loaded", {gone_c, loaded_a}, {gone_d, loaded_b}, false},
      {"the route ends unloaded (slot not loaded)", {}, {loaded_a, gone_c}, true},
      {"the route ends inactive", {}, {loaded_a, gone_d}, true},
      {"the needed list ends unloaded, the route loaded", {gone_c}, {loaded_a}, true},
      {"the needed list ends loaded, the route unloaded", {loaded_a}, {gone_c}, true},
      {"earlier entries are not looked at", {gone_c, gone_d, loaded_b}, {gone_c, loaded_a}, false},
  };
  for (const check_case& c : cases) {
    // A new path for each case starts with status 0 and registers itself, so the check finds it
    // without being given it. It leaves the registry at the end of the round, before the next
    // case.
    ai_path p;
    p.needed_regions = c.needed;
    p.region_route = c.route;
    path_check_regions();  // the world frame's seam
    EXPECT_EQ(p.status, c.fails ? 1u : 0u) << c.what;
    EXPECT_STREQ(p.message.c_str(), c.fails ? ai_path_regions_not_loaded_message : "OK") << c.what;
  }

  // A failed path is not checked again: it keeps its first message.
  ai_path failed;
  // This route would fail the check, so an unchanged message proves that the path was skipped and
  // not merely found in order.
  failed.region_route = {gone_c};
  failed.set_status(1, "the request failed");
  ai_path_check_all();
  EXPECT_STREQ(failed.message.c_str(), "the request failed");
}

TEST(AiPath, UnloadingARegionFailsEveryPathThatUsesItAndKeepsTheRegionRoute) {
  region_kit kit;
  region* r = kit.add("harbour");
  region* elsewhere = kit.add("uptown");
  // These two outlive the loop below: there supplies data of the region that stays, and here is
  // used only for the last case after the loop.
  placed here(r), there(elsewhere);
  using setup = void (*)(ai_path&, region*, placed&);
  struct use_case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; what they need comes
    // in as arguments.
    setup set;
    bool uses;
  } cases[] = {
      {"the goal location names the region", [](ai_path& p, region* rr, placed&) {
         p.goal_location = {rr, ai_path_location_region};
       }, true},
      {"the goal location is a navmesh of it", [](ai_path& p, region*, placed& h) {
         p.goal_location = {&h.mesh, ai_path_location_navmesh};
       }, true},
      {"the target location is a cell of it", [](ai_path& p, region*, placed& h) {
         p.target_location = {&h.cell, ai_path_location_cell};
       }, true},
      {"the current cell lies in it", [](ai_path& p, region*, placed& h) { p.current_cell = &h.cell; }, true},
      {"the steering cell lies in it", [](ai_path& p, region*, placed& h) { p.steering_cell = &h.cell; }, true},
      {"the first transition cell", [](ai_path& p, region*, placed& h) { p.first_transition_cell = &h.cell; }, true},
      {"the second transition cell", [](ai_path& p, region*, placed& h) { p.second_transition_cell = &h.cell; },
       true},
      {"the region route holds it", [](ai_path& p, region* rr, placed&) {
         // The loop puts another region in front, so the route becomes elsewhere, r, r. The region
         // route thus counts at a later position too, while the navmesh and cell routes count by
         // their first entry.
         p.region_route = {rr, rr};
       }, true},
      {"the first navmesh of the route", [](ai_path& p, region*, placed& h) {
         p.navmesh_route = {&h.mesh};
       }, true},
      {"the first cell of the route", [](ai_path& p, region*, placed& h) {
         p.cell_route = {&h.cell, &h.other_cell};
       }, true},
      {"a cell without a navmesh", [](ai_path& p, region*, placed& h) {
         // With a null owner the cell cannot be traced to a region, so it must be passed over
         // without following the pointer.
         h.other_cell.owner = nullptr;
         p.current_cell = &h.other_cell;
       }, false},
      {"a location of no kind", [](ai_path& p, region* rr, placed&) {
         // The pointer does name the region, but the kind decides how it is read, and with no kind
         // it is ignored.
         p.goal_location = {rr, ai_path_location_none};
       }, false},
  };
  for (const use_case& c : cases) {
    // Built anew for each case, since one of them clears the owner of other_cell and would
    // otherwise affect those after it.
    placed local(r);
    ai_path p;
    c.set(p, r, local);
    // Something in another region: kept by a path the unload leaves alone.
    p.region_route.insert(p.region_route.begin(), elsewhere);
    // These go to the back, behind whatever the case placed first. In cases that leave the routes
    // empty they become the first entries, and as they belong to the other region they do not make
    // the path count as a user.
    p.navmesh_route.push_back(&there.mesh);
    p.cell_route.push_back(&there.cell);
    // A value other than zero shows both outcomes: an affected path has it cleared to 0, an
    // untouched one keeps 77.
    p.goal_time = 77;
    const size_t regions = p.region_route.size();
    ai_path_on_region_unloaded(r);
    EXPECT_EQ(p.status, c.uses ? 1u : 0u) << c.what;
    EXPECT_EQ((p.request_flags & ai_path_request_invalidated) != 0, c.uses) << c.what;
    if (c.uses) {
      EXPECT_STREQ(p.message.c_str(), ai_path_invalidated_message) << c.what;
      EXPECT_TRUE(p.navmesh_route.empty() && p.cell_route.empty()) << c.what;
      // The region route survives at its full length, including the entries for the unloaded
      // region, while the navmesh and cell routes, which hold pointers into unloaded data, are
      // emptied.
      EXPECT_EQ(p.region_route.size(), regions) << c.what;
      // Every location and cell pointer is cleared whichever one made the path count, so none is
      // left pointing into the region's data.
      EXPECT_EQ(p.goal_location.where, nullptr);
      EXPECT_EQ(p.target_location.kind, ai_path_location_none);
      EXPECT_EQ(p.goal_time, 0u);
      EXPECT_TRUE(p.current_cell == nullptr && p.steering_cell == nullptr && p.first_transition_cell == nullptr &&
                  p.second_transition_cell == nullptr);
    } else {
      EXPECT_STREQ(p.message.c_str(), "OK") << c.what;
      EXPECT_FALSE(p.navmesh_route.empty()) << c.what;
      EXPECT_EQ(p.goal_time, 77u) << c.what;
    }
  }

  // The last cell of the cell route (not the first) does not count.
  ai_path last_only;
  // The first cell belongs to the other region and the second to r, so a search through the whole
  // route would wrongly answer true here.
  last_only.cell_route = {&there.cell, &here.cell};
  EXPECT_FALSE(last_only.uses_region(r));
}

TEST(AiPath, AnUnloadAsksEveryPathLocationToForgetItsCells) {
  region_kit kit;
  region* r = kit.add("harbour");
  // One quad of side 2 is enough: the module needs a real cell of the region's own graph to
  // remember.
  ai_pf_region_graph* graph = kit.load_and_bind(qp_graph{{qp_grid_floor(1, 1, 2.0f)}, {}}, r);
  ASSERT_NE(graph, nullptr);
  path_location_inode module;
  navmesh_cell* cell = graph->get_navmesh(0)->cells[0];
  module.record_cell(vector3d(1.5f, 0.0f, 0.5f), cell, 0.0f, false);
  // Both are declared after the module and so are destroyed before it. The one without a module
  // has a null path_location, which the walk over the registry has to cope with.
  ai_path with, without;
  with.path_location = &module;
  ai_path_on_region_unloaded(r);
  // The cell is forgotten although the path names nothing in the region: the module is asked
  // through its path whether or not that path is affected itself.
  EXPECT_EQ(module.cells[0], nullptr);
  EXPECT_EQ(with.status, 0u);  // the path itself uses nothing there
}

// Paths made and destroyed on four threads while the frame check and region
// unloads walk the registry: every path met is whole, and the registry ends
// as it began. A watchdog fails the run rather than hang on a lock.
TEST(AiPath, PathsComeAndGoOnSeveralThreadsWhileTheRegistryIsWalked) {
  region_kit kit;
  region* gone = kit.add("gone", pf_region_flag_active, false);
  region* unloading = kit.add("unloading");
  placed at(unloading);
  // Paths of the main thread that the walks change.
  ai_path checked, invalidated;
  // Each walk can change just one of the two paths. This one ends in a region that is not loaded
  // but does not use the one being unloaded; the other uses that one and has no region route for
  // the check to judge.
  checked.region_route = {gone};
  invalidated.current_cell = &at.cell;
  // Taken after the two paths above were made, so they are part of the number expected at the end.
  const uint32_t before = ai_path_registry_count();
  std::atomic<int> finished{0};
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t)
    makers.emplace_back([&] {
      // Two paths per round, 2000 rounds and four threads make 16000 paths that link and unlink
      // themselves while the main thread walks the registry.
      for (int i = 0; i < 2000; ++i) {
        ai_path a, b;
      }
      finished.fetch_add(1);
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // At least one walk of each kind, however soon the makers are done.
  do {
    ai_path_check_all();
    // Repeating the unload is harmless: the first one clears the current cell and fails the path,
    // and later rounds leave its message as it is.
    ai_path_on_region_unloaded(unloading);
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the path registry is deadlocked\n");
      // Aborting ends the process at once. Returning from the test would not do, as the threads
      // would still be running and joining a stuck one would never finish.
      std::abort();
    }
  } while (finished.load() < 4);
  // A std::thread must be joined before it is destroyed, or the program is terminated; the count
  // below is also only steady once the makers are done.
  for (std::thread& t : makers) t.join();
  EXPECT_EQ(ai_path_registry_count(), before);
  EXPECT_STREQ(checked.message.c_str(), ai_path_regions_not_loaded_message);
  EXPECT_STREQ(invalidated.message.c_str(), ai_path_invalidated_message);
}

}  // namespace

namespace {

// A swift layer as the core finds it by kind: a locomotion layer answering
// the swift class's name, its flag word the state word the path copies.
class fake_swift_layer : public loco_inode {
 public:
  // The class name given here decides what the layer passes for, so the same type stands in for
  // the surface layer and for the flight layer.
  explicit fake_swift_layer(const char* class_name) : hash_(mash_name_hash(class_name)) {}
  uint32_t get_class_hash() const override { return hash_; }
  // Answers yes for the locomotion base explicitly and leaves every other question to loco_inode.
  bool derives_from(uint32_t hash) const override {
    return hash == loco_inode::mash_class_hash || loco_inode::derives_from(hash);
  }

 private:
  uint32_t hash_;
};

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

}  // namespace

TEST(AiPath, TheLayerHalfOfBindingKeepsTheLayerAndItsWordAndTheFlierItsApproach) {
  ai_path path;
  fake_swift_layer surface("swift_surface_layer_inode");
  surface.flags = 0x31;
  path.set_goal_kind1(&surface);
  // There is one stored module and one kind. Each getter answers the module only when the kind is
  // its own, so at most one of them is not null.
  EXPECT_EQ(path.get_goal_kind1(), &surface);
  EXPECT_EQ(path.get_goal_kind2(), nullptr);
  EXPECT_EQ(path.layer_kind, ai_path_layer_surface);
  EXPECT_EQ(path.traversal_flags, 0x31u);
  EXPECT_EQ(path.cell_test_mode, 1u);
  EXPECT_EQ(path.clearance, -1.0f);

  // Both fields are moved off their starting values, so the checks below show that the second
  // setter puts them back.
  path.cell_test_up = v3(1, 0, 0);
  path.cell_test_mode = 0;
  // The same surface module is passed on purpose: the setter called decides the kind, and the
  // module's class is not consulted.
  path.set_goal_kind2(&surface);
  EXPECT_EQ(path.get_goal_kind1(), nullptr);
  EXPECT_EQ(path.get_goal_kind2(), &surface);
  // The layer's word 0x31 with bit 0x04 added gives 0x35.
  EXPECT_EQ(path.traversal_flags, 0x35u);  // any surface added
  EXPECT_EQ(path.cell_test_up.y, 1.0f);
  EXPECT_EQ(path.cell_test_mode, 1u);
  EXPECT_FLOAT_EQ(path.get_clearance(), 2.5f);

  // A null module is stored alone: the kind stays, so neither getter
  // answers a stale module.
  path.set_goal_kind1(nullptr);
  EXPECT_EQ(path.get_goal_kind1(), nullptr);
  EXPECT_EQ(path.get_goal_kind2(), nullptr);
  EXPECT_EQ(path.traversal_flags, 0x35u);
}

TEST(AiPath, TheTargetPointSetsTheHeadingWithinTheSurface) {
  // The heading is the direction from one point to the other, less its part along the up vector,
  // made unit length. For example (3, 7, 4) with y up becomes (3, 0, 4), whose length is 5, and so
  // (0.6, 0, 0.8). When nothing is left after the removal, the heading stays zero and no division
  // takes place.
  struct heading_case {
    const char* what;
    vector3d up, from, point;
    bool direct;
    vector3d heading;
  };
  const heading_case cases[] = {
      {"level, along +x", v3(0, 1, 0), v3(0, 0, 0), v3(4, 0, 0), true, v3(1, 0, 0)},
      {"the climb is taken out", v3(0, 1, 0), v3(0, 0, 0), v3(3, 7, 4), false, v3(0.6f, 0, 0.8f)},
      {"on a wall facing +x", v3(1, 0, 0), v3(0, 0, 0), v3(5, 0, -2), true, v3(0, 0, -1)},
      {"straight along the up: no heading", v3(0, 1, 0), v3(1, 1, 1), v3(1, 9, 1), true, v3(0, 0, 0)},
  };
  for (const heading_case& c : cases) {
    SCOPED_TRACE(c.what);
    ai_path path;
    path.cell_test_up = c.up;
    path.set_target_point(c.point, c.from, c.direct);
    // Only the heading is flattened; the target itself is stored with its full height, 7 in the
    // second case.
    EXPECT_EQ(path.target_point.y, c.point.y);
    EXPECT_EQ(path.steering_flags[3], c.direct ? 1 : 0);
    EXPECT_NEAR(path.heading.x, c.heading.x, 1e-6f);
    EXPECT_NEAR(path.heading.y, c.heading.y, 1e-6f);
    EXPECT_NEAR(path.heading.z, c.heading.z, 1e-6f);
  }
}

TEST(AiPath, TheSlopedTargetApproachesTheGoalHeightAtHalfTheHorizontalDistance) {
  // The height starts at from_y and moves toward goal_y by at most half the horizontal distance to
  // the target. With 4 to go it drops 2, from 10 to 8; with (3, 4) the distance is 5 and it rises
  // 2.5. At distance 8 it could drop 4, but the goal is 1 below, so it stops at 9. The height
  // given in the target is ignored.
  struct slope_case {
    const char* what;
    float from_y, goal_y;
    vector3d target;
    float expect_y;
  };
  const slope_case cases[] = {
      {"down from 10 toward 0, 4 away", 10.0f, 0.0f, v3(4, 10, 0), 8.0f},
      {"up from 0 toward 10, 3-4 away", 0.0f, 10.0f, v3(3, 0, 4), 2.5f},
      {"the goal nearer than the slope", 10.0f, 9.0f, v3(0, 3, 8), 9.0f},
      {"level with the goal", 5.0f, 5.0f, v3(2, 40, 0), 5.0f},
  };
  for (const slope_case& c : cases) {
    SCOPED_TRACE(c.what);
    ai_path path;
    // Only the goal's height matters. Its x and z of 50 would allow a far larger change if the
    // distance were measured to the goal and not to the target.
    path.goal = v3(50, c.goal_y, 50);
    path.set_target_point_sloped(v3(0, c.from_y, 0), c.target, true);
    EXPECT_FLOAT_EQ(path.target_point.y, c.expect_y);
    EXPECT_EQ(path.target_point.x, c.target.x);
    EXPECT_EQ(path.steering_flags[3], 1);
  }
}

TEST(AiPath, TheHeadingTestAcceptsTheConeEdgeExactly) {
  ai_path path;
  path.target_point = v3(10, 0, 0);
  // The heading is used as it stands and not made unit again, so its length sets the dot product
  // directly. The limit is inclusive: 0.7 passes and 0.69 does not.
  path.heading = v3(0.7f, 0, 0);  // a dot of exactly 0.7 with +x
  EXPECT_TRUE(path.is_heading_toward_target(v3(0, 0, 0)));
  path.heading = v3(0.69f, 0, 0);
  EXPECT_FALSE(path.is_heading_toward_target(v3(0, 0, 0)));
  path.heading = v3(1, 0, 0);
  EXPECT_FALSE(path.is_heading_toward_target(v3(20, 0, 0)));  // past it
  // The direction is made unit before its height goes: 45 degrees below
  // still counts (0.707), a little steeper does not.
  EXPECT_TRUE(path.is_heading_toward_target(v3(0, 10, 0)));
  // From 11 up and 10 away the unit direction has an x of 10 / 14.87, about 0.673, which is under
  // 0.7.
  EXPECT_FALSE(path.is_heading_toward_target(v3(0, 11, 0)));
}

TEST(AiPath, GoalSettersKeepTheirLocationKindsAndTimes) {
  static uint32_t frame = 0;
  // The counter is static because the game state holds only a pointer to it; the setters read
  // their time from there.
  frame = 4242;
  game_state_record state = g_game_state;
  state.frame_count = &frame;
  scoped_game_state world(state);
  region_kit kit;
  placed p(kit.add("r"));
  ai_path path;

  // The last argument decides whether the goal is stamped with the current frame; with false the
  // time is 0.
  path.set_goal_cell(&p.cell, 3.5f, false);
  EXPECT_EQ(path.goal_location.where, &p.cell);
  EXPECT_EQ(path.goal_location.kind, ai_path_location_cell);
  EXPECT_EQ(path.goal_cell_allowance, 3.5f);
  EXPECT_EQ(path.goal_time, 0u);
  path.set_goal_cell(&p.cell, 1.0f, true);
  EXPECT_EQ(path.goal_time, 4242u);

  region* r = kit.add("goal");
  path.set_goal_region(r);
  EXPECT_EQ(path.goal_location.where, r);
  EXPECT_EQ(path.goal_location.kind, ai_path_location_region);
  EXPECT_EQ(path.goal_time, 4242u);  // a region keeps the time
  // A null region takes away the whole goal, its time included, whereas a real region leaves the
  // time alone.
  path.set_goal_region(nullptr);
  EXPECT_EQ(path.goal_location.kind, ai_path_location_none);
  EXPECT_EQ(path.goal_time, 0u);

  path.set_goal_cell(&p.cell, 1.0f, true);
  // Null outranks the request for a time stamp: the time ends at 0 even though the last argument
  // is true.
  path.set_goal_cell(nullptr, 9.0f, true);
  EXPECT_EQ(path.goal_location.where, nullptr);
  EXPECT_EQ(path.goal_location.kind, ai_path_location_none);
  EXPECT_EQ(path.goal_time, 0u);
}

TEST(AiPath, TheGoalPointMovesTheTargetOnlyWhileSteeringToItAndNeverForACellGoal) {
  ai_path path;
  path.goal_time = 7;
  // The second point is where the approach starts: (6, 0, 8) has length 10, which gives the
  // heading 0.6 along x. Setting the goal also clears its time.
  path.set_goal_point(v3(6, 0, 8), v3(0, 0, 0));
  EXPECT_EQ(path.goal.z, 8.0f);
  EXPECT_EQ(path.goal_time, 0u);
  EXPECT_EQ(path.target_point.z, 8.0f);  // steering flag 2 starts set
  EXPECT_EQ(path.steering_flags[3], 0);  // never direct
  EXPECT_NEAR(path.heading.x, 0.6f, 1e-6f);

  // With this flag off the goal still moves, but the steering target stays at the earlier point, z
  // 8.
  path.steering_flags[1] = 0;
  path.set_goal_point(v3(1, 0, 1), v3(0, 0, 0));
  EXPECT_EQ(path.goal.x, 1.0f);
  EXPECT_EQ(path.target_point.z, 8.0f);

  // A goal given as a cell stays where the request pulled it.
  path.request_flags = ai_path_request_goal_cell;
  // The flag is switched on again so that only the request's cell goal can be what holds the
  // target back. The whole call then has no effect, and even the time of 9 stays.
  path.steering_flags[1] = 1;
  path.goal_time = 9;
  path.set_goal_point(v3(-5, 0, -5), v3(0, 0, 0));
  EXPECT_EQ(path.goal.x, 1.0f);
  EXPECT_EQ(path.target_point.z, 8.0f);
  EXPECT_EQ(path.goal_time, 9u);
}

TEST(AiPath, BindingTheOwnerTakesItsPathLocationAndTheFlightLayerFirst) {
  ai_test::ai_actor a("binder");
  path_location_inode module;
  // The core's own module is kept to be put back at the end.
  info_node* own_module = a.core->path_location;
  a.core->path_location = &module;
  auto* surface = new fake_swift_layer("swift_surface_layer_inode");
  ASSERT_EQ(a.core->add_inode(surface), surface);
  surface->flags = 0x0202;  // binding to the core clears the word

  {
    ai_path path;
    // All bits are set beforehand, so the result 0x0202 shows that the layer's word replaces the
    // old one and is not merged into it.
    path.traversal_flags = 0xFFFF;
    path.bind_owner(&a);
    EXPECT_EQ(path.path_location, &module);
    // The link runs both ways: the path holds the module and the module holds the path. The inner
    // scope ends the path so that the module's side can be seen to clear.
    EXPECT_EQ(module.owner_path, &path);
    EXPECT_EQ(path.crawl_layer, surface);
    EXPECT_EQ(path.layer_kind, ai_path_layer_surface);
    EXPECT_EQ(path.traversal_flags, 0x0202u);
    EXPECT_EQ(path.clearance, -1.0f);
  }
  // The module is told when its path goes.
  EXPECT_EQ(module.owner_path, nullptr);

  // The surface layer stays in the core and was added first, yet the flight layer is chosen, so
  // the order of adding does not decide.
  auto* flight = new fake_swift_layer("swift_flight_layer_inode");
  ASSERT_EQ(a.core->add_inode(flight), flight);
  flight->flags = 0x0010;
  ai_path path;
  path.cell_test_mode = 0;
  path.bind_owner(&a);
  EXPECT_EQ(path.crawl_layer, flight);
  EXPECT_EQ(path.layer_kind, ai_path_layer_flight);
  // The flier's rule applies through binding as well: 0x10 with bit 0x04 added gives 0x14.
  EXPECT_EQ(path.traversal_flags, 0x0014u);
  EXPECT_EQ(path.cell_test_mode, 1u);
  EXPECT_FLOAT_EQ(path.get_clearance(), 2.5f);
  path.path_location = nullptr;
  // The actor was declared before the module and outlives it, so its core must not be left holding
  // the address of a local that is already gone.
  a.core->path_location = own_module;
}

TEST(AiPath, BindingWithoutAnOwnerMarksTheRequestAndWithoutAiChangesNothing) {
  ai_path path;
  path.traversal_flags = 0x77;
  path.bind_owner(nullptr);
  EXPECT_EQ(path.request_flags, ai_path_request_no_owner);
  EXPECT_EQ(path.traversal_flags, 0x77u);

  // An actor without an AI core: no location, the flags as they were.
  ai_test::ai_actor bare("bare");
  bare.ai_holder = nullptr;
  // The mark from the first call is cleared, so a zero afterwards means that an actor without AI
  // does not raise it.
  path.request_flags = 0;
  path.bind_owner(&bare);
  EXPECT_EQ(path.request_flags, 0u);
  EXPECT_EQ(path.traversal_flags, 0x77u);
  EXPECT_EQ(path.path_location, nullptr);
  // Put back so that the actor has its holder again when it is destroyed.
  bare.ai_holder = &bare.holder;

  // An AI actor without swift layers: the flags cleared, the layer fields
  // as they were.
  ai_test::ai_actor walker("walker");
  // Set by hand to show that a search which finds no layer leaves the kind alone, although the
  // traversal flags go from 0x77 to 0.
  path.layer_kind = ai_path_layer_surface;
  path.bind_owner(&walker);
  EXPECT_EQ(path.traversal_flags, 0u);
  EXPECT_EQ(path.layer_kind, ai_path_layer_surface);
}

TEST(AiPath, ResettingTheSteeringKeepsTheSecondTransitionCellOnlyUnderFlagFive) {
  region_kit kit;
  placed p(kit.add("r"));
  for (uint8_t keep : {0, 1}) {
    SCOPED_TRACE(keep);
    ai_path path;
    path.current_cell = path.steering_cell = path.first_transition_cell = &p.cell;
    path.second_transition_cell = &p.other_cell;
    path.target_location = {&p.cell, ai_path_location_cell};
    path.cell_test_up = v3(0, 0, 1);
    path.cell_test_mode = 1;
    // The fifth flag is index 4. It spares the second transition cell only; the other cells are
    // cleared in both rounds.
    path.steering_flags[4] = keep;
    path_location_inode module;
    // Slots 0 and 2 are filled and 2 is current, so emptying just the first or just the current
    // slot would not pass.
    module.cells[0] = module.cells[2] = &p.cell;
    module.distances[0] = module.distances[2] = 1.0f;
    module.current_slot = 2;
    path.path_location = &module;
    path.reset_steering();
    // The module's cache is emptied with the path's cells.
    EXPECT_EQ(module.current_slot, 0u);
    for (uint32_t slot = 0; slot < path_location_inode::slot_count; ++slot) EXPECT_EQ(module.cells[slot], nullptr);
    EXPECT_EQ(path.current_cell, nullptr);
    EXPECT_EQ(path.steering_cell, nullptr);
    EXPECT_EQ(path.first_transition_cell, nullptr);
    EXPECT_EQ(path.second_transition_cell, keep ? &p.other_cell : nullptr);
    EXPECT_EQ(path.target_location.kind, ai_path_location_none);
    EXPECT_EQ(path.cell_test_up.y, 1.0f);
    EXPECT_EQ(path.cell_test_up.z, 0.0f);
    // The reset leaves 0 here, which differs from the 1 that construction leaves.
    EXPECT_EQ(path.cell_test_mode, 0u);
    // The module was declared after the path and is destroyed before it. As a path reaches for its
    // module when it goes, the pointer has to be dropped first.
    path.path_location = nullptr;
  }
}

TEST(AiPath, TheFullRelocateTimerDefaultsToTwoSeconds) {
  EXPECT_EQ(get_full_relocate_timer(nullptr), 2.0f);
  info_node module;
  EXPECT_EQ(get_full_relocate_timer(&module), 2.0f);
  // The parameter is looked up by the hash of its name. A null module and a module without the
  // parameter both fall back to 2 seconds.
  module.params().set_float(mash_name_hash("full_relocate_timer"), 0.5f);
  EXPECT_EQ(get_full_relocate_timer(&module), 0.5f);
}

class AiPathFollowed : public entity_test::world_fixture {};

TEST_F(AiPathFollowed, TheFollowedActorIsTheSlimModulesSlotTwentyElseTwentyOne) {
  // Makes an actor that passes as slim: it needs the basic module, which holds the target slots,
  // and the flag that the lookup tests.
  auto slim = [](ai_test::ai_actor& a) {
    a.core->owner = &a;
    auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
    ai_set_ai_flag(&a, compute_string_hash("is_slim_actor"), true);
    return basic;
  };
  ai_test::ai_actor follower("follower"), first("first"), second("second");
  ai_basic_inode* basic = slim(follower);
  // The two addresses serve only as distinct values that tell the actors apart. Neither is a real
  // info_node, so they may be compared but not read through.
  first.core->path_location = reinterpret_cast<info_node*>(&first);
  second.core->path_location = reinterpret_cast<info_node*>(&second);

  ai_path path;
  // The path keeps its owner as a handle and not as a pointer, and 0 means no owner.
  path.owner = follower.handle;
  EXPECT_EQ(path.get_followed_path_location(), nullptr);  // no one followed
  // Slot 21 is filled first to show that it answers alone. Once slot 20 is filled too it takes
  // precedence, with 21 still set.
  basic->set_target_entity(21, &second);
  EXPECT_EQ(path.get_followed_path_location(), second.core->path_location);
  basic->set_target_entity(20, &first);
  EXPECT_EQ(path.get_followed_path_location(), first.core->path_location);

  // Not a slim actor, or no owner: nothing.
  ai_set_ai_flag(&follower, compute_string_hash("is_slim_actor"), false);
  EXPECT_EQ(path.get_followed_path_location(), nullptr);
  path.owner = 0;
  EXPECT_EQ(path.get_followed_path_location(), nullptr);
}

TEST(AiPath, TheCurrentTargetIsACellOrNothing) {
  ai_path path;
  // Only the address is used, so aligned, zeroed storage is enough and no navmesh_cell is
  // constructed.
  alignas(8) static uint8_t bytes[sizeof(navmesh_cell)];
  auto* cell = reinterpret_cast<navmesh_cell*>(bytes);
  path.set_current_target(cell);
  EXPECT_EQ(path.target_location.where, cell);
  EXPECT_EQ(path.target_location.kind, ai_path_location_cell);
  path.set_current_target(nullptr);
  EXPECT_EQ(path.target_location.where, nullptr);
  EXPECT_EQ(path.target_location.kind, ai_path_location_none);
}

// The surface walker's advance: on hold, or (without a route stand-in) with
// no current cell, it cannot go on; otherwise it steps to the next point,
// whose kind is not known yet, until the route is used up.
namespace {
// Used as a stack: the next point is at the back, so routes are written in reverse order of
// travel.
std::vector<vector3d> surface_route;
bool surface_route_has(const ai_path&) { return !surface_route.empty(); }
// When the route is empty the goal itself is the next point, which is why a walker heads there
// after the last point.
vector3d surface_route_point(ai_path& p, const vector3d&) { return surface_route.empty() ? p.goal : surface_route.back(); }
void surface_route_advance(ai_path&, const vector3d&) { surface_route.pop_back(); }
const ai_path_follow_stand_in surface_route_stand_in{surface_route_has, surface_route_point, surface_route_advance};
}  // namespace

TEST(AiPath, TheCurrentPointIsApproachedWithinTheSurfaceTheRequestWalks) {
  ai_path path;
  // Followed on a wall facing +x: the approach loses its part along x,
  // whatever the cell-test up says.
  path.surface_up = v3(1, 0, 0);
  // With this flag on, surface_up is the vector taken out. The approach (5, 3, -4) loses its x and
  // becomes (0, 3, -4), of length 5, hence 0.6 and -0.8.
  path.surface_up_on_walls = 1;
  path.cell_test_up = v3(0, 1, 0);
  path.set_current_point(v3(5, 3, -4), v3(0, 0, 0), true);
  EXPECT_EQ(path.current_point.x, 5.0f);
  EXPECT_EQ(path.point_kind_valid, 1);
  EXPECT_NEAR(path.heading.x, 0.0f, 1e-6f);
  EXPECT_NEAR(path.heading.y, 0.6f, 1e-6f);
  EXPECT_NEAR(path.heading.z, -0.8f, 1e-6f);
  // Start and point coincide, so there is no direction and the heading becomes zero. The last
  // argument alone decides whether the point's kind is valid.
  path.set_current_point(v3(1, 0, 0), v3(1, 0, 0), false);
  EXPECT_EQ(path.point_kind_valid, 0);
  EXPECT_EQ(path.heading.x, 0.0f) << "no approach from the point itself";
  // Not followed: the cell-test up takes the climb out instead.
  path.surface_up_on_walls = 0;
  // The cell-test up is y, so the climb of 7 drops out and (3, 0, 4) over 5 remains.
  path.set_current_point(v3(3, 7, 4), v3(0, 0, 0), true);
  EXPECT_NEAR(path.heading.x, 0.6f, 1e-6f);
  EXPECT_NEAR(path.heading.y, 0.0f, 1e-6f);
  EXPECT_NEAR(path.heading.z, 0.8f, 1e-6f);
}

TEST(AiPath, AdvanceOnSurfaceStepsUntilTheRouteIsUsedUp) {
  ai_path path;
  EXPECT_EQ(path.advance_on_surface(vector3d(0, 0, 0)), 2) << "no current cell";

  // The handler is global and takes the place of the path's own route. With it set, the missing
  // current cell no longer stops the walk. It has to be null again at the end, or later tests
  // would follow this route.
  ai_path_follow_handler = &surface_route_stand_in;
  // The point at z 5 comes first and the one at z 9 second, since the back is taken first.
  surface_route = {vector3d(0, 0, 9), vector3d(0, 0, 5)};
  path.goal = vector3d(0, 0, 20);
  // A valid kind is planted here so that the step below can be seen to make it unknown, which
  // get_point_kind() reports as 0.
  path.point_kind = 10;
  path.point_kind_valid = 1;
  path.request_flags = ai_path::flag_on_hold;
  // The results are 0 for a step taken, 1 for a route used up and 2 for not able to go on. Being
  // on hold gives 2 and takes no point from the route.
  EXPECT_EQ(path.advance_on_surface(vector3d(0, 0, 0)), 2);
  EXPECT_EQ(surface_route.size(), 2u);
  path.request_flags = 0;
  // This drops the point at z 5 and makes the one at z 9 current.
  EXPECT_EQ(path.advance_on_surface(vector3d(0, 0, 5)), 0);
  EXPECT_EQ(path.current_point.z, 9.0f);
  EXPECT_EQ(path.get_point_kind(), 0u);
  // This drops the last point, so the goal at z 20 becomes current. It still counts as a step;
  // only the call after it, with nothing left to drop, answers 1.
  EXPECT_EQ(path.advance_on_surface(vector3d(0, 0, 9)), 0);
  EXPECT_EQ(path.current_point.z, 20.0f) << "then the goal";
  EXPECT_EQ(path.advance_on_surface(vector3d(0, 0, 20)), 1);
  ai_path_follow_handler = nullptr;
}

namespace {

TEST(AiPath, TheStraightLineProbeWalksTheCellsUnderTheStart) {
  // An L of floor: 4 x 4 quads of 2 with those of x 4..8, z 4..8 left out.
  qp_navmesh floor;
  for (int qx = 0; qx < 4; ++qx)
    for (int qz = 0; qz < 4; ++qz) {
      // Leaves out 4 of the 16 quads, so the inner corner of the L is at x 4, z 4.
      if (qx >= 2 && qz >= 2) continue;
      const float x = 2.0f * qx, z = 2.0f * qz;
      qp_add_quad(floor, {x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z + 2}, {x, 0, z + 2}, 0x04);
    }
  // Runs after the last quad is added, so that each shared edge finds both of its cells. Edges
  // without a neighbour remain the open border of the floor.
  qp_link_neighbours(floor);
  region_kit_world w({floor});
  struct row {
    const char* what;
    vector3d start, target;
    bool clear;
  };
  // The third line is at z 5 when it reaches x 4, which is inside the missing part, although both
  // of its ends are on the floor. The two start heights show that a start is accepted 1.4 above
  // the floor but not 1.6, and a start with no cell under it is never clear.
  const row rows[] = {
      {"along the floor", {1, 0.5f, 1}, {7, 0.5f, 1}, true},
      {"up the other arm", {1, 0, 1}, {1, 0, 7}, true},
      {"across the corner left out", {1, 0, 7}, {7, 0, 3}, false},
      {"onto the part left out", {1, 0, 1}, {7, 0, 7}, false},
      {"the start 1.4 over the floor", {1, 1.4f, 1}, {7, 0, 1}, true},
      {"the start 1.6 over the floor", {1, 1.6f, 1}, {7, 0, 1}, false},
      {"the start off the data", {50, 0, 50}, {1, 0, 1}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_path p;
    EXPECT_EQ(p.probe_straight_line(r.start, r.target), r.clear);
  }
  // With a clearance, the open edges beside the line must stay that far
  // off; those behind the start or past the target do not count.
  struct wide_row {
    const char* what;
    float clearance;
    vector3d start, target;
    bool clear;
  };
  // The floor's border is at z 0, so a line along z 1 has 1 unit to spare, and a line along x 3
  // passes the missing part at x 4 with the same margin. In the last two rows the border is only
  // 0.5 away, less than the clearance of 0.75, but it lies behind the start or beyond the target
  // and is not counted.
  const wide_row wide[] = {
      {"1 from the edge along the floor, clearance 0.75", 0.75f, {1, 0, 1}, {7, 0, 1}, true},
      {"1 from the edge along the floor, clearance 1.25", 1.25f, {1, 0, 1}, {7, 0, 1}, false},
      {"1 from the corner left out, clearance 0.75", 0.75f, {3, 0, 1}, {3, 0, 7}, true},
      {"1 from the corner left out, clearance 1.25", 1.25f, {3, 0, 1}, {3, 0, 7}, false},
      {"an edge right behind the start", 0.75f, {0.5f, 0, 1}, {7, 0, 1}, true},
      {"an edge right past the target", 0.75f, {1, 0, 1}, {7.5f, 0, 1}, true},
  };
  for (const wide_row& r : wide) {
    SCOPED_TRACE(r.what);
    ai_path p;
    // Set directly, so the probe uses this value and not the one derived from the second
    // tolerance.
    p.clearance = r.clearance;
    EXPECT_EQ(p.probe_straight_line(r.start, r.target), r.clear);
  }
}

}  // namespace
