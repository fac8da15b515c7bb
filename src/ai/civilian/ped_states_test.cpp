/*
 * Checks the pedestrian states singly, without a running graph. The tests build a scratch ped,
 * call activate, frame_advance and deactivate by hand, and set the core's locomotion_result to
 * choose what the movement wait reports. They then compare the exit code and the wander module's
 * flags with what the state should leave behind. A last test asks the state factory for each class
 * by name.
 */
#include "ai/civilian/ped_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/civilian/wander/wander_test_support.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using namespace wander_flag;

using wander_test::g_hero_handle;
using wander_test::ped;

class PedStates : public wander_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    // The factory test binds nothing itself and relies on this call.
    bind_ai_state_classes();
  }
};

// What the wander state answers on a frame whose movement wait gives no
// exit, by what the wander module holds.
TEST_F(PedStates, WanderStateExitsInItsOrder) {
  struct row {
    const char* what;
    void (*arrange)(ped&);
    uint32_t code;
  };
  // The rows follow the order of the tests in wander_state::frame_advance, from the hidden ped
  // down to the case where nothing applies.
  const row rows[] = {
      {"hidden", [](ped& p) { p.a.flags &= ~entity_base::flag_visible; }, EXIT_WITH_FAILURE},
      {"watching forced", [](ped& p) { p.wander->set_watching_forced(true); }, EXIT_WITH_WATCH},
      {"watching forced but scared: the wait's code",
       [](ped& p) {
         p.wander->set_watching_forced(true);
         p.fear->scared = 1;
       },
       NO_EXIT},
      {"watching forced and disabled, hero noticed",
       [](ped& p) {
         p.wander->set_watching_forced(true);
         // Disabling closes the forced-watching branch although forcing is on, which lets the
         // frame get as far as HERO_NOTICED.
         p.wander->params().set_int(mash_name_hash("watching_disabled"), 1);
         p.wander->set_bits(HERO_NOTICED);
       },
       EXIT_WITH_BACKUP},
      {"manual animation asked for", [](ped& p) { p.wander->set_manual_cat(string_hash("Wave")); }, EXIT_WITH_MANUAL},
      {"nothing", [](ped&) {}, NO_EXIT},
  };
  // Each row gets a new ped and state, so no flag carries over to the next.
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ped p;
    wander_state s;
    s.activate(&p.machine, nullptr, nullptr, 0);
    EXPECT_TRUE(p.wander->has(IN_WANDER_STATE));
    // With the wait silent, the code can only come from what arrange sets. Both come after
    // activate, so that entering the state cannot disturb them.
    p.a.core->locomotion_result = NO_EXIT;
    r.arrange(p);
    EXPECT_EQ(s.frame_advance(0.1f), r.code);
    s.deactivate(nullptr);
    EXPECT_FALSE(p.wander->has(IN_WANDER_STATE));
  }
}

// Entering the wander state ends whatever victim state the civilian held.
TEST_F(PedStates, WanderingEndsTheCiviliansVictimState) {
  ped p;
  // wander_state::activate looks this module up by its number, 17, and calls set_wandering on it.
  auto* civilian = static_cast<ai_civilian_inode*>(p.a.core->add_inode(new ai_civilian_inode()));
  // Both fields get values other than the expected ones, so the checks below can see activation
  // reset them.
  civilian->victim_state = CIV_HARASSED;
  civilian->aggressor = 12;
  wander_state s;
  s.activate(&p.machine, nullptr, nullptr, 0);
  EXPECT_EQ(civilian->victim_state, CIV_WANDERING);
  EXPECT_EQ(civilian->aggressor, 0u);
  s.deactivate(nullptr);
}

TEST_F(PedStates, ADamagedWanderingPedReacquiresOnTheNextQuietFrame) {
  ped p;
  wander_state s;
  s.activate(&p.machine, nullptr, nullptr, 0);
  p.a.core->locomotion_result = NO_EXIT;
  // The cleared bits and the manual category compete in the same frame, which shows which one is
  // served first.
  p.wander->clear_bits(UNDAMAGED | REACQUIRE);
  p.wander->set_manual_cat(string_hash("Wave"));
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "the damage comes first, the manual waits";
  EXPECT_TRUE(p.wander->has(UNDAMAGED | REACQUIRE));
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_MANUAL);

  // A failed walk stops the ped's time and fails.
  p.a.core->locomotion_result = EXIT_WITH_FAILURE;
  // The category is still "Wave", but it is read only when the wait gives NO_EXIT, so the failure
  // comes through.
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_FAILURE);
  EXPECT_FALSE(p.wander->has(TIME_RUNNING));
  s.deactivate(nullptr);
}

