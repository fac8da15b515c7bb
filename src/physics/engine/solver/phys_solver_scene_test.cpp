// Whole-frame scenes through the engine's step with a sub-step callback of
// the test's own: boxes are axis-aligned stacks on the ground plane and the
// callback writes their face contacts (the bottom corners within a skin of
// the surface below) as the collision pass writes contact blocks, with the
// impulses of the previous sub-step carried to the same corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/engine/solver/phys_integrate.h"
#include "physics/engine/solver/phys_solver.h"
#include "physics/engine/phys_test_world.h"

namespace {

using namespace phys_test;

constexpr float skin = 0.05f;

struct box_scene {
  std::vector<rigid_body*> boxes;  // bottom first; each rests on the one before (or the ground)
  float half = 0.5f;
  float restitution = 0.0f;
  float friction = 0.5f;
  rigid_body* ground = nullptr;  // under the lowest box: the world body (top at y = 0) when null
  float ground_top = 0.0f;       // above the ground body's position
};

box_scene* g_scene = nullptr;

vector4 world_point(const matrix4x4& pose, const vector4& local) {
  return vector4(local.x * pose.m[0][0] + local.y * pose.m[1][0] + local.z * pose.m[2][0] + pose.m[3][0],
                 local.x * pose.m[0][1] + local.y * pose.m[1][1] + local.z * pose.m[2][1] + pose.m[3][1],
                 local.x * pose.m[0][2] + local.y * pose.m[1][2] + local.z * pose.m[2][2] + pose.m[3][2], 0);
}

// The point in the body's axes, relative to its position.
vector4 body_local(const matrix4x4& pose, const vector4& world) {
  const vector4 d(world.x - pose.m[3][0], world.y - pose.m[3][1], world.z - pose.m[3][2], 0);
  return vector4(d.x * pose.m[0][0] + d.y * pose.m[0][1] + d.z * pose.m[0][2],
                 d.x * pose.m[1][0] + d.y * pose.m[1][1] + d.z * pose.m[1][2],
                 d.x * pose.m[2][0] + d.y * pose.m[2][1] + d.z * pose.m[2][2], 0);
}

void carry_impulses(phys_contact_block* block, const phys_contact_block* previous) {
  for (uint32_t i = 0; i < block->point_count; ++i) {
    block->pulses[i] = {{phys_pulse_sum_none, 0}, {phys_pulse_sum_none, 0}};
    float best = 1e7f;
    for (const phys_contact_block* b = previous; b != nullptr; b = b->next) {
      for (uint32_t j = 0; j < b->point_count; ++j) {
        const vector4 d = phys_v_sub(b->points_a[j], block->points_a[i]);
        const float cost = phys_v_length_squared(d);
        if (cost < best) {
          best = cost;
          block->pulses[i] = b->pulses[j];
        }
      }
    }
  }
}

void box_contacts() {
  box_scene& s = *g_scene;
  for (size_t k = 0; k < s.boxes.size(); ++k) {
    rigid_body* top = s.boxes[k];
    rigid_body* below = k > 0 ? s.boxes[k - 1] : (s.ground != nullptr ? s.ground : phys_world_body());
    const float surface = k > 0 ? below->predicted.m[3][1] + s.half
                                : (s.ground != nullptr ? s.ground->predicted.m[3][1] + s.ground_top : 0.0f);
    vector4 on_top[4], on_below[4];
    uint32_t n = 0;
    for (int c = 0; c < 4; ++c) {
      const vector4 corner(c & 1 ? s.half : -s.half, -s.half, c & 2 ? s.half : -s.half, 0);
      const vector4 w = world_point(top->predicted, corner);
      if (w.y > surface + skin) continue;
      on_top[n] = corner;
      on_below[n] = body_local(below->predicted, vector4(w.x, surface, w.z, 0));
      ++n;
    }
    if (n == 0) continue;
    rbc_contact* contact = phys_pool_find_or_alloc_rbc_contact(top, below, false);
    if (contact == nullptr) continue;
    phys_contact_block* block = feed_contact(contact, n);
    if (block == nullptr) continue;
    block->normal = vector4(0, -1, 0, 0);  // from the upper box down
    block->friction = s.friction;
    block->restitution = s.restitution;
    block->max_bounce_speed = 100.0f;
    for (uint32_t i = 0; i < n; ++i) {
      block->points_a[i] = on_top[i];
      block->points_b[i] = on_below[i];
    }
    carry_impulses(block, contact->previous);
  }
}

rigid_body* make_box(float x, float y, float z, float half) {
  rigid_body* b = phys_pool_alloc_rigid_body(false);
  vector4 inertia;
  float mass;
  phys_box_mass_properties(vector4(2 * half, 2 * half, 2 * half, 0), inertia, mass);
  b->init(mass, inertia, pose_at(x, y, z), vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 0.0f, 1);
  return b;
}

struct scene_world {
  scoped_world w;
  box_scene scene;
  explicit scene_world(int32_t bodies = 8) : w(small_info(bodies), 256 * 1024) {
    g_scene = &scene;
    phys_world_set_substep_callback(box_contacts);
    phys_world_set_solver_count(8);
  }
  ~scene_world() { g_scene = nullptr; }
};

constexpr float frame = 1.0f / 30.0f;

// Frames until every box is flagged stable, or -1.
int run_until_stable(box_scene& s, int max_frames) {
  for (int f = 0; f < max_frames; ++f) {
    phys_world_step(frame);
    bool all = true;
    for (rigid_body* b : s.boxes) all = all && (b->flags & rigid_body_stable) != 0;
    if (all) return f + 1;
  }
  return -1;
}

TEST(SolverScene, DroppedBoxComesToRestOnItsFourCorners) {
  scene_world sw;
  sw.scene.boxes.push_back(make_box(0, 1.5f, 0, 0.5f));  // bottom 1 m above the ground
  const int frames = run_until_stable(sw.scene, 150);
  ASSERT_GT(frames, 0);
  EXPECT_LT(frames * frame, 3.0f);
  rigid_body* b = sw.scene.boxes[0];
  EXPECT_NEAR(b->pose.m[3][1], 0.5f, 0.01f);
  EXPECT_NEAR(b->pose.m[1][1], 1.0f, 1e-4f);  // still upright
  rbc_contact* c = phys_world_find_contact(b, phys_world_body());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->previous->point_count, 4u);
  // The four corners share the weight: the stored normal forces sum to m g.
  float force = 0;
  for (uint32_t i = 0; i < 4; ++i) force += c->previous->pulses[i].normal.impulse;
  EXPECT_NEAR(force, -9.8f, 0.1f);
}

