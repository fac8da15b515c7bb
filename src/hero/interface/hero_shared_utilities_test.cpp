/*
 * Checks the shared helpers on bare entities, without a hero or arena. The damageable search is
 * replaced by a recorder, so the test sees which arguments are passed on, and the remaining cases
 * compare results with hand-worked values, including those for a null or unresolved input.
 */
#include "hero/interface/hero_shared_utilities.h"

#include <gtest/gtest.h>

#include "core/math/matrix4x4.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface_calls.h"

namespace {

class HeroSharedUtilities : public entity_test::world_fixture {};

TEST_F(HeroSharedUtilities, TheFlag2MarkChangesBit14Only) {
  entity e(string_hash("flag_owner"), 0);
  // Bits 0, 9 and 31 are set beforehand to show that the neighbours survive. Setting twice gives
  // the same word, so the mark is not a toggle.
  e.flags2 = 0x80000201u;
  entity_set_invulnerable(&e, true);
  EXPECT_EQ(e.flags2, 0x80004201u);
  entity_set_invulnerable(&e, true);
  EXPECT_EQ(e.flags2, 0x80004201u);
  entity_set_invulnerable(&e, false);
  EXPECT_EQ(e.flags2, 0x80000201u);
  entity_set_invulnerable(nullptr, true);  // nothing to mark
}

// What the search was handed.
struct search_call {
  int calls = 0;
  entity_base* searcher = nullptr;
  vector3d position, reference, further;
  damageable_search_limits limits{};
};
// The recorder lambda captures nothing, so the call and its answer pass through these two.
search_call g_call;
entity_base* g_answer = nullptr;

TEST_F(HeroSharedUtilities, TheDamageableSearchLooksAlongTheSearchersUpAxis) {
  hero_world_services s = hero_world();
  s.find_damageable = [](entity_base* searcher, const vector3d& position, const vector3d& reference, const vector3d& further,
                const damageable_search_limits& limits) {
    ++g_call.calls;
    g_call.searcher = searcher;
    g_call.position = position;
    g_call.reference = reference;
    g_call.further = further;
    g_call.limits = limits;
    return g_answer;
  };
  scoped_install<hero_world_services> installed(hero_world, s);
  entity searcher(string_hash("searcher"), 0);
  matrix4x4 m;
  // Lying on his side, the searcher has world x as his up axis, so a reference fixed to world y
  // would be caught.
  m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f), vector3d(5.0f, 6.0f, 7.0f));
  searcher.set_abs_po(m);
  entity found(string_hash("found"), 0);
  g_answer = &found;
  const damageable_search_limits limits{{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11}};
  struct row {
    const char* what;
    entity_base* searcher;
    vector3d reference;
  };
  const row rows[] = {{"a searcher on his side", &searcher, {1.0f, 0.0f, 0.0f}}, {"no searcher", nullptr, {0, 0, 0}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared for each row, so the count of 1 belongs to this call alone.
    g_call = search_call();
    EXPECT_EQ(find_best_damageable_entity_from(r.searcher, vector3d(1, 2, 3), vector3d(0, 0, 4), limits), &found);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.searcher, r.searcher);
    EXPECT_NEAR(g_call.reference.x, r.reference.x, 1e-6f);
    EXPECT_NEAR(g_call.reference.y, r.reference.y, 1e-6f);
    EXPECT_NEAR(g_call.reference.z, r.reference.z, 1e-6f);
    EXPECT_EQ(g_call.position.y, 2.0f);
    EXPECT_EQ(g_call.further.z, 4.0f);
    EXPECT_EQ(g_call.limits.limits[5], 6.0f);
    EXPECT_EQ(g_call.limits.options[4], 11);
  }
  // The answer points at a local entity, so it is dropped before that entity goes.
  g_answer = nullptr;
}

TEST_F(HeroSharedUtilities, APointInAnObstaclesFrameIsItsOffsetAlongTheObstaclesAxes) {
  entity obstacle(string_hash("obstacle"), 0);
  matrix4x4 m;
  // Facing world x, up world y: its x axis is world -z.
  m.set_from_facing_up(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(10.0f, 0.0f, 0.0f));
  obstacle.set_abs_po(m);
  ASSERT_NE(obstacle.handle, 0u);
  vector3d out;
  EXPECT_EQ(point_in_obstacle_frame(obstacle.handle, &out, 12.0f, 1.0f, 3.0f), &out);
  // The offset is (12, 1, 3) - (10, 0, 0) = (2, 1, 3). Along x, which is world -z, that is -3;
  // along up it is 1; along the facing, world x, it is 2.
  EXPECT_NEAR(out.x, -3.0f, 1e-5f);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);
  EXPECT_NEAR(out.z, 2.0f, 1e-5f);
  // An obstacle gone: the world frame.
  point_in_obstacle_frame(0, &out, 12.0f, 1.0f, 3.0f);
  EXPECT_EQ(out.x, 12.0f);
  EXPECT_EQ(out.z, 3.0f);
}

TEST_F(HeroSharedUtilities, AMembersTransformWithoutAConglomerateIsTheIdentity) {
  matrix4x4 out;
  // Two entries are spoiled first, so the identity must really be written.
  out.m[0][0] = 5.0f;
  out.m[3][1] = 7.0f;
  EXPECT_EQ(member_abs_po_or_identity(nullptr, &out, 2), &out);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.m[r][c], r == c ? 1.0f : 0.0f);
}

TEST_F(HeroSharedUtilities, AHitReactionRecordStartsWithUnitEntries) {
  // The two arguments land in word and value, while the entries and last take fixed starting
  // values.
  const quat3_record q(7, 0.5f);
  EXPECT_EQ(q.word, 7u);
  EXPECT_EQ(q.value, 0.5f);
  for (const auto& e : q.entries) {
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(e[2], 0.0f);
    EXPECT_EQ(e[3], 0.0f);
  }
  EXPECT_EQ(q.last, 0u);
}

}  // namespace
