// The switch searches (near, ranged, either), the two nearby opponents and
// the best damage target.

#include "hero/player_interface/searches/interaction_searches.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/cameras/game_axis.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/switch_obj_interface.h"
#include "resources/classes/register_mash_classes.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

constexpr uint16_t pressed = game_control::flag_pressed | game_control::flag_down;
constexpr uint32_t web_targetable = switch_obj_interface::flag_web_targetable;
constexpr uint32_t web_target_only = switch_obj_interface::flag_web_target_only;
constexpr uint32_t enabled = switch_obj_interface::flag_enabled;


// Gives each test a hero at the origin, opponents to add round him, cleared buttons and a movement
// stick pointing along +z. pi borrows the controls, the stick and the hero; it owns none of them.
class InteractionSearches : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
    for (auto& c : base) c.clear();
    for (auto& c : logical) c.clear();
    // The hero on his team, the actors added after him on a team he hates.
    hero = actors.add({0, 0, 0});
    hero->core->team = ai_team::TEAM_QUELLAN;
    actors.team = ai_team::TEAM_GANG_A;
    pi.owner = hero;
    pi.base_controls = base;
    pi.logical_controls = logical;
    pi.state_id = hero_state_standing;
    pi.ranged_max_switch_range = 20.0f;
    // The opponents are weighed along the movement stick's world direction.
    pi.axis_controls[0] = &movement;
    movement.ground_direction = vector3d{0, 0, 1};
  }
  void TearDown() override {
    // pi holds bare pointers to the hero, the stick and the control arrays, so they are dropped
    // before the actors are destroyed.
    pi.owner = nullptr;
    pi.axis_controls[0] = nullptr;
    pi.base_controls = pi.logical_controls = nullptr;
    switches.clear();
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }
  // Builds an entity at the given place and attaches a switch interface whose flags are replaced
  // outright. The entity is owned by switches, so the returned pointer is good only until that
  // vector is cleared. Reach and flick animation keep their defaults unless the test sets them.
  switch_obj_interface* add_switch(const vector3d& at, uint32_t flags = enabled | web_targetable) {
    switches.push_back(std::make_unique<entity>());
    switches.back()->set_abs_position(at);
    switch_obj_interface* s = create_switch_obj_interface_on_demand(switches.back().get());
    s->switch_flags = flags;
    return s;
  }
  entity_handle handle_of(const switch_obj_interface* s) const { return s->get_owner()->handle; }

  player_axis_control movement;
  game_control base[player_base_controls];
  game_control logical[player_logical_controls];
  fake_actor_list actors;
  fake_actor* hero = nullptr;
  std::vector<std::unique_ptr<entity>> switches;
  player_interface pi;
};

TEST_F(InteractionSearches, NearSwitchTakesAReachableSwitchOnInteract) {
  struct row {
    const char* what;
    vector3d at;
    uint32_t flags;
    float radius_mod;
    bool found;
  };
  // The two rows at 3 m differ only in reach, 2.5 against 4.0, and both lie inside the search's 10
  // m band, so the filter decides them. The last switch is 1 m away across the ground, within its
  // reach, but 2.5 m up, past the 2.0 limit.
  const row rows[] = {
      {"one metre ahead", {0, 0, 1}, enabled | web_targetable, 2.5f, true},
      {"one metre behind: any direction", {0, 0, -1}, enabled, 2.5f, true},
      {"web target only, one metre away", {0, 0, 1}, enabled | web_target_only, 2.5f, false},
      {"beyond its radius mod", {0, 0, 3}, enabled, 2.5f, false},
      {"within a wider radius mod", {0, 0, 3}, enabled, 4.0f, true},
      {"above the height band", {0, 2.5f, 1}, enabled, 2.5f, false},
  };
  for (const row& r : rows) {
    switch_obj_interface* s = add_switch(r.at, r.flags);
    s->radius_mod = r.radius_mod;
    logical[player_command_interact].flags = pressed;
    // Stands for a leftover from an earlier frame: the refused rows must turn it to 0, not merely
    // leave it alone.
    pi.interaction_target = 12345;
    EXPECT_EQ(player_interface_find_near_switch(pi), r.found) << r.what;
    EXPECT_EQ(pi.interaction_target, r.found ? handle_of(s) : 0u) << r.what;
    EXPECT_EQ(s->state, 0) << r.what;  // it has a flick animation: the hero's state flicks it
    // Each row must see its own switch alone, since the search ranks whatever the registry still
    // holds; s dangles from here.
    switches.clear();
  }
}

