// The hero's switch hits on the kit's hero: the hand hit and the web-line
// hit against the kit's switches and animations, the exits the requests
// force, gravity and clinging by where he came from, the web lines, and who
// frees the action.

#include "hero/states/combat/plr_hit_switch_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_framework_nodes.h"
#include "ai/names/state_exit_code.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/scripts/kits/web_shooter_script.h"
#include "fixtures/hero_kit/moves/hero_switch_kit.h"
#include "hero/interface/hero_world.h"
#include "hero/player_interface/webs/web_shooter.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;

// The switch nodes route every exit the states take; the bare one routes
// only success.
const char* const switch_graph =
    ">standing: class=plr_loco_standing_state\n"
    "hit_switch: class=plr_hit_switch_state on_success=standing on_dodge=dodged on_strength_test=strength"
    " on_slingshot_point=slingshot\n"
    "ranged_hit_switch: class=plr_ranged_hit_switch_state on_success=standing on_dodge=dodged"
    " on_strength_test=strength on_slingshot_point=slingshot\n"
    "bare_hit_switch: class=plr_hit_switch_state on_success=standing\n"
    "dodged: class=plr_loco_standing_state\n"
    "strength: class=plr_loco_standing_state\n"
    "slingshot: class=plr_loco_standing_state\n";

// What the player asks for this frame.
struct requests {
  // Read by the installed answer each time a state asks, so a test can change it between two
  // frames.
  bool dodge = false;
  bool strength = false;
  // Matters only together with strength: a strength test that is named does not end the state, as
  // the row {false, true, true} below expects.
  bool named = false;
};
// The answers installed by answering_requests() capture nothing, so they reach the running test's
// requests through this pointer. SetUp points it at the fixture's asked and TearDown clears it.
// They read it without a null check, so a state may ask only between those two.
requests* the_requests = nullptr;

// The web lines the hero's web shooter was asked for, in order, as its
// script recorded them: each call runs on a thread of its own, a shot
// recording ten words (hand, target, point, four settings, last) and a
// release two (line, time); the other calls are left out.
struct web_call {
  bool shot;        // shot (or released)
  uint32_t line;    // the line shot or released
  float speed;      // of a shot
  uint32_t target;  // of a shot
};
// The script's arguments are recorded as plain 32-bit words. Copying the bytes gives the float
// back where a conversion would give the integer's value: 0x41F00000 becomes 30.0.
float float_of(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}
// Takes each run of neighbouring records with the same thread id as one call and tells its kind by
// its length. The list is built anew from the whole log on each use, so it grows as the frames run
// and is empty again once the log is cleared.
std::vector<web_call> web_calls() {
  std::vector<web_call> out;
  const std::vector<script_test_native_call>& calls = script_test_native_calls();
  for (size_t i = 0; i < calls.size();) {
    // The inner loop's test holds for its first record, so end gets at least one past i and the
    // outer loop moves on.
    size_t end = i;
    while (end < calls.size() && calls[end].thread_id == calls[i].thread_id) ++end;
    // Word 0 is the hand, 1 the target, 2 to 4 the point, 5 to 8 the settings and 9 the last, so i
    // + 6 is the second setting. The record does not hold the line that came of the shot. The
    // script's fixed id is filled in, and all shots in the list therefore carry the same line.
    if (end - i == 10) out.push_back({true, web_shooter_script_fired_web_id, float_of(calls[i + 6].argument), calls[i + 1].argument});
    if (end - i == 2) out.push_back({false, calls[i].argument, 0.0f, 0});
    i = end;
  }
  return out;
}

// Works on a copy of the services in place and replaces three answers; the others stay as they
// were. The scoped install in SetUp puts the copy in force.
hero_world_services answering_requests() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return the_requests->dodge; };
  s.has_strength_test_request = [](pi_t&) { return the_requests->strength; };
  s.strength_test_request_is_named = [](pi_t&) { return the_requests->named; };
  return s;
}

