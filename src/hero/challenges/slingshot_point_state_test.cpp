// The slingshot point: the ballistic launch's numbers, and the state on the
// kit's hero with the arena enemy as its anchor, launched at a target or on
// the arc, and everything it changed put back when it ends.

#include "hero/challenges/slingshot_point_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/names/state_exit_code.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/moves/hero_strength_kit.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/interface/hero_hud.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/handlers/resource_handler.h"

namespace {

using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;

// Each row gives the vertical speed worked out by hand, then the result is flown with the plain
// motion equations, so an error in the formula cannot hide behind the same formula in the test.
// The offset (300, 0, 400) is chosen for its horizontal length of exactly 500.
TEST(SlingshotBallisticLaunch, TheArcPeaksAtItsHeightAndComesDownOnTheLandingPoint) {
  const float speed = 90.0f;
  const struct {
    const char* what;
    vector3d d;
    float height;
    float vertical;  // the launch's vertical speed
  } rows[] = {
      {"level landing: V = 4hH / horiz", {300, 0, 400}, 100, 4 * 90 * 100 / 500.0f},
      {"landing at the peak: V = 2hH / horiz", {0, 100, 500}, 100, 2 * 90 * 100 / 500.0f},
      {"a height of 0 takes 300", {500, 0, 0}, 0, 4 * 90 * 300 / 500.0f},
      {"a landing above the peak is launched as if at it", {500, 150, 0}, 100, 2 * 90 * 100 / 500.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const slingshot_launch l = slingshot_ballistic_launch(r.d, r.height, speed);
    // Repeats the default rule, since the third row passes 0 but has to peak at 300.
    const float H = r.height > 0 ? r.height : 300.0f;
    EXPECT_NEAR(l.velocity.y, r.vertical, 1e-3f * r.vertical);
    EXPECT_NEAR(std::sqrt(l.velocity.x * l.velocity.x + l.velocity.z * l.velocity.z), speed, 1e-3f);
    EXPECT_NEAR(l.gravity_multiplier, l.velocity.y * l.velocity.y / (2 * H * 9.8f), 1e-3f * l.gravity_multiplier);
    // Flown for horiz / speed seconds under that gravity it lands at d.y
    // and peaks at H (or at the landing when that lies above).
    const float g = 9.8f * l.gravity_multiplier;
    const float t = std::sqrt(r.d.x * r.d.x + r.d.z * r.d.z) / speed;
    // For the last row the minimum is 100, not 150: the arc reaches the landing's horizontal
    // position at its peak, below the landing.
    EXPECT_NEAR(l.velocity.y * t - 0.5f * g * t * t, std::fmin(r.d.y, H), 0.01f * H);
    EXPECT_NEAR(l.velocity.y * l.velocity.y / (2 * g), H, 1e-3f * H);
  }
}

// The second offset is not exactly vertical, but 0.001 is under the 0.01 cutoff and takes the same
// branch. Height difference does not matter there, so 50 above and 20 below both expect the square
// root of 1960, about 44.3.
TEST(SlingshotBallisticLaunch, ALandingStraightAboveRisesAtNormalGravityAndStaysFinite) {
  for (const vector3d d : {vector3d(0, 50, 0), vector3d(0.001f, -20, 0.0f)}) {
    const slingshot_launch l = slingshot_ballistic_launch(d, 100.0f, 90.0f);
    EXPECT_EQ(l.velocity.x, 0.0f);
    EXPECT_EQ(l.velocity.z, 0.0f);
    EXPECT_NEAR(l.velocity.y, std::sqrt(2 * 9.8f * 100.0f), 1e-3f);
    EXPECT_EQ(l.gravity_multiplier, 1.0f);
  }
}

const char* const slingshot_graph =
    ">standing: class=plr_loco_standing_state\n"
    "slingshot: class=plr_slingshot_point_state on_success=standing\n";

// What the flight asks of the game.
struct game_calls {
  // Static because the recording lambdas capture nothing. The log therefore outlives a test, and
  // SetUp has to clear it.
  static inline std::vector<std::string> calls;
  // Starts from a copy of the services in place and replaces only the calls to be recorded, so the
  // rest keep working.
  static hero_world_services services() {
    hero_world_services s = hero_world();
    s.set_slingshot_flag = [](bool on) { calls.push_back(on ? "slingshot on" : "slingshot off"); };
    // Every point has a district here, so each ballistic launch is expected to force a region.
    s.district_for_point = [](const vector3d&) { return compute_string_hash("LANDING_DISTRICT"); };
    s.force_region = [](uint32_t) { calls.push_back("force"); };
    s.unforce_region = [](uint32_t) { calls.push_back("unforce"); };
    return s;
  }
  static hero_hud_services hud() {
    hero_hud_services s = hero_hud();
    // Both numbers are cut to whole ones, so the log reads "letterbox 1 95".
    s.set_letterbox = [](float time, float amount) {
      calls.push_back("letterbox " + std::to_string(static_cast<int>(time)) + " " +
                      std::to_string(static_cast<int>(amount)));
    };
    return s;
  }
};

// Puts the kit's hero in an arena with two enemies and a prop, on a two-state graph, with
// recorders over the world and HUD services. A test calls ask, enters the state, runs one frame,
// calls pulled and runs the next frame to launch.
class Slingshot : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_challenge_event_mash_classes();
    challenge_detectors_create();
    game_calls::calls.clear();
    // The copy is made from the current services before the recorder replaces them, and the scoped
    // install lasts until TearDown resets it.
    game = std::make_unique<scoped_install<hero_world_services>>(hero_world, game_calls::services());
    hud = std::make_unique<scoped_install<hero_hud_services>>(hero_hud, game_calls::hud());
    hero_arena_options arena;
    // The second enemy is needed as an attach point in every test and as the target in one.
    arena.second_enemy = true;
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, test_hero_options{},
                                       hero_strength_als_states(), arena);
    ASSERT_TRUE(rig->ok());
    rig->pack = std::make_unique<graph_pack>(slingshot_graph);
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
  }
  void TearDown() override {
    // The rig goes first, while the services and detectors its states may still use are in place;
    // the rest follows in reverse order of SetUp.
    rig.reset();
    hud.reset();
    game.reset();
    challenge_detectors_destroy();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The enemy is the anchor; the prop and the second enemy its attach points.
  void ask(uint32_t target, const vector3d& landing) {
    // Has to run before the state is entered, because activation takes the stored request. A
    // target of 0 asks for the ballistic arc.
    slingshot_point_event e;
    e.init(rig->arena->enemy->handle, rig->arena->prop->handle, rig->arena->second_enemy->handle, landing, target,
           true);
    store_slingshot_point_request(*rig->hero->player, &e);
  }
  // The pull won at this ratio (as the detector would leave it): the next
  // frame launches.
  void pulled(plr_slingshot_point_state* s, float ratio) {
    // The tests run a frame after entering and before calling this, so that the record has its
    // detector. A failed assertion returns from this helper only, not from the test.
    ASSERT_NE(s->record->detector, nullptr);
    // Progress is stored in the detector's own units, so the ratio is multiplied by its maximum;
    // get_progress_ratio then gives the ratio back.
    s->record->set_progress(ratio * s->record->detector->get_max_progress(), false);
    // Skips the success phase, which would only spend a frame moving on to this one.
    s->phase = plr_slingshot_point_state::phase_launch;
  }

  std::unique_ptr<scoped_install<hero_world_services>> game;
  std::unique_ptr<scoped_install<hero_hud_services>> hud;
  std::unique_ptr<ground_rig> rig;
};

