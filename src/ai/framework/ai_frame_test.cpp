#include "ai/framework/ai_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/ai_frame_test_support.h"
#include "ai/framework/fight_director.h"
#include "ai/locomotion/als_inode.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/time_interface.h"

namespace {

std::vector<std::string>* ran = nullptr;

// A module that stands in both passes and says whether it wants a frame.
class pass_module : public info_node {
 public:
  pass_module(const char* name, uint32_t k, bool wants, bool all = false) : name(name), wants(wants), all(all) {
    kind = k;
  }
  bool registers_for_pass(uint32_t pass) const override { return pass < 2; }
  bool wants_frame(uint32_t) const override { return wants; }
  bool all_want_frame(uint32_t) const override { return all; }
  void frame_advance(float dt) override {
    ran->push_back(name + " frame");
    last_dt = dt;
  }
  void post_frame_advance(float) override { ran->push_back(name + " post"); }
  std::string name;
  bool wants;
  bool all;
  float last_dt = 0.0f;
};

class AiModulePass : public ::testing::Test {
 protected:
  void SetUp() override { ran = &log; }
  void TearDown() override { ran = nullptr; }
  std::vector<std::string> log;
};

TEST_F(AiModulePass, RunsTheModulesThatWantItListByListAndSkipsSuspendedOwners) {
  ai_core awake, asleep;
  asleep.flags |= ai_core_flags::suspended;
  pass_module a("a", 10, true), b("b", 3, true), c("c", 10, false), d("d", 10, true);
  a.set_owner(&awake);
  b.set_owner(&awake);
  c.set_owner(&awake);
  d.set_owner(&asleep);
  for (pass_module* m : {&a, &b, &c, &d}) m->register_frame_lists();

  ai_module_pass(0.5f, module_frame_pass);
  // Kind 10's list came first; c does not want a frame, d's owner sleeps.
  EXPECT_EQ(log, (std::vector<std::string>{"a frame", "b frame"}));
  // Without a clock the world's time factors are 1: the frame's own step.
  EXPECT_FLOAT_EQ(a.last_dt, 0.5f);

  log.clear();
  ai_module_pass(0.5f, module_post_frame_pass);
  EXPECT_EQ(log, (std::vector<std::string>{"a post", "b post"}));
  for (pass_module* m : {&a, &b, &c, &d}) m->unregister_frame_lists();
}

TEST_F(AiModulePass, AListWhoseFirstModuleSpeaksForAllRunsEveryModule) {
  pass_module first("first", 10, false, true), quiet("quiet", 10, false);
  first.register_frame_lists();
  quiet.register_frame_lists();
  ai_module_pass(0.1f, module_frame_pass);
  EXPECT_EQ(log, (std::vector<std::string>{"first frame", "quiet frame"}));
  first.unregister_frame_lists();
  quiet.unregister_frame_lists();
  log.clear();
  // No set left: nothing runs.
  ai_module_pass(0.1f, module_frame_pass);
  EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

using ai_frame_test::get_flag;
using ai_frame_test::recording_module;
using ai_frame_test::set_flag;
using ai_frame_test::with_basic;

class AiFrame : public ai_frame_test::frame_fixture {};

// The cores' own jobs count a finished-machine record down once a frame: a
// record that still holds its count missed its job.
void give_countdown(ai_core* core) { core->finished.push_back(ai_finished_machine{machine_id(1, 85), 5, 1000}); }
uint32_t jobs_seen(const ai_core* core) { return 1000 - core->finished.front().frames_to_keep; }

TEST_F(AiFrame, ActorsOutsideTheLoadedRegionsOrHiddenAreSuspendedAndResumedEachFrame) {
  crowd_kit_options o;
  o.count = 3;
  o.teams = {1};
  o.home = &home;
  crowd_kit& c = make(o);
  for (ai_core* core : c.cores) give_countdown(core);
  auto* watcher = new recording_module("search_inode");
  c.cores[0]->add_inode(watcher);

  ai_frame_advance(0.1f);
  for (ai_core* core : c.cores) EXPECT_FALSE(core->is_suspended());
  EXPECT_EQ(watcher->frames, 1u);
  EXPECT_EQ(ai_team_lists().members(1).size(), 3u);

  // Out of its region: suspended in that same frame, and nothing of it runs.
  c.actors[0]->remove_region(&home);
  // Hidden, though in its region.
  c.actors[1]->flags2 |= entity_base::flags2_suspended;
  ai_frame_advance(0.1f);
  EXPECT_TRUE(c.cores[0]->is_suspended());
  EXPECT_TRUE(c.cores[1]->is_suspended());
  EXPECT_FALSE(c.cores[2]->is_suspended());
  EXPECT_EQ(watcher->frames, 1u);
  EXPECT_EQ(jobs_seen(c.cores[0]), 1u);
  EXPECT_EQ(jobs_seen(c.cores[1]), 1u);
  EXPECT_EQ(jobs_seen(c.cores[2]), 2u);
  EXPECT_EQ(ai_team_lists().members(1), (std::vector<ai_core*>{c.cores[2]}));
  // Both stay in their lists while suspended.
  EXPECT_EQ(ai_active_list.count, 3u);

  // Back in a region and shown: resumed the first frame it holds.
  c.actors[0]->add_region(&home);
  ai_frame_advance(0.1f);
  EXPECT_FALSE(c.cores[0]->is_suspended());
  EXPECT_TRUE(c.cores[1]->is_suspended());
  EXPECT_EQ(watcher->frames, 2u);
  c.actors[1]->flags2 &= ~entity_base::flags2_suspended;
  ai_frame_advance(0.1f);
  EXPECT_FALSE(c.cores[1]->is_suspended());
  EXPECT_EQ(jobs_seen(c.cores[1]), 2u);
  // A core exempt from the region test still sleeps while hidden.
  c.cores[2]->flags |= ai_core_flags::region_exempt;
  c.actors[2]->remove_region(&home);
  ai_frame_advance(0.1f);
  EXPECT_FALSE(c.cores[2]->is_suspended());
  c.actors[2]->flags2 |= entity_base::flags2_suspended;
  ai_frame_advance(0.1f);
  EXPECT_TRUE(c.cores[2]->is_suspended());
  c.actors[2]->flags2 &= ~entity_base::flags2_suspended;
}

TEST_F(AiFrame, UpkeepRereadsTeamAndAliveAndMovesCoresBetweenTheLists) {
  crowd_kit_options o;
  o.count = 4;
  o.teams = {3};
  crowd_kit& c = make(o);
  const uint32_t team = compute_string_hash("team");
  c.cores[0]->flags |= ai_core_flags::civilian;                                   // civilian civilian: light
  c.cores[1]->team = ai_team::TEAM_TRUE_NEUTRAL;                                   // neutral: light
  c.cores[2]->flags |= ai_core_flags::civilian | ai_core_flags::light_exempt;     // exempt: active
  c.cores[3]->team = ai_team::TEAM_TRUE_NEUTRAL;
  c.actors[3]->flags2 |= entity_base::flags2_hero;                                 // mission-tracked: active
  ai_frame_advance(0.1f);
  EXPECT_EQ(ai_light_list.count, 2u);
  EXPECT_EQ(ai_light_list.head->core, c.cores[0]);
  EXPECT_EQ(ai_light_list.tail->core, c.cores[1]);
  EXPECT_EQ(ai_active_list.head->core, c.cores[2]);
  EXPECT_EQ(ai_active_list.tail->core, c.cores[3]);
  // Light members follow the active ones within a team.
  EXPECT_EQ(ai_team_lists().members(3), (std::vector<ai_core*>{c.cores[2], c.cores[0]}));

  // The civilian's "team" changes to the police: the next upkeep reads it
  // and moves it to the active list's tail.
  c.cores[0]->params.set_int(team, ai_team::TEAM_POLICE);
  ai_frame_advance(0.1f);
  EXPECT_EQ(c.cores[0]->team, ai_team::TEAM_POLICE);
  EXPECT_EQ(ai_active_list.tail->core, c.cores[0]);
  EXPECT_EQ(ai_light_list.count, 1u);
  // A name works as well as a number; a number past the table is no team.
  c.cores[3]->params.set_hash(team, compute_string_hash("GANG_C"));
  ai_frame_advance(0.1f);
  EXPECT_EQ(c.cores[3]->team, ai_team::TEAM_GANG_C);
  c.cores[0]->params.set_int(team, 25);
  ai_frame_advance(0.1f);
  EXPECT_EQ(c.cores[0]->team, ai_team_none);

  // The alive byte follows the damage interface's hit points.
  auto* damage = static_cast<damage_interface*>(entity_get_interface(c.actors[2], interface_type_damage));
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(c.cores[2]->alive, 1u);
  damage->hit_points.set(0);
  ai_frame_advance(0.1f);
  EXPECT_EQ(c.cores[2]->alive, 0u);
  EXPECT_FALSE(c.actors[2]->is_alive());
}

// The upkeep keeps what it found of each actor's interfaces from frame to
// frame: a damage interface that comes, goes or is replaced must still be
// read, for a crowd read inline and one read in runs.
TEST_F(AiFrame, UpkeepReadsADamageInterfaceThatComesGoesOrIsReplacedBetweenFrames) {
  for (uint32_t count : {3u, 40u}) {
    SCOPED_TRACE(count);
    crowd_kit_options o;
    o.count = count;
    o.hit_points = 0;  // no damage interfaces
    crowd_kit& c = make(o);
    actor* a = c.actors[1];
    ai_core* core = c.cores[1];
    // A table with no damage interface: alive.
    ASSERT_NE(create_time_interface_on_demand(a), nullptr);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 1u);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 1u);

    // One comes, with no hit points left.
    auto make_damage = []() -> generic_interface* { return new damage_interface(); };
    auto* first = static_cast<damage_interface*>(interface_table_get_or_create(a, interface_type_damage, make_damage));
    ASSERT_NE(first, nullptr);
    first->hit_points.reset(0, 0, 100);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 0u);

