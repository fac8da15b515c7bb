// The strength test on the kit's hero against the arena enemy (or a named
// test of the hero's own): set-up once the opponent is in its start-up
// state, a swirl on the left stick winning it, the events and status of
// each ending, the cancel by an outside exit and the animated camera.

#include "hero/challenges/strength_test_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/moves/hero_strength_kit.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

// Both exits the tests provoke, success and dodge, lead back to standing, so each way out of the
// strength state has a target in this small graph.
const char* const strength_graph =
    ">standing: class=plr_loco_standing_state\n"
    "strength: class=plr_strength_test_state on_success=standing on_dodge=standing\n";

uint32_t h(const char* s) { return compute_string_hash(s); }

// Counts events raised on one entity.
struct event_log {
  // Each counter sits in an allocation of its own, so its address stays the same while the vector
  // grows with later registrations.
  struct counter {
    event_callback_ref ref;
    uint32_t event;
  };
  // Counting starts here, so a log has to be built before the step it watches. STRENGTH_TEST_BEGIN
  // is expected right after the state is entered, which is why the tests make the log before
  // calling enter.
  event_log(uint32_t who, std::vector<uint32_t> events) : who(who) {
    for (uint32_t e : events) {
      counters.push_back(std::make_unique<counter>());
      counters.back()->event = e;
      counters.back()->ref.add(who, e, event_count_callback, 0);
    }
  }
  // Removal uses the stored handle and event instead of the entity itself: in the cancel test the
  // log goes out of scope only after the rig has been reset.
  ~event_log() {
    for (auto& c : counters) c->ref.remove(who, c->event);
  }
  // An event the log was not built for also gives 0, so a check for zero says something only about
  // events in the list passed to the constructor.
  uint32_t count(uint32_t event) const {
    for (const auto& c : counters)
      if (c->event == event) return c->ref.count;
    return 0;
  }
  uint32_t who;
  std::vector<std::unique_ptr<counter>> counters;
};

// The named test listens for this same list on the hero, since without an opponent the outcome is
// raised there.
const std::vector<uint32_t> opponent_events = {
    event_id::STRENGTH_TEST_BEGIN, event_id::STRENGTH_TEST_SUCCESS, event_id::STRENGTH_TEST_FAILURE,
    event_id::STRENGTH_TEST_FINISHER_IN_RANGE, event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE};

// The animated camera switches the test asks of the game.
struct camera_calls {
  // The lambda below captures nothing, so the counts are statics that outlive a test; SetUp zeroes
  // them each time.
  static inline int on = 0, off = 0;
  static inline uint32_t member = 0;
  // Starts from a copy of what hero_world() gives at the time of the call and replaces the camera
  // switch alone. SetUp calls this after installing the dodge query, so that the second table
  // carries the first override as well.
  static hero_world_services services() {
    hero_world_services s = hero_world();
    s.set_animated_camera = [](bool enable, entity_base*, uint32_t m, float, bool) {
      if (enable) {
        ++on;
        // Kept from the last switch-on only; switching off leaves it, so a test can still read
        // which member was asked for.
        member = m;
      } else {
        ++off;
      }
    };
    return s;
  }
};

// An outside exit: the dodge the hero asks for while the test runs.
bool dodge_wanted = false;