TEST_F(InteractionSearches, NearSwitchWithoutAFlickAnimationIsUsedAtOnce) {
  switch_obj_interface* s = add_switch({0, 0, 1});
  s->flick_animation = 0;
  logical[player_command_interact].flags = pressed;
  EXPECT_TRUE(player_interface_find_near_switch(pi));
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->last_user, hero->handle);
  EXPECT_EQ(pi.interaction_target, handle_of(s));
  // Held since an earlier frame: no search, and the target is cleared.
  logical[player_command_interact].flags = game_control::flag_down;
  EXPECT_FALSE(player_interface_find_near_switch(pi));
  EXPECT_EQ(pi.interaction_target, 0u);
  // The refused call returns before it reaches any switch, so the state from the first use stands.
  EXPECT_EQ(s->state, 1);
}

TEST_F(InteractionSearches, RangedSwitchTakesOnlyAWebTargetableOneWithinRange) {
  struct row {
    const char* what;
    vector3d at;
    uint32_t flags;
    bool found;
  };
  // At 15 m the flags alone decide: web-target-only is no bar here, a missing web-targetable flag
  // is. The row 5 m up fits the height band of 20 either way, and the one behind has a cosine of
  // -1 against a cone of 0.
  const row rows[] = {
      {"ahead within range", {0, 0, 15}, enabled | web_targetable, true},
      {"web target only counts from range", {0, 5, 15}, enabled | web_targetable | web_target_only, true},
      {"beyond the range", {0, 0, 25}, enabled | web_targetable, false},
      {"within range but not web targetable", {0, 0, 15}, enabled, false},
      {"behind", {0, 0, -5}, enabled | web_targetable, false},
  };
  for (const row& r : rows) {
    switch_obj_interface* s = add_switch(r.at, r.flags);
    logical[player_command_ranged_interact].flags = pressed;
    EXPECT_EQ(player_interface_find_ranged_switch(pi), r.found) << r.what;
    EXPECT_EQ(pi.interaction_target, r.found ? handle_of(s) : 0u) << r.what;
    switches.clear();
  }
  // The range is the tunable's.
  switch_obj_interface* s = add_switch({0, 0, 25});
  logical[player_command_ranged_interact].flags = pressed;
  pi.ranged_max_switch_range = 30.0f;
  EXPECT_TRUE(player_interface_find_ranged_switch(pi));
  EXPECT_EQ(pi.interaction_target, handle_of(s));
  logical[player_command_ranged_interact].flags = 0;
  EXPECT_FALSE(player_interface_find_ranged_switch(pi));
  EXPECT_EQ(pi.interaction_target, 0u);
}

TEST_F(InteractionSearches, FlickableSwitchTriesNearThenRangedWithoutAButton) {
  struct row {
    const char* what;
    vector3d at;
    uint32_t flags;
    bool found;
    uint8_t near_found, from_range;
  };
  // At 8 m a switch is still inside the near search's 10 m band but past its default reach, so it
  // is left to the ranged search. In the third row the near search's winner is refused for its
  // flag and the ranged search returns the same switch.
  const row rows[] = {
      {"near, web targetable", {0, 0, 1}, enabled | web_targetable, true, 1, 1},
      {"near, not web targetable", {0, 0, 1}, enabled, true, 1, 0},
      {"near but web target only: from range", {0, 0, 1}, enabled | web_targetable | web_target_only, true, 0, 1},
      {"far ahead", {0, 0, 8}, enabled | web_targetable, true, 0, 1},
      {"far ahead, not web targetable", {0, 0, 8}, enabled, false, 0, 0},
  };
  for (const row& r : rows) {
    switch_obj_interface* s = add_switch(r.at, r.flags);
    // A wrong but non-null pointer, never read through, and 9 in both flags: each must be
    // overwritten even when the answer is false.
    switch_obj_interface* out = reinterpret_cast<switch_obj_interface*>(&pi);
    uint8_t near_found = 9, from_range = 9;
    EXPECT_EQ(player_interface_find_flickable_switch(pi, &out, &near_found, &from_range), r.found) << r.what;
    EXPECT_EQ(out, r.found ? s : nullptr) << r.what;
    EXPECT_EQ(near_found, r.near_found) << r.what;
    EXPECT_EQ(from_range, r.from_range) << r.what;
    EXPECT_EQ(pi.interaction_target, 0u) << r.what;
    switches.clear();
  }
}

