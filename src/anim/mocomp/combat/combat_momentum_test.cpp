// The momentum attack: where its target comes from, the speed that arrives
// at MOVE_END, the movement window, the point it never passes, the obstacle
// stop, the turn and tilt of the rotate window, the tracking limits and the
// sync pair, each over the rig's stand-in animation and signals.
#include "anim/mocomp/combat/combat_momentum.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "anim/mocomp/combat/combat_test_support.h"
#include "anim/mocomp/mocomp_math.h"

namespace mocomp_test {
namespace {

using als::momentum_combat_move_and_face;

constexpr float dt = 1.0f / 30.0f;
constexpr float deg = 0.01745329301f;

// Another actor: its entity at a position, its controller and a logic system
// whose current compensator is of a given class (or none).
struct other_actor {
  explicit other_actor(const vector3d& at) : a(new actor(string_hash("other_actor"), 0)) {
    handle.create(a, nullptr, 0);
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), at);
    a->set_rel_po(m);
    holder.object = system.get();
    a->ensure_extension()->als = &holder;
  }
  ~other_actor() {
    run(0);
    system.reset();
    a->extension->als = nullptr;
    handle.release();
    delete a;
  }
  // The logic system's current compensator becomes one of the class (none for 0).
  void run(uint32_t class_hash) {
    if (system->mocomp) system->mocomp->~motion_compensator();
    system->mocomp = class_hash ? als::construct_motion_compensator(class_hash, buffer, sizeof buffer) : nullptr;
  }
  actor* a;
  animation_controller_handle handle{nullptr};
  std::unique_ptr<als::animation_logic_system> system = std::make_unique<als::animation_logic_system>(a);
  als_holder holder{};
  alignas(16) unsigned char buffer[als::motion_compensator_buffer_size];
};

class momentum_test : public combat_rig {
 protected:
  void TearDown() override {
    // The links of the sync cases go before the controllers do.
    if (handle.controller) {
      handle.controller->sync_slaves.clear();
      handle.controller->sync_master = nullptr;
    }
    owner->anim_controller = nullptr;
    combat_rig::TearDown();
  }
  // The sync links are read from the owner's own controller handle.
  void link_controller() { owner->anim_controller = &handle; }
  momentum_combat_move_and_face* start() { return combat_rig::start<momentum_combat_move_and_face>(); }
};

// ---- the target ----

struct source_row {
  const char* name;
  std::function<void()> setup;
  vector3d direction;
  bool has_point;
  vector3d velocity;  // of the first frame's step
};

TEST_F(momentum_test, TheTargetIsThePartnerTheDestinationOrADirectionInThatOrder) {
  // The owner faces +x, so its local +z is the world's +x.
  const std::vector<source_row> rows = {
      {"destination", [this] { set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 10)); },
       {0, 0, 1}, true, {0, 0, 20}},
      {"the partner before the destination",
       [this] {
         params().set_int(h("target_sync_partner"), 1);
         set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 10));
       },
       {-0.6f, 0, 0.8f}, true, {-12, 0, 16}},
      {"a local target vector, unnormalised",
       [this] { params().set_vector3d(h("target_vector"), vector3d(0, 0, 2)); }, {2, 0, 0},
       false, {40, 0, 0}},
      {"a world target vector",
       [this] {
         params().set_vector3d(h("target_vector"), vector3d(0, 0, 2));
         params().set_int(h("target_vector_world"), 1);
       },
       {0, 0, 2}, false, {0, 0, 40}},
      {"the forward variable",
       [this] { set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0, 0, -1)); }, {0, 0, -1},
       false, {0, 0, -20}},
      {"the velocity when it began",
       [this] { interfaces.give_physical(owner, vector3d(0, 0, -30)); }, {0, 0, -1}, false,
       {0, 0, -30}},
      {"nothing: the forward axis", [] {}, {1, 0, 0}, false, {20, 0, 0}},
      {"force_target_vec passes the destination over",
       [this] {
         params().set_int(h("force_target_vec"), 1);
         set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 10));
       },
       {1, 0, 0}, false, {20, 0, 0}},
  };
  other_actor partner(vector3d(-6, 0, 8));
  link_controller();
  for (const source_row& row : rows) {
    SCOPED_TRACE(row.name);
    params().release();
    clear_variables();
    interfaces.of(owner).physical = false;
    owner->reset_motion();
    place(vector3d(0, 0, 0), vector3d(1, 0, 0));
    handle.set_sync_master(&partner.handle, 0);
    row.setup();
    momentum_combat_move_and_face* m = start();
    expect_near(m->target_direction, row.direction);
    EXPECT_EQ(m->has_target_point, row.has_point);
    frame_at(0.0f);
    expect_near(position(), v3_scale(row.velocity, dt), 1e-4f);
    expect_near(reported(), v3_scale(row.velocity, dt), 1e-4f);
    handle.set_sync_master(nullptr, 0);
    destroy();
  }
}