TEST(SolverScene, StackOfFiveComesToRestAndHolds) {
  scene_world sw;
  for (int i = 0; i < 5; ++i) sw.scene.boxes.push_back(make_box(0, 0.52f + 1.02f * float(i), 0, 0.5f));
  const int frames = run_until_stable(sw.scene, 300);
  ASSERT_GT(frames, 0);
  std::vector<float> heights;
  for (rigid_body* b : sw.scene.boxes) heights.push_back(b->pose.m[3][1]);
  for (int f = 0; f < 60; ++f) phys_world_step(frame);
  for (size_t i = 0; i < heights.size(); ++i) {
    EXPECT_NEAR(heights[i], 0.5f + float(i), 0.02f) << i;
    EXPECT_NEAR(sw.scene.boxes[i]->pose.m[3][1], heights[i], 0.005f) << i;
    EXPECT_NE(sw.scene.boxes[i]->flags & rigid_body_stable, 0u) << i;
  }
}

// A box pushed along the ground slides to a stop where Coulomb's law puts
// it: v^2 / (2 mu g).
TEST(SolverScene, SlidingBoxStopsWithinTenPercentOfCoulomb) {
  struct {
    float speed, mu;
  } cases[] = {{3.0f, 0.5f}, {2.0f, 0.3f}};
  for (const auto& c : cases) {
    scene_world sw;
    sw.scene.friction = c.mu;
    rigid_body* b = make_box(0, 0.5f, 0, 0.5f);
    sw.scene.boxes.push_back(b);
    for (int f = 0; f < 10; ++f) phys_world_step(frame);  // settle first
    b->velocity = vector4(c.speed, 0, 0, 0);
    const float start = b->pose.m[3][0];
    for (int f = 0; f < 120 && b->velocity.x > 1e-3f; ++f) phys_world_step(frame);
    const float coulomb = c.speed * c.speed / (2 * c.mu * 9.8f);
    EXPECT_NEAR(b->pose.m[3][0] - start, coulomb, 0.1f * coulomb) << c.speed << " " << c.mu;
    EXPECT_LT(std::fabs(b->velocity.x), 0.05f);
    EXPECT_NEAR(b->pose.m[1][1], 1.0f, 1e-3f);  // slid, did not tip
  }
}

