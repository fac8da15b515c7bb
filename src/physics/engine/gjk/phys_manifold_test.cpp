#include "physics/engine/gjk/phys_manifold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "physics/engine/gjk/gjk_test_shapes.h"

namespace {

using namespace gjk_test;

std::vector<std::string>* captured = nullptr;
void capture(const char* text) {
  if (captured != nullptr) captured->push_back(text);
}

// A world with a small contact pool, a candidate arena and one builder; the
// upper shape belongs to a body, the lower one to the world body, and both
// shape frames are their bodies' frames.
class Manifold : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hooks = platform_hooks;
    platform_hooks.message_output = capture;
    captured = &messages;
    make_world();
  }
  void TearDown() override {
    phys_world_destroy();
    captured = nullptr;
    platform_hooks = saved_hooks;
  }

  void make_world() {
    if (g_phys_world != nullptr) phys_world_destroy();
    phys_mem_info info;
    info.m_num_rigid_body = 4;
    info.m_num_rbc_contact = 4;
    info.m_num_pulse_sum = 4096;
    ASSERT_NE(phys_world_create(info), nullptr);
    body = phys_pool_alloc_rigid_body(false);
    ASSERT_NE(body, nullptr);
    other = phys_pool_alloc_rigid_body(false);
    arena_bytes.assign(64 * 1024 + 16, 0);
    reset_arena(arena_bytes.size());
    builder.pulse_buffer = phys_world_get_pulse_sum_buffer();
    builder.arena = &arena;
    identity.set_identity();
  }

  // The arena's first bytes from a 16-aligned start.
  void reset_arena(size_t bytes) {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(arena_bytes.data()) + 15) & ~uintptr_t(15);
    arena.cursor = reinterpret_cast<uint8_t*>(start);
    arena.end = arena.cursor + bytes;
  }

  // Queries the pair (upper shape on `body`, lower on the world body unless
  // given) and builds its manifold; the contact of the two bodies, or null.
  rbc_contact* collide(const shape& upper, const matrix4x4& upper_pose, const shape& lower,
                       const matrix4x4& lower_pose, rigid_body* lower_body = nullptr) {
    pair = phys_collision_pair{};
    pair.shape_a = upper.geom;
    pair.shape_b = lower.geom;
    pair.pose_a = &upper_pose;
    pair.pose_b = &lower_pose;
    pair.contact_pose_a = &identity;
    pair.contact_pose_b = lower_body != nullptr ? &lower_pose : &identity;
    pair.body_a = body;
    pair.body_b = lower_body != nullptr ? lower_body : phys_world_body();
    pair.material[0] = 0.6f;
    pair.material[1] = 0.25f;
    pair.settings[phys_pair_setting_sort_key] = 77;
    pair.settings[phys_pair_setting_word] = 0xABCD;
    pair.state = &state;
    pair.contact_context = &builder;
    phys_collide_pairs(&pair);
    return phys_world_find_contact(pair.body_a, pair.body_b);
  }

  platform_hook_table saved_hooks;
  std::vector<std::string> messages;
  std::vector<uint8_t> arena_bytes;
  gjk_candidate_arena arena;
  phys_contact_builder builder;
  phys_gjk_state state;
  phys_collision_pair pair;
  matrix4x4 identity;
  rigid_body* body = nullptr;
  rigid_body* other = nullptr;
};

matrix4x4 rotation_z(double degrees, dvec position) {
  const double a = degrees * M_PI / 180.0;
  matrix4x4 m = translation(position);
  m.m[0][0] = static_cast<float>(std::cos(a)), m.m[0][1] = static_cast<float>(std::sin(a));
  m.m[1][0] = static_cast<float>(-std::sin(a)), m.m[1][1] = static_cast<float>(std::cos(a));
  return m;
}

std::vector<dvec> points_of(const vector4* p, uint32_t k) {
  std::vector<dvec> out;
  for (uint32_t i = 0; i < k; ++i) out.push_back(to_d(p[i]));
  return out;
}