TEST_F(InteractionSearches, FlickableSwitchIsFalseInTheYoyoStateOrWithoutSwitches) {
  switch_obj_interface* out = nullptr;
  uint8_t near_found = 9, from_range = 9;
  // The registry is shared beyond this fixture, so a switch left by another test would spoil the
  // empty case.
  ASSERT_TRUE(switch_obj_registry().empty());
  EXPECT_FALSE(player_interface_find_flickable_switch(pi, &out, &near_found, &from_range));
  EXPECT_EQ(near_found, 0);
  EXPECT_EQ(from_range, 0);
  add_switch({0, 0, 1});
  pi.state_id = hero_state_yoyo;
  near_found = from_range = 9;
  EXPECT_FALSE(player_interface_find_flickable_switch(pi, &out, &near_found, &from_range));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(near_found, 0);
  pi.state_id = hero_state_standing;
  // The switch refused in the yo-yo state is found once the state changes, which pins the refusal
  // on the state. All three outputs may be null.
  EXPECT_TRUE(player_interface_find_flickable_switch(pi, nullptr, nullptr, nullptr));
}

TEST_F(InteractionSearches, NearbyOpponentsAtThirtyAndTenMetresFromTheFirstList) {
  fake_actor* ahead = actors.add({0, 0, 20});
  fake_actor* behind = actors.add({0, 0, -8});
  actors.add({0, 0, 45});
  pi.near_opponent = pi.close_opponent = 777;
  player_interface_update_nearby_targets(pi, 0.016f);
  // Ahead along the stick scores above the nearer one behind.
  EXPECT_EQ(pi.near_opponent, ahead->handle);
  // The actor 20 m ahead is outside the 10 m band, so the one behind is the only one left; a cone
  // of -1 doesn't exclude it.
  EXPECT_EQ(pi.close_opponent, behind->handle);
  // With the stick turned round the nearer one wins both.
  movement.ground_direction = vector3d{0, 0, -1};
  player_interface_update_nearby_targets(pi, 0.016f);
  EXPECT_EQ(pi.near_opponent, behind->handle);
  // An actor in the second list is not looked at.
  ai_core_link* link = behind->core->link;
  // A link carries its own next pointer and so sits in one list at a time: it is removed before
  // being pushed onto the other.
  ai_active_list.remove(link);
  ai_light_list.push_back(link);
  player_interface_update_nearby_targets(pi, 0.016f);
  // The stick still points along -z, so this actor is now behind and wins only because no one else
  // is left within 30 m.
  EXPECT_EQ(pi.near_opponent, ahead->handle);
  EXPECT_EQ(pi.close_opponent, 0u);
  ai_light_list.remove(link);
  ai_active_list.push_back(link);
}

TEST_F(InteractionSearches, BestDamageTargetIsTheBestScoringVictimInTheRadius) {
  fake_actor* facing = actors.add({0, 0, 4});
  actors.add({0, 0, -2});  // nearer but behind: outside the cone
  actors.add({0, 0, 12});  // beyond the radius
  const vector3d at{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
  EXPECT_EQ(player_interface_find_best_damage_target(pi, at, 0.0f, 6.0f, 0.5f, forward, up), facing);
  // The nearest actor is over 60 m away, so the radius query comes back empty and nothing is
  // scored.
  const vector3d elsewhere{50, 0, 50};
  EXPECT_EQ(player_interface_find_best_damage_target(pi, elsewhere, 0.0f, 6.0f, 0.5f, forward, up), nullptr);
  // A caller holding the AI's list lock is refused: the damage lock comes first.
  recursive_lock_enter(ai_global_lock());
  // Identical arguments found a target above, so only the held lock can explain the null.
  EXPECT_EQ(player_interface_find_best_damage_target(pi, at, 0.0f, 6.0f, 0.5f, forward, up), nullptr);
  recursive_lock_release(ai_global_lock());
}

}  // namespace
