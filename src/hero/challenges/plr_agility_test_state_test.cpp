// The agility test on the kit's hero: steps played on layer 0, presses
// counted only inside a window that was already open the frame before,
// wrong buttons and missed windows failing the test, and the events and
// time dilation of each ending.

#include "hero/challenges/plr_agility_test_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/interface/hero_world.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

const char* const agility_graph =
    ">standing: class=plr_loco_standing_state\n"
    "agility: class=plr_agility_test_state on_success=standing\n";

hero_clip step_clip(const char* name, float length) {
  hero_clip c;
  c.name = name;
  c.length = length;
  c.loops = false;
  return c;
}

std::vector<hero_als_state> agility_states() {
  std::vector<hero_als_state> states = hero_als_states();
  states.push_back({"Agility_A", step_clip("hero_test_agility_a", 2.0f)});
  states.push_back({"Agility_A_Fail", step_clip("hero_test_agility_a_fail", 1.0f)});
  states.push_back({"Agility_B", step_clip("hero_test_agility_b", 2.0f)});
  states.push_back({"Agility_B_Fail", step_clip("hero_test_agility_b_fail", 1.0f)});
  return states;
}

// Counts each of the test's events on the hero.
struct event_log {
  struct counter {
    event_callback_ref ref;
    uint32_t event;
  };
  event_log(uint32_t hero, std::vector<uint32_t> events) : hero(hero) {
    for (uint32_t e : events) {
      counters.push_back(std::make_unique<counter>());
      counters.back()->event = e;
      counters.back()->ref.add(hero, e, event_count_callback, 0);
    }
  }
  ~event_log() {
    for (auto& c : counters) c->ref.remove(hero, c->event);
  }
  uint32_t count(uint32_t event) const {
    for (const auto& c : counters)
      if (c->event == event) return c->ref.count;
    return 0;
  }
  uint32_t hero;
  std::vector<std::unique_ptr<counter>> counters;
};

class AgilityTest : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_challenge_event_mash_classes();
    build(test_hero_options{});
    // The hook is a plain function: it writes through this test's member, set
    // anew for each test (a pointer kept from the first would outlive it).
    static float* scale;
    scale = &time_scale;
    scale_hook = std::make_unique<scoped_install<hero_world_services>>(
        hero_world, [] {
          hero_world_services s = hero_world();
          s.set_game_time_scale = [](float value) { *scale = value; };
          return s;
        }());
  }
  // The hero (made anew from the options' image) and the test's graph.
  void build(const test_hero_options& options) {
    rig.reset();
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, options, agility_states());
    ASSERT_TRUE(rig->ok());
    rig->pack = std::make_unique<graph_pack>(agility_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
  }
  void TearDown() override {
    scale_hook.reset();
    rig.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // A request of two steps, A then B, as loaded data would bring it.
  void ask(std::vector<uint32_t> counts, std::vector<uint32_t> buttons, std::vector<float> starts = {},
           std::vector<float> ends = {}) {
    agility_test_event e;
    for (const char* n : {"Agility_A", "Agility_A_Fail", "Agility_B", "Agility_B_Fail"})
      e.step_names.push_back(string_hash(n).value);
    for (uint32_t c : counts) e.press_counts.push_back(c);
    for (uint32_t b : buttons) e.buttons.push_back(b);
    for (float s : starts) e.window_starts.push_back(s);
    for (float s : ends) e.window_ends.push_back(s);
    e.time_dilation = 0.5f;
    store_agility_test_request(*rig->hero->player, &e);
  }

  // One frame with these pad slots down (they come up on the next).
  uint32_t frame(std::vector<uint32_t> down = {}) {
    for (uint32_t slot : held) input.set(slot, 0.0f);
    held = down;
    for (uint32_t slot : down) input.set(slot, 1.0f);
    return rig->frame();
  }
  // Frames until the state has played `seconds` of its step.
  void run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 30.0f + 0.5f); ++i) frame();
  }
  std::string layer_state() {
    string_hash h;
    rig->hero->als->get_state_name(&h, 0);
    return h == string_hash("Agility_A")        ? "A"
           : h == string_hash("Agility_B")      ? "B"
           : h == string_hash("Agility_A_Fail") ? "A fail"
           : h == string_hash("Agility_B_Fail") ? "B fail"
                                                : "other";
  }

  scripted_input input;
  std::vector<uint32_t> held;
  std::unique_ptr<ground_rig> rig;
  float time_scale = 1.0f;
  std::unique_ptr<scoped_install<hero_world_services>> scale_hook;
};

