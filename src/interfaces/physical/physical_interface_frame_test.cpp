#include "interfaces/physical/physical_interface_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/memory/frame_scratch.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/runtime/interface_job_types.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "interfaces/physical/physical_interface_props.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

constexpr uint32_t physics_active = 0x40;

// The job queue with three workers and the type registered, or (off) the
// queue left alone and jobs switched off: a batch then runs serially. On,
// the batches go to the workers however few bodies the test makes.
struct job_queue_scope {
  job_queue_scope(job_type& t, bool on) : type(t), parallel(on), saved(jobs_enabled) {
    jq_spread_rules_waived = parallel;
    if (parallel) {
      jq_init();
      jq_set_job_capacity(256);
      jq_set_job_type_capacity(8);
      jq_set_worker_count(3);
      type.register_type();
    }
    jobs_enabled = parallel;
  }
  ~job_queue_scope() {
    jobs_enabled = saved;
    jq_spread_rules_waived = false;
    if (!parallel) return;
    type.unregister_type();
    jq_stop();
    jq_shutdown();
  }
  job_type& type;
  bool parallel;
  bool saved;
};

TEST(PhysicalJobRanges, AtMostTenAnInterfaceRangeAndTheRestLast) {
  using r = physical_job_range;
  const struct {
    uint32_t n, threads;
    std::vector<r> ranges;
  } cases[] = {
      {25, 4, {{0, 6}, {6, 12}, {12, 18}, {18, 24}, {24, 25}}},
      {100, 4, {{0, 10}, {10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 60}, {60, 70}, {70, 80}, {80, 90}, {90, 100}}},
      {3, 4, {{0, 1}, {1, 2}, {2, 3}}},
      {1, 4, {{0, 1}}},
      {0, 4, {}},
      {11, 1, {{0, 10}, {10, 11}}},
      {10, 1, {{0, 10}}},
  };
  for (const auto& c : cases) EXPECT_EQ(physical_interface_job_ranges(c.n, c.threads), c.ranges) << c.n << "/" << c.threads;
  const r wide{1234, 65535};
  EXPECT_EQ(physical_job_payload(wide), 0xFFFF04D2u);
  EXPECT_EQ(physical_job_range_of(physical_job_payload(wide)), wide);
}

// Bodies on the basic driver in one region: each frame update is the batch
// the world frame runs.
class PhysicalFrame : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    for (auto& a : actors) entity_test::remove_entity(&place, a.get());
    actors.clear();
    entity_test::world_fixture::TearDown();
  }
  physical_interface* add_body(const vector3d& at, const vector3d& v, bool in_region = true) {
    actors.push_back(std::make_unique<actor>(string_hash("body"), 0));
    actor* a = actors.back().get();
    a->flags |= physics_active;
    matrix4x4 po;
    po.set_identity();
    po_set_position(po, at);
    a->set_rel_po(po);
    if (in_region) entity_test::add_entity(&place, a);
    physical_interface* pi = create_physical_interface_on_demand(a);
    pi->set_gravity_enabled(true);
    pi->set_physics_enabled(true);
    pi->set_velocity(v);
    return pi;
  }
  test_district place;
  std::vector<std::unique_ptr<actor>> actors;
};

TEST_F(PhysicalFrame, NoInterfacesSubmitsNothing) {
  physical_interface_frame_update(0.1f);
  EXPECT_TRUE(physical_interface_last_batch().empty());
}

TEST_F(PhysicalFrame, OneFrameMovesEnabledBodiesAndKeepsTheTimersOfDisabledOnes) {
  physical_interface* falling = add_body(vector3d(0, 10, 0), vector3d(0, 0, 0));
  physical_interface* off = add_body(vector3d(5, 10, 0), vector3d(0, 0, 0));
  off->set_physics_enabled(false);
  for (physical_interface* pi : {falling, off}) {
    pi->gravity_delay = 0.25f;  // held off for this frame, counting down
    pi->timed_multiplier_timer = 0.05f;
    pi->flags |= physical_interface::flag_attached_5 | physical_interface::flag_attached_6;
    pi->linked_entity = 77;
    pi->rest_timer = 3.0f;
  }
  physical_interface_frame_update(0.1f);
  ASSERT_EQ(physical_interface_last_batch().size(), 1u);
  EXPECT_FLOAT_EQ(falling->gravity_delay, 0.15f);
  EXPECT_EQ(falling->timed_multiplier_timer, 0.0f);  // held at 0 from below
  EXPECT_FLOAT_EQ(off->gravity_delay, 0.25f);
  EXPECT_FLOAT_EQ(off->timed_multiplier_timer, 0.05f);
  for (physical_interface* pi : {falling, off}) {
    EXPECT_EQ(pi->flags & (physical_interface::flag_attached_5 | physical_interface::flag_attached_6), 0u);
    EXPECT_EQ(pi->linked_entity, 0u);
    EXPECT_EQ(pi->rest_timer, 0.0f);  // neither prop nor biped physics
  }
  // Gravity acts once the delay has run out: 0.1 s from rest falls 0.049.
  falling->gravity_delay = 0.0f;
  physical_interface_frame_update(0.1f);
  EXPECT_NEAR(po_position(*actors[0]->world_po).y, 10.0f - 0.049f, 1e-5f);
  vector3d v;
  falling->get_velocity(v);
  EXPECT_NEAR(v.y, -0.98f, 1e-5f);
  EXPECT_FLOAT_EQ(po_position(*actors[1]->world_po).y, 10.0f);
}

