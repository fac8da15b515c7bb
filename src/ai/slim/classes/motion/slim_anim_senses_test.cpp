/*
 * Scripts actors' animation layers, node parameters and target slots, then asks the animation
 * senses for their answers and compares them with tables of expected results. Each test sets up
 * its own actors, fills the layers' fields directly and passes an actor's controller to run. The
 * senses read that scripted state when asked, so a test can change a field or parameter between
 * two asks of one sense and see the answer change. Target numbers in the sense constructors are
 * slots of the owner's node, apart from self, which means the owner.
 */
#include "ai/slim/classes/motion/slim_anim_senses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/slim/classes/motion/slim_anim_test_support.h"
#include "anim/als/computed/als_computed_test_support.h"
#include "core/strings/hashed_name.h"
#include "core/strings/string_hash.h"

namespace {

using slim_anim_test::animated_actor;
using slim_anim_test::attack;
using slim_anim_test::h;
using slim_anim_test::self;
using namespace slim;

// A state whose animation name key comes from a text.
class keyed_state : public als_computed_test::named_state {
 public:
  // The text becomes a hashed_name here, so a long text is compared in whatever form that type
  // keeps it; the 33-character rows below depend on this.
  explicit keyed_state(const char* anim) : named_state(0, 0), key(anim) {}
  // Copies the key into the caller's buffer and returns that same buffer, so the caller must
  // supply a valid one.
  hashed_name* get_anim_name(hashed_name* out) const override {
    *out = key;
    return out;
  }
  hashed_name key;
};

// Asks a sense once, with zeros for the two remaining arguments. Tests use it in place of evaluate
// so that both kinds of sense can share one table.
bool run(const slim_sense& s, slim_generic_controller* c) {
  // A cached sense is computed directly, past its evaluate, so that asking again after a change
  // gives a newly worked out answer.
  if (auto* cached = dynamic_cast<const slim_cached_sense*>(&s)) return cached->compute(c, 0, 0.0f);
  return s.evaluate(c, 0, 0.0f);
}

// Adds nothing to its base; it gives the tests their suite name and the SetUp that binds the
// als_inode class.
class AnimSenses : public slim_anim_test::anim_world {};

// The done test over the target's desired layer, with the category its
// base layer plays; the state-done form also needs the state's name.
TEST_F(AnimSenses, DoneFollowsTheLayerAndTheTimeLeft) {
  // One scripted situation, put to both senses: done ignores the state's name, while state_done
  // also requires it.
  struct row {
    std::string what;
    uint32_t desired;  // 3: the scripted further layer; 8: none
    // Applies to the further layer alone, so it matters just to the row whose desired layer is 3.
    bool running;
    float time_left;
    // When true, the base layer's leaving field gets the hash of "Grab", the same category it is
    // playing; otherwise it gets 0.
    bool leaving;
    const char* state;  // the state the state-done test names
    bool done, state_done;
  };
  // The first four rows bracket the threshold, which works on both sides of zero: 0.0084 and
  // -0.0084 count as done, 0.0085 and -0.5 do not. Leaving the category ends the animation even
  // with 1.0 left. A layer that is absent or inactive also counts as done, but an absent one has
  // no state to match the name, so state_done is false there.
  const row rows[] = {
      {"more than the threshold left", 0, true, 0.0085f, false, "Grab_Loop", false, false},
      {"less than the threshold left", 0, true, 0.0084f, false, "Grab_Loop", true, true},
      {"a small negative time left", 0, true, -0.0084f, false, "Grab_Loop", true, true},
      {"a larger negative time left", 0, true, -0.5f, false, "Grab_Loop", false, false},
      {"leaving the category", 0, true, 1.0f, true, "Grab_Loop", true, true},
      {"another state than the one named", 0, true, 0.0f, false, "Grab_End", true, false},
      {"a desired layer the ALS lacks", 8, true, 1.0f, false, "Grab_Loop", true, false},
      {"an inactive desired layer", 3, false, 1.0f, false, "Grab_Loop", true, true},
  };
  for (const row& r : rows) {
    // A new actor for each row keeps the layer values of one row out of the next.
    animated_actor owner("owner");
    owner.s.asg().desired_als_layer = r.desired;
    owner.als.base.current = h("Grab_Loop");
    owner.als.base.current_category = h("Grab");
    owner.als.base.time_left = r.time_left;
    owner.als.base.leaving = r.leaving ? h("Grab") : 0;
    owner.als.layer.running = r.running;
    // The further layer plays the named state too, so the inactive row can pass the name test of
    // state_done while running is false.
    owner.als.layer.current = h("Grab_Loop");
    const slim_anim_done_sense done(mString("done"), self);
    // Here the state is given as a fixed hash; the next test gives it as the name of a variable.
    const slim_anim_state_done_sense state_done(mString("sd"), string_hash_option_var(string_hash(h(r.state))), self);
    EXPECT_EQ(run(done, owner.controller()), r.done) << r.what;
    EXPECT_EQ(run(state_done, owner.controller()), r.state_done) << r.what;
  }
  EXPECT_EQ(slim_anim_done_sense(mString("a"), self).sense_type, 25u);
  EXPECT_EQ(slim_anim_state_done_sense(mString("b"), string_hash_option_var(), self).sense_type, 25u);
}

// The state-done test reads its variable from the target, not the owner.
TEST_F(AnimSenses, TheStateVariableIsTheTargets) {
  // Both actors have a parameter called "move" by the end, with different values, so the answer
  // shows whose was read.
  animated_actor owner("owner");
  animated_actor partner("partner");
  owner.node()->set_target_entity(attack, &partner.s.a);
  partner.als.base.current = h("Kick");
  // With no time left the done half already holds, which leaves the state's name to decide the
  // result.
  partner.als.base.time_left = 0.0f;
  owner.node()->set_hash_param(h("move"), string_hash(h("Punch")));
  const slim_anim_state_done_sense sense(mString("sd"), string_hash_option_var("move"), attack);
  // The owner's "move" is set, to "Punch", but the partner has none yet, and the partner plays
  // "Kick".
  EXPECT_FALSE(run(sense, owner.controller()));
  partner.node()->set_hash_param(h("move"), string_hash(h("Kick")));
  EXPECT_TRUE(run(sense, owner.controller()));
}

// The expected name is first prefix, second prefix, name part and suffix in that order: "Big_" +
// "Punch_" + "Hit" + "_L" gives "Big_Punch_Hit_L". Without the first parameter it is
// "Punch_Hit_L", which still matches a state of that name.
TEST_F(AnimSenses, TheExpectedNameIsAssembledFromTheTargetsParameters) {
  struct row {
    std::string what;
    const char* key;  // the current state's animation name
    const char* p1;
    const char* p2;
    const char* part;
    const char* sfx;
    bool expected;
  };
  const char* long_name = "Combo_Finisher_Uppercut_Left_Hand";  // 33 characters
  // Kept in a named string because a row stores its c_str() pointer, which must stay valid while
  // the loop runs. The cut leaves "Combo_Finisher_Uppercut_Lef".
  const std::string first_27 = std::string(long_name).substr(0, 27);
  // The last two rows play the same 33-character name. It fails against its own full text and
  // matches the 27-character cut, so names longer than 27 characters must be given to the sense
  // already shortened.
  const row rows[] = {
      {"the name part alone", "Attack", "", "", "Attack", "", true},
      {"the name part alone, case folded", "attack", "", "", "ATTACK", "", true},
      {"another state", "Block", "", "", "Attack", "", false},
      {"prefixes, part and suffix joined", "Big_Punch_Hit_L", "Big_", "Punch_", "Hit", "_L", true},
      {"a parameter the target lacks adds nothing", "Punch_Hit_L", "Big_", "Punch_", "Hit", "_L", true},
      {"a long name against the whole text", long_name, "", "", long_name, "", false},
      {"a long name against its first 27 characters", long_name, "", "", first_27.c_str(), "", true},
  };
  for (const row& r : rows) {
    animated_actor owner("owner");
    // Declared after owner and therefore destroyed before it, while the owner's base layer still
    // points to it unless that pointer is cleared.
    keyed_state playing(r.key);
    owner.als.base.current_state = &playing;
    owner.als.base.time_left = 0.0f;
    ai_root_inode* node = owner.node();
    // The row is picked out by its label, so changing that text in the table without changing it
    // here would set p1 and make the row test something else.
    if (r.what != "a parameter the target lacks adds nothing") node->set_string_param(h("p1"), r.p1);
    node->set_string_param(h("p2"), r.p2);
    node->set_string_param(h("sfx"), r.sfx);
    // Rows without prefixes pass empty variable names. The row with the missing parameter still
    // has "Big_" in p1, so its sense does ask for "p1" and finds nothing on the node.
    const bool assembled = r.p1[0] != '\0';
    // The name part is passed as literal text, while both prefixes and the suffix are passed as
    // names of string parameters to look up.
    const slim_is_anim_done_sense sense(mString("is"), mString(r.part), self,
                                        var_string_type(assembled ? "p1" : ""),
                                        var_string_type(assembled ? "p2" : ""),
                                        var_string_type(assembled ? "sfx" : ""));
    EXPECT_EQ(run(sense, owner.controller()), r.expected) << r.what;
    // Well over the done threshold, so a matching name alone must not be enough; rows that did not
    // match stay false.
    owner.als.base.time_left = 1.0f;
    EXPECT_FALSE(run(sense, owner.controller())) << r.what << ": the name matches, the animation goes on";
    // Clears the pointer before playing goes out of scope at the end of this pass.
    owner.als.base.current_state = nullptr;
  }
}

// One scene serves several senses: slot 2 holds the partner, slot 0 the hero, slot 4 an actor
// without AI and slot 5 a bare position. Conflicting values sit on the layers and on both nodes,
// so reading the wrong source gives the wrong answer.
TEST_F(AnimSenses, StateCategoryAndSyncTests) {
  animated_actor owner("owner");
  animated_actor partner("partner");
  animated_actor hero("hero");
  // This flag makes the category sense read the base layer, where "Web_Swing" plays, although the
  // hero's desired layer is 3 and plays "Swim".
  hero.s.a.flags2 |= entity_base::flags2_hero;
  actor rock(string_hash("rock"), 0);
  ai_root_inode* node = owner.node();
  node->set_target_entity(attack, &partner.s.a);
  node->set_target_entity(0, &hero.s.a);
  node->set_target_entity(4, &rock);
  // A position with no entity behind it: senses that need an actor must answer false for this
  // slot.
  node->set_target_location(5, vector3d(1.0f, 2.0f, 3.0f));
  // The partner plays on its desired layer 3; the hero's desired layer is 3
  // too, but its base layer is the one read.
  partner.s.asg().desired_als_layer = 3;
  // The further layer was created with the default id 3, so it is the one the partner's desired
  // layer selects.
  partner.als.layer.current = h("Swim_Idle");
  partner.als.layer.current_category = h("Swim");
  partner.als.base.current_category = h("Idle_Walk_Run");
  // The definition's categories are separate from what is playing: the partner plays "Swim" on
  // layer 3, yet the has-category sense answers false for it because this list holds just
  // "Drive_Car".
  partner.als.base.categories = {h("Drive_Car")};
  // Upper case on purpose of the comparison: it must match the playing "Swim_Idle" whatever the
  // case of the letters.
  partner.node()->set_string_param(h("state_wanted"), "SWIM_IDLE");
  hero.s.asg().desired_als_layer = 3;
  hero.als.base.current_category = h("Web_Swing");
  hero.als.layer.current_category = h("Swim");
  // The synchronised animation sense follows this flag: true for the partner, false for the owner,
  // who does not get it here.
  partner.s.a.flags2 |= entity_base::flags2_animation_driven;
  // Set on the owner although the sense looks at the partner's categories; this sense takes its
  // variable from the asking side, unlike the state-done sense.
  node->set_hash_param(h("car_category"), string_hash(h("Drive_Car")));
  // The owner's own parameter names another state than the partner's.
  node->set_string_param(h("state_wanted"), "Kick");
  // The owner plays "Walk" while its own parameter says "Kick", so the same sense aimed at self is
  // false.
  owner.als.base.current = h("Walk");

  struct row {
    std::string what;
    // Held through the base class because the rows mix several types of sense.
    std::unique_ptr<slim_sense> sense;
    bool expected;
  };
  row rows[] = {
      {"in the state the target's parameter names",
       std::make_unique<slim_in_als_state_sense>(mString("s"), var_string_type("state_wanted"), attack), true},
      {"another state than the parameter names",
       std::make_unique<slim_in_als_state_sense>(mString("s"), var_string_type("state_wanted"), self), false},
      {"in the category of the desired layer",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString("swim"), attack), true},
      {"not the base layer's category",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString("Idle_Walk_Run"), attack), false},
      {"the hero's base layer",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString("Web_Swing"), 0), true},
      {"not the hero's desired layer",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString("Swim"), 0), false},
      {"a target that is no actor",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString(""), 5), false},
      {"an actor without AI",
       std::make_unique<slim_in_als_category_sense>(mString("c"), mString(""), 4), false},
      {"a category the definition holds, through an owner's variable",
       std::make_unique<slim_has_als_category_sense>(mString("h"), string_hash_option_var("car_category"), attack),
       true},
      {"a category the definition lacks",
       std::make_unique<slim_has_als_category_sense>(mString("h"), string_hash_option_var(string_hash(h("Swim"))),
                                                     attack),
       false},
      {"in a synchronised animation", std::make_unique<slim_in_sync_anim_sense>(mString("y"), attack), true},
      {"not in one", std::make_unique<slim_in_sync_anim_sense>(mString("y"), self), false},
      {"no actor, no sync", std::make_unique<slim_in_sync_anim_sense>(mString("y"), 5), false},
  };
  for (const row& r : rows) EXPECT_EQ(run(*r.sense, owner.controller()), r.expected) << r.what;
}

