#include "hero/states/combat/plr_reaction_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_registry.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/interface/hero_world.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

// Answers the hero's requests from a set of names and records the calls.
struct fake_requests {
  std::set<std::string> yes;
  std::vector<std::string> calls;

  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
};
fake_requests* the_fake = nullptr;

hero_world_services fake_ground() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return the_fake->says("dodge"); };
  return s;
}

hero_clip reaction_clip(const char* name, std::vector<hero_clip_value> values, std::vector<hero_clip_event> events = {}) {
  hero_clip c;
  c.name = name;
  c.length = 2.0f;
  c.loops = false;
  c.events = std::move(events);
  c.values = std::move(values);
  return c;
}

// The kit's states and a few reaction clips of the test's own. The shared
// wounded state ends the reaction once layer 0 leaves the "Wounded" state,
// so a variant of the reaction is played as "Wounded" itself: the state
// takes the values of the variant named.
std::vector<hero_als_state> reaction_als_states(const std::string& wounded_as = "Wounded") {
  std::vector<hero_als_state> states = hero_als_states();
  const std::vector<hero_als_state> wounded = {
      {"Wounded", reaction_clip("hero_test_wounded", {{"attack_recover_time", 0.3f}})},
      {"Wounded_Guarded", reaction_clip("hero_test_wounded_guarded",
                                        {{"attack_recover_time", 0.3f}, {"BLOCK_EXIT_SWITCH_TIME", 0.3f}})},
      {"Wounded_Open", reaction_clip("hero_test_wounded_open", {})},
      {"Wounded_No_Crawl", reaction_clip("hero_test_wounded_no_crawl",
                                         {{"attack_recover_time", 0.3f}, {"allow_exit_to_crawl", 0.0f, true}})}};
  for (const hero_als_state& w : wounded) {
    if (w.state != wounded_as) continue;
    hero_als_state played = w;
    played.state = "Wounded";
    states.push_back(played);
  }
  states.push_back({"Stun", reaction_clip("hero_test_stun", {{"no_gravity", 1.0f, true}}, {{"ANIM_ACTION", 0.5f}})});
  states.push_back({"Stun_Early", reaction_clip("hero_test_stun_early", {{"EARLY_EXIT_SWITCH_TIME", 0.0f}})});
  // The stun lasts while layer 0 plays its category.
  states[states.size() - 2].category = "Stunned";
  states.back().category = "Stunned";
  return states;
}

// The nodes every wounded way out leads to.
const std::vector<std::string> wounded_nodes = {"wounded", "standing", "combat", "blocking",  "crawl",
                                                "evade",   "jump_launch", "swing_launch", "wall_evade", "wall_sprint",
                                                "death"};

// The hero's pose: up axis (unit) and a facing across it, at a place (by
// default in the open, clear of every wall he could crawl onto).
void pose(ground_rig& rig, const vector3d& up, const vector3d& at = vector3d(0.0f, 5.0f, 0.0f)) {
  vector3d facing = std::abs(up.z) > 0.9f ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  matrix4x4 m;
  m.set_from_facing_up(facing, up, at);
  rig.hero->entity->set_abs_po(m);
}

// Layer 0 put in the named state at once.
void play(ground_rig& rig, const char* state) {
  rig.hero->als->request_state(string_hash(state), 0, 0, false, true, 0);
  als_force_update(rig.hero->als->get_system(), 0.0001f, true);
}

bool gravity_on(ground_rig& rig) { return (rig.hero->physical->flags & physical_interface::flag_gravity) != 0; }

// Replaces the rig's graph by one of the test's own (nodes as the kit's
// graph text writes them).
void use_graph(ground_rig& rig, const std::string& text) {
  rig.leave();
  rig.machine.reset();
  rig.pack = std::make_unique<hero_ground_test::graph_pack>(text);
  rig.machine = std::make_unique<state_machine>(rig.hero->ai, rig.pack->graph(), rig.pack->key());
}