// Covers the short path: with a target that resolves, the launch and the successful exit share a
// frame, and the flight phase is never entered.
TEST_F(Slingshot, AtATargetTheStateEndsInTheLaunchFrame) {
  ask(rig->arena->second_enemy->handle, vector3d(0, 0, 0));
  // The counters are locals registered under the hero's handle, so they are removed by hand at the
  // end of the test.
  event_callback_ref begin, end;
  const uint32_t hero = rig->hero->entity->handle;
  begin.add(hero, event_id::SLINGSHOT_BEGIN_FLY, event_count_callback, 0);
  end.add(hero, event_id::SLINGSHOT_END_FLY, event_count_callback, 0);
  auto* s = rig->enter<plr_slingshot_point_state>("slingshot");
  ASSERT_NE(s, nullptr);
  // Entering the state has already taken the request from the player, so it no longer reads as
  // active.
  EXPECT_FALSE(rig->hero->player->is_slingshot_test_active());
  EXPECT_EQ(rig->hero->player->state_id, uint32_t{hero_state_slingshot_point});
  rig->frame();
  ASSERT_NE(s->record->detector, nullptr);
  EXPECT_TRUE(s->record->detector->is_pull_back());
  pulled(s, 1.0f);
  EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_SUCCESS}) << "ends in the launch frame";
  EXPECT_EQ(begin.count, 1u);
  EXPECT_EQ(end.count, 0u) << "only a flight without target ends with SLINGSHOT_END_FLY";
  vector3d v;
  rig->hero->physical->get_velocity(v);
  // The limit of 40 leaves room for a target slightly below the hero: 42 + 47 * dir.y stays above
  // it while dir.y is over about -0.04.
  EXPECT_GT(v.y, 40.0f) << "47 toward the target and 42 up";
  rig->leave();
  begin.remove(hero, event_id::SLINGSHOT_BEGIN_FLY);
  end.remove(hero, event_id::SLINGSHOT_END_FLY);
}

