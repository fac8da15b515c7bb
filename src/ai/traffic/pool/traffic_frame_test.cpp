#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_pool_test_support.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/spawn/traffic_spawn.h"
#include "ai/traffic/vehicle_lod_job_type.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

// A 2 x 2 block grid: lanes with successors through signalled crossings.
class TrafficGrid : public traffic_test::pool_test {
 protected:
  void SetUp() override {
    pool_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {250, 10, 250}}};
    road_grid_desc grid;
    ASSERT_TRUE(load_and_build(road_grid(grid)));
    // Every crossing shows green: these tests drive records through them.
    ai_world_services green_lights = ai_world();
    green_lights.lane_signal_state = [](int32_t, bool) { return 0; };
    green_lights.signal_state_for_vehicle = [](const void*, uint32_t, bool) { return 0; };
    green.emplace(ai_world, green_lights);
  }
  void TearDown() override {
    green.reset();
    pool_test::TearDown();
  }
  std::optional<scoped_install<ai_world_services>> green;

  lane_link_list successors(uint32_t lane) {
    lane_link_list out{};
    lane_neighbours(static_cast<int32_t>(lane), 1, out, false, true, false, false, false);
    return out;
  }
  // A lane with a turning and a straight successor.
  bool find_fork(uint32_t* lane, uint32_t* turning, uint32_t* straight) {
    for (uint32_t l = 0; l < g_traffic_lane_count; ++l) {
      const lane_link_list s = successors(l);
      int32_t t = -1, st = -1;
      for (uint32_t k = 0; k < s.count; ++k) {
        if (lanes_turn(static_cast<int32_t>(l), static_cast<int32_t>(s.lanes[k]))) t = static_cast<int32_t>(s.lanes[k]);
        else st = static_cast<int32_t>(s.lanes[k]);
      }
      if (t >= 0 && st >= 0) {
        *lane = l;
        *turning = static_cast<uint32_t>(t);
        *straight = static_cast<uint32_t>(st);
        return true;
      }
    }
    return false;
  }
  // Every successor of the lane over capacity but the one given, which
  // holds `count` vehicles.
  void load_successors(uint32_t lane, uint32_t open, int16_t count) {
    const lane_link_list s = successors(lane);
    for (uint32_t k = 0; k < s.count; ++k) {
      traffic_lane& l = g_traffic_lanes[s.lanes[k]];
      l.vehicle_count = s.lanes[k] == open ? count : static_cast<int16_t>(l.capacity + 1);
    }
  }
  void clear_loads() {
    for (uint32_t l = 0; l < g_traffic_lane_count; ++l) g_traffic_lanes[l].vehicle_count = 0;
  }
};

TEST_F(TrafficGrid, TheNextLaneIsChosenByLoadAgainstTheDensity) {
  uint32_t lane, turning, straight;
  ASSERT_TRUE(find_fork(&lane, &turning, &straight));
  traffic_vehicle* r = place(lane, 5.0f);
  const int16_t own = g_traffic_lanes[lane].vehicle_count;
  g_traffic.density = 0.125f;  // allowance 1.0
  // A lane holding exactly its capacity is still taken (load 1 is not
  // above the allowance); the others are over.
  load_successors(lane, straight, static_cast<int16_t>(g_traffic_lanes[straight].capacity));
  traffic_choose_next_lane(m(), r);
  EXPECT_EQ(r->next_lane, static_cast<int32_t>(straight));
  EXPECT_EQ(r->flags & traffic_flag_next_turns, 0u);
  // One vehicle more and no lane is within the allowance.
  load_successors(lane, straight, static_cast<int16_t>(g_traffic_lanes[straight].capacity + 1));
  traffic_choose_next_lane(m(), r);
  EXPECT_EQ(r->next_lane, -1);
  // At density 0 only an empty lane will do; the turn sets flag 0x2, and
  // the next choice moves it to 0x100.
  g_traffic.density = 0.0f;
  load_successors(lane, turning, 0);
  traffic_choose_next_lane(m(), r);
  EXPECT_EQ(r->next_lane, static_cast<int32_t>(turning));
  EXPECT_NE(r->flags & traffic_flag_next_turns, 0u);
  load_successors(lane, straight, 0);
  traffic_choose_next_lane(m(), r);
  EXPECT_EQ(r->next_lane, static_cast<int32_t>(straight));
  EXPECT_EQ(r->flags & traffic_flag_next_turns, 0u);
  EXPECT_NE(r->flags & traffic_flag_entered_turning, 0u);
  clear_loads();
  g_traffic_lanes[lane].vehicle_count = own;
}