class Reactions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_fake = &fake;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_ground());
  }
  void TearDown() override {
    ground.reset();
    the_fake = nullptr;
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero wounded on the rig's "wounded" node, coming from the hero
  // state `from` (which is also the state before it), posed with that up
  // axis.
  plr_wounded_state* wounded(ground_rig& rig, uint32_t from, const vector3d& up,
                             const vector3d& at = vector3d(0.0f, 5.0f, 0.0f)) {
    pose(rig, up, at);
    rig.hero->player->state_id = from;
    rig.hero->player->previous_state_id = from;
    rig.hero->physical->set_gravity_enabled(true);
    // He is hit where he stands (on the floor or on his wall): the shared
    // reaction ends at once for a hero left in the air.
    rig.hero->standing->set_bit(standing_interface::flag_standing, true);
    return rig.enter<plr_wounded_state>("wounded");
  }

  fake_requests fake;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
};

// Beside the arena block's west face (x = 10), 1 from it, clear of the
// floor: the interface's crawl attach finds the face.
const vector3d beside_block_west{9.0f, 5.0f, 15.0f};
// The block's east face (x = 40), a wall whose normal is +x.
constexpr float block_east_face_x = 40.0f;

TEST_F(Reactions, TheFactoryMakesEachReactionForItsNode) {
  ground_rig rig({"death", "wounded", "stun", "exploded", "standing"});
  ASSERT_TRUE(rig.ok());
  const char* nodes[] = {"death", "wounded", "stun", "exploded"};
  const uint32_t classes[] = {plr_death_state::mash_class_hash, plr_wounded_state::mash_class_hash,
                              plr_stun_state::mash_class_hash, plr_exploded_state::mash_class_hash};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(nodes[i]);
    std::unique_ptr<enhanced_state> s(create_state_from_hash(rig.node(nodes[i])->class_hash));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->get_class_hash(), classes[i]);
  }
  std::unique_ptr<enhanced_state> stun(create_state_from_hash(plr_stun_state::mash_class_hash));
  EXPECT_TRUE(stun->is_a(mash_name_hash("stun_state")));
  EXPECT_TRUE(stun->is_a(mash_name_hash("biped_idle_state")));
  std::unique_ptr<enhanced_state> exploded(create_state_from_hash(plr_exploded_state::mash_class_hash));
  EXPECT_TRUE(exploded->is_a(mash_name_hash("fall_state")));
}

// Where the hit holds him on his wall: by the state he came from and his up
// axis's vertical part.
TEST_F(Reactions, AHitOnAWallHoldsTheHeroThereByWhereHeCameFromAndHisUp) {
  struct row {
    const char* what;
    uint32_t from;
    vector3d up;
    bool held;
  };
  const row rows[] = {
      {"crawling on a vertical wall", hero_state_crawl, {1.0f, 0.0f, 0.0f}, true},
      {"crawling on a steep overhang", hero_state_crawl, {0.0f, -0.6f, 0.8f}, true},
      {"crawling on a ceiling", hero_state_crawl, {0.0f, -1.0f, 0.0f}, false},
      {"crawling on a slope that is a floor", hero_state_crawl, {0.0f, 0.8f, 0.6f}, false},
      {"wall sprinting", hero_state_wall_sprint, {0.0f, 0.0f, 1.0f}, true},
      {"wall grinding", hero_state_wall_grind, {0.0f, 0.0f, 1.0f}, true},
      {"wall planted", hero_state_wall_plant, {0.0f, 0.0f, 1.0f}, true},
      {"fighting upside down", hero_state_combat, {0.0f, -1.0f, 0.0f}, true},
      {"fighting on a floor", hero_state_combat, {0.0f, 1.0f, 0.0f}, false},
      {"hit again on a wall", hero_state_wounded, {1.0f, 0.0f, 0.0f}, true},
      {"standing", hero_state_standing, {1.0f, 0.0f, 0.0f}, false},
      {"swinging", hero_state_swing, {1.0f, 0.0f, 0.0f}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig(wounded_nodes, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.hero->standing->set_bit(standing_interface::flag_adv_standing, false);
    plr_wounded_state* s = wounded(rig, r.from, vector3d_unit(r.up));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wall_reaction != 0, r.held);
    EXPECT_EQ(gravity_on(rig), !r.held);
    EXPECT_EQ((rig.hero->standing->flags & standing_interface::flag_adv_standing) != 0, r.held);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_wounded);
    EXPECT_TRUE(rig.hero->player->double_jump_available != 0);
  }
}

