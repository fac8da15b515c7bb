/*
 * Checks the connector toggle against a region graph built in memory, and the obstacle natives
 * against the stack and a script instance's owned list. The toggle test puts its own region table
 * and handler in global places and has to take them out again before its locals go. One obstacle
 * test looks only at the handle on the stack; the other follows the owned count through create,
 * destroy and the instance's release.
 */
#include "natives/actors/ai/pathfinding_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/physics_data/qp_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/library/script_native_test_support.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/regions/region_pathfinding.h"

namespace {

// Lies below the arguments; finding it alone after a call shows that the native popped exactly its
// own slots.
constexpr uint32_t marker = 0x5A5A5A5A;

// The caller owns the result. An unknown name gives null and does not fail the test here.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : pathfinding_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// A grid of 2 by 1 districts, which the tests look up as d_0_0 and d_1_0.
district_graph two_districts() {
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph g;
  district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
  return g;
}

TEST(PathfindingNatives, ToggleSwitchableConnectorsOfALoadedRegionWithData) {
  // Starting from a reset table keeps the test independent of handlers installed before it.
  resource_handler_table_reset();
  install_region_graph_resource_handler();
  // The pathfinder's region answers over the live table, as the game lends
  // them.
  ai_world_services regions = ai_world();
  region_pathfinding_answers(regions);
  scoped_install<ai_world_services> region_answers(ai_world, regions);
  region_table table(two_districts());
  set_world_region_table(&table);
  region* r = region_table_find(&table, compute_string_hash("d_1_0"));
  ASSERT_NE(r, nullptr);
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(1, 1));
  qp_connector c;
  // The connector starts switchable and open, so closing it shows as one added bit.
  c.flags = connector_switchable;
  g.navmeshes[0].connectors = {c};
  fixture_buffer image(write_qp(g));
  ai_pf_region_graph* graph = region_graph_load_image(image.data(), image.size(), compute_string_hash("d_1_0"));
  ASSERT_NE(graph, nullptr);
  region_bind_pathfinding_resource(r, graph);
  EXPECT_EQ(r->pathfinding_data, graph);
  // A reference to the connector's own flags, so the checks see what the native wrote. It is last
  // read before the image is unloaded.
  uint8_t& flags = graph->get_navmesh(0)->connectors.data[0]->flags;

  auto toggle = make_native("slf__toggle_switchable_connectors__uint__num__t");
  ASSERT_NE(toggle, nullptr);
  auto call = [&](uint32_t name, float number) {
    native_test_thread t;
    t.word(marker).word(name).num(number);
    EXPECT_TRUE(t.call(toggle.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
  };
  const uint32_t name = compute_string_hash("d_1_0");
  // The graph is already bound here, so it is the loaded check that keeps this 0 from closing the
  // connector.
  call(name, 0.0f);  // not loaded: untouched
  EXPECT_EQ(flags, connector_switchable);
  worldly_pack_slot slot;
  slot.state = pack_slot_loaded;
  // The slot is a local that the region now points to, which is why the pointer is set back to
  // null at the end.
  r->pack_slot = &slot;
  r->flags |= region_flag_loaded;
  call(name, 0.0f);
  EXPECT_EQ(flags, connector_switchable | connector_closed);
  // Opening takes away the closed bit alone; the switchable bit has to survive, or the connector
  // could not be closed again.
  call(name, 2.0f);
  EXPECT_EQ(flags, connector_switchable);
  call(compute_string_hash("d_0_0"), 0.0f);  // no data there
  call(compute_string_hash("nowhere"), 0.0f);
  EXPECT_EQ(flags, connector_switchable);

  // Unloaded while the region is still there, so the next check can see that the region's pointer
  // to the graph was dropped.
  region_graph_unload_image(image.data());
  EXPECT_EQ(r->pathfinding_data, nullptr);
  r->pack_slot = nullptr;
  // The table is a local too, so the global pointer to it must not outlast this test.
  set_world_region_table(nullptr);
  resource_handler_table_reset();
}

TEST(PathfindingNatives, ObstaclesAreHandleOne) {
  auto create = make_native("slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t");
  auto destroy = make_native("slf__destroy_obstacle__obstacle__t");
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  native_test_thread t;
  t.word(marker);
  // Four vectors of three slots and three numbers fill the 15 slots that create pops.
  for (int i = 0; i < 4; ++i) t.vector(vector3d(float(i), 0, 0));
  t.num(1).num(2).num(3);
  EXPECT_TRUE(t.call(create.get()));
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, 1u}));
  // The handle that create pushed is still on the stack and serves as the argument of destroy.
  EXPECT_TRUE(t.call(destroy.get()));
  EXPECT_EQ(t.words(), std::vector<uint32_t>{marker});
}

}  // namespace

#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// An instance that owns nothing may have no owned table at all, which counts as 0.
uint32_t owned_count(const script_instance* i, uint32_t kind) {
  return i->owned != nullptr ? i->owned->kinds[kind].count : 0;
}

// Both obstacles of one script record the manager's 1; destroying one
// takes every record of the value, and what a script leaves is handed back
// to the manager when its instance ends.
TEST(PathfindingNatives, ObstaclesAreRecordedUnderTheirKindUntilDestroyedOrTheScriptEnds) {
  vm_pools_setup();
  // Gives release_owned a hook to call for this kind. It is taken out on the last line because the
  // registration would outlast the test.
  install_obstacle_release_hook();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  instance->construct(0xC0FFEEu, 0, 0);
  auto create = make_native("slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t");
  auto destroy = make_native("slf__destroy_obstacle__obstacle__t");
  auto make = [&] {
    // Each call gets a new stack without a marker, so the words left are the handle alone.
    native_test_thread t;
    t.thread.instance = instance;
    for (int i = 0; i < 4; ++i) t.vector(vector3d(float(i), 0, 0));
    t.num(1).num(2).num(3);
    EXPECT_TRUE(t.call(create.get()));
    return t.words();
  };
  EXPECT_EQ(make(), std::vector<uint32_t>{1u});
  EXPECT_EQ(make(), std::vector<uint32_t>{1u});
  EXPECT_EQ(owned_count(instance, script_owned_kind_obstacles), 2u);
  native_test_thread t;
  t.thread.instance = instance;
  t.word(1u);
  EXPECT_TRUE(t.call(destroy.get()));
  EXPECT_EQ(owned_count(instance, script_owned_kind_obstacles), 0u) << "both records of the value";
  make();
  EXPECT_EQ(owned_count(instance, script_owned_kind_obstacles), 1u);
  // One record is left at this point, so the release has an obstacle to hand back; afterwards the
  // owned table itself is gone.
  instance->release_owned();
  EXPECT_EQ(instance->owned, nullptr);
  instance->teardown();
  script_instance_pool.give_back(instance);
  set_script_owned_release_hook(script_owned_kind_obstacles, nullptr);
}

}  // namespace
