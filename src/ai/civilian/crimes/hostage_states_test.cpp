#include "ai/civilian/crimes/hostage_states.h"
#include "ai/civilian/carry/carry_main_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/civilian/crimes/crime_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

using crime_test::g_events;
using crime_test::h;
using crime_test::next_state;

// The hold driven frame by frame: the base frame's time in state, then the
// hold's step over the pair's code.
struct test_hold : hold_hostage_state {
  uint32_t step(float dt, uint32_t pair_code) {
    time_in_state += dt;
    return hold_frame(dt, pair_code);
  }
};

// An actor whose animation system is the test's, seen both by its core's
// animation module and by the actor itself (the pair's animation).
struct animated {
  explicit animated(civilian_test::person& p) : who(p) {
    holder.object = &anim.system;
    p.a.ensure_extension()->als = &holder;
  }
  ~animated() { who.a.extension->als = nullptr; }
  // The values written to float variable 94 of the pair's layer.
  std::vector<float> steering() const {
    std::vector<float> v;
    for (const auto& w : anim.base.float_writes)
      if (w.first == hostage_anim_variable) v.push_back(w.second);
    return v;
  }
  civilian_test::person& who;
  als_stand_in::scripted_system anim;
  als_holder holder{};
};

// A hostage taker at the origin with a victim it has approached for the
// hold, a carry module on the victim, the hero standing by; both actors
// animated.
struct hold_scene {
  hold_scene() : hero("hero", 0), taker_anim(taker), hostage_anim(hostage) {
    taker_als = static_cast<als_inode*>(taker.a.core->add_inode(new als_inode()));
    taker_als->system = &taker_anim.anim.system;
    hostage.als->system = &hostage_anim.anim.system;
    carry = static_cast<std_carry_inode*>(hostage.a.core->add_inode(new std_carry_inode()));
    hostage.at(vector3d(0.0f, 0.0f, 1.0f));
    crime_test::g_hero = hero.a.handle;
    hero_at(30.0f);
    taker.module->set_target(target_hit_info(hostage.a.handle));
    taker.module->mode = AGGRESSION_HOSTAGE;
    taker.module->mark_victim_hostage_approached();
    crime_test::listen(taker.a, {event_id::HERO_IN_WARNING_RANGE, event_id::HERO_IN_LETHAL_RANGE,
                                 event_id::HERO_EXITED_LETHAL_RANGE});
    crime_test::listen(hostage.a, {event_id::HOSTAGE_FREED, event_id::HOSTAGE_KILLED});
  }
  ~hold_scene() {
    if (taker.a.core != nullptr) taker_als->system = nullptr;
    hostage.als->system = nullptr;
  }
  void hero_at(float z) { hero.at(vector3d(0.0f, 0.0f, z)); }
  void set(const char* param, int32_t value) { taker.module->params().set_int(h(param), value); }
  void start() {
    hold.activate(&taker.machine, nullptr, nullptr, 0);
    g_events.clear();
  }
  // The events of the last frames, without their recipients.
  std::vector<uint32_t> events() {
    std::vector<uint32_t> ids;
    for (const auto& e : g_events) ids.push_back(e.second);
    g_events.clear();
    return ids;
  }
  uint32_t hostage_damage_flags() const { return hostage.damage->flags; }
  bool hostage_marked() const {
    return (hostage.damage->flags & damage_flag_held_in_hold) != 0 ||
           (hostage.a.core->flags & ai_core_held_hostage) != 0;
  }

  crime_test::aggressor taker;
  crime_test::victim hostage;
  civilian_test::person hero;
  animated taker_anim;
  animated hostage_anim;
  als_inode* taker_als;
  std_carry_inode* carry;
  test_hold hold;
};

class HostageHold : public crime_test::fixture {};

TEST_F(HostageHold, TheHoldTakesOverItsVictimAndMarksBothActors) {
  struct row {
    int32_t before, after;
  } rows[] = {{CIV_HOSTAGE_APPROACHED, CIV_HOSTAGE_HELD},
              {CIV_ABDUCTION_APPROACHED, CIV_HOSTAGE_HELD},
              {CIV_ABDUCTED, CIV_HOSTAGE_HELD},
              {CIV_HARASSED, CIV_HARASSED}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.before);
    hold_scene s;
    s.hostage.module->victim_state = r.before;
    s.start();
    EXPECT_EQ(s.hostage.module->victim_state, r.after);
    EXPECT_NE(s.hostage.damage->flags & damage_flag_held_in_hold, 0u);
    EXPECT_NE(s.hostage.a.core->flags & ai_core_held_hostage, 0u);
    EXPECT_NE(s.taker.damage->flags & damage_flag_held_in_hold, 0u);
    EXPECT_EQ(s.hold.lethal_timer, -1.0f);
    // The hostage's animation follows the taker's.
    EXPECT_EQ(s.hostage_anim.anim.system.get_hook(), &s.taker_anim.anim.system);
    s.hold.deactivate(nullptr);
    s.hostage_anim.anim.system.set_hook(nullptr, 0);
  }
}

