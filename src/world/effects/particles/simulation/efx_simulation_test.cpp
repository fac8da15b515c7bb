/*
 * Plays small hand-built effects through the particle runtime at chosen frame times and compares
 * what comes out with values worked out by hand. The tests spawn an effect, advance frames and
 * read particles, child instances or trail points back from the shared runtime state; only the
 * plane test calls the collision routine directly. Where one case runs with different steps, the
 * result must depend on the time reached and not on how it was cut into frames.
 */
#include "world/effects/particles/simulation/efx_simulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "world/effects/particles/efx_test_support.h"

namespace {

const float zero[3] = {0, 0, 0};

class EfxSimulation : public efx_runtime_test {
 protected:
  // The plane holds a normal and a distance d, with its surface where the dot product of normal
  // and point equals d; here that is y = 0. It writes through state, so it has to follow
  // restart_runtime, which fetches state anew.
  void ground() {
    const float plane[4] = {0, 1, 0, 0};
    std::memcpy(state->collision_planes[0], plane, sizeof plane);
    state->collision_plane_count = 1;
  }
  // One particle of element 0 at the spawn, at height y.
  FxParticle* only_particle(FxInstance* instance) {
    std::vector<FxParticle*> all = particles(instance);
    return all.size() == 1 ? all[0] : nullptr;
  }
  // A fresh runtime for one case of a table.
  void restart_runtime() {
    efx_shutdown();
    efx_init();
    // Read again after efx_init; instances and particles obtained before the restart belong to the
    // old runtime.
    state = efx_get_state();
    state->current_view.camera.set_identity();
  }
  // No frame is run at from itself, and the last one lands exactly on to: 0 to 1000 by 16 gives 62
  // frames up to 992 and then one at 1000.
  void run_frames(int32_t from, int32_t to, int32_t step) {
    for (int32_t t = from + step; t <= to; t += step) frame(t);
    if ((to - from) % step != 0) frame(to);
  }
};

TEST_F(EfxSimulation, TheVelocityCurveRisesFiveUnitsOverTheLifeInClosedForm) {
  struct rise_case {
    std::vector<int32_t> frames;
    float y;
  };
  // y(t) = 0.01 x (t - t^2 / 2000): the first sample's rate falling to 0.
  const std::vector<rise_case> cases = {
      {{250}, 2.1875f},
      {{500}, 3.75f},
      {{100, 200, 300, 400, 500}, 3.75f},
      {{999}, 4.999995f},
      {{1, 2, 3, 500, 998, 999}, 4.999995f},
  };
  const float rise[3] = {0, 0.01f, 0};
  for (const rise_case& c : cases) {
    SCOPED_TRACE(c.frames.back());
    restart_runtime();
    efx_test_effect e(0);
    e.life(0, 1000);
    e.world_velocity(0, rise, zero);
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    // One frame at 500 and five frames up to 500 must both give 3.75, so the move has to come from
    // the curve's integral and not from rate times step.
    for (int32_t t : c.frames) frame(t);
    FxParticle* p = only_particle(instance);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->position[1], c.y, 2e-5f);
    EXPECT_FLOAT_EQ(p->position[0], 0.0f);
    EXPECT_EQ(p->simulated_ms, c.frames.back());
  }
}

TEST_F(EfxSimulation, GravityPullsAtNinePointEightWhateverTheStep) {
  // One second is cut into 1, 10 and 63 frames. A single step that used only its start or its end
  // velocity would give 0 or -9.8, so -4.9 needs the half g t squared term.
  for (int32_t step : {1000, 100, 16}) {
    SCOPED_TRACE(step);
    restart_runtime();
    efx_test_effect e(0);
    e.life(0, 2000);
    e.world_velocity(0, zero, zero);
    e.put_float(0, fx_element_field::gravity, 1.0f);
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    run_frames(0, 1000, step);
    FxParticle* p = only_particle(instance);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->position[1], -4.9f, 1e-4f);
    EXPECT_NEAR(p->extra_velocity[1], -9.8f, 1e-4f);
  }
}