bool has_point(const std::vector<dvec>& points, dvec want, double tolerance) {
  for (const dvec& p : points)
    if (length(p - want) < tolerance) return true;
  return false;
}

// A ground box whose top face is y = 0, 10 wide.
std::unique_ptr<shape> ground() { return make_box({0, -0.5, 0}, {5, 0.5, 5}); }

TEST_F(Manifold, FeaturesOfTheTouchingShapesGiveTheirPoints) {
  // Every upper shape hangs 0.04 above the ground (inside the query's margin).
  const double gap = 0.04, c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const double tilted_low = 0.5 * c30 + 0.5 * s30;
  // The lower shapes' tops lie at y = 0.
  const struct {
    const char* what;
    std::unique_ptr<shape> upper;
    matrix4x4 pose;
    std::unique_ptr<shape> lower;
    uint32_t points;
  } cases[] = {
      {"flat box", make_box({0, 0, 0}, {0.5, 0.5, 0.5}), translation({0, 0.5 + gap, 0}), ground(), 4},
      {"tilted box", make_box({0, 0, 0}, {0.5, 0.5, 0.5}), rotation_z(30, {0, tilted_low + gap, 0}), ground(), 2},
      {"sphere", make_sphere(0.5), translation({0, 0.5 + gap, 0}), ground(), 1},
      {"capsule lying on the face", make_capsule({-1, 0, 0}, {1, 0, 0}, 0.25), translation({0, 0.25 + gap, 0}),
       ground(), 2},
      {"capsule across a capsule", make_capsule({-1, 0, 0}, {1, 0, 0}, 0.25), translation({0, 0.25 + gap, 0}),
       make_capsule({0, -0.25, -1}, {0, -0.25, 1}, 0.25), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_world();
    rbc_contact* contact = collide(*c.upper, c.pose, *c.lower, identity);
    ASSERT_NE(contact, nullptr);
    phys_contact_block* block = contact->current;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->next, nullptr);
    ASSERT_EQ(block->point_count, c.points);
    // From the body to the ground; each pair of points 0.01 apart along the
    // normal (the 0.04 gap less the two skins).
    EXPECT_NEAR(block->normal.y, -1.0f, 1e-5);
    for (uint32_t i = 0; i < block->point_count; ++i) {
      const dvec on_ground = to_d(block->points_b[i]);
      const dvec on_body = to_world(c.pose, to_d(block->points_a[i]));
      EXPECT_NEAR(on_ground.y, 0.025, 1e-4) << i;
      EXPECT_NEAR(on_body.y - on_ground.y, gap - 0.05, 1e-4) << i;
      EXPECT_NEAR(on_body.x, on_ground.x, 1e-4) << i;
      EXPECT_NEAR(on_body.z, on_ground.z, 1e-4) << i;
    }
  }
}

TEST_F(Manifold, AFlatBoxRestsOnTheCornersOfItsBottomFace) {
  const struct {
    const char* what;
    dvec lower_half;
  } cases[] = {{"on a larger box", {5, 0.5, 5}}, {"on a box of the same size", {0.5, 0.5, 0.5}}};
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  const matrix4x4 pose = translation({0, 0.53, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_world();
    auto lower = make_box({0, -c.lower_half.y, 0}, c.lower_half);
    rbc_contact* contact = collide(*upper, pose, *lower, identity);
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->current->point_count, 4u);
    const std::vector<dvec> on_body = points_of(contact->current->points_a, 4);
    for (double x : {-0.5, 0.5})
      for (double z : {-0.5, 0.5}) EXPECT_TRUE(has_point(on_body, {x, -0.525, z}, 2e-3)) << x << " " << z;
  }
}