// The number selects a parameter on the grappler, 1 giving "grapple_01_react_cat", and the
// category named there must be among the victim's categories. When the grappler has no such
// parameter, the answer is true for a number in range.
TEST_F(AnimSenses, AGrappleReactionNeedsItsCategoryOnTheReactingActor) {
  animated_actor grappler("grappler");
  animated_actor victim("victim");
  grappler.node()->set_target_entity(attack, &victim.s.a);
  grappler.node()->set_string_param(h("grapple_01_react_cat"), "Choke_React");
  grappler.node()->set_string_param(h("grapple_03_react_cat"), "Throw_React");
  victim.als.base.categories = {h("Choke_React")};
  struct row {
    int32_t number;
    bool expected;
  } rows[] = {{0, false}, {6, false}, {1, true}, {2, true}, {3, false}, {5, true}};
  for (const row& r : rows) {
    // self is the actor whose parameters name the category, attack the one that has to react.
    const slim_has_grapple_react_cat_sense sense(mString("g"), r.number, self, attack);
    EXPECT_EQ(run(sense, grappler.controller()), r.expected) << "grapple " << r.number;
  }
  // Number 2 was true for the victim without naming a category, so false here comes from the
  // reacting actor having no ALS module.
  slim_test::slim_actor plain("plain");  // without an ALS module
  grappler.node()->set_target_entity(attack, &plain.a);
  EXPECT_FALSE(run(slim_has_grapple_react_cat_sense(mString("g"), 2, self, attack), grappler.controller()));
}