TEST_F(TrafficGrid, ALaneChangeDrivesTheTurnCurveInTenPiecesAtMost) {
  uint32_t lane, turning, straight;
  ASSERT_TRUE(find_fork(&lane, &turning, &straight));
  const float length = vector3d_distance(g_traffic_lanes[lane].start, g_traffic_lanes[lane].end);
  traffic_vehicle* r = place(lane, length - 6.0f, 8.0f);
  r->next_lane = static_cast<int32_t>(turning);
  r->flags |= traffic_flag_next_turns;
  g_traffic.time_step = 0.05f;
  bool curved = false;
  int32_t most_step = 0;
  for (int k = 0; k < 400 && !(curved && r->drive_mode == 0); ++k) {
    update_vehicle_pool(m());
    if (r->drive_mode == 1) curved = true;
    most_step = std::max(most_step, r->curve_step);
    ASSERT_LE(r->curve_step, 10);
  }
  ASSERT_TRUE(curved);
  EXPECT_EQ(r->drive_mode, 0);
  EXPECT_EQ(r->lane, static_cast<int32_t>(turning));
  EXPECT_EQ(r->previous_lane, static_cast<int32_t>(lane));
  EXPECT_EQ(m().first_on_lane(static_cast<int32_t>(turning)), r);
  EXPECT_EQ(r->occupancy_entry, nullptr) << "off the curve, out of the junction";
  EXPECT_GT(most_step, 0);
}

TEST_F(TrafficGrid, AFullLaneChangeBufferLeavesTheRecordStandingToTryAgain) {
  uint32_t lane, turning, straight;
  ASSERT_TRUE(find_fork(&lane, &turning, &straight));
  const float length = vector3d_distance(g_traffic_lanes[lane].start, g_traffic_lanes[lane].end);
  traffic_vehicle* r = place(lane, length - 2.0f, 8.0f);
  r->next_lane = static_cast<int32_t>(straight);
  static traffic_lane_change_buffer buffer;
  buffer.count = traffic_lane_change_capacity;
  traffic_simulate_vehicles(m(), buffer, 0.01f);
  EXPECT_EQ(buffer.count, traffic_lane_change_capacity);
  EXPECT_EQ(r->target_speed, 0.0f);
  buffer.count = 0;
  traffic_simulate_vehicles(m(), buffer, 0.01f);
  ASSERT_EQ(buffer.count, 1u);
  EXPECT_EQ(buffer.records[0], r);
}

int32_t signal_answer = 0;
int32_t signal_from_test(const void*, uint32_t, bool) { return signal_answer; }

TEST_F(TrafficGrid, TheJunctionQueueLetsOneThroughWhenNoOtherApproachHasGo) {
  // Two lanes leading into one lane: the queued record's and another.
  uint32_t target = 0, from_a = 0, from_b = 0;
  bool found = false;
  for (uint32_t t = 0; t < g_traffic_lane_count && !found; ++t) {
    lane_link_list in{};
    lane_neighbours(static_cast<int32_t>(t), 0, in, false, true, false, false, false);
    if (in.count >= 2) {
      target = t;
      from_a = in.lanes[0];
      from_b = in.lanes[1];
      found = true;
    }
  }
  ASSERT_TRUE(found);
  traffic_vehicle* q = place(from_a, 20.0f);
  traffic_vehicle* other = place(from_b, 20.0f);
  q->next_lane = other->next_lane = static_cast<int32_t>(target);
  scoped_install<ai_world_services> signals(ai_world, [] {
    ai_world_services s = ai_world();
    s.signal_state_for_vehicle = signal_from_test;
    return s;
  }());

  // A stale handle ahead of it is dropped; the other approach has go.
  q->flags |= traffic_flag_waiting;
  g_traffic_junction_queue.push_back(0x7ffff000u | 5u);
  g_traffic_junction_queue.push_back(q->handle);
  signal_answer = 0;
  traffic_junction_queue_step(m());
  EXPECT_TRUE(g_traffic_junction_queue.empty());
  EXPECT_EQ(q->flags & traffic_flag_waiting, 0u);
  EXPECT_EQ(q->flags & traffic_flag_granted, 0u);
  // Queued again while the other approach is red: let through.
  q->flags |= traffic_flag_waiting;
  g_traffic_junction_queue.push_back(q->handle);
  signal_answer = 2;
  traffic_junction_queue_step(m());
  EXPECT_NE(q->flags & traffic_flag_granted, 0u);
  // A record no longer waiting is passed over.
  q->flags &= ~traffic_flag_granted;
  g_traffic_junction_queue.push_back(q->handle);
  traffic_junction_queue_step(m());
  EXPECT_EQ(q->flags & traffic_flag_granted, 0u);
}