TEST_F(PhysicalFrame, AnActorOutsideEveryRegionWithoutAiIsNotMovedButItsTimersRun) {
  physical_interface* lost = add_body(vector3d(0, 10, 0), vector3d(3, 0, 0), false);
  lost->gravity_delay = 0.5f;
  physical_interface_frame_update(0.1f);
  EXPECT_FLOAT_EQ(po_position(*actors[0]->world_po).x, 0.0f);
  EXPECT_FLOAT_EQ(lost->gravity_delay, 0.4f);
}

TEST_F(PhysicalFrame, ArraysThatDoNotFitTheScratchComeFromTheHeapWithTheSameResult) {
  for (int i = 0; i < 30; ++i) add_body(vector3d(float(i), 10, 0), vector3d(1, 2, 0));
  frame_scratch_reset();
  physical_interface_frame_update(0.05f);
  EXPECT_TRUE(physical_interface_last_batch_in_scratch());
  const float in_scratch = po_position(*actors[7]->world_po).x;
  // A frame whose scratch is nearly used up: 30 × 12 bytes do not fit.
  frame_scratch_reset();
  ASSERT_NE(frame_scratch_alloc(frame_scratch_size - 100), nullptr);
  physical_interface_frame_update(0.05f);
  EXPECT_FALSE(physical_interface_last_batch_in_scratch());
  EXPECT_NEAR(po_position(*actors[7]->world_po).x - in_scratch, in_scratch - 7.0f, 1e-5f);
  EXPECT_GT(in_scratch, 7.0f);
  frame_scratch_reset();
}

// A ragdoll that starts or stops inside a job changes the ragdoll list from a
// worker while the world thread holds the registry lock for the batch: the
// list has its own lock, so the worker does not wait for the batch's end.
TEST_F(PhysicalFrame, TheRagdollListIsReachableFromAWorkerWhileTheBatchHoldsTheRegistry) {
  physical_interface* pi = add_body(vector3d(0, 10, 0), vector3d(0, 0, 0));
  recursive_lock_guard batch(&physical_interface_registry_lock());
  auto worker = std::async(std::launch::async, [pi] {
    physical_interface_registry_add_ragdoll(pi);
    const bool listed = physical_interface_registry()->ragdolls.size() == 1;
    physical_interface_registry_remove_ragdoll(pi);
    return listed;
  });
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the worker waits on the batch";
  EXPECT_TRUE(worker.get());
  EXPECT_TRUE(physical_interface_registry()->ragdolls.empty());
}

// The same bodies run for a number of frames, serially or as jobs on three
// workers: the transforms and velocities come out bit for bit alike.
std::vector<uint32_t> run_bodies(bool parallel) {
  job_queue_scope queue(physical_interface_job_type, parallel);
  test_district place;
  std::vector<std::unique_ptr<actor>> bodies;
  for (int i = 0; i < 57; ++i) {
    bodies.push_back(std::make_unique<actor>(string_hash("body"), 0));
    actor* a = bodies.back().get();
    a->flags |= physics_active;
    matrix4x4 po;
    po.set_identity();
    po_set_position(po, vector3d(float(i), 20.0f + 0.1f * i, -float(i)));
    a->set_rel_po(po);
    entity_test::add_entity(&place, a);
    physical_interface* pi = create_physical_interface_on_demand(a);
    pi->set_gravity_enabled(true);
    pi->set_physics_enabled(i % 7 != 0);
    pi->drag_coefficient = 0.01f * (i % 3);
    pi->set_velocity(vector3d(0.3f * i, 1.0f, -0.2f * i));
  }
  for (int f = 0; f < 12; ++f) physical_interface_frame_update(1.0f / 30.0f);
  std::vector<uint32_t> out;
  for (auto& a : bodies) {
    physical_interface* pi = find_physical_interface(a.get());
    vector3d v;
    pi->get_velocity(v);
    uint32_t words[16 + 3];
    std::memcpy(words, a->world_po, sizeof(matrix4x4));
    std::memcpy(words + 16, &v, sizeof(v));
    out.insert(out.end(), words, words + 19);
    entity_test::remove_entity(&place, a.get());
  }
  bodies.clear();
  return out;
}