TEST_F(Manifold, ATiltedBoxTouchesAlongItsLowestEdge) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const matrix4x4 pose = rotation_z(30, {0, 0.5 * c30 + 0.5 * s30 + 0.04, 0});
  rbc_contact* contact = collide(*upper, pose, *floor, identity);
  ASSERT_NE(contact, nullptr);
  ASSERT_EQ(contact->current->point_count, 2u);
  // The lowest edge runs along z through the box corner (+0.5, -0.5) of its
  // x-y face (turned by 30 degrees, (-0.5, -0.5) is the lowest corner).
  const std::vector<dvec> on_body = points_of(contact->current->points_a, 2);
  const dvec lowest{-0.5, -0.5, 0};
  for (double z : {-0.5, 0.5}) {
    bool found = false;
    for (const dvec& p : on_body) found |= std::fabs(p.z - z) < 2e-3 && length(dvec{p.x, p.y, 0} - lowest) < 0.03;
    EXPECT_TRUE(found) << z;
  }
}

TEST_F(Manifold, SixClippedPointsKeepTheDeepestAndDropTheFlattestCorner) {
  // A hexagonal prism whose vertex 3 is pulled in (its corner spans the
  // least area), tilted half a degree so that vertex 0 is the deepest.
  std::vector<vector3d> points;
  const double radius[6] = {1, 1, 1, 0.75, 1, 1};
  std::vector<dvec> bottom;
  for (int i = 0; i < 6; ++i) {
    const double a = i * M_PI / 3;
    const dvec p{radius[i] * std::cos(a), -0.25, radius[i] * std::sin(a)};
    bottom.push_back(p);
    points.push_back(fv(p));
    points.push_back(fv({p.x, 0.25, p.z}));
  }
  auto prism = make_hull(points);
  auto floor = ground();
  const double tilt = 0.5 * M_PI / 180;
  matrix4x4 pose = rotation_z(-0.5, {0, 0, 0});
  // Vertex 0 at (1, -0.25) goes lowest under a turn of -0.5 degrees about z.
  const double low = 0.25 * std::cos(tilt) + 1.0 * std::sin(tilt);
  pose.m[3][1] = static_cast<float>(low + 0.03);
  rbc_contact* contact = collide(*prism, pose, *floor, identity);
  ASSERT_NE(contact, nullptr);
  ASSERT_EQ(contact->current->point_count, 5u);
  const std::vector<dvec> on_body = points_of(contact->current->points_a, 5);
  auto near_vertex = [&](int i) {
    for (const dvec& p : on_body)
      if (std::hypot(p.x - bottom[i].x, p.z - bottom[i].z) < 0.02) return true;
    return false;
  };
  EXPECT_TRUE(near_vertex(0));
  EXPECT_FALSE(near_vertex(3));
  for (int i : {1, 2, 4, 5}) EXPECT_TRUE(near_vertex(i)) << i;
}

TEST_F(Manifold, TheBlockCarriesThePairsMaterialAndWordsInTheContactsOrder) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto lower = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  const matrix4x4 upper_pose = translation({0, 1.03, 0});
  const matrix4x4 lower_pose = translation({0, 0, 0});
  // The contact is made lower-first, so this pair's points come in the
  // other order.
  ASSERT_NE(phys_pool_find_or_alloc_rbc_contact(other, body, false), nullptr);
  rbc_contact* contact = collide(*upper, upper_pose, *lower, lower_pose, other);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->a, other);
  const phys_contact_block* block = contact->current;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(contact->sort_key, 77u);
  EXPECT_EQ(block->pair_word, 0xABCDu);
  EXPECT_FLOAT_EQ(block->friction, 0.6f);
  EXPECT_FLOAT_EQ(block->restitution, 0.25f);
  EXPECT_FLOAT_EQ(block->max_bounce_speed, 100.0f);
  EXPECT_EQ(block->flags, 0u);  // not may-fail
  // From the contact's first body (the lower box) up to the upper one.
  EXPECT_NEAR(block->normal.y, 1.0f, 1e-5);
  ASSERT_EQ(block->point_count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(block->points_a[i].y, 0.525f, 1e-3) << i;   // on the lower box, its axes
    EXPECT_NEAR(block->points_b[i].y, -0.525f, 1e-3) << i;  // on the upper box, its axes
  }
}