int32_t lane_light = 0;
int32_t lane_light_from_test(int32_t, bool) { return lane_light; }

TEST_F(TrafficGrid, EnteringTheNextLaneWaitsOnTheLightUnlessTheTurnIsGranted) {
  uint32_t lane, turning, straight;
  ASSERT_TRUE(find_fork(&lane, &turning, &straight));
  traffic_vehicle* r = place(lane, 20.0f);
  r->next_lane = static_cast<int32_t>(straight);
  r->flags &= ~(traffic_flag_next_turns | traffic_flag_waiting | traffic_flag_granted);
  scoped_install<ai_world_services> light(ai_world, [] {
    ai_world_services s = ai_world();
    s.lane_signal_state = lane_light_from_test;
    return s;
  }());
  const uint32_t stops = traffic_pool_tally_get().signal_stops;
  lane_light = 0;
  EXPECT_TRUE(traffic_may_enter_next_lane(m(), r));
  ASSERT_NE(r->occupancy_entry, nullptr);
  EXPECT_EQ(r->occupancy_entry->key,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lane_end_intersection(r->next_lane, 0))));
  EXPECT_EQ(traffic_pool_tally_get().signal_stops, stops);
  // Caution: it waits, once, and the wait is one stop however long it lasts.
  lane_light = 1;
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  EXPECT_NE(r->flags & traffic_flag_waiting, 0u);
  const size_t queued = g_traffic_junction_queue.size();
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  EXPECT_EQ(g_traffic_junction_queue.size(), queued);
  EXPECT_EQ(traffic_pool_tally_get().signal_stops, stops + 1);
  // A granted turn goes on red too, and the grant is used up.
  r->flags |= traffic_flag_next_turns | traffic_flag_granted;
  lane_light = 2;
  EXPECT_TRUE(traffic_may_enter_next_lane(m(), r));
  EXPECT_EQ(r->flags & (traffic_flag_waiting | traffic_flag_granted), 0u);
  // Red at the next approach after it went: a stop of its own.
  r->flags &= ~traffic_flag_next_turns;
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  EXPECT_EQ(traffic_pool_tally_get().signal_stops, stops + 2);
  r->flags &= ~traffic_flag_waiting;
  // A blocked junction or a spectacle on the lane keeps it out, and is no
  // stop at a light.
  lane_light = 0;
  r->occupancy_entry->blocked = 1;
  r->flags |= traffic_flag_granted;
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  EXPECT_EQ(r->flags & traffic_flag_granted, 0u);
  EXPECT_EQ(traffic_pool_tally_get().signal_stops, stops + 2);
  r->occupancy_entry->blocked = 0;
  g_traffic_lanes[straight].spectacle_weight = 1;
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  g_traffic_lanes[straight].spectacle_weight = 0;
  // No next lane and every way on taken: it looks again, finds none and
  // stays out.
  load_successors(lane, straight, 1);
  r->next_lane = -1;
  EXPECT_FALSE(traffic_may_enter_next_lane(m(), r));
  EXPECT_EQ(r->next_lane, -1);
  clear_loads();
  g_traffic_junction_queue.clear();
}

TEST_F(TrafficGrid, RecordSetUpAsksForALightEntityOnlyWhenNear) {
  traffic_vehicle* far = traffic_take_record(m());
  matrix4x4 t;
  t.set_identity();
  traffic_vehicle_init(far, t, 0, nullptr, 5);
  EXPECT_TRUE(g_traffic_acquire_queue.empty());
  EXPECT_EQ(far->handle, 0u);
  EXPECT_GE(far->speed, 8.0f);
  EXPECT_LE(far->speed, 10.0f);
  EXPECT_EQ(far->speed, far->target_speed);
  EXPECT_EQ(far->next_lane, -1);
  traffic_vehicle* near = traffic_take_record(m());
  traffic_vehicle_init(near, t, 0, nullptr, 6);
  ASSERT_EQ(g_traffic_acquire_queue.size(), 1u);
  EXPECT_NE(near->handle, 0u);
  EXPECT_EQ(g_traffic_acquire_queue[0].handle, near->handle);
  EXPECT_EQ(m().handles.resolve(near->handle), near);
  traffic_free_record(m(), far);
  traffic_free_record(m(), near);
  EXPECT_EQ(m().handles.resolve(g_traffic_acquire_queue[0].handle), nullptr);
}

