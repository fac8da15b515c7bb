/*
 * Checks that option variables read literals, node variables and actor defaults in the right
 * order, and that locations turn into the expected world points. The fixture installs a defaults
 * lookup that returns its own param_list, so a test fills defaults and the reads fall back to it.
 * The location tests place actors at known positions and angles, then compare resolve's point, and
 * often its status, with values worked out by hand.
 */
#include "ai/slim/slim_option_vars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "resources/params/param_list.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// A global, because the lookup is a plain function pointer and cannot carry the fixture with it.
param_list* g_defaults = nullptr;
const param_list* defaults_lookup(uint32_t) { return g_defaults; }

class OptionVars : public slim_test::slim_world {
 protected:
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    // The pointer is set before the lookup is installed, so the lookup never answers with a stale
    // value.
    g_defaults = &defaults;
    ai_set_default_values_lookup(defaults_lookup);
  }
  void TearDown() override {
    // The lookup is removed first, while the defaults it answers with still exist; the member
    // itself is destroyed after TearDown.
    ai_set_default_values_lookup(nullptr);
    g_defaults = nullptr;
    slim_test::slim_world::TearDown();
  }
  param_list defaults;
};

TEST_F(OptionVars, FloatReadsTheLiteralTheVariableOrTheActorDefaults) {
  slim_test::slim_actor owner("owner");
  owner.basic->set_float_param(h("speed"), 4.5f);
  defaults.set_float(h("reach"), 2.0f);
  struct row {
    slim::float_option_var var;
    float expected;
  };
  const std::vector<row> rows = {
      {slim::float_option_var(3.0f), 3.0f},
      {slim::float_option_var(static_cast<float>(3)), 3.0f},  // the integer form
      {slim::float_option_var(static_cast<float>(static_cast<int32_t>(slim::ai_target_self))), -2.0f},
      {slim::float_option_var("speed"), 4.5f},
      {slim::float_option_var("SPEED"), 4.5f},  // names are case-blind
      {slim::float_option_var("reach"), 2.0f},  // absent here: the actor defaults
      {slim::float_option_var("nowhere"), 0.0f},
  };
  for (const row& r : rows) EXPECT_EQ(r.var.get(owner.main.get()), r.expected) << r.var.to_string().c_str();
  // Reads are live: nothing is cached in the variable.
  const slim::float_option_var speed("speed");
  owner.basic->set_float_param(h("speed"), 7.0f);
  EXPECT_EQ(speed.get(owner.main.get()), 7.0f);
  EXPECT_EQ(speed.get_from_node(owner.basic), 7.0f);
  // The node holds 7.0 at this point, but a null controller gives no way to reach it, so the read
  // is 0.0.
  EXPECT_EQ(speed.get(nullptr), 0.0f);
}

TEST_F(OptionVars, ToStringGivesTheNameOrTheFormattedLiteral) {
  EXPECT_STREQ(slim::float_option_var(1.5f).to_string().c_str(), "1.500");
  EXPECT_STREQ(slim::float_option_var("Speed").to_string().c_str(), "speed");
  // A name built from a hash alone has no text, so its display form is the hash in hex.
  slim::float_option_var by_hash;
  by_hash.is_variable = 1;
  by_hash.variable = named_hash(string_hash(0x1234abcdu));
  EXPECT_STREQ(by_hash.to_string().c_str(), "0x1234ABCD");
}

TEST_F(OptionVars, CopiesOwnTheirNameText) {
  slim::float_option_var a("speed");
  slim::float_option_var b = a;
  ASSERT_NE(b.variable.text, nullptr);
  // The two texts must be separate buffers, since each object frees its own on destruction.
  EXPECT_NE(b.variable.text, a.variable.text);
  slim::float_option_var c(1.0f);
  // Assigning over a literal has to bring across both the text and the is_variable mark.
  c = b;
  { slim::float_option_var gone = a; }
  // Read after another copy of the same name has been destroyed, which would show up here if the
  // text were shared.
  EXPECT_STREQ(c.variable.text, "speed");
  EXPECT_EQ(c.is_variable, 1);
  slim::float_option_var literal(2.0f);
  slim::float_option_var literal_copy = literal;
  // A literal has no name, so copying one must cope with null text.
  EXPECT_EQ(literal_copy.variable.text, nullptr);
}