// One script a row: frames of the hold (the hero's distance, the taker's
// requests, the pair's own code), each with the answer and the events it
// raised on the taker or the hostage.
struct frame {
  float dt;
  float hero;               // the hero's distance from the taker; < 0: where he was
  const char* set;          // an int request set to 1 before the frame, or null
  uint32_t pair;            // the pair's own code
  uint32_t want;
  std::vector<uint32_t> events;
};

constexpr uint32_t warning = event_id::HERO_IN_WARNING_RANGE;
constexpr uint32_t lethal = event_id::HERO_IN_LETHAL_RANGE;
constexpr uint32_t exited = event_id::HERO_EXITED_LETHAL_RANGE;
constexpr uint32_t run = NO_EXIT;

struct script {
  const char* what;
  std::vector<frame> frames;
  std::vector<float> steering;  // the values variable 94 took, in order
};

TEST_F(HostageHold, HeroRangesCountdownAndRequestsFollowTheirScripts) {
  const script scripts[] = {
      {"nothing in the first second",
       {{0.5f, 3.0f, nullptr, run, run, {}}, {0.5f, -1, nullptr, run, run, {}}, {0.1f, -1, nullptr, run, run, {lethal}}},
       {}},
      {"both ranges are strict",
       {{1.1f, 12.0f, nullptr, run, run, {}}, {0.1f, 5.0f, nullptr, run, run, {warning}}}, {}},
      {"the warning once per entry",
       {{1.1f, 8.0f, nullptr, run, run, {warning}},
        {0.1f, 7.0f, nullptr, run, run, {}},
        {0.1f, 20.0f, nullptr, run, run, {}},
        {0.1f, 8.0f, nullptr, run, run, {warning}}},
       {}},
      {"without the reset the countdown runs to the execution",
       {{1.1f, 4.0f, nullptr, run, run, {lethal}},
        {1.0f, 30.0f, nullptr, run, run, {}},
        {1.0f, -1, nullptr, run, run, {}},
        // The execution plays; a hero still close starts another countdown.
        {0.1f, 4.0f, nullptr, run, run, {lethal}},
        {0.1f, -1, nullptr, EXIT_WITH_SUCCESS, EXIT_WITH_SUCCESS, {}}},
       {1.0f}},
      {"with the reset the countdown stops once the hero backs off",
       {{1.1f, 4.0f, "allow_lethal_reset", run, run, {lethal}},
        {0.5f, 6.0f, nullptr, run, run, {exited}},
        {2.0f, 30.0f, nullptr, run, run, {}}},
       {}},
      {"a loop of the animation does not end the hold", {{0.1f, 30.0f, nullptr, EXIT_WITH_SUCCESS, run, {}}}, {}},
      {"the pair failing ends it", {{0.1f, 30.0f, nullptr, EXIT_WITH_FAILURE, EXIT_WITH_FAILURE, {}}}, {}},
      {"a drop while standing ends it at once", {{0.1f, 30.0f, "drop_hostage", run, EXIT_WITH_SUCCESS, {}}}, {}},
      {"a web rescue ends it", {{0.1f, 30.0f, "being_web_saved", run, EXIT_WITH_SUCCESS, {}}}, {}},
      {"the escape, then a drop that ends with the animation",
       {{0.1f, 30.0f, "fly_away", run, run, {}},
        {0.1f, 30.0f, "drop_hostage", run, run, {}},
        {0.1f, 30.0f, nullptr, run, run, {}},
        {0.1f, 30.0f, "anim_ends", run, EXIT_WITH_SUCCESS, {}}},
       {3.0f, 4.0f}},
  };
  for (const script& sc : scripts) {
    SCOPED_TRACE(sc.what);
    hold_scene s;
    s.start();
    int n = 0;
    for (const frame& f : sc.frames) {
      SCOPED_TRACE(n++);
      if (f.hero >= 0.0f) s.hero_at(f.hero);
      if (f.set != nullptr) {
        const std::string what = f.set;
        if (what == "being_web_saved")
          s.carry->params().set_int(h("being_web_saved"), 1);
        else if (what == "anim_ends")
          s.taker_anim.anim.base.current = h("Hostage_Release");
        else
          s.set(f.set, 1);
      }
      EXPECT_EQ(s.hold.step(f.dt, f.pair), f.want);
      EXPECT_EQ(s.events(), f.events);
    }
    EXPECT_EQ(s.taker_anim.steering(), sc.steering);
    s.hold.deactivate(nullptr);
  }
}