TEST_F(EfxSimulation, AParticleBouncesOffTheGroundAndRisesBackWithFullRestitution) {
  for (int32_t step : {1000, 16}) {
    SCOPED_TRACE(step);
    restart_runtime();
    ground();
    efx_test_effect e(0);
    e.life(0, 10000);
    e.world_velocity(0, zero, zero);
    e.elements[0].flags |= fx_element_flags::collides;
    e.put_float(0, fx_element_field::gravity, 1.0f);
    e.put_float(0, fx_element_field::restitution, 1.0f);
    e.put_float(0, 0x40, 1.0f);  // spawn origin y
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    float lowest = 1.0f;
    // With a step of 1000 this loop does not run, and the single frame at 904 below must hold the
    // fall, the bounce and the rise. With 16 it runs 56 frames up to 896, and lowest checks that
    // none of them ends below the ground.
    for (int32_t t = step; t <= 904; t += step) {
      frame(t);
      lowest = std::fmin(lowest, only_particle(instance)->position[1]);
    }
    if (904 % step != 0) frame(904);
    FxParticle* p = only_particle(instance);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(lowest, 0.0f);
    // The fall takes sqrt(2 / 9.8) s; twice that it is back near the top.
    EXPECT_NEAR(p->position[1], 1.0f, 0.01f);
    EXPECT_NEAR(p->extra_velocity[1], 0.0f, 0.05f);
    // 0xFF marks a particle that has not come to rest.
    EXPECT_EQ(p->rest_age, 0xFF);
  }
}

TEST_F(EfxSimulation, ASlowBounceComesToRestAndIsNoLongerSimulated) {
  ground();
  efx_test_effect e(0);
  e.life(0, 10000);
  e.world_velocity(0, zero, zero);
  e.elements[0].flags |= fx_element_flags::collides;
  e.put_float(0, fx_element_field::gravity, 1.0f);
  e.put_float(0, fx_element_field::restitution, 0.1f);
  e.put_float(0, 0x40, 1.0f);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  run_frames(0, 2000, 16);
  FxParticle* p = only_particle(instance);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->rest_age, 0xFF);
  // It rested after the first fall (0.45 s) and a few short hops.
  EXPECT_GT(p->rest_age, 10);
  EXPECT_LT(p->rest_age, 20);
  // Compared exactly further down: 63 more frames must leave a resting particle at the very same
  // height, where even a tiny hop would show.
  const float y = p->position[1];
  EXPECT_NEAR(y, 0.0f, 1e-3f);
  run_frames(2000, 3000, 16);
  EXPECT_EQ(p->position[1], y);
}

TEST_F(EfxSimulation, ThePlaneTestPushesOutOfAPlaneAndHitsTheNearestFirst) {
  struct plane_case {
    const char* name;
    std::vector<std::array<float, 4>> planes;
    float start[3];
    float move[3];
    // Contact comes earlier by this much: from y = 1 moving by -2 with 0.5, only 0.5 of the 2
    // units are covered, a fraction of 0.25.
    float radius;
    bool hit;
    float fraction;
    float start_y;  // after the test
    float normal_x;
  };
  // In the wall case the ground would be met at 4 / 4 = 1 and the wall at x = 1 already at 1 / 4,
  // so the second plane in the list must win.
  const std::vector<plane_case> cases = {
      {"falls onto the ground", {{0, 1, 0, 0}}, {0, 1, 0}, {0, -2, 0}, 0.0f, true, 0.5f, 1.0f, 0.0f},
      {"the box's half width", {{0, 1, 0, 0}}, {0, 1, 0}, {0, -2, 0}, 0.5f, true, 0.25f, 1.0f, 0.0f},
      {"misses above", {{0, 1, 0, 0}}, {0, 2, 0}, {0, -1, 0}, 0.0f, false, 0.0f, 2.0f, 0.0f},
      // Inside by 0.1: out by 0.1001, and no hit reported for that plane.
      {"starts inside", {{0, 1, 0, 0}}, {0, -0.1f, 0}, {0, -1, 0}, 0.0f, false, 0.0f, 0.0001f, 0.0f},
      {"the wall before the ground", {{0, 1, 0, 0}, {-1, 0, 0, -1}}, {0, 4, 0}, {4, -4, 0}, 0.0f, true, 0.25f, 4.0f,
       -1.0f},
  };
  for (const plane_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.planes.size(); ++i) std::memcpy(state->collision_planes[i], c.planes[i].data(), 16);
    state->collision_plane_count = static_cast<int32_t>(c.planes.size());
    efx_segment s{};
    std::memcpy(s.start, c.start, sizeof s.start);
    std::memcpy(s.move, c.move, sizeof s.move);
    s.radius = c.radius;
    const bool hit = efx_plane_collision_test(state, &s);
    EXPECT_EQ(hit, c.hit);
    if (c.hit) {
      EXPECT_NEAR(s.fraction, c.fraction, 1e-6f);
      EXPECT_FLOAT_EQ(s.normal[0], c.normal_x);
      EXPECT_NEAR(s.start[1], c.start_y, 1e-6f);
    }
  }
}

