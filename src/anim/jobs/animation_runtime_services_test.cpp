/*
 * Checks the runtime services against values worked out by hand, and the controller's element pool
 * at its limit. The variable test reads a real actor through one cache, changes the actor and
 * reads again before and after clearing. The surface test replaces the game source's closest-point
 * query with a fake whose answer travels in the object pointer, so no collision data is needed.
 */
#include "anim/jobs/animation_runtime_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim/als/als_variable_names.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "entity/actor/actor.h"
#include "fixtures/support/debug_capture.h"

namespace {

TEST(vector_component, SelectorsAsATable) {
  // The squares are 9, 49 and 16: they sum to 74 for the full length and to 25 without y, so the
  // horizontal length is exactly 5 and a mixed-up axis shows.
  const vector3d v(3, 7, 4);
  struct row {
    uint32_t selector;
    float expected;
  };
  const float length = std::sqrt(74.0f);
  for (const row& r : {row{0, 3}, row{1, 7}, row{2, 4}, row{3, 3 / length}, row{4, 7 / length}, row{5, 4 / length},
                       row{6, length}, row{7, 74}, row{8, 5}, row{9, 25}, row{10, 7}, row{11, 0}}) {
    SCOPED_TRACE(r.selector);
    EXPECT_NEAR(vector_component(v, r.selector), r.expected, 1e-5f);
  }
  // Only a negative y tells the absolute value from y itself.
  EXPECT_EQ(vector_component(vector3d(0, -2, 0), 10), 2.0f);
}

// The owner's forward vector and entity id, read through the cache: kept
// from the first read of a frame until the cache is cleared, though the
// owner turns and is renamed in between.
TEST(als_computed_variables, AVectorIsComputedOnceAFrameUntilTheCacheIsCleared) {
  actor owner(string_hash("walker"), 0);
  matrix4x4 po;
  po.set_identity();
  // With an identity placement the owner faces +z, hence the 1 expected in v.z.
  owner.set_rel_po(po);
  als::animation_logic_system system;
  system.owner = &owner;
  const uint32_t forward = als_var::CURRENT_FORWARD_VECTOR, entity = als_var::ENTITY_ID;
  als_variable_cache cache;
  als_variable_cache_clear(&cache);
  vector3d v;
  als_computed_vector_value(&cache, &v, &system, nullptr, forward);
  EXPECT_EQ(v.z, 1.0f);
  string_hash h;
  als_computed_hash_value(&cache, &h, &system, nullptr, entity);
  EXPECT_EQ(h.value, string_hash("walker").value);

  // Facing +x now, a fresh computation would give z = 0, so the 1 read below can only come from
  // the cache.
  po.set_from_facing_up(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 0));
  owner.set_rel_po(po);
  owner.id = string_hash("runner").value;
  // The component getter shares the slot that the whole-vector read filled.
  EXPECT_EQ(als_computed_vector_component(&cache, &system, nullptr, forward, 2), 1.0f);
  als_computed_hash_value(&cache, &h, &system, nullptr, entity);
  EXPECT_EQ(h.value, string_hash("walker").value);

  als_variable_cache_clear(&cache);
  als_computed_vector_value(&cache, &v, &system, nullptr, forward);
  EXPECT_NEAR(v.x, 1.0f, 1e-6f);
  als_computed_hash_value(&cache, &h, &system, nullptr, entity);
  EXPECT_EQ(h.value, string_hash("runner").value);
  // Slot 300 - 255 = 45 is past the six vectors. v.x was 1 just before, so the zero shows that the
  // output is written even for a bad index.
  als_computed_vector_value(&cache, &v, &system, nullptr, 300);  // not a vector variable
  EXPECT_EQ(v.x, 0.0f);
  // Locals are destroyed in reverse order, the system before the actor, so the system has no owner
  // by the time it goes.
  system.owner = nullptr;
}

// Each fake object is a surface given by its hit.
struct fake_surface {
  // What the fake query returns; the hit is copied out either way.
  bool hits;
  surface_hit hit;
};

// The squared distance is given separately and not derived from the point, so the two must be kept
// consistent by hand. The remaining fields are zero.
surface_hit hit_at(vector3d point, vector3d normal, float d2) {
  surface_hit h{};
  h.point = point;
  h.normal = normal;
  h.distance_squared = d2;
  return h;
}