// A test calls make, then one of the ask functions, then enters the state, and from there on steps
// everything with frame. The ask must come before the entry, because the state takes the waiting
// request when it is activated.
class StrengthTest : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_challenge_event_mash_classes();
    challenge_detectors_create();
    camera_calls::on = camera_calls::off = 0;
    dodge_wanted = false;
    hero_world_services g = hero_world();
    g.is_dodge_requested = [](quellan_dvx_player_interface&, float) { return dodge_wanted; };
    dodge = std::make_unique<scoped_install<hero_world_services>>(hero_world, g);
    camera = std::make_unique<scoped_install<hero_world_services>>(hero_world, camera_calls::services());
  }
  // Goes from the users to what they use: the opponent wraps an actor of the rig, the state in the
  // rig may hold one of the shared detectors, and the camera table was installed over the dodge
  // table. Resetting in another order would leave one of them pointing at something already gone.
  void TearDown() override {
    opponent.reset();
    rig.reset();
    camera.reset();
    dodge.reset();
    challenge_detectors_destroy();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The defaults give an opponent with the start-up state and a hero with the cancel state.
  // Passing start_up or cancel as false leaves that state out, and named supplies the parameters a
  // test of the hero's own reads from his layer.
  void make(const strength_test_settings& settings = {}, bool start_up = true, bool cancel = true,
            const std::vector<als_param_desc>& named = {}) {
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, test_hero_options{},
                                       hero_strength_als_states(named, cancel));
    ASSERT_TRUE(rig->ok());
    rig->pack = std::make_unique<graph_pack>(strength_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
    // Needs the finished rig, because the opponent's animation states are put on the arena enemy
    // that the rig owns.
    opponent = std::make_unique<hero_strength_opponent>(static_cast<actor*>(rig->arena->enemy),
                                                        strength_opponent_als_states(settings, start_up));
    ASSERT_TRUE(opponent->ok());
    opponent->frame();
  }
  uint32_t enemy() const { return rig->arena->enemy->handle; }
  uint32_t hero() const { return rig->hero->entity->handle; }

  void ask_opponent() {
    strength_test_event e;
    e.init_with_opponent(enemy(), false);
    store_strength_test_request(*rig->hero->player, &e);
  }
  void ask_named(const char* name) {
    strength_test_event e;
    e.init_with_name(h(name));
    store_strength_test_request(*rig->hero->player, &e);
  }

  // One frame: the opponent's logic, the hero's logic, the state; the left
  // stick at (x, y), y up negative.
  uint32_t frame(float x = 0.0f, float y = 0.0f) {
    input.set(26, x);
    input.set(25, y);
    // The opponent steps first, so a start-up state it enters in this frame is already there when
    // the strength state looks for it. The swirl test relies on this when it expects a detector
    // after a single frame.
    opponent->frame();
    return rig->frame();
  }
  // Clockwise quarter turns of the left stick, three frames a sector.
  uint32_t swirl(int quarters, plr_strength_test_state* s, int32_t until_phase) {
    // With y negative for up, the rows read left, up, right, down. From a centred stick the first
    // row is only an entry into a sector; the change from left to up is the first step that
    // counts.
    static const float at[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    uint32_t exit = NO_EXIT;
    // The row index wraps, so 40 quarters are ten full turns and at most 120 frames. Both loops
    // test the exit and the phase, which stops the stick on the very frame the wanted phase is
    // reached. An until_phase of -1 matches no phase and lets the whole swirl run.
    for (int q = 0; q < quarters && exit == NO_EXIT && s->phase != until_phase; ++q)
      for (int f = 0; f < 3 && exit == NO_EXIT && s->phase != until_phase; ++f) exit = frame(at[q % 4][0], at[q % 4][1]);
    return exit;
  }
  // Gives the hash of the state on the hero's layer 0, to be compared with h() of a state name.
  uint32_t hero_layer_state() {
    string_hash name;
    rig->hero->als->get_state_name(&name, 0);
    return name.value;
  }
  // The status lives on the opponent's layer 0. The tests expect -1 while the struggle is
  // undecided, 1 after a win and 0 after a failure.
  float opponent_status() {
    return rig->arena->enemy != nullptr
               ? static_cast<actor*>(rig->arena->enemy)->get_als()->get_layer_state_machine(0)->number_variable(
                     als_var::STRENGTH_TEST_STATUS)
               : 0.0f;
  }

  scripted_input input;
  std::unique_ptr<ground_rig> rig;
  std::unique_ptr<hero_strength_opponent> opponent;
  std::unique_ptr<scoped_install<hero_world_services>> dodge;
  std::unique_ptr<scoped_install<hero_world_services>> camera;
};

TEST_F(StrengthTest, ASwirlAgainstTheOpponentWinsAndTheStateEndsOnceTheWinHasPlayed) {
  make();
  ask_opponent();
  event_log log(enemy(), opponent_events);
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strength_test_in_progress.load(), 1);
  EXPECT_FALSE(rig->hero->player->is_strength_test_active()) << "the state took the request";
  EXPECT_EQ(log.count(event_id::STRENGTH_TEST_BEGIN), 1u);
  EXPECT_EQ(rig->hero->player->state_id, uint32_t{hero_state_strength_test});

  frame();
  EXPECT_EQ(opponent->state(), h(strength_test_start_up_state));
  ASSERT_NE(s->record->detector, nullptr) << "set up once the opponent stands in its start-up state";
  EXPECT_TRUE(s->record->detector->is_swirling_stick());
  EXPECT_FLOAT_EQ(s->record->detector->get_max_progress(), 2.0f) << "the struggle clip's length";
  frame();
  frame();
  EXPECT_EQ(hero_layer_state(), h("Strength_Test_Push")) << "the testing category plays";
  EXPECT_EQ(s->phase, int32_t{plr_strength_test_state::phase_starting}) << "no press yet";
  EXPECT_FLOAT_EQ(opponent_status(), -1.0f);

  // The 40 quarters are an upper bound, not the number needed: the call returns as soon as the
  // phase is success, and the assertion after it fails if the bound ran out first.
  uint32_t exit = swirl(40, s, plr_strength_test_state::phase_success);
  EXPECT_EQ(exit, uint32_t{NO_EXIT});
  ASSERT_EQ(s->phase, int32_t{plr_strength_test_state::phase_success});
  EXPECT_GE(s->record->get_progress(), s->record->detector->get_max_progress() - 0.01f);
  // Against an opponent the win is announced as soon as the phase changes, before the win
  // animation has played.
  EXPECT_EQ(log.count(event_id::STRENGTH_TEST_SUCCESS), 1u);
  EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FINISHER_IN_RANGE) + log.count(event_id::STRENGTH_TEST_FINISHER_OUT_OF_RANGE),
            0u)
      << "no finisher window, no finisher events";
  EXPECT_FLOAT_EQ(opponent_status(), 1.0f);

  // The opponent's struggle loops and never runs out: the hero's win ends it.
  // The hero follows the opponent's animation, so the win lasts as long as
  // the opponent's struggle lets it.
  for (int frames = 0; frames < 90 && exit == NO_EXIT; ++frames) {
    exit = frame();
    if (exit == NO_EXIT) {
      ASSERT_EQ(hero_layer_state(), h("Strength_Test_Win")) << "held while the win plays";
    }
  }
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_NE(hero_layer_state(), h("Strength_Test_Win"));
  // Leaving is part of what is checked: deactivation announces a failure when no result has been
  // given, so after a win the failure count must still be 0 here.
  rig->leave();
  EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FAILURE), 0u) << "a result was announced";
  EXPECT_EQ(strength_test_in_progress.load(), 0);
  EXPECT_FALSE(s == nullptr);
}

