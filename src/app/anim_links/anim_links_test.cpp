// The animation logic of a real actor over the real library stack: every
// library registered as start-up registers it, the walker loaded from its
// pack, its AI a real core. Its logic system reads the core's own values and
// its meta animation the state's parameters and the machine's variables, as
// the app's installers hand them down.

#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/frame/als_actor_test_support.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/meta/als_meta_anim.h"
#include "app/anim_links/meta_anim_link.h"
#include "interfaces/tentacle_interface.h"
#include "physics/collision/entities/capsule_updater.h"
#include "app/register_app.h"
#include "core/base/service_table_list.h"
#include "app/start_list.h"
#include "core/base/start_steps.h"

namespace {

using als_actor_test::h;

constexpr uint32_t rule_greater_than = 4;  // the rule kind
constexpr uint32_t rule_target_ai_compare = 47;
constexpr uint32_t compare_greater = 2;  // the named rules' operator code
constexpr float frame_time = 1.0f / 30.0f;

// Idle goes to "Perched" once the AI's idle type is above 1; the perch
// plays a linear blend of the walker's two clips that follows the second
// blend amount at a quarter of the way a frame.
als_actor_test::pack_desc perching_walker() {
  als_actor_test::pack_desc p;
  als_state_desc& idle = p.logic.base.states.front();
  EXPECT_EQ(idle.name, "Idle");
  als_state_desc perched = idle;
  perched.name = "Perched";
  perched.flags = 0;
  perched.entries = {};
  perched.anim_name = "perch_blend";
  perched.params.present = true;
  perched.params.values = {als_param_desc::of_int("meta_linear_param_index", 1),
                           als_param_desc::of_float("meta_linear_param_blend_speed", 0.25f)};
  als_entry_desc perch;
  perch.rules.push_back(als_rule_desc(rule_greater_than, {static_cast<uint32_t>(als_var::AI_IDLE_TYPE), 1.0f}));
  als_transition_desc to_perch;
  to_perch.targets.push_back({h("Perched"), 1.0f});
  perch.transitions.push_back(to_perch);
  idle.entries = {};
  idle.entries.longs.push_back(perch);
  p.logic.base.states.push_back(perched);
  p.logic.has_anim_set = true;
  p.logic.meta_anims = {{false, "perch_blend", {"idle_a", "walk_a"}}};
  return p;
}

// Idle turns "Wary" once the AI its owner is after has an "alarm_level"
// above 1; the wary state puts its first tentacle out and crouches into a
// capsule of its own.
als_actor_test::pack_desc wary_walker() {
  als_actor_test::pack_desc p;
  als_state_desc& idle = p.logic.base.states.front();
  als_state_desc wary = idle;
  wary.name = "Wary";
  wary.flags = 0;
  wary.entries = {};
  wary.params.present = true;
  wary.params.values = {als_param_desc::of_float("TENTACLE_1", 40.0f),
                        als_param_desc::of_vector("capsule_base", 0.0f, 0.4f, 0.0f),
                        als_param_desc::of_vector("capsule_end", 0.0f, 1.1f, 0.2f),
                        als_param_desc::of_float("capsule_radius", 0.35f)};
  als_entry_desc alarm;
  alarm.rules.push_back(als_rule_desc(rule_target_ai_compare, {h("alarm_level"), 1.0f, compare_greater}));
  als_transition_desc to_wary;
  to_wary.targets.push_back({h("Wary"), 1.0f});
  alarm.transitions.push_back(to_wary);
  idle.entries = {};
  idle.entries.longs.push_back(alarm);
  p.logic.base.states.push_back(wary);
  return p;
}

class AnimLinks : public als_actor_test::actor_world {
 protected:
  void SetUp() override {
    service_tables_reset_all();
    resource_handler_table_reset();
    libraries_.start(library_start_lists, library_start_list_count);
    actor_world::SetUp();
    // A real core for each walker with an AI holder (its resource is the
    // pack's text; the core is made without one).
    actor_ai_services ai = actor_ai();
    ai.create_core = [](void*, void*, actor* owner) { return new ai_core(nullptr, nullptr, owner); };
    ai.destroy_core = [](ai_core* core) { delete core; };
    real_cores_.emplace(actor_ai, ai);
  }
  void TearDown() override {
    unload();
    real_cores_.reset();
    actor_world::TearDown();
    libraries_.stop();
  }

  start_runner libraries_;
  std::optional<scoped_install<actor_ai_services>> real_cores_;
};

TEST_F(AnimLinks, TheLogicSystemFollowsItsAisIdleTypeAndTheBlendItsStatesParameters) {
  load({{"percher", 2.0f, 4.0f, demo_actor_logic, true}}, perching_walker());
  actor* percher = walker_named("percher");
  ASSERT_NE(percher, nullptr);
  ai_core* core = percher->get_ai_core();
  ASSERT_NE(core, nullptr);
  als::animation_logic_system* system = percher->get_als();
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->definition->anim_set, nullptr);
  auto* blend = static_cast<als::als_meta_linear_blend*>(system->definition->anim_set->meta_anims.data[0]);
  ASSERT_EQ(blend->entry_count(), 2u);
  EXPECT_NE(blend->entry(1)->anim, nullptr) << "the walk resolved from the pack";

  // Without the AI's word the walker stands: its core's idle type is 0.
  for (int i = 0; i < 20; ++i) frame(frame_time);
  EXPECT_EQ(state_of(percher), h("Idle"));