// The kit's hero on the switch graph, his processor run each frame.
struct switch_rig {
  // The ground rig brings the hero. Its graph and machine are then replaced by ones built from
  // switch_graph, the pack first because the machine is made from its graph and key.
  explicit switch_rig(const std::vector<hero_als_state>& states = hero_switch_als_states())
      : rig({"standing"}, {}, states) {
    // Leaves processor null, so ok() is false and the test stops at its ASSERT instead of reading
    // through a null hero.
    if (rig.hero == nullptr || rig.hero->ai == nullptr) return;
    rig.pack = std::make_unique<graph_pack>(switch_graph);
    rig.machine = std::make_unique<state_machine>(rig.hero->ai, rig.pack->graph(), rig.pack->key());
    processor = ai_action_processor_of(rig.hero->ai);
  }
  bool ok() const { return rig.ok() && processor != nullptr; }

  // The state of the node, entered with the hero's state id `from`.
  template <class S = plr_hit_switch_state>
  S* enter(const char* node, int32_t from = hero_state_standing) {
    // Written before the state is entered. Activation moves this id to previous_state_id and puts
    // hero_state_hit_switch in its place, and it is what tells a crawl from plain standing in
    // these tests.
    rig.hero->player->state_id = from;
    return rig.enter<S>(node);
  }
  // The logic's frame, the processor's, then the state's.
  uint32_t frame(float dt = 1.0f / 30.0f) {
    // The order matters: the animation logic advances first, the processor then updates the
    // action, and the state looks last. An action that ends in this frame can so end the state in
    // the same frame, which the "no animation" row relies on.
    rig.als->frame(dt);
    processor->frame_advance(dt);
    return rig.state->frame_advance(dt);
  }
  // Frames until the state leaves (at most two seconds' worth).
  uint32_t run_out(int* frames = nullptr) {
    // Counts from 1, so *frames is the number of frames run, the leaving one included. When no
    // exit comes within the 60 frames the result is NO_EXIT and *frames is left as it was.
    for (int i = 1; i <= 60; ++i) {
      const uint32_t exit = frame();
      if (exit != NO_EXIT) {
        if (frames != nullptr) *frames = i;
        return exit;
      }
    }
    return NO_EXIT;
  }
  pi_t& pi() { return *rig.hero->player; }
  uint32_t hero_handle() const { return rig.hero->entity->handle; }

  ground_rig rig;
  // Points into the hero's AI and is not owned here; null when the rig could not be built.
  ai_action_processor_inode* processor = nullptr;
};

// Counts one event raised on an entity while it lives.
struct event_counter {
  // Declare a counter after the entity it listens to. Locals are destroyed in reverse order, so
  // the callback then comes off while the entity still exists.
  event_counter(uint32_t entity, uint32_t event) : entity(entity), event(event) {
    ref.add(entity, event, event_count_callback, 0);
  }
  ~event_counter() { ref.remove(entity, event); }
  uint32_t entity, event;
  event_callback_ref ref;
};

class HitSwitch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    the_requests = &asked;
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, answering_requests());
    // The hero's web shooter script, which his interface sets up when it
    // takes its owner: it records the lines asked of it.
    const std::string failed = scene.start(web_shooter_script_source(), web_shooter_script_executable);
    ASSERT_TRUE(failed.empty()) << failed;
  }
  void TearDown() override {
    scene.stop();
    entity_handle_table_init();
    // The services go back before the_requests is cleared, because the answers being removed read
    // through that pointer.
    ground.reset();
    the_requests = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // Shared by all rigs a test builds, so a test that loops over rows has to clear it between them.
  requests asked;
  script_test_scene scene;
  // Held by pointer so that it can be installed in the middle of SetUp and taken back at a chosen
  // point of TearDown.
  std::unique_ptr<scoped_install<hero_world_services>> ground;
};

bool gravity_on(const physical_interface& ph) { return (ph.flags & physical_interface::flag_gravity) != 0; }
bool clinging(const standing_interface& si) { return (si.flags & standing_interface::flag_adv_standing) != 0; }

// ---- gravity and clinging ----

