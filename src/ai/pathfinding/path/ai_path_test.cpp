/*
 * Checks path objects, the registry that a path joins when it is made and leaves when it is
 * destroyed, and the two walks over it: the frame check of regions and the unload of a region. The
 * tests write a path's fields directly, call a walk that takes no path argument, and read back
 * status, message and routes. A path and a region meet through pointers, from cell to navmesh and
 * from navmesh to owner region. The registry is shared by the whole process, so counts are
 * compared with a value taken beforehand, not with zero.
 */
#include "ai/pathfinding/path/ai_path.h"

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

#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/pathfinding/path_check.h"
#include "common/call_log.h"

namespace {

// A navmesh and a cell standing in one region, as binding leaves them.
struct placed {
  navmesh mesh;
  navmesh_cell cell;
  navmesh_cell other_cell;
  explicit placed(region* r) {
    // Zeroing must come before the pointers below are set, or it would wipe them. The cells point
    // into this very object, so a copy would still lead to the mesh of the original; the tests
    // keep it as a local and pass it by reference.
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    std::memset(static_cast<void*>(&cell), 0, sizeof cell);
    std::memset(static_cast<void*>(&other_cell), 0, sizeof other_cell);
    mesh.owner_region = r;
    cell.owner = &mesh;
    other_cell.owner = &mesh;
  }
};

std::vector<std::string> engine_calls() {
  std::vector<std::string> out;
  for (const platform::call_record& c : platform::call_log_snapshot())
    if (c.channel == "engine") out.push_back(c.call);
  return out;
}

TEST(AiPath, AFreshPathIsOkWithoutPointsAndRegisteredUntilItGoes) {
  // Other paths may be alive already, so the count is taken first and the difference is what gets
  // checked.
  const uint32_t before = ai_path_registry_count();
  // A unique_ptr lets the test choose the moment of destruction, which is part of what it checks.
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
  const uint8_t flags[5] = {1, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p->steering_flags, flags, 5), 0);
  EXPECT_EQ(p->tolerance, 0.0f);
  EXPECT_EQ(p->request_flags, 0u);
  EXPECT_EQ(p->goal_location.kind, ai_path_location_none);
  EXPECT_EQ(p->current_cell, nullptr);
  // The clearance unset: five times the second tolerance.
  p->second_tolerance = 0.15f;
  EXPECT_FLOAT_EQ(p->get_clearance(), 0.75f);
  // Once set to 2.0 the clearance is returned as it stands; the tolerance of 0.15 no longer
  // matters.
  p->clearance = 2.0f;
  EXPECT_EQ(p->get_clearance(), 2.0f);

  // The address is copied because reset() leaves the unique_ptr empty. The object is gone by the
  // time of the lookup, so the registry may compare the pointer but must not read through it.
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
  // Resetting keeps the empty slots in the vector, so 1 and 3 still name the same paths after 0, 2
  // and 4 are gone. Of five paths two remain, hence before + 2.
  for (int gone : {0, 2, 4}) {
    ai_path* p = paths[gone].get();
    paths[gone].reset();
    EXPECT_FALSE(ai_path_registry_holds(p));
  }
  EXPECT_TRUE(ai_path_registry_holds(paths[1].get()));
  EXPECT_TRUE(ai_path_registry_holds(paths[3].get()));
  EXPECT_EQ(ai_path_registry_count(), before + 2);
  paths.clear();
  EXPECT_EQ(ai_path_registry_count(), before);
}

TEST(AiPath, TheStatusTextIsFormattedIntoRoomFor2047Characters) {
  ai_path p;
  p.set_status(1, "no route to %s after %d tries", "the docks", 3);
  EXPECT_EQ(p.status, 1u);
  EXPECT_STREQ(p.message.c_str(), "no route to the docks after 3 tries");
  EXPECT_TRUE(p.has_failed());
  const std::string long_text(5000, 'x');
  p.set_status(1, "%s", long_text.c_str());
  // The 5000 characters are cut, not refused: 2047 of them and the closing zero fill 2048 bytes.
  EXPECT_EQ(std::strlen(p.message.c_str()), 2047u);
  // A short text after a long one must leave no tail of it behind.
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
  // False empties the cell route but keeps the region route; true, further down, empties that one
  // as well.
  p.clear_routes(false);
  EXPECT_FALSE(p.has_more_points());
  p.region_route.push_back(r);
  EXPECT_TRUE(p.has_more_points());
  p.clear_routes(false);
  EXPECT_TRUE(p.has_more_points());  // the region route stays unless asked
  // The region route still holds an entry here, so the false answer comes from the status alone.
  p.set_status(1, "failed");
  EXPECT_FALSE(p.has_more_points());
  p.clear_routes(true);
  // has_more_points() would be false for the failed status anyway, so the list itself is checked.
  EXPECT_TRUE(p.region_route.empty());
}