TEST_F(StrengthTest, FailureAlsoEndsWithSuccessAndDeactivatingBeforeAResultFailsOnce) {
  strength_test_settings quick_decay;
  // A stronger decay empties the little progress two quarters bring within the 300 idle frames
  // allowed below.
  quick_decay.decrease_delta = 2.0f;
  make(quick_decay);
  {
    SCOPED_TRACE("failed: the progress runs out");
    ask_opponent();
    event_log log(enemy(), opponent_events);
    auto* s = rig->enter<plr_strength_test_state>("strength");
    ASSERT_NE(s, nullptr);
    frame();
    frame();
    // Two quarters are six frames: three at left, which only enters the sector, and three at up,
    // whose first frame is the step that starts the testing phase.
    swirl(2, s, -1);  // a first step moves it into testing
    ASSERT_EQ(s->phase, int32_t{plr_strength_test_state::phase_testing});
    uint32_t exit = NO_EXIT;
    for (int i = 0; i < 300 && s->phase == plr_strength_test_state::phase_testing; ++i) exit = frame();
    EXPECT_EQ(s->phase, int32_t{plr_strength_test_state::phase_failure});
    EXPECT_FLOAT_EQ(opponent_status(), 0.0f);
    exit = frame();
    EXPECT_EQ(hero_layer_state(), h("Strength_Test_Lose")) << "the next frame plays the failure";
    for (int i = 0; i < 60 && exit == NO_EXIT; ++i) exit = frame();
    EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
    rig->leave();
    // Counted after leaving, so the 1 covers both the failure phase and the deactivation: the
    // second must not add to the first.
    EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FAILURE), 1u);
  }
  {
    SCOPED_TRACE("left before any result");
    // The first entry used up its request, so entering again on the same rig needs a new one.
    ask_opponent();
    event_log log(enemy(), opponent_events);
    auto* s = rig->enter<plr_strength_test_state>("strength");
    ASSERT_NE(s, nullptr);
    frame();
    // One frame has set the test up but no result exists, so the failure counted below can only
    // come from deactivation.
    rig->leave();
    EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FAILURE), 1u);
    EXPECT_EQ(rig->hero->player->strength_test.opponent, 0u) << "the request record is cleared";
  }
}

