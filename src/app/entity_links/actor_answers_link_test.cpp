// The actors' answers through the real installers: a crate dropped on the
// test city rings its impact sound as it lands, the event's data read by the
// physics' answer, the sound's tuning and voice by the interfaces'.

#include "app/entity_links/actor_answers_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/game/game_test_support.h"
#include "audio/sound_test_support.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "fixtures/scripts/script_machine.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "script/script_manager.h"
#include "world/missions/mission_manager.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/events/entity_event_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/actor_collision_services.h"
#include "physics/game/props/prop_scene_test_support.h"

namespace {

constexpr uint32_t impact_id = 7;

// The sound stand-in's posts of the impact event, from its call records.
uint32_t impact_posts() {
  char id[16];
  std::snprintf(id, sizeof id, "%08x ", impact_id);
  uint32_t n = 0;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "wwise" && r.call == "PostEvent" && r.args.rfind(id, 0) == 0) ++n;
  return n;
}

class ActorAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_test_start(index);
    install_actor_collision_services();
    sound_interface_install_actor_services();
    install_actor_answers();
    impact_tally_reset();
  }
  void TearDown() override {
    remove_actor_answers();
    sound_interface_remove_actor_services();
    remove_actor_collision_services();
    sound_test_stop();
  }
  sound_test_index index{{sound_test_entry("event", "impact", impact_id)}};
};

TEST_F(ActorAnswers, ADroppedCrateRingsItsImpactSoundAsItLands) {
  prop_scene::desc d;
  d.crates = 2;
  prop_scene::scene s(d);
  ASSERT_TRUE(s.ok());
  // The first crate has a voice; the second none, and stays silent.
  sound_interface* voice = create_sound_interface_on_demand(s.crates[0]);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(impact_posts(), 0u);
  // They fall three units: nothing rings in the air, the landing does.
  int frames = 0;
  for (; frames < 90 && impact_posts() == 0; ++frames) prop_scene::scene::step();
  ASSERT_GT(impact_posts(), 0u) << "no impact sound as the crates came down";
  EXPECT_GT(frames, 10) << "a sound before the crate could have landed";
  const impact_tally t = impact_tally_get();
  EXPECT_GT(t.impacts, 0u);
  EXPECT_EQ(t.sounds, impact_posts()) << "every impact sound the reaction posted reached the sound engine";
  // The landing's strength is kept as the last impact's.
  EXPECT_GT(voice->tuning[4], 0.2f);
  // The scene frees its crates without their destructors: the table made
  // on demand goes here.
  entity_interface_table* table = s.crates[0]->interfaces;
  s.crates[0]->interfaces = nullptr;
  table->clear();
  delete table;
}

// The voice's own threshold (its third impact parameter) holds the sound
// back for landings below it, and a per-part table answers for members only.
TEST_F(ActorAnswers, AVoiceTunedAboveTheLandingStaysSilent) {
  prop_scene::desc d;
  d.crates = 1;
  prop_scene::scene s(d);
  ASSERT_TRUE(s.ok());
  sound_interface* voice = create_sound_interface_on_demand(s.crates[0]);
  ASSERT_NE(voice, nullptr);
  voice->impact_params[2] = 100.0f;
  sound_impact_tuning t{};
  ASSERT_TRUE(entity_interfaces().sound_tuning(s.crates[0], -1, &t));
  EXPECT_FLOAT_EQ(t.threshold, 100.0f);
  EXPECT_FLOAT_EQ(t.first_field, -1.0f);  // the routine's default
  EXPECT_EQ(entity_interfaces().sound_member_index(s.crates[0], string_hash("door").value), -1);
  for (int f = 0; f < 60; ++f) prop_scene::scene::step();
  EXPECT_GT(impact_tally_get().impacts, 0u);
  EXPECT_EQ(impact_posts(), 0u);
  entity_interface_table* table = s.crates[0]->interfaces;
  s.crates[0]->interfaces = nullptr;
  table->clear();
  delete table;
}

// The running mission's script: "spark()" counts its runs in gv_sparks.
const char* const mission_source = R"asm(
object mission global size=4
function mission(uint) args=4 ctor
  return
function spark() args=4
  push.1 var gv_sparks
  push.1 num 1
  add
  pop_store.1 var gv_sparks
  return
globals mission
)asm";

class MissionFunction : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    ASSERT_NE(g_mission_manager, nullptr);
    saved_state = g_mission_manager->get_state();
    machine = std::make_unique<script_machine>();
    machine->game_vars.num("gv_sparks", 0.0f);
    machine->load_master_vars();
    std::string error;
    exe = machine->load_source("executable m_sparks\n" + machine->var_declarations() + mission_source, &error);
    ASSERT_NE(exe, nullptr) << error;
  }
  void TearDown() override {
    g_mission_manager->running.executable = nullptr;
    g_mission_manager->state = saved_state;
    machine.reset();
    app_fixture::TearDown();
  }
  float sparks() const {
    float f = -1.0f;
    if (const uint8_t* at = g_script_manager->find_game_var("gv_sparks")) std::memcpy(&f, at, 4);
    return f;
  }
  void run_mission() {
    g_mission_manager->state = ms_in_mission;
    g_mission_manager->running.executable = exe;
  }

  std::unique_ptr<script_machine> machine;
  script_executable* exe = nullptr;
  int32_t saved_state = 0;
};

// A particle event's function is the running mission's, run at once for the
// entity; between missions, or for a name the mission lacks, nothing runs.
TEST_F(MissionFunction, TheRunningMissionsFunctionRunsAtOnce) {
  actor sparkler(string_hash("SPARKLER"), 0);
  const uint32_t spark = compute_string_hash("spark()");
  EXPECT_FALSE(scene_entity_world().run_mission_function_for(&sparkler, spark)) << "no mission runs";
  run_mission();
  EXPECT_TRUE(scene_entity_world().run_mission_function_for(&sparkler, spark));
  EXPECT_EQ(sparks(), 1.0f);
  EXPECT_FALSE(scene_entity_world().run_mission_function_for(&sparkler, compute_string_hash("fizzle()")));
  EXPECT_EQ(sparks(), 1.0f);
  g_mission_manager->state = ms_between_missions;
  EXPECT_FALSE(scene_entity_world().run_mission_function_for(&sparkler, spark));
  EXPECT_EQ(sparks(), 1.0f);
}

}  // namespace