TEST_F(HitSwitch, FromACrawlOrAWallSprintHeHangsWithoutGravityElsewhereHeOnlyStops) {
  struct row {
    int32_t from;
    bool gravity_before;
    bool hangs;
  };
  // The row that starts with gravity off shows that a hero who does not hang keeps the gravity he
  // came with on entry. Leaving is different: it turns gravity on in all five rows, this one
  // included.
  const row rows[] = {
      {hero_state_crawl, true, true},
      {hero_state_wall_sprint, true, true},
      {hero_state_standing, true, false},
      {hero_state_standing, false, false},
      {hero_state_swing, true, false},
  };
  for (const row& r : rows) {
    switch_rig s;
    ASSERT_TRUE(s.ok());
    hero_switch sw = make_hero_switch({0.0f, 0.0f, 2.0f});
    s.pi().interaction_target = sw.handle();
    physical_interface& ph = *s.rig.hero->physical;
    standing_interface& si = *s.rig.hero->standing;
    ph.set_gravity_enabled(r.gravity_before);
    // A length of about 3.74, the root of 9 + 4 + 1, so the zero expected after entry can only
    // come from the activation.
    ph.velocity = vector3d(3.0f, -2.0f, 1.0f);
    // Cleared first, so that a set flag after entry is the request made by the state itself.
    s.pi().set_timed_flag_a(false, 0.0f);

    ASSERT_NE(s.enter("hit_switch", r.from), nullptr);
    EXPECT_EQ(s.pi().state_id, hero_state_hit_switch) << r.from;
    EXPECT_EQ(s.pi().previous_state_id, r.from);
    EXPECT_EQ(ph.velocity.length(), 0.0f) << "he stops, from " << r.from;
    EXPECT_EQ(gravity_on(ph), r.hangs ? false : r.gravity_before) << r.from;
    EXPECT_EQ(clinging(si), r.hangs) << r.from;
    EXPECT_EQ(s.pi().is_timed_flag_a(), r.hangs) << "the stick-to-wall request, from " << r.from;
    // One frame more, to see that updating the state does not bring gravity back before he leaves.
    s.frame();
    EXPECT_EQ(gravity_on(ph), r.hangs ? false : r.gravity_before) << "for the whole state, from " << r.from;

    s.rig.leave();
    EXPECT_TRUE(gravity_on(ph)) << "back on whatever he came from: " << r.from;
    EXPECT_FALSE(clinging(si)) << r.from;
  }
}

// ---- the hit ----

TEST_F(HitSwitch, TheSwitchFlipsOnceAtTheFirstSignalOrAtTheFinishAndTheStateSucceedsAfterTheAction) {
  struct row {
    const char* what;
    std::string animation;  // the switch's hit animation
    bool switch_interface;
    uint32_t flips;
    bool flips_while_running;  // before the frame the state leaves
    bool leaves_first_frame;
  };
  // An empty animation name ends the action in its first frame without a flip, and the state still
  // succeeds. An entity without the switch interface gets the default animation played through,
  // also without a flip.
  const row rows[] = {
      {"two signals", "HIT_SWITCH", true, 1, true, false},
      {"no signal: at the finish", "Hit_Switch_Quiet", true, 1, false, false},
      {"no animation", "", true, 0, false, true},
      {"no switch interface", "", false, 0, false, false},
  };
  for (const row& r : rows) {
    switch_rig s;
    ASSERT_TRUE(s.ok());
    hero_switch sw = make_hero_switch({0.0f, 0.0f, 2.0f}, r.animation);
    // Built for each row, but the target only where the switch interface is to be absent.
    entity plain;
    plain.set_abs_position({0.0f, 0.0f, 2.0f});
    const uint32_t target = r.switch_interface ? sw.handle() : plain.handle;
    s.pi().interaction_target = target;
    event_counter toggles(target, event_id::SWITCH_TOGGLE);

    plr_hit_switch_state* st = s.enter("hit_switch");
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->action, nullptr) << r.what;
    EXPECT_EQ(st->switch_handle, target);
    EXPECT_EQ(st->action->owned, 0) << "the state's, not the processor's";
    EXPECT_EQ(st->action->active, 1) << "started on queueing";
    EXPECT_TRUE(s.processor->holds(st->action));
    if (!r.switch_interface) {
      EXPECT_EQ(st->action->anim_state, string_hash("HIT_SWITCH")) << "the default animation";
    }

    // Sampled before each frame, so at the exit it holds the count up to the frame before. With
    // signals the flip is already there (1, then 1 at the end); with the quiet animation it falls
    // in the leaving frame itself (0, then 1).
    uint32_t flips_before_exit = 0;
    int frames = 0;
    uint32_t exit = NO_EXIT;
    for (frames = 1; frames <= 60; ++frames) {
      flips_before_exit = toggles.ref.count;
      exit = s.frame();
      if (exit != NO_EXIT) break;
    }
    EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS}) << r.what;
    EXPECT_EQ(toggles.ref.count, r.flips) << r.what;
    EXPECT_EQ(flips_before_exit, r.flips_while_running ? r.flips : 0u) << r.what;
    // A loop that runs out leaves frames at 61, and then the success check above has failed
    // already.
    EXPECT_EQ(frames == 1, r.leaves_first_frame) << r.what << ": left after " << frames;
    EXPECT_FALSE(s.processor->is_busy()) << r.what;
    if (r.switch_interface && r.flips == 1) {
      EXPECT_EQ(sw.iface->state, 1);
    }
  }
}

