#include "world/peds/crowd/ped_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/traffic/road/road_network.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {


void clear_results() {
  for (auto& pair : g_ped_spawn_results)
    for (auto& r : pair) {
      for (auto& s : r.slots) s = sidewalk_link();
      r.publish(0);
    }
}

TEST(PedSpawnPositionSearch, EachSearchFillsTheOlderResultOfItsPairWithLegsNearItsProbes) {
  road_grid_desc desc;
  desc.columns = desc.rows = 6;
  ped_test_city city(desc);
  ASSERT_TRUE(city.ok);
  clear_results();
  ped_spawn_position_search_reset();
  spawn_direction_ring_reset();
  ped_spawn_position_request r{{300, 5, 300}, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
  ped_spawn_position_search(r);
  const ped_spawn_search_result* first = &ped_spawn_newest_result(ped_spawn_pair_fake);
  ped_spawn_position_search(r);
  const ped_spawn_search_result* second = &ped_spawn_newest_result(ped_spawn_pair_fake);
  EXPECT_NE(first, second) << "the second search wrote the other result of the pair";
  EXPECT_GT(second->generation.load(), first->generation.load());
  EXPECT_EQ(ped_spawn_newest_result(ped_spawn_pair_full).generation.load(), 0u) << "the other pair is left alone";
  uint32_t valid = 0;
  for (const sidewalk_link& l : second->slots) valid += l.valid() ? 1u : 0u;
  EXPECT_GT(valid, 0u);
  EXPECT_EQ(second->position.x, 300.0f);
  clear_results();
}

// The near and the far search share one sweep and one ring of directions;
// on workers the two jobs of a frame run in either order, or at once, and
// each must still probe where the inline run's would: the same radius, the
// same phase and the same directions, so the same segments.
TEST(PedSpawnPositionSearch, SearchesOnWorkersProbeWhereTheInlineSearchesDo) {
  road_grid_desc desc;
  desc.columns = desc.rows = 6;
  ped_test_city city(desc);
  ASSERT_TRUE(city.ok);
  using segments = std::vector<uint32_t>;
  auto play = [&](bool threaded) {
    const bool jobs_were = jobs_enabled;
    if (threaded) {
      jobs_enabled = true;
      jq_init();
      jq_set_job_capacity(64);
      jq_set_job_type_capacity(4);
      jq_set_worker_count(3);
      ped_spawn_pos_search_job_type.register_type();
    }
    clear_results();
    ped_spawn_position_search_reset();
    spawn_direction_ring_reset();
    std::vector<segments> found;
    ped_spawn_position_request near{}, far{};
    for (int f = 0; f < 40; ++f) {
      const vector3d at(300.0f + 3.0f * f, 5.0f, 300.0f);
      near = {at, {0, 0, 1}, 100.0f, 20.0f, ped_spawn_pair_full, 0};
      far = {at, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
      ped_spawn_position_search_submit(near);
      ped_spawn_position_search_submit(far);
      ped_spawn_pos_search_job_type.wait();
      for (uint32_t pair : {ped_spawn_pair_full, ped_spawn_pair_fake}) {
        segments s;
        for (const sidewalk_link& l : ped_spawn_newest_result(pair).slots) s.push_back(l.segment);
        found.push_back(s);
      }
    }
    if (threaded) {
      ped_spawn_pos_search_job_type.unregister_type();
      jq_stop();
      jq_shutdown();
    }
    jobs_enabled = jobs_were;
    clear_results();
    return found;
  };
  const std::vector<segments> inline_run = play(false);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(play(true), inline_run) << "threaded run " << run;
}

TEST(PedSpawnPositionSearch, WithoutARoadNetworkTheResultHasNoLegs) {
  clear_results();
  ped_spawn_position_request r{{0, 0, 0}, {0, 0, 1}, 100.0f, 20.0f, ped_spawn_pair_full, 0};
  ped_spawn_position_search(r);
  const ped_spawn_search_result& got = ped_spawn_newest_result(ped_spawn_pair_full);
  EXPECT_GT(got.generation.load(), 0u);
  for (const sidewalk_link& l : got.slots) EXPECT_FALSE(l.valid());
  clear_results();
}

class PedFrame : public wander_test::fixture {
 protected:
  void TearDown() override {
    ped_lists().clear();
    g_peds_enabled = 0;
    fixture::TearDown();
  }
};

TEST_F(PedFrame, WithThePedSystemOffPedsInPlayGoBackToThePoolAndStaleHandlesLeave) {
  auto p = std::make_unique<wander_test::ped>();
  ped_lists().peds = {p->a.handle, 0x7fff1234u};
  ASSERT_TRUE(p->a.is_visible_now());
  g_peds_enabled = 0;
  ped_frame_advance(0.033f);
  EXPECT_FALSE(p->a.is_visible_now());
  EXPECT_EQ(ped_lists().peds, std::vector<uint32_t>{p->a.handle});
}

// The job callbacks of one ped frame, in the order they ran.
std::vector<std::string> g_job_order;
struct noted_job {
  job_type& type;
  const char* name;
  jq_callback original;
};
noted_job g_noted[] = {{ped_job_type, "ped", nullptr}, {vendor_job_type, "vendor", nullptr},
                       {fake_ped_job_type, "impostors", nullptr}};
template <int i>
void noting(jq_job* job) {
  g_job_order.push_back(g_noted[i].name);
  g_noted[i].original(job);
}

TEST_F(PedFrame, TheImpostorsFollowThePedAndVendorJobsByTheGameClock) {
  auto p = std::make_unique<wander_test::ped>();
  auto v = std::make_unique<wander_test::ped>("vendor");
  ped_lists().peds = {p->a.handle};
  ped_lists().vendors = {v->a.handle};
  g_peds_enabled = 1;
  fake_peds_restore_defaults();
  const jq_callback noters[] = {noting<0>, noting<1>, noting<2>};
  for (int i = 0; i < 3; ++i) {
    g_noted[i].original = g_noted[i].type.descriptor.callback;
    g_noted[i].type.descriptor.callback = noters[i];
  }
  g_job_order.clear();
  {
    ped_frame_services half_speed{};
    half_speed.time_scale = [] { return 0.5f; };
    scoped_install<ped_frame_services> clock(ped_frame_world, half_speed);
    ped_frame_advance(0.2f);
  }
  for (noted_job& n : g_noted) n.type.descriptor.callback = n.original;
  // Promotions put pooled peds into play: no ped job of the frame may run
  // after them.
  EXPECT_EQ(g_job_order, (std::vector<std::string>{"ped", "vendor", "impostors"}));
  EXPECT_EQ(g_fake_peds.ready_count, 5);
  EXPECT_FLOAT_EQ(g_fake_peds.frame_timer, 0.1f) << "dt times the game clock's scale";
  fake_peds_restore_defaults();
}

TEST(PedSpawnQuadSearch, WithoutMarkedCellsTheAnswerIsNone) {
  ped_spawn_quad_request r{{0, 0, 0}, nullptr, 1};
  ped_spawn_quad_search(r);
  EXPECT_EQ(r.cell, nullptr);
  EXPECT_EQ(r.pending, 0);
}

// Eight marked cells: a 4 x 1 floor of 10-unit quads at x 0..40, y 0.
class PedSpawnCells : public wander_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    graph = kit.load_and_bind(marked_cell_floor(4, 1), kit.add("cells"));
    ASSERT_NE(graph, nullptr);
  }
  int index_of(const navmesh_cell* c) { return graph->get_navmesh(0)->index_of(c); }
  region_kit kit;
  ai_pf_region_graph* graph = nullptr;
};

