/*
 * Runs variable, flag, range, speed and math commands straight against small test actors and
 * checks what they leave behind. A command is built with its variable name and arguments, executed
 * with the actor's main controller, and judged by reading the actor's basic node, where variables,
 * flags and target slots live. Many cases first store a marker such as 99 or 42, so that a real
 * write of 0.0 can be told from no write at all. Tables of rows hold the edge cases, and
 * SCOPED_TRACE names the row that failed.
 */
#include "ai/slim/classes/slim_var_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "core/math/matrix4x4.h"
#include "interfaces/physical/physical_interface.h"

namespace {

using namespace slim;
using slim_test::slim_actor;

// Node variables are looked up by this hash of their name, so the tests read back by hash what a
// command wrote by name.
uint32_t h(const char* s) { return compute_string_hash(s); }
constexpr uint32_t update = SLIM_PHASE_UPDATE;
// The signed form of the self target, for constructors that take an int32_t target or source; the
// location options below use ai_target_self instead.
constexpr int32_t self = -2;

// Looks the index up by name, so the tests do not depend on where a flag sits in the dictionary.
int32_t flag_index(const char* name) { return ai_flag_dictionary::instance()->find(h(name)); }

// The readers below go to the basic node directly and not through a command, so a check does not
// rest on the code it is checking.
class var_commands : public slim_test::slim_world {
 protected:
  static float fvar(slim_actor& s, const char* name) { return s.basic->get_float_param(h(name)); }
  static int32_t ivar(slim_actor& s, const char* name) { return s.basic->get_int_param(h(name)); }
  static bool flag(slim_actor& s, const char* name) { return s.basic->get_flag(flag_index(name)); }
  // A plain read returns some float whether or not the variable exists; only the out parameter
  // tells an absent variable from a stored one. It starts false, so a true result must come from
  // the node.
  static bool float_missing(slim_actor& s, const char* name) {
    bool missing = false;
    s.basic->get_float_param(h(name), &missing);
    return missing;
  }
};

// Runs one text through both commands. With speed at 3, "speed * 2 + 1" gives 7 in both; "-7.9"
// stays -7.9 as a float but becomes -7 as an int, because truncation goes toward zero and not down
// to -8.
TEST_F(var_commands, float_and_int_commands_write_the_expression_value) {
  slim_actor s("thug");
  s.basic->set_float_param(h("speed"), 3.0f);
  struct row {
    const char* text;
    float as_float;
    int32_t as_int;
  };
  const row rows[] = {
      {"speed * 2 + 1", 7.0f, 7},
      {"7.9", 7.9f, 7},
      {"-7.9", -7.9f, -7},
      {"0 - 0.5", -0.5f, 0},
      // An empty expression still writes, 0.0.
      {"", 0.0f, 0},
      {"  ", 0.0f, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // The 99s make the empty-text rows meaningful: without them an old 0 would look the same as a
    // written 0.
    s.basic->set_float_param(h("out"), 99.0f);
    s.basic->set_int_param(h("count"), 99);
    // Created as "Out" but read back as "out": the case of the name must not matter.
    slim_set_float_var_command f("f", update, var_string_type("Out"), r.text);
    slim_set_int_var_command i("i", update, var_string_type("count"), r.text);
    f.execute(s.main.get(), 0.0f, update);
    i.execute(s.main.get(), 0.0f, update);
    EXPECT_FLOAT_EQ(fvar(s, "out"), r.as_float);
    EXPECT_EQ(ivar(s, "count"), r.as_int);
  }
  // Without an owner node nothing happens.
  slim_set_float_var_command f("f", update, var_string_type("out"), "1");
  // Two ways to lack a node: no controller at all, and a controller whose owner node has been
  // taken away. In the second case idle.basic still exists, so it can be asked whether "out" ever
  // appeared.
  f.execute(nullptr, 0.0f, update);
  slim_actor idle("idle");
  idle.main->set_owner_node(nullptr, true);
  f.execute(idle.main.get(), 0.0f, update);
  EXPECT_TRUE(float_missing(idle, "out"));
}

TEST_F(var_commands, string_hash_and_vector_commands_write_their_values) {
  slim_actor s("thug");
  // The text looks partly like an expression on purpose: it has to be stored word for word, with
  // "2 + 3" not evaluated.
  slim_set_string_var_command str("s", update, var_string_type("mood"), "Grumpy and 2 + 3");
  str.execute(s.main.get(), 0.0f, update);
  EXPECT_STREQ(s.basic->get_string_param(h("mood")), "Grumpy and 2 + 3");

  slim_set_vector3d_var_command vec("v", update, var_string_type("home"), vector3d(1.0f, 2.0f, 3.0f));
  vec.execute(s.main.get(), 0.0f, update);
  const vector3d home = s.basic->get_vector3d_param(h("home"));
  EXPECT_EQ(home.x, 1.0f);
  EXPECT_EQ(home.z, 3.0f);

  // A hash variable copies the named one; an empty value keeps what it had.
  s.basic->active_params().set_hash(h("weapon"), h("bat"));
  // The option is given the name of a variable, so "held" must receive the hash stored under
  // "weapon", which is that of "bat", and not the hash of the word "weapon".
  slim_set_hash_var_command copy("h", update, var_string_type("held"), string_hash_option_var("weapon"));
  copy.execute(s.main.get(), 0.0f, update);
  uint32_t out = 0;
  s.basic->active_params().get_hash(&out, h("held"), 0, nullptr);
  EXPECT_EQ(out, h("bat"));
  // No variable called "nothing_here" was set, so the option resolves to an empty hash and the
  // command must leave "held" alone.
  slim_set_hash_var_command blank("h", update, var_string_type("held"), string_hash_option_var("nothing_here"));
  blank.execute(s.main.get(), 0.0f, update);
  s.basic->active_params().get_hash(&out, h("held"), 0, nullptr);
  EXPECT_EQ(out, h("bat"));
}

// Three actors keep the roles apart: the owner runs the command, slot 0 holds the actor written to
// and slot 1 the actor read from. Slot 3 holds a bare location and slot 5 stays empty for the
// failing cases. "level" differs between owner (2) and source (5.9), so the result shows whose
// node the expression used.
TEST_F(var_commands, on_target_forms_read_the_source_node_and_write_the_target_node) {
  slim_actor owner("owner"), written("written"), read("read");
  owner.basic->set_target_entity(0, &written.a);
  owner.basic->set_target_entity(1, &read.a);
  owner.basic->set_target_location(3, vector3d(1.0f, 0.0f, 0.0f));
  owner.basic->set_float_param(h("level"), 2.0f);
  read.basic->set_float_param(h("level"), 5.9f);
  read.basic->active_params().set_hash(h("tag"), h("red"));

  // The last two arguments are the target, then the source. The source's 5.9 * 2 = 11.8 lands on
  // the target, and the same-named variables on the owner and the source must keep their values.
  slim_set_float_var_on_target_command from_read("f", update, var_string_type("level"), "level * 2", 0, 1);
  from_read.execute(owner.main.get(), 0.0f, update);
  EXPECT_FLOAT_EQ(fvar(written, "level"), 11.8f);
  EXPECT_FLOAT_EQ(fvar(owner, "level"), 2.0f);
  EXPECT_FLOAT_EQ(fvar(read, "level"), 5.9f);

  // With the source set to self the expression uses the owner's level, so 2 * 2 = 4 replaces the
  // 11.8 from the step before.
  slim_set_float_var_on_target_command from_self("f", update, var_string_type("level"), "level * 2", 0, self);
  from_self.execute(owner.main.get(), 0.0f, update);
  EXPECT_FLOAT_EQ(fvar(written, "level"), 4.0f);

  // 0 - 5.9 is -5.9, which truncates toward zero to -5.
  slim_set_int_var_on_target_command count("i", update, var_string_type("count"), "0 - level", 0, 1);
  count.execute(owner.main.get(), 0.0f, update);
  EXPECT_EQ(ivar(written, "count"), -5);

  // Only the source actor has a "tag", so finding "red" on the target proves the option was
  // resolved on the source's node.
  slim_set_hash_var_on_target_command tag("h", update, var_string_type("tag"), string_hash_option_var("tag"), 0, 1);
  tag.execute(owner.main.get(), 0.0f, update);
  uint32_t out = 0;
  written.basic->active_params().get_hash(&out, h("tag"), 0, nullptr);
  EXPECT_EQ(out, h("red"));

  slim_set_string_var_on_target_command str("s", update, var_string_type("mood"), "calm", 0);
  str.execute(owner.main.get(), 0.0f, update);
  EXPECT_STREQ(written.basic->get_string_param(h("mood")), "calm");
  slim_set_vector3d_var_on_target_command vec("v", update, var_string_type("spot"), vector3d(0.0f, 4.0f, 0.0f), 0);
  vec.execute(owner.main.get(), 0.0f, update);
  EXPECT_EQ(written.basic->get_vector3d_param(h("spot")).y, 4.0f);

  // A target or source that holds no actor (empty, a location) writes
  // nothing anywhere.
  struct missing_case {
    const char* what;
    int32_t target, source;
  };
  // Each row breaks just one side. The expression is the constant 1 and needs no variable, yet a
  // source without an actor must still stop the write.
  const missing_case missing[] = {{"empty target", 5, 1}, {"location target", 3, 1}, {"empty source", 0, 5},
                                  {"location source", 0, 3}};
  for (const missing_case& m : missing) {
    SCOPED_TRACE(m.what);
    slim_set_float_var_on_target_command none("f", update, var_string_type("fresh"), "1", m.target, m.source);
    none.execute(owner.main.get(), 0.0f, update);
    // The owner is checked as well, to catch a fallback that would write to it when the target is
    // missing.
    EXPECT_TRUE(float_missing(written, "fresh"));
    EXPECT_TRUE(float_missing(owner, "fresh"));
  }
}

TEST_F(var_commands, flag_commands_and_the_flag_sense) {
  slim_actor owner("owner"), other("other");
  owner.basic->set_target_entity(0, &other.a);
  owner.basic->set_target_location(3, vector3d(1.0f, 0.0f, 0.0f));

  slim_set_flag_command raise("r", update, var_string_type("currently_alerted"), flag_option_var(true));
  // The sense is given mixed case, and its name is expected in lower case; it must still find the
  // flag that the command raises under the lower-case spelling.
  slim_flag_sense alerted(var_string_type("Currently_Alerted"));
  EXPECT_STREQ(alerted.name.c_str(), "currently_alerted");
  EXPECT_FALSE(alerted.evaluate(owner.main.get(), 0, 0.0f));
  raise.execute(owner.main.get(), 0.0f, update);
  EXPECT_TRUE(flag(owner, "currently_alerted"));
  EXPECT_TRUE(alerted.evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_FALSE(alerted.evaluate(nullptr, 0, 0.0f));

  // A name the dictionary lacks does nothing and reads false.
  slim_set_flag_command unknown("u", update, var_string_type("no_such_flag_anywhere"), flag_option_var(true));
  EXPECT_EQ(unknown.flag_index, -1);
  unknown.execute(owner.main.get(), 0.0f, update);
  EXPECT_FALSE(slim_flag_sense(var_string_type("no_such_flag_anywhere")).evaluate(owner.main.get(), 0, 0.0f));

  // On AI_TARGET_SELF the owner's flag is written even when it is dead.
  owner.a.core->alive = 0;
  slim_set_flag_on_target_command lower_self("l", update, "currently_alerted", flag_option_var(false), self);
  lower_self.execute(owner.main.get(), 0.0f, update);
  EXPECT_FALSE(flag(owner, "currently_alerted"));

  // On another actor the value reads the owner's flags, not the target's.
  owner.basic->set_flag(flag_index("currently_alerted"), true);
  // Built with a flag name and not a constant, so the value is looked up at each execution. The
  // same object first copies true and then, once the owner's flag drops, false.
  slim_set_flag_on_target_command copy("c", update, "currently_alerted", flag_option_var("currently_alerted"), 0);
  copy.execute(owner.main.get(), 0.0f, update);
  EXPECT_TRUE(flag(other, "currently_alerted"));
  owner.basic->set_flag(flag_index("currently_alerted"), false);
  copy.execute(owner.main.get(), 0.0f, update);
  EXPECT_FALSE(flag(other, "currently_alerted"));

  // A location target has no node to write.
  slim_set_flag_on_target_command at_location("c", update, "currently_alerted", flag_option_var(true), 3);
  // Both actors are checked, since a wrong fallback could write to the owner or to the actor in
  // slot 0.
  at_location.execute(owner.main.get(), 0.0f, update);
  EXPECT_FALSE(flag(owner, "currently_alerted"));
  EXPECT_FALSE(flag(other, "currently_alerted"));
}

// Location A is (3, -3, 4) and B sits at the origin, so the 3D distance is sqrt(9 + 9 + 16) and
// the horizontal one sqrt(9 + 16) = 5. The vertical mode keeps its sign, A minus B, hence -3.
TEST_F(var_commands, range_modes_measure_between_two_locations) {
  slim_actor owner("owner"), tilted("tilted");
  owner.a.set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
  owner.basic->set_target_location(3, vector3d(3.0f, -3.0f, 4.0f));
  // A target whose up row is x: its surface-relative range drops the x part.
  matrix4x4 po;
  // A zero angle gives an identity matrix to start from. The edits turn row 0 to y and row 1, the
  // up row, to x with length 2, and row 3, the position, stays at the origin.
  matrix4x4_from_axis_angle(po, vector3d(1.0f, 0.0f, 0.0f), 0.0f);
  po.m[0][0] = 0.0f;
  po.m[0][1] = 1.0f;
  po.m[1][0] = 2.0f;  // not unit: it is normalised
  po.m[1][1] = 0.0f;
  po.m[3][0] = 0.0f;
  po.m[3][1] = 0.0f;
  po.m[3][2] = 0.0f;
  tilted.a.set_abs_po(po);
  owner.basic->set_target_entity(0, &tilted.a);

  struct row {
    const char* what;
    uint32_t b;
    float mode;
    float value;
  };
  // Both surface rows give 5, by different routes: the upright frame drops y = -3 and leaves 3 and
  // 4, while the tilted one drops x = 3 and leaves -3 and 4. Mode 9.7 matches none of the modes
  // and falls back to the 3D distance.
  const row rows[] = {
      {"3d", ai_target_self, 0.0f, std::sqrt(34.0f)},
      {"horizontal", ai_target_self, 1.0f, 5.0f},
      {"vertical, A below B", ai_target_self, 2.0f, -3.0f},
      {"surface relative to the owner's upright frame", ai_target_self, 3.0f, 5.0f},
      {"surface relative to the target's up row", 0, 3.0f, 5.0f},
      {"any other mode", ai_target_self, 9.7f, std::sqrt(34.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    slim_set_var_to_range_command range("r", update, var_string_type("range"), location_option_var(3),
                                        location_option_var(r.b), float_option_var(r.mode));
    range.execute(owner.main.get(), 0.0f, update);
    EXPECT_FLOAT_EQ(fvar(owner, "range"), r.value);
  }
  // Against the tilted entity a point along its up row (x) is at range 0.
  owner.basic->set_target_location(4, vector3d(6.0f, 0.0f, 0.0f));
  // The whole offset of 6 lies along the tilted up row, so nothing is left once that part is
  // removed. An up row used at its length of 2 would not cancel the 6. The tolerance allows for
  // rounding.
  slim_set_var_to_range_command off_axis("r", update, var_string_type("range"), location_option_var(4),
                                         location_option_var(0), float_option_var(3.0f));
  off_axis.execute(owner.main.get(), 0.0f, update);
  EXPECT_NEAR(fvar(owner, "range"), 0.0f, 1e-5f);

  // An unresolved location writes nothing.
  owner.basic->set_float_param(h("range"), 42.0f);
  // Slot 5 was never filled, so the 42 must survive; a written 0 would wrongly read as having
  // arrived.
  slim_set_var_to_range_command empty("r", update, var_string_type("range"), location_option_var(5),
                                      location_option_var(ai_target_self), float_option_var(0.0f));
  empty.execute(owner.main.get(), 0.0f, update);
  EXPECT_FLOAT_EQ(fvar(owner, "range"), 42.0f);
}

TEST_F(var_commands, speed_reads_the_physical_interface_or_writes_zero) {
  slim_actor owner("owner");
  actor mover(string_hash("mover"), 0), still(string_hash("still"), 0);
  // Only mover gets a physical interface, which leaves still as the case without one. The velocity
  // (3, 0, 4) has length 5.
  create_physical_interface_on_demand(&mover)->set_velocity(vector3d(3.0f, 0.0f, 4.0f));
  owner.basic->set_target_entity(2, &mover);
  owner.basic->set_target_entity(0, &still);
  owner.basic->set_target_location(3, vector3d(1.0f, 0.0f, 0.0f));
  struct row {
    const char* what;
    int32_t target;
    float speed;
  };
  const row rows[] = {{"moving", 2, 5.0f}, {"no physical interface", 0, 0.0f}, {"location", 3, 0.0f},
                      {"empty slot", 6, 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Reset for each row, because three of the four expect 0.0 to be written and not merely left
    // over.
    owner.basic->set_float_param(h("speed"), 42.0f);
    slim_set_var_to_speed_command speed("s", update, var_string_type("speed"), r.target);
    speed.execute(owner.main.get(), 0.0f, update);
    EXPECT_FLOAT_EQ(fvar(owner, "speed"), r.speed);
  }
}

// The NaN is stored in a variable, so that an expression can yield it. Tests 5 and 77 lie outside
// the enum and must fail even where 30 equals 30 or 30 exceeds 0. Empty text counts as 0.0, so two
// empty sides are equal and an empty left side is less than hp. The NaN row with LESS_EQUAL rules
// out writing that test as "not greater".
TEST_F(var_commands, the_math_sense_compares_two_expressions) {
  slim_actor s("thug");
  s.basic->set_float_param(h("hp"), 30.0f);
  s.basic->set_float_param(h("nan"), std::numeric_limits<float>::quiet_NaN());
  struct row {
    const char* left;
    uint32_t test;
    const char* right;
    bool result;
  };
  const row rows[] = {
      {"hp", MATH_SENSE_EQUAL, "10 * 3", true},   {"hp", MATH_SENSE_GREATER, "29.5", true},
      {"hp", MATH_SENSE_GREATER, "30", false},    {"hp", MATH_SENSE_LESS, "30", false},
      {"hp", MATH_SENSE_LESS, "31", true},        {"hp", MATH_SENSE_GREATER_EQUAL, "30", true},
      {"hp", MATH_SENSE_LESS_EQUAL, "30", true},  {"hp + 1", MATH_SENSE_LESS_EQUAL, "30", false},
      {"nan", MATH_SENSE_EQUAL, "nan", false},    {"0", MATH_SENSE_EQUAL, "nan", false},
      {"nan", MATH_SENSE_LESS_EQUAL, "0", false}, {"hp", 5, "hp", false},
      {"hp", 77, "0", false},                     {"", MATH_SENSE_EQUAL, "", true},
      {"", MATH_SENSE_LESS, "hp", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.left << " test " << r.test << " " << r.right);
    slim_math_sense sense("m", r.left, r.test, r.right);
    EXPECT_EQ(sense.evaluate(s.main.get(), 0, 0.0f), r.result);
  }
  // Both sides would be 0.0 and equal, so the false can only come from the null controller.
  EXPECT_FALSE(slim_math_sense("m", "", MATH_SENSE_EQUAL, "").evaluate(nullptr, 0, 0.0f));
}

// The saved values are floats and the live ones ints, so this also covers the conversion. Using 6
// for one and 12 for the other shows up a mix-up between the two commands, and starting the live
// values at 0 shows that something was copied.
TEST_F(var_commands, the_restore_commands_copy_the_saved_attack_types_back) {
  slim_actor s("thug");
  const slim_set_int_var_command& block = restore_saved_block_types_command();
  const slim_set_int_var_command& dodge = restore_saved_dodge_types_command();
  EXPECT_STREQ(block.name.c_str(), "restore_saved_block_types");
  EXPECT_STREQ(dodge.name.c_str(), "restore_saved_dodge_types");
  EXPECT_EQ(block.phases, 1u);
  s.basic->set_float_param(h("saved_blocked_attack_types"), 6.0f);
  s.basic->set_float_param(h("saved_dodged_attack_types"), 12.0f);
  s.basic->set_int_param(h("blocked_attack_types"), 0);
  s.basic->set_int_param(h("dodged_attack_types"), 0);
  block.execute(s.main.get(), 0.0f, 1);
  dodge.execute(s.main.get(), 0.0f, 1);
  EXPECT_EQ(ivar(s, "blocked_attack_types"), 6);
  EXPECT_EQ(ivar(s, "dodged_attack_types"), 12);
}

}  // namespace