  core->idle_type = 2;
  frame(frame_time);
  frame(frame_time);
  ASSERT_EQ(state_of(percher), h("Perched")) << "the rule read the core's idle type";

  // The blend eases toward the machine's second blend amount at the state's
  // speed: a quarter of the way each evaluation, where the defaults (no
  // variable, speed 1) would hold it at its half.
  const uint32_t reads_before = meta_anim_parameter_reads();
  float last = blend->position();
  int eased = 0;
  for (int i = 0; i < 10; ++i) {
    system->get_base_state_machine()->set_float_variable(als_var::META_LINEAR_BLEND_AMOUNT_2, 1.0f);
    frame(frame_time);
    const float now = blend->position();
    EXPECT_GE(now, last);
    EXPECT_LT(now, 1.0f);
    if (now > last) ++eased;
    last = now;
  }
  EXPECT_GE(eased, 5);
  EXPECT_GT(last, 0.75f);
  EXPECT_GT(meta_anim_parameter_reads(), reads_before);
}

// The rule reads the AI of the actor the owner's behaviour is aimed at: the
// watcher's basic module targets the other walker, whose core carries the
// alarm. Aimed at nobody, or at a calm actor, the watcher stays idle.
TEST_F(AnimLinks, TheLogicSystemReadsTheAiOfTheActorItsBehaviourTargets) {
  load({{"watcher", 2.0f, 4.0f, demo_actor_logic, true}, {"intruder", 6.0f, 4.0f, demo_actor_logic, true}},
       wary_walker());
  actor* watcher = walker_named("watcher");
  actor* intruder = walker_named("intruder");
  ASSERT_TRUE(watcher && intruder);
  ASSERT_TRUE(watcher->get_ai_core() && intruder->get_ai_core());
  auto* basic = static_cast<ai_basic_inode*>(watcher->get_ai_core()->add_inode(new ai_basic_inode()));
  ASSERT_NE(basic, nullptr);
  intruder->get_ai_core()->params.set_float(h("alarm_level"), 2.0f);

  // The alarm is the intruder's own: with no target the watcher cannot see it.
  for (int i = 0; i < 5; ++i) frame(frame_time);
  EXPECT_EQ(state_of(watcher), h("Idle"));
  EXPECT_EQ(state_of(intruder), h("Idle")) << "an actor is not its own target";

  const uint32_t tentacle = h("TENTACLE_1");
  float value = 0.0f, second = 0.0f;
  EXPECT_TRUE(interfaces_game().has_anim_state(watcher));
  EXPECT_FALSE(interfaces_game().state_float_param(watcher, tentacle, &value, &second));

  basic->set_target_entity(2, intruder);
  frame(frame_time);
  frame(frame_time);
  EXPECT_EQ(state_of(watcher), h("Wary"));
  EXPECT_EQ(state_of(intruder), h("Idle"));
  ASSERT_TRUE(interfaces_game().state_float_param(watcher, tentacle, &value, &second));
  EXPECT_FLOAT_EQ(value, 40.0f);
}

// A capsule updater that follows the states takes the base state's capsule
// and holds it; a state without one hands the capsule back to the mode
// before. An updater of a fixed shape is left alone.
TEST_F(AnimLinks, TheBaseStatesCapsuleIsHeldWhileItsStatePlays) {
  load({{"watcher", 2.0f, 4.0f, demo_actor_logic, true}, {"intruder", 6.0f, 4.0f, demo_actor_logic, true}},
       wary_walker());
  actor* watcher = walker_named("watcher");
  actor* intruder = walker_named("intruder");
  ASSERT_TRUE(watcher && intruder && watcher->get_ai_core() && intruder->get_ai_core());
  const als::base_state_machine* base = watcher->get_als()->get_base_state_machine();
  ASSERT_NE(base, nullptr);
  capsule_updater* own = watcher->capsule_updater;
  capsule_updater* u = capsule_updater_create(watcher, nullptr);
  ASSERT_NE(u, nullptr);
  watcher->capsule_updater = u;

  frame(frame_time);
  u->set_mode(1);
  als_owner().update_capsule(watcher, base);
  EXPECT_EQ(u->mode, 1) << "a fixed shape of its own";
  u->set_mode(4);
  als_owner().update_capsule(watcher, base);
  EXPECT_EQ(u->mode, 4) << "the idle state names no capsule: the fitted one stays";
  u->set_mode(2);
  als_owner().update_capsule(watcher, base);
  EXPECT_EQ(u->mode, 4) << "a held shape the state does not name gives way to the mode before";

  auto* basic = static_cast<ai_basic_inode*>(watcher->get_ai_core()->add_inode(new ai_basic_inode()));
  intruder->get_ai_core()->params.set_float(h("alarm_level"), 2.0f);
  basic->set_target_entity(2, intruder);
  frame(frame_time);
  frame(frame_time);
  ASSERT_EQ(state_of(watcher), h("Wary"));
  als_owner().update_capsule(watcher, base);
  EXPECT_EQ(u->mode, 2);
  EXPECT_FLOAT_EQ(u->shapes[2].end_a[1], 0.4f);
  EXPECT_FLOAT_EQ(u->shapes[2].end_b[1], 1.1f);
  EXPECT_FLOAT_EQ(u->shapes[2].end_b[2], 0.2f);
  EXPECT_FLOAT_EQ(u->shapes[2].radius, 0.35f);

  watcher->capsule_updater = own;
  capsule_updater_free(u);
}

}  // namespace