TEST_F(HitSwitch, ABusyProcessorMakesNoActionAndTheStateWaitsForAnotherExit) {
  switch_rig s;
  ASSERT_TRUE(s.ok());
  hero_switch sw = make_hero_switch({0.0f, 0.0f, 2.0f});
  s.pi().interaction_target = sw.handle();
  // Put in first to keep the processor busy, so the hit action cannot be queued and the state ends
  // up without one.
  auto* other = new put_down_obj_action(s.rig.hero->ai, string_hash());
  s.processor->add_action(nullptr, other);

  plr_hit_switch_state* st = s.enter("hit_switch");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->action, nullptr);
  // Without an action there is no end to succeed on, so the state stays for this whole second. The
  // dodge asked for next shows that the requests are still heard.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(s.frame(), uint32_t{NO_EXIT});
  asked.dodge = true;
  EXPECT_EQ(s.frame(), uint32_t{EXIT_WITH_DODGE});
}

// ---- the requests ----

TEST_F(HitSwitch, StrengthTestAndSlingshotLeaveAtOnceADodgeOnlyWhenNothingElseDoes) {
  struct row {
    const char* what;
    const char* node;
    std::string animation;
    requests asked;
    bool slingshot;
    uint32_t exit;
  };
  // One frame decides each row. The rows with an empty animation let the action end in that very
  // frame and so set success against a request: a dodge loses to it, a strength test and a
  // slingshot point win.
  const row rows[] = {
      {"nothing asked", "hit_switch", "HIT_SWITCH", {}, false, NO_EXIT},
      {"dodge", "hit_switch", "HIT_SWITCH", {true, false, false}, false, EXIT_WITH_DODGE},
      {"dodge, graph without one", "bare_hit_switch", "HIT_SWITCH", {true, false, false}, false, NO_EXIT},
      {"dodge as the action ends", "hit_switch", "", {true, false, false}, false, EXIT_WITH_SUCCESS},
      {"strength test", "hit_switch", "HIT_SWITCH", {false, true, false}, false, EXIT_WITH_STRENGTH_TEST},
      {"named strength test", "hit_switch", "HIT_SWITCH", {false, true, true}, false, NO_EXIT},
      {"strength test over a dodge", "hit_switch", "HIT_SWITCH", {true, true, false}, false,
       EXIT_WITH_STRENGTH_TEST},
      {"strength test as the action ends", "hit_switch", "", {false, true, false}, false, EXIT_WITH_STRENGTH_TEST},
      {"strength test, graph without one", "bare_hit_switch", "HIT_SWITCH", {false, true, false}, false, NO_EXIT},
      {"slingshot point", "hit_switch", "HIT_SWITCH", {}, true, EXIT_WITH_SLINGSHOT_POINT},
      {"slingshot point as the action ends", "hit_switch", "", {}, true, EXIT_WITH_SLINGSHOT_POINT},
      {"strength test over a slingshot point", "hit_switch", "HIT_SWITCH", {false, true, false}, true,
       EXIT_WITH_STRENGTH_TEST},
  };
  for (const row& r : rows) {
    switch_rig s;
    ASSERT_TRUE(s.ok());
    hero_switch sw = make_hero_switch({0.0f, 0.0f, 2.0f}, r.animation);
    s.pi().interaction_target = sw.handle();
    // Requests of the row before are dropped before entry and this row's are set after it, so it
    // is the frame that answers them and not the activation.
    asked = {};
    ASSERT_NE(s.enter(r.node), nullptr) << r.what;
    asked = r.asked;
    // The slingshot point is a flag on the player interface itself, not one of the installed
    // answers.
    s.pi().slingshot_test.active = r.slingshot ? 1 : 0;
    EXPECT_EQ(s.frame(), r.exit) << r.what;
    // Set after the frame, so finding it cleared below is the work of leaving and not of the
    // update.
    s.pi().strength_test.active = 1;
    s.rig.leave();
    EXPECT_EQ(s.pi().strength_test.active, 0) << "leaving drops the strength-test request: " << r.what;
    s.pi().slingshot_test.active = 0;
  }
}