// Runs the whole cycle twice on one rig, with a full and an empty pull, so the second pass also
// shows that the first left nothing behind.
TEST_F(Slingshot, ABallisticLaunchScalesWithThePullAndDeactivationPutsEverythingBack) {
  actor* hero = rig->hero->entity;
  physical_interface* ph = rig->hero->physical;
  for (float ratio : {1.0f, 0.0f}) {
    SCOPED_TRACE(ratio);
    game_calls::calls.clear();
    // Differs from the 0 the flight sets, so a missing restore would show.
    ph->drag_coefficient = 0.3f;
    ph->gravity_multiplier = 1.0f;
    const uint32_t clip_before = hero->get_distance_clip();
    ask(0, vector3d(0, 0, 200));
    // With the hero at the origin, the offset to the landing equals the landing point, as the
    // expected launch below assumes.
    rig->place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    auto* s = rig->enter<plr_slingshot_point_state>("slingshot");
    ASSERT_NE(s, nullptr);
    rig->frame();
    pulled(s, ratio);
    // Clears what the first frame left, so the pending change read below is the launch alone.
    ph->cancel_velocity(vector3d(0, 0, 0), true);
    EXPECT_EQ(rig->frame(), uint32_t{NO_EXIT});
    ASSERT_EQ(s->phase, int32_t{plr_slingshot_point_state::phase_flight});
    // At 200 units and a peak of 300 the full launch is 540 up and 90 forward, under nearly 50
    // times normal gravity.
    const slingshot_launch full = slingshot_ballistic_launch(vector3d(0, 0, 200), 300.0f, 90.0f);
    // The launch is a velocity change the physics step applies.
    const vector3d v = ph->pending_velocity_change;
    const float scale = 0.25f + 0.75f * ratio;  // an empty pull still gives a quarter
    // The empty pull should give 135 up and 22.5 forward. The tolerance is a hundredth of the full
    // launch, 5.4 up and 0.9 forward.
    EXPECT_NEAR(v.y, scale * full.velocity.y, 0.01f * full.velocity.y);
    EXPECT_NEAR(v.z, scale * full.velocity.z, 0.01f * full.velocity.z);
    EXPECT_FLOAT_EQ(ph->gravity_multiplier, full.gravity_multiplier) << "the same gravity whatever the pull";
    EXPECT_EQ(ph->drag_coefficient, 0.0f);
    EXPECT_EQ(hero->get_distance_clip(), find_nearest_distance_clip(251.0f));
    EXPECT_NE(hero->flags2 & entity_base::flags2_invulnerable, 0u);
    EXPECT_NE(rig->hero->ai->flags & 0x2u, 0u);
    // Leaves in mid-flight, so everything checked below was put back by deactivate and not by a
    // landing.
    rig->leave();
    EXPECT_FLOAT_EQ(ph->drag_coefficient, 0.3f);
    EXPECT_FLOAT_EQ(ph->gravity_multiplier, 1.0f);
    EXPECT_EQ(hero->get_distance_clip(), clip_before);
    EXPECT_EQ(hero->flags2 & entity_base::flags2_invulnerable, 0u);
    EXPECT_EQ(rig->hero->ai->flags & 0x2u, 0u);
    EXPECT_EQ(rig->hero->player->slingshot_test.anchor, 0u) << "the request record is cleared";
    // The order matters as well: the first three calls come from the launch, the last three from
    // deactivate.
    const std::vector<std::string> expected = {"letterbox 1 95", "slingshot on", "force", "unforce", "letterbox 0 0",
                                               "slingshot off"};
    EXPECT_EQ(game_calls::calls, expected);
  }
}

}  // namespace

