/*
 * Checks the animation commands by running them on test actors and reading back what reached the
 * request record, the node parameters, the layers and the coordinator hook. The fixture adds a
 * watcher that logs forced updates in a global list, so a test can tell a request followed by an
 * update from one without. Most tests construct commands directly and run them through one helper;
 * the last builds commands and senses from behaviour text, compares the stored arguments and
 * defaults, then runs some of the built objects.
 */
#include "ai/slim/classes/motion/slim_anim_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/classes/motion/slim_anim_senses.h"
#include "ai/slim/classes/motion/slim_anim_test_support.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/animation_logic_system.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"

namespace {

using slim_anim_test::animated_actor;
using slim_anim_test::attack;
using slim_anim_test::h;
using slim_anim_test::self;
using namespace slim;

// The arguments of one forced update, kept as they arrived so that the system, the step and the
// force flag can be checked separately.
struct forced_update {
  als::animation_logic_system* system;
  float dt;
  bool force;
};
// Global because the watcher lambda captures nothing. It outlives a single test, so SetUp empties
// it, and a test that loops over rows must empty it again for each row.
std::vector<forced_update> g_updates;

// The order matters at both ends: the watcher goes in after the base world is set up and comes out
// before that world is torn down.
class AnimCommands : public slim_anim_test::anim_world {
 protected:
  void SetUp() override {
    slim_anim_test::anim_world::SetUp();
    g_updates.clear();
    // Starts from a copy of the table in force and changes one entry, so installing it keeps the
    // other services as they were.
    als_ai_source_services watch = als_ai_source();
    watch.force_update_asked = [](als::animation_logic_system* s, float dt, bool force) {
      g_updates.push_back({s, dt, force});
    };
    als_ai_source.install(watch);
  }
  void TearDown() override {
    // Resets just the entry this fixture replaced and leaves the rest of the table to the base
    // class.
    als_ai_source.reset(&als_ai_source_services::force_update_asked);
    slim_anim_test::anim_world::TearDown();
  }
  // Passes a zero step and phase 1 whatever mask the command was built with; the commands under
  // test ignore both arguments.
  static void run(const slim_command& c, slim_generic_controller* controller) { c.execute(controller, 0.0f, 1); }
};

// The hash variable of the node under that key.
uint32_t node_hash(ai_root_inode* node, uint32_t key) {
  // Reads through the same option variable type the commands use, with the key set as a ready hash
  // instead of a name. A key that was not written is expected to read 0.
  string_hash_option_var v;
  v.variable = named_hash(string_hash(key));
  v.is_variable = 1;
  return v.get(node).value;
}

// Each row runs one command and checks both layers, so a command that wrote the wrong field, or
// both fields, would fail.
TEST_F(AnimCommands, LayersGoToTheNodeRequestRecord) {
  animated_actor owner("owner");
  // Stored once in lower case; the row that asks for CAR_LAYER must still find 12, which shows
  // that parameter names are hashed without regard to case.
  owner.node()->set_int_param(h("car_layer"), 12);
  struct row {
    std::string what;
    const slim_command* command;
    uint32_t desired, combat;  // after the command, from desired 4 and combat 5
  };
  const slim_set_desired_als_layer desired(mString("d"), 1, 10);
  const slim_set_combat_als_layer combat(mString("c"), 1, 11);
  const slim_set_desired_als_layer_from_param desired_param(mString("dp"), 1, var_string_type("car_layer"));
  const slim_set_combat_als_layer_from_param combat_param(mString("cp"), 1, var_string_type("CAR_LAYER"));
  const slim_set_desired_als_layer_from_param unknown(mString("u"), 1, var_string_type("no_such_layer"));
  const row rows[] = {
      {"desired", &desired, 10, 5},
      {"combat", &combat, 4, 11},
      {"desired from a parameter", &desired_param, 12, 5},
      {"combat from a parameter, the name folded", &combat_param, 4, 12},
      {"a parameter held nowhere reads 0", &unknown, 0, 5},
  };
  for (const row& r : rows) {
    // Both layers are put back before each row. The start values 4 and 5 match none of the values
    // the commands write, so an unchanged field can be told from a written one.
    owner.s.asg().desired_als_layer = 4;
    owner.s.asg().combat_als_layer = 5;
    run(*r.command, owner.controller());
    EXPECT_EQ(owner.s.asg().desired_als_layer, r.desired) << r.what;
    EXPECT_EQ(owner.s.asg().combat_als_layer, r.combat) << r.what;
  }
}

// Master and slave categories are parameters of the owner; the empty hash
// keeps the one before; an unknown mode does nothing.
TEST_F(AnimCommands, MasterAndSlaveCategoriesAreNodeParameters) {
  animated_actor owner("owner");
  ai_root_inode* node = owner.node();
  // Wraps a ready hash, which makes the option a literal. Passing text to the option instead would
  // name a parameter to look up, as the variable case further down does.
  const auto literal = [](const char* text) { return string_hash_option_var(string_hash(h(text))); };
  run(slim_set_desired_als_category(mString("m"), 1, literal("Grab_Master"), 0), owner.controller());
  run(slim_set_desired_als_category(mString("s"), 1, literal("Grab_Slave"), 1), owner.controller());
  EXPECT_EQ(node_hash(node, master_als_category_key), h("Grab_Master"));
  EXPECT_EQ(node_hash(node, slave_als_category_key), h("Grab_Slave"));
  // Hash 0 stands for no category. Both slots already hold a value here, so the checks below prove
  // that the earlier value survives and not merely that nothing was set.
  run(slim_set_desired_als_category(mString("m0"), 1, string_hash_option_var(string_hash(0u)), 0), owner.controller());
  run(slim_set_desired_als_category(mString("s0"), 1, string_hash_option_var(string_hash(0u)), 1), owner.controller());
  EXPECT_EQ(node_hash(node, master_als_category_key), h("Grab_Master"));
  EXPECT_EQ(node_hash(node, slave_als_category_key), h("Grab_Slave"));
  // A variable is read from the owner's parameters.
  node->set_hash_param(h("wanted_category"), string_hash(h("Throw_Master")));
  // The option holds the name wanted_category, so the master slot must receive the hash stored
  // under it, Throw_Master, and not the hash of the name itself.
  run(slim_set_desired_als_category(mString("mv"), 1, string_hash_option_var("wanted_category"), 0),
      owner.controller());
  EXPECT_EQ(node_hash(node, master_als_category_key), h("Throw_Master"));

  // Mode 3 lies just past the last enumerator, 2, and takes the default branch.
  run(slim_set_desired_als_category(mString("x"), 1, literal("Drive_Car"), 3), owner.controller());
  // These two lists cover the whole test: neither the stored categories nor the unknown mode may
  // reach the base layer or force an update.
  EXPECT_TRUE(owner.als.base.requests.empty());
  EXPECT_TRUE(g_updates.empty());
  EXPECT_EQ(node_hash(node, master_als_category_key), h("Throw_Master"));
}

// Both rows ask for Drive_Car and differ in what layer 0 plays. With Idle_Walk_Run playing, one
// request is expected; with Drive_Car playing, none; the forced update is expected once in both.
TEST_F(AnimCommands, ACategoryTransitionAsksTheBaseLayerAndUpdatesAtOnce) {
  struct row {
    const char* what;
    const char* playing;  // layer 0's current category
    bool requested;
  } rows[] = {
      {"another category", "Idle_Walk_Run", true},
      {"the category already playing", "Drive_Car", false},
  };
  for (const row& r : rows) {
    // The actor is new in each row but the update list is shared, so without this the second row
    // would count two updates.
    g_updates.clear();
    animated_actor owner("owner");
    owner.als.base.current_category = h(r.playing);
    // The state's name differs from the wanted category in both rows, so the second row passes
    // only if the comparison uses the category and not the state.
    owner.als.base.current = h("Drive_Car_Idle");
    run(slim_set_desired_als_category(mString("t"), 1, string_hash_option_var(string_hash(h("Drive_Car"))), 2),
        owner.controller());
    ASSERT_EQ(owner.als.base.requests.size(), r.requested ? 1u : 0u) << r.what;
    if (r.requested) {
      EXPECT_EQ(owner.als.base.requests[0].name, h("Drive_Car")) << r.what;
      EXPECT_FALSE(owner.als.base.requests[0].forced) << r.what;
    }
    // The actor's other layer must stay untouched, since category requests go to layer 0 alone.
    EXPECT_TRUE(owner.als.layer.requests.empty()) << r.what;
    ASSERT_EQ(g_updates.size(), 1u) << r.what << ": the update runs either way";
    EXPECT_EQ(g_updates[0].system, &owner.als.system) << r.what;
    EXPECT_FLOAT_EQ(g_updates[0].dt, 0.0001f) << r.what;
    EXPECT_TRUE(g_updates[0].force) << r.what;
  }
}

TEST_F(AnimCommands, ACategoryTransitionWithoutAnAlsNodeDoesNothing) {
  // This actor has a main controller and an AI node but no ALS node, so the command gets past the
  // node check and must stop before the forced update.
  slim_test::slim_actor plain("plain");
  run(slim_set_desired_als_category(mString("t"), 1, string_hash_option_var(string_hash(h("Drive_Car"))), 2),
      plain.main.get());
  EXPECT_TRUE(g_updates.empty());
}

// Runs through the life of one link and checks it from both sides: the hook on the partner's
// system and the listener list on the owner's.
TEST_F(AnimCommands, TheCoordinatorIsSetKeptAndReleased) {
  animated_actor owner("owner");
  animated_actor partner("partner");
  owner.node()->set_target_entity(attack, &partner.s.a);
  als::animation_logic_system& theirs = partner.als.system;
  const slim_set_als_coordinator take(mString("take"), 1, attack, false);
  const slim_set_als_coordinator release(mString("release"), 1, attack, true);

  // Releasing before anything was taken clears a hook that is already null, and must not leave the
  // owner's system with a listener.
  run(release, owner.controller());  // nothing to release: nothing changes
  EXPECT_EQ(theirs.get_hook(), nullptr);
  EXPECT_FALSE(owner.als.system.has_listeners());

  // Taking sets the hook on the partner and registers one listener with the owner, which becomes
  // the coordinator.
  run(take, owner.controller());
  EXPECT_EQ(theirs.get_hook(), &owner.als.system);
  ASSERT_EQ(owner.als.system.get_listeners().size(), 1u);

  // The coordinator it already has: not even the word changes.
  theirs.hook_value = 7;
  // The command passes 0 as the stored word, so the 7 set by hand survives only if the repeated
  // call changes nothing. The listener count shows that the partner is not registered twice.
  run(take, owner.controller());
  EXPECT_EQ(theirs.get_hook_value(), 7u);
  EXPECT_EQ(owner.als.system.get_listeners().size(), 1u);

  run(release, owner.controller());
  EXPECT_EQ(theirs.get_hook(), nullptr);
  EXPECT_FALSE(owner.als.system.has_listeners());
}

// First an animated owner meets targets it cannot use: an actor without an ALS module, a location
// and an empty slot. Then the roles are turned round.
TEST_F(AnimCommands, TheCoordinatorNeedsAnAnimatedActorOnBothSides) {
  animated_actor owner("owner");
  slim_test::slim_actor plain("plain");  // no ALS module
  owner.node()->set_target_entity(attack, &plain.a);
  // Slot 3 holds a position and no entity, so the lookup has to reject it as not being an actor.
  owner.node()->set_target_location(3, vector3d(1.0f, 0.0f, 0.0f));
  run(slim_set_als_coordinator(mString("a"), 1, attack, false), owner.controller());
  run(slim_set_als_coordinator(mString("l"), 1, 3, false), owner.controller());
  run(slim_set_als_coordinator(mString("e"), 1, 5, false), owner.controller());  // empty slot
  EXPECT_FALSE(owner.als.system.has_listeners());

  animated_actor partner("partner");
  // Now the target is fully animated and the owner is not, so the command must stop at the owner's
  // missing ALS node and leave the partner's hook null.
  plain.basic->set_target_entity(attack, &partner.s.a);
  run(slim_set_als_coordinator(mString("p"), 1, attack, false), plain.main.get());
  EXPECT_EQ(partner.als.system.get_hook(), nullptr) << "an owner without an ALS module coordinates nothing";
}

// Covers both sources of the value and both kinds of target: a parameter written to the owner
// itself and a literal written to the attack target.
TEST_F(AnimCommands, AnExternalFloatGoesToTheTargetsBaseLayer) {
  animated_actor owner("owner");
  animated_actor partner("partner");
  owner.node()->set_target_entity(attack, &partner.s.a);
  owner.node()->set_float_param(h("stance"), 0.75f);
  // The name stance is resolved from the owner's parameters, so 0.75 must arrive under number 138.
  run(slim_set_als_desired_float_param_command(mString("f"), 1, 138, float_option_var("stance"), self),
      owner.controller());
  run(slim_set_als_desired_float_param_command(mString("g"), 1, 94, float_option_var(2.5f), attack),
      owner.controller());
  ASSERT_EQ(owner.als.base.float_writes.size(), 1u);
  EXPECT_EQ(owner.als.base.float_writes[0].first, 138u);
  EXPECT_FLOAT_EQ(owner.als.base.float_writes[0].second, 0.75f);
  // One write on each side shows that neither command reached the other actor as well.
  ASSERT_EQ(partner.als.base.float_writes.size(), 1u);
  EXPECT_EQ(partner.als.base.float_writes[0].first, 94u);
  EXPECT_FLOAT_EQ(partner.als.base.float_writes[0].second, 2.5f);
  EXPECT_TRUE(partner.als.layer.float_writes.empty());
}

// A real base layer keeps numbers 0-140 only: a number past them reaches the
// layer and is dropped there, and nothing else is written.
TEST_F(AnimCommands, AnExternalFloatPastTheLayersNumbersIsDroppedByTheLayer) {
  // Uses a real animation system in place of the recording one, because dropping a number is the
  // layer's work and not the command's.
  slim_test::slim_actor owner("owner");
  als::animation_logic_system system;
  als_holder holder{};
  holder.object = &system;
  // The system is attached through the actor's extension and no ALS node is added; the float
  // command finds it there through get_als.
  owner.a.ensure_extension()->als = &holder;
  // 140 is the last number kept and 141 the first one dropped; 5000 lies far outside. The two
  // dropped writes carry 9.0, so the 1.5 checked below cannot have come from them.
  run(slim_set_als_desired_float_param_command(mString("a"), 1, 140, float_option_var(1.5f), self), owner.main.get());
  run(slim_set_als_desired_float_param_command(mString("b"), 1, 141, float_option_var(9.0f), self), owner.main.get());
  run(slim_set_als_desired_float_param_command(mString("c"), 1, 5000, float_option_var(9.0f), self), owner.main.get());
  als::state_machine* base = system.get_layer_state_machine(0);
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->is_variable_set(140));
  EXPECT_FLOAT_EQ(base->number_variable(140), 1.5f);
  EXPECT_FALSE(base->is_variable_set(141));
  // The holder and the system are locals declared after the owner, so they are destroyed first.
  // Detaching here keeps the actor from holding a dangling pointer during its own destruction.
  owner.a.extension->als = nullptr;
}