TEST(AiPath, TheFrameCheckLooksAtTheLastRegionOfEachListOnly) {
  region_kit kit;
  region* loaded_a = kit.add("a");
  region* loaded_b = kit.add("b");
  // Two ways for a region to be unusable: c carries the active flag but is not loaded, d is loaded
  // but carries no active flag. The check has to fail a path for either.
  region* gone_c = kit.add("c", pf_region_flag_active, false);
  region* gone_d = kit.add("d", 0, true);
  struct check_case {
    const char* what;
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
  // The path lives for one turn of the loop, so the next check meets a fresh one and no status
  // carries over.
  for (const check_case& c : cases) {
    ai_path p;
    p.needed_regions = c.needed;
    p.region_route = c.route;
    path_check_regions();  // the world frame's seam
    EXPECT_EQ(p.status, c.fails ? 1u : 0u) << c.what;
    EXPECT_STREQ(p.message.c_str(), c.fails ? ai_path_regions_not_loaded_message : "OK") << c.what;
  }

  // A failed path is not checked again: it keeps its first message.
  ai_path failed;
  // gone_c at the end of the route would fail the check, so the first message survives only if a
  // failed path is skipped.
  failed.region_route = {gone_c};
  failed.set_status(1, "the request failed");
  ai_path_check_all();
  EXPECT_STREQ(failed.message.c_str(), "the request failed");
}

TEST(AiPath, UnloadingARegionFailsEveryPathThatUsesItAndKeepsTheRegionRoute) {
  region_kit kit;
  region* r = kit.add("harbour");
  region* elsewhere = kit.add("uptown");
  placed here(r), there(elsewhere);
  using setup = void (*)(ai_path&, region*, placed&);
  // One way for a path to refer to a region. The flag uses says whether the unload has to fail the
  // path; set is a plain function pointer, which works because the lambdas capture nothing and get
  // what they need as arguments.
  struct use_case {
    const char* what;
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
         p.region_route = {rr, rr};
       }, true},
      {"the first navmesh of the route", [](ai_path& p, region*, placed& h) {
         p.navmesh_route = {&h.mesh};
       }, true},
      {"the first cell of the route", [](ai_path& p, region*, placed& h) {
         p.cell_route = {&h.cell, &h.other_cell};
       }, true},
      {"a cell without a navmesh", [](ai_path& p, region*, placed& h) {
         // Cutting the owner breaks the chain from cell to region, so the cell belongs to no
         // region and the unload passes it by.
         h.other_cell.owner = nullptr;
         p.current_cell = &h.other_cell;
       }, false},
      {"a location of no kind", [](ai_path& p, region* rr, placed&) {
         p.goal_location = {rr, ai_path_location_none};
       }, false},
  };
  for (const use_case& c : cases) {
    // Made anew for each case, since one of them cuts a cell's owner and that must not reach the
    // next.
    placed local(r);
    ai_path p;
    c.set(p, r, local);
    // Something in another region: kept by a path the unload leaves alone.
    p.region_route.insert(p.region_route.begin(), elsewhere);
    // Added at the back, so a route filled by the case keeps its own entry first; an empty route
    // gets the foreign one as its first.
    p.navmesh_route.push_back(&there.mesh);
    p.cell_route.push_back(&there.cell);
    // Any value but zero will do: it tells a time cleared by the unload from one left alone.
    p.goal_time = 77;
    // Counted after the foreign region went in: the case with {rr, rr} has 3 here and must still
    // have 3 after the unload.
    const size_t regions = p.region_route.size();
    ai_path_on_region_unloaded(r);
    EXPECT_EQ(p.status, c.uses ? 1u : 0u) << c.what;
    EXPECT_EQ((p.request_flags & ai_path_request_invalidated) != 0, c.uses) << c.what;
    // A path that is hit loses its navmesh and cell routes whole, the foreign entries included,
    // along with its locations and cell pointers. The region route stays complete, even where it
    // names the unloaded region.
    if (c.uses) {
      EXPECT_STREQ(p.message.c_str(), ai_path_invalidated_message) << c.what;
      EXPECT_TRUE(p.navmesh_route.empty() && p.cell_route.empty()) << c.what;
      EXPECT_EQ(p.region_route.size(), regions) << c.what;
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
  // The harbour cell is at the back and the uptown cell in front. uses_region is asked directly,
  // without an unload.
  last_only.cell_route = {&there.cell, &here.cell};
  EXPECT_FALSE(last_only.uses_region(r));
}

TEST(AiPath, AnUnloadAsksEveryPathLocationToForgetItsCells) {
  region_kit kit;
  region* r = kit.add("harbour");
  ai_pf_region_graph* graph = kit.load_and_bind(qp_graph{{qp_grid_floor(1, 1, 2.0f)}, {}}, r);
  // ASSERT ends the test here on failure, because the graph is dereferenced just below.
  ASSERT_NE(graph, nullptr);
  path_location_inode module;
  navmesh_cell* cell = graph->get_navmesh(0)->cells[0];
  // Something must be recorded first, or an empty slot after the unload would prove nothing.
  module.record_cell(vector3d(1.5f, 0.0f, 0.5f), cell, 0.0f, false);
  ai_path with, without;
  // One path has a location and the other is given none, so the walk has to cope with both.
  with.path_location = &module;
  ai_path_on_region_unloaded(r);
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
  // Each of the two can be changed by just one of the walks: checked ends in a region that is not
  // loaded and has nothing in the unloading one, invalidated holds a cell there but no regions.
  // Their final messages therefore tell which walk reached them.
  checked.region_route = {gone};
  invalidated.current_cell = &at.cell;
  // Taken after the two paths above are made, so they belong to the baseline.
  const uint32_t before = ai_path_registry_count();
  std::atomic<int> finished{0};
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t)
    makers.emplace_back([&] {
      // Four threads with 2000 turns and two paths a turn give 16000 paths that join and leave.
      for (int i = 0; i < 2000; ++i) {
        ai_path a, b;
      }
      // Counted after the loop, when the last pair of this thread is already destroyed.
      finished.fetch_add(1);
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished.load() < 4) {
    ai_path_check_all();
    ai_path_on_region_unloaded(unloading);
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the path registry is deadlocked\n");
      // abort() ends the process without waiting for the threads; a join here could block for
      // good.
      std::abort();
    }
  }
  // A std::thread destroyed while still joinable calls std::terminate, so each one is joined
  // before the vector goes.
  for (std::thread& t : makers) t.join();
  EXPECT_EQ(ai_path_registry_count(), before);
  EXPECT_STREQ(checked.message.c_str(), ai_path_regions_not_loaded_message);
  EXPECT_STREQ(invalidated.message.c_str(), ai_path_invalidated_message);
}

}  // namespace