TEST_F(Manifold, AMayFailPairIsFlaggedAndAFullContactPoolStaysQuiet) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  const matrix4x4 pose = translation({0, 0.53, 0});
  // Fill the contact pool with other pairs.
  rigid_body* bodies[4] = {body, other, phys_pool_alloc_rigid_body(false), phys_pool_alloc_rigid_body(false)};
  for (int i = 0; i < 4; ++i) ASSERT_NE(phys_pool_find_or_alloc_rbc_contact(bodies[i], bodies[(i + 1) % 4], false), nullptr);
  for (const bool may_fail : {true, false}) {
    messages.clear();
    rbc_contact* contact = nullptr;
    {
      phys_collision_pair p{};
      p.shape_a = upper->geom;
      p.shape_b = floor->geom;
      p.pose_a = &pose;
      p.pose_b = &identity;
      p.body_a = body;
      p.body_b = phys_world_body();
      p.settings[phys_pair_setting_may_fail] = may_fail ? 1 : 0;
      p.state = &state;
      p.contact_context = &builder;
      phys_collide_pairs(&p);
      contact = phys_world_find_contact(body, phys_world_body());
    }
    EXPECT_EQ(contact, nullptr);
    ASSERT_NE(builder.block, nullptr);  // carved, but linked nowhere
    EXPECT_EQ(builder.block->flags, may_fail ? phys_contact_block_may_fail : 0u);
    if (may_fail) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("OUT_OF_MEMORY, rbc_contact, INCREASE phys_mem_info::m_num_rbc_contact."),
                std::string::npos);
    }
  }
}

TEST_F(Manifold, BlocksAreSizedForTheirPointsAndAFullBufferGivesNoContact) {
  // Header 80 bytes, both point arrays, rounded to 16, then 32 bytes a
  // point for the pulse sums.
  EXPECT_EQ(phys_contact_block_size(1), 144u);
  EXPECT_EQ(phys_contact_block_size(4), 336u);
  EXPECT_EQ(phys_contact_block_size(5), 400u);
  alignas(16) uint8_t bytes[400 + 16];
  phys_byte_buffer buffer{bytes + 3, bytes + sizeof bytes, bytes + 3, bytes + 3};
  phys_contact_block* block = phys_contact_block_alloc(5, &buffer);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(block), bytes + 16);
  EXPECT_EQ(block->point_count, 5u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(block->points_a), bytes + 16 + 80);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(block->points_b), bytes + 16 + 160);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(block->pulses), bytes + 16 + 240);
  EXPECT_EQ(buffer.current, bytes + sizeof bytes);
  EXPECT_EQ(phys_contact_block_alloc(1, &buffer), nullptr);
  EXPECT_EQ(buffer.current, bytes + sizeof bytes);

  // A pulse-sum buffer 100 bytes short of a four-point block: the pair
  // makes no contact and says nothing.
  phys_byte_buffer* pulses = phys_world_get_pulse_sum_buffer();
  pulses->current = pulses->end - 236;
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  EXPECT_EQ(collide(*upper, translation({0, 0.53, 0}), *floor, identity), nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Manifold, ACollectorThatFoundItsArenaFullFallsBackToTheGjkPoint) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  const matrix4x4 pose = translation({0.1, 0.53, 0.2});
  // Room for the box's four bottom corners and two of the ground's four top
  // corners (with bytes to spare, but not a third candidate's).
  reset_arena(6 * sizeof(gjk_contact_candidate) + 28);
  rbc_contact* contact = collide(*upper, pose, *floor, identity);
  ASSERT_NE(contact, nullptr);
  ASSERT_EQ(contact->current->point_count, 1u);
  // The GJK witness points, moved in by the skins.
  const dvec on_body = to_world(pose, to_d(contact->current->points_a[0]));
  const dvec on_ground = to_d(contact->current->points_b[0]);
  EXPECT_NEAR(on_body.y, 0.03 - 0.025, 1e-4);
  EXPECT_NEAR(on_ground.y, 0.025, 1e-4);
  EXPECT_NEAR(on_body.x, on_ground.x, 1e-4);
}

