// The animation logic of a real actor over the real library stack: every
// library registered as start-up registers it, the walker loaded from its
// pack, its AI a real core. Its logic system reads the core's own values and
// its meta animation the state's parameters and the machine's variables, as
// the app's installers hand them down.

#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "anim/als/als_variable_names.h"
#include "anim/als/frame/als_actor_test_support.h"
#include "anim/als/meta/als_meta_anim.h"
#include "app/anim_links/meta_anim_link.h"
#include "app/register_app.h"
#include "core/base/service_table_list.h"

namespace {

using als_actor_test::h;

constexpr uint32_t rule_greater_than = 4;  // the rule kind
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

class AnimLinks : public als_actor_test::actor_world {
 protected:
  void SetUp() override {
    service_tables_reset_all();
    resource_handler_table_reset();
    for (; registered_ < library_registration_count; ++registered_) library_registrations[registered_].register_library();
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
    while (registered_ > 0) library_registrations[--registered_].unregister_library();
  }

  uint32_t registered_ = 0;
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

}  // namespace
