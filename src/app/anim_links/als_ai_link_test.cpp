#include "app/anim_links/als_ai_link.h"

#include <gtest/gtest.h>

#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/time_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"

namespace {

// A player interface that keeps a target, as the hero's does.
class targeting_player : public player_interface {
 public:
  entity_handle get_current_target() const override { return target; }
  entity_handle target = 0;
};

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

// The AI's table is installed whole: the rules' parameter lists read
// through it, and nothing is left once taken back.
TEST_F(AlsAiLink, TheAisTableIsInstalledAndTakenBackWhole) {
  EXPECT_EQ(als_ai_source().ai_params(&actor_), &core()->params);
  remove_als_ai_services();
  EXPECT_TRUE(als_ai_source.at_default());
  install_als_ai_services();
}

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
  EXPECT_EQ(als_ai_source().ai_params(&actor_), &core()->params);
  EXPECT_EQ(als_ai_source().inode_params(&actor_, ai_inode_basic), nullptr);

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
  EXPECT_FALSE(als_ai_source().in_vehicle(&actor_));
  core()->flags |= ai_core_flags::inside_car;
  EXPECT_TRUE(als_ai_source().in_vehicle(&actor_));

  // The locomotion category: the active layer's, none without a layer.
  EXPECT_EQ(als_ai_source().locomotion_category(&actor_), 0u);
  loco_inode layer;
  layer.locomotion_state_name = string_hash("Crouch_Loco");
  core()->locomotion_layer = &layer;
  EXPECT_EQ(als_ai_source().locomotion_category(&actor_), compute_string_hash("Crouch_Loco"));
  core()->locomotion_layer = nullptr;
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
  EXPECT_EQ(als_ai_source().inode_params(&actor_, ai_inode_basic), &basic->active_params());
  ASSERT_TRUE(als_ai_source().inode_float_param(core(), ai_inode_basic, compute_string_hash("absent"), 0.5f, &value));
  EXPECT_FLOAT_EQ(value, 0.5f);
}

// The AI whose parameters the target rules read: a player's own target when
// it is an actor, else the behaviour target of the basic module (slot 2),
// an actor's target being that actor's AI even when it has none.
TEST_F(AlsAiLink, TheTargetsAiIsThePlayersActorTargetElseTheBehaviourTarget) {
  ai_test::ai_actor behaviour_target{"behaviour_target"};
  ai_test::ai_actor player_target{"player_target"};
  actor plain_actor(string_hash("plain"), 0);  // an actor without an AI
  auto* basic = static_cast<ai_basic_inode*>(core()->add_inode(new ai_basic_inode()));
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(als_ai_source().target_ai_params(&actor_), nullptr) << "aimed at nothing";
  EXPECT_EQ(als_ai_source().target_ai_params(nullptr), nullptr);

  basic->set_target_entity(1, &player_target);  // not the behaviour slot
  EXPECT_EQ(als_ai_source().target_ai_params(&actor_), nullptr);
  basic->set_target_entity(2, &behaviour_target);
  EXPECT_EQ(als_ai_source().target_ai_params(&actor_), &behaviour_target.core->params);

  auto* player = static_cast<targeting_player*>(interface_table_get_or_create(
      &actor_, interface_type_player, [] { return static_cast<generic_interface*>(new targeting_player()); }));
  ASSERT_NE(player, nullptr);
  struct {
    entity_handle target;
    const param_list* expected;
  } rows[] = {
      {0, &behaviour_target.core->params},                    // no target of its own: the behaviour's
      {0xdead0001u, &behaviour_target.core->params},          // a stale handle: the behaviour's
      {player_target.handle, &player_target.core->params},    // an actor: its AI
      {plain_actor.handle, nullptr},                          // an actor without an AI: none, no fall-back
  };
  for (const auto& row : rows) {
    player->target = row.target;
    EXPECT_EQ(als_ai_source().target_ai_params(&actor_), row.expected) << std::hex << row.target;
  }
}

// The owner as the frame sees it: in the world while the AI's frame keeps it
// (a region-exempt core stays without a region), the seated bit and the
// shield from the core.
TEST_F(AlsAiLink, TheOwnerIsInTheWorldSeatedAndShieldedAsItsCoreSays) {
  core()->owner = &actor_;  // as a core made for its actor
  ASSERT_TRUE(actor_.lacks_region());
  EXPECT_FALSE(als_ai_source().in_world(&actor_)) << "no region, an AI that its frame suspends";
  core()->flags |= ai_core_flags::region_exempt;
  EXPECT_TRUE(als_ai_source().in_world(&actor_));
  actor_.flags2 |= entity_base::flags2_suspended;
  EXPECT_FALSE(als_ai_source().in_world(&actor_)) << "hidden";
  actor_.flags2 &= ~entity_base::flags2_suspended;
  actor no_ai(string_hash("no_ai"), 0);
  EXPECT_FALSE(als_ai_source().in_world(&no_ai));

  als_ai_source().set_seated_in_car(&actor_, true);
  EXPECT_NE(core()->flags & ai_core_flags::seated_in_car, 0u);
  EXPECT_NE(core()->flags & ai_core_flags::region_exempt, 0u) << "the other bits stay";
  als_ai_source().set_seated_in_car(&actor_, false);
  EXPECT_EQ(core()->flags & ai_core_flags::seated_in_car, 0u);
  als_ai_source().set_seated_in_car(&no_ai, true);  // nothing to seat

  EXPECT_FALSE(als_ai_source().shield_up(&actor_));
  core()->params.set_int(compute_string_hash("SYM_SHIELD_UP"), 1);
  EXPECT_TRUE(als_ai_source().shield_up(&actor_));
  EXPECT_FALSE(als_ai_source().shield_up(&no_ai));
}

}  // namespace

// The installed pie answer, for the combat brain's test (whose header and
// the logic's sources cannot share a unit).
bool als_test_installed_pie_ring(ai_core* ai, uint32_t* target_handle, float* time, int32_t* ring) {
  return als_ai_source().pie_ring(ai, target_handle, time, ring);
}