TEST_F(PedSpawnCells, ACellInTheRingIsTakenAtOnceElseTheFifthInTurn) {
  const struct {
    const char* what;
    vector3d requester;
    int step;  // cells the cursor moves past the previous answer
  } rows[] = {
      {"every cell in the ring", {-30, 0, 5}, 1},
      {"no cell in the ring", {500, 0, 500}, 5},
      {"every cell 50.01 below", {-30, 50.01f, 5}, 5},
      {"every cell 50 below", {-30, 50.0f, 5}, 1},
  };
  ped_spawn_quad_request r{{0, 0, 0}, nullptr, 1};
  ped_spawn_quad_search(r);
  ASSERT_NE(r.cell, nullptr);
  for (const auto& row : rows) {
    const int before = index_of(r.cell);
    r.position = row.requester;
    ped_spawn_quad_search(r);
    ASSERT_NE(r.cell, nullptr) << row.what;
    EXPECT_EQ(index_of(r.cell), (before + row.step) % 8) << row.what;
  }
}

TEST_F(PedSpawnCells, APedMayComeIntoPlayOnTheNewestSpawnCell) {
  ped_spawn_quad_search_request({-30, 0, 5});
  navmesh_cell* cell = ped_spawn_quad_result_cell();
  ASSERT_NE(cell, nullptr);
  vector3d centroid;
  cell_centroid(cell, &centroid);
  auto p = std::make_unique<wander_test::ped>();
  p->wander->set_bits(1u << 7);  // may use the navmesh
  bool placed = false;
  // Without a road network only the navmesh source can place the ped; the
  // coin picks it on an odd draw.
  for (unsigned seed = 1; seed < 40 && !placed; ++seed) {
    srand(seed);
    placed = ped_respawn(&p->a, {-30, 0, 5}, {0, 0, -1}, true, false);
  }
  ASSERT_TRUE(placed);
  vector3d at;
  p->a.get_abs_position(at);
  EXPECT_NEAR(at.x, centroid.x, 1e-4f);
  EXPECT_NEAR(at.z, centroid.z, 1e-4f);
  EXPECT_EQ(p->wander->current_cell, cell);
  EXPECT_TRUE(p->a.is_visible_now());
}

TEST(PedSpawnQuadSearch, AnAnswerWhoseRegionWentIsForgotten) {
  {
    region_kit kit;
    ASSERT_NE(kit.load_and_bind(marked_cell_floor(1, 1), kit.add("gone")), nullptr);
    ped_spawn_quad_search_request({-30, 0, 5});
    EXPECT_NE(ped_spawn_quad_result_cell(), nullptr);
  }
  EXPECT_EQ(ped_spawn_quad_result_cell(), nullptr);
}

}  // namespace
