/*
 * Runs the default transitions on their own, with a null state and no state machine around them.
 * One test creates classes from their name hashes and checks what loading does to the result byte.
 * Two more drive the hero transitions through the shared hero_transitions table, first empty and
 * then with a rule installed. The last binds a stub player interface by hand and flips its flags,
 * reading condition, then the exit code, then the effect of detach on the request.
 */
#include "ai/core/default_state_transitions.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/names/state_exit_code.h"
#include "interfaces/player/player_interface.h"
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
    // The factory hands over ownership, so the pointer deletes each transition at the end of its
    // pass. A null result ends the whole test, and the names after it are not tried.
    std::unique_ptr<default_state_transition> t(create_state_transition_from_hash(mash_name_hash(name)));
    ASSERT_NE(t, nullptr);
    // Set beforehand so that the zero below can only come from post_unmash, not from the
    // constructor.
    t->enabled = 1;
    t->post_unmash();
    EXPECT_EQ(t->enabled, 0);
  }
}

// Without the hero's rules installed the two hero transitions never fire,
// and the swim transition's code stays none.
TEST(DefaultStateTransitions, HeroTransitionsStayQuietWithoutTheHero) {
  swim_default_state_trans swim;
  // evaluate succeeds without any rule: the transition is kept, and only condition depends on the
  // table.
  EXPECT_TRUE(swim.evaluate(nullptr));
  EXPECT_FALSE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{NO_EXIT});
  car_combat_default_state_trans car;
  EXPECT_TRUE(car.evaluate(nullptr));
  EXPECT_FALSE(car.condition(nullptr, 0.1f));
  // This code is fixed and can be read although condition has just failed; the swim transition
  // instead answers from its stored pending code.
  EXPECT_EQ(car.get_exit_code(nullptr), uint32_t{EXIT_WITH_CAR_COMBAT});
}

// An installed swim rule's code is the transition's only while it fires.
TEST(DefaultStateTransitions, SwimTransitionKeepsTheRulesCodeOnlyWhenItFires) {
  // Static because the table holds plain function pointers, and only a lambda without captures
  // converts to one.
  static bool fires = false;
  // The entries follow the order of the struct's members: the swim rule, then the car combat rule,
  // which stays null as no car combat transition is used here.
  scoped_install<hero_transition_services> rules(
      hero_transitions, {[](enhanced_state*, uint32_t* exit) {
                           *exit = EXIT_WITH_SWIM;
                           // The code is written before this answer even when the answer is false,
                           // so the first half below proves that condition drops the code of a
                           // rule that did not fire.
                           return fires;
                         },
                         nullptr});
  swim_default_state_trans swim;
  swim.evaluate(nullptr);
  fires = false;
  EXPECT_FALSE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{NO_EXIT});
  // The same object is asked again without a new evaluate, so the code must be refreshed by
  // condition itself.
  fires = true;
  EXPECT_TRUE(swim.condition(nullptr, 0.1f));
  EXPECT_EQ(swim.get_exit_code(nullptr), uint32_t{EXIT_WITH_SWIM});
}

}  // namespace

namespace {

// A player interface with its three challenge requests as plain flags.
class requesting_player : public player_interface {
 public:
  bool strength = false, named = false, trigger = false, sling = false, forced = false, agility = false;
  int strength_cleared = 0, agility_cleared = 0;
  bool is_strength_test_active() const override { return strength; }
  bool is_strength_test_named() const override { return named; }
  bool is_strength_test_flag() const override { return trigger; }
  // Drops only the pending request; named and trigger keep their values, which the end of the test
  // relies on.
  void* clear_strength_test() override {
    strength = false;
    ++strength_cleared;
    return nullptr;
  }
  bool is_slingshot_test_active() const override { return sling; }
  bool is_slingshot_test_forced() const override { return forced; }
  bool is_agility_test_active() const override { return agility; }
  void* clear_agility_test() override {
    agility = false;
    ++agility_cleared;
    return nullptr;
  }
};

TEST(DefaultStateTransitions, ChallengeRequestsFireTheirTransitionsByTheirRules) {
  requesting_player pi;
  strength_test_default_state_trans strength;
  slingshot_point_default_state_trans sling;
  agility_test_default_state_trans agility;
  // Stands in for evaluate, which would look the interface up through the state's actor.
  strength.binding = sling.binding = agility.binding = &pi;
  // The rows pin down the rule active and (named or trigger): 1,0,0 stays quiet while 1,0,1 fires.
  // The first row shows that the two qualifiers count for nothing without a pending request.
  const struct {
    bool active, named, trigger, fires;
  } strength_rows[] = {
      {false, true, true, false},  // nothing pending
      {true, false, false, false},  // an opponent only: the standing and crawl states take it
      {true, true, false, true},
      {true, false, true, true},
  };
  for (const auto& r : strength_rows) {
    pi.strength = r.active;
    pi.named = r.named;
    pi.trigger = r.trigger;
    // The three inputs are streamed so that a failure tells which row it came from.
    EXPECT_EQ(strength.condition(nullptr, 0.1f), r.fires) << r.active << r.named << r.trigger;
  }
  EXPECT_EQ(strength.get_exit_code(nullptr), uint32_t{EXIT_WITH_STRENGTH_TEST});
  // The last row left the request active, so detach has something to clear.
  strength.detach(nullptr);
  EXPECT_FALSE(pi.strength);

  pi.sling = true;
  EXPECT_FALSE(sling.condition(nullptr, 0.1f)) << "only a forced request";
  pi.forced = true;
  EXPECT_TRUE(sling.condition(nullptr, 0.1f));
  sling.detach(nullptr);
  EXPECT_TRUE(pi.sling) << "the slingshot's request outlives the state";

  // Unlike the other two, the agility test needs no qualifier: the active flag alone decides.
  EXPECT_FALSE(agility.condition(nullptr, 0.1f));
  pi.agility = true;
  EXPECT_TRUE(agility.condition(nullptr, 0.1f));
  EXPECT_EQ(agility.get_exit_code(nullptr), uint32_t{EXIT_WITH_AGILITY_TEST});
  agility.detach(nullptr);
  // The count shows that the request was cleared through the interface, and exactly once.
  EXPECT_EQ(pi.agility_cleared, 1);

  // Without a player interface bound nothing fires or is cleared.
  strength.binding = agility.binding = nullptr;
  // Trigger is still true from the last row, so the strength transition would fire if it were
  // bound; only the null binding explains the false below.
  pi.strength = pi.agility = true;
  EXPECT_FALSE(strength.condition(nullptr, 0.1f));
  EXPECT_FALSE(agility.condition(nullptr, 0.1f));
  strength.detach(nullptr);
  EXPECT_TRUE(pi.strength);
}

}  // namespace