// ---- the speed ----

TEST_F(momentum_test, TheSpeedArrivesAtMoveEndInsideItsRange) {
  struct row {
    float distance, time_left, speed;
  };
  // Cruising at 25: 30 units with 0.5 s left need 60; 5 units need only 10,
  // under the cruise; 100 need 200, over the 75 cap; a MOVE_END due now
  // asks for the whole way in one frame, capped.
  const row rows[] = {{30, 0.5f, 60}, {5, 0.5f, 25}, {100, 0.5f, 75}, {30, 0.00005f, 75}};
  params().set_float(h("target_speed"), 25.0f);
  add_signal("MOVE_END", 0.5f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.distance);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, r.distance));
    start();
    frame_at(0.5f - r.time_left);
    EXPECT_NEAR(position().z, r.speed * dt, 1e-3f);
    destroy();
  }
}

TEST_F(momentum_test, WithoutATargetSpeedTheOwnersOwnSpeedIsKeptInsideTheRange) {
  struct row {
    const char* name;
    bool physical;
    float speed;
    float parameter;  // "target_speed", or below 0 for none
    float expected;
  };
  const row rows[] = {{"no physical interface", false, 0, -1, 20},
                      {"an owner at 100", true, 100, -1, 75},
                      {"an owner at 30", true, 30, -1, 30},
                      {"an owner at 5", true, 5, -1, 20},
                      {"the parameter wins", true, 100, 40, 40}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    params().release();
    if (r.parameter >= 0) params().set_float(h("target_speed"), r.parameter);
    interfaces.of(owner).physical = r.physical;
    interfaces.of(owner).velocity = vector3d(r.speed, 0, 0);
    EXPECT_FLOAT_EQ(start()->target_speed, r.expected);
    destroy();
  }
}

TEST_F(momentum_test, BeginZeroesTheVelocityAndDeactivateHandsItBack) {
  interfaces.give_physical(owner, vector3d(0, 0, 10));
  start();
  expect_near(interfaces.of(owner).velocity, vector3d(0, 0, 0));
  EXPECT_EQ(interfaces.of(owner).velocity_cancels, 1);
  interfaces.of(owner).velocity = vector3d(3, 0, 0);
  destroy();
  EXPECT_EQ(interfaces.of(owner).velocity_sets, 1);
  expect_near(interfaces.of(owner).velocity, vector3d(3, 0, 0));
}

TEST_F(momentum_test, TheOwnerMovesOnlyInItsWindowUnlessItBlendsItsVelocity) {
  struct row {
    bool blend;
    float time;
    float step;
  };
  // MOVE_BEGIN 0.4, MOVE_END 0.8, 30 units to go, the owner at 10 when it
  // began. Before the window the blend weighs the initial velocity by
  // 1 - time / MOVE_BEGIN; after it, the blending owner cruises on.
  const row rows[] = {
      {false, 0.2f, 0.0f},
      {true, 0.2f, (50.0f + (10.0f - 50.0f) * 0.5f) * dt},
      {false, 0.6f, 75.0f * dt},
      {false, 1.0f, 0.0f},
      {true, 1.0f, 25.0f * dt},
  };
  params().set_float(h("target_speed"), 25.0f);
  add_signal("MOVE_BEGIN", 0.4f);
  add_signal("MOVE_END", 0.8f);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 30));
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.blend ? "blending at " : "at ") + std::to_string(r.time));
    params().set_int(h("blend_vel"), r.blend ? 1 : 0);
    interfaces.give_physical(owner, vector3d(0, 0, 10));
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    start();
    frame_at(r.time);
    EXPECT_NEAR(position().z, r.step, 1e-4f);
    destroy();
  }
}