TEST_F(StrengthTest, AnOutsideExitCancelsThroughTheCancelAnimationAndASecondLeavesAtOnce) {
  const struct {
    const char* what;
    bool cancel_state;  // the hero has "Strength_Test_Cancel"
    bool second_exit;
  } rows[] = {{"waits for the cancel animation", true, false},
              {"a second exit while cancelling leaves at once", true, true},
              {"a hero without the cancel state leaves as if it were reached", false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    make({}, true, r.cancel_state);
    ask_opponent();
    event_log log(enemy(), opponent_events);
    auto* s = rig->enter<plr_strength_test_state>("strength");
    ASSERT_NE(s, nullptr);
    frame();
    dodge_wanted = true;
    uint32_t exit = frame();
    // The request lasts a single frame. An exit in the following frame therefore comes from the
    // cancel itself, and only the second row, which raises the request again, tests the immediate
    // way out.
    dodge_wanted = false;
    EXPECT_EQ(exit, uint32_t{NO_EXIT}) << "the cancel plays first";
    EXPECT_TRUE(s->cancelling);
    EXPECT_EQ(s->phase, int32_t{EXIT_WITH_DODGE + 5});
    EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FAILURE), 1u);
    if (r.second_exit) {
      dodge_wanted = true;
      EXPECT_EQ(frame(), uint32_t{EXIT_WITH_DODGE});
      dodge_wanted = false;
    } else {
      // One frame is enough with or without the cancel state, so a hero who lacks it is not held
      // waiting for an animation that cannot come.
      exit = frame();
      if (r.cancel_state) {
        EXPECT_EQ(hero_layer_state(), h(strength_test_cancel_state));
      }
      EXPECT_EQ(exit, uint32_t{EXIT_WITH_DODGE}) << "left with the exit it was asked for";
    }
    rig->leave();
    EXPECT_EQ(log.count(event_id::STRENGTH_TEST_FAILURE), 1u) << "the cancel announced it; not again";
    // The opponent goes first because make replaces the rig before the opponent; an old opponent
    // left in place would outlive the actor it was built on.
    opponent.reset();
    rig.reset();
  }
}

TEST_F(StrengthTest, AnOpponentThatCannotEnterItsStartUpStateIsSetUpAtOnce) {
  // The kit's settings sit on the start-up state and ask for a swirling stick, as the swirl test
  // shows. Leaving that state out takes the settings away too, so the detector found below is the
  // state's own default.
  make({}, false);
  ask_opponent();
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  frame();
  EXPECT_NE(opponent->state(), h(strength_test_start_up_state));
  EXPECT_NE(s->record->detector, nullptr) << "the refused request does not hold the set-up";
  // Without the start-up state the settings are the defaults: the
  // alternator.
  EXPECT_TRUE(s->record->detector->is_square_circle_alternator());
}

TEST_F(StrengthTest, TwoCameraOnEventsInOneFrameSwitchTheCameraOnOnce) {
  make();
  ask_opponent();
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  frame();
  // Both events fall between two frames, so the counter stands at 2 when the state next looks. It
  // must treat any count above zero as one request.
  raise_event(event_id::GAME_CAMERA_ON, hero());
  raise_event(event_id::GAME_CAMERA_ON, hero());
  frame();
  EXPECT_EQ(camera_calls::on, 1);
  EXPECT_EQ(camera_calls::member, h("GAME_CAMERA"));
  EXPECT_TRUE(s->camera_on);
  EXPECT_EQ(s->camera_on_counter.count, 0u) << "the counts are zeroed each frame";
  raise_event(event_id::GAME_CAMERA_ON, hero());
  frame();
  EXPECT_EQ(camera_calls::on, 1) << "already on, not restarted";
  // A camera-off event: the opponent's layer does not ask for the camera.
  raise_event(event_id::GAME_CAMERA_OFF, hero());
  frame();
  EXPECT_EQ(camera_calls::off, 1);
  EXPECT_FALSE(s->camera_on);
  // Puts the camera on once more so that leaving has something to switch off: on goes from 1 to 2
  // here, and off from 1 to 2 in the deactivation.
  raise_event(event_id::GAME_CAMERA_ON, hero());
  frame();
  rig->leave();
  EXPECT_EQ(camera_calls::on, 2);
  EXPECT_EQ(camera_calls::off, 2) << "deactivation switches it off";
}

TEST_F(StrengthTest, AnOpponentStateThatAsksForTheAnimatedCameraSwitchesItOnWhenEntered) {
  strength_test_settings settings;
  // No camera event is raised in this test; the opponent's setting alone has to switch the camera.
  settings.animated_camera = 1;
  make(settings);
  ask_opponent();
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  frame();  // the opponent enters its start-up state
  EXPECT_EQ(camera_calls::on, 1);
  EXPECT_TRUE(s->camera_on);
  frame();
  frame();
  EXPECT_EQ(camera_calls::on, 1) << "only on entering";
  rig->leave();
  EXPECT_EQ(camera_calls::off, 1);
}

