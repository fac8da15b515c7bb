#include "app/anim_links/als_ai_link.h"

#include <gtest/gtest.h>

#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/rules/als_rule_sources.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"

namespace {

class AlsAiLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    bind_ai_module_mash_classes();
    register_mash_classes();
    install_als_ai_services();
  }
  void TearDown() override {
    remove_als_ai_services();
    entity_test::world_fixture::TearDown();
  }
  ai_test::ai_actor actor_{"reader"};
  ai_core* core() { return actor_.core; }
};

// A core without modules: its own values and parameters answer, every
// module's question answers "missing".
TEST_F(AlsAiLink, ACoreAnswersItsOwnValuesAndNoModule) {
  core()->idle_type = 2;
  core()->held_item_kind = 5;
  core()->enter_water_box(77);
  core()->params.set_int(compute_string_hash("team_bias"), 3);
  als_ai_core_values values{};
  ASSERT_TRUE(als_ai_source().core_values(core(), &values));
  EXPECT_EQ(values.idle_type, 2);
  EXPECT_EQ(values.walk_item, 5);
  EXPECT_EQ(values.in_water, 1u);
  EXPECT_EQ(als::rule_sources().ai_params(&actor_), &core()->params);
  EXPECT_EQ(als::rule_sources().inode_params(&actor_, ai_inode_basic), nullptr);

  uint32_t handle = 1;
  int32_t seat = 0;
  bool engaged = false;
  float speed = 0.0f;
  int32_t type = 0;
  als_ai_carry carry{};
  for (uint32_t kind : {ai_inode_car, ai_inode_rappel, ai_inode_cover, ai_inode_carry})
    EXPECT_FALSE(als_ai_source().has_inode(core(), kind)) << kind;
  EXPECT_FALSE(als_ai_source().car(core(), &handle, &seat));
  EXPECT_FALSE(als_ai_source().rappel(core(), &engaged, &speed));
  EXPECT_FALSE(als_ai_source().cover_type(core(), &type));
  EXPECT_FALSE(als_ai_source().carry(core(), &carry));
  EXPECT_FALSE(als_owner().in_vehicle(&actor_));
  core()->flags |= ai_core_flags::inside_car;
  EXPECT_TRUE(als_owner().in_vehicle(&actor_));
}

// The modules' records as the logic's variables read them.
TEST_F(AlsAiLink, TheModulesAnswerFromTheirRecords) {
  auto* car = static_cast<ai_car_inode*>(core()->add_inode(new ai_car_inode()));
  auto* rappel = static_cast<ai_rappel_inode*>(core()->add_inode(new ai_rappel_inode()));
  auto* cover = static_cast<ai_cover_inode*>(core()->add_inode(new ai_cover_inode()));
  auto* carry_module = static_cast<std_carry_inode*>(core()->add_inode(new std_carry_inode()));
  auto* basic = static_cast<ai_basic_inode*>(core()->add_inode(new ai_basic_inode()));
  ASSERT_TRUE(car && rappel && cover && carry_module && basic);

  car->car = 4321;
  car->seat = 2;
  uint32_t handle = 0;
  int32_t seat = -1;
  ASSERT_TRUE(als_ai_source().car(core(), &handle, &seat));
  EXPECT_EQ(handle, 4321u);
  EXPECT_EQ(seat, 2);

  // No held rope: no record.
  bool engaged = true;
  float speed = 1.0f;
  EXPECT_FALSE(als_ai_source().rappel(core(), &engaged, &speed));

  // No chosen marker: the cover has gone.
  int32_t type = 0;
  ASSERT_TRUE(als_ai_source().cover_type(core(), &type));
  EXPECT_EQ(type, -1);

  als_ai_carry carry{};
  ASSERT_TRUE(als_ai_source().carry(core(), &carry));
  EXPECT_EQ(carry.carrier, 0u);
  EXPECT_EQ(carry.carrying, 0);
  EXPECT_EQ(carry.has_link, 0);
  std_carry_inode carrier;
  carry_module->carried_by = &carrier;
  ASSERT_TRUE(als_ai_source().carry(core(), &carry));
  EXPECT_NE(carry.carrier, 0u);
  EXPECT_EQ(carry.has_link, 1);
  carry_module->carried_by = nullptr;

  // The basic module's lists: its override list when it has one.
  const uint32_t aggression = compute_string_hash("aggression");
  basic->set_float_param(aggression, 0.75f);
  float value = 0.0f;
  ASSERT_TRUE(als_ai_source().inode_float_param(core(), ai_inode_basic, aggression, 0.0f, &value));
  EXPECT_FLOAT_EQ(value, 0.75f);
  EXPECT_EQ(als::rule_sources().inode_params(&actor_, ai_inode_basic), &basic->active_params());
  ASSERT_TRUE(als_ai_source().inode_float_param(core(), ai_inode_basic, compute_string_hash("absent"), 0.5f, &value));
  EXPECT_FLOAT_EQ(value, 0.5f);
}

}  // namespace