TEST_F(EfxSimulation, AParticleDiesWhenItsLifeEndsIntoADeathEffectUnderTheRoot) {
  efx_test_effect death(0);
  death.life(0, 100000);
  efx_test_effect e(0);
  e.life(0, 1000);
  e.elements[0].death_effect.pointer = &death.effect;
  e.elements[0].death_effect.hash = death.effect.hash;
  FxInstance* root = spawn(e);
  ASSERT_NE(root, nullptr);
  const uint16_t root_slot = static_cast<uint16_t>(root - state->instances);
  // Frames of 1 ms make the update to 1000 start at 999, which is the start time expected of the
  // child.
  for (int32_t t = 1; t <= 999; ++t) frame(t);
  ASSERT_EQ(particles(root).size(), 1u);
  EXPECT_EQ(efx_instance_children(root), 0u);
  frame(1000);
  EXPECT_TRUE(particles(root).empty());
  ASSERT_EQ(efx_instance_children(root), 1u);
  // The child starts at the start of the update that found the particle dead.
  FxInstance* child = nullptr;
  for (FxInstance& other : state->instances)
    if (other.definition == &death.effect) child = &other;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, root_slot);
  EXPECT_EQ(child->start_time, 999);
  // Releasing the root leaves it alive for its child.
  efx_instance_release(root);
  EXPECT_NE(root->definition, nullptr);
}

TEST_F(EfxSimulation, ALifeOfZeroOrLessDiesAtOnceWithoutMoving) {
  for (int32_t life : {0, -5}) {
    SCOPED_TRACE(life);
    restart_runtime();
    efx_test_effect death(0);
    death.life(0, 100000);
    efx_test_effect path(0);
    path.life(0, 100000);
    efx_test_effect e(0);
    e.life(0, life);
    const float up[3] = {0, 1, 0};
    // Equal samples give a constant rise of 1 unit per millisecond: a particle that moved during
    // the 100 ms frame would die near y = 103 and not at 3.
    e.world_velocity(0, up, up);
    e.elements[0].death_effect.pointer = &death.effect;
    e.elements[0].death_effect.hash = death.effect.hash;
    e.elements[0].path_effect.pointer = &path.effect;
    e.elements[0].path_effect.hash = path.effect.hash;
    e.put_float(0, fx_element_field::path_spacing, 0.01f);
    state->time_ms = -1;  // so the emission keeps it
    FxInstance* root = spawn(e, 0, efx_test_at(2, 3, 4));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(particles(root).size(), 1u);
    frame(100);
    EXPECT_TRUE(particles(root).empty());
    // Only the death effect: nothing was emitted along a path.
    ASSERT_EQ(efx_instance_children(root), 1u);
    for (FxInstance& other : state->instances) {
      if (other.definition != &death.effect) continue;
      EXPECT_FLOAT_EQ(other.transform.m[3][1], 3.0f);
      EXPECT_EQ(other.start_time, 0);
    }
  }
}

TEST_F(EfxSimulation, ATrailKeepsItsLastPointAtTheEmitterThenEmptiesWhenAllHaveDied) {
  efx_test_effect e(200);
  e.trail(0, 100);
  e.life(0, 100);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  FxTrail* trail = efx_trail_at(state, instance->trail_list);
  ASSERT_NE(trail, nullptr);
  efx_instance_set_target_transform(instance, efx_test_at(0, 0, 0.5f));
  frame(50);
  efx_instance_set_target_transform(instance, efx_test_at(0, 0, 1.5f));
  frame(150);
  std::vector<FxTrailPoint*> now = points(trail);
  ASSERT_FALSE(now.empty());
  EXPECT_FLOAT_EQ(now.back()->position[2], 1.5f);
  EXPECT_EQ(now.back()->birth_ms, 150);
  // A start point lives while its end (100) is after the update's start.
  EXPECT_EQ(now.front()->birth_ms, 0);
  EXPECT_EQ(now.size(), 3u);
  frame(300);  // past the duration: no more following
  // This update starts at 300. A point born no later than 200, the duration, has ended by then, so
  // the whole list goes.
  frame(1000);
  EXPECT_TRUE(points(trail).empty());
  // An empty list alone would not show that the points went back to the shared pool.
  EXPECT_EQ(state->trail_points_in_use, 0);
}

}  // namespace
