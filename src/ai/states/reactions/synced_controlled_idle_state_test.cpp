#include "ai/states/reactions/synced_controlled_idle_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "anim/controller/animation_controller.h"
#include "core/base/service_table.h"
#include "fixtures/anim_graphs/reaction_strength_kit.h"
#include "interfaces/player/player_interface.h"

namespace {

using namespace reaction_test;
namespace kit = reaction_strength_kit;

constexpr uint32_t status_var = 79;

// The challenge as the state sees it through its services: what it was
// asked, and the outcome the test scripts.
struct fake_test {
  std::vector<std::string> calls;
  strength_test_setup_args args{};
  float finisher[2] = {0.0f, 0.0f};
  int32_t finisher_button = 0;
  bool failed = false;
  bool succeeded = false;
  bool rising = false;
  float response = -1.0f;
  int made = 0;
  int alive = 0;
  bool running_flag = false;
};
fake_test* g_test = nullptr;

combat_hero_services fake_services() {
  combat_hero_services s = answering_nothing<combat_hero_services>();
  s.kind_index = [](uint32_t) { return strength_test_kind_not_found; };
  s.button_index = [](uint32_t) { return strength_test_button_not_found; };
  s.create = []() -> void* {
    ++g_test->made;
    ++g_test->alive;
    g_test->calls.push_back("create");
    return g_test;
  };
  s.setup = [](void*, player_interface*, const strength_test_setup_args* a) {
    g_test->args = *a;
    g_test->calls.push_back("setup");
  };
  s.set_finisher_range = [](void*, float hi, float lo, int32_t button) {
    g_test->finisher[0] = hi;
    g_test->finisher[1] = lo;
    g_test->finisher_button = button;
    g_test->calls.push_back("finisher");
  };
  s.set_second_input = [](void*, bool on) { g_test->calls.push_back(on ? "second_input on" : "second_input off"); };
  s.start = [](void*) { g_test->calls.push_back("start"); };
  s.destroy = [](void*) {
    --g_test->alive;
    g_test->calls.push_back("destroy");
  };
  s.advance = [](void*, float) { g_test->calls.push_back("advance"); };
  s.failed = [](void*) { return g_test->failed; };
  s.succeeded = [](void*) { return g_test->succeeded; };
  s.rising = [](void*) { return g_test->rising; };
  s.response_time = [](void*) { return g_test->response; };
  s.set_strength_test_active = [](bool on) { g_test->running_flag = on; };
  return s;
}

class hero_player : public player_interface {
 public:
  void set_forced_jump_type(int32_t type) override { forced_jump = type; }
  int32_t forced_jump = -100;
};

class SyncedIdle : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    g_test = &test;
    master = std::make_unique<ai_test::ai_actor>("master");
    master_holder.object = &master_als.system;
    master_extension.als = &master_holder;
    master->extension = &master_extension;
    master_controller = std::make_unique<animation_controller>(master.get(), nullptr, 0);
    own_controller = std::make_unique<animation_controller>(body.get(), nullptr, 0);
    master_handle.controller = master_controller.get();
    own_handle.controller = own_controller.get();
    own_controller->sync_master = &master_handle;
    body->anim_controller = &own_handle;
  }
  void TearDown() override {
    body->anim_controller = nullptr;
    master->extension = nullptr;
    own_controller.reset();
    master_controller.reset();
    master.reset();
    g_test = nullptr;
    rig::TearDown();
  }
  hero_player* give_player() {
    auto* p = new hero_player();
    interface_table_insert(table(), p);
    return p;
  }
  // The held actor's layer 0 carries the test's parameters.
  void animate(const std::vector<als_param_desc>& changes) {
    als.base.ints.clear();
    als.base.floats.clear();
    put_params(als.base, kit::strength_params_with(changes));
  }
  // The last STRENGTH_TEST_STATUS written on a layer (NaN: none).
  static float last_status(const als_stand_in::scripted_layer& layer) {
    float v = std::nanf("");
    for (const auto& w : layer.float_writes)
      if (w.first == status_var) v = w.second;
    return v;
  }
  static bool wrote_status(const als_stand_in::scripted_layer& layer) { return !std::isnan(last_status(layer)); }

  fake_test test;
  scoped_install<combat_hero_services> services{combat_hero, fake_services()};
  std::unique_ptr<ai_test::ai_actor> master;
  als_stand_in::scripted_system master_als;
  als_holder master_holder{};
  actor_extension master_extension{};
  std::unique_ptr<animation_controller> master_controller, own_controller;
  animation_controller_handle master_handle{nullptr}, own_handle{nullptr};
};