// The arena's room at the cursor (aligned to 16 first, as each gathering
// starts) decides whether the shapes are walked: with room for one candidate
// the first kept corner is stored and the rest dropped, with less nothing
// is; both give the GJK point, and the cursor ends where the walk left it.
TEST_F(Manifold, WithoutRoomForACandidateThePairKeepsTheGjkPointAndTheAlignedCursor) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  const matrix4x4 pose = translation({0.1, 0.53, 0.2});
  struct row {
    size_t misalign;  // bytes past a 16-aligned cursor
    size_t room;      // bytes from the aligned cursor to the end
    size_t moved;     // the cursor past the aligned one after the build
  };
  const size_t c = sizeof(gjk_contact_candidate);
  for (const row& r : {row{0, 0, 0}, row{0, 8, 0}, row{0, c - 1, 0}, row{5, c - 1, 0}, row{15, 0, 0}, row{0, c, c},
                       row{9, c + 4, c}}) {
    SCOPED_TRACE(testing::Message() << "misalign " << r.misalign << " room " << r.room);
    make_world();
    reset_arena(16 + r.room);
    uint8_t* const aligned = arena.cursor + 16;
    arena.cursor = r.misalign == 0 ? aligned : aligned - 16 + r.misalign;
    rbc_contact* contact = collide(*upper, pose, *floor, identity);
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->current->point_count, 1u);
    EXPECT_NEAR(to_world(pose, to_d(contact->current->points_a[0])).y, 0.03 - 0.025, 1e-4);
    EXPECT_NEAR(to_d(contact->current->points_b[0]).y, 0.025, 1e-4);
    EXPECT_EQ(arena.cursor, aligned + r.moved);
  }
}

TEST_F(Manifold, APairWithANonFinitePoseIsPassedOver) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  for (int element : {1, 13}) {  // an axis and the position
    matrix4x4 pose = translation({0, 0.53, 0});
    pose.m[element / 4][element % 4] = std::nanf("");
    EXPECT_EQ(collide(*upper, pose, *floor, identity), nullptr) << element;
    EXPECT_EQ(collide(*floor, identity, *upper, pose), nullptr) << element;
  }
  EXPECT_NE(collide(*upper, translation({0, 0.53, 0}), *floor, identity), nullptr);
}

TEST_F(Manifold, NewPointsTakeTheImpulsesOfTheNearestOldPoints) {
  auto upper = make_box({0, 0, 0}, {0.5, 0.5, 0.5});
  auto floor = ground();
  rbc_contact* contact = collide(*upper, translation({0, 0.53, 0}), *floor, identity);
  ASSERT_NE(contact, nullptr);
  phys_contact_block* old = contact->current;
  ASSERT_EQ(old->point_count, 4u);
  for (uint32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(old->pulses[j].normal.stamp, phys_pulse_sum_none);  // nothing came before
    EXPECT_EQ(old->pulses[j].friction.stamp, phys_pulse_sum_none);
    old->pulses[j] = {{7, -1.0f - j}, {7, 0.5f + j}};
  }
  // The sub-step ends: the chain becomes the previous one.
  contact->previous = old;
  contact->current = nullptr;
  // Slid by 0.02 along x (less than half the corners' spacing).
  reset_arena(arena_bytes.size());
  ASSERT_EQ(collide(*upper, translation({0.02, 0.53, 0}), *floor, identity), contact);
  const phys_contact_block* now = contact->current;
  ASSERT_NE(now, old);
  ASSERT_EQ(now->point_count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t nearest = 0;
    double best = 1e9;
    for (uint32_t j = 0; j < 4; ++j) {
      const double d = length(to_d(old->points_a[j]) - to_d(now->points_a[i]));
      if (d < best) best = d, nearest = j;
    }
    EXPECT_EQ(now->pulses[i].normal.stamp, 7u) << i;
    EXPECT_EQ(now->pulses[i].normal.impulse, old->pulses[nearest].normal.impulse) << i;
    EXPECT_EQ(now->pulses[i].friction.impulse, old->pulses[nearest].friction.impulse) << i;
  }
}