// The escape: the taker walks to the escape location at the escape speed,
// the hostage goes weightless and is marked flown off.
TEST_F(HostageHold, TheEscapeFliesOffWithAWeightlessHostage) {
  hold_scene s;
  s.taker.module->params().set_vector3d(h("escape_location"), vector3d(40.0f, 20.0f, 0.0f));
  s.taker.module->params().set_float(h("escape_speed"), 0.5f);
  s.hostage.physical->set_gravity_enabled(true);
  s.start();
  s.set("fly_away", 1);
  EXPECT_EQ(s.hold.step(0.1f, NO_EXIT), uint32_t{NO_EXIT});
  EXPECT_EQ(s.hold.flying_away, 1);
  EXPECT_FLOAT_EQ(crime_test::goal_of(s.taker.layer).x, 40.0f);
  EXPECT_FLOAT_EQ(s.taker.layer->get_goto_speed(), 0.5f);
  EXPECT_EQ(s.hostage.physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_NE(s.hostage.damage->flags & damage_flag_flown_off, 0u);
  EXPECT_EQ(s.hostage_anim.steering(), std::vector<float>{3.0f}) << "both actors are steered";
  s.hold.deactivate(nullptr);
  EXPECT_NE(s.hostage.physical->flags & physical_interface::flag_gravity, 0u) << "gravity back on";
}

// Whatever ends the hold takes both marks off; the hostage is freed after
// a web rescue or a drop and killed otherwise, also when the taker leaves
// for its death. Only the abduction hold keeps the victim bound.
TEST_F(HostageHold, LeavingFreesARescuedOrDroppedHostageAndKillsAnyOther) {
  struct row {
    const char* what;
    const char* next;
    bool web_saved, dropped;
    bool freed;
    bool target_kept;
  };
  const row rows[] = {
      {"web rescue", "biped_idle_state", true, false, true, false},
      {"drop", "biped_idle_state", false, true, true, false},
      {"execution", "biped_idle_state", false, false, false, false},
      {"the taker dies", "death_state", false, false, false, false},
      {"into the abduction", "hold_abductee_state", false, false, false, true},
      {"teardown", nullptr, false, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hold_scene s;
    s.start();
    if (r.web_saved) s.carry->params().set_int(h("being_web_saved"), 1);
    if (r.dropped) s.set("drop_hostage", 1);
    s.set("fly_away", 1);
    if (r.next != nullptr) {
      next_state n(r.next);
      s.hold.deactivate(&n.node);
    } else {
      s.hold.deactivate(nullptr);
    }
    EXPECT_FALSE(s.hostage_marked());
    EXPECT_EQ(s.taker.damage->flags & damage_flag_held_in_hold, 0u);
    EXPECT_EQ(s.events(), std::vector<uint32_t>{r.freed ? event_id::HOSTAGE_FREED : event_id::HOSTAGE_KILLED});
    EXPECT_EQ(s.hostage.damage->hit_points.current, r.freed ? 100 : 0);
    EXPECT_EQ(s.carry->params().get_int(h("being_web_saved"), 0, nullptr), 0);
    EXPECT_EQ(s.taker.module->params().get_int(h("fly_away"), 0, nullptr), 0);
    EXPECT_EQ(s.taker.module->params().get_int(h("drop_hostage"), 0, nullptr), 0);
    EXPECT_EQ(s.taker_anim.steering(), std::vector<float>{0.0f});
    EXPECT_EQ(s.taker.module->get_target_entity(), r.target_kept ? &s.hostage.a : nullptr);
    EXPECT_EQ(s.taker.module->warned, 0);
  }
}

// The hold run by the taker's core as its behaviour machine: the core's
// teardown of the machine deactivates the hold, so neither mark outlives
// it, and the hostage does not survive the hold.
class HostageHoldMachine : public crime_test::fixture {
 protected:
  void SetUp() override {
    crime_test::fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_state_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    w.add("HOLD.ASG", state_graph_resource_type, state_graph_image_from_text(">hold: class=hold_hostage_state\n"));
    w.add("CRIME.ASG", state_graph_resource_type,
          state_graph_image_from_text(">find: class=find_hostage_state on_success=go on_failure=gave_up\n"
                                      "go: class=go_to_hostage_state on_success=hold on_failure=gave_up\n"
                                      "hold: class=hold_hostage_state on_success=gave_up\n"
                                      "gave_up: class=biped_idle_state\n"));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  void TearDown() override {
    scope.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    crime_test::fixture::TearDown();
  }
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
};

TEST_F(HostageHoldMachine, TheCoresTeardownOfTheMachineTakesTheMarksOff) {
  for (bool whole_core : {false, true}) {
    SCOPED_TRACE(whole_core ? "the taker goes" : "the machine goes");
    auto s = std::make_unique<hold_scene>();
    ai_core* core = s->taker.a.core;
    core->create_machine(nullptr, resource_key(h("HOLD"), state_graph_resource_type), &core->base_machine);
    ASSERT_NE(core->base_machine, nullptr);
    core->base_machine->tick(0.1f);
    ASSERT_NE(core->base_machine->get_current_state(), nullptr);
    ASSERT_EQ(core->base_machine->get_current_state()->get_class_hash(), hold_hostage_state::mash_class_hash);
    ASSERT_TRUE(s->hostage_marked());
    g_events.clear();
    crime_test::victim& hostage = s->hostage;
    if (whole_core) {
      // The taker's core goes with everything it runs; the hostage stays.
      delete core;
      s->taker.a.core = nullptr;
      s->taker.a.holder.core = nullptr;
    } else {
      core->destroy_machine(core->base_machine);
    }
    EXPECT_FALSE(s->hostage_marked());
    EXPECT_EQ(s->events(), std::vector<uint32_t>{event_id::HOSTAGE_KILLED});
    if (whole_core) {
      // The core goes under the actor-list lock: the death waits for the
      // main thread's queue after the AI frame.
      EXPECT_NE(hostage.damage->hit_points.current, 0);
      carry_run_queued();
    }
    EXPECT_EQ(hostage.damage->hit_points.current, 0);
    if (whole_core) {
      s->taker.module = nullptr;
      s->taker.fear = nullptr;
    }
    s.reset();
  }
}

// The crime as the aggressor's graph runs it: the search finds the victim,
// the walk reaches it and the hold takes it; the victim's record follows
// through the aggressor module alone.
TEST_F(HostageHoldMachine, TheGraphRunsFromTheSearchToTheHold) {
  crime_test::aggressor taker;
  crime_test::victim hostage;
  hostage.at(vector3d(0.0f, 0.0f, 4.0f));
  ai_core* core = taker.a.core;
  core->create_machine(nullptr, resource_key(h("CRIME"), state_graph_resource_type), &core->base_machine);
  ASSERT_NE(core->base_machine, nullptr);
  auto node = [&] {
    const state_graph_node* n = core->base_machine->get_current_node();
    return n != nullptr ? n->name : 0u;
  };
  core->base_machine->tick(0.1f);
  EXPECT_EQ(node(), h("find"));
  EXPECT_TRUE(taker.module->is_searching_in(AGGRESSION_HOSTAGE));
  for (int i = 0; i < 100 && taker.module->is_scanning(); ++i) taker.module->scan_step(0.1f, false);
  core->base_machine->tick(0.1f);
  EXPECT_EQ(node(), h("go"));
  EXPECT_EQ(hostage.module->victim_state, CIV_HOSTAGE_APPROACHED);
  EXPECT_EQ(hostage.module->aggressor, taker.a.handle);
  core->base_machine->tick(0.1f);
  EXPECT_EQ(node(), h("go")) << "walking";
  core->locomotion_result = EXIT_WITH_SUCCESS;
  core->base_machine->tick(0.1f);
  EXPECT_EQ(node(), h("hold"));
  EXPECT_EQ(hostage.module->victim_state, CIV_HOSTAGE_HELD);
  EXPECT_NE(hostage.a.core->flags & ai_core_held_hostage, 0u);
  core->destroy_machine(core->base_machine);
  EXPECT_EQ(hostage.a.core->flags & ai_core_held_hostage, 0u);
}

}  // namespace
