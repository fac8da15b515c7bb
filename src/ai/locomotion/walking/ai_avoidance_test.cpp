#include "ai/locomotion/walking/ai_avoidance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/crowd_kit/loco_rooms.h"
#include "physics/collision/subdivision/cached_gather.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t p(const char* s) { return mash_name_hash(s); }

const vector3d F(0.0f, 0.0f, 1.0f);  // the avoider faces +z; its right is +x

// The avoider at the origin facing +z with its module; the room's floor
// top at y = 0. Its collision sphere has radius (1.8 - 0.2) / 2 = 0.8 and its
// bottom at y = 0.2, so one probe group runs at y = 0.2, at x = 0.8, 0, -0.8.
class Avoidance : public entity_test::world_fixture {
 public:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    the_entity_grid().clear();
    entity_test::g_frame = 10;
  }
  void TearDown() override {
    room.reset();
    the_entity_grid().clear();
    entity_test::world_fixture::TearDown();
  }

  void make_room(const std::vector<static_box_leaf_desc>& leaves = {}) {
    room = std::make_unique<loco_room>(leaves);
    ASSERT_TRUE(room->ok());
    loco_room_actor me;
    me.team = 1;
    self = room->add(vector3d(0, 0, 0), me);
    module = new avoidance_inode();
    module->post_unmash();
    ASSERT_EQ(self->get_ai_core()->add_inode(module), module);
  }
  // A ball of radius rho centred at c: a degenerate capsule, so the hit
  // normal is the direction from c to the hit point.
  actor* ball(const vector3d& c, float rho, uint32_t team = 2, bool prop = false) {
    loco_room_actor o;
    o.team = team;
    o.prop = prop;
    o.radius = rho;
    o.lift = 0.0f;
    o.height = 2.0f * rho;
    return room->add(vector3d(c.x, c.y - rho, c.z), o);
  }
  void set_int(const char* name, int32_t v) {
    module->params().set_int(p(name), v);
    module->set_owner(module->get_owner());  // rebinds what binding reads
  }
  // One probe pass for the request queued now (jobs are off: it runs at once).
  avoidance_request& pass(const vector3d& desired = F, bool along_desired = false) {
    avoidance_request& r = *module->get_request();
    r.submit(module, 0.1f, along_desired, desired);
    avoidance_dispatch_jobs();
    EXPECT_EQ(r.pending, 0);
    return r;
  }
  bool query(float dt = 0.1f) {
    return module->avoid(F, 10.0f, 10.0f, 0.0f, vector3d(0, 0, 10), false, false, false, 1.0f, 2.0f, dt, false);
  }

  std::unique_ptr<loco_room> room;
  actor* self = nullptr;
  avoidance_inode* module = nullptr;
};