// ---- the web line ----

TEST_F(HitSwitch, TheRangedHitShootsALineAtEachWebShootReleasingTheLastAndWebsTheSwitchOnce) {
  switch_rig s;
  ASSERT_TRUE(s.ok());
  hero_switch sw = make_hero_ranged_switch({0.0f, 0.0f, 10.0f});
  s.pi().interaction_target = sw.handle();
  event_counter webbed(sw.handle(), event_id::BEING_WEBBED);
  event_counter toggles(sw.handle(), event_id::SWITCH_TOGGLE);

  plr_ranged_hit_switch_state* st = s.enter<plr_ranged_hit_switch_state>("ranged_hit_switch");
  ASSERT_NE(st, nullptr);
  ASSERT_NE(st->action, nullptr);
  EXPECT_EQ(st->action->anim_state, string_hash("Ranged_Hit_Switch"));
  EXPECT_EQ(s.pi().state_id, hero_state_hit_switch);
  EXPECT_EQ(s.run_out(), uint32_t{EXIT_WITH_SUCCESS});

  ASSERT_EQ(web_calls().size(), 4u);
  // (10 + 5) / 0.5: the line covers the distance in the animation's time.
  EXPECT_TRUE(web_calls()[0].shot);
  EXPECT_EQ(web_calls()[0].target, sw.handle());
  EXPECT_FLOAT_EQ(web_calls()[0].speed, 30.0f);
  EXPECT_FALSE(web_calls()[1].shot) << "the first line goes before the second";
  // Since the script hands out one fixed id, this shows that the release names the line the
  // shooter returned. Which shot it belongs to follows from the order shot, release, shot,
  // release.
  EXPECT_EQ(web_calls()[1].line, web_calls()[0].line);
  EXPECT_TRUE(web_calls()[2].shot);
  EXPECT_FALSE(web_calls()[3].shot) << "WEB_RELEASE";
  EXPECT_EQ(web_calls()[3].line, web_calls()[2].line);
  // Two lines went out, yet the switch is webbed and flipped once: the second signal does not hit
  // it again.
  EXPECT_EQ(webbed.ref.count, 1u);
  EXPECT_EQ(toggles.ref.count, 1u);
}

