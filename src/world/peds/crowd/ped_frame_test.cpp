#include "world/peds/crowd/ped_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "ai/traffic/road/road_network.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "entity/model/services/game_state.h"
#include "render/city/world_clock.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/placement/ped_spawn_position_search.h"
#include "world/peds/placement/ped_spawn_search.h"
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

// While it lives, the job queue with three workers and the searches' job
// types registered (or nothing, for an inline run).
struct search_workers {
  explicit search_workers(bool on) : on(on), jobs_were(jobs_enabled) {
    if (!on) return;
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(4);
    jq_set_worker_count(3);
    ped_spawn_pos_search_job_type.register_type();
    ped_spawn_quad_search_job_type.register_type();
  }
  ~search_workers() {
    if (on) {
      ped_spawn_pos_search_job_type.unregister_type();
      ped_spawn_quad_search_job_type.unregister_type();
      jq_stop();
      jq_shutdown();
    }
    jobs_enabled = jobs_were;
  }
  search_workers(const search_workers&) = delete;
  search_workers& operator=(const search_workers&) = delete;
  bool on;
  bool jobs_were;
};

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
  // The city is far too small for a search to pay for a worker: the rule
  // is waived so that the threaded runs' searches do go to the workers.
  jq_spread_rules_waiver on_workers;
  auto play = [&](bool threaded) {
    search_workers workers(threaded);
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
    clear_results();
    return found;
  };
  const std::vector<segments> inline_run = play(false);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(play(true), inline_run) << "threaded run " << run;
}

// A search over a network too small to pay for a worker, and the quad
// search always, run on the submitting thread even with workers: their
// answers are there when the submit returns, the same as inline.
std::thread::id g_search_thread;
jq_callback g_search_callback = nullptr;
void search_on_noted_thread(jq_job* job) {
  g_search_thread = std::this_thread::get_id();
  g_search_callback(job);
}