TEST_F(PhysicalFrame, SerialAndParallelBatchesAreBitIdentical) {
  const std::vector<uint32_t> serial = run_bodies(false);
  const std::vector<uint32_t> parallel = run_bodies(true);
  ASSERT_EQ(serial.size(), parallel.size());
  EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * 4), 0);
}

// The standing batch runs the frame job of the interfaces it wants only (a
// hold timer counts down in each managed one), as jobs or in order alike.
TEST_F(PhysicalFrame, TheStandingBatchManagesTheInterfacesItWants) {
  for (bool parallel : {false, true}) {
    job_queue_scope queue(standing_job_type, parallel);
    std::vector<standing_interface*> sis;
    for (int i = 0; i < 12; ++i) {
      add_body(vector3d(float(i), 50, 0), vector3d(0, 0, 0), i % 3 != 0);  // every third has no region
      standing_interface* si = create_standing_interface_on_demand(actors.back().get());
      si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 1.0f, 0);
      if (i == 4) si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 0.0f, 0);
      si->set_hold_timer(1.0f);
      sis.push_back(si);
    }
    standing_interface_frame_update(0.25f);
    for (int i = 0; i < 12; ++i) {
      const bool wanted = i % 3 != 0 && i != 4;
      EXPECT_FLOAT_EQ(sis[i]->hold_timer, wanted ? 0.75f : 1.0f) << i << (parallel ? " parallel" : " serial");
    }
    for (auto& a : actors) entity_test::remove_entity(&place, a.get());
    actors.clear();
  }
}

// Balls dropped on a roof of the test city in one batch on three workers:
// their BOUNCED events come after the batch, in the order of the registry.
class PhysicalFrameOverTheCity : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_test::query_fixture::SetUp();
    event_registry_setup();
    interfaces_ai_services placed = answering_nothing<interfaces_ai_services>();
    placed.ai_core_region_state = [](const entity_base*) { return uint32_t(1); };  // placed by its AI
    interfaces_ai.install(placed);
  }
  void TearDown() override {
    balls.clear();
    interfaces_ai.reset();
    event_registry_shutdown();
    query_test::query_fixture::TearDown();
  }
  std::vector<std::unique_ptr<actor>> balls;
};

TEST_F(PhysicalFrameOverTheCity, BouncesInAParallelBatchAreRaisedInRegistryOrder) {
  static std::vector<uint32_t> order;
  order.clear();
  const city_building& b = city->building(city->centre_region(), 0);
  const float roof = b.centre[1] + b.half_extents[1];
  std::vector<uint32_t> expected;
  for (int i = 0; i < 25; ++i) {
    balls.push_back(std::make_unique<actor>(string_hash("ball"), entity_base::flag_visible));
    actor* a = balls.back().get();
    a->flags |= physics_active;
    matrix4x4 po;
    po.set_identity();
    const float x = b.centre[0] - 0.5f * b.half_extents[0] + b.half_extents[0] * float(i) / 25.0f;
    po_set_position(po, vector3d(x, roof + 0.5f, b.centre[2]));
    a->set_rel_po(po);
    physical_interface* pi = create_physical_interface_on_demand(a);
    pi->set_physics_enabled(true);
    pi->set_bouncy(true);
    pi->set_velocity(vector3d(0, -10, 0));
    add_event_callback(compute_string_hash("BOUNCED"), a->handle,
                       [](event*, uint32_t recipient, uint32_t) { order.push_back(recipient); }, 0, false);
    expected.push_back(a->handle);
  }
  {
    job_queue_scope queue(physical_interface_job_type, true);
    physical_interface_frame_update(0.1f);
  }
  EXPECT_EQ(physical_interface_last_batch().size(), 5u);  // 25 on four threads
  EXPECT_EQ(order, expected);
  EXPECT_EQ(physical_bounce_pending(), 0u);
}

}  // namespace