TEST_F(HitSwitch, TheLineSpeedTakesTheAnimationsTimeWithAHundredthOfASecondAtLeast) {
  struct row {
    bool has_value;
    float value;
    float speed;
  };
  // The distance is 10 + 5 = 15. Half a second gives 15 / 0.5 = 30; zero, a negative time and a
  // missing value all fall to the least time, 15 / 0.01 = 1500.
  const row rows[] = {{true, 0.5f, 30.0f}, {true, 0.0f, 1500.0f}, {true, -2.0f, 1500.0f}, {false, 0.0f, 1500.0f}};
  for (const row& r : rows) {
    std::vector<hero_als_state> states = hero_switch_als_states();
    for (hero_als_state& a : states) {
      if (a.state != "Ranged_Hit_Switch") continue;
      // Emptied first, so the last row really has no ANIM_ACTION value rather than the kit's own.
      a.clip.values.clear();
      if (r.has_value) a.clip.values.push_back({"ANIM_ACTION", r.value});
    }
    switch_rig s(states);
    ASSERT_TRUE(s.ok());
    hero_switch sw = make_hero_ranged_switch({0.0f, 0.0f, 10.0f});
    s.pi().interaction_target = sw.handle();
    // The log lives on from row to row; without this web_calls()[0] would still be the first row's
    // shot.
    script_test_native_calls().clear();
    ASSERT_NE(s.enter<plr_ranged_hit_switch_state>("ranged_hit_switch"), nullptr);
    s.run_out();
    ASSERT_FALSE(web_calls().empty()) << r.value;
    EXPECT_FLOAT_EQ(web_calls()[0].speed, r.speed) << r.value;
  }
}