bool near(const vector3d& a, const vector3d& b, float eps = 1e-4f) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
::testing::AssertionResult same(const vector3d& a, const vector3d& b) {
  if (near(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}
const vector3d zero(0, 0, 0);
const float h45 = std::sqrt(0.5f);

TEST_F(Avoidance, AWallAheadIsReadTheFrameAfterTheRequestAndTheSteerIsHeldThenRenewed) {
  // A wall across the way, its centre to the right: the steer bends left.
  make_room({loco_room::box(vector3d(-3, 0, 1.5f), vector3d(5, 3, 2.0f))});

  EXPECT_FALSE(query()) << "frame N only queues the request";
  EXPECT_EQ(avoidance_pending_count(), 1u);
  EXPECT_NE(module->flags & avoidance_inode::flag_awaiting_job, 0u);
  EXPECT_FALSE(query()) << "a second query in the frame refreshes the request";
  EXPECT_EQ(avoidance_pending_count(), 1u) << "queued once";
  avoidance_dispatch_jobs();  // the world frame's step, jobs off: the pass runs now
  EXPECT_EQ(avoidance_pending_count(), 0u);
  EXPECT_EQ(module->get_request()->pending, 0);

  entity_test::g_frame = 11;
  ASSERT_TRUE(query()) << "frame N + 1 reads them";
  const vector3d bent(-h45, 0, h45);
  EXPECT_TRUE(same(module->previous_steer, bent));
  // Blended from the zero smoothed steer by "avoid_lerp_t" 0.25.
  EXPECT_TRUE(same(module->steer, vector3d_scale(bent, 0.25f)));
  EXPECT_TRUE(same(module->smoothed_steer, module->steer));

  // Held for "avoid_delta" (0.3 s) without another request.
  entity_test::g_frame = 12;
  EXPECT_TRUE(query(0.1f));
  EXPECT_TRUE(query(0.1f));
  EXPECT_EQ(avoidance_pending_count(), 0u);
  EXPECT_TRUE(same(module->steer, vector3d_scale(bent, 0.25f)));
  // Then renewed: the old results are stale, so a new request is queued.
  EXPECT_FALSE(query(0.2f));
  EXPECT_EQ(avoidance_pending_count(), 1u);
  avoidance_dispatch_jobs();
}

TEST_F(Avoidance, TheQueryGivesUpWithoutQueueing) {
  make_room();
  struct {
    const char* what;
    void (*set)(Avoidance&);
    bool near_goal;
  } cases[] = {
      {"avoidance off", [](Avoidance& t) { t.module->set_avoidance_off(true); }, false},
      {"the hero", [](Avoidance& t) { t.self->flags2 |= entity_base::flags2_hero; }, false},
      {"no collision geometry", [](Avoidance& t) { t.self->colgeom = nullptr; }, false},
      {"goal nearer than the lookahead", [](Avoidance&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collision_geometry* g = self->colgeom;
    c.set(*this);
    const float distance = c.near_goal ? 1.9f : 10.0f;
    EXPECT_FALSE(module->avoid(F, distance, distance, 0, zero, false, false, false, 1, 2, 0.1f, false));
    EXPECT_EQ(avoidance_pending_count(), 0u);
    module->set_avoidance_off(false);
    self->flags2 &= ~entity_base::flags2_hero;
    self->colgeom = g;
  }
}

TEST_F(Avoidance, GroupsStandEvenlyOverTheBodyAndTheirCountIsClamped) {
  make_room();
  const float bottom = 0.2f, top = 1.8f;  // P.y -/+ r
  struct {
    int32_t groups;
    int32_t used;
    std::vector<float> heights;
  } cases[] = {
      {1, 1, {bottom}},
      {2, 2, {bottom, top}},
      {3, 3, {bottom, 1.0f, top}},
      {9, 4, {bottom, bottom + 1.6f / 3, bottom + 3.2f / 3, top}},
      {-2, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    set_int("num_lookahead_groups", c.groups);
    avoidance_request& r = pass();
    EXPECT_EQ(r.group_count, c.used);
    for (int32_t g = 0; g < c.used; ++g) {
      for (int k = 0; k < 3; ++k) {
        const line_info& line = *r.lines[g * 3 + k];
        EXPECT_NEAR(line.start.y, c.heights[g], 1e-4f);
        EXPECT_NEAR(line.start.x, 0.8f - 0.8f * k, 1e-4f) << "right edge, centre, left edge";
        EXPECT_NEAR(line.end.z - line.start.z, 2.0f, 1e-4f) << "lookahead_dist";
      }
    }
  }
}

TEST_F(Avoidance, ProbingAlongTheDesiredMoveUsesTheRightVectorOfThatMove) {
  make_room();
  const vector3d D(0.6f, 0.0f, 0.8f);
  avoidance_request& r = pass(D, true);
  EXPECT_TRUE(same(r.forward, D));
  EXPECT_TRUE(same(r.right, vector3d(0.8f, 0.0f, -0.6f))) << "R = (D.z, -D.y, -D.x)";
  // The right edge line starts r along R from the centre, at the bottom.
  EXPECT_TRUE(same(r.lines[0]->start, vector3d(0.8f * 0.8f, 0.2f, -0.6f * 0.8f)));
  EXPECT_TRUE(same(r.lines[0]->end, vector3d_add_scaled(r.lines[0]->start, D, 2.0f)));
}

TEST_F(Avoidance, SurfacesAsSteepAsSevenTenthsAreWalkedOver) {
  // A ball head-on whose surface meets the centre line at a chosen slope: a
  // blocking hit straight ahead gives F itself (no turn), an ignored one
  // nothing.
  struct {
    float normal_y;
    bool avoided;
  } cases[] = {{0.71f, false}, {0.701f, false}, {0.699f, true}, {0.0f, true}};
  // (A slope of exactly 0.7 is avoided too, but the hit point's rounding
  // puts a ball's normal either side of it: the table stays a hair away.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normal_y);
    make_room();
    const float rho = 0.3f;
    ball(vector3d(0, 0.2f - c.normal_y * rho, 1.0f), rho);
    avoidance_request& r = pass();
    EXPECT_TRUE(same(r.group_results[0], c.avoided ? F : zero));
    room.reset();
  }
}

TEST_F(Avoidance, PropsTeammatesAndMarkedLeavesArePassedUnlessAsked) {
  struct {
    const char* what;
    uint32_t team;
    bool prop;
    const char* param;
    int32_t value;
    bool avoided;
  } cases[] = {
      {"a stranger", 2, false, nullptr, 0, true},
      {"a prop", 20, true, nullptr, 0, false},
      {"a prop with avoid_props", 20, true, "avoid_props", 1, true},
      {"a teammate", 1, false, nullptr, 0, false},
      {"a teammate without ignore_teammates", 1, false, "ignore_teammates", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_room();
    ball(vector3d(0.2f, 0.2f, 1.0f), 0.3f, c.team, c.prop);
    if (c.param != nullptr) set_int(c.param, c.value);
    avoidance_request& r = pass();
    EXPECT_EQ(!near(r.group_results[0], zero), c.avoided);
    room.reset();
  }
  // A leaf marked against avoidance (flag 0x200) is no obstacle.
  make_room({loco_room::box(vector3d(-3, 0, 1.5f), vector3d(5, 3, 2.0f), 0x200)});
  EXPECT_TRUE(same(pass().group_results[0], zero));
}

TEST_F(Avoidance, ObstaclesOnBothSidesGiveTheFacingOrItsReverse) {
  make_room();
  // Balls at x = +/-0.9 meet the edge lines (x = +/-0.8) and miss the centre.
  ball(vector3d(0.9f, 0.2f, 1.0f), 0.3f);
  ball(vector3d(-0.9f, 0.2f, 1.0f), 0.3f);
  EXPECT_TRUE(same(pass(F).group_results[0], F));
  EXPECT_TRUE(same(pass(vector3d(0.6f, 0, -0.8f)).group_results[0], vector3d(-0.0f, 0.0f, -1.0f)))
      << "a desired move behind the facing turns round";
}

TEST_F(Avoidance, OneSidedObstacleBendsFortyFiveDegreesAway) {
  make_room();
  ball(vector3d(0.9f, 0.2f, 1.0f), 0.3f);  // on the right
  EXPECT_TRUE(same(pass().group_results[0], vector3d(-h45, 0, h45)));
}

TEST_F(Avoidance, ThePassAnswersAsTheWholeGatheredSetWould) {
  // A cluttered room: the pass tests each bundle of lines against only the
  // candidates near it; the answers must be those of the whole gather.
  make_room({loco_room::box(vector3d(-3, 0, 1.7f), vector3d(-0.3f, 3, 2.0f)),
             loco_room::box(vector3d(0.5f, 1.0f, 1.2f), vector3d(3, 1.3f, 1.5f))});
  const vector3d balls[] = {{0.9f, 0.2f, 1.0f}, {-0.5f, 1.2f, 1.4f}, {0.2f, 1.8f, 0.8f}, {3.0f, 1.0f, 3.0f},
                            {-2.5f, 0.5f, -1.0f}};
  for (const vector3d& b : balls) ball(b, 0.3f);
  set_int("num_lookahead_groups", 4);
  for (const vector3d& D : {F, vector3d(h45, 0, h45), vector3d(-0.6f, 0, -0.8f)}) {
    avoidance_request& r = pass(D);
    const avoidance_filter_t filter(self, module);
    cached_gather whole;
    whole.fill(vector3d_add_scaled(r.position, F, 1.0f), 6.0f, &filter, avoidance_sphere_static_filter());
    int bent = 0;
    for (int g = 0; g < 4; ++g) {
      const vector3d expected =
          avoidance_probe_lines(r, &r.lines[g * 3], &filter, avoidance_segment_static_filter(), F, D, whole);
      EXPECT_TRUE(same(r.group_results[g], expected)) << g;
      bent += near(expected, zero) ? 0 : 1;
    }
    EXPECT_GT(bent, 0) << "the room is in the way";
  }
}

TEST_F(Avoidance, TheFirstNonZeroGroupInGroupOrderIsTheResult) {
  avoidance_request r;
  r.group_count = 3;
  r.group_results[1] = vector3d(1, 0, 0);
  r.group_results[2] = vector3d(0, 0, 1);
  r.group_results[3] = vector3d(0, 1, 0);  // beyond the count
  r.predicted_result = vector3d(0, 0, -1);
  vector3d group = zero, predicted = zero;
  ASSERT_TRUE(r.get_results(group, predicted));
  EXPECT_TRUE(same(group, vector3d(1, 0, 0)));
  EXPECT_TRUE(same(predicted, vector3d(0, 0, -1)));
  r.reset_results();
  EXPECT_FALSE(r.get_results(group, predicted));
}

TEST_F(Avoidance, StuckMeansLongerNearOnePointThanOneUnitTakesAtTheGotoSpeed) {
  make_room();
  EXPECT_FALSE(module->is_stuck(100.0f)) << "standing still, no layer: speed 0 is never stuck";
  auto* layer = new biped_layer_inode();
  ASSERT_EQ(self->get_ai_core()->add_inode(layer), layer);
  layer->set_goto_speed(2.0f);  // 1 / speed = 0.5 s
  module->stuck_timer = 0.0f;
  EXPECT_FALSE(module->is_stuck(0.3f));
  EXPECT_TRUE(module->is_stuck(0.3f));
  loco_room::move(self, vector3d(0, 0, 1.5f));
  EXPECT_FALSE(module->is_stuck(0.3f)) << "moved more than 1: timer restarts";
  EXPECT_EQ(module->stuck_timer, 0.0f);
}

TEST_F(Avoidance, TheRequestRunsAsAJobAfterDispatchAndTheNextTickWaitsForIt) {
  make_room({loco_room::box(vector3d(-3, 0, 1.5f), vector3d(5, 3, 2.0f))});
  const bool saved = jobs_enabled;
  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(0);  // jobs run only inside a wait
  ai_avoidance_job_type.register_type();
  jobs_enabled = true;

  EXPECT_FALSE(query());
  avoidance_request& r = *module->get_request();
  ai_avoidance_frame_advance();  // the world frame's step: the job queued
  EXPECT_EQ(r.pending, 1) << "queued as a job, not yet run";
  EXPECT_EQ(avoidance_pending_count(), 0u);
  entity_test::g_frame = 11;
  EXPECT_FALSE(query()) << "not read before the wait";
  ai_avoidance_wait_jobs_once(0, 0);  // the tick's wait
  EXPECT_EQ(r.pending, 0);
  EXPECT_TRUE(same(r.group_results[0], vector3d(-h45, 0, h45)));

  ai_avoidance_job_type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = saved;
}

TEST_F(Avoidance, AModuleGoingAwayTakesItsPendingRequestOffTheList) {
  auto* m = new avoidance_inode();
  m->post_unmash();
  m->get_request()->submit(m, 0.1f, false, F);
  EXPECT_EQ(avoidance_pending_count(), 1u);
  delete m;
  EXPECT_EQ(avoidance_pending_count(), 0u);
  avoidance_dispatch_jobs();  // nothing left to run on freed memory
}

TEST_F(Avoidance, EveryNavigationRequestSaysWhetherItsWalkAvoids) {
  make_room();
  ai_core* core = self->get_ai_core();
  auto* layer = new biped_layer_inode();
  ASSERT_EQ(core->add_inode(layer), layer);
  core->locomotion_layer = layer;
  for (bool off : {true, false, true}) {
    core->navigate_to(vector3d(0, 0, 10), 2.0f, 1.0f, false, false, false, off);
    EXPECT_EQ((module->flags & avoidance_inode::flag_off) != 0, off);
  }
  core->locomotion_layer = nullptr;
}

}  // namespace