// The wounded hero's interface hears who hit him and the hit's ground and
// air levels from the damage interface's last damage (the ground reaction is
// reaction B); a hit with no attacker forgets the attacker but brings no
// levels of its own.
TEST_F(Reactions, TheWoundedHeroIsToldWhoHitHimAndTheHitsTwoLevels) {
  struct row {
    uint32_t attacker;
    int32_t ground, air;
    int32_t kept_ground, kept_air;
  };
  const row rows[] = {{0x1234, 3, 1, 3, 1}, {0x2345, 4, 0, 4, 0}, {0, 7, 8, 0, 5}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.attacker);
    fake = fake_requests();
    ground_rig rig(wounded_nodes, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    damage_interface* d = damage_interface_of(rig.hero->entity);
    ASSERT_NE(d, nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    // An earlier hit the record already holds.
    pi->note_hit_by(0x9999, 0, 5);
    d->last_damage.attacker = r.attacker;
    d->last_damage.reaction_b = r.ground;
    d->last_damage.reaction_a = r.air;
    ASSERT_NE(wounded(rig, hero_state_standing, {0.0f, 1.0f, 0.0f}), nullptr);
    EXPECT_EQ(pi->state_id, hero_state_wounded);
    EXPECT_EQ(pi->get_last_attacker(), r.attacker);
    int32_t ground = -1, air = -1;
    pi->get_last_hit_strengths(ground, air);
    EXPECT_EQ(ground, r.kept_ground);
    EXPECT_EQ(air, r.kept_air);
  }
}

// The wounded hero's ways out: none before "attack_recover_time", then the
// evades and the block (unless the animation's "BLOCK_EXIT_SWITCH_TIME"
// holds them back), then the rest in their order.
TEST_F(Reactions, AWoundedHeroActsOnlyAfterTheRecoverTimeAndInTheOrderOfHisWaysOut) {
  struct row {
    const char* what;
    const char* animation;
    float time;
    std::set<std::string> yes;
    uint32_t exit;
  };
  const std::set<std::string> everything = {"air_evade", "evade", "block", "attack", "jump",
                                            "swing",     "zip",   "wall_sprint", "crawl"};
  const row rows[] = {
      {"too early", "Wounded", 0.2f, everything, NO_EXIT},
      {"no recover time: never", "Wounded_Open", 1.5f, everything, NO_EXIT},
      {"air evade with evade", "Wounded", 0.4f, {"air_evade", "evade"}, EXIT_WITH_EVADE},
      {"evade", "Wounded", 0.4f, {"evade", "block"}, EXIT_WITH_WALL_EVADE},
      {"block over attack", "Wounded", 0.4f, {"block", "attack"}, EXIT_WITH_BLOCK},
      {"attack over jump", "Wounded", 0.4f, {"attack", "jump"}, EXIT_WITH_ATTACK},
      {"jump over swing", "Wounded", 0.4f, {"jump", "swing"}, EXIT_WITH_JUMP},
      {"swing over zip", "Wounded", 0.4f, {"swing", "zip"}, EXIT_WITH_SWING},
      {"zip over wall sprint", "Wounded", 0.4f, {"zip", "wall_sprint"}, EXIT_WITH_ZIP},
      {"wall sprint over crawl", "Wounded", 0.4f, {"wall_sprint", "crawl"}, EXIT_WITH_WALL_SPRINT},
      {"crawl", "Wounded", 0.4f, {"crawl"}, EXIT_WITH_CRAWL},
      {"crawl the animation forbids", "Wounded_No_Crawl", 0.4f, {"crawl"}, NO_EXIT},
      {"nothing asked", "Wounded", 0.4f, {}, NO_EXIT},
      {"guarded: no evade nor block", "Wounded_Guarded", 0.4f, {"air_evade", "evade", "block"}, NO_EXIT},
      {"guarded: attack", "Wounded_Guarded", 0.4f, {"air_evade", "evade", "block", "attack"}, EXIT_WITH_ATTACK},
      {"guarded: jump", "Wounded_Guarded", 0.4f, {"evade", "block", "jump"}, EXIT_WITH_JUMP},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake = fake_requests();
    ground_rig rig(wounded_nodes, {}, reaction_als_states(r.animation));
    ASSERT_TRUE(rig.ok());
    // Beside a wall: he crawls onto it when he holds the crawl attach.
    plr_wounded_state* s = wounded(rig, hero_state_standing, {0.0f, 1.0f, 0.0f}, beside_block_west);
    ASSERT_NE(s, nullptr);
    play(rig, "Wounded");
    fake.yes = r.yes;
    // The swing is the interface's own: SWING freshly pressed.
    if (r.yes.count("swing") != 0) hero_flight_test::answer(rig, {"swing"});
    if (r.yes.count("crawl") != 0) rig.hold(player_command_crawl_attach);
    // The evade in the air is the interface's own: its control held (armed
    // by an earlier let-go) with the stick pushed.
    if (r.yes.count("air_evade") != 0) {
      rig.hero->player->evade_armed = 1;
      rig.hold(player_command_air_evade);
      rig.stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
    }
    if (r.yes.count("evade") != 0) hero_flight_test::open_ground_evade(rig);
    if (r.yes.count("block") != 0) hero_flight_test::open_block(rig);
    if (r.yes.count("attack") != 0) hero_flight_test::choose_attack(rig);
    if (r.yes.count("jump") != 0) hero_flight_test::open_jump(rig);
    if (r.yes.count("zip") != 0) hero_flight_test::open_zip(rig);
    // The wall sprint: pushing at the wall beside him with WALL_SPRINT_ATTACH
    // held, from the floor; the check sets the run onto the wall up.
    if (r.yes.count("wall_sprint") != 0) hero_flight_test::face_the_wall_to_sprint(rig);
    wall_sprint_inode* sprint = find_wall_sprint_inode(rig.hero->entity);
    ASSERT_NE(sprint, nullptr);
    sprint->set_transition_type(-1);
    EXPECT_EQ(rig.frame(r.time), r.exit);
    if (r.time < 0.3f) {
      EXPECT_EQ(sprint->get_transition_type(), -1) << "nothing is set up before the recover time";
    }
    if (r.exit == EXIT_WITH_WALL_SPRINT) {
      EXPECT_EQ(sprint->get_transition_type(), 12) << "the run onto the wall beside him";
    }
    // A way out hands him back to the standing logic.
    if (r.exit != NO_EXIT) {
      EXPECT_NE(rig.hero->standing->flags & standing_interface::flag_allow_manage, 0u);
    }
  }
}

TEST_F(Reactions, AZipOutOfAWoundSetsItsJumpKindByTheWallZipAndTheStick) {
  struct row {
    const char* what;
    float stick;
    int32_t kind;
  };
  // No wall zip pends yet (the interface has no wall zip timer).
  const row rows[] = {
      {"stick at rest", 0.05f, jump_kind_air_zip_up},
      {"stick pushed", 0.5f, jump_kind_zip},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake = fake_requests();
    ground_rig rig(wounded_nodes, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(wounded(rig, hero_state_standing, {0.0f, 1.0f, 0.0f}), nullptr);
    play(rig, "Wounded");
    rig.stick(r.stick, vector3d(0.0f, 0.0f, 1.0f));
    hero_flight_test::open_zip(rig);
    rig.hero->player->set_double_jump_available(false);
    EXPECT_EQ(rig.frame(0.4f), EXIT_WITH_ZIP);
    EXPECT_EQ(rig.hero->player->get_jump_kind(), r.kind);
    EXPECT_TRUE(rig.hero->player->double_jump_available != 0);
  }
}

// Held on a wall, a way out leaves the stick-to-wall request; gravity comes
// back unless he goes back onto the wall, and the crawl back is a
// transition once he is 2 units or more from the surface point.
TEST_F(Reactions, AWayOutOfAWallReactionKeepsHimOnTheWallOrGivesGravityBack) {
  struct row {
    const char* what;
    std::set<std::string> yes;
    float surface_distance;
    uint32_t exit;
    bool gravity;
  };
  const row rows[] = {
      {"jump off", {"jump"}, 1.0f, EXIT_WITH_JUMP, true},
      {"crawl back near", {"crawl"}, 1.9f, EXIT_WITH_CRAWL, false},
      {"crawl back far", {"crawl"}, 2.0f, EXIT_WITH_TRANSITION, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake = fake_requests();
    ground_rig rig(wounded_nodes, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    // Hit off the block's east face: he hangs that far out from it.
    plr_wounded_state* s = wounded(rig, hero_state_crawl, {1.0f, 0.0f, 0.0f},
                                   vector3d(block_east_face_x + r.surface_distance, 5.0f, 25.0f));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->wall_reaction, 0);
    rig.hero->player->set_timed_flag_a(false, 0.0f);
    play(rig, "Wounded");
    fake.yes = r.yes;
    if (r.yes.count("crawl") != 0) rig.hold(player_command_crawl_attach);
    if (r.yes.count("jump") != 0) hero_flight_test::open_jump(rig);
    EXPECT_EQ(rig.frame(0.4f), r.exit);
    EXPECT_TRUE(rig.hero->player->is_timed_flag_a());
    EXPECT_EQ(gravity_on(rig), r.gravity);
  }
}

// ---- stun ----

TEST_F(Reactions, AStunRegistersAsWoundedWhenHeStoodAndAsAFallInTheAir) {
  for (bool standing : {true, false}) {
    SCOPED_TRACE(standing ? "standing" : "in the air");
    ground_rig rig({"stun", "standing", "wounded", "death"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.hero->player->state_id = hero_state_combat;
    rig.standing_on_floor(standing);
    plr_stun_state* s = rig.enter<plr_stun_state>("stun");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rig.hero->player->state_id, standing ? hero_state_wounded : hero_state_falling);
    EXPECT_EQ(rig.hero->player->previous_state_id, hero_state_combat);
    // Without a follow-up for RECOVER the control is left unbound.
    EXPECT_EQ(s->recover_control, nullptr);
  }
}

TEST_F(Reactions, AStunBegunInTheAirLandsOnTheFrameHeStands) {
  ground_rig rig({"stun", "standing", "wounded", "death"}, {}, reaction_als_states());
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(false);
  play(rig, "Stun");
  ASSERT_NE(rig.enter<plr_stun_state>("stun"), nullptr);
  EXPECT_EQ(rig.frame(), NO_EXIT);
  rig.standing_on_floor(true);
  EXPECT_EQ(rig.frame(), EXIT_WITH_LAND);
}

TEST_F(Reactions, AStunEndsWithDeathOrTheAnimationsImmediateEarlyExit) {
  {
    ground_rig rig({"stun", "standing", "wounded", "death"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    play(rig, "Stun");
    ASSERT_NE(rig.enter<plr_stun_state>("stun"), nullptr);
    EXPECT_EQ(rig.frame(), NO_EXIT);
    damage_interface_of(rig.hero->entity)->hit_points.current = 0;
    EXPECT_EQ(rig.frame(), EXIT_WITH_DEATH);
  }
  {
    // Without a follow-up for death a dead hero stays stunned.
    ground_rig rig({"stun", "standing", "wounded"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    play(rig, "Stun");
    ASSERT_NE(rig.enter<plr_stun_state>("stun"), nullptr);
    damage_interface_of(rig.hero->entity)->hit_points.current = 0;
    EXPECT_EQ(rig.frame(), NO_EXIT);
    play(rig, "Stun_Early");
    EXPECT_EQ(rig.frame(), EXIT_WITH_SUCCESS);
  }
}

// "no_gravity" switches gravity off; the action moment gives back what he
// had, and so does the end of the stun.
TEST_F(Reactions, AStunsGravityComesBackAtTheActionMomentAndAtItsEnd) {
  for (bool action_seen : {true, false}) {
    SCOPED_TRACE(action_seen ? "action seen" : "ended before it");
    ground_rig rig({"stun", "standing", "wounded", "death"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    rig.hero->physical->set_gravity_enabled(true);
    play(rig, "Stun");
    plr_stun_state* s = rig.enter<plr_stun_state>("stun");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(gravity_on(rig));
    EXPECT_EQ(rig.frame(0.1f), NO_EXIT);
    EXPECT_FALSE(gravity_on(rig));
    if (action_seen) {
      raise_event(event_id::ANIM_ACTION, rig.hero->entity->handle);
      EXPECT_EQ(s->anim_action_events.count, 1u);
      rig.frame(0.1f);
      EXPECT_TRUE(gravity_on(rig));
    } else {
      rig.leave();
      EXPECT_TRUE(gravity_on(rig));
      // No callback of the ended stun is left behind.
      raise_event(event_id::ANIM_ACTION, rig.hero->entity->handle);
    }
  }
}

// What the stun writes to the animation each frame.
struct param_writes {
  std::vector<std::pair<uint32_t, float>> floats;
  std::vector<std::pair<uint32_t, vector3d>> vectors;
};
param_writes* g_writes = nullptr;

TEST_F(Reactions, EachStunFrameGivesTheAnimationHisFacingAndOneDesiredSpeedTwice) {
  ground_rig rig({"stun", "standing", "wounded", "death"}, {}, reaction_als_states());
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  pose(rig, vector3d(0.0f, 1.0f, 0.0f));
  ASSERT_NE(rig.enter<plr_stun_state>("stun"), nullptr);
  rig.hero->player->run_speed_pct = 0.625f;
  param_writes writes;
  g_writes = &writes;
  combat_hero_services w = combat_hero();
  w.state_requested = [](const als_inode*, string_hash, int32_t, bool, uint32_t) {};
  w.float_written = [](const als_inode*, uint32_t id, float v, int32_t) { g_writes->floats.push_back({id, v}); };
  w.vector_written = [](const als_inode*, uint32_t id, const vector3d& v, int32_t) {
    g_writes->vectors.push_back({id, v});
  };
  {
    scoped_install<combat_hero_services> watching(combat_hero, w);
    rig.state->frame_advance(1.0f / 30.0f);
  }
  g_writes = nullptr;
  // The last write of the frame is what the animation reads (the idle base
  // holds DESIRED_SPEED at 0 before the stun writes its own).
  auto float_of = [&](uint32_t id) {
    float v = -1.0f;
    for (const auto& f : writes.floats)
      if (f.first == id) v = f.second;
    return v;
  };
  EXPECT_EQ(float_of(als_param_id::DESIRED_SPEED), 0.625f);
  EXPECT_EQ(float_of(als_param_id::DESIRED_SPEED_PCT), 0.625f);
  bool facing_written = false;
  for (const auto& v : writes.vectors)
    if (v.first == als_param_id::DESIRED_FORWARD_VECTOR) facing_written = std::abs(v.second.z - 1.0f) < 1e-5f;
  EXPECT_TRUE(facing_written);
}

// ---- exploded ----

class Exploded : public Reactions {
 protected:
  // The hero thrown on the rig's "exploded" node.
  plr_exploded_state* thrown(ground_rig& rig, uint32_t from = hero_state_standing) {
    rig.hero->player->state_id = from;
    rig.standing_on_floor(false);
    return rig.enter<plr_exploded_state>("exploded");
  }
  // One frame with RECOVER pressed (or not).
  uint32_t frame(ground_rig& rig, float dt, bool press) {
    if (press)
      rig.press(player_command_recover);
    else
      rig.release(player_command_recover);
    return rig.frame(dt);
  }
};

// Presses cut the throw short: the landing ends after six, the recovery in
// the air after one, and both once the credit (a second a press, running
// down with time) reaches 2.5 s.
TEST_F(Exploded, RecoverPressesPassTheFallsTestsEarly) {
  struct row {
    const char* what;
    int presses;
    float press_dt;
    float wait;  // seconds without presses afterwards
    bool landing_done;
    bool recovers;
  };
  const row rows[] = {
      {"no press", 0, 0.9f, 0.0f, false, false},
      {"one press", 1, 0.9f, 0.0f, false, true},
      {"five slow presses", 5, 0.9f, 0.0f, false, true},
      {"six slow presses", 6, 0.9f, 0.0f, true, true},
      {"three quick presses: credit 2.5", 3, 0.01f, 0.0f, true, true},
      {"three quick presses run down", 3, 0.01f, 1.0f, false, true},
  };
  // A landing animation of its own, played through the checks below.
  std::vector<hero_als_state> states = reaction_als_states();
  states.push_back({"Exploded_Land", reaction_clip("hero_test_exploded_land", {})});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig({"exploded", "standing", "death"}, {}, states);
    ASSERT_TRUE(rig.ok());
    plr_exploded_state* s = thrown(rig);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->recover_control, nullptr);
    for (int i = 0; i < r.presses; ++i) {
      frame(rig, r.press_dt, true);
      frame(rig, r.press_dt, false);  // let go before the next press
    }
    if (r.wait > 0.0f) frame(rig, r.wait, false);
    EXPECT_EQ(s->recovery_presses, r.presses);
    EXPECT_GE(s->recovery_credit, 0.0f);
    // With the landing animation playing and its timer running the fall's own
    // test says not done, so only the presses can pass it early.
    play(rig, "Exploded_Land");
    s->land_timer.remaining = 10.0f;
    ASSERT_FALSE(s->exploded_state::is_landing_done(0.0f));
    EXPECT_EQ(s->is_landing_done(0.0f), r.landing_done);
    EXPECT_EQ(s->should_recover(0.0f), r.recovers);
  }
}

TEST_F(Exploded, PressesCountOnlyWhenTheGraphRoutesARecovery) {
  ground_rig rig({"exploded", "death"}, {}, reaction_als_states());
  ASSERT_TRUE(rig.ok());
  plr_exploded_state* s = thrown(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->recover_control, nullptr);
  frame(rig, 0.1f, true);
  EXPECT_EQ(s->recovery_presses, 0);
  EXPECT_FALSE(s->should_recover(0.0f));
  EXPECT_EQ(rig.hero->player->state_id, hero_state_exploded);
}

TEST_F(Exploded, ADodgeRequestOverridesTheThrowsOwnExit) {
  struct row {
    const char* what;
    bool routes_dodge;
    bool standing;
    uint32_t exit;
  };
  const std::string routes_dodge =
      ">exploded: class=plr_exploded_state on_land=standing on_dodge=evade\n"
      "standing: class=plr_loco_standing_state\nevade: class=plr_loco_evade_state\n";
  const std::string no_dodge =
      ">exploded: class=plr_exploded_state on_land=standing\nstanding: class=plr_loco_standing_state\n";
  const row rows[] = {
      {"routes dodge, landing", true, true, EXIT_WITH_DODGE},
      {"routes dodge, in the air", true, false, EXIT_WITH_DODGE},
      {"no dodge route, landing", false, true, EXIT_WITH_LAND},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig({"exploded"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    use_graph(rig, r.routes_dodge ? routes_dodge : no_dodge);
    ASSERT_TRUE(rig.pack->loaded);
    plr_exploded_state* s = thrown(rig);
    ASSERT_NE(s, nullptr);
    fake.yes = {"dodge"};
    rig.standing_on_floor(r.standing);
    uint32_t exit = rig.frame();
    if (r.exit == EXIT_WITH_LAND) {
      EXPECT_EQ(exit, uint32_t{NO_EXIT}) << "the landing plays first";
      exit = rig.frame();
    }
    EXPECT_EQ(exit, r.exit);
  }
}

TEST_F(Exploded, WhereTheThrowBeganDecidesItsRecoveryAimAndItsUprightStart) {
  struct row {
    const char* what;
    uint32_t from;
    bool attack_from_swing;
    bool aim_set;
    bool upright;
  };
  const row rows[] = {
      {"off a crawl", hero_state_crawl, false, true, false},
      {"off a wall sprint", hero_state_wall_sprint, false, true, false},
      {"off a swing", hero_state_swing, false, false, true},
      {"attacking from a swing", hero_state_combat, true, false, true},
      {"standing", hero_state_standing, false, false, false},
  };
  // A landing animation of its own, played through the checks below.
  std::vector<hero_als_state> states = reaction_als_states();
  states.push_back({"Exploded_Land", reaction_clip("hero_test_exploded_land", {})});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig({"exploded", "standing", "death"}, {}, states);
    ASSERT_TRUE(rig.ok());
    pose(rig, vector3d_unit(vector3d(1.0f, 1.0f, 0.0f)));
    rig.hero->physical->set_gravity_vector(vector3d(1.0f, 0.0f, 0.0f));
    rig.hero->physical->set_gravity_enabled(false);
    rig.hero->player->swing_hold() = r.attack_from_swing ? 1 : 0;
    const vector3d at = hero_state::position(rig.hero->entity);
    plr_exploded_state* s = thrown(rig, r.from);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recovery_aim_set != 0, r.aim_set);
    if (r.aim_set) {
      EXPECT_FLOAT_EQ(s->recovery_aim_point.y, at.y);
    }
    EXPECT_EQ(rig.hero->player->swing_hold(), 0);
    // Every throw is a fall: stood upright under gravity. Off a swing his
    // gravity points down again too.
    const vector3d up = hero_state::row(rig.hero->entity, 1);
    EXPECT_GT(up.y, 0.999f);
    EXPECT_TRUE(gravity_on(rig));
    EXPECT_FLOAT_EQ(rig.hero->physical->gravity_direction.y, r.upright ? -1.0f : 0.0f);
  }
}

// ---- death ----

TEST_F(Reactions, ADeathInWaterSetsTheSwimmingFlagUntilItEnds) {
  for (bool in_water : {true, false}) {
    SCOPED_TRACE(in_water ? "in water" : "on land");
    ground_rig rig({"death"}, {}, reaction_als_states());
    ASSERT_TRUE(rig.ok());
    rig.hero->standing->set_bit(standing_interface::flag_allow_swimming, false);
    if (in_water) rig.hero->ai->water_boxes.push_back(1);
    rig.hero->player->state_id = hero_state_wounded;
    ASSERT_NE(rig.enter<plr_death_state>("death"), nullptr);
    EXPECT_EQ(rig.hero->player->state_id, hero_state_death);
    EXPECT_EQ((rig.hero->standing->flags & standing_interface::flag_allow_swimming) != 0, in_water);
    rig.leave();
    EXPECT_EQ(rig.hero->standing->flags & standing_interface::flag_allow_swimming, 0u);
    rig.hero->ai->water_boxes.clear();
  }
}

}  // namespace
