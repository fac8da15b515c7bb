#include "world/missions/quests/quest_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/call_log.h"

namespace {

std::vector<std::string> game_events() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "quest_manager::on_game_event") out.push_back(r.args);
  return out;
}

TEST(QuestManager, StartedCombatMovesRaiseGameEventThreeOnceAtTheNextFrame) {
  quest_manager quests;
  platform::call_log_clear();
  quests.note_combat_move();
  quests.note_combat_move();
  EXPECT_TRUE(game_events().empty());
  quests.frame(0.033f);
  quests.frame(0.033f);
  EXPECT_EQ(game_events(), std::vector<std::string>{"3"});
}

}  // namespace
