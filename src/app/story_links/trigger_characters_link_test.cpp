// The characters the trigger manager tests, as the game gathers them, and
// the hero's previous position from his player interface.

#include "app/story_links/trigger_characters_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "app/game/game_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/player/player_interface.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "entity/frame/moved_entity_list.h"

namespace {

// The traffic's vehicle list is a global shared by the tests, so both ends of a test matter: the
// tests empty it before adding their cars, and the teardown empties it again.
class TriggerCharacters : public game_test::app_fixture {
 protected:
  void TearDown() override {
    // The entries hold handles of cars that were locals of the test body and are gone by now, so
    // they are dropped before the app itself is taken down.
    g_live_vehicle_list.clear();
    app_fixture::TearDown();
  }
};

TEST_F(TriggerCharacters, TheAisActorsThenTheLiveVehiclesAreGathered) {
  ai_test::ai_actor thug("thug", 5), cop("cop", 2);
  // The gathering reaches an actor through its core and skips a core that gives none, so each core
  // is told its owner first.
  thug.core->owner = &thug;
  cop.core->owner = &cop;
  entity car(string_hash("car"), 0);
  g_live_vehicle_list.clear();
  {
    entity wrecked(string_hash("wrecked"), 0);  // gone by the time triggers are tested
    // Only the handle is listed: the entity dies at the closing brace, the entry stays, and its
    // handle no longer resolves.
    live_vehicle_list_add(wrecked.handle);
  }
  live_vehicle_list_add(car.handle);

  std::vector<entity_base*> out(64, nullptr);
  const uint32_t n = world_game().gather(out.data(), static_cast<uint32_t>(out.size()));
  // The count can exceed the array, as it goes on past the capacity; resizing to a larger count
  // would add null entries that were never gathered.
  ASSERT_LE(n, out.size());
  out.resize(n);
  EXPECT_NE(std::find(out.begin(), out.end(), &thug), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), &cop), out.end());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), &car) << "the vehicles come after the actors; a stale handle is left out";
  EXPECT_EQ(std::count(out.begin(), out.end(), nullptr), 0);

  // A full array still counts everyone.
  entity_base* one[1] = {nullptr};
  // With room for one, only the first actor is written, yet thug, cop and car are still counted,
  // so the result equals the first call's.
  EXPECT_EQ(world_game().gather(one, 1), n);
  EXPECT_NE(one[0], nullptr);
}

TEST_F(TriggerCharacters, TheHerosPreviousPositionIsWhatHisPlayerInterfaceRecorded) {
  entity hero(string_hash("HERO"), 0);
  vector3d at;
  EXPECT_FALSE(world_game().previous_position(&hero, &at)) << "no player interface";
  auto* pi = static_cast<player_interface*>(interface_table_get_or_create(
      &hero, interface_type_player, [] { return static_cast<generic_interface*>(new player_interface()); }));
  ASSERT_NE(pi, nullptr);
  // Three different values, one of them negative, so that swapped axes or a lost sign would show.
  pi->last_position = vector3d(3.0f, 4.0f, -5.0f);
  ASSERT_TRUE(world_game().previous_position(&hero, &at));
  EXPECT_EQ(at.x, 3.0f);
  EXPECT_EQ(at.y, 4.0f);
  EXPECT_EQ(at.z, -5.0f);
}

// In the game's own trigger step: a thug walking into a trigger that any
// character sets off is seen there, and so is a car.
TEST_F(TriggerCharacters, AnAiActorAndACarSetOffAnAnyCharacterTrigger) {
  ASSERT_NE(g_trigger_manager, nullptr);
  trigger_test::g_events.clear();
  std::unique_ptr<box_trigger> gate(trigger_test::box_at("gate", vector3d(50, 0, 50), 2, 2, 2));
  trigger_test::admit_everyone(gate.get(), true);
  trigger_test::listen(gate.get());
  ai_test::ai_actor thug("thug", 5);
  thug.core->owner = &thug;
  thug.flags |= entity_base::flag_visible;
  thug.set_abs_position(vector3d(0, 0, 0));
  entity car(string_hash("car"), entity_base::flag_visible);
  car.set_abs_position(vector3d(0, 0, 10));
  g_live_vehicle_list.clear();
  live_vehicle_list_add(car.handle);
  // Triggers are tested before the moved entities are processed, so a position set between two
  // calls counts in the next one.
  auto frame = [] {
    g_trigger_manager->frame_advance(nullptr);
    moved_entity_list_process();
  };
  frame();
  EXPECT_TRUE(trigger_test::g_events.empty()) << "nobody inside yet";
  thug.set_abs_position(vector3d(50, 0, 50));
  frame();
  // The car is still at z 10, far from the gate at 50, so the thug's entry is the only event.
  ASSERT_EQ(trigger_test::g_events.size(), 1u);
  EXPECT_EQ(trigger_test::g_events[0].what, "ENTER");
  EXPECT_EQ(trigger_test::g_events[0].about, thug.handle);
  car.set_abs_position(vector3d(51, 0, 50));
  frame();
  // The thug still stands inside and adds no second event; the new one is the car's, one unit from
  // the centre.
  ASSERT_EQ(trigger_test::g_events.size(), 2u);
  EXPECT_EQ(trigger_test::g_events[1].about, car.handle);
}

}  // namespace