namespace {

// Covers the two ends the previous test does not: a flight that finishes by itself, and a state
// left before any launch.
TEST_F(Slingshot, AFlightEndsNearTheLandingPointAndALeaveBeforeTheLaunchPutsBackWhatItTook) {
  actor* hero = rig->hero->entity;
  physical_interface* ph = rig->hero->physical;
  const uint32_t handle = hero->handle;
  {
    SCOPED_TRACE("landed");
    event_callback_ref end;
    end.add(handle, event_id::SLINGSHOT_END_FLY, event_count_callback, 0);
    ph->drag_coefficient = 0.3f;
    ask(0, vector3d(0, 0, 200));
    rig->place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    auto* s = rig->enter<plr_slingshot_point_state>("slingshot");
    ASSERT_NE(s, nullptr);
    rig->frame();
    pulled(s, 1.0f);
    rig->frame();
    ASSERT_EQ(s->phase, int32_t{plr_slingshot_point_state::phase_flight});
    // Position and velocity are set by hand instead of simulating the arc. The 90 forward keeps
    // the flight from ending for lack of horizontal speed.
    ph->set_velocity(vector3d(0, 20, 90));
    // The squared distance to the landing is 40 * 40 + 100 * 100 = 11600, far above 225.
    rig->place(vector3d(0, 40, 100), vector3d(0, 0, 1));
    EXPECT_EQ(rig->frame(), uint32_t{NO_EXIT}) << "still far from the landing point";
    // Drops the launch's calls, so the comparison below sees only those of the landing frame.
    game_calls::calls.clear();
    // Here the squared distance is 5 * 5 + 10 * 10 = 125, which is under 225.
    rig->place(vector3d(0, 5, 190), vector3d(0, 0, 1));  // within the regain distance of 15
    EXPECT_EQ(rig->frame(), uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_EQ(end.count, 1u);
    EXPECT_EQ(rig->hero->player->jump_kind, 2);
    EXPECT_FLOAT_EQ(ph->drag_coefficient, 0.3f) << "restored on landing";
    // Checked before the state is left, because deactivate logs a letterbox and flag reset of its
    // own.
    EXPECT_EQ(game_calls::calls, (std::vector<std::string>{"unforce", "letterbox 1 0", "slingshot off"}));
    rig->leave();
    end.remove(handle, event_id::SLINGSHOT_END_FLY);
  }
  {
    SCOPED_TRACE("left while pulling");
    game_calls::calls.clear();
    ph->drag_coefficient = 0.3f;
    ph->gravity_multiplier = 1.0f;
    ask(0, vector3d(0, 0, 200));
    auto* s = rig->enter<plr_slingshot_point_state>("slingshot");
    ASSERT_NE(s, nullptr);
    rig->frame();
    // No launch has happened, so the values put back are the ones saved at activation.
    rig->leave();
    EXPECT_FLOAT_EQ(ph->drag_coefficient, 0.3f);
    EXPECT_FLOAT_EQ(ph->gravity_multiplier, 1.0f);
    EXPECT_EQ(hero->flags2 & entity_base::flags2_invulnerable, 0u);
    // Deactivate resets the letterbox and the flag whether or not a flight set them, but a region
    // is released only if one was forced.
    EXPECT_EQ(game_calls::calls, (std::vector<std::string>{"letterbox 0 0", "slingshot off"}))
        << "no region was forced";
  }
}

}  // namespace