TEST_F(StrengthTest, ANamedTestHoldsItsResultWhileTheHeroStillPlaysTheTestState) {
  // The named test reads its settings from the hero's own layer: a masher
  // that fails at once (no progress).
  strength_test_settings named;
  named.type = "button_masher";
  named.allow_fail = 0;
  // The opponent is still built with default settings, but the request names none, so the masher
  // set on the hero's own layer is what must be read.
  make({}, true, true, strength_test_params(named));
  ask_named("Strength_Test_Named");
  event_log hero_log(hero(), opponent_events);
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->has_named_test());
  frame();
  EXPECT_EQ(hero_layer_state(), h("Strength_Test_Named"));
  ASSERT_NE(s->record->detector, nullptr) << "a named test does not wait for an opponent";
  EXPECT_TRUE(s->record->detector->is_button_masher());
  // A named test hands the fail setting to the success gate and the succeed
  // setting to the failure gate (kept as the data is read; an open point).
  EXPECT_EQ(s->record->success_allowed, 0);
  EXPECT_EQ(s->record->failure_allowed, 1);
  // Straight into the failure outcome.
  s->record->set_progress(0.0f, false);
  s->phase = plr_strength_test_state::phase_testing;
  frame();
  ASSERT_EQ(s->phase, int32_t{plr_strength_test_state::phase_failure});
  uint32_t exit = NO_EXIT;
  // A named test announces its result late: the failure event stays at 0 for each held frame and
  // comes with the exit. The 90 frames only keep a state that never ends from hanging the test.
  int held = 0;
  for (; held < 90 && exit == NO_EXIT; ++held) {
    exit = frame();
    if (exit == NO_EXIT) {
      ASSERT_EQ(hero_layer_state(), h("Strength_Test_Named")) << "held only while the test state plays";
      EXPECT_EQ(hero_log.count(event_id::STRENGTH_TEST_FAILURE), 0u);
    }
  }
  EXPECT_EQ(exit, uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_GT(held, 20) << "the named clip's 1.5 s played out";
  EXPECT_EQ(hero_log.count(event_id::STRENGTH_TEST_FAILURE), 1u) << "raised on the hero when the phase ends";
  rig->leave();
  EXPECT_EQ(hero_log.count(event_id::STRENGTH_TEST_FAILURE), 1u);
}

TEST_F(StrengthTest, FinisherSettingsKeepToThePadsButtons) {
  const struct {
    const char* what;
    const char* button;
    int32_t id;
  } rows[] = {{"a named button", "GAMEPAD_TRIANGLE", 4}, {"an unknown name takes L2", "GAMEPAD_NOTHING", 9},
              {"the default is L2", "", 9}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    strength_test_settings settings;
    settings.finisher_max = 0.9f;
    settings.finisher_min = 0.7f;
    settings.finisher_button = r.button;
    // The unknown button and the unknown detector kind are set together with each finisher row, so
    // the finisher values must come through even when both other names fall back.
    settings.left_button = "GAMEPAD_NOTHING";
    settings.type = "no_such_detector";
    // Read with the two gate checks below: a 0 here closes the failure gate of an opponent's test,
    // while the same 0 in the named test closes the success gate.
    settings.allow_fail = 0;
    make(settings);
    ask_opponent();
    auto* s = rig->enter<plr_strength_test_state>("strength");
    ASSERT_NE(s, nullptr);
    frame();
    ASSERT_NE(s->record->detector, nullptr);
    EXPECT_TRUE(s->record->detector->is_button_masher()) << "an unknown kind is the masher";
    EXPECT_EQ(s->record->finisher_button, r.id);
    EXPECT_FLOAT_EQ(s->record->finisher_max, 0.9f);
    EXPECT_FLOAT_EQ(s->record->finisher_min, 0.7f);
    EXPECT_EQ(s->record->success_allowed, 1) << "an opponent's gates go straight";
    EXPECT_EQ(s->record->failure_allowed, 0);
    opponent.reset();
    rig.reset();
  }
}

TEST_F(StrengthTest, AStateDestroyedWithoutDeactivationClearsTheProcessFlag) {
  make();
  ask_opponent();
  auto* s = rig->enter<plr_strength_test_state>("strength");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strength_test_in_progress.load(), 1);
  rig->active = false;  // torn down as an unloaded graph would be
  // Only the destructor runs, without deactivate, and it must take back the flag this state
  // raised. From here on s dangles, so the check reads the process-wide flag alone.
  rig->state.reset();
  EXPECT_EQ(strength_test_in_progress.load(), 0);
}

}  // namespace