TEST_F(TrafficGrid, TheLaneListKeepsEachLanesRecordsTogether) {
  traffic_vehicle* a = place(0, 40.0f);
  traffic_vehicle* b = place(1, 40.0f);
  traffic_vehicle* c = place(0, 10.0f);  // before a, as lane 0's new first
  EXPECT_EQ(m().head, c);
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(g_traffic_lanes[0].vehicle_count, 2);
  EXPECT_EQ(traffic_unlink_record(m(), c), a);
  EXPECT_EQ(m().first_on_lane(0), a);
  EXPECT_EQ(traffic_unlink_record(m(), a), b);
  EXPECT_EQ(m().first_on_lane(0), nullptr);
  EXPECT_EQ(g_traffic_lanes[0].vehicle_count, 0);
  EXPECT_EQ(m().count, 1);
  // Unlinked already, it answers the list's head.
  EXPECT_EQ(traffic_unlink_record(m(), a), b);
  traffic_link_record(m(), a);
  traffic_link_record(m(), c);
}

TEST_F(TrafficGrid, ClearingARadiusMeasuresRecordsInThreeDimensions) {
  traffic_vehicle* low = place(0, 10.0f);
  traffic_vehicle* high = place(1, 10.0f);
  high->transform.m[3][1] = 50.0f;
  const vector3d centre = position(low);
  traffic_clear_radius(centre, 20.0f);
  EXPECT_FALSE(m().is_in_use(m().index_of(low)));
  EXPECT_TRUE(m().is_in_use(m().index_of(high)));
}

TEST_F(TrafficGrid, TheTrafficClockWrapsAtAThousandSeconds) {
  traffic_vehicle* r = place(0, 10.0f, 0.0f);
  m().set_resting(m().index_of(r), true);
  r->rest_mark = 600.0f;
  g_traffic.clock = 999.95f;
  g_traffic.time_step = 0.1f;
  update_vehicle_pool(m());
  EXPECT_EQ(g_traffic.clock, 0.0f);
  EXPECT_EQ(r->rest_mark, 0.0f);
}

TEST_F(TrafficGrid, WithoutARoadNetworkTheFrameDoesNothing) {
  release_traffic_lanes();
  unload_road_network();
  const uint32_t frames = traffic_pool_tally_get().frames;
  g_traffic.clock = 5.0f;
  traffic_frame_advance(0.1f);
  EXPECT_EQ(traffic_pool_tally_get().frames, frames);
  EXPECT_EQ(g_traffic.clock, 5.0f);
  EXPECT_EQ(m().count, 0);
}

void take_the_traffic_lock(traffic_vehicle*) {
  traffic_lock_enter();
  traffic_lock_leave();
}

// The main thread holds the traffic lock while it waits for the pool job;
// a job that took it would wait for itself.
TEST_F(TrafficGrid, ThePoolJobMustNotTakeTheTrafficLock) {
  traffic_vehicle* r = place(0, 10.0f);
  m().set_resting(m().index_of(r), true);
  m().clear_mode = 1;  // a resting record gets its density check
  scoped_install<ai_world_services> hook(ai_world, [] {
    ai_world_services s = ai_world();
    s.density_check = take_the_traffic_lock;
    return s;
  }());
  EXPECT_FALSE(traffic_in_pool_job());
#ifdef NDEBUG
  debug_capture capture;
  traffic_pool_job(nullptr);
  EXPECT_TRUE(capture.contains("must not take the traffic lock")) << capture.text();
#else
  EXPECT_DEATH(traffic_pool_job(nullptr), "traffic lock");
#endif
  EXPECT_FALSE(traffic_in_pool_job());
  // Outside the job the same call is the frame's own, and says nothing.
  debug_capture quiet;
  take_the_traffic_lock(r);
  EXPECT_FALSE(quiet.contains("traffic lock"));
}

