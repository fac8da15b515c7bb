/*
 * Tests how the carry states break into a dodge and take their target, how the swim state holds
 * its bit and leaves, and when the default swim transition fires. A test builds a ground_rig,
 * swaps in the small text graph below with use_graph, enters a node by name and then runs a frame
 * or asks the transition directly. The player's wishes are names put into said.yes, which the
 * fixture publishes through the answers pointer. Rigs live on from row to row, so the loops reset
 * water, wishes and flags before they enter a state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/names/hero_names.h"
#include "hero/states/crawl/hero_crawl_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/combat/plr_carry_states.h"
#include "hero/states/plr_swim_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_crawl_test::answers;
using hero_crawl_test::crawl_answers;
using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

// The carry and swim nodes with the exits a test needs; "evade" and
// "jump_launch" are only names to route to (never entered).
std::string graph(bool carry_dodge) {
  // Added to the four carry nodes alike, so one flag switches the dodge route for all of them.
  const std::string dodge = carry_dodge ? " on_dodge=evade" : "";
  // The standing node routes a swim, while the swim nodes do not. The node swim_no_stand has no
  // exits at all and serves the rows where a wish or a condition is there but its route is
  // missing.
  return ">standing: class=plr_loco_standing_state on_swim=swim\n"
         "falling: class=plr_loco_falling_state\n"
         "evade: class=plr_loco_standing_state\n"
         "jump_launch: class=plr_loco_jump_launch_state\n"
         "crawl: class=plr_loco_crawl_state\n"
         "pick_up_ai: class=plr_pick_up_ai_state on_success=standing" + dodge + "\n"
         "put_down_ai: class=plr_put_down_ai_state on_success=standing" + dodge + "\n"
         "pick_up_obj: class=plr_pick_up_obj_state on_success=standing" + dodge + "\n"
         "put_down_obj: class=plr_put_down_obj_state on_success=standing" + dodge + "\n"
         "swim: class=plr_swim_state on_crawl=crawl on_jump=jump_launch on_stand=standing\n"
         "swim_no_stand: class=plr_swim_state\n";
}

// The rig on a graph of the test's own.
void use_graph(ground_rig& rig, const std::string& text) {
  // The order matters: the current state is left while its machine still exists, and the machine
  // goes before the pack whose graph it was built on. The new machine takes its graph from the new
  // pack, so the pack is made first.
  rig.leave();
  rig.machine.reset();
  rig.pack = std::make_unique<graph_pack>(text);
  rig.machine = std::make_unique<state_machine>(rig.hero->ai, rig.pack->graph(), rig.pack->key());
}

// Sets up the world, the rig's classes and a fake ground around each test. The member said must
// outlive the installed services, since answers points into it while they are in use.
class HeroCarrySwim : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    answers = &said;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, hero_crawl_test::fake_ground());
  }
  void TearDown() override {
    // Undoes SetUp backwards: the fake ground is uninstalled before the answers pointer is
    // cleared, and the base fixture's world goes last.
    ground.reset();
    answers = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  crawl_answers said;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
};

// ---- the carry states' dodge ----

TEST_F(HeroCarrySwim, CarryStatesBreakIntoDodgeOnlyWhereTheirGraphRoutesIt) {
  // The row's graph_dodge says whether the graph has the route and asked whether the player wants
  // the dodge. EXIT_WITH_DODGE is expected where both are true; with one missing, the state's
  // ordinary result for that frame shows through.
  struct row {
    const char* node;
    bool graph_dodge;
    bool asked;
    uint32_t exit;
    int32_t hero_id;
  };
  // The object states report the same hero ids as the states for persons, so pick_up_obj is
  // expected to show hero_state_pick_up_ai.
  const row rows[] = {
      // With nobody to carry, the shared pair states fail on their first
      // frame (the pick-up with FAILURE, the airborne put-down of a person
      // with JUMP, a throw); the object states wait for their animation.
      {"pick_up_ai", true, true, EXIT_WITH_DODGE, hero_state_pick_up_ai},
      {"pick_up_ai", true, false, EXIT_WITH_FAILURE, hero_state_pick_up_ai},
      {"pick_up_ai", false, true, EXIT_WITH_FAILURE, hero_state_pick_up_ai},
      {"put_down_ai", true, true, EXIT_WITH_DODGE, hero_state_put_down_ai},
      // The put-down's own byte allows a dodge in the air (the hero is not
      // standing here), but the hero's byte, from his graph, decides.
      {"put_down_ai", false, true, EXIT_WITH_JUMP, hero_state_put_down_ai},
      {"pick_up_obj", true, true, EXIT_WITH_DODGE, hero_state_pick_up_ai},
      {"pick_up_obj", false, true, NO_EXIT, hero_state_pick_up_ai},
      {"put_down_obj", true, true, EXIT_WITH_DODGE, hero_state_put_down_ai},
      {"put_down_obj", false, true, NO_EXIT, hero_state_put_down_ai},
  };
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node) + (r.graph_dodge ? " routed" : " not routed") + (r.asked ? " asked" : ""));
    // The route is part of the graph, so the machine is rebuilt for each row.
    use_graph(rig, graph(r.graph_dodge));
    // Has to come before the enter below, because the put-down states read the footing as they are
    // entered.
    rig.standing_on_floor(false);
    said.yes.clear();
    if (r.asked) said.yes.insert("dodge");
    ASSERT_NE(rig.enter<enhanced_state>(r.node), nullptr);
    EXPECT_EQ(rig.hero->player->get_state_id(), r.hero_id);
    EXPECT_EQ(rig.frame(), r.exit);
  }
}

// Footing is set before each enter and the bytes are read straight after it, with no frame run, so
// the values are the ones chosen on entry. On the floor both bytes are 0; in the air the person is
// thrown and the dodge byte is 1.
TEST_F(HeroCarrySwim, PutDownBaseAllowsDodgeOnlyOffTheGround) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  for (bool standing : {true, false}) {
    rig.standing_on_floor(standing);
    auto* s = rig.enter<put_down_ai_state>("put_down_ai");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dodge_allowed, standing ? 0 : 1);
    EXPECT_EQ(s->thrown, standing ? 0 : 1);
    auto* o = rig.enter<put_down_obj_state>("put_down_obj");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->dodge_allowed, standing ? 0 : 1);
  }
}

TEST_F(HeroCarrySwim, CarryStatesTakeTheirTargetOffTheCarryModule) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  std_carry_inode* carry = ai_carry_of(rig.hero->ai);
  ASSERT_NE(carry, nullptr);
  ASSERT_NE(rig.arena->enemy_ai, nullptr);
  std_carry_inode* other = ai_carry_of(rig.arena->enemy_ai);
  // The pending target is a carry module and not an actor, so the enemy needs one of his own
  // before he can be picked up.
  if (other == nullptr) other = static_cast<std_carry_inode*>(rig.arena->enemy_ai->add_inode(new std_carry_inode()));
  ASSERT_NE(other, nullptr);
  carry->target_actor = other;
  auto* s = rig.enter<pick_up_ai_state>("pick_up_ai");
  ASSERT_NE(s, nullptr);
  // The state keeps its partner as a handle, and get_slave_entity turns that back into the entity.
  EXPECT_EQ(s->partner, rig.arena->enemy->handle);
  EXPECT_EQ(s->get_slave_entity(), rig.arena->enemy);
  // Entering consumes the pending target. That is why the second enter below, with nothing set in
  // between, finds no partner.
  EXPECT_EQ(carry->target_actor, nullptr);
  // Nothing pending: no partner, so the pair never starts and fails.
  auto* again = rig.enter<pick_up_ai_state>("pick_up_ai");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->partner, 0u);
  EXPECT_EQ(again->get_slave_entity(), nullptr);
  EXPECT_EQ(rig.frame(), uint32_t{EXIT_WITH_FAILURE});
}

TEST_F(HeroCarrySwim, PuttingDownAPersonEndsTheAnimationDrivenPhysicsBit) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  ASSERT_NE(rig.enter<enhanced_state>("put_down_ai"), nullptr);
  // Set after the enter, so that the cleared bit checked below can only come from leaving the
  // state.
  rig.hero->physical->flags |= physical_interface::flag_run_when_animation_driven;
  rig.leave();
  EXPECT_EQ(rig.hero->physical->flags & physical_interface::flag_run_when_animation_driven, 0u);
}

// ---- swimming ----

TEST_F(HeroCarrySwim, SwimStateHoldsTheSwimmingBitAndLeavesByItsExits) {
  // A null wanted means the player asks for nothing, and exit is the result of the single frame
  // run after entering.
  struct row {
    const char* case_name;
    const char* node;
    bool in_water;
    const char* wanted;
    uint32_t exit;
  };
  // Leaving needs both the reason and the route: out of the water the swim node gives
  // EXIT_WITH_STAND, while swim_no_stand stays in its state with NO_EXIT.
  const row rows[] = {
      {"swimming", "swim", true, nullptr, NO_EXIT},
      {"out of the water", "swim", false, nullptr, EXIT_WITH_STAND},
      {"out, standing not routed", "swim_no_stand", false, nullptr, NO_EXIT},
      {"a jump", "swim", true, "jump", EXIT_WITH_JUMP},
      {"a jump not routed", "swim_no_stand", true, "jump", NO_EXIT},
      {"a crawl", "swim", true, "crawl", EXIT_WITH_CRAWL},
  };
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  ASSERT_NE(rig.arena->water, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.case_name);
    // The rig's core is shared by the rows, so a box left from the row before would keep the hero
    // in the water.
    rig.hero->ai->water_boxes.clear();
    if (r.in_water) rig.hero->ai->water_boxes.push_back(rig.arena->water->handle);
    said.yes.clear();
    if (r.wanted != nullptr) said.yes.insert(r.wanted);
    // The bit is cleared before the enter and again before the frame, so the two checks show
    // separately that entering sets it and that the frame sets it again. The frame does so even in
    // the rows where it returns an exit; the bit goes off on leaving.
    rig.hero->standing->flags &= ~standing_interface::flag_allow_swimming;
    ASSERT_NE(rig.enter<enhanced_state>(r.node), nullptr);
    EXPECT_EQ(rig.hero->player->get_state_id(), hero_state_swim);
    EXPECT_NE(rig.hero->standing->flags & standing_interface::flag_allow_swimming, 0u);
    rig.hero->standing->flags &= ~standing_interface::flag_allow_swimming;
    // The rig goes on from row to row: a jump an earlier row charged is let
    // go of first.
    rig.release(player_command_jump);
    rig.hero->player->jump_charge = rig.hero->player->released_jump_charge = 0.0f;
    if (said.yes.count("jump") != 0) hero_flight_test::open_jump(rig);
    // The crawl: by the block's wall, CRAWL_ATTACH held.
    if (said.yes.count("crawl") != 0) {
      hero_flight_test::place_by_the_wall(rig);
      rig.hold(player_command_crawl_attach);
    }
    EXPECT_EQ(rig.frame(), r.exit);
    EXPECT_NE(rig.hero->standing->flags & standing_interface::flag_allow_swimming, 0u);
    rig.leave();
    EXPECT_EQ(rig.hero->standing->flags & standing_interface::flag_allow_swimming, 0u);
  }
}

// Drives hero_swim_rule through swim_default_state_trans, one row for each branch on the hero's
// state id and one for each refusal by depth or missing water box.
TEST_F(HeroCarrySwim, SwimStartsOnlyInDeepWaterAndByTheHerosState) {
  namespace l = hero_arena_layout;
  // The middle of the water in x and z, at surface height.
  const vector3d pool((l::water_min.x + l::water_max.x) * 0.5f, l::water_surface, (l::water_min.z + l::water_max.z) * 0.5f);
  // 1.0 of water over the arena floor: the probe from the surface reaches
  // the floor.
  const vector3d shallow(0.0f, l::floor_top + 1.0f, 20.0f);
  struct row {
    const char* case_name;
    vector3d at;
    bool in_water;
    int32_t hero_id;
    float vertical_speed;
    bool in_surface_transition;
    bool fires;
  };
  const row rows[] = {
      {"standing in deep water", pool, true, hero_state_standing, 0.0f, false, true},
      {"standing in shallow water", shallow, true, hero_state_standing, 0.0f, false, false},
      {"deep, but in no water box", pool, false, hero_state_standing, 0.0f, false, false},
      {"jumping, rising", pool, true, hero_state_jump, 2.0f, false, false},
      {"jumping, falling back", pool, true, hero_state_jump, -2.0f, false, true},
      {"crawling", pool, true, hero_state_crawl, 0.0f, false, true},
      {"crawling mid-transition", pool, true, hero_state_crawl, 0.0f, true, false},
      {"wounded", pool, true, hero_state_wounded, 0.0f, false, true},
  };
  // The hero's velocity as his physical interface has it.
  entity_interface_services velocity = entity_interfaces();
  // This one entry of the copied services is replaced. An entity without a physical interface
  // leaves both vectors as the caller passed them, and the angular part is not written at all.
  velocity.physical_velocity = [](const entity_base* e, vector3d& linear, vector3d& angular) {
    if (physical_interface* ph = find_physical_interface(e)) ph->get_velocity(linear);
  };
  // Declared before the rig, so it is destroyed after it and the replaced velocity stays installed
  // for the rig's whole life.
  scoped_install<entity_interface_services> with_velocity(entity_interfaces, velocity);
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  quellan_dvx_player_interface* pi = rig.hero->player;
  for (const row& r : rows) {
    SCOPED_TRACE(r.case_name);
    // The machine really is in the standing node in all rows, which gives the swim its route. The
    // rows then overwrite just the id and the flag the rule reads, after the enter, because
    // entering a state can set the id itself.
    auto* s = rig.enter<enhanced_state>("standing");
    ASSERT_NE(s, nullptr);
    rig.place(r.at, vector3d(0.0f, 0.0f, 1.0f));
    rig.hero->ai->water_boxes.clear();
    if (r.in_water) rig.hero->ai->water_boxes.push_back(rig.arena->water->handle);
    pi->state_id = r.hero_id;
    pi->mode_flag = r.in_surface_transition ? 1 : 0;
    rig.hero->physical->set_velocity(vector3d(0.0f, r.vertical_speed, 0.0f));
    // A new transition for each row, so that no exit code is carried over and the first
    // get_exit_code below must give NO_EXIT.
    swim_default_state_trans t;
    // Passes in all rows, also where the swim is refused: the decision lies in condition, which
    // stores the exit code that get_exit_code then returns.
    ASSERT_TRUE(t.evaluate(s));
    EXPECT_EQ(t.get_exit_code(s), NO_EXIT);
    EXPECT_EQ(t.condition(s, 1.0f / 30.0f), r.fires);
    EXPECT_EQ(t.get_exit_code(s), r.fires ? uint32_t{EXIT_WITH_SWIM} : uint32_t{NO_EXIT});
  }
}

// Checks the side effects of the crawl branch: the rewritten surface record and the two animation
// parameters sent along with the exit.
TEST_F(HeroCarrySwim, ACrawlDropsIntoTheWaterOntoALevelSurface) {
  namespace l = hero_arena_layout;
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  auto* s = rig.enter<enhanced_state>("standing");
  ASSERT_NE(s, nullptr);
  const vector3d pool(40.0f, l::water_surface, -30.0f);
  rig.place(pool, vector3d(0.0f, 0.0f, 1.0f));
  rig.hero->ai->water_boxes.push_back(rig.arena->water->handle);
  rig.hero->player->state_id = hero_state_crawl;
  rig.hero->player->mode_flag = 0;
  // Has to exist before condition runs, since the rule sets the parameters during that call.
  als_recorder rec(rig.hero->als);
  swim_default_state_trans t;
  ASSERT_TRUE(t.evaluate(s));
  ASSERT_TRUE(t.condition(s, 1.0f / 30.0f));
  EXPECT_EQ(t.get_exit_code(s), uint32_t{EXIT_WITH_SWIM});
  // A reference to the interface's own record, which the rule edits in place, so it shows the
  // values written by the condition call above.
  const line_info& surface = *rig.hero->player->get_line_record();
  EXPECT_FLOAT_EQ(surface.hit_normal.y, 1.0f);
  EXPECT_FLOAT_EQ(surface.hit_position.x, pool.x);
  EXPECT_FLOAT_EQ(surface.hit_position.z, pool.z);
  EXPECT_EQ(surface.hit_entity, 0u);
  float type = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::CRAWL_TRANSITION_TYPE, &type));
  // The value of crawl_drops_into_water in the rule; the two must be changed together.
  EXPECT_FLOAT_EQ(type, 5.0f);
  vector3d forward(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &forward));
  EXPECT_FLOAT_EQ(forward.y, -1.0f);
}

TEST_F(HeroCarrySwim, SwimWithoutARouteOrAStateNeverFires) {
  ground_rig rig({"standing"});
  ASSERT_TRUE(rig.ok());
  use_graph(rig, graph(false));
  swim_default_state_trans t;
  // A null state is refused without a crash, and asking for the exit code afterwards still gives
  // NO_EXIT.
  EXPECT_FALSE(t.condition(nullptr, 1.0f / 30.0f));
  EXPECT_EQ(t.get_exit_code(nullptr), uint32_t{NO_EXIT});
  // The swim node routes no swim of its own.
  auto* s = rig.enter<enhanced_state>("swim");
  ASSERT_NE(s, nullptr);
  rig.place(vector3d(40.0f, 0.0f, -30.0f), vector3d(0.0f, 0.0f, 1.0f));
  rig.hero->ai->water_boxes.push_back(rig.arena->water->handle);
  // With the id of standing the rule takes its default branch, where the route is the one
  // remaining condition. The x and z are those at which the crawl test fires, so the refusal comes
  // from the swim node's missing route.
  rig.hero->player->state_id = hero_state_standing;
  EXPECT_FALSE(t.condition(s, 1.0f / 30.0f));
}

}  // namespace