TEST_F(OptionVars, FlagReadsTheLiteralOrTheNodeFlagAndAnUnknownNameIsInert) {
  slim_test::slim_actor owner("owner");
  const int32_t index = ai_flag_dictionary::instance()->find(h("is_slim_actor"));
  // Fatal on failure, because the index is passed to set_flag below.
  ASSERT_GE(index, 0);
  // Upper case on purpose: it must land on the same index as the lower-case lookup above.
  const slim::flag_option_var named("IS_SLIM_ACTOR");
  EXPECT_EQ(named.flag_index, index);
  owner.basic->set_flag(index, true);
  EXPECT_TRUE(named.get(owner.main.get()));
  owner.basic->set_flag(index, false);
  EXPECT_FALSE(named.get(owner.main.get()));

  const slim::flag_option_var unknown("no_such_flag_anywhere");
  EXPECT_EQ(unknown.flag_index, -1);
  EXPECT_FALSE(unknown.get(owner.main.get()));
  // The dictionary is asked without adding the name.
  EXPECT_EQ(ai_flag_dictionary::instance()->find(h("no_such_flag_anywhere")), -1);

  // Literals never touch the controller, so null is fine here, while the named flag below reads
  // false without one.
  EXPECT_TRUE(slim::flag_option_var(true).get(nullptr));
  EXPECT_FALSE(slim::flag_option_var(false).get(owner.main.get()));
  EXPECT_FALSE(named.get(nullptr));
}