struct refusing_filter : phys_pair_filter {
  int asked = 0;
  bool accept(const phys_collision_pair&) override {
    ++asked;
    return false;
  }
};

TEST_F(Manifold, CollidePairsBuildsTheTouchingPairsItsFiltersAccept) {
  auto a = make_sphere(1), b = make_sphere(1);
  const matrix4x4 p0 = translation({0, 0, 0}), near_pose = translation({2.05, 0, 0}), far = translation({5, 0, 0});
  refusing_filter refuse;
  phys_collision_pair pairs[4];
  const matrix4x4* poses[4] = {&near_pose, &far, &near_pose, &near_pose};
  for (int i = 0; i < 4; ++i) {
    pairs[i] = phys_collision_pair{};
    pairs[i].shape_a = a->geom;
    pairs[i].shape_b = b->geom;
    pairs[i].pose_a = &p0;
    pairs[i].pose_b = poses[i];
    pairs[i].body_a = body;
    pairs[i].body_b = phys_world_body();
    pairs[i].state = &state;
    pairs[i].contact_context = &builder;
    if (i > 0) pairs[i - 1].next = &pairs[i];
  }
  pairs[2].filter = &refuse;
  phys_collide_pairs(&pairs[0]);
  const rbc_contact* contact = phys_world_find_contact(body, phys_world_body());
  ASSERT_NE(contact, nullptr);
  int built = 0;
  for (const phys_contact_block* block = contact->current; block != nullptr; block = block->next) ++built;
  EXPECT_EQ(built, 2);  // the first and the last; the far pair misses, the filter refuses one
  EXPECT_EQ(refuse.asked, 1);
  EXPECT_EQ(pairs[0].result, &state.result);
}

// ---- the 2-D steps ----

TEST(ManifoldPlane, TheHullDropsShortEdgesAndStraightCorners) {
  const struct {
    const char* what;
    std::vector<phys_point_2d> in;
    int32_t vertices;
  } cases[] = {
      {"square with its centre", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}, 4},
      {"square with a mid-edge point", {{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}, 4},
      {"corner doubled within 0.01", {{0, 0}, {0.005f, 0.0f}, {1, 0}, {1, 1}, {0, 1}}, 4},
      {"corner turning less than a degree", {{0, 0}, {1, 0}, {2, 0.01f}, {2, 1}, {0, 1}}, 4},
      {"collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 2},
      {"one point", {{1, 2}}, 1},
  };
  for (const auto& c : cases) {
    std::vector<gjk_contact_candidate> candidates(c.in.size());
    std::vector<gjk_contact_candidate*> list, out(2 * c.in.size() + 1);
    for (size_t i = 0; i < c.in.size(); ++i) {
      candidates[i].pad[0] = c.in[i].x;
      candidates[i].pad[1] = c.in[i].y;
      list.push_back(&candidates[i]);
    }
    const int32_t n = phys_hull_2d(list.data(), static_cast<int32_t>(list.size()), out.data());
    EXPECT_EQ(n, c.vertices) << c.what;
    double area = 0;  // counter-clockwise: positive
    for (int32_t i = 0; i < n; ++i) {
      const gjk_contact_candidate* p = out[i];
      const gjk_contact_candidate* q = out[(i + 1) % n];
      area += p->pad[0] * q->pad[1] - q->pad[0] * p->pad[1];
    }
    EXPECT_GE(area, 0) << c.what;
  }
}

TEST(ManifoldPlane, PolygonsIntersectToTheirCommonPart) {
  const std::vector<phys_point_2d> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const struct {
    const char* what;
    std::vector<phys_point_2d> other;
    std::vector<phys_point_2d> expect;  // in any rotation of the order
  } cases[] = {
      {"inside", {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}},
       {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}},
      {"around", {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"the same", square, square},
      {"overlapping a corner", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}},
      {"apart", {{3, 3}, {4, 3}, {4, 4}}, {}},
      {"segment across", {{-1, 1}, {3, 1}}, {{0, 1}, {2, 1}}},
      {"segment inside", {{0.5f, 1}, {1.5f, 1}}, {{0.5f, 1}, {1.5f, 1}}},
      {"segment outside", {{-1, 3}, {3, 3}}, {}},
      {"segment along an edge", {{-1, 0}, {3, 0}}, {{0, 0}, {2, 0}}},
  };
  for (const auto& c : cases) {
    const int32_t cap = static_cast<int32_t>(square.size() + c.other.size());
    std::vector<phys_point_2d> out(cap), scratch(cap);
    const int32_t n = phys_polygon_intersect_2d(c.other.data(), static_cast<int32_t>(c.other.size()), square.data(), 4,
                                                out.data(), scratch.data());
    ASSERT_EQ(n, static_cast<int32_t>(c.expect.size())) << c.what;
    for (const phys_point_2d& e : c.expect) {
      bool found = false;
      // A vertex on the other's edge line is moved 0.001 off it (inward).
      for (int32_t i = 0; i < n; ++i) found |= std::hypot(out[i].x - e.x, out[i].y - e.y) < 1.5e-3;
      EXPECT_TRUE(found) << c.what << " " << e.x << "," << e.y;
    }
  }
}