TEST_F(PedStates, TheWatchStateStaysOnAFailedWaitAndLeavesForAThreat) {
  ped p;
  ped_watch_state s;
  s.activate(&p.machine, nullptr, nullptr, 0);
  EXPECT_FALSE(p.wander->has(TIME_RUNNING)) << "the ped stops";
  // Gives the ped something to watch. Without it, and with no hero near, the first check would end
  // in success.
  spectacle_add_point_of_interest(0, 0, 0, spectacle_cheer, 5.0f, 1.0f, 0, 0.0f);
  p.a.core->locomotion_result = EXIT_WITH_FAILURE;
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "2 becomes 106";
  EXPECT_FLOAT_EQ(s.check_timer, 0.25f);
  // The timer goes from 0.25 to 0.15, so this frame is no check and the wait is not advanced.
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "between checks nothing is looked at";
  p.a.core->locomotion_result = EXIT_WITH_WATCH;
  // 0.15 less 0.2 is below zero, so this frame checks again and the timer restarts from 0.25.
  EXPECT_EQ(s.frame_advance(0.2f), NO_EXIT) << "35 becomes 106";
  EXPECT_FLOAT_EQ(s.check_timer, 0.25f) << "that was a check";
  p.a.core->locomotion_result = EXIT_WITH_FAILURE;
  spectacle_add_point_of_interest(0, 0, 0, spectacle_violence, 5.0f, 1.0f, 0, 0.0f);
  // 0.25 less 0.25 is exactly zero, which already counts as due, so the violence added above is
  // found on this frame.
  EXPECT_EQ(s.frame_advance(0.25f), EXIT_WITH_FLEE) << "the next check";
  s.deactivate(nullptr);
  EXPECT_GE(p.wander->speed, 0.55f) << "leaves at a walk";
}

TEST_F(PedStates, BackupGivesWayToAPendingReaction) {
  // The second ped plays the hero, found through the handle set below.
  ped p, hero("hero");
  g_hero_handle = hero.a.handle;
  backup_state s;
  s.activate(&p.machine, nullptr, nullptr, 0);
  p.wander->set_bits(HERO_NOTICED);
  // One unit away is inside the 4.5 at which the ped stops backing off.
  hero.a.set_abs_position(vector3d(1, 0, 0));
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT) << "hero close";
  p.wander->set_reaction(2);
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_DODGE_CAR) << "even with the hero close";
  // The reaction has to be taken first, since while pending it would override the code expected
  // from the distance.
  p.wander->take_reaction();
  hero.a.set_abs_position(vector3d(5, 0, 0));
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_WATCH) << "4.5 away in the red suit: watch";
  EXPECT_FALSE(p.wander->has(HERO_NOTICED));
  EXPECT_EQ(p.wander->get_watch_destination().x, 5.0f);
  s.deactivate(nullptr);
}

TEST_F(PedStates, ADodgeConsumesTheReactionAndRestoresLookingAtThings) {
  // Both values are tried because deactivate must put back the earlier setting, not simply switch
  // looking on.
  for (bool allowed : {true, false}) {
    ped p;
    p.wander->set_bits_to(LOOK_AT_ALLOWED, allowed);
    p.wander->set_reaction(11);
    dodge_car_state s;
    s.activate(&p.machine, nullptr, nullptr, 0);
    // The pending bit is gone because activate took the reaction, and looking is held off until
    // deactivate.
    EXPECT_FALSE(p.wander->has(REACTION_PENDING | LOOK_AT_ALLOWED));
    EXPECT_TRUE(p.wander->has(SKIP_STEP));
    string_hash anim;
    s.get_als_category(&anim);
    EXPECT_EQ(anim.value, string_hash("Dodge_Big_Back").value);
    s.deactivate(nullptr);
    EXPECT_EQ(p.wander->has(LOOK_AT_ALLOWED), allowed);
  }
}

TEST_F(PedStates, TheManualStatePlaysAndEmptiesItsCategory) {
  ped p;
  // Set before activate, which is where manual_state copies the category.
  p.wander->set_manual_cat(string_hash("Wave"));
  manual_state s;
  s.activate(&p.machine, nullptr, nullptr, 0);
  string_hash anim;
  s.get_als_category(&anim);
  EXPECT_EQ(anim.value, string_hash("Wave").value);
  EXPECT_TRUE(p.wander->has(SKIP_STEP));
  s.deactivate(nullptr);
  EXPECT_EQ(p.wander->get_manual_cat().value, 0u);
}

TEST_F(PedStates, AFallIsAnnouncedAndADeathReacquires) {
  ped p;
  int falling = 0, fell = 0;
  // The counter's address travels as the callback's uint32_t argument, so this compiles only where
  // pointers are 32 bits wide.
  const event_callback_function count = [](event*, uint32_t, uint32_t d) { ++*reinterpret_cast<int*>(d); };
  p.a.add_callback(string_hash("FALLING").value, count, reinterpret_cast<uint32_t>(&falling), false);
  p.a.add_callback(string_hash("FELL").value, count, reinterpret_cast<uint32_t>(&fell), false);
  {
    ped_fall_state s;
    s.activate(&p.machine, nullptr, nullptr, 0);
    EXPECT_EQ(falling, 1);
    EXPECT_EQ(fell, 0);
    s.deactivate(nullptr);
    EXPECT_EQ(fell, 1);
  }
  // Cleared first, so the bit seen below can only come from the death state's activation.
  p.wander->clear_bits(REACQUIRE);
  ped_death_state d;
  d.activate(&p.machine, nullptr, nullptr, 0);
  EXPECT_TRUE(p.wander->has(REACQUIRE));
  d.deactivate(nullptr);
}

TEST_F(PedStates, TheFactoryMakesThePedStates) {
  // The same eight classes that bind_ped_state_classes registers; one left out there would come
  // back null here.
  for (const char* name : {"wander_state", "ped_watch_state", "ped_fleeing_state", "backup_state", "dodge_car_state",
                           "manual_state", "ped_death_state", "ped_fall_state"}) {
    std::unique_ptr<enhanced_state> made(create_state_from_hash(string_hash(name).value));
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->get_class_hash(), string_hash(name).value);
  }
}

}  // namespace