TEST_F(momentum_test, TheOwnerStopsOnThePointAndStaysThere) {
  params().set_float(h("target_speed"), 25.0f);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 1));
  momentum_combat_move_and_face* m = start();
  for (int i = 0; i < 6; ++i) {
    frame_at(0.1f * static_cast<float>(i));
    EXPECT_LE(position().z, 1.0f);
  }
  EXPECT_EQ(position().z, 1.0f) << "exactly on the point";
  EXPECT_TRUE(m->tracking_locked) << "within tracking_dist_min the destination freezes";
}

TEST_F(momentum_test, StopOnCollisionHoldsTheOwnerAtTheFirstObstacle) {
  wall_world walls({{vector3d(0, 0, -1), -1.5f}});  // a wall across z = 1.5, facing the owner
  struct row {
    int stop;
    float z;
  };
  const row rows[] = {{1, 1.5f}, {0, 2.5f}};
  params().set_float(h("target_speed"), 25.0f);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 30));
  for (const row& r : rows) {
    SCOPED_TRACE(r.stop);
    params().set_int(h("stop_on_collision"), r.stop);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    momentum_combat_move_and_face* m = start();
    for (int i = 0; i < 3; ++i) frame_at(0.1f * static_cast<float>(i));
    EXPECT_NEAR(position().z, r.z, 1e-4f);
    if (r.stop) {
      EXPECT_EQ(m->target_speed, 0.0f);
      EXPECT_EQ(m->target_speed_max, 0.0f);
      frame_at(0.4f);
      EXPECT_NEAR(position().z, 1.5f, 1e-4f) << "for the rest of the state";
    }
    destroy();
  }
}

// ---- the facing ----

TEST_F(momentum_test, TheTurnAndTiltHappenOnlyInsideTheRotateWindow) {
  struct row {
    float time;  // -1: at ROTATE_BEGIN exactly, -2: at ROTATE_END exactly
    bool turned;
  };
  // The window is open strictly between ROTATE_BEGIN (0.2) and ROTATE_END (0.6).
  const row rows[] = {{0.1f, false}, {-1, false}, {0.4f, true}, {-2, false}, {0.7f, false}};
  add_signal("ROTATE_BEGIN", 0.2f);
  add_signal("ROTATE_END", 0.6f);
  const vector3d facing(-1, 0, 0);
  const vector3d tilted_up(0, std::cos(30 * deg), std::sin(30 * deg));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, facing);
  set_vector(als_var::DESIRED_UP_VECTOR, tilted_up);
  for (const row& r : rows) {
    SCOPED_TRACE(r.time);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    momentum_combat_move_and_face* m = start();
    if (r.time >= 0)
      frame_at(r.time);
    else
      update_at(m, r.time == -1 ? m->rotate_begin : m->rotate_end);
    expect_near(forward(), r.turned ? facing : vector3d(0, 0, 1), 2e-3f);
    expect_near(up(), r.turned ? tilted_up : vector3d(0, 1, 0), 2e-3f);
    destroy();
  }
}

TEST_F(momentum_test, AForcedDesiredFacingWinsOverTheTarget) {
  params().set_int(h("force_use_desired_facing"), 1);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(10, 0, 0));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(0, 0, -3));
  start();
  frame_at(0.1f);
  expect_near(forward(), vector3d(0, 0, -1), 2e-3f);
  expect_near(up(), vector3d(0, 1, 0), 1e-4f);
}