// The oracle: the first polygon clipped by each edge line of the second.
std::vector<phys_point_2d> clipped_by(std::vector<phys_point_2d> p, const std::vector<phys_point_2d>& q) {
  for (size_t j = 0; j < q.size() && !p.empty(); ++j) {
    const phys_point_2d e0 = q[j], e1 = q[(j + 1) % q.size()];
    auto side = [&](const phys_point_2d& v) {
      return double(e1.x - e0.x) * (v.y - e0.y) - double(e1.y - e0.y) * (v.x - e0.x);
    };
    std::vector<phys_point_2d> next;
    for (size_t i = 0; i < p.size(); ++i) {
      const phys_point_2d a = p[(i + p.size() - 1) % p.size()], b = p[i];
      const double sa = side(a), sb = side(b);
      if ((sa >= 0) != (sb >= 0)) {
        const double t = sa / (sa - sb);
        next.push_back({float(a.x + (b.x - a.x) * t), float(a.y + (b.y - a.y) * t)});
      }
      if (sb >= 0) next.push_back(b);
    }
    p = next;
  }
  return p;
}

double area_of(const phys_point_2d* p, size_t n) {
  double twice = 0;
  for (size_t i = 0; i < n; ++i) twice += double(p[i].x) * p[(i + 1) % n].y - double(p[(i + 1) % n].x) * p[i].y;
  return twice / 2;
}

// A random convex polygon: the hull of a few random points.
std::vector<phys_point_2d> random_convex(std::mt19937& rng, float cx, float cy) {
  std::uniform_real_distribution<float> u(-1, 1);
  std::uniform_int_distribution<int> count(3, 8);
  std::vector<gjk_contact_candidate> c(count(rng));
  std::vector<gjk_contact_candidate*> list, out(2 * c.size() + 1);
  for (auto& p : c) {
    p.pad[0] = cx + u(rng);
    p.pad[1] = cy + u(rng);
    list.push_back(&p);
  }
  const int32_t n = phys_hull_2d(list.data(), int32_t(list.size()), out.data());
  std::vector<phys_point_2d> poly;
  for (int32_t i = 0; i < n; ++i) poly.push_back({out[i]->pad[0], out[i]->pad[1]});
  return poly;
}

