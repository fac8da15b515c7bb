// The strength test leg of the hero's course: a script's request names the
// arena's enemy as the opponent; the standing hero leaves for the strength
// test through his state machine, and a recorded swirl of the left stick
// wins it. Two runs of the same recording give the same digest.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_graphs.h"
#include "fixtures/hero_kit/moves/hero_strength_kit.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/challenges/strength_test_state.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::graph_pack;
using hero_ground_test::ground_rig;
using namespace hero_ground_course;
namespace l = hero_arena_layout;

std::string strength_course_graph() {
  std::string text = hero_reference_graph_text();
  const std::string standing = ">standing: class=plr_loco_standing_state";
  text.replace(text.find(standing), standing.size(), standing + " on_strength_test=strength");
  text += "strength: class=plr_strength_test_state on_success=standing\n";
  return hero_graph_subset(text, {"standing", "strength"});
}

// Clockwise quarter turns of the left stick, three frames a sector, after
// a second at rest.
input_replay recorded_swirl() {
  input_replay r;
  for (int i = 0; i < 30; ++i) r.frames.push_back(rest());
  static const float at[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (int q = 0; q < 16; ++q)
    for (int f = 0; f < 3; ++f) r.frames.push_back(rest().axis(26, at[q % 4][0]).axis(25, at[q % 4][1]));
  for (int i = 0; i < 90; ++i) r.frames.push_back(rest());
  return r;
}

struct leg_run {
  std::vector<int32_t> ids;
  uint64_t digest = 0;
  uint32_t successes = 0;
  uint32_t failures = 0;
  uint32_t begins = 0;
};

class StrengthCourse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    bind_challenge_event_mash_classes();
    challenge_detectors_create();
  }
  void TearDown() override {
    challenge_detectors_destroy();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  leg_run run(const input_replay& input) {
    leg_run seen;
    hero_arena_options arena;
    arena.prop = arena.vehicle = false;
    auto rig = std::make_unique<ground_rig>(std::vector<std::string>{"standing"}, test_hero_options{},
                                            hero_strength_als_states(), arena);
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return seen;
    rig->pack = std::make_unique<graph_pack>(strength_course_graph());
    rig->machine = std::make_unique<state_machine>(rig->hero->ai, rig->pack->graph(), rig->pack->key());
    // Four in front of the enemy, facing him.
    rig->place(vector3d(l::enemy_at.x, 1.0f, l::enemy_at.z - 4.0f), vector3d(0.0f, 0.0f, 1.0f));
    {
      hero_strength_opponent opponent(static_cast<actor*>(rig->arena->enemy), strength_opponent_als_states());
      EXPECT_TRUE(opponent.ok());
      const uint32_t enemy = rig->arena->enemy->handle;
      event_callback_ref begin, success, failure;
      begin.add(enemy, event_id::STRENGTH_TEST_BEGIN, event_count_callback, 0);
      success.add(enemy, event_id::STRENGTH_TEST_SUCCESS, event_count_callback, 0);
      failure.add(enemy, event_id::STRENGTH_TEST_FAILURE, event_count_callback, 0);
      // The detectors read the pad through the input manager; the
      // interface reads the same frames through its controls.
      scripted_input pad;
      course_driver driver(*rig);
      replay_digest digest;
      for (size_t i = 0; i < input.frames.size(); ++i) {
        const input_frame& f = input.frames[i];
        for (uint32_t slot = 25; slot <= 30; ++slot) pad.set(slot, f.slot_level(slot));
        if (i == 10) {
          // The script's request ("force_strength_test" on the hero): the
          // enemy alone, no trigger.
          strength_test_event e;
          e.init_with_opponent(enemy, false);
          rig->hero->entity->raise_event_object(&e);
        }
        opponent.frame(f.dt);
        driver.frame(f);
        seen.ids.push_back(state_id(*rig));
        digest.add(*rig->hero->player);
      }
      seen.digest = digest.value();
      seen.begins = begin.count;
      seen.successes = success.count;
      seen.failures = failure.count;
      begin.remove(enemy, event_id::STRENGTH_TEST_BEGIN);
      success.remove(enemy, event_id::STRENGTH_TEST_SUCCESS);
      failure.remove(enemy, event_id::STRENGTH_TEST_FAILURE);
      rig->machine.reset();
    }
    return seen;
  }
};

TEST_F(StrengthCourse, AScriptRequestStartsAStrengthTestFromStandingAndARecordedSwirlWinsIt) {
  const input_replay swirl = recorded_swirl();
  const leg_run a = run(swirl);
  ASSERT_FALSE(a.ids.empty());
  EXPECT_EQ(a.ids.front(), hero_state_standing);
  const auto first_test = std::find(a.ids.begin(), a.ids.end(), static_cast<int32_t>(hero_state_strength_test));
  ASSERT_NE(first_test, a.ids.end()) << "the standing hero left for the test";
  EXPECT_EQ(first_test - a.ids.begin(), 10) << "the frame the request came in";
  EXPECT_EQ(a.ids.back(), hero_state_standing) << "back to standing once the win played";
  EXPECT_EQ(a.begins, 1u);
  EXPECT_EQ(a.successes, 1u);
  EXPECT_EQ(a.failures, 0u);
  EXPECT_EQ(strength_test_in_progress.load(), 0);

  const leg_run b = run(swirl);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.ids, b.ids);

  // Without the swirl the test is never won.
  input_replay still;
  still.frames.assign(swirl.frames.size(), rest());
  const leg_run c = run(still);
  EXPECT_EQ(c.successes, 0u);
}

}  // namespace