// Under a controller that is not an actor's, every command leaves the node
// it points at alone.
TEST_F(AnimCommands, OnlyAnActorsControllerRunsThem) {
  // Owner and partner are fully equipped and the target is set, so no missing piece can explain
  // why nothing changes.
  animated_actor owner("owner");
  animated_actor partner("partner");
  owner.node()->set_target_entity(attack, &partner.s.a);
  slim_test::fake_fight_group group;
  slim_fight_director_controller fd("unused_fdc", &group, 0, nullptr);
  // Gives the foreign controller a usable node. With a null node the commands would stop anyway;
  // now the check of the controller's kind is what has to hold them back.
  fd.owner_node = owner.node();
  owner.s.asg().desired_als_layer = 4;
  owner.s.asg().combat_als_layer = 5;
  const string_hash_option_var category(string_hash(h("Drive_Car")));
  run(slim_set_desired_als_layer(mString("d"), 1, 10), &fd);
  run(slim_set_combat_als_layer(mString("c"), 1, 11), &fd);
  run(slim_set_desired_als_category(mString("m"), 1, category, 0), &fd);
  run(slim_set_desired_als_category(mString("t"), 1, category, 2), &fd);
  run(slim_set_als_coordinator(mString("k"), 1, attack, false), &fd);
  run(slim_set_als_desired_float_param_command(mString("f"), 1, 94, float_option_var(1.0f), attack), &fd);
  // Still 4 and 5, although the commands carried 10 and 11.
  EXPECT_EQ(owner.s.asg().desired_als_layer, 4u);
  EXPECT_EQ(owner.s.asg().combat_als_layer, 5u);
  // Zero means that the master category was not stored, as this owner's node held none before.
  EXPECT_EQ(node_hash(owner.node(), master_als_category_key), 0u);
  EXPECT_TRUE(owner.als.base.requests.empty());
  EXPECT_TRUE(g_updates.empty());
  EXPECT_EQ(partner.als.system.get_hook(), nullptr);
  EXPECT_TRUE(partner.als.base.float_writes.empty());
}

