/*
 * Checks the skeleton functions on small bone tables built in memory: validation refuses bad
 * indices and loops, lookups answer by name and by member index, and placing or moving a bone
 * carries its descendants. Tables start as valid, unlinked roots, and bones are then hung under
 * one another. The tests damage such a table or pair it with one matrix per bone and compare each
 * child's placement relative to its parent before and after.
 */
#include "entity/conglomerate/conglomerate_skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/model/entity_math.h"
#include "fixtures/support/debug_capture.h"

namespace {

constexpr uint16_t end = bone_link_end;

// Bones of a conglomerate with `members` members: bone i has member index
// members + i, name 10 * (i + 1) and matrix i.
std::vector<bone_record> bones_of(uint32_t members, uint32_t count) {
  // Names rise with the index, as the sorted table needs: 10, 20, 30. Each bone starts as a root
  // with no children.
  std::vector<bone_record> b(count);
  for (uint32_t i = 0; i < count; ++i)
    b[i] = {10 * (i + 1), i, 0, static_cast<uint16_t>(members + i), -1, end, end};
  return b;
}

// Bone `child` under bone `parent`, appended at the end of its child list.
void link(std::vector<bone_record>& b, uint32_t members, uint32_t parent, uint32_t child) {
  b[child].parent = static_cast<int16_t>(members + parent);
  // The slot to fill is found by walking the parent's list to its end mark. With 2 members,
  // hanging bones 1 and 2 under bone 0 writes 3 into bone 0's first_child, then 4 into bone 1's
  // next_sibling. A child already in a list must not be linked again.
  uint16_t* slot = &b[parent].first_child;
  while (*slot != end) slot = &b[*slot - members].next_sibling;
  *slot = static_cast<uint16_t>(members + child);
}

skeleton_view view(const std::vector<bone_record>& b, uint32_t members, uint32_t matrices) {
  return {b.data(), static_cast<uint32_t>(b.size()), members, matrices};
}

TEST(ConglomerateSkeleton, EveryBadIndexOrLoopIsRefused) {
  // Members 2, bones 0..3: 0 root, 1 and 2 under 0, 3 under 2.
  auto good = [] {
    auto b = bones_of(2, 4);
    link(b, 2, 0, 1);
    link(b, 2, 0, 2);
    link(b, 2, 2, 3);
    return b;
  };
  {
    auto b = good();
    EXPECT_TRUE(skeleton_validate(view(b, 2, 4), 1));
  }
  struct bad_case {
    const char* what;
    void (*damage)(std::vector<bone_record>&);
  };
  // With 2 members and 4 bones, links may hold 2 to 5: 6 is the first past the end, 0 and 1 are
  // members, and 0xFFFD, one below the end mark, is taken as an index.
  const bad_case cases[] = {
      {"self index of another bone", [](std::vector<bone_record>& b) { b[1].self = 4; }},
      {"parent past the bones", [](std::vector<bone_record>& b) { b[3].parent = 6; }},
      {"parent that is a member", [](std::vector<bone_record>& b) { b[3].parent = 1; }},
      {"parent that is the bone itself", [](std::vector<bone_record>& b) { b[3].parent = 5; }},
      {"first child past the bones", [](std::vector<bone_record>& b) { b[3].first_child = 6; }},
      {"first child that is a member", [](std::vector<bone_record>& b) { b[3].first_child = 0; }},
      {"next sibling past the bones", [](std::vector<bone_record>& b) { b[2].next_sibling = 0xFFFD; }},
      {"matrix past the matrices", [](std::vector<bone_record>& b) { b[2].matrix = 4; }},
      {"parents in a ring", [](std::vector<bone_record>& b) {
         // Each parent is in range by itself; the chain is stopped when its fifth step passes the
         // bone count of 4.
         b[0].parent = 5;  // bone 0 under bone 3, which is under 2, under 0
       }},
      {"child links in a ring", [](std::vector<bone_record>& b) {
         // Each bone is still reached just once, so the check for a second arrival passes; no root
         // is left to walk from, and 0 bones visited against 4 gives the ring away.
         b[3].first_child = 2;  // bone 0 under bone 3: 0 -> 2 -> 3 -> 0
       }},
      {"a bone that is its own child", [](std::vector<bone_record>& b) { b[1].first_child = 3; }},
      {"a bone in two child lists", [](std::vector<bone_record>& b) { b[1].first_child = 5; }},
      {"sibling chain back to its start", [](std::vector<bone_record>& b) { b[2].next_sibling = 3; }},
      {"names out of order", [](std::vector<bone_record>& b) { b[3].name = 1; }},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_capture capture;
    auto b = good();
    c.damage(b);
    EXPECT_FALSE(skeleton_validate(view(b, 2, 4), 1));
    EXPECT_GT(capture.count(), 0u);
  }
  // A ring of two bones no root leads into: each is reached once.
  auto ring = bones_of(0, 3);
  // Bone 0 is the only root, so the walk visits 1 bone of 3.
  ring[1].first_child = 2;
  ring[2].first_child = 1;
  EXPECT_FALSE(skeleton_validate(view(ring, 0, 3), 1));
}

TEST(ConglomerateSkeleton, MemberParentsMustNameTheConglomerateAMemberOrABone) {
  struct row {
    std::vector<uint8_t> parents;
    bool valid;
  };
  // Three members, two bones (member indices 3 and 4).
  const row rows[] = {
      {{255, 0, 1}, true},
      {{255, 4, 3}, true},
      {{255, 255, 5}, false},  // past the bones
      {{255, 2, 1}, false},    // 1 -> 2 -> 1
      {{0, 255, 255}, false},  // its own parent
      {{255, 255}, false},     // fewer parents than members
  };
  // In the row {255, 2, 1}, member 1 goes 2, 1, 2, 1 and the fourth step passes the member count
  // of 3. A bone as parent ends the chain.
  for (const row& r : rows) {
    debug_capture capture;
    EXPECT_EQ(member_parents_validate(r.parents.data(), static_cast<uint32_t>(r.parents.size()), 3, 2, 1), r.valid);
  }
  EXPECT_TRUE(member_parents_validate(nullptr, 0, 3, 2, 1));
  EXPECT_TRUE(member_local_index_valid(1, 2));
  EXPECT_FALSE(member_local_index_valid(2, 2));
  EXPECT_FALSE(member_local_index_valid(0xFFFF, 2));
}

TEST(ConglomerateSkeleton, LookupIsByNameAndMemberIndex) {
  auto b = bones_of(5, 3);
  const skeleton_view s = view(b, 5, 3);
  EXPECT_EQ(skeleton_find(s, 20), 1);
  EXPECT_EQ(skeleton_find(s, 25), -1);
  EXPECT_EQ(skeleton_bone(s, 5), &b[0]);
  EXPECT_EQ(skeleton_bone(s, 7), &b[2]);
  EXPECT_EQ(skeleton_bone(s, 8), nullptr);
  EXPECT_EQ(skeleton_bone(s, 4), nullptr);
  EXPECT_EQ(skeleton_bone(s, -1), nullptr);
}

matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  matrix4x4_translation(m, vector3d(x, y, z));
  return m;
}