    // It is replaced by one with hit points, then goes.
    interface_table_remove(a->interfaces, first);
    auto* second = static_cast<damage_interface*>(interface_table_get_or_create(a, interface_type_damage, make_damage));
    ASSERT_NE(second, nullptr);
    second->hit_points.reset(50, 0, 100);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 1u);
    second->hit_points.set(0);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 0u);
    interface_table_remove(a->interfaces, second);
    ai_frame_advance(0.1f);
    EXPECT_EQ(core->alive, 1u);
    // The others never had one.
    EXPECT_EQ(c.cores[0]->alive, 1u);
    EXPECT_EQ(c.cores[count - 1]->alive, 1u);
  }
}

TEST_F(AiFrame, FightGroupRaisesAllGuysDeadOnceWhenItsLastMemberDies) {
  crowd_kit_options o;
  o.count = 3;
  crowd_kit& c = make(o);
  fight_director director;
  fight_group& group = director.groups[7];
  group.flags = fight_group::flag_in_use;
  group.add_actor(c.actors[0]->handle, 0);
  group.add_actor(c.actors[1]->handle, 0);
  fight_group& paused = director.groups[8];
  paused.flags = fight_group::flag_in_use | fight_group::flag_paused;
  paused.add_actor(c.actors[0]->handle, 0);
  paused.add_actor(0x7fffu, 0);
  static int raised;
  raised = 0;
  add_event_callback(compute_string_hash("ALL_GUYS_DEAD"), group.handle,
                     [](event*, uint32_t, uint32_t) { ++raised; }, 0, false);
  auto kill = [&](int i) {
    static_cast<damage_interface*>(entity_get_interface(c.actors[i], interface_type_damage))->hit_points.set(0);
    ai_list_upkeep();
  };
  auto handles = [](const fight_group& g) {
    std::vector<uint32_t> out;
    for (const fight_group_member* m : g.members) out.push_back(m->actor);
    return out;
  };
  update_fight_group_controllers(&director, 0.1f);
  EXPECT_EQ(group.members.size(), 2u);
  kill(0);
  update_fight_group_controllers(&director, 0.1f);
  EXPECT_EQ(handles(group), (std::vector<uint32_t>{c.actors[1]->handle}));
  EXPECT_EQ(raised, 0);
  kill(1);
  for (int frame = 0; frame < 3; ++frame) update_fight_group_controllers(&director, 0.1f);
  EXPECT_TRUE(group.members.empty());
  EXPECT_EQ(raised, 1);
  // A paused group is left as it is.
  EXPECT_EQ(paused.members.size(), 2u);
}

