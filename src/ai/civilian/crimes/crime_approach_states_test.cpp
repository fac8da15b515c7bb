/*
 * Runs the find, go-to and victim-wait states of the four crimes and checks their exit codes, the
 * victim's record and the aggressor's target and mode. A table of kits pairs each crime's settings
 * with makers for its states; the parameterised tests run once per kit, while the victim-wait test
 * loops over the same table itself. No graph picks the states here: a test calls activate,
 * frame_advance and deactivate by hand, and between those calls plays the world by stepping the
 * search, moving the victim or writing the walk's result. Many expectations are worked out from
 * the crime's own flags, so changing a flag changes what is expected as well.
 */
#include "ai/civilian/crimes/crime_approach_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "ai/civilian/crimes/crime_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/core_ai_resource.h"
#include "anim/als/als_variable_names.h"

namespace {

using crime_test::aggressor;
using crime_test::goal_of;
using crime_test::next_state;
using crime_test::victim;

// One crime's members, made fresh for every activation.
struct crime_kit {
  const char* name;
  // Only the address is kept, so the table does not depend on whether the crime objects, defined
  // in another source file, are initialised before it.
  const crime_approach* crime;
  std::unique_ptr<enhanced_state> (*find)();
  std::unique_ptr<enhanced_state> (*go_to)();
  std::unique_ptr<enhanced_state> (*wait)();  // null: the beat-up's victim state is the beat-up's own
  // Written out as text, apart from the hashes in the crime's settings: a node built from this
  // name counts as the follower only if both spell the same class.
  const char* go_to_class;
  const char* hold_class;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside crime_kit; a
// failing parameter then prints as its name and not as raw bytes.
void PrintTo(const crime_kit& k, std::ostream* os) { *os << k.name; }

// Gives every state class the same plain function signature, so that one table column can hold
// makers for different classes.
template <class S>
std::unique_ptr<enhanced_state> make() {
  return std::make_unique<S>();
}

const crime_kit kits[] = {
    {"hostage", &hostage_approach, make<find_hostage_state>, make<go_to_hostage_state>,
     make<wait_for_hostage_taker_state>, "go_to_hostage_state", "hold_hostage_state"},
    {"harassment", &harassment_approach, make<find_harassment_victim_state>, make<go_to_harassment_victim_state>,
     make<wait_for_harasser_state>, "go_to_harassment_victim_state", "harass_victim_state"},
    {"beat_up", &beat_up_approach, make<find_civ_for_beat_up_state>, make<civ_beat_up_goto_state>, nullptr,
     "civ_beat_up_goto_state", "civ_beat_up_state"},
    {"abduction", &abduction_approach, make<find_abductee_state>, make<go_to_abductee_state>,
     make<wait_for_abductor_state>, "go_to_abductee_state", "hold_abductee_state"},
};

class CrimeApproach : public crime_test::fixture, public ::testing::WithParamInterface<crime_kit> {
 protected:
  const crime_kit& kit() const { return GetParam(); }
  const crime_approach& crime() const { return *GetParam().crime; }
};

// Steps the aggressor's search until it ends.
void run_search(aggressor& g) {
  // The cap of 1000 steps, 100 seconds of search time, makes a search that never ends show up as a
  // failed expectation and not as a hang. With no scan running the loop ends at once.
  for (int i = 0; i < 1000 && g.module->is_scanning(); ++i) g.module->scan_step(0.1f, false);
}

// The find state's script: what stands around when it starts, then its
// first frame (the search still running when there was one to start) and
// its frame once the search has ended.
TEST_P(CrimeApproach, TheFindStateEndsWithTheSearch) {
  enum setup { free_civilian, nobody_in_range, other_crime_searching, beaten_by_self, anothers_victim };
  struct row {
    const char* what;
    setup before;
    // The codes of the frame before any search step and of the frame after run_search.
    uint32_t first, after_search;
  };
  const bool shortcut = crime().takes_beaten;
  const row rows[] = {
      {"a free civilian in range", free_civilian, NO_EXIT, EXIT_WITH_SUCCESS},
      {"nobody in range", nobody_in_range, NO_EXIT, EXIT_WITH_FAILURE},
      {"another crime's search runs", other_crime_searching, EXIT_WITH_FAILURE, EXIT_WITH_FAILURE},
      // The beaten victim counts as found at once, except for the beat-up.
      {"a victim this aggressor beats up", beaten_by_self, shortcut ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{EXIT_WITH_FAILURE},
       shortcut ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{EXIT_WITH_FAILURE}},
      {"another aggressor's victim", anothers_victim, NO_EXIT, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    aggressor g, other("other");
    victim c;
    c.at(vector3d(0.0f, 0.0f, r.before == nobody_in_range ? 40.0f : 4.0f));
    // Must differ from the crime under test: the hostage kit gets abduction, the other three get
    // hostage.
    const int32_t other_mode = crime().mode == AGGRESSION_HOSTAGE ? AGGRESSION_ABDUCTION : AGGRESSION_HOSTAGE;
    if (r.before == other_crime_searching) {
      ASSERT_TRUE(g.module->claim_victim_search(other_mode, 2));
    }
    // The mode is the beat-up's, not the tested crime's. For the three crimes that take a beaten
    // victim, success therefore also shows that the beaten test comes before the mode test. For
    // the beat-up the mode matches, and the victim is turned down because it is already beaten.
    if (r.before == beaten_by_self) {
      g.module->set_target(target_hit_info(c.a.handle));
      g.module->mode = AGGRESSION_BEAT_UP;
      g.module->mark_victim_beat_up_approached();
      g.module->mark_victim_beaten();
    }
    // The record is written directly, as if the other aggressor had approached first. The victim
    // stands 4 units away, in range, so the failure comes from its being taken and not from
    // distance.
    if (r.before == anothers_victim) {
      c.module->victim_state = CIV_HOSTAGE_APPROACHED;
      c.module->aggressor = other.a.handle;
    }
    std::unique_ptr<enhanced_state> s = kit().find();
    s->activate(&g.machine, nullptr, nullptr, 0);
    // The two remaining rows start no search in this crime's mode: one finds the module busy with
    // another crime, the other already has a target.
    if (r.before == free_civilian || r.before == nobody_in_range || r.before == anothers_victim) {
      EXPECT_TRUE(g.module->is_searching_in(crime().mode));
    }
    EXPECT_EQ(s->frame_advance(0.1f), r.first);
    run_search(g);
    EXPECT_EQ(s->frame_advance(0.1f), r.after_search);
    if (r.after_search == EXIT_WITH_SUCCESS) {
      EXPECT_EQ(g.module->get_target_entity(), &c.a);
    }
    g.module->stop_scan();
  }
}

// Leaving the find state keeps the found victim only for the go-to state.
TEST_P(CrimeApproach, TheFindStateKeepsItsVictimOnlyForTheGoTo) {
  for (const char* next : {kit().go_to_class, "biped_idle_state"}) {
    SCOPED_TRACE(next);
    aggressor g;
    victim c;
    c.at(vector3d(0.0f, 0.0f, 4.0f));
    std::unique_ptr<enhanced_state> s = kit().find();
    s->activate(&g.machine, nullptr, nullptr, 0);
    run_search(g);
    // Without a found victim the idle case below would pass for nothing, since the target would be
    // null anyway.
    ASSERT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
    next_state n(next);
    s->deactivate(&n.node);
    // Compares pointers, not text. That works because the loop copies the very pointer held in the
    // kit.
    const bool kept = next == kit().go_to_class;
    EXPECT_EQ(g.module->get_target_entity(), kept ? &c.a : nullptr);
    EXPECT_EQ(g.module->mode, kept ? crime().mode : AGGRESSION_NONE);
  }
}

// The go-to state's script: the victim as it is found, then the walk's
// frames (the victim moving on, then the arrival), or the victim let go
// on the way.
TEST_P(CrimeApproach, TheGoToStateWalksToItsVictimWhileItStaysApproached) {
  enum setup { free_victim, beaten_by_self, anothers_victim, released_on_the_way };
  struct row {
    const char* what;
    setup before;
    bool approached;  // the victim is marked and walked to
    uint32_t walking, arrived;
  };
  const bool shortcut = crime().takes_beaten;
  const row rows[] = {
      {"a free victim", free_victim, true, NO_EXIT, EXIT_WITH_SUCCESS},
      {"a victim this aggressor beats up", beaten_by_self, shortcut, shortcut ? uint32_t{NO_EXIT} : uint32_t{EXIT_WITH_FAILURE},
       shortcut ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{EXIT_WITH_FAILURE}},
      {"another aggressor's victim", anothers_victim, false, EXIT_WITH_FAILURE, EXIT_WITH_FAILURE},
      {"released on the way", released_on_the_way, true, EXIT_WITH_FAILURE, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    aggressor g, other("other");
    victim c;
    c.at(vector3d(0.0f, 0.0f, 6.0f));
    // Sets up by hand what a successful find state leaves behind: a target, and the crime's mode.
    g.module->set_target(target_hit_info(c.a.handle));
    g.module->mode = crime().mode;
    if (r.before == beaten_by_self) {
      g.module->mark_victim_beat_up_approached();
      g.module->mark_victim_beaten();
    }
    if (r.before == anothers_victim) {
      c.module->victim_state = CIV_HOSTAGE_APPROACHED;
      c.module->aggressor = other.a.handle;
    }
    // An approach that is turned down must leave the record exactly as it was.
    const int32_t before = c.module->victim_state;
    std::unique_ptr<enhanced_state> s = kit().go_to();
    s->activate(&g.machine, nullptr, nullptr, 0);
    EXPECT_EQ(c.module->victim_state, r.approached ? crime().approached : before);
    // A beaten victim belongs to this aggressor even when the beat-up refuses to approach it
    // again; only the row with the other aggressor expects the other handle.
    EXPECT_EQ(c.module->aggressor, r.approached || r.before == beaten_by_self ? g.a.handle : other.a.handle);
    if (r.approached) {
      EXPECT_EQ(g.a.core->locomotion_result, uint32_t{NO_EXIT}) << "the walk runs";
      EXPECT_FLOAT_EQ(goal_of(g.layer).z, 6.0f);
      EXPECT_FLOAT_EQ(g.layer->get_goto_speed(), 2.0f);
    } else {
      EXPECT_NE(g.a.core->locomotion_result, uint32_t{NO_EXIT}) << "stopped";
    }
    // The release comes after activation, so the walk is already running when the next frame finds
    // the victim no longer approached, stops the actor and fails.
    if (r.before == released_on_the_way) c.module->release();
    // Only x changes, from 0 to 3, so a goal with x at 3 can come only from the frame sending the
    // walk on again.
    c.at(vector3d(3.0f, 0.0f, 6.0f));
    EXPECT_EQ(s->frame_advance(0.1f), r.walking);
    if (r.walking == NO_EXIT) {
      EXPECT_FLOAT_EQ(goal_of(g.layer).x, 3.0f) << "a moving victim is followed";
      // Stands in for the arrival: the next frame passes this result through, as the victim is
      // still approached.
      g.a.core->locomotion_result = EXIT_WITH_SUCCESS;
    } else {
      EXPECT_NE(g.a.core->locomotion_result, uint32_t{NO_EXIT}) << "no walk runs";
    }
    EXPECT_EQ(s->frame_advance(0.1f), r.arrived);
  }
}

// Leaving the go-to state for its crime's hold keeps the victim approached;
// for anything else the victim is freed, scared unless it was a beat-up.
TEST_P(CrimeApproach, TheGoToStateHandsItsVictimOnlyToTheHold) {
  for (const char* next : {kit().hold_class, "biped_idle_state"}) {
    SCOPED_TRACE(next);
    aggressor g;
    victim c;
    g.module->set_target(target_hit_info(c.a.handle));
    g.module->mode = crime().mode;
    std::unique_ptr<enhanced_state> s = kit().go_to();
    // Activation marks the victim approached, so leaving at once, with no frame between, is enough
    // to test the hand-over.
    s->activate(&g.machine, nullptr, nullptr, 0);
    next_state n(next);
    s->deactivate(&n.node);
    const bool kept = next == kit().hold_class;
    EXPECT_EQ(c.module->victim_state, kept ? crime().approached : CIV_FREE);
    EXPECT_EQ(g.module->get_target_entity(), kept ? &c.a : nullptr);
    EXPECT_EQ(c.scared_by(g.a), !kept && crime().scares_on_leave);
  }
}

// Four kits times four tests gives sixteen cases. The kit's name ends each case's name, so it must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Crimes, CrimeApproach, ::testing::ValuesIn(kits),
                         [](const ::testing::TestParamInfo<crime_kit>& i) { return std::string(i.param.name); });

// The victim waits, facing the way its crime wants, until the record moves
// on (the hold) or goes back to free (the approach given up); meanwhile a
// background actor runs full frames.
class CrimeVictimWait : public crime_test::fixture {};

// (The beat-up victim's state is the beat-up's own.)
TEST_F(CrimeVictimWait, TheVictimWaitsFacingItsAggressorOrAwayUntilTheRecordMovesOn) {
  for (const crime_kit& k : kits) {
    if (k.wait == nullptr) continue;
    const crime_approach& crime = *k.crime;
    // The wait ends on any record other than the approached one, so one value past it serves as
    // the hold's move. The cast gives both list entries the same type, which the braced list
    // needs.
    for (int32_t moved_to : {crime.approached + 1, int32_t{CIV_FREE}}) {
    SCOPED_TRACE(std::string(k.name) + " then " + std::to_string(moved_to));
    aggressor g;
    victim c;
    crime_test::give_layer(c);
    core_ai_resource background{};
    background.light = 1;
    c.a.core->resource = &background;
    g.at(vector3d(0.0f, 0.0f, 5.0f));
    g.module->set_target(target_hit_info(c.a.handle));
    (g.module->*crime.mark_approached)();

    std::unique_ptr<enhanced_state> s = k.wait();
    s->activate(&c.machine, nullptr, nullptr, 0);
    EXPECT_NE(c.a.core->flags & ai_core_flags::light_exempt, 0u) << "full frames while it waits";
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
    // Calling back() on an empty list is undefined, so the test must stop here if no facing was
    // written.
    ASSERT_FALSE(c.anim.base.vector_writes.empty());
    const auto& facing = c.anim.base.vector_writes.back();
    EXPECT_EQ(facing.first, uint32_t{als_var::DESIRED_FORWARD_VECTOR});
    // The aggressor is at z = 5, so facing it gives a forward z of 1 and turning away gives -1. Of
    // the three crimes with a wait state only harassment faces the aggressor.
    EXPECT_FLOAT_EQ(facing.second.z, crime.faces_aggressor ? 1.0f : -1.0f);

    // Held to the end of the pass, so frame_advance takes the same lock again on this thread,
    // which works because it is recursive. Declared after the victim, the guard is destroyed
    // first, while the lock still exists.
    recursive_lock_guard hold(&c.module->lock);
    c.module->victim_state = moved_to;
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
    s->deactivate(nullptr);
    EXPECT_EQ(c.a.core->flags & ai_core_flags::light_exempt, 0u);
    c.a.core->locomotion_layer = nullptr;
    // The resource is a local declared after the victim and so destroyed before it; clearing the
    // pointer keeps the core from outliving what it points to.
    c.a.core->resource = nullptr;
    }
  }
}

// Each family names the modules it needs; a launcher adds the aggressor
// module to the launching state's list.
TEST(CrimeApproachModules, EachMemberNamesTheModulesItNeeds) {
  const uint32_t aggressor_module = mash_name_hash("ai_civilian_agressor_inode");
  const uint32_t civilian_module = mash_name_hash("ai_civilian_inode");
  const uint32_t anim_module = mash_name_hash("als_inode");
  // Takes a temporary of any state class through its base and returns a copy of the list, so
  // nothing refers to the state once it is gone.
  auto list_of = [](enhanced_state&& s) {
    std::vector<uint32_t> l;
    s.collect_required_inodes(l);
    return l;
  };
  auto has = [](const std::vector<uint32_t>& l, uint32_t x) { return std::find(l.begin(), l.end(), x) != l.end(); };
  const std::vector<uint32_t> find = list_of(find_abductee_state());
  EXPECT_TRUE(has(find, aggressor_module) && has(find, anim_module));
  // Compares the whole list: the go-to state's base must add no module of its own, and the
  // aggressor module must appear exactly once.
  EXPECT_EQ(list_of(go_to_harassment_victim_state()), std::vector<uint32_t>{aggressor_module});
  const std::vector<uint32_t> wait = list_of(wait_for_hostage_taker_state());
  // The wait runs on the victim, which needs the civilian module and must not ask for an
  // aggressor's.
  EXPECT_TRUE(has(wait, civilian_module) && !has(wait, aggressor_module));
  EXPECT_TRUE(has(list_of(take_hostage_state()), aggressor_module));
  EXPECT_TRUE(has(list_of(harassment_state()), aggressor_module));
  EXPECT_TRUE(has(list_of(abduction_state()), aggressor_module));
}

}  // namespace