TEST(StrugglePlaybackSpeed, max_at_the_ideal_time_falling_linearly_to_min_at_twice_it) {
  const float ideal = 0.5f, lo = 0.5f, hi = 2.0f;
  struct row {
    float t;
    float speed;
  } rows[] = {{-1.0f, lo}, {0.0f, hi}, {0.25f, hi}, {0.5f, hi}, {0.75f, 1.25f}, {1.0f, lo}, {1.5f, lo}};
  for (const row& r : rows) EXPECT_FLOAT_EQ(struggle_playback_speed(r.t, ideal, lo, hi), r.speed) << r.t;
  EXPECT_FLOAT_EQ(struggle_playback_speed(0.1f, 0.0f, lo, hi), lo) << "an ideal of 0 leaves no middle range";
  EXPECT_FLOAT_EQ(struggle_playback_speed(0.0f, 0.0f, lo, hi), hi);
}

TEST_F(SyncedIdle, an_animation_that_never_asks_for_the_test_makes_none_and_writes_no_status) {
  give_player();
  animate({});
  synced_controlled_idle_state s;
  bind(s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(test.made, 0);
  EXPECT_FALSE(wrote_status(als.base));
  EXPECT_FALSE(wrote_status(master_als.base));
  s.deactivate(nullptr);
}

// The test reads the controller through the player interface: an AI actor
// held in a sync move gets no test (and no status) instead of one with no
// one to read.
TEST_F(SyncedIdle, an_ai_actor_without_a_player_interface_gets_no_test) {
  animate({als_param_desc::of_int("use_react_strenght_test", 1)});
  synced_controlled_idle_state s;
  bind(s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  EXPECT_EQ(test.made, 0);
  EXPECT_FALSE(test.running_flag);
  EXPECT_FALSE(wrote_status(als.base));
  EXPECT_FALSE(wrote_status(master_als.base));
  s.deactivate(nullptr);
}

// The third counted struggle (one per entry of the master's state, read on
// the frame after it) wins, and the win stays whatever the test reports.
TEST_F(SyncedIdle, the_third_struggle_wins_and_the_win_is_sticky) {
  give_player();
  animate({als_param_desc::of_int("use_react_strenght_test", 1),
           als_param_desc::of_int("param_strength_required_struggle_count", 3),
           als_param_desc::of_int("struggle_state", 1)});
  synced_controlled_idle_state s;
  bind(s);
  ASSERT_EQ(test.made, 1);
  EXPECT_TRUE(test.running_flag);
  test.rising = true;
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);  // the first struggle: 2 left
  EXPECT_EQ(last_status(als.base), 2.0f);
  EXPECT_EQ(last_status(master_als.base), 2.0f);
  for (int cycle = 0; cycle < 2; ++cycle) {
    master_als.base.state_changed = 1;  // a new struggle cycle arms the count
    s.frame_advance(0.1f);
    master_als.base.state_changed = 0;
    EXPECT_EQ(s.succeeded, 0) << cycle;
    s.frame_advance(0.1f);
  }
  EXPECT_EQ(s.struggle_count, 0);
  EXPECT_EQ(last_status(als.base), 1.0f);
  EXPECT_EQ(last_status(master_als.base), 1.0f);
  test.failed = true;
  s.frame_advance(0.1f);
  EXPECT_EQ(last_status(als.base), 1.0f) << "won until the next activation";
  s.deactivate(nullptr);
}

// A count of 0 or -1 never wins by counting.
TEST_F(SyncedIdle, no_struggle_count_never_wins_by_counting) {
  give_player();
  for (int32_t count : {0, -1}) {
    animate({als_param_desc::of_int("use_react_strenght_test", 1),
             als_param_desc::of_int("param_strength_required_struggle_count", count),
             als_param_desc::of_int("struggle_state", 1)});
    synced_controlled_idle_state s;
    bind(s);
    for (int i = 0; i < 8; ++i) {
      master_als.base.state_changed = i % 2;
      s.frame_advance(0.1f);
    }
    EXPECT_EQ(s.succeeded, 0) << count;
    EXPECT_EQ(last_status(als.base), -1.0f) << count;
    s.deactivate(nullptr);
  }
}

// With 2 s to win and no success the status turns to lost once the time
// has run out, and stays lost.
TEST_F(SyncedIdle, the_success_time_running_out_loses_the_test) {
  give_player();
  animate({als_param_desc::of_int("use_react_strenght_test", 1),
           als_param_desc::of_float("param_strength_success_required_time", 2.0f)});
  synced_controlled_idle_state s;
  bind(s);
  for (int frame = 1; frame <= 6; ++frame) {
    const float left_before = s.success_time;
    s.frame_advance(0.5f);
    EXPECT_EQ(last_status(als.base), left_before <= 0.0f ? 0.0f : -1.0f) << frame;
  }
  EXPECT_EQ(last_status(master_als.base), 0.0f);
  s.deactivate(nullptr);
}

// Each counted struggle sets the master's playback speed from the latest
// response time: the ideal is 15 frames (0.5 s).
TEST_F(SyncedIdle, the_master_plays_faster_for_responses_near_the_ideal_time) {
  give_player();
  animate({als_param_desc::of_int("use_react_strenght_test", 1), als_param_desc::of_int("struggle_state", 1),
           als_param_desc::of_int("struggle_ideal_response_frames", 15),
           als_param_desc::of_float("struggle_max_playback_speed", 2.0f),
           als_param_desc::of_float("struggle_min_playback_speed", 1.0f)});
  synced_controlled_idle_state s;
  bind(s);
  const float responses[] = {0.25f, 0.5f, 0.75f, 1.0f, -1.0f};
  for (float t : responses) {
    test.response = t;
    master_als.base.state_changed = 0;
    s.frame_advance(0.1f);  // counts the armed struggle
    master_als.base.state_changed = 1;
    s.frame_advance(0.1f);  // arms the next
  }
  master_als.base.state_changed = 0;
  EXPECT_EQ(master_als.base.speeds, (std::vector<float>{2.0f, 2.0f, 1.5f, 1.0f, 1.0f}));
  s.deactivate(nullptr);
}

// The challenge's settings: names the tables do not know fall back to the
// button masher and the square and circle buttons; a negative maximum with
// no animation to measure is 0; no finisher window while its maximum is -1.
TEST_F(SyncedIdle, the_test_is_configured_from_the_animation_with_its_fallbacks) {
  give_player();
  body->anim_controller = nullptr;
  animate({als_param_desc::of_int("use_react_strenght_test", 1),
           als_param_desc::of_float("param_strength_test_maximum_value", -1.0f),
           als_param_desc::of_int("param_strength_test_allow_fail", 0)});
  {
    synced_controlled_idle_state s;
    bind(s);
    EXPECT_EQ(test.calls, (std::vector<std::string>{"create", "setup", "second_input off", "start"}));
    EXPECT_EQ(test.args.kind, strength_test_kind_button_masher);
    EXPECT_EQ(test.args.left_button, 2);
    EXPECT_EQ(test.args.right_button, 3);
    EXPECT_EQ(test.args.max_amount, 0.0f);
    EXPECT_FALSE(test.args.allow_failure);
    EXPECT_TRUE(test.args.allow_succeed);
    EXPECT_FLOAT_EQ(test.args.no_press_time_out, 0.2f);
    s.deactivate(nullptr);
  }
  // A finisher window without its minimum reads the minimum as 0.0.
  test.calls.clear();
  als.base.floats.erase(h("param_strength_test_finisher_min"));
  als.base.floats[h("param_strength_test_finisher_max")] = 0.9f;
  synced_controlled_idle_state s;
  bind(s);
  ASSERT_EQ(test.calls.size(), 5u);
  EXPECT_EQ(test.calls[2], "finisher");
  EXPECT_FLOAT_EQ(test.finisher[0], 0.9f);
  EXPECT_EQ(test.finisher[1], 0.0f);
  EXPECT_EQ(test.finisher_button, 9) << "GAMEPAD_L2";
  s.deactivate(nullptr);
}

// "end_react_strenght_test" ends the test but leaves the running flag
// raised; a test still running at deactivation lowers it.
TEST_F(SyncedIdle, ending_the_test_leaves_the_running_flag_and_leaving_the_state_lowers_it) {
  give_player();
  animate({als_param_desc::of_int("use_react_strenght_test", 1)});
  {
    synced_controlled_idle_state s;
    bind(s);
    s.frame_advance(0.1f);
    als.base.ints[h("end_react_strenght_test")] = 1;
    s.frame_advance(0.1f);
    EXPECT_EQ(s.strength_test, nullptr);
    EXPECT_EQ(test.alive, 0);
    EXPECT_TRUE(test.running_flag);
    als.base.ints[h("end_react_strenght_test")] = 0;
    s.frame_advance(0.1f);
    EXPECT_EQ(test.made, 1) << "no second test in one activation";
    s.deactivate(nullptr);
    EXPECT_TRUE(test.running_flag) << "the flag is left for others to lower";
  }
  synced_controlled_idle_state s;
  bind(s);
  EXPECT_EQ(test.made, 2);
  s.deactivate(nullptr);
  EXPECT_FALSE(test.running_flag);
  EXPECT_EQ(test.alive, 0);
}

// Leaving hands the hero the animation's forced jump, or puts him back on
// the floor with one standing step when there is none.
TEST_F(SyncedIdle, leaving_hands_the_forced_jump_to_the_hero) {
  hero_player* player = give_player();
  physical_interface* ph = give_physical();
  for (int32_t jump : {0, -1}) {
    player->forced_jump = -100;
    ph->set_gravity_enabled(false);
    animate({als_param_desc::of_int("force_exit_jump_type", jump)});
    synced_controlled_idle_state s;
    bind(s);
    s.deactivate(nullptr);
    EXPECT_EQ(player->forced_jump, jump == 0 ? 0 : -100) << jump;
    EXPECT_NE(ph->flags & physical_interface::flag_gravity, 0u);
  }
}

// A hit while held fires the node's transition, but the state stays.
TEST_F(SyncedIdle, no_exit_of_the_base_ends_the_state) {
  give_player();
  with_transitions<synced_controlled_idle_state> s;
  bind(s);
  s.add_transition(EXIT_WITH_DAMAGED);
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  s.deactivate(nullptr);
}

}  // namespace
