/*
 * Checks create-on-read, reset, clear and assign through two small wrappers that return what the
 * registry writes to its out pointer. A read creates a missing value, so checks that must leave
 * the registry as it is go through has_vector, find, all or empty instead. Each test builds its
 * own registries and shares no state with the others.
 */
#include "world/missions/named_value_registry.h"

#include <gtest/gtest.h>

namespace {

// Sorts before mission_scope, as other_scope sorts after it, so the assign test can place stale
// scopes on both sides of the copied one.
constexpr uint32_t low_scope = 1u;
constexpr uint32_t mission_scope = 0x1234u;
constexpr uint32_t other_scope = 0x9000'0000u;  // above INT32_MAX: keys are unsigned
constexpr uint32_t count_name = 7u;
constexpr uint32_t spot_name = 8u;

// out starts at -1, which no test uses as a default or expects, so a get_num that left it
// unwritten would fail the comparison.
float num(named_value_registry& r, uint32_t scope, uint32_t name, float def, bool reset = false) {
  float out = -1.0f;
  r.get_num(scope, name, def, &out, reset);
  return out;
}

// The same guard as in num: a vector that was never written comes back as (-1, -1, -1).
vector3d vec(named_value_registry& r, uint32_t scope, uint32_t name, const vector3d& def, bool reset = false) {
  vector3d out(-1.0f, -1.0f, -1.0f);
  r.get_vector(scope, name, def, &out, reset);
  return out;
}

// Exact comparison is right here because the tests use small whole numbers, which a float holds
// without rounding.
void expect_vec(const vector3d& v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(NamedValueRegistry, GetNumCreatesWithTheDefaultAndLaterReadsKeepIt) {
  named_value_registry r;
  EXPECT_EQ(num(r, mission_scope, count_name, 5.0f), 5.0f);
  // The first read stored 5, so the default of 7 is ignored.
  EXPECT_EQ(num(r, mission_scope, count_name, 7.0f), 5.0f);
  // Another scope with the same name is its own value.
  EXPECT_EQ(num(r, other_scope, count_name, 2.0f), 2.0f);
  // Adding the second scope may move the entries of the sorted vector; the first scope's value has
  // to survive that.
  EXPECT_EQ(num(r, mission_scope, count_name, 9.0f), 5.0f);
  // Fatal on failure, since the next line dereferences begin().
  ASSERT_EQ(r.all().size(), 2u);
  EXPECT_EQ(r.all().begin()->first, mission_scope);  // unsigned order: 0x1234 before 0x90000000
}

TEST(NamedValueRegistry, ResetSetsTheDefault) {
  named_value_registry r;
  num(r, mission_scope, count_name, 5.0f);
  // Reset erases the 5 and creates the value again as 7. The read after it, with default 1, shows
  // that 7 was stored and not merely returned.
  EXPECT_EQ(num(r, mission_scope, count_name, 7.0f, true), 7.0f);
  EXPECT_EQ(num(r, mission_scope, count_name, 1.0f), 7.0f);
  // Reset on a scope that does not exist yet creates it with the default.
  EXPECT_EQ(num(r, other_scope, count_name, 3.0f, true), 3.0f);
  EXPECT_EQ(num(r, other_scope, count_name, 4.0f), 3.0f);

  vec(r, mission_scope, spot_name, vector3d(1, 2, 3));
  expect_vec(vec(r, mission_scope, spot_name, vector3d(4, 5, 6), true), 4, 5, 6);
  expect_vec(vec(r, mission_scope, spot_name, vector3d(0, 0, 0)), 4, 5, 6);
}

TEST(NamedValueRegistry, NumbersAndVectorsAreSeparateMaps) {
  named_value_registry r;
  num(r, mission_scope, spot_name, 5.0f);
  EXPECT_FALSE(r.has_vector(mission_scope, spot_name));  // the scope has only numbers
  EXPECT_FALSE(r.has_vector(other_scope, spot_name));    // no such scope
  EXPECT_NE(r.find(mission_scope), nullptr);
  EXPECT_EQ(r.find(other_scope), nullptr);  // the query created nothing

  // Creates a vector under the name the number already uses; the number must still read 5
  // afterwards, not the default 0.
  expect_vec(vec(r, mission_scope, spot_name, vector3d(1, 2, 3)), 1, 2, 3);
  EXPECT_TRUE(r.has_vector(mission_scope, spot_name));
  EXPECT_EQ(num(r, mission_scope, spot_name, 0.0f), 5.0f);
  // Resetting the vector leaves the number of the same name alone.
  vec(r, mission_scope, spot_name, vector3d(0, 0, 0), true);
  EXPECT_EQ(num(r, mission_scope, spot_name, 0.0f), 5.0f);
}

TEST(NamedValueRegistry, ANullOutStillCreatesTheValue) {
  named_value_registry r;
  // With no out pointer the call matters only for what it creates. The later read passes 0 as
  // default, so getting 5 proves the value was there.
  r.get_num(mission_scope, count_name, 5.0f, nullptr, false);
  r.get_vector(mission_scope, spot_name, vector3d(1, 1, 1), nullptr, false);
  EXPECT_EQ(num(r, mission_scope, count_name, 0.0f), 5.0f);
  EXPECT_TRUE(r.has_vector(mission_scope, spot_name));
}

TEST(NamedValueRegistry, ClearErasesEveryScope) {
  named_value_registry r;
  num(r, mission_scope, count_name, 5.0f);
  vec(r, other_scope, spot_name, vector3d(1, 2, 3));
  r.clear();
  // Checked before the num call below, which creates a scope again.
  EXPECT_TRUE(r.empty());
  EXPECT_FALSE(r.has_vector(other_scope, spot_name));
  // Had the old 5 survived, it would come back in place of the default 8.
  EXPECT_EQ(num(r, mission_scope, count_name, 8.0f), 8.0f);
}

TEST(NamedValueRegistry, AssignIsASnapshotThatRestores) {
  named_value_registry live;
  named_value_registry checkpoint;
  num(live, mission_scope, count_name, 5.0f);
  vec(live, mission_scope, spot_name, vector3d(1, 2, 3));
  // Stale: assign clears first, whether the scopes sort before or after.
  num(checkpoint, low_scope, count_name, 98.0f);
  num(checkpoint, other_scope, count_name, 99.0f);
  // A stale name inside the scope that is copied: a merge would leave two numbers there, while a
  // true copy leaves one.
  num(checkpoint, mission_scope, spot_name, 97.0f);
  checkpoint.assign(live);
  EXPECT_EQ(checkpoint.all().size(), 1u);
  ASSERT_NE(checkpoint.find(mission_scope), nullptr);
  EXPECT_EQ(checkpoint.find(mission_scope)->numbers.size(), 1u);

  // Changes after the snapshot do not reach it, and the restore undoes them.
  num(live, mission_scope, count_name, 6.0f, true);
  // Together with the next two lines this gives live a second number and two more scopes, all of
  // which the restore has to remove.
  num(live, mission_scope, spot_name, 6.0f);
  num(live, low_scope, count_name, 1.0f);
  num(live, other_scope, count_name, 1.0f);
  // The name exists in the checkpoint, so this read creates nothing and the checkpoint can still
  // be restored from unchanged.
  EXPECT_EQ(num(checkpoint, mission_scope, count_name, 0.0f), 5.0f);
  live.assign(checkpoint);
  EXPECT_EQ(live.all().size(), 1u);
  EXPECT_EQ(num(live, mission_scope, count_name, 0.0f), 5.0f);
  EXPECT_EQ(live.find(mission_scope)->numbers.size(), 1u);
  expect_vec(vec(live, mission_scope, spot_name, vector3d(0, 0, 0)), 1, 2, 3);

  // Into an empty registry, and from an empty one.
  named_value_registry fresh;
  fresh.assign(live);
  EXPECT_EQ(num(fresh, mission_scope, count_name, 0.0f), 5.0f);
  // Copying from an empty registry must empty the target, not leave it as it was.
  fresh.assign(named_value_registry{});
  EXPECT_TRUE(fresh.empty());
}

TEST(NamedValueRegistry, AssignFromItselfChangesNothing) {
  named_value_registry r;
  num(r, mission_scope, count_name, 5.0f);
  vec(r, mission_scope, spot_name, vector3d(1, 2, 3));
  // Clearing first would destroy the source when both are the same object, so assign has to notice
  // this case and do nothing.
  r.assign(r);
  EXPECT_EQ(num(r, mission_scope, count_name, 0.0f), 5.0f);
  EXPECT_TRUE(r.has_vector(mission_scope, spot_name));
}

}  // namespace
