#include "app/hero_links/progression/reward_link.h"

#include <gtest/gtest.h>

#include "interfaces/rpg/reward_services.h"
#include "world/missions/achievement_tracker.h"

namespace {

// A combo of fifty hits awards its achievement through the tracker the game
// keeps; without a tracker nothing happens.
TEST(RewardLink, AchievementsReachTheGamesTracker) {
  install_reward_services();
  rewards().award_achievement(77);  // no tracker yet: nothing, no crash
  achievement_tracker* tracker = achievement_tracker::get();
  ASSERT_NE(tracker, nullptr);
  tracker->start();
  rewards().award_achievement(77);
  EXPECT_TRUE(tracker->is_awarded(77));
  EXPECT_EQ(rewards().find_global_text_index(0x12345678u), -1) << "no global texts loaded";
  remove_reward_services();
  achievement_tracker::destroy();
}

}  // namespace