TEST_F(HitSwitch, LeavingTheRangedStateReleasesItsLineAndWithoutAShooterNoLineGoesOut) {
  {
    switch_rig s;
    ASSERT_TRUE(s.ok());
    hero_switch sw = make_hero_ranged_switch({0.0f, 0.0f, 10.0f});
    s.pi().interaction_target = sw.handle();
    // This tells only whether anyone listens, so the state before entry is kept to compare with.
    // Other listeners on the hero then do not upset the test.
    const bool shots_before = event_has_callbacks(s.hero_handle(), event_id::WEB_SHOOT);
    const bool releases_before = event_has_callbacks(s.hero_handle(), event_id::WEB_RELEASE);
    ASSERT_NE(s.enter<plr_ranged_hit_switch_state>("ranged_hit_switch"), nullptr);
    // Stops right after the first shot, while the animation still has its own release ahead. The
    // release seen next is then caused by leaving.
    for (int i = 0; i < 30 && web_calls().empty(); ++i) ASSERT_EQ(s.frame(), uint32_t{NO_EXIT});
    ASSERT_EQ(web_calls().size(), 1u);
    const bool shoot_listened = event_has_callbacks(s.hero_handle(), event_id::WEB_SHOOT);
    s.rig.leave();
    ASSERT_EQ(web_calls().size(), 2u);
    EXPECT_FALSE(web_calls()[1].shot);
    EXPECT_EQ(web_calls()[1].line, web_calls()[0].line);
    EXPECT_TRUE(shoot_listened);
    EXPECT_EQ(event_has_callbacks(s.hero_handle(), event_id::WEB_SHOOT), shots_before) << "its listeners are off";
    EXPECT_EQ(event_has_callbacks(s.hero_handle(), event_id::WEB_RELEASE), releases_before);
  }
  // A hero whose web shooter is shut down shoots nothing.
  script_test_native_calls().clear();
  switch_rig s;
  ASSERT_TRUE(s.ok());
  s.pi().get_web_shooter()->shut_down(0);
  // Cleared again after the shutdown, so calls made by it are not taken for the state's.
  script_test_native_calls().clear();
  hero_switch sw = make_hero_ranged_switch({0.0f, 0.0f, 10.0f});
  s.pi().interaction_target = sw.handle();
  event_counter toggles(sw.handle(), event_id::SWITCH_TOGGLE);
  ASSERT_NE(s.enter<plr_ranged_hit_switch_state>("ranged_hit_switch"), nullptr);
  EXPECT_EQ(s.run_out(), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_TRUE(web_calls().empty());
  EXPECT_EQ(toggles.ref.count, 1u) << "the switch still flips";
}

// ---- who frees the action ----

TEST_F(HitSwitch, AReleaseTakesTheActionOffTheProcessorBeforeDeletingIt) {
  switch_rig s;
  ASSERT_TRUE(s.ok());
  hero_switch sw = make_hero_ranged_switch({0.0f, 0.0f, 10.0f});
  s.pi().interaction_target = sw.handle();
  // The count covers all live actions, so the test compares differences with this starting value.
  const uint32_t live = ai_action_nugget::live_count();
  const bool signals_before = event_has_callbacks(s.hero_handle(), event_id::ANIM_ACTION);
  const bool shots_before = event_has_callbacks(s.hero_handle(), event_id::WEB_SHOOT);
  plr_ranged_hit_switch_state* st = s.enter<plr_ranged_hit_switch_state>("ranged_hit_switch");
  ASSERT_NE(st, nullptr);
  for (int i = 0; i < 30 && web_calls().empty(); ++i) ASSERT_EQ(s.frame(), uint32_t{NO_EXIT});
  ASSERT_EQ(web_calls().size(), 1u) << "a line is out";
  ASSERT_EQ(ai_action_nugget::live_count(), live + 1);

  // Released while the processor still runs it: the processor lets go
  // first (its end releases the line and takes the listeners off).
  st->release_members();
  // Members are released without a deactivation before it, the harder order: the processor still
  // held the action.
  EXPECT_EQ(st->action, nullptr);
  EXPECT_FALSE(s.processor->is_busy());
  EXPECT_EQ(ai_action_nugget::live_count(), live);
  ASSERT_EQ(web_calls().size(), 2u);
  EXPECT_FALSE(web_calls()[1].shot);
  EXPECT_EQ(event_has_callbacks(s.hero_handle(), event_id::ANIM_ACTION), signals_before);
  EXPECT_EQ(event_has_callbacks(s.hero_handle(), event_id::WEB_SHOOT), shots_before);
  // The next frames and the hero's events touch nothing of it.
  s.rig.hero->entity->raise_event(event_id::WEB_SHOOT);
  s.rig.hero->entity->raise_event(event_id::ANIM_ACTION);
  s.processor->frame_advance(1.0f / 30.0f);
  // Leaving after the release must cope with the null action; the count below would drop under
  // live if it were freed twice.
  s.rig.leave();
  EXPECT_EQ(ai_action_nugget::live_count(), live);
}

TEST_F(HitSwitch, AReplacedActionAndTheOneHeldAtTheEndAreFreedOnce) {
  switch_rig s;
  ASSERT_TRUE(s.ok());
  // Without an animation the action is over after one frame, which leaves a finished action in the
  // state's hands.
  hero_switch sw = make_hero_switch({0.0f, 0.0f, 2.0f}, "");
  s.pi().interaction_target = sw.handle();
  const uint32_t live = ai_action_nugget::live_count();
  plr_hit_switch_state* st = s.enter("hit_switch");
  ASSERT_NE(st, nullptr);
  hit_switch_action* first = st->action;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.frame(), uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_FALSE(s.processor->holds(first)) << "the processor stopped it and let it go";
  EXPECT_EQ(ai_action_nugget::live_count(), live + 1) << "but did not delete it: it is the state's";

  // Left and entered again, the state makes a new action; the first is
  // freed then, not lost.
  st->deactivate(nullptr);
  EXPECT_EQ(ai_action_nugget::live_count(), live + 1);
  st->activate(s.rig.machine.get(), s.rig.node("hit_switch"), nullptr, 0);
  ASSERT_NE(st->action, nullptr);
  EXPECT_TRUE(s.processor->holds(st->action));
  // Still one more than at the start: the first action was freed and the second made, so neither
  // leaked.
  EXPECT_EQ(ai_action_nugget::live_count(), live + 1);

  // Deactivation ends it on the processor; deleting the state frees it.
  st->deactivate(nullptr);
  EXPECT_FALSE(s.processor->is_busy());
  EXPECT_EQ(st->action->active, 0);
  // The state was deactivated by hand above, so the rig is told before the state is deleted.
  s.rig.active = false;
  s.rig.state.reset();
  EXPECT_EQ(ai_action_nugget::live_count(), live);
}

}  // namespace