TEST(AiPath, TheGoalObjectIsKeptByItsKindAndTheSecondKindSetsItsApproach) {
  ai_path path;
  path.second_tolerance = 0.5f;
  EXPECT_FLOAT_EQ(path.get_clearance(), 2.5f);  // five times the base radius
  path.clearance = -1.0f;

  // 0x31 is 0011 0001 in binary, with bit 2 (0x04) clear, so adding that bit shows up as 0x35
  // below.
  ai_path_goal goal{0x31};
  path.set_goal_kind1(&goal);
  EXPECT_EQ(path.get_goal_kind1(), &goal);
  EXPECT_EQ(path.get_goal_kind2(), nullptr);
  EXPECT_EQ(path.goal_word, 0x31u);
  EXPECT_EQ(path.goal_flag, 0);

  // Five times 3.0 would be 15, so the 2.5 read after the second kind is set cannot come from this
  // tolerance: set_goal_kind2 puts its own approach values in place.
  path.second_tolerance = 3.0f;
  path.set_goal_kind2(&goal);
  EXPECT_EQ(path.get_goal_kind1(), nullptr);
  EXPECT_EQ(path.get_goal_kind2(), &goal);
  EXPECT_EQ(path.goal_word, 0x35u);  // bit 2 added
  EXPECT_EQ(path.goal_flag, 1);
  EXPECT_EQ(path.goal_direction.y, 1.0f);
  EXPECT_FLOAT_EQ(path.get_clearance(), 2.5f);

  // A null object is stored alone: the kind stays, so neither getter
  // answers a stale object.
  path.set_goal_kind1(nullptr);
  // The kind is still the second, so this getter does answer with the stored object, which is null
  // now. The word keeps its last value.
  EXPECT_EQ(path.get_goal_kind2(), nullptr);
  EXPECT_EQ(path.goal_word, 0x35u);
}

TEST(AiPath, TheCurrentTargetIsACellOrNothing) {
  ai_path path;
  // Static bytes of a cell's size are enough, as the test compares the address and never reads a
  // cell through it.
  alignas(8) static uint8_t bytes[sizeof(navmesh_cell)];
  auto* cell = reinterpret_cast<navmesh_cell*>(bytes);
  path.set_current_target(cell);
  EXPECT_EQ(path.target_location.where, cell);
  EXPECT_EQ(path.target_location.kind, ai_path_location_cell);
  // Null has to clear pointer and kind together, so that no location claims to be a cell and
  // points nowhere.
  path.set_current_target(nullptr);
  EXPECT_EQ(path.target_location.where, nullptr);
  EXPECT_EQ(path.target_location.kind, ai_path_location_none);
}