void expect_near(const matrix4x4& a, const matrix4x4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << r << "," << c;
}

// The child's placement in its parent's frame.
matrix4x4 relative(const matrix4x4& child, const matrix4x4& parent) {
  matrix4x4 inverse, out;
  // Child times inverse parent is the order skeleton_place_bone uses; this inverse holds only for
  // a parent with orthonormal rotation rows.
  matrix4x4_orthonormal_inverse(inverse, parent);
  matrix4x4_multiply(out, child, inverse);
  return out;
}

TEST(ConglomerateSkeleton, PlacingARootCarriesItsChildrenAndNoOtherBone) {
  // 0 root with children 1 and 2; 3 a root of its own.
  auto b = bones_of(0, 4);
  link(b, 0, 0, 1);
  link(b, 0, 0, 2);
  const skeleton_view s = view(b, 0, 4);
  ASSERT_TRUE(skeleton_validate(s, 1));
  std::vector<matrix4x4> m = {at(1, 0, 0), at(1, 2, 0), at(1, 0, 3), at(9, 9, 9)};
  const matrix4x4 before1 = relative(m[1], m[0]), before2 = relative(m[2], m[0]), other = m[3];

  matrix4x4 turned;
  matrix4x4_from_axis_angle(turned, vector3d(0, 1, 0), 1.5707964f);
  // Bone 1 lies along the turning axis and lands at (5, 2, 0); bone 2, 3 away along z, is swung
  // onto the x direction, so it shows whether the rotation is carried.
  po_set_position(turned, vector3d(5, 0, 0));
  skeleton_place_bone(s, m.data(), 0, turned);
  expect_near(m[0], turned);
  expect_near(relative(m[1], m[0]), before1);
  expect_near(relative(m[2], m[0]), before2);
  expect_near(m[3], other);

  skeleton_translate_bone(s, m.data(), 0, vector3d(0, 0, 1));
  expect_near(relative(m[1], m[0]), before1);
  EXPECT_NEAR(m[0].m[3][2], turned.m[3][2] + 1, 1e-5f);
  expect_near(m[3], other);
}

TEST(ConglomerateSkeleton, AWideHierarchyIsCarriedWholePastTwoHundredAndFiftySixPending) {
  // One root with 300 children: all of them pend at once.
  const uint32_t n = 301;
  auto b = bones_of(0, n);
  for (uint32_t i = 1; i < n; ++i) link(b, 0, 0, i);
  const skeleton_view s = view(b, 0, n);
  ASSERT_TRUE(skeleton_validate(s, 1));
  std::vector<matrix4x4> m(n);
  for (uint32_t i = 0; i < n; ++i) m[i] = at(0, static_cast<float>(i), 0);
  // The root is popped and all 300 children are pushed before the next pop. Child i keeps its
  // height: (0, i, 0) goes to (100, i, 0).
  skeleton_place_bone(s, m.data(), 0, at(100, 0, 0));
  for (uint32_t i = 1; i < n; ++i) EXPECT_FLOAT_EQ(m[i].m[3][0], 100.0f) << i;
  skeleton_translate_bone(s, m.data(), 0, vector3d(0, 0, 2));
  for (uint32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(m[i].m[3][2], 2.0f) << i;
}

}  // namespace