TEST_F(AiFrame, DistanceVulnerabilityFollowsTheNearestCandidate) {
  crowd_kit_options o;
  o.count = 4;
  crowd_kit& c = make(o);
  actor* hero = c.actors[0];
  hero->flags2 |= entity_base::flags2_hero;
  hero->set_abs_position(vector3d(0, 0, 0));
  auto* target = new combat_target_inode();
  ASSERT_EQ(c.cores[0]->add_inode(target), target);
  auto flag_of = [&](int i) {
    auto* d = static_cast<damage_interface*>(entity_get_interface(c.actors[i], interface_type_damage));
    return (d->flags2 & ai_distance_invulnerable_flag) != 0;
  };
  auto place = [&](float a, float b, float d) {
    c.actors[1]->set_abs_position(vector3d(a, 0, 0));
    c.actors[2]->set_abs_position(vector3d(0, 0, b));
    c.actors[3]->set_abs_position(vector3d(d, 0, 0));
  };
  struct vulnerability_case {
    float one, two, three;
    bool invulnerable[3];
  };
  const vulnerability_case cases[] = {
      {50, 150, 250, {false, false, true}},  // one near: every candidate within far
      {100, 200, 200.5f, {false, false, true}},  // the bounds belong inside
      {120, 150, 250, {true, true, true}},   // nobody near: all, even within far
  };
  for (const vulnerability_case& k : cases) {
    SCOPED_TRACE(k.one);
    place(k.one, k.two, k.three);
    update_distance_vulnerability();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(flag_of(i + 1), k.invulnerable[i]) << i;
  }
  // The module's own distances.
  target->params().set_float(compute_string_hash("vulnerabilty_distance_near"), 130.0f);
  place(120, 150, 250);
  update_distance_vulnerability();
  EXPECT_FALSE(flag_of(1));
  EXPECT_FALSE(flag_of(2));
  EXPECT_TRUE(flag_of(3));
  // Without the combat-target module nothing changes.
  c.cores[0]->module_mask = 0;
  place(500, 500, 500);
  update_distance_vulnerability();
  EXPECT_FALSE(flag_of(1));
  c.cores[0]->module_mask = uint64_t{1} << 30;
}

}  // namespace