// The answer is whether "the target is in this category" equals the expected flag. A target
// without AI counts as not being in it, so expecting 0 there gives true.
TEST_F(AnimSenses, TheAiStateCategoryAnswersTheExpectedFlag) {
  animated_actor owner("owner");
  animated_actor partner("partner");
  actor rock(string_hash("rock"), 0);
  partner.s.a.core->state_category = 2;
  owner.node()->set_target_entity(attack, &partner.s.a);
  owner.node()->set_target_entity(4, &rock);
  flag_option_var yes, no;
  yes.value = 1;
  no.value = 0;
  struct row {
    const char* what;
    uint32_t category, target;
    // Points at yes or no above, which stay alive for the whole loop.
    const flag_option_var* expected;
    bool result;
  } rows[] = {
      {"the category, expected", 2, attack, &yes, true},
      {"another category, expected", 3, attack, &yes, false},
      {"another category, not expected", 3, attack, &no, true},
      {"a target without AI, expected", 2, 4, &yes, false},
      {"a target without AI, not expected", 2, 4, &no, true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(run(slim_asg_category_sense(mString("a"), r.category, r.target, *r.expected), owner.controller()),
              r.result)
        << r.what;
}

// Type 0 reads an integer and type 1 a float. Tests 0 to 4 are equal, greater, less, at least and
// at most, with the variable on the left: 0.5 at most 0.25 is false.
TEST_F(AnimSenses, AnAlsVariableIsComparedWithTheExpression) {
  animated_actor owner("owner");
  owner.als.base.ints[h("combo_count")] = 3;
  owner.als.base.floats[h("blend")] = 0.5f;
  // The expression can use the owner's parameters by name: "two + 1" gives 3, equal to
  // combo_count.
  owner.node()->set_float_param(h("two"), 2.0f);
  struct row {
    const char* what;
    const char* param;
    uint32_t type, test;
    const char* expression;
    bool expected;
  } rows[] = {
      {"an integer equal to a sum", "combo_count", 0, 0, "two + 1", true},
      {"an integer not greater", "combo_count", 0, 1, "3", false},
      {"a float less than", "blend", 1, 2, "0.75", true},
      {"a float at least", "blend", 1, 3, "0.5", true},
      {"a float at most", "blend", 1, 4, "0.25", false},
      {"an absent integer reads 0", "missing", 0, 0, "0", true},
      {"no expression compares with 0", "missing", 1, 0, "", true},
      {"an unknown variable type", "blend", 2, 3, "0", false},
      {"an unknown test", "blend", 1, 5, "0", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(run(slim_check_als_var_sense(mString("v"), var_string_type(r.param), r.type, r.test,
                                           mString(r.expression)),
                  owner.controller()),
              r.expected)
        << r.what;
  // The same question, a missing integer against 0, is true for an owner with an ALS module, so
  // the module's absence decides here.
  slim_test::slim_actor plain("plain");
  EXPECT_FALSE(run(slim_check_als_var_sense(mString("v"), var_string_type("missing"), 0, 0, mString("0")),
                   plain.main.get()))
      << "an owner without an ALS module";
}

// Under a controller that is not an actor's, every sense is false, even the
// one that answers the opposite of what it expects for a missing target.
TEST_F(AnimSenses, OnlyAnActorsControllerAsks) {
  // The owner is scripted so that the senses below are true under its own controller; otherwise a
  // false under the other controller would prove nothing.
  animated_actor owner("owner");
  owner.als.base.time_left = 0.0f;
  owner.als.base.categories = {h("Drive_Car")};
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("unused_fdc", &group, 0, nullptr);
  // The same node as the actor's, so the two controllers differ in kind and not in the parameters
  // they reach.
  fd.owner_node = owner.node();
  flag_option_var no;
  // Chosen to be true with little setup: no time is left, "Drive_Car" is in the list, grapple 2
  // names no category, and the absent variable "x" reads 0.
  const std::unique_ptr<slim_sense> senses[] = {
      std::make_unique<slim_anim_done_sense>(mString("d"), self),
      std::make_unique<slim_has_als_category_sense>(mString("h"), string_hash_option_var(string_hash(h("Drive_Car"))),
                                                    self),
      std::make_unique<slim_has_grapple_react_cat_sense>(mString("g"), 2, self, self),
      std::make_unique<slim_asg_category_sense>(mString("a"), 1, self, no),
      std::make_unique<slim_check_als_var_sense>(mString("v"), var_string_type("x"), 0, 0, mString("0")),
  };
  for (const auto& s : senses) {
    EXPECT_TRUE(run(*s, owner.controller())) << s->name.c_str() << " under the actor's own controller";
    EXPECT_FALSE(run(*s, &fd)) << s->name.c_str();
  }
}

}  // namespace