// A box on a platform the game moves (a user body) rides up with it: the
// island sees the platform move within the sub-step through its proxy, and
// the platform itself only follows its pose.
TEST(SolverScene, BoxRidesAPlatformThatTheGameMoves) {
  scene_world sw;
  alignas(16) matrix4x4 followed = pose_at(0, -0.25f, 0);
  user_rigid_body* platform = phys_pool_alloc_user_rigid_body(false);
  platform->init(&followed, vector4(0, 0, 0, 0));
  sw.scene.ground = platform;
  sw.scene.ground_top = 0.25f;
  rigid_body* b = make_box(0, 0.5f, 0, 0.5f);
  sw.scene.boxes.push_back(b);
  for (int f = 0; f < 10; ++f) phys_world_step(frame);
  EXPECT_NEAR(b->pose.m[3][1], 0.5f, 0.01f);
  for (int f = 0; f < 30; ++f) {  // one second up at 1 unit/s
    followed.m[3][1] += frame;
    phys_world_step(frame);
    EXPECT_EQ(platform->pose.m[3][1], followed.m[3][1]);
  }
  EXPECT_NEAR(b->pose.m[3][1], 1.5f, 0.02f);
  EXPECT_NEAR(b->velocity.y, 1.0f, 0.05f);
  rbc_contact* c = phys_world_find_contact(b, platform);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->b, platform);  // the proxy was given back
}

// The impulses between two bodies are equal and opposite: momentum holds
// through a bouncing impact.
struct pair_scene {
  rigid_body* a;
  rigid_body* b;
};
pair_scene* g_pair = nullptr;

void pair_contact() {
  pair_scene& s = *g_pair;
  const float gap = s.b->predicted.m[3][0] - s.a->predicted.m[3][0] - 1.0f;  // two unit-wide boxes along x
  if (gap > skin) return;
  rbc_contact* c = phys_pool_find_or_alloc_rbc_contact(s.a, s.b, false);
  phys_contact_block* block = feed_contact(c, 1);
  block->normal = vector4(1, 0, 0, 0);
  block->friction = 0.3f;
  block->restitution = 0.5f;
  block->max_bounce_speed = 100.0f;
  // The touching faces meet halfway between the two centres' heights.
  const float y = 0.5f * (s.a->predicted.m[3][1] + s.b->predicted.m[3][1]);
  block->points_a[0] = body_local(s.a->predicted, vector4(s.a->predicted.m[3][0] + 0.5f, y, 0, 0));
  block->points_b[0] = body_local(s.b->predicted, vector4(s.b->predicted.m[3][0] - 0.5f, y, 0, 0));
  carry_impulses(block, c->previous);
}

