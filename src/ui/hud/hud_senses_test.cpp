#include "ui/hud_senses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/game_sound_objects.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/sound/sound_interface.h"

namespace {

uint32_t g_heard[2];
void hear(event*, uint32_t, uint32_t which) { ++g_heard[which]; }

// The sense sounds the global sound object was asked for, in order.
std::vector<std::string> global_sounds() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "sound_post_event") out.push_back(r.args);
  return out;
}

// The posts the hero's own sound object made of one name.
int hero_posts(const char* name) {
  int n = 0;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.name == string_hash(name).value) ++n;
  return n;
}

class HudSenses : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_heard[0] = g_heard[1] = 0;
    g_ui_senses_hud_force = false;
    hero = std::make_unique<entity>(string_hash("sense_hero"), 0u);
    hero->add_callback(event_id::SENSES_ENTERED, hear, 0, false);
    hero->add_callback(event_id::SENSES_EXITED, hear, 1, false);
    platform::call_log_clear();
    sound_object_calls_clear();
  }
  void TearDown() override {
    hero.reset();
    g_ui_senses_hud_force = false;
    world_fixture::TearDown();
  }
  std::unique_ptr<entity> hero;
};

// Entering and leaving: the flag follows, the hero hears each switch, and
// only the sounded form makes a sound, on the global object while the hero
// has no voice of his own.
TEST_F(HudSenses, TheViewsFlagEventsAndSoundsFollowEachSwitch) {
  struct step {
    bool on, with_sound;
    bool flag;
    uint32_t entered, exited;
    std::vector<std::string> sounds;
  };
  const step steps[] = {
      {true, true, true, 1, 0, {"start_quellsense"}},
      {false, true, false, 1, 1, {"start_quellsense", "exit_quellsense"}},
      {true, false, true, 2, 1, {"start_quellsense", "exit_quellsense"}},
      {false, false, false, 2, 2, {"start_quellsense", "exit_quellsense"}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(std::string(s.on ? "enter" : "exit") + (s.with_sound ? " with sound" : " silent"));
    if (s.on)
      hud_senses_start(hero.get(), s.with_sound);
    else
      hud_senses_end(hero.get(), s.with_sound);
    EXPECT_EQ(g_ui_senses_hud_force, s.flag);
    EXPECT_EQ(g_heard[0], s.entered);
    EXPECT_EQ(g_heard[1], s.exited);
    EXPECT_EQ(global_sounds(), s.sounds);
  }
}

TEST_F(HudSenses, AHeroWithAVoiceHearsTheSoundsOnItAndWithoutAHeroOnlyTheSoundIsLeft) {
  create_sound_interface_on_demand(hero.get());
  hud_senses_start(hero.get(), true);
  hud_senses_end(hero.get(), true);
  EXPECT_EQ(hero_posts("start_quellsense"), 1);
  EXPECT_EQ(hero_posts("exit_quellsense"), 1);
  EXPECT_TRUE(global_sounds().empty());

  hud_senses_start(nullptr, true);
  EXPECT_TRUE(g_ui_senses_hud_force);
  EXPECT_EQ(global_sounds(), std::vector<std::string>{"start_quellsense"});
  EXPECT_EQ(g_heard[0], 1u);
}

}  // namespace