TEST(nearest_surface_distance, TheNearestSurfaceInFrontOfThePointWins) {
  // A copy of the current table, so the entries other than closest_point stay as they were.
  als_game_source_services s = als_game_source();
  s.closest_point = [](collision_object* o, const surface_query* q, surface_hit* out) {
    EXPECT_FLOAT_EQ(q->below.y, q->point.y - 0.005f);
    EXPECT_EQ(q->range, 5.0f);
    // The pointer goes back to the type it was made from; collision_object is only declared here,
    // never defined.
    auto* f = reinterpret_cast<fake_surface*>(o);
    *out = f->hit;
    return f->hits;
  };
  scoped_install<als_game_source_services> installed{als_game_source, s};
  const vector3d p(0, 1, 0);
  // Floor below at distance 1; a nearer wall whose normal points away (the
  // point is behind it); a surface that reports no hit; a farther one.
  fake_surface floor{true, hit_at(vector3d(0, 0, 0), vector3d(0, 1, 0), 1.0f)};
  fake_surface behind{true, hit_at(vector3d(0, 1.5f, 0), vector3d(0, 1, 0), 0.25f)};
  // At distance 0 this one would win if the query's false return were ignored.
  fake_surface missed{false, hit_at(vector3d(0, 1, 0), vector3d(0, 1, 0), 0.0f)};
  fake_surface far{true, hit_at(vector3d(0, -2, 0), vector3d(0, 1, 0), 9.0f)};
  // Built from the tail up so that each node can point at the next; starting at n2 instead of n1
  // leaves the floor out.
  collision_object_list n4{nullptr, reinterpret_cast<collision_object*>(&far)};
  collision_object_list n3{&n4, reinterpret_cast<collision_object*>(&missed)};
  collision_object_list n2{&n3, reinterpret_cast<collision_object*>(&behind)};
  collision_object_list n1{&n2, reinterpret_cast<collision_object*>(&floor)};
  vector3d closest(9, 9, 9);
  // The floor's side is (1 - 0) * 1 = 1, in front. The far surface is in front too, but its 9 is
  // not below the floor's 1.
  EXPECT_FLOAT_EQ(nearest_surface_distance(&n1, p, &closest), 1.0f);
  EXPECT_EQ(closest.y, 0.0f);

  const float largest = std::numeric_limits<float>::max();
  closest = vector3d(9, 9, 9);
  // The root of the far surface's 9.
  EXPECT_EQ(nearest_surface_distance(&n2, p, &closest), 3.0f) << "behind and missed skipped: the far one";
  collision_object_list only_behind{nullptr, reinterpret_cast<collision_object*>(&behind)};
  // No hit is accepted, so the result is the exact limit and can be compared without a tolerance.
  EXPECT_EQ(nearest_surface_distance(&only_behind, p, nullptr), largest);
  closest = vector3d(9, 9, 9);
  EXPECT_EQ(nearest_surface_distance(nullptr, p, &closest), largest);
  EXPECT_EQ(closest.x, 9.0f) << "left unwritten";
}

TEST(crawl_surface_frame, OrientationFromUpAndForward) {
  crawl_surface_frame f{};
  f.position = vector3d(5, 5, 5);
  // Lengths 2 and 3 show that both directions are normalized, and the position of 5s must not
  // reach the matrix's last row, which is expected to be 0, 0, 0, 1.
  f.up = vector3d(0, 2, 0);
  f.forward = vector3d(0, 0, 3);
  matrix4x4 m;
  f.get_orientation(m);
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6f) << r << "," << c;
  // On a wall facing +x with forward up the wall.
  f.up = vector3d(1, 0, 0);
  f.forward = vector3d(0, 1, 0);
  f.get_orientation(m);
  EXPECT_NEAR(m.m[1][0], 1.0f, 1e-6f);  // y row = up
  EXPECT_NEAR(m.m[0][2], 1.0f, 1e-6f);  // x row = up x forward = +z
  EXPECT_NEAR(m.m[2][1], 1.0f, 1e-6f);  // z row = x x y = forward
}

TEST(animation_pools, AFreshBlockHandsOutItsElementsInAddressOrderAndStopsAtTheLimit) {
  controller_element_pool pool(sizeof(layer_anim_entry), 4, 1);
  std::vector<char*> taken;
  // Takes exactly one block's worth, so the next take would need a second block.
  for (uint32_t i = 0; i < controller_pool_elements_per_block; ++i) taken.push_back(static_cast<char*>(pool.take()));
  // Stops at the first gap, since later addresses would then be off as well.
  for (size_t i = 1; i < taken.size(); ++i) ASSERT_EQ(taken[i], taken[i - 1] + sizeof(layer_anim_entry));
  EXPECT_EQ(pool.block_count(), 1u);
  // In place before the failing take, so that its message is caught.
  debug_capture capture;
  EXPECT_EQ(pool.take(), nullptr);
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(pool.block_count(), 1u) << "the limit leaves the pool as it was";
  // Given back in address order, so the highest address is the last one returned and the pool must
  // behave as a stack.
  for (char* p : taken) pool.give(p);
  EXPECT_EQ(pool.take(), taken.back()) << "the last given back is the first taken";
}

}  // namespace