// The grid's region is loaded and the camera stands 300 m off it, so the
// lanes lie in the spawn ring.
struct spawn_ring_view {
  spawn_ring_view() {
    camera.set_identity();
    camera.m[3][0] = 100.0f;
    camera.m[3][2] = -300.0f;
    active_region_take(0, vector3d(-50, -10, -50), vector3d(250, 10, 250));
    ai_world_services q = ai_world();
    q.camera_transform = [] { return static_cast<const matrix4x4*>(&camera); };
    view.emplace(ai_world, q);
  }
  ~spawn_ring_view() {
    view.reset();
    active_region_release(0);
    traffic_spawn_reset();
  }
  static inline matrix4x4 camera;
  std::optional<scoped_install<ai_world_services>> view;
};

// The pool job draws from a random state of its own: it moves the records
// the same on any thread, and leaves the running thread's state as it was.
TEST_F(TrafficGrid, ThePoolJobMovesTheSameOnAnyThread) {
  const auto run = [this](bool on_other_thread) {
    reset();
    for (uint32_t l = 0; l < g_traffic_lane_count && l < 24; ++l) place(l, 1.0f, 9.0f);
    g_traffic.time_step = 1.0f / 30.0f;
    for (int k = 0; k < 200; ++k) {
      if (on_other_thread) std::thread([] { traffic_pool_job(nullptr); }).join();
      else traffic_pool_job(nullptr);
    }
    std::vector<std::tuple<uint32_t, int32_t, float, float>> out;
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next)
      out.emplace_back(m().index_of(r), r->lane, r->transform.m[3][0], r->transform.m[3][2]);
    return out;
  };
  const auto here = run(false);
  srand(5);
  traffic_pool_job(nullptr);
  const int after_job = rand();
  srand(5);
  EXPECT_EQ(after_job, rand());
  const auto there = run(true);
  EXPECT_EQ(here, there);
  EXPECT_GT(traffic_pool_tally_get().lane_changes, 0u);
}

// Jobs off, the same seed: the run replays exactly.
std::vector<std::tuple<uint32_t, int32_t, float, float>> run_frames(traffic_manager& m, int frames) {
  for (int k = 0; k < frames; ++k) traffic_frame_advance(1.0f / 30.0f);
  std::vector<std::tuple<uint32_t, int32_t, float, float>> out;
  for (traffic_vehicle* r = m.head; r != nullptr; r = r->next)
    out.emplace_back(m.index_of(r), r->lane, r->transform.m[3][0], r->transform.m[3][2]);
  return out;
}

TEST_F(TrafficGrid, SixHundredFramesReplayIdentically) {
  spawn_ring_view ring;
  const auto first = run_frames(m(), 600);
  reset();
  traffic_spawn_reset();
  const auto second = run_frames(m(), 600);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  // The lane counts agree with the records on them.
  for (uint32_t l = 0; l < g_traffic_lane_count; ++l) {
    int16_t n = 0;
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) n += r->lane == static_cast<int32_t>(l);
    EXPECT_EQ(g_traffic_lanes[l].vehicle_count, n) << "lane " << l;
  }
}

// With jobs on, the pool's job runs on a worker while the frame's thread
// waits: the draws differ per thread, so only the invariants hold: every
// record stands on a lane of the table at a finite place, the lanes count
// their records, and the records drive.
TEST_F(TrafficGrid, SixHundredFramesOnAWorkerKeepTheLanesAndRecordsWhole) {
  spawn_ring_view ring;
  const bool jobs_were = jobs_enabled;
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(2);
  vehicle_lod_job_type.register_type();
  float driven = 0.0f;
  for (int k = 0; k < 600; ++k) {
    traffic_frame_advance(1.0f / 30.0f);
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) driven += r->speed / 30.0f;
  }
  vehicle_lod_job_type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = jobs_were;
  uint32_t records = 0;
  for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) {
    ++records;
    ASSERT_GE(r->lane, 0);
    ASSERT_LT(static_cast<uint32_t>(r->lane), g_traffic_lane_count);
    ASSERT_TRUE(std::isfinite(r->transform.m[3][0]) && std::isfinite(r->transform.m[3][2]));
  }
  EXPECT_GT(records, 0u);
  EXPECT_GT(driven, 100.0f);
  for (uint32_t l = 0; l < g_traffic_lane_count; ++l) {
    int16_t n = 0;
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) n += r->lane == static_cast<int32_t>(l);
    EXPECT_EQ(g_traffic_lanes[l].vehicle_count, n) << "lane " << l;
  }
}

}  // namespace
