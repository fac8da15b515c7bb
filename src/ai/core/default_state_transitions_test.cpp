#include "ai/core/default_state_transitions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/names/state_exit_code.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// A loaded transition has not been evaluated, whatever class: its result
// byte is cleared after loading.
TEST(DefaultStateTransitions, ALoadedTransitionOfEveryClassIsNotEnabled) {
  const char* const classes[] = {
      "agility_test_default_state_trans", "block_default_state_trans",        "car_combat_default_state_trans",
      "car_default_state_trans",          "civilian_default_state_trans",     "cpu_combat_default_state_trans",
      "crawl_reset_default_state_trans",  "death_default_state_trans",        "dodge_default_state_trans",
      "fear_default_state_trans",         "hybrid_reset_default_state_trans", "plr_combat_default_state_trans",
      "puppet_default_state_trans",       "rappel_default_state_trans",       "brombo_ride_state_trans",
      "slingshot_point_default_state_trans", "strength_test_default_state_trans", "stunned_default_state_trans",
      "surprise_default_state_trans",     "swim_default_state_trans",         "web_tie_default_state_trans",
  };
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    std::unique_ptr<default_state_transition> t(create_state_transition_from_hash(mash_name_hash(name)));
    ASSERT_NE(t, nullptr);
    t->enabled = 1;
    t->post_unmash();
    EXPECT_EQ(t->enabled, 0);
  }
}

// Without the hero's rules installed the two hero transitions never fire,
// and the swim transition's code stays none.
TEST(DefaultStateTransitions, HeroTransitionsStayQuietWithoutTheHero) {
  swim_default_state_trans swim;
  EXPECT_TRUE(swim.evaluate(nullptr));
  EXPECT_FALSE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{NO_EXIT});
  car_combat_default_state_trans car;
  EXPECT_TRUE(car.evaluate(nullptr));
  EXPECT_FALSE(car.condition(nullptr, 0.1f));
  EXPECT_EQ(car.get_exit_code(nullptr), uint32_t{EXIT_WITH_CAR_COMBAT});
}

// An installed swim rule's code is the transition's only while it fires.
TEST(DefaultStateTransitions, SwimTransitionKeepsTheRulesCodeOnlyWhenItFires) {
  static bool fires = false;
  scoped_install<hero_transition_services> rules(
      hero_transitions, {[](enhanced_state*, uint32_t* exit) {
                           *exit = EXIT_WITH_SWIM;
                           return fires;
                         },
                         nullptr});
  swim_default_state_trans swim;
  swim.evaluate(nullptr);
  fires = false;
  EXPECT_FALSE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{NO_EXIT});
  fires = true;
  EXPECT_TRUE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{EXIT_WITH_SWIM});
}

}  // namespace