const std::vector<uint32_t> agility_events = {
    event_id::AGILITY_TEST_SUCCESS, event_id::AGILITY_TEST_FAILURE, event_id::AGILITY_TEST_HIT_BUTTON_SUCCESS,
    event_id::AGILITY_TEST_BUTTON_SHOWN, event_id::AGILITY_TEST_BUTTON_NOT_SHOWN};

TEST_F(AgilityTest, PressesInsideEachWindowCarryTheHeroThroughBothStepsToSuccess) {
  // Step A: X once; step B: circle then square, both in one frame.
  ask({1, 2}, {8, 9, 10});
  event_log log(rig->hero->entity->handle, agility_events);
  auto* s = rig->enter<plr_agility_test_state>("agility");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(rig->hero->player->is_agility_test_active()) << "the state took the request";
  EXPECT_FLOAT_EQ(time_scale, 0.5f);
  EXPECT_EQ(s->buttons, (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(s->get_button(1, 1), 2u);
  EXPECT_EQ(s->get_button(2, 0), agility_no_button);
  frame();
  EXPECT_EQ(layer_state(), "A");

  run(1.15f);  // inside the last second of A, open since the frame before
  EXPECT_TRUE(s->is_window_open());
  frame({1});
  EXPECT_EQ(s->presses_done, 1u);
  run(0.2f);
  EXPECT_EQ(log.count(event_id::AGILITY_TEST_HIT_BUTTON_SUCCESS), 1u);
  run(0.7f);  // A plays out and B begins
  EXPECT_EQ(layer_state(), "B");
  EXPECT_EQ(s->step, 1u);
  run(1.2f);
  frame({3, 2});  // two different buttons in one frame count as both
  EXPECT_EQ(s->presses_done, 2u);
  uint32_t exit = NO_EXIT;
  for (int i = 0; i < 60 && exit == NO_EXIT; ++i) exit = frame();
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(log.count(event_id::AGILITY_TEST_SUCCESS), 1u);
  EXPECT_EQ(log.count(event_id::AGILITY_TEST_FAILURE), 0u);
  EXPECT_EQ(log.count(event_id::AGILITY_TEST_HIT_BUTTON_SUCCESS), 2u);
  EXPECT_FLOAT_EQ(time_scale, 0.5f) << "success keeps the slow-down until the state ends";
  // One of the two shown events every frame the state ran.
  EXPECT_GT(log.count(event_id::AGILITY_TEST_BUTTON_SHOWN), 0u);
  rig->leave();
  EXPECT_FLOAT_EQ(time_scale, 1.0f);
}

TEST_F(AgilityTest, TheTestReadsTheListsAndControlsTheHerosImageHolds) {
  // No request is raised: the lists are the loaded record's, and the
  // image's control for X (id 1) samples slot 40 in place of slot 1.
  test_hero_options options;
  hero_image& img = options.image;
  for (const char* n : {"Agility_A", "Agility_A_Fail", "Agility_B", "Agility_B_Fail"})
    img.agility_step_names.push_back(string_hash(n).value);
  img.agility_press_counts = {1, 1};
  img.agility_buttons = {8, 8};  // X, then X again
  img.agility_controls[1].source = 40;
  ASSERT_NO_FATAL_FAILURE(build(options));
  const hero_agility_test& record = rig->hero->player->agility_test;
  ASSERT_NE(record.controls, nullptr);
  EXPECT_EQ(record.controls[1].source, 40u);
  EXPECT_EQ(record.press_counts.size(), 2u);

  event_log log(rig->hero->entity->handle, agility_events);
  auto* s = rig->enter<plr_agility_test_state>("agility");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->press_counts, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(s->buttons, (std::vector<uint32_t>{1, 1}));
  run(1.2f);
  ASSERT_TRUE(s->is_window_open());
  frame({1});  // the pad's X slot reaches no control of the test
  EXPECT_EQ(s->presses_done, 0u);
  frame({40});
  EXPECT_EQ(s->presses_done, 1u);
  EXPECT_EQ(log.count(event_id::AGILITY_TEST_FAILURE), 0u);
  rig->leave();
}

TEST_F(AgilityTest, AWrongButtonOrAMissedWindowPlaysTheFailureThenEndsFailed) {
  const struct {
    const char* what;
    std::vector<uint32_t> press;  // pressed once inside A's window
  } rows[] = {{"a wrong button", {2}}, {"no press at all", {}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ask({1, 1}, {8, 9});
    event_log log(rig->hero->entity->handle, agility_events);
    auto* s = rig->enter<plr_agility_test_state>("agility");
    ASSERT_NE(s, nullptr);
    run(1.2f);
    frame(r.press);
    uint32_t exit = NO_EXIT;
    bool saw_failure_animation = false;
    for (int i = 0; i < 120 && exit == NO_EXIT; ++i) {
      exit = frame();
      if (layer_state() == "A fail" && exit == NO_EXIT) {
        saw_failure_animation = true;
        EXPECT_FLOAT_EQ(time_scale, 1.0f) << "normal time before the failure plays";
        EXPECT_EQ(log.count(event_id::AGILITY_TEST_FAILURE), 0u) << "not before it has played";
      }
    }
    EXPECT_TRUE(s->failed);
    EXPECT_TRUE(saw_failure_animation);
    EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_EQ(log.count(event_id::AGILITY_TEST_FAILURE), 1u);
    EXPECT_EQ(log.count(event_id::AGILITY_TEST_SUCCESS), 0u);
    rig->leave();
  }
}

TEST_F(AgilityTest, PressesBeforeTheWindowAndTheLastButtonHeldAreNotWrong) {
  ask({2, 1}, {8, 8, 9});
  auto* s = rig->enter<plr_agility_test_state>("agility");
  ASSERT_NE(s, nullptr);
  frame({2});  // square long before the window: ignored
  run(0.5f);
  EXPECT_FALSE(s->failed);
  run(0.7f);
  frame({1});
  EXPECT_EQ(s->presses_done, 1u);
  EXPECT_EQ(s->last_button, 1u);
  frame({1});  // held down: neither a press nor a wrong one
  EXPECT_FALSE(s->failed);
  EXPECT_EQ(s->presses_done, 1u);
  frame();
  frame({1});  // pressed again: the step's second press
  EXPECT_FALSE(s->failed);
  EXPECT_EQ(s->presses_done, 2u);
}

TEST_F(AgilityTest, ARequestWithoutCountsOrButtonsAsksOneRandomPressAStepInTheLastSecond) {
  std::srand(7);
  ask({}, {8, 9});
  auto* s = rig->enter<plr_agility_test_state>("agility");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->press_counts, (std::vector<uint32_t>{1, 1}));
  ASSERT_EQ(s->buttons.size(), 2u);
  for (uint32_t b : s->buttons) {
    bool known = false;
    for (uint32_t i = 0; i < agility_button_count; ++i) known |= gamepad_button_from_input_index(i) == b;
    EXPECT_TRUE(known) << b;
  }
  EXPECT_FLOAT_EQ(s->get_window_start(0), -1.0f);
  EXPECT_FLOAT_EQ(s->get_window_end(1), 0.0f);
  EXPECT_FLOAT_EQ(s->get_window_start(2), -1.0f) << "past the steps";
}

TEST(AgilityButtons, IndexesMapToPadControlsAndBackToGlyphs) {
  const uint32_t ids[16] = {13, 14, 16, 15, 17, 18, 20, 19, 1, 3, 2, 4, 8, 5, 9, 6};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(gamepad_button_from_input_index(i), ids[i]) << i;
  EXPECT_EQ(gamepad_button_from_input_index(16), 1u);
  EXPECT_EQ(agility_glyph_for_control(3), 9);
  EXPECT_EQ(agility_glyph_for_control(16), 2);
  EXPECT_EQ(agility_glyph_for_control(1), 8);  // X has no glyph of its own
}

}  // namespace