TEST_F(OptionVars, Vector3dSetWritesTheVariableOrOnlyTheLiteral) {
  slim_test::slim_actor owner("owner");
  slim::vector3d_option_var literal(vector3d(1.0f, 2.0f, 3.0f));
  // Copied before the set, so it shows that changing one literal leaves its copies alone.
  const slim::vector3d_option_var literal_twin = literal;
  literal.set(owner.main.get(), vector3d(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(literal.get(owner.main.get()).y, 5.0f);
  EXPECT_EQ(literal_twin.get(owner.main.get()).y, 2.0f);
  bool missing = false;
  owner.basic->get_vector3d_param(h("goal"), &missing);
  EXPECT_TRUE(missing) << "a literal set writes no variable";

  slim::vector3d_option_var ref("Goal");
  defaults.set_vector3d(h("goal"), vector3d(9.0f, 9.0f, 9.0f));
  EXPECT_EQ(ref.get(owner.main.get()).x, 9.0f) << "absent: the actor defaults";
  ref.set(owner.main.get(), vector3d(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(owner.basic->get_vector3d_param(h("goal")).x, 7.0f);
  // A separate variable of the same name sees the write, which shows the value lives in the node.
  EXPECT_EQ(slim::vector3d_option_var("goal").get(owner.main.get()).y, 8.0f);
  EXPECT_EQ(ref.value.x, 0.0f) << "a reference keeps its literal field untouched";
  EXPECT_EQ(slim::vector3d_option_var("elsewhere").get(owner.main.get()).z, 0.0f);
}

TEST_F(OptionVars, StringHashReadsTheVariableNotTheHashOfItsName) {
  slim_test::slim_actor owner("owner");
  owner.basic->active_params().set_hash(h("mood"), h("angry"));
  // Only the defaults hold this name, so reading it exercises the fallback.
  defaults.set_hash(h("stance"), h("low"));
  EXPECT_EQ(slim::string_hash_option_var("mood").get(owner.basic).value, h("angry"));
  EXPECT_EQ(slim::string_hash_option_var("stance").get(owner.basic).value, h("low"));
  EXPECT_EQ(slim::string_hash_option_var("absent").get(owner.basic).value, 0u);
  // The literal form returns the hash it was given, whereas the named form above looks that hash
  // up and returns the value stored under it.
  EXPECT_EQ(slim::string_hash_option_var(string_hash("mood")).get(owner.basic).value, h("mood"));
  EXPECT_EQ(slim::string_hash_option_var("mood").get(nullptr).value, 0u);
}

// ---- locations --------------------------------------------------------------------------------

// An actor standing at p with the axes turned by yaw about world up.
void place(entity_base& e, const vector3d& p, float yaw) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(0.0f, 1.0f, 0.0f), yaw);
  // Row 3 holds the translation; it is written after the rotation has filled the matrix.
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  e.set_abs_po(m);
}

slim::location_option_var location(uint32_t target, float a, float b, float distance) {
  // The reference stays at the owner itself and both flags stay false, so a test changes only the
  // fields it is about.
  slim::location_option_var l(target);
  l.direction_a = slim::float_option_var(a);
  l.direction_b = slim::float_option_var(b);
  l.distance = slim::float_option_var(distance);
  return l;
}

void expect_near(const vector3d& v, const vector3d& e) {
  // A tolerance is needed because a quarter turn in floats leaves tiny remainders in axes that
  // should be exactly zero.
  EXPECT_NEAR(v.x, e.x, 1e-5f);
  EXPECT_NEAR(v.y, e.y, 1e-5f);
  EXPECT_NEAR(v.z, e.z, 1e-5f);
}

TEST(LocationOptionVar, HasNoDirectionOnlyWhenBothDirectionsReadTheCount) {
  EXPECT_TRUE(slim::location_option_var(4).has_no_direction(nullptr));
  // 6.5 truncates to 6, and the distance of 3 plays no part in the answer.
  EXPECT_TRUE(location(4, 6.5f, 6, 3).has_no_direction(nullptr));  // read truncated
  EXPECT_FALSE(location(4, 0, 6, 0).has_no_direction(nullptr));
  EXPECT_FALSE(location(4, 6, 5, 0).has_no_direction(nullptr));
}

TEST_F(OptionVars, LocationsResolve) {
  slim_test::slim_actor owner("owner");
  slim_test::slim_actor other("other");
  // Owner at (1, 0, 1) facing world +x (its row 2), other at (10, 0, 0).
  place(owner.a, vector3d(1.0f, 0.0f, 1.0f), 1.5707964f);
  // Left unturned, so its forward is world +z while the owner's is +x; the result shows whose axes
  // were used.
  place(other.a, vector3d(10.0f, 0.0f, 0.0f), 0.0f);
  owner.basic->set_target_entity(4, &other.a);
  owner.basic->set_target_location(6, vector3d(0.0f, 5.0f, 0.0f));
  // Two perpendicular axes blended to unit length give 0.7071 on each, times a distance of 2:
  // about 1.414.
  const float diag = std::sqrt(0.5f) * 2.0f;
  struct row {
    const char* what;
    slim::location_option_var l;
    uint32_t status;
    vector3d expected;
  };
  std::vector<row> rows;
  rows.push_back({"self", slim::location_option_var(slim::ai_target_self), 0, {1, 0, 1}});
  rows.push_back({"empty slot", location(3, 0, 6, 5), 1, {0, 0, 0}});
  rows.push_back({"no target", slim::location_option_var(slim::ai_target_count), 1, {0, 0, 0}});
  rows.push_back({"forward + count, 3 along the owner's row 2", location(4, 0, 6, 3), 0, {13, 0, 0}});
  // The owner's row 0 is world -z after the turn; rows 2 and 0 blend.
  rows.push_back({"diagonal", location(4, 0, 2, 2), 0, {10 + diag, 0, -diag}});
  // Directions 0 and 1 are opposite and sum to nothing, so even a distance of 100 leaves the
  // target's own position.
  rows.push_back({"cancelling", location(4, 0, 1, 100), 0, {10, 0, 0}});
  // A location can be the target because the owner supplies the axes: (0, 5, 0) plus 1 along
  // direction 4, up, is (0, 6, 0).
  rows.push_back({"location target", location(6, 4, 6, 1), 0, {0, 6, 0}});
  {
    slim::location_option_var l = location(4, 0, 6, 2);
    // Reference and target are the same slot, so no line joins them and the default f is used: 2
    // along +z from (10, 0, 0).
    l.reference = 4;
    l.relative_to_reference = slim::flag_option_var(true);
    rows.push_back({"relative to itself: f = (0, 0, 1)", l, 0, {10, 0, 2}});
  }
  {
    slim::location_option_var l = location(4, 0, 6, 2);
    l.reference = slim::ai_target_self;
    l.relative_to_reference = slim::flag_option_var(true);
    // f runs from the target (10, 0, 0) to the owner (1, 0, 1).
    vector3d f(-9.0f, 0.0f, 1.0f);
    // The length is the square root of 82, about 9.055, so f is near (-0.994, 0, 0.110) and the
    // expected point near (8.012, 0, 0.221).
    f.normalize();
    rows.push_back({"relative to the owner", l, 0, {10 + 2 * f.x, 0, 2 * f.z}});
  }
  {
    slim::location_option_var l = location(4, 0, 6, 2);
    // Slot 6 is a bare location with no axes to lend, so without the relative flag this fails with
    // status 2.
    l.reference = 6;
    rows.push_back({"orienting by a location", l, 2, {0, 0, 0}});
  }
  {
    slim::location_option_var l = location(4, 0, 6, 2);
    l.reference = 6;
    l.relative_to_reference = slim::flag_option_var(true);
    // The line from (10, 0, 0) to (0, 5, 0) is (-10, 5, 0), about 11.18 long; 2 units along it
    // reach about (8.211, 0.894, 0).
    rows.push_back({"relative to a location", l, 0, {10 - 2 * 10 / std::sqrt(125.0f), 2 * 5 / std::sqrt(125.0f), 0}});
  }
  {
    // The reverse case: the target is now the location, and the relative path needs the target's
    // entity, so the status is 2.
    slim::location_option_var l = location(6, 0, 6, 2);
    l.reference = 4;
    l.relative_to_reference = slim::flag_option_var(true);
    rows.push_back({"relative from a location target", l, 2, {0, 0, 0}});
  }
  {
    slim::location_option_var l = location(4, 0, 6, 0);
    l.explicit_offsets = slim::flag_option_var(true);
    l.direction_a = slim::float_option_var(1.0f);   // side: the owner's row 0 (world -z)
    l.direction_b = slim::float_option_var(2.0f);   // up
    l.distance = slim::float_option_var(3.0f);      // forward: world +x
    l.flatten_mode = slim::float_option_var(1.0f);  // no effect with explicit offsets
    // From (10, 0, 0): forward adds 3 to x, up adds 2 to y, and side 1 along world -z gives z of
    // -1.
    rows.push_back({"explicit offsets", l, 0, {13, 2, -1}});
  }
  for (const row& r : rows) {
    // 99 is no valid status, so a resolve that failed to write one, even on success, would be
    // caught.
    uint32_t status = 99;
    const vector3d p = r.l.resolve(owner.main.get(), &status);
    EXPECT_EQ(status, r.status) << r.what;
    expect_near(p, r.expected);
    r.l.resolve(owner.main.get(), nullptr);  // no status wanted
  }
}

TEST_F(OptionVars, FlattenModesShortenASlopingDirection) {
  slim_test::slim_actor owner("owner");
  place(owner.a, vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  // Forward (+z) and up blend to a 45-degree slope of length 4.
  const float s = std::sqrt(0.5f) * 4.0f;
  struct row {
    float mode;
    vector3d expected;
  };
  // s is about 2.83. Modes 1 and 2 agree because the actor stands upright, so its up is world y;
  // the unknown mode 7 leaves the slope as it is, like 0.
  const row rows[] = {{0.0f, {0, s, s}}, {1.0f, {0, 0, s}}, {2.0f, {0, 0, s}}, {7.0f, {0, s, s}}};
  for (const row& r : rows) {
    slim::location_option_var l = location(slim::ai_target_self, 0, 4, 4);
    l.flatten_mode = slim::float_option_var(r.mode);
    expect_near(l.resolve(owner.main.get(), nullptr), r.expected);
  }
}

TEST_F(OptionVars, LocationFieldsMayNameVariables) {
  slim_test::slim_actor owner("owner");
  place(owner.a, vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  slim::location_option_var l = location(slim::ai_target_self, 0, 6, 0);
  l.distance = slim::float_option_var("step");
  owner.basic->set_float_param(h("step"), 2.0f);
  expect_near(l.resolve(owner.main.get(), nullptr), {0, 0, 2});
  owner.basic->set_float_param(h("step"), 5.0f);
  // Copied after the variable changed to 5; the copy carries the name and reads the node for
  // itself.
  const slim::location_option_var copy = l;
  expect_near(copy.resolve(owner.main.get(), nullptr), {0, 0, 5});
}

TEST_F(OptionVars, ADeadOwnerHasNoSelfButStillOrientsOffsets) {
  slim_test::slim_actor owner("owner");
  slim_test::slim_actor other("other");
  place(owner.a, vector3d(0.0f, 0.0f, 0.0f), 0.0f);
  // Turned a quarter so its own forward is +x: orienting by it would give (6, 0, 0), not the (5,
  // 0, 1) expected below.
  place(other.a, vector3d(5.0f, 0.0f, 0.0f), 1.5707964f);
  owner.basic->set_target_entity(4, &other.a);
  // With the core dead the self target becomes invalid, but orientation takes the owner straight
  // from the controller and still works.
  owner.a.core->alive = 0;
  uint32_t status = 0;
  expect_near(slim::location_option_var(slim::ai_target_self).resolve(owner.main.get(), &status), {0, 0, 0});
  EXPECT_EQ(status, 1u);
  // Slot 4 oriented by the (dead) owner's own row 2, world +z.
  expect_near(location(4, 0, 6, 1).resolve(owner.main.get(), &status), {5, 0, 1});
  EXPECT_EQ(status, 0u);
}

TEST_F(OptionVars, OwnersThatAreNotActorsResolveToTheOriginWithStatusZero) {
  slim::slim_generic_controller* none = nullptr;
  // Starts at 7 so the check proves that resolve writes 0 before it returns early for the null
  // controller.
  uint32_t status = 7;
  expect_near(slim::location_option_var(slim::ai_target_self).resolve(none, &status), {0, 0, 0});
  EXPECT_EQ(status, 0u);
}

}  // namespace