// ---- through the builder ----

// Every class reads its positions, defaults included, and runs as built.
TEST_F(AnimCommands, BuiltFromTextWithTheirDefaults) {
  // Behaviour files declare the range modes, variable types and tests for
  // themselves.
  const slim_build_test::built_text built(
      "enum eWithinRange { WITHIN_RANGE_3D, WITHIN_RANGE_HORIZ_ONLY, WITHIN_RANGE_VERT_ONLY };\n"
      "enum eVariableType { VARIABLE_INT, VARIABLE_FLOAT };\n"
      "enum eMathSenseTest { EQUAL_TO, GREATER_THAN, LESS_THAN };\n"
      "SLIM_MACHINE( m )\n"
      "slim_set_desired_als_layer lay( \"lay\", 1, als::BASE_LAYER );\n"
      "slim_set_combat_als_layer fight( \"fight\", 2, als::BASE_LAYER );\n"
      "slim_set_desired_als_layer_from_param lay_p( \"lay_p\", 1, \"Car_Layer\" );\n"
      "slim_set_combat_als_layer_from_param fight_p( \"fight_p\", 1, \"car_layer\" );\n"
      "slim_set_desired_als_category cat( \"cat\", 4, \"Drive_Car\" );\n"
      "slim_set_desired_als_category master( \"master\", 1, \"Grab_Master\", "
      "slim::slim_set_desired_als_category::ALS_MODE_MASTER );\n"
      "slim_set_als_coordinator coord( \"coord\", 1 );\n"
      "slim_set_als_desired_float_param_command stance( \"stance\", 1, als::SLIM_READY_STANCE_REQUEST, "
      "float_option_var( 1.5f ) );\n"
      "slim_anim_done_sense done( \"done\" );\n"
      "slim_is_anim_done_sense is_done( \"is_done\", \"Attack\", AI_TARGET_ATTACK, \"style\" );\n"
      "slim_anim_state_done_sense state_done( \"state_done\", \"Kick\" );\n"
      "slim_in_als_state_sense in_state( \"in_state\", \"wanted\" );\n"
      "slim_in_als_category_sense in_cat( \"in_cat\", \"Swim\", AI_TARGET_HERO );\n"
      "slim_has_als_category_sense has_cat( \"has_cat\", \"Swim\" );\n"
      "slim_has_grapple_react_cat_sense grab( \"grab\", 3 );\n"
      "slim_in_sync_anim_sense sync( \"sync\" );\n"
      "slim_asg_category_sense asg( \"asg\", ASG_CATEGORY_COMBAT );\n"
      "slim_check_als_var_sense var( \"var\", \"combo_count\", VARIABLE_FLOAT, GREATER_THAN, \"1 + 1\" );\n"
      "END_SLIM_MACHINE( m )\n",
      "animation");
  // Looks a built object up by the name it was declared with in the text.
  auto object = [&](const char* name) { return built.object(name); };
  // The build must have reported nothing; checked first, because a message here explains a missing
  // object better than the casts below.
  EXPECT_EQ(debug_capture::text(), "");
  // The casts check the class as well as the name: an object of another type gives null, just as a
  // missing one does.
  auto* lay = dynamic_cast<slim_set_desired_als_layer*>(object("lay"));
  auto* fight = dynamic_cast<slim_set_combat_als_layer*>(object("fight"));
  auto* lay_p = dynamic_cast<slim_set_desired_als_layer_from_param*>(object("lay_p"));
  auto* fight_p = dynamic_cast<slim_set_combat_als_layer_from_param*>(object("fight_p"));
  auto* cat = dynamic_cast<slim_set_desired_als_category*>(object("cat"));
  auto* master = dynamic_cast<slim_set_desired_als_category*>(object("master"));
  auto* coord = dynamic_cast<slim_set_als_coordinator*>(object("coord"));
  auto* stance = dynamic_cast<slim_set_als_desired_float_param_command*>(object("stance"));
  auto* done = dynamic_cast<slim_anim_done_sense*>(object("done"));
  auto* is_done = dynamic_cast<slim_is_anim_done_sense*>(object("is_done"));
  auto* state_done = dynamic_cast<slim_anim_state_done_sense*>(object("state_done"));
  auto* in_state = dynamic_cast<slim_in_als_state_sense*>(object("in_state"));
  auto* in_cat = dynamic_cast<slim_in_als_category_sense*>(object("in_cat"));
  auto* has_cat = dynamic_cast<slim_has_als_category_sense*>(object("has_cat"));
  auto* grab = dynamic_cast<slim_has_grapple_react_cat_sense*>(object("grab"));
  auto* sync = dynamic_cast<slim_in_sync_anim_sense*>(object("sync"));
  auto* asg = dynamic_cast<slim_asg_category_sense*>(object("asg"));
  auto* var = dynamic_cast<slim_check_als_var_sense*>(object("var"));
  const slim_base* all[] = {lay,     fight,      lay_p,    fight_p, cat,     master, coord, stance, done,
                            is_done, state_done, in_state, in_cat,  has_cat, grab,   sync,  asg,    var};
  // Stops the test at the first null, since the checks below dereference all of these pointers.
  for (const slim_base* b : all) ASSERT_NE(b, nullptr);
  EXPECT_EQ(lay->phases, 1u);
  EXPECT_EQ(lay->layer, 0u);
  EXPECT_EQ(fight->phases, 2u);
  // Declared as Car_Layer in one command and car_layer in the other; both must give the same hash.
  EXPECT_EQ(lay_p->parameter.variable.hash.value, h("car_layer"));
  EXPECT_EQ(fight_p->parameter.variable.hash.value, h("car_layer"));
  EXPECT_EQ(cat->phases, 4u);
  EXPECT_EQ(cat->category.is_variable, 1);  // a text names a variable
  EXPECT_EQ(cat->category.variable.hash.value, h("Drive_Car"));
  // The text leaves the mode out, so this is the default, the category transition.
  EXPECT_EQ(cat->mode, 2u);
  EXPECT_EQ(master->mode, 0u);
  // The text gives just a name and a phase mask, so the target 10 and the cleared release flag are
  // both defaults.
  EXPECT_EQ(coord->target, 10u);
  EXPECT_EQ(coord->release, 0);
  // The enumerator in the text resolves to 138, the number the direct float test writes.
  EXPECT_EQ(stance->parameter, 138u);
  EXPECT_FLOAT_EQ(stance->value.value, 1.5f);
  EXPECT_EQ(stance->target, self);
  EXPECT_STREQ(lay->get_class_name(), "slim::slim_base::cname");
  EXPECT_EQ(done->target, self);
  EXPECT_STREQ(done->get_class_name(), "slim::slim_anim_done_sense::cname");
  EXPECT_STREQ(is_done->name_part.c_str(), "Attack");
  EXPECT_EQ(is_done->target, attack);
  EXPECT_EQ(is_done->prefix1.variable.hash.value, h("style"));
  // The text passes one prefix only; the second prefix and the suffix are left out and hold hash
  // 0.
  EXPECT_EQ(is_done->prefix2.variable.hash.value, 0u);
  EXPECT_EQ(is_done->suffix.variable.hash.value, 0u);
  EXPECT_EQ(is_done->sense_type, 24u);
  EXPECT_EQ(state_done->state.is_variable, 1);  // a text names a variable
  EXPECT_EQ(state_done->state.variable.hash.value, h("Kick"));
  EXPECT_EQ(state_done->target, self);
  EXPECT_EQ(in_state->state_parameter.variable.hash.value, h("wanted"));
  // Here the text becomes a plain hash at once, unlike has_cat below, whose text stays the name of
  // a variable.
  EXPECT_EQ(in_cat->category, h("swim"));
  // The hero target is a negative number held in an unsigned field, so it is compared with -1
  // converted the same way.
  EXPECT_EQ(in_cat->target, static_cast<uint32_t>(-1));
  EXPECT_EQ(has_cat->category.is_variable, 1);  // a text names a variable
  EXPECT_EQ(has_cat->category.variable.hash.value, h("Swim"));
  EXPECT_EQ(grab->grapple_number, 3);
  // Only the number 3 is written in the text; by default the grappling actor is the owner and the
  // reacting one its attack target.
  EXPECT_EQ(grab->grapple_actor, self);
  EXPECT_EQ(grab->reacting_actor, attack);
  EXPECT_EQ(sync->target, self);
  EXPECT_EQ(asg->category, 2u);
  EXPECT_EQ(asg->target, self);
  EXPECT_EQ(asg->expected.value, 1);
  EXPECT_EQ(var->parameter.variable.hash.value, h("combo_count"));
  // VARIABLE_FLOAT and GREATER_THAN are each second in the enumerations declared in the text, so
  // both arrive as 1.
  EXPECT_EQ(var->variable_type, 1u);
  EXPECT_EQ(var->test, 1u);
  // The expression 1 + 1 uses no variables, so it can be evaluated without a controller.
  EXPECT_FLOAT_EQ(var->comparand.evaluate(nullptr), 2.0f);

  // As built, they act.
  animated_actor owner("owner");
  owner.node()->set_int_param(h("car_layer"), 12);
  // Above the comparand of 2, so the greater-than sense built from the text must come out true at
  // the end.
  owner.als.base.floats[h("combo_count")] = 2.5f;
  lay_p->execute(owner.controller(), 0.0f, 1);
  EXPECT_EQ(owner.s.asg().desired_als_layer, 12u);
  // No target was given in the text, so the write goes to the owner's own base layer.
  stance->execute(owner.controller(), 0.0f, 1);
  ASSERT_EQ(owner.als.base.float_writes.size(), 1u);
  EXPECT_EQ(owner.als.base.float_writes[0].first, 138u);
  EXPECT_TRUE(var->evaluate(owner.controller(), 0, 0.0f));
}

}  // namespace
