#include "natives/globals/city_life_message_natives.h"

#include <gtest/gtest.h>

#include "natives/native_call_test_support.h"
#include "world/missions/quests/quest_progression.h"

namespace {

// The script's progression request raises the quest progression object's
// update-requested flag.
TEST(CityLifeMessageNatives, UpdateProgressionAsksTheQuestProgressionForAnUpdate) {
  quest_progression& p = quest_progression::instance();
  p.update_requested = 0;
  call_listed_native(city_life_message_natives(), "slf__update_progression__t", {});
  EXPECT_EQ(p.update_requested, 1);
  p.update_requested = 0;
}

}  // namespace
