/*
 * Builds box leaf records as raw bytes and checks what the leaf readers make of them, from
 * containment and bounds to the sphere and level tests. The geometry tests mostly share two boxes,
 * one axis-aligned and one oriented, and compare the answers with world coordinates worked out by
 * hand. The level tests go through a lookup callback that returns a chosen leaf and notes where it
 * was asked. leaf_node_bad_kind_seen is state outside the records, so a test that reads it clears
 * it first.
 */
#include "physics/collision/subdivision/box_leaf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

namespace {

struct box_node {
  alignas(16) uint8_t bytes[box_leaf_max_bytes];
};

// An axis-aligned box of half extents (1, 2, 3) around (10, 0, -5).
box_node aabb() {
  box_node b;
  // A non-zero fill makes any byte the init leaves unwritten visible; the layout test depends on
  // it when it expects the stamps and surface bytes to be 0.
  std::memset(b.bytes, 0xEE, sizeof b.bytes);
  aabb_large_leaf_init(b.bytes, 7, 0, nullptr, vector3d(10, 0, -5), vector3d(1, 2, 3));
  return b;
}

// The same box turned 90 degrees about y: x axis along world z, z axis
// along world -x.
box_node turned() {
  box_node b;
  aabb_large_leaf_init(b.bytes, 0, 0, nullptr, vector3d(0, 0, 0), vector3d(0, 0, 0));
  // The axes go in scaled by their half extents, with lengths 1, 2 and 3. The init splits them up:
  // (-3, 0, 0) is stored as the unit axis (-1, 0, 0) and the extent 3. It runs over an
  // axis-aligned record, so the kind byte has to change too.
  obb_large_leaf_init(b.bytes, 0, 0, nullptr, vector3d(10, 0, -5), vector3d(0, 0, 1), vector3d(0, 2, 0),
                      vector3d(-3, 0, 0));
  return b;
}

void expect_vector(const vector3d& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(BoxLeaf, InitWritesTheLayoutOfEachKind) {
  box_node a = aabb();
  EXPECT_EQ(a.bytes[0], box_kind_aabb_large);
  float half[3];
  std::memcpy(half, a.bytes + 44, sizeof half);
  EXPECT_EQ(half[0], 1.0f);
  EXPECT_EQ(half[2], 3.0f);
  uint32_t user;
  std::memcpy(&user, a.bytes + 16, 4);
  EXPECT_EQ(user, 7u);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(a.bytes[i], 0) << i;  // stamps cleared
  for (int i = 32; i < 38; ++i) EXPECT_EQ(a.bytes[i], 0) << i;  // no surface

  box_node o = turned();
  EXPECT_EQ(o.bytes[0], box_kind_obb_large);
  float axes[9], extents[3];
  std::memcpy(axes, o.bytes + 40, sizeof axes);
  std::memcpy(extents, o.bytes + 76, sizeof extents);
  // The axes lie as three xyz triples, so index 2 is the z part of the x axis and index 6 the x
  // part of the z axis.
  EXPECT_EQ(axes[2], 1.0f);   // unit x axis along z
  EXPECT_EQ(axes[6], -1.0f);  // unit z axis along -x
  EXPECT_EQ(extents[0], 1.0f);
  EXPECT_EQ(extents[1], 2.0f);
  EXPECT_EQ(extents[2], 3.0f);
}

// The axis-aligned box spans x 9 to 11, y -2 to 2, z -8 to -2; the turned one x 7 to 13 and z -6
// to -4 with the same y. The points 0.001 past a face keep any tolerance in the test below that.
TEST(BoxLeaf, ContainsPointCountsTheFacesAsInside) {
  struct point_case {
    vector3d p;
    bool in_aabb;
    bool in_turned;
  } cases[] = {
      {{10, 0, -5}, true, true},
      {{11, 2, -2}, true, false},          // a corner of the axis-aligned box
      {{11.001f, 0, -5}, false, true},     // just past its x face, well inside the turned one
      {{13, 0, -4}, false, true},          // a corner region of the turned box (x reach 3, z reach 1)
      {{13.001f, 0, -5}, false, false},
      {{10, 2.001f, -5}, false, false},
  };
  box_node a = aabb(), o = turned();
  for (const point_case& c : cases) {
    EXPECT_EQ(leaf_node_contains_point(a.bytes, c.p), c.in_aabb) << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_EQ(leaf_node_contains_point(o.bytes, c.p), c.in_turned) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
}

TEST(BoxLeaf, WorldBoundsAndCornersFollowTheScaledAxes) {
  box_node o = turned();
  vector3d lo, hi;
  // The reach along a world axis is the sum of the absolute parts of the scaled axes: x 3, y 2, z
  // 1 around (10, 0, -5).
  leaf_node_get_world_aabb(o.bytes, lo, hi);
  expect_vector(lo, 7, -2, -6);
  expect_vector(hi, 13, 2, -4);
  vector3d c[8];
  leaf_node_get_corners(o.bytes, c);
  // Sx = (0,0,1), Sy = (0,2,0), Sz = (-3,0,0): (+,+,+) first, then round the +Sy face.
  expect_vector(c[0], 7, 2, -4);
  // Relative to c[0], c[1] flips Sz (10 + 3 = 13), c[2] flips Sx as well (-5 - 1 = -6) and c[3]
  // flips Sx alone. c[4] and c[6] lie straight below c[0] and c[2].
  expect_vector(c[1], 13, 2, -4);
  expect_vector(c[2], 13, 2, -6);
  expect_vector(c[3], 7, 2, -6);
  expect_vector(c[4], 7, -2, -4);
  expect_vector(c[6], 13, -2, -6);
}

TEST(BoxLeaf, ClosestPointClampsInTheBoxFrame) {
  box_node a = aabb(), o = turned();
  expect_vector(leaf_node_closest_point(a.bytes, vector3d(20, 1, -5)), 11, 1, -5);
  expect_vector(leaf_node_closest_point(a.bytes, vector3d(10.5f, 1, -5)), 10.5f, 1, -5);  // inside: itself
  // The offset from the centre is (10, 5, 5), which is (5, 5, -10) in the box's frame. It clamps
  // to (1, 2, -3), and -3 along the z axis (-1, 0, 0) leads back to x = 13.
  expect_vector(leaf_node_closest_point(o.bytes, vector3d(20, 5, 0)), 13, 2, -4);
}

TEST(BoxLeaf, AnUndecodedKindReadsAsAPointAndIsFlagged) {
  box_node b = aabb();
  b.bytes[0] = 10;  // a lego record is no box
  leaf_node_bad_kind_seen = false;
  EXPECT_TRUE(leaf_node_contains_point(b.bytes, vector3d(10, 0, -5)));
  // This point is well inside the box as built, whose x reach is 1, so the refusal shows that the
  // extents are ignored once the kind is unknown.
  EXPECT_FALSE(leaf_node_contains_point(b.bytes, vector3d(10.1f, 0, -5)));
  EXPECT_TRUE(leaf_node_bad_kind_seen);
  // Bit 7 of the kind byte is a flag, not part of the kind.
  box_node f = aabb();
  f.bytes[0] |= 0x80;
  EXPECT_TRUE(leaf_node_is_decoded_box(f.bytes));
  EXPECT_TRUE(leaf_node_contains_point(f.bytes, vector3d(11, 0, -5)));
}

TEST(BoxLeaf, SixteenBitKindsDecode) {
  // Kind 4: half extents at 42 (65535 is 70 exactly, 1 about 0.00107).
  box_node small;
  std::memset(small.bytes, 0, sizeof small.bytes);
  small.bytes[0] = box_kind_aabb_small;
  const float centre[3] = {1, 2, 3};
  std::memcpy(small.bytes + 20, centre, sizeof centre);
  // A step is 70 / 65535, so 32768 gives 35.0005. The middle extent reaches only 0.00107, which is
  // why y = 2.01 falls outside a box centred on y = 2.
  const uint16_t half[3] = {65535, 1, 32768};
  std::memcpy(small.bytes + 42, half, sizeof half);
  vector3d x, y, z;
  leaf_node_get_axes(small.bytes, x, y, z);
  EXPECT_EQ(x.x, 70.0f);
  EXPECT_NEAR(y.y, 0.00107f, 1e-5f);
  EXPECT_NEAR(z.z, 35.0005f, 1e-3f);
  EXPECT_TRUE(leaf_node_contains_point(small.bytes, vector3d(71, 2, 3)));
  EXPECT_FALSE(leaf_node_contains_point(small.bytes, vector3d(1, 2.01f, 3)));

  // Kind 6: axes as i16 / 32768 at 40, 46, 52 (x along -z, y up, z along x),
  // half extents at 58.
  box_node turned_small;
  std::memset(turned_small.bytes, 0, sizeof turned_small.bytes);
  turned_small.bytes[0] = box_kind_obb_small;
  // Dividing by 32768 makes -32768 exactly -1 but 32767 only 0.99997, so the positive axes come
  // out slightly short and the expectations below carry that factor.
  const int16_t axes[9] = {0, 0, -32768, 0, 32767, 0, 32767, 0, 0};
  std::memcpy(turned_small.bytes + 40, axes, sizeof axes);
  // Integer division gives 936 and 1872, hence half extents of about 0.9998 and 1.9995 rather than
  // 1 and 2.
  const uint16_t h6[3] = {65535, 65535 / 70, 65535 / 35};
  std::memcpy(turned_small.bytes + 58, h6, sizeof h6);
  float obb[9];
  leaf_node_bad_kind_seen = false;
  leaf_node_get_obb(turned_small.bytes, obb);
  EXPECT_FALSE(leaf_node_bad_kind_seen);
  EXPECT_EQ(obb[2], -70.0f);  // -32768 is -1 exactly
  EXPECT_NEAR(obb[4], 32767 / 32768.0f * (936 * 70 / 65535.0f), 1e-6f);
  EXPECT_NEAR(obb[6], 32767 / 32768.0f * (1872 * 70 / 65535.0f), 1e-6f);
  vector3d mn, mx;
  leaf_node_get_world_aabb(turned_small.bytes, mn, mx);
  EXPECT_NEAR(mn.z, -70.0f, 1e-3f);
  // The half extents start at 58 and take 6 bytes, ending the record at 64. A size of 0 is the
  // answer for a kind that is no box, and the embedded tree's leaf check relies on it.
  EXPECT_EQ(leaf_node_box_bytes(box_kind_obb_small), 64u);
  EXPECT_EQ(leaf_node_box_bytes(10), 0u);
}

TEST(BoxLeaf, SphereTouchesTheBoxUnlessTheLeafIsExcluded) {
  box_node o = turned();  // world x in [7, 13], z in [-6, -4], y in [-2, 2]
  EXPECT_TRUE(leaf_node_touches_sphere(o.bytes, vector3d(10, 0, -5), 0));  // inside
  // The nearest face is x = 13, so the distance equals the radius; touching counts.
  EXPECT_TRUE(leaf_node_touches_sphere(o.bytes, vector3d(15, 0, -5), 2));  // touches the face
  EXPECT_FALSE(leaf_node_touches_sphere(o.bytes, vector3d(15.1f, 0, -5), 2));
  // The nearest corner (13, 2, -4) is 1.5 away on each axis, about 2.6 in all. Comparing each axis
  // with the radius separately would accept this sphere.
  EXPECT_FALSE(leaf_node_touches_sphere(o.bytes, vector3d(14.5f, 3.5f, -2.5f), 2));  // off the corner
  // Bit 0 of byte 2 takes the leaf out of the sphere test, even with the centre inside the box.
  o.bytes[2] |= 0x01;
  EXPECT_FALSE(leaf_node_touches_sphere(o.bytes, vector3d(10, 0, -5), 5));
}

// ---- the level-box test ----

box_node obb(const vector3d& centre, const vector3d& x, const vector3d& y, const vector3d& z) {
  box_node b;
  std::memset(b.bytes, 0, sizeof b.bytes);
  obb_large_leaf_init(b.bytes, 0, 0, nullptr, centre, x, y, z);
  return b;
}

// The world behind the fake lookup: leaf is the answer it gives, while asked and kind keep the
// latest question. The query holds this struct's address, so it must outlive the query.
struct leaf_world {
  const void* leaf;
  vector3d asked;
  uint8_t kind;
  uint32_t asks;
};

collision_leaf_query query_over(leaf_world& w, uint32_t entity, const vector3d& offset) {
  collision_leaf_query q{};
  q.entity = entity;
  q.offset = offset;
  q.lookup.context = &w;
  q.lookup.leaf_at = [](const collision_leaf_lookup* self, const matrix4x4& at, uint8_t kind) -> const void* {
    auto* world = static_cast<leaf_world*>(self->context);
    // The asked position travels as the translation in the matrix's fourth row.
    world->asked = vector3d(at.m[3][0], at.m[3][1], at.m[3][2]);
    world->kind = kind;
    ++world->asks;
    return world->leaf;
  };
  return q;
}

TEST(BoxLeaf, LevelTestCountsTheCornersAtTheBottom) {
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  struct row {
    const char* name;
    box_node box;
    uint32_t bottom;
    bool level;
  };
  const row rows[] = {
      {"axis-aligned (kind 5)", aabb(), 4, true},
      {"axis-aligned (kind 7)", obb(vector3d(0, 3, 0), vector3d(2, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 4)), 4,
       true},
      {"turned about the vertical", turned(), 4, true},
      {"turned about y by 0.3", obb(vector3d(0, 0, 0), vector3d(2 * c, 0, -2 * s), vector3d(0, 1, 0),
                                    vector3d(4 * s, 0, 4 * c)),
       4, true},
      // Tilted about x: one edge lowest.
      {"tilted about a horizontal axis", obb(vector3d(0, 0, 0), vector3d(2, 0, 0), vector3d(0, c, s),
                                             vector3d(0, -4 * s, 4 * c)),
       2, false},
      // Thinner than the tolerance: all eight corners count.
      {"flatter than 0.01", obb(vector3d(0, 0, 0), vector3d(2, 0, 0), vector3d(0, 0.004f, 0), vector3d(0, 0, 4)), 8,
       false},
      {"just taller than 0.01", obb(vector3d(0, 0, 0), vector3d(2, 0, 0), vector3d(0, 0.006f, 0), vector3d(0, 0, 4)),
       4, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(leaf_node_bottom_corner_count(r.box.bytes), r.bottom);
    leaf_world w{r.box.bytes, vector3d(0, 0, 0), 0, 0};
    EXPECT_EQ(collision_leaf_is_level(query_over(w, 0, vector3d(1, 2, 3))), r.level);
    // The lookup is asked for the large oriented kind even in the first row, where the leaf it
    // returns is axis-aligned.
    EXPECT_EQ(w.kind, box_kind_obb_large);
  }
}

TEST(BoxLeaf, LevelTestAsksAtTheEntityPlusTheOffsetOrAtTheOffset) {
  box_node box = aabb();
  leaf_world w{box.bytes, vector3d(0, 0, 0), 0, 0};
  // No entity: the offset is the world point.
  EXPECT_TRUE(collision_leaf_is_level(query_over(w, 0, vector3d(1, 2, 3))));
  expect_vector(w.asked, 1, 2, 3);
  // The table must exist before the entity takes a handle, and the inner block destroys the entity
  // before the table is freed.
  entity_handle_table_init();
  {
    entity_base e;
    ASSERT_NE(e.handle, 0u);
    e.set_abs_position(vector3d(10, 20, 30));
    EXPECT_TRUE(collision_leaf_is_level(query_over(w, e.handle, vector3d(1, 2, 3))));
    expect_vector(w.asked, 11, 22, 33);
  }
  // A handle that no longer resolves falls back to the offset.
  EXPECT_TRUE(collision_leaf_is_level(query_over(w, 0x12345, vector3d(4, 5, 6))));
  expect_vector(w.asked, 4, 5, 6);
  entity_handle_table_free();
  // No leaf there, or no lookup: not level.
  w.leaf = nullptr;
  EXPECT_FALSE(collision_leaf_is_level(query_over(w, 0, vector3d(1, 2, 3))));
  collision_leaf_query bare{};
  EXPECT_FALSE(collision_leaf_is_level(bare));
}

TEST(BoxLeaf, AnOrientedBoxIsBoundedByTheSumOfItsAxesReaches) {
  const struct {
    vector3d a, b, d, reach;
  } cases[] = {
      {vector3d(2, 0, 0), vector3d(0, 3, 0), vector3d(0, 0, 4), vector3d(2, 3, 4)},  // on the world axes
      {vector3d(1, 1, 0), vector3d(-1, 1, 0), vector3d(0, 0, -0.5f), vector3d(2, 2, 0.5f)},  // turned 45 degrees
      {vector3d(-1, -2, -3), vector3d(0, 0, 0), vector3d(0, 0, 0), vector3d(1, 2, 3)},  // flat, signs dropped
  };
  const vector3d c(10, -5, 1);
  for (const auto& k : cases) {
    vector3d mn, mx;
    // Each reach adds absolute parts: in the 45 degree case x gets |1| + |-1| = 2, so the bounds
    // run from 8 to 12. The negative axis of the flat case must not swap the minimum and the
    // maximum.
    oriented_box_bounds(c, k.a, k.b, k.d, mn, mx);
    EXPECT_FLOAT_EQ(mn.x, c.x - k.reach.x);
    EXPECT_FLOAT_EQ(mn.y, c.y - k.reach.y);
    EXPECT_FLOAT_EQ(mn.z, c.z - k.reach.z);
    EXPECT_FLOAT_EQ(mx.x, c.x + k.reach.x);
    EXPECT_FLOAT_EQ(mx.y, c.y + k.reach.y);
    EXPECT_FLOAT_EQ(mx.z, c.z + k.reach.z);
  }
}

}  // namespace