TEST_F(momentum_test, ATurnPastTheTrackingConeFreezesTheTargetOnTheMinusXSideOnly) {
  struct row {
    const char* name;
    float side;  // -1: toward the owner's -x
    bool locks;
  };
  const row rows[] = {{"100 degrees toward -x", -1.0f, true}, {"100 degrees toward +x", 1.0f, false}};
  params().set_float(h("tracking_angle_max"), 90.0f);
  params().set_float(h("target_speed"), 1.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    const vector3d dir(r.side * std::sin(100 * deg), 0, std::cos(100 * deg));
    set_vector(als_var::DESIRED_DESTINATION, v3_scale(dir, 10));
    momentum_combat_move_and_face* m = start();
    frame_at(0.1f);
    // The facing snaps to the target either way.
    expect_near(forward(), dir, 2e-3f);
    EXPECT_EQ(m->tracking_locked, r.locks);
    // A frozen target no longer follows the destination.
    set_vector(als_var::DESIRED_DESTINATION, vector3d(0, 0, 10));
    frame_at(0.2f);
    expect_near(m->target_point, r.locks ? v3_scale(dir, 10) : vector3d(0, 0, 10), 1e-4f);
    if (r.locks) {
      // A state entered anywhere restarts it: the freeze is lifted.
      base.state_changed = 1;
      m->pre_update(dt);
      base.state_changed = 0;
      EXPECT_FALSE(m->tracking_locked);
      expect_near(m->up, vector3d(0, 1, 0));
    }
    destroy();
  }
}

// ---- the sync pair ----

TEST_F(momentum_test, TheSyncPairSkipsSlavesRunningThisClassAndSlavesWithoutAController) {
  other_actor same_a(vector3d(5, 0, 0)), same_b(vector3d(6, 0, 0)), other(vector3d(7, 0, 0));
  same_a.run(momentum_combat_move_and_face::mash_class_hash);
  same_b.run(momentum_combat_move_and_face::mash_class_hash);
  other.run(als::use_anim_only::mash_class_hash);
  animation_controller_handle no_controller{nullptr};
  link_controller();
  momentum_combat_move_and_face* m = start();
  std::vector<animation_controller_handle*>& slaves = handle.controller->sync_slaves;
  entity_base* first = owner;
  entity_base* second = owner;

  slaves = {&same_a.handle, &same_b.handle};
  EXPECT_FALSE(m->find_sync_pair(&first, &second)) << "every slave runs this class";
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);

  slaves = {&same_a.handle, &no_controller, &other.handle};
  ASSERT_TRUE(m->find_sync_pair(&first, &second));
  EXPECT_EQ(first, owner);
  EXPECT_EQ(second, other.a) << "the slave without a controller is passed over";

  slaves = {&no_controller};
  EXPECT_FALSE(m->find_sync_pair(&first, &second));

  // A slave pairs with its master, first.
  slaves.clear();
  handle.set_sync_master(&other.handle, 0);
  ASSERT_TRUE(m->find_sync_pair(&first, &second));
  EXPECT_EQ(first, other.a);
  EXPECT_EQ(second, owner);
  handle.set_sync_master(nullptr, 0);
}

// ---- a frame of no time ----

TEST_F(momentum_test, AFrameOfNoTimeKeepsTheTransformAndReportsNothing) {
  params().set_float(h("target_speed"), 25.0f);
  add_signal("MOVE_END", 0.5f);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(-10, 0, 10));
  for (float step : {0.0f, 1e-6f}) {
    SCOPED_TRACE(step);
    owner->reset_motion();
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    start();
    const matrix4x4 before = *owner->world_po;
    frame_at(0.1f, step);
    EXPECT_TRUE(transform_is_finite());
    EXPECT_TRUE(matrix4x4_equal(*owner->world_po, before));
    EXPECT_FALSE(any_reported());
    frame_at(0.1f, dt);
    EXPECT_GT(position().z, 0.0f) << "a frame with time moves on";
    destroy();
  }
}

}  // namespace
}  // namespace mocomp_test