namespace {

// An actor that records the effects asked of it.
class effect_actor : public actor {
 public:
  explicit effect_actor(const char* name) : actor(string_hash(name), entity_base::flag_visible) {
    holder.core = &core;
    ai_holder = &holder;
    core.owner = this;
  }
  ~effect_actor() override { ai_holder = nullptr; }
  uint32_t add_ise_effect_on(string_hash name, string_hash) override {
    started.push_back(name.value);
    return ++next_handle;
  }
  void stop_ise_effect(uint32_t id) override { stopped.push_back(id); }
  // The records first: the core stops its effects as it goes.
  uint32_t next_handle = 0;
  std::vector<uint32_t> started, stopped;
  ::ai_holder holder{};
  ai_core core;
};

class AiCoreEffects : public ai_frame_test::frame_fixture {};

TEST_F(AiCoreEffects, TheDespawnDistanceIsHeldAgainstTheSquaredDistance) {
  effect_actor a("effects");
  const uint32_t smoke = compute_string_hash("smoke");
  a.core.params.set_hash(compute_string_hash("lifetime_effect"), smoke);
  a.core.params.set_float(compute_string_hash("despawn_effect_distance"), 2500.0f);
  a.set_abs_position(vector3d(40.0f, 0.0f, 0.0f));
  a.core.frame_advance(0.1f);
  ASSERT_EQ(a.started, (std::vector<uint32_t>{smoke}));
  EXPECT_EQ(a.core.lifetime_effect_handle, 1u);
  EXPECT_EQ(a.core.infected_effect_handle, 0u);  // it names none
  a.set_abs_position(vector3d(49.9f, 0.0f, 0.0f));
  a.core.frame_advance(0.1f);
  EXPECT_TRUE(a.stopped.empty());
  // 50.1 away: 2510 > 2500, so it stops (a limit read as a distance would
  // keep it playing out to 2500).
  a.set_abs_position(vector3d(50.1f, 0.0f, 0.0f));
  a.core.frame_advance(0.1f);
  EXPECT_EQ(a.stopped, (std::vector<uint32_t>{1u}));
  EXPECT_EQ(a.core.lifetime_effect_handle, 0u);
  a.core.frame_advance(0.1f);
  EXPECT_EQ(a.started.size(), 1u);  // not restarted while too far
  // Near again: it starts anew; hidden, it stops; shown, it starts.
  a.set_abs_position(vector3d(10.0f, 0.0f, 0.0f));
  a.core.frame_advance(0.1f);
  EXPECT_EQ(a.core.lifetime_effect_handle, 2u);
  a.flags2 |= entity_base::flags2_suspended;
  a.core.frame_advance(0.1f);
  EXPECT_EQ(a.stopped, (std::vector<uint32_t>{1u, 2u}));
  a.flags2 &= ~entity_base::flags2_suspended;
  a.core.frame_advance(0.1f);
  EXPECT_EQ(a.core.lifetime_effect_handle, 3u);
  // Without the parameter distance never stops it.
  effect_actor far_away("far_away");
  far_away.core.params.set_hash(compute_string_hash("infected_effect"), smoke);
  far_away.set_abs_position(vector3d(5000.0f, 0.0f, 0.0f));
  far_away.core.frame_advance(0.1f);
  far_away.core.frame_advance(0.1f);
  EXPECT_EQ(far_away.core.infected_effect_handle, 1u);
  EXPECT_TRUE(far_away.stopped.empty());
}

// A core that goes stops the looping effects it still plays on its actor.
TEST_F(AiCoreEffects, ACoreThatGoesStopsItsLoopingEffects) {
  effect_actor a("effects");
  auto* core = new ai_core();
  core->owner = &a;
  core->lifetime_effect_handle = 7;
  core->infected_effect_handle = 9;
  delete core;
  EXPECT_EQ(a.stopped, (std::vector<uint32_t>{7u, 9u}));
  // Without effects playing nothing is asked of the actor.
  core = new ai_core();
  core->owner = &a;
  delete core;
  EXPECT_EQ(a.stopped.size(), 2u);
}

// What the AI starts and stops on request goes through the actor's own
// effect requests, as the frame's looping effects do: a lifetime effect
// replaced, or the looping effects stopped, end the effects the frame
// started, and a hit pause plays the animation module's effect.
TEST_F(AiCoreEffects, RequestsStartAndStopEffectsOnTheActor) {
  effect_actor a("effects");
  const uint32_t smoke = compute_string_hash("smoke"), sparks = compute_string_hash("sparks");
  const uint32_t glow = compute_string_hash("glow"), flash = compute_string_hash("flash");
  a.core.params.set_hash(compute_string_hash("lifetime_effect"), smoke);
  a.core.params.set_hash(compute_string_hash("infected_effect"), sparks);
  a.core.frame_advance(0.1f);
  ASSERT_EQ(a.started, (std::vector<uint32_t>{smoke, sparks}));
  a.core.set_lifetime_effect(glow);
  EXPECT_EQ(a.stopped, (std::vector<uint32_t>{1u}));
  EXPECT_EQ(a.core.lifetime_effect_handle, 0u);
  a.core.frame_advance(0.1f);  // the frame starts the new one
  EXPECT_EQ(a.started.back(), glow);
  EXPECT_EQ(a.core.lifetime_effect_handle, 3u);
  a.core.stop_looping_effects();
  EXPECT_EQ(a.stopped, (std::vector<uint32_t>{1u, 3u, 2u}));
  EXPECT_EQ(a.core.lifetime_effect_handle, 0u);
  EXPECT_EQ(a.core.infected_effect_handle, 0u);
  a.core.play_hit_pause_effect();  // no animation module: nothing
  EXPECT_EQ(a.started.size(), 3u);
  auto* anim = new als_inode();
  ASSERT_EQ(a.core.add_inode(anim), anim);
  a.core.play_hit_pause_effect();  // the module names none
  EXPECT_EQ(a.started.size(), 3u);
  anim->params().set_hash(compute_string_hash("hit_pause_effect"), flash);
  a.core.play_hit_pause_effect();
  EXPECT_EQ(a.started.back(), flash);
}

// The frame runs the behaviour runtime's delayed commands once, with its dt.
TEST_F(AiFrame, EngagementListsAreEmptiedAfterTheModulePassForTheBehavioursToRefill) {
  crowd_kit_options o;
  o.count = 4;
  o.teams = {0, 1, 1, 1};
  crowd_kit& c = make(o);
  auto* hero = new combat_target_inode();
  ASSERT_EQ(c.cores[0]->add_inode(hero), hero);
  ASSERT_NE(hero->get_engagement(), nullptr);
  // Engagers from an earlier frame, and one that joins in the module pass:
  // neither is still listed once the behaviours have run.
  std::vector<combat_target_inode*> engagers;
  for (int i = 1; i < 4; ++i) {
    engagers.push_back(new combat_target_inode());
    c.cores[i]->add_inode(engagers.back());
  }
  hero->add_engager(engagers[0]);
  hero->add_engager(engagers[1]);
  auto* joiner = new recording_module("search_inode");
  joiner->on_frame = [&](recording_module*) { hero->add_engager(engagers[2]); };
  c.cores[1]->add_inode(joiner);
  ai_frame_advance(0.1f);
  EXPECT_EQ(joiner->frames, 1u);
  EXPECT_EQ(hero->get_engagement()->count, 0u);
  EXPECT_EQ(hero->engaged_count(), 0);
  EXPECT_EQ(hero->waiting_count(), 0);
}

TEST_F(AiFrame, TheFrameRunsTheDelayedBehaviourCommands) {
  struct counting : slim::slim_command {
    counting() : slim::slim_command("count", 0) {}
    void execute(slim::slim_generic_controller*, float dt, uint32_t phase) const override {
      ++runs;
      last_dt = dt;
      last_phase = phase;
    }
    mutable int runs = 0;
    mutable float last_dt = 0.0f;
    mutable uint32_t last_phase = 0;
  } command;
  slim::slim_manager::create();
  slim::schedule_delayed_command({&command, nullptr, 0.15f, 0.0f, 0});
  ai_frame_advance(0.1f);
  EXPECT_EQ(command.runs, 0);
  ai_frame_advance(0.1f);
  EXPECT_EQ(command.runs, 1);
  EXPECT_FLOAT_EQ(command.last_dt, 0.1f);
  EXPECT_EQ(command.last_phase, slim::SLIM_PHASE_DELAYED);
  slim::slim_manager::destroy();
}

}  // namespace