TEST(PedSpawnPositionSearch, OnASmallNetworkTheSearchesRunOnTheSubmittingThread) {
  road_grid_desc desc;
  desc.columns = desc.rows = 6;
  ped_test_city city(desc);
  ASSERT_TRUE(city.ok);
  auto search = [](bool threaded) {
    search_workers workers(threaded);
    clear_results();
    ped_spawn_position_search_reset();
    spawn_direction_ring_reset();
    g_search_callback = ped_spawn_pos_search_job_type.descriptor.callback;
    ped_spawn_pos_search_job_type.descriptor.callback = search_on_noted_thread;
    // Four searches: the shared phase comes round to where it started.
    std::vector<uint32_t> legs;
    bool all_here = true;
    for (int i = 0; i < 4; ++i) {
      g_search_thread = std::thread::id();
      ped_spawn_position_request far{{300, 5, 300}, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
      ped_spawn_position_search_submit(far);
      all_here = all_here && g_search_thread == std::this_thread::get_id();
      for (const sidewalk_link& l : ped_spawn_newest_result(ped_spawn_pair_fake).slots)
        legs.push_back(l.valid() ? l.segment : ~0u);
    }
    ped_spawn_quad_request quad{{0, 0, 0}, nullptr, 0.0f, 0};
    ped_spawn_quad_search_submit(quad);
    const uint8_t quad_pending = quad.pending;
    ped_spawn_pos_search_job_type.wait();
    ped_spawn_quad_search_job_type.wait();
    ped_spawn_pos_search_job_type.descriptor.callback = g_search_callback;
    clear_results();
    EXPECT_TRUE(all_here) << (threaded ? "threaded" : "inline");
    EXPECT_EQ(quad_pending, 0) << (threaded ? "threaded" : "inline");
    return legs;
  };
  const std::vector<uint32_t> inline_legs = search(false);
  EXPECT_LT(std::count(inline_legs.begin(), inline_legs.end(), ~0u), 32) << "the searches found legs";
  EXPECT_EQ(search(true), inline_legs);
}

// The radius ping-pongs by 10 a search between 60 and the maximum, 300
// with the camera below height 20 and 750 above; the near kind's first
// search starts from its own 20.
TEST(PedSpawnPositionSearch, TheRadiusSweepsBetweenSixtyAndTheMaximumForTheCameraHeight) {
  struct sweep_case {
    float height, start, maximum;
    float first;
  };
  for (const sweep_case c : {sweep_case{10.0f, 60.0f, 300.0f, 70.0f}, sweep_case{50.0f, 60.0f, 750.0f, 70.0f},
                             sweep_case{19.9f, 20.0f, 300.0f, 30.0f}, sweep_case{20.0f, 60.0f, 750.0f, 70.0f}}) {
    ped_spawn_position_search_reset();
    clear_results();
    std::vector<float> radii;
    for (int i = 0; i < 400; ++i) {
      ped_spawn_position_request r{{0, c.height, 0}, {0, 0, 1}, 500.0f, c.start, ped_spawn_pair_fake, 1};
      ped_spawn_position_search_submit(r);
      ped_spawn_pos_search_job_type.wait();
      radii.push_back(r.sweep_radius);
    }
    EXPECT_EQ(radii[0], c.first) << c.height;
    bool reached = false;
    for (size_t i = 1; i < radii.size(); ++i) {
      ASSERT_EQ(std::fabs(radii[i] - radii[i - 1]), 10.0f) << c.height << " search " << i;
      EXPECT_LE(radii[i], c.maximum) << c.height << " search " << i;
      if (radii[i - 1] > 60.0f) {
        EXPECT_GE(radii[i], 60.0f) << c.height << " search " << i;
      }
      // It turns only at the ends.
      if (i >= 2 && radii[i] - radii[i - 1] != radii[i - 1] - radii[i - 2]) {
        EXPECT_TRUE(radii[i - 1] == c.maximum || radii[i - 1] <= 60.0f) << c.height << " turned at " << radii[i - 1];
      }
      reached = reached || radii[i] == c.maximum;
    }
    EXPECT_TRUE(reached) << c.height;
    EXPECT_EQ(*std::min_element(radii.begin() + 10, radii.end()), 60.0f) << c.height;
  }
  ped_spawn_position_search_reset();
  clear_results();
}

// Probe i of a search lies at the sweep radius in the direction
// (2.5 i + k) x 0.628 of the ring (k its counter, stepping by one a probe
// through 0..10), and takes its two legs from the usable segment nearest it
// among every sixteenth one from the probe's phase.
TEST(PedSpawnPositionSearch, EachOfTheFourProbesTakesTheNearestSegmentOfItsPhase) {
  road_grid_desc desc;
  desc.columns = desc.rows = 6;
  ped_test_city city(desc);
  ASSERT_TRUE(city.ok);
  ASSERT_GT(g_road_network->segments.count, 16u);
  clear_results();
  ped_spawn_position_search_reset();
  spawn_direction_ring_reset();
  const vector3d at(250.0f, 5.0f, 330.0f);
  uint32_t last_phase = 0;
  for (uint32_t search = 0; search < 12; ++search) {
    ped_spawn_position_request r{at, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
    ped_spawn_position_search_submit(r);
    ped_spawn_pos_search_job_type.wait();
    if (search > 0) {
      EXPECT_EQ(r.sweep_phase, (last_phase + 4) % 16) << "each probe moves the phase on by one";
    }
    last_phase = r.sweep_phase;
    const ped_spawn_search_result& got = ped_spawn_newest_result(ped_spawn_pair_fake);
    for (uint32_t i = 0; i < 4; ++i) {
      const float k = static_cast<float>((4 * search + i) % 11);
      const float angle = (2.5f * static_cast<float>(i) + k) * 0.628f;
      const float px = at.x + std::sin(angle) * r.sweep_radius, pz = at.z + std::cos(angle) * r.sweep_radius;
      const uint32_t phase = (r.sweep_phase + i + 1) % 16;
      int32_t best = -1;
      float best_d2 = 0.0f;
      for (uint32_t s = phase; s < g_road_network->segments.count; s += 16) {
        const road_segment* seg = road_network_segment(s);
        if (!sidewalk_segment_usable(seg)) continue;
        const float d2 = road_segment_distance_sq(seg, px, at.y, pz);
        if (best < 0 || d2 < best_d2) {
          best = static_cast<int32_t>(seg->index);
          best_d2 = d2;
        }
      }
      ASSERT_GE(best, 0) << "search " << search << " probe " << i;
      EXPECT_EQ(got.slots[2 * i].segment, static_cast<uint32_t>(best)) << "search " << search << " probe " << i;
      EXPECT_EQ(got.slots[2 * i + 1].segment, static_cast<uint32_t>(best)) << "search " << search << " probe " << i;
    }
  }
  clear_results();
}

// With fewer than sixteen segments the probes whose phase lies beyond the
// network's size find nothing and leave their two slots empty.
TEST(PedSpawnPositionSearch, PhasesBeyondASmallNetworkYieldNoLegs) {
  ped_test_city city;  // 2 x 2 blocks: 12 streets
  ASSERT_TRUE(city.ok);
  const uint32_t count = g_road_network->segments.count;
  ASSERT_LT(count, 16u);
  clear_results();
  ped_spawn_position_search_reset();
  bool saw_empty = false;
  for (int search = 0; search < 8; ++search) {
    ped_spawn_position_request r{{100, 5, 100}, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
    ped_spawn_position_search_submit(r);
    ped_spawn_pos_search_job_type.wait();
    const ped_spawn_search_result& got = ped_spawn_newest_result(ped_spawn_pair_fake);
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t phase = (r.sweep_phase + i + 1) % 16;
      const bool usable = phase < count && sidewalk_segment_usable(road_network_segment(phase));
      EXPECT_EQ(got.slots[2 * i].valid(), usable) << "phase " << phase;
      EXPECT_EQ(got.slots[2 * i + 1].valid(), usable) << "phase " << phase;
      if (usable) {
        EXPECT_EQ(got.slots[2 * i].segment, phase);
      }
      saw_empty = saw_empty || phase >= count;
    }
  }
  EXPECT_TRUE(saw_empty);
  clear_results();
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
std::mutex g_job_order_lock;  // jobs on workers note their runs too
template <int i>
void noting(jq_job* job) {
  {
    std::lock_guard<std::mutex> hold(g_job_order_lock);
    g_job_order.push_back(g_noted[i].name);
  }
  g_noted[i].original(job);
}

// A ped and a vendor in the lists, the impostors as at start-up, and the
// three job types noting their runs while it lives.
struct noted_frame {
  std::unique_ptr<wander_test::ped> p = std::make_unique<wander_test::ped>();
  std::unique_ptr<wander_test::ped> v = std::make_unique<wander_test::ped>("vendor");
  noted_frame() {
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
  }
  ~noted_frame() {
    for (noted_job& n : g_noted) n.type.descriptor.callback = n.original;
    fake_peds_restore_defaults();
  }
};

TEST_F(PedFrame, TheImpostorsFollowThePedAndVendorJobsByTheGameClock) {
  noted_frame noted;
  {
    world_clock half_speed;
    half_speed.dilation = 0.5f;
    scoped_game_state game({.clock = &half_speed});
    ped_frame_advance(0.2f);
  }
  // Promotions put pooled peds into play: no ped job of the frame may run
  // after them.
  EXPECT_EQ(g_job_order, (std::vector<std::string>{"ped", "vendor", "impostors"}));
  EXPECT_EQ(g_fake_peds.ready_count, 5);
  EXPECT_FLOAT_EQ(g_fake_peds.frame_timer, 0.1f) << "dt times the game clock's scale";
}

// On workers the frame first waits for the previous frame's searches: a slow
// search job still ends before the ped jobs of the next frame run.
jq_callback g_search_original = nullptr;
void slow_noted_search(jq_job* job) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  g_search_original(job);
  std::lock_guard<std::mutex> hold(g_job_order_lock);
  g_job_order.push_back("search");
}

TEST_F(PedFrame, OnWorkersThePreviousSearchesEndBeforeThePedJobsRun) {
  noted_frame noted;
  // A network for the search to scan, and its rule waived: the search goes
  // to a worker however small the city.
  ped_test_city city;
  ASSERT_TRUE(city.ok);
  jq_spread_rules_waiver on_workers;
  const bool jobs_were = jobs_enabled;
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(2);
  job_type* types[] = {&ped_spawn_pos_search_job_type, &ped_job_type, &vendor_job_type, &fake_ped_job_type};
  for (job_type* t : types) t->register_type();
  g_search_original = ped_spawn_pos_search_job_type.descriptor.callback;
  ped_spawn_pos_search_job_type.descriptor.callback = slow_noted_search;
  clear_results();
  static ped_spawn_position_request far;
  far = {{0, 5, 0}, {0, 0, 1}, 500.0f, 60.0f, ped_spawn_pair_fake, 1};
  ped_spawn_position_search_submit(far);
  ped_frame_advance(0.033f);
  for (job_type* t : types) t->unregister_type();
  jq_stop();
  jq_shutdown();
  ped_spawn_pos_search_job_type.descriptor.callback = g_search_original;
  jobs_enabled = jobs_were;
  clear_results();
  EXPECT_EQ(g_job_order, (std::vector<std::string>{"search", "ped", "vendor", "impostors"}));
}

TEST(PedSpawnQuadSearch, WithoutMarkedCellsTheAnswerIsNone) {
  ped_spawn_quad_request r{{0, 0, 0}, nullptr, 0.0f, 1};
  ped_spawn_quad_search(r);
  EXPECT_EQ(r.cell, nullptr);
  EXPECT_EQ(r.pending, 0);
}

// The answer carries the game clock's time as it was answered, also when no
// cell is found; without a world there is no clock and the time is 0.
TEST(PedSpawnQuadSearch, TheAnswerIsStampedWithTheGameClocksTime) {
  static world_clock clock;
  clock.game_time = 12.5f;
  const struct {
    const char* what;
    bool with_clock;
    float expected;
  } rows[] = {{"with a world", true, 12.5f}, {"without one", false, 0.0f}};
  for (const auto& row : rows) {
    game_state_record game = g_game_state;
    game.clock = row.with_clock ? &clock : nullptr;
    scoped_game_state in_force(game);
    ped_spawn_quad_request r{{0, 0, 0}, nullptr, -1.0f, 1};
    ped_spawn_quad_search(r);
    EXPECT_EQ(r.answer_time, row.expected) << row.what;
    EXPECT_EQ(r.pending, 0) << row.what;
  }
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
    float scale = 1.0f;  // 0.5 with the camera below height 0
  } rows[] = {
      {"every cell in the ring", {-30, 0, 5}, 1},
      {"no cell in the ring", {500, 0, 500}, 5},
      {"every cell 50.01 below", {-30, 50.01f, 5}, 5},
      {"every cell 50 below", {-30, 50.0f, 5}, 1},
      {"every cell 53 to 87 away", {-50, 0, 5}, 1},
      {"the same beyond the halved radius", {-50, 0, 5}, 5, 0.5f},
  };
  const float scale_was = ped_radius_scale();
  ped_spawn_quad_request r{{0, 0, 0}, nullptr, 0.0f, 1};
  ped_spawn_quad_search(r);
  ASSERT_NE(r.cell, nullptr);
  for (const auto& row : rows) {
    const int before = index_of(r.cell);
    r.position = row.requester;
    ped_radius_scale() = row.scale;
    ped_spawn_quad_search(r);
    ped_radius_scale() = scale_was;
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