TEST(SolverScene, TwoBodyImpactKeepsMomentum) {
  scoped_world w(small_info(4));
  rigid_body* a = make_box(0, 0, 0, 0.5f);
  rigid_body* b = make_box(1.2f, 0, 0, 0.5f);
  b->set_mass(3.0f);
  for (rigid_body* body : {a, b}) body->gravity_scale = 0.0f;
  a->velocity = vector4(4, 0.5f, 0, 0);
  b->velocity = vector4(-1, 0, 0, 0);
  pair_scene s{a, b};
  g_pair = &s;
  phys_world_set_substep_callback(pair_contact);
  auto momentum = [&]() { return phys_v_add(phys_v_scale(a->velocity, 1.0f / a->inv_mass), phys_v_scale(b->velocity, 1.0f / b->inv_mass)); };
  const vector4 p0 = momentum();
  for (int f = 0; f < 20; ++f) phys_world_step(frame);
  g_pair = nullptr;
  const vector4 p = momentum();
  const float scale = std::sqrt(phys_v_length_squared(p0));
  EXPECT_NEAR(p.x, p0.x, 1e-4f * scale);
  EXPECT_NEAR(p.y, p0.y, 1e-4f * scale);
  EXPECT_NEAR(p.z, p0.z, 1e-4f * scale);
  // They met and parted: the impact turned the approach of 5 into a separation.
  EXPECT_GT(b->velocity.x - a->velocity.x, 1.0f);
}

TEST(SolverScene, SameSceneTwiceGivesBitwiseEqualStates) {
  std::vector<uint8_t> states[2];
  for (int run = 0; run < 2; ++run) {
    scene_world sw;
    for (int i = 0; i < 3; ++i) sw.scene.boxes.push_back(make_box(0.1f * float(i), 0.6f + 1.1f * float(i), 0, 0.5f));
    sw.scene.boxes[2]->angular_velocity = vector4(0.3f, 0.1f, -0.2f, 0);
    for (int f = 0; f < 45; ++f) phys_world_step(frame);
    for (rigid_body* b : sw.scene.boxes) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(b);
      states[run].insert(states[run].end(), p, p + offsetof(rigid_body, solver));
    }
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  EXPECT_EQ(std::memcmp(states[0].data(), states[1].data(), states[0].size()), 0);
}

// A scratch block that holds the island roots but no solver records: the
// bodies sit out, nothing crashes, and the shortage is one line a frame.
TEST(SolverScene, ScratchTooSmallForTheSolverIsReportedOnceAFrame) {
  scene_world sw;
  for (int i = 0; i < 3; ++i) sw.scene.boxes.push_back(make_box(3.0f * float(i), 1.0f, 0, 0.5f));
  phys_world_set_scratch(sw.w.scratch(), 3 * sizeof(rigid_body*));
  reports().clear();
  phys_world_set_max_substep(0.02f);  // two sub-steps a frame
  phys_world_step(frame);
  phys_world_step(frame);
  EXPECT_EQ(count_reports("too small"), 2);
  for (rigid_body* b : sw.scene.boxes) {
    EXPECT_EQ(b->pose.m[3][1], 1.0f);
    EXPECT_EQ(b->solver, nullptr);
  }
}

TEST(SolverScene, NonFiniteBodyIsKeptInPlaceAndReportedOnceAFrame) {
  scene_world sw;
  rigid_body* b = make_box(0, 2.0f, 0, 0.5f);
  rigid_body* c = make_box(5, 2.0f, 0, 0.5f);
  sw.scene.boxes.clear();
  reports().clear();
  for (int f = 0; f < 2; ++f) {
    b->apply_force_at_pos(vector4(NAN, 0, 0, 0), vector4(0, 2, 0, 0), 1.0f);
    c->velocity = vector4(0, INFINITY, 0, 0);
    phys_world_step(frame);
    EXPECT_EQ(b->pose.m[3][1], 2.0f);
    EXPECT_EQ(c->pose.m[3][1], 2.0f);
    EXPECT_EQ(b->velocity.y, 0.0f);
    EXPECT_EQ(c->velocity.y, 0.0f);
  }
  EXPECT_EQ(count_reports("not finite"), 2);
}

}  // namespace