TEST(ManifoldPlane, TheBoundaryWalkFindsTheCommonPartOfRandomPolygons) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> offset(-1.2f, 1.2f);
  int overlapping = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const std::vector<phys_point_2d> p = random_convex(rng, 0, 0);
    const std::vector<phys_point_2d> q = random_convex(rng, offset(rng), offset(rng));
    if (p.size() < 3 || q.size() < 3) continue;
    const int32_t cap = int32_t(p.size() + q.size());
    std::vector<phys_point_2d> out(cap), scratch(cap);
    const int32_t n = phys_polygon_intersect_2d(p.data(), int32_t(p.size()), q.data(), int32_t(q.size()), out.data(),
                                                scratch.data());
    const std::vector<phys_point_2d> expect = clipped_by(p, q);
    const double expected_area = expect.size() >= 3 ? area_of(expect.data(), expect.size()) : 0.0;
    const double area = n >= 3 ? area_of(out.data(), size_t(n)) : 0.0;
    EXPECT_NEAR(area, expected_area, 0.01) << trial;  // counter-clockwise, in boundary order
    if (expected_area > 0.01) ++overlapping;
  }
  EXPECT_GT(overlapping, 100);

  // Rectangles on a grid: edges on each other's lines, shared corners.
  std::uniform_int_distribution<int> grid(0, 4);
  for (int trial = 0; trial < 400; ++trial) {
    auto rectangle = [&] {
      int x0 = grid(rng), x1 = grid(rng), y0 = grid(rng), y1 = grid(rng);
      if (x0 == x1) ++x1;
      if (y0 == y1) ++y1;
      const float l = float(std::min(x0, x1)), r = float(std::max(x0, x1));
      const float b = float(std::min(y0, y1)), t = float(std::max(y0, y1));
      return std::vector<phys_point_2d>{{l, b}, {r, b}, {r, t}, {l, t}};
    };
    const std::vector<phys_point_2d> p = rectangle(), q = rectangle();
    std::vector<phys_point_2d> out(8), scratch(8);
    const int32_t n = phys_polygon_intersect_2d(p.data(), 4, q.data(), 4, out.data(), scratch.data());
    const std::vector<phys_point_2d> expect = clipped_by(p, q);
    const double expected_area = expect.size() >= 3 ? area_of(expect.data(), expect.size()) : 0.0;
    const double area = n >= 3 ? area_of(out.data(), size_t(n)) : 0.0;
    ASSERT_NEAR(area, expected_area, 0.05) << trial << ": " << p[0].x << "," << p[0].y << " " << p[2].x << ","
                                           << p[2].y << " and " << q[0].x << "," << q[0].y << " " << q[2].x << ","
                                           << q[2].y;
    // Its corners, and where a vertex moved off a shared edge line made its
    // edge cross that line, a point on the common edge as well; all of them
    // within both rectangles (to the 0.001 moves).
    if (expected_area > 0.5) {
      EXPECT_GE(n, 4) << trial;
    }
    for (int32_t i = 0; i < n; ++i)
      for (const auto* r : {&p, &q}) {
        EXPECT_GE(out[i].x, (*r)[0].x - 2e-3f) << trial;
        EXPECT_LE(out[i].x, (*r)[2].x + 2e-3f) << trial;
        EXPECT_GE(out[i].y, (*r)[0].y - 2e-3f) << trial;
        EXPECT_LE(out[i].y, (*r)[2].y + 2e-3f) << trial;
      }
  }
}

TEST(ManifoldPlane, TheContactFrameIsOrthonormalWithTheNormalLast) {
  for (const vector4& n : {vector4(0, 1, 0, 0), vector4(1, 0, 0, 0), vector4(0.6f, 0.0f, 0.8f, 0.0f)}) {
    vector4 f[3];
    phys_contact_frame(f, n);
    auto dot = [](const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    EXPECT_EQ(f[2].x, n.x);
    EXPECT_EQ(f[2].z, n.z);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(dot(f[i], f[i]), 1.0, 1e-6);
      for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(dot(f[i], f[j]), 0.0, 1e-6);
    }
  }
  // Away from x, t1 is x less its part along n.
  vector4 f[3];
  phys_contact_frame(f, vector4(0, 1, 0, 0));
  EXPECT_FLOAT_EQ(f[1].x, 1.0f);
  EXPECT_FLOAT_EQ(f[0].z, 1.0f);  // t2 = t1 x n
}

}  // namespace
