// The combat-target module: the grapple lock (taken, refused, dropped,
// validated against the holder's AI), the desired target through the
// virtual set_target, the hostile list and threat capacity, the engagement
// list (capacity ordering, the 160-slot bound, a lock of its own), the
// candidate order and the world list with its cursor; the hero's threat
// frame (levels, events, the lose, forget and sticky timers, forced and
// desired targets, true neutrals, automatic scans) and the attackers.

#include "ai/behaviours/target_search/combat_target_inode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "ai/teams/ai_team_relations.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

// Parameters, AI flags and events are looked up by the hash of their name, so a misspelt string
// here still compiles and simply names another key. A read then gives the default and a write goes
// where nothing looks.
uint32_t h(const char* name) { return compute_string_hash(name); }

// Reads the flag on the engager's own actor, where the ordering of the target's list leaves its
// verdict. An actor without a flag set reads as false, so a false alone does not tell "waiting"
// from "has no flags"; engagers whose flag matters are therefore made with a basic module.
bool engage_flag_of(combat_target_inode* node) {
  ai_flag_set* flags = ai_core_basic_flags(node->get_owner());
  return flags != nullptr && flags->get(ai_flag_dictionary::instance()->find(h("engage_flag"), true));
}

// Holds the actors of one test. The raw module pointers that add() returns live only as long as
// their actor does, and remove_last() takes the newest actor away, so the order of the add() calls
// matters in the tests that use it.
class CombatTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table is process-wide, so it is started afresh before the first actor of a test
    // takes a handle.
    entity_handle_table_init();
    install_actor_ai_services();
  }
  void TearDown() override {
    // The actors go while the table that holds their handles is still theirs; resetting the table
    // first would have them leave a table that no longer knows them.
    actors.clear();
    entity_handle_table_init();
  }
  // A live actor of the team with a combat-target module and, unless told
  // otherwise, a basic module (behaviour targets and AI flags).
  combat_target_inode* add(uint32_t team, const vector3d& at = vector3d(0, 0, 0), bool basic = true) {
    fake_actor* a = actors.add(at);
    a->core->alive = 1;
    // The team must be in place before the combat-target module is added: the module looks at it
    // when it gets its owner, and only for team 0 makes an engagement list. Set afterwards, a hero
    // would stay without one.
    a->core->team = team;
    if (basic) a->core->add_inode(new ai_basic_inode());
    // The core takes the module over and hands back a base pointer; the downcast holds because the
    // object was made as this very type in the same expression.
    return static_cast<combat_target_inode*>(a->core->add_inode(new combat_target_inode()));
  }
  // Only for modules that sit on an actor of the fixture. A module made on its own has no actor,
  // and the null this gives must not be followed.
  static fake_actor* actor_of(combat_target_inode* node) { return static_cast<fake_actor*>(node->get_actor()); }
  static ai_basic_inode* basic_of(combat_target_inode* node) { return ai_get_basic_inode(node->get_owner()); }

  fake_actor_list actors;
};

// ---- grapple lock ----

TEST_F(CombatTarget, TheGrappleLockIsTakenByOneAttackerAndDroppedOnlyByIt) {
  combat_target_inode* victim = add(3);
  const uint32_t a = actor_of(add(1))->handle;
  const uint32_t b = actor_of(add(1))->handle;
  // The steps share one victim and build on each other: each row starts from the holder the row
  // before it left. Reordering them changes what they show; "the holder lets go", for example,
  // needs a still to be holding.
  struct step {
    const char* what;
    uint32_t attacker;
    bool lock;
    uint32_t holder;
  } steps[] = {
      {"a free actor is taken", a, true, a},
      {"a second attacker is refused", b, true, a},
      {"the holder taking it again changes nothing", a, true, a},
      {"a non-holder letting go changes nothing", b, false, a},
      {"the holder lets go", a, false, 0},
      {"letting go of a free actor changes nothing", a, false, 0},
      {"the other may take it now", b, true, b},
  };
  for (const step& s : steps) {
    victim->set_grapple_lock(s.attacker, s.lock);
    EXPECT_EQ(victim->get_grapple_holder(), s.holder) << s.what;
    // What the candidate tests read through the search base.
    EXPECT_EQ(static_cast<target_search_inode*>(victim)->grapple_holder_handle(), s.holder) << s.what;
  }
}

TEST_F(CombatTarget, AHolderThatIsGoneNoLongerBlocksTheGrappleLock) {
  combat_target_inode* victim = add(3);
  const uint32_t newcomer = actor_of(add(1))->handle;
  // Has to be the newest actor, because remove_last() below takes that one. Created before the
  // newcomer, it would stay and the newcomer would go.
  const uint32_t gone = actor_of(add(1))->handle;
  victim->set_grapple_lock(gone, true);
  actors.remove_last();
  // No frame runs in between, so nothing has validated the holder yet: set_grapple_lock itself
  // must notice that the stored handle no longer leads to an actor and treat the victim as free.
  victim->set_grapple_lock(newcomer, true);
  EXPECT_EQ(victim->get_grapple_holder(), newcomer);
}

TEST_F(CombatTarget, TheGrappleHolderKeepsItsHoldWhileItsBehaviourTargetsTheHeldActor) {
  // The first slot in the order 2, 13, 11 that holds an actor decides alone. In the second row
  // slots 13 and 11 both name the victim, yet the hold is lost because slot 2 names somebody else.
  enum class aim { none, victim, other };
  struct row {
    const char* what;
    aim slot2, slot13, slot11;
    bool dead;
    bool keeps;
  } rows[] = {
      {"slot 2 names the victim", aim::victim, aim::none, aim::none, false, true},
      {"slot 2 names another actor", aim::other, aim::victim, aim::victim, false, false},
      {"slot 2 empty, slot 13 names the victim", aim::none, aim::victim, aim::other, false, true},
      {"slots 2 and 13 empty, slot 11 names the victim", aim::none, aim::none, aim::victim, false, true},
      {"no slot names anybody", aim::none, aim::none, aim::none, false, false},
      {"a dead holder", aim::victim, aim::none, aim::none, true, false},
  };
  for (const row& r : rows) {
    // Each row gets three new actors, so no behaviour target set for an earlier row can leak into
    // a later one. The old ones stay until TearDown.
    combat_target_inode* victim = add(3);
    combat_target_inode* holder = add(1, vector3d(1, 0, 0));
    combat_target_inode* other = add(1);
    ai_basic_inode* basic = basic_of(holder);
    ASSERT_NE(basic, nullptr);
    auto place = [&](int32_t slot, aim a) {
      // A slot marked none is not written at all; it counts as empty because the basic module is
      // new.
      if (a != aim::none) basic->set_target_entity(slot, a == aim::victim ? actor_of(victim) : actor_of(other));
    };
    place(2, r.slot2);
    place(13, r.slot13);
    place(11, r.slot11);
    holder->get_owner()->alive = r.dead ? 0 : 1;
    victim->set_grapple_lock(actor_of(holder)->handle, true);
    // The victim is not of the hero's team, which shows that the holder check belongs to the part
    // of the frame that runs for any actor.
    victim->frame_advance(0.016f);
    EXPECT_EQ(victim->get_grapple_holder(), r.keeps ? actor_of(holder)->handle : 0u) << r.what;
  }
}

TEST_F(CombatTarget, AHolderWithoutABasicModuleLosesItsHold) {
  combat_target_inode* victim = add(3);
  // The holder is alive, so the absence of a basic module, and with it of behaviour targets to
  // look at, is the one thing that can cost it the hold.
  combat_target_inode* holder = add(1, vector3d(0, 0, 0), false);
  victim->set_grapple_lock(actor_of(holder)->handle, true);
  victim->validate_grapple_holder();
  EXPECT_EQ(victim->get_grapple_holder(), 0u);
}

// ---- desired target ----

// Counts the calls that reach the module's set_target.
class counting_combat_target : public combat_target_inode {
 public:
  // Counts and then forwards. Without the forward the module would get neither target nor threat
  // level; and since only a virtual call lands here, the count also shows that set_desired_target
  // does not bypass overrides.
  void set_target(const target_hit_info& hit) override {
    ++calls;
    combat_target_inode::set_target(hit);
  }
  int calls = 0;
};

TEST_F(CombatTarget, ADesiredTargetBecomesTheTargetThroughTheVirtualSetTargetOnlyWhenThereIsNone) {
  // Built by hand because add() makes the plain module type and the counting one is needed here.
  fake_actor* me = actors.add(vector3d(0, 0, 0));
  me->core->alive = 1;
  auto* node = static_cast<counting_combat_target*>(me->core->add_inode(new counting_combat_target()));
  combat_target_inode* wanted = add(1, vector3d(4, 0, 2));
  // Added last so that remove_last() further down takes this actor and leaves the wanted one in
  // the world.
  combat_target_inode* later = add(1, vector3d(-3, 0, 0));
  const uint32_t desired = h("desired_target");
  auto desired_param = [&] {
    uint32_t out = 0;
    node->params().get_entity(&out, desired, 0, nullptr);
    return out;
  };

  // With no target yet, one call does both jobs: it stores the parameter and makes the entity the
  // target. No rating took place, so value and score keep their unset marks.
  node->set_desired_target(actor_of(wanted)->handle);
  EXPECT_EQ(node->calls, 1);
  EXPECT_EQ(desired_param(), actor_of(wanted)->handle);
  EXPECT_EQ(node->target.handle, actor_of(wanted)->handle);
  EXPECT_EQ(node->target.value, target_hit_value_unset);
  EXPECT_EQ(node->target.score, target_hit_score_unset);
  EXPECT_EQ(node->get_threat_level(), combat_target_inode::status_seen) << "engaged and seen";
  EXPECT_TRUE(node->has_target());
  EXPECT_EQ(node->get_record()->position.x, 4.0f);
  EXPECT_EQ(node->get_record()->position.z, 2.0f);

  // Now the two part ways: the parameter moves on to the later actor while the target remains the
  // first one.
  node->set_desired_target(actor_of(later)->handle);
  EXPECT_EQ(node->calls, 1) << "a current target stays";
  EXPECT_EQ(desired_param(), actor_of(later)->handle);
  EXPECT_EQ(node->target.handle, actor_of(wanted)->handle);

  // A target that is set but no longer engaged still counts as a current
  // target for the desired one.
  node->target_status = combat_target_inode::status_lost;
  // At level 2 has_target() is false, since it asks for level 3 or more. The count staying at 1
  // shows that the decision goes by the target handle and not by has_target().
  node->set_desired_target(actor_of(wanted)->handle);
  EXPECT_EQ(node->calls, 1);

  // The handle has to be read before the removal, as the module pointer leads nowhere afterwards.
  const uint32_t missing = actor_of(later)->handle;
  actors.remove_last();
  node->set_desired_target(missing);
  EXPECT_EQ(desired_param(), actor_of(wanted)->handle) << "a handle of no entity is not stored";
  node->set_desired_target(0);
  EXPECT_EQ(desired_param(), 0u) << "0 clears the desired target";
  EXPECT_EQ(node->calls, 1);
}

TEST_F(CombatTarget, SettingATargetThatIsGoneLeavesNoThreat) {
  combat_target_inode* node = add(1);
  const uint32_t gone = actor_of(add(1))->handle;
  actors.remove_last();
  // The handle no longer finds an entity, so the level must end at 0 and not at the 4 that a
  // freshly set target gets.
  node->set_target(target_hit_info(gone));
  EXPECT_EQ(node->get_threat_level(), 0u);
  EXPECT_FALSE(node->has_target());
  // The module's own actor serves as a target that certainly exists, so that clear_target has
  // something to clear.
  node->set_target(target_hit_info(actor_of(node)->handle));
  node->clear_target();
  EXPECT_EQ(node->target.handle, 0u);
  EXPECT_EQ(node->get_threat_level(), 0u);
}

TEST_F(CombatTarget, AFrameIsWantedForATargetAnImposedTargetOrAnAutomaticScan) {
  enum class named { none, target, force, desired };
  // Each row leaves one reason for a frame, or none. The forced and desired rows have the
  // automatic scan at 0, so the imposed target is what makes the difference; the desired one even
  // counts for a dead actor.
  struct row {
    const char* what;
    uint32_t pass;
    bool alive;
    int32_t auto_scan;  // -99: absent (10)
    named with;
    bool wants;
  } rows[] = {
      {"alive, automatic scan by default", 0, true, -99, named::none, true},
      {"alive, no automatic scan", 0, true, 0, named::none, false},
      {"the post-frame pass", 1, true, -99, named::target, false},
      {"dead, nothing to do", 0, false, -99, named::none, false},
      {"dead with a target", 0, false, 0, named::target, true},
      {"a forced target", 0, true, 0, named::force, true},
      {"a desired target", 0, false, 0, named::desired, true},
  };
  for (const row& r : rows) {
    combat_target_inode* node = add(1);
    fake_actor* other = actor_of(add(1));
    node->get_owner()->alive = r.alive ? 1 : 0;
    // The marker -99 leaves the parameter unwritten, which is not the same as writing 0: absent
    // means the default quota and a frame is wanted, 0 means no scan.
    if (r.auto_scan != -99) node->params().set_int(h("auto_scan"), r.auto_scan);
    // Sets the handle without going through set_target, so the threat level stays 0. The frame is
    // wanted for the handle alone.
    if (r.with == named::target) node->target.init(other->handle);
    if (r.with == named::force) node->params().set_entity(h("force_target"), other->handle);
    if (r.with == named::desired) node->params().set_entity(h("desired_target"), other->handle);
    EXPECT_EQ(node->wants_frame(r.pass), r.wants) << r.what;
  }
}

// ---- hostile list and threat capacity ----

TEST_F(CombatTarget, AHostileAddsItsThreatValueOnceAndLeavesWithoutTakingItBack) {
  combat_target_inode* hero = add(0);
  combat_target_inode* a = add(1);
  combat_target_inode* b = add(1);
  const uint32_t level = h("current_threat_level");
  // The threat values are given before the modules are listed, because the hostile list adds the
  // value it finds at the moment of joining: 2 for the first, then 2 + 1 = 3.
  a->set_threat_value(2);
  b->set_threat_value(1);
  hero->add_hostile(a);
  hero->add_hostile(a);
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 2) << "listed once, counted once";
  hero->add_hostile(b);
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 3);
  EXPECT_EQ(hero->hostile_count(), 2u);
  EXPECT_TRUE(hero->is_on_hostile_list(a));
  // After this only the hostile worth 1 is listed, yet the level still reads 3. The sum is made
  // anew by update_threat_level, so a reader between the two sees the higher number.
  EXPECT_TRUE(hero->remove_hostile(a));
  EXPECT_FALSE(hero->remove_hostile(a));
  EXPECT_FALSE(hero->is_on_hostile_list(a));
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 3) << "the level is the threat update's to lower";
}

TEST_F(CombatTarget, TheThreatCapacityDefaultsToTwo) {
  combat_target_inode* hero = add(0);
  EXPECT_EQ(hero->get_threat_capacity(), 2);
  // The level is written directly, without any hostile. With the default capacity 2 a threat of 1
  // just fits (1 + 1 = 2) and 2 does not (3 > 2); with capacity 3 the same 2 fits, since reaching
  // the capacity is allowed.
  hero->params().set_int(h("current_threat_level"), 1);
  EXPECT_TRUE(hero->has_threat_capacity(1));
  EXPECT_FALSE(hero->has_threat_capacity(2));
  hero->set_threat_capacity(3);
  EXPECT_TRUE(hero->has_threat_capacity(2));
}

// ---- engagement ----

TEST_F(CombatTarget, OnlyTheHerosTeamHasAnEngagementList) {
  combat_target_inode* hero = add(0);
  combat_target_inode* enemy = add(1);
  combat_target_inode* civilian = add(3);
  ASSERT_NE(hero->get_engagement(), nullptr);
  EXPECT_EQ(hero->get_engagement()->owner, hero);
  engagement_list* list = hero->get_engagement();
  // Giving the module its owner again must keep the list. A second one would lose the engagers
  // already joined and leave anybody who kept the old pointer with a dead list.
  hero->set_owner(hero->get_owner());
  EXPECT_EQ(hero->get_engagement(), list) << "made once";
  // Without a list adding reports false, ordering and emptying do nothing and the counts are 0, so
  // a loop over all modules need not know which of them are of the hero's team.
  for (combat_target_inode* other : {enemy, civilian}) {
    EXPECT_EQ(other->get_engagement(), nullptr);
    EXPECT_FALSE(other->add_engager(hero));
    other->update_engagement();
    other->clear_engagement();
    EXPECT_EQ(other->engaged_count(), 0);
    EXPECT_EQ(other->waiting_count(), 0);
  }
}

TEST_F(CombatTarget, EngagersAreEngagedWhileTheirWeightsStayBelowTheCapacity) {
  // The running sum must stay strictly below the capacity. With capacity 3 and weights of 1 the
  // sums are 1, 2, 3, so the third engager waits; with weights 2, 1, 1 the second already reaches
  // 3. Capacity 1 therefore engages nobody.
  struct row {
    const char* what;
    int32_t capacity;  // 0: the default
    std::vector<int32_t> weights;  // 0: the default
    int32_t engaged;
  } rows[] = {
      {"defaults: capacity 3, weights 1", 0, {0, 0, 0}, 2},
      {"capacity 4", 4, {1, 1, 1}, 3},
      {"a heavy engager fills it", 3, {2, 1, 1}, 1},
      {"capacity 1 engages nobody", 1, {1, 1}, 0},
      {"an empty list", 0, {}, 0},
  };
  for (const row& r : rows) {
    combat_target_inode* hero = add(0);
    // In both columns 0 leaves the parameter unwritten so that the module's own default applies;
    // the table cannot ask for a real capacity or weight of 0.
    if (r.capacity != 0) hero->set_engagement_capacity(r.capacity);
    std::vector<combat_target_inode*> engagers;
    for (int32_t w : r.weights) {
      combat_target_inode* e = add(1);
      if (w != 0) e->params().set_int(h("engagement_weight"), w);
      ASSERT_TRUE(hero->add_engager(e));
      engagers.push_back(e);
    }
    hero->update_engagement();
    EXPECT_EQ(hero->engaged_count(), r.engaged) << r.what;
    // The threat rating counts the engaged ones only.
    EXPECT_EQ(static_cast<target_search_inode*>(hero)->threat_engager_count(), static_cast<uint32_t>(r.engaged))
        << r.what;
    EXPECT_EQ(hero->waiting_count(), static_cast<int32_t>(r.weights.size()) - r.engaged) << r.what;
    // Runs on purpose past the engaged part. The waiting engagers follow it in the same array, and
    // for them the ordering must have left the flag clear.
    for (int32_t i = 0; i < static_cast<int32_t>(engagers.size()); ++i) {
      combat_target_inode* e = hero->engaged_begin()[i];
      EXPECT_EQ(engage_flag_of(e), i < r.engaged) << r.what << " #" << i;
    }
  }
}

TEST_F(CombatTarget, EngagersAreOrderedByWeightThenDistanceAndTheDeadAreDropped) {
  combat_target_inode* hero = add(0);
  // High enough for everybody: the living weights add up to 5. Nobody has to wait, and the order
  // alone is under test.
  hero->set_engagement_capacity(100);
  combat_target_inode* far_light = add(1);
  combat_target_inode* near_light = add(1);
  combat_target_inode* heavy = add(1);
  combat_target_inode* unset = add(1);
  combat_target_inode* dead = add(1);
  far_light->set_target_distance(20.0f);
  near_light->set_target_distance(5.0f);
  heavy->set_target_distance(50.0f);
  heavy->params().set_int(h("engagement_weight"), 2);
  // The heaviest of all, so it would stand first if the dead were only sorted and not taken out.
  dead->params().set_int(h("engagement_weight"), 9);
  for (combat_target_inode* e : {far_light, near_light, dead, unset, heavy}) ASSERT_TRUE(hero->add_engager(e));
  ASSERT_TRUE(hero->add_engager(near_light)) << "already listed";
  EXPECT_EQ(hero->get_engagement()->count, 5u) << "listed once";
  // It dies after joining, as happens between the behaviour machines' turn and the ordering; the
  // list holds it until update_engagement looks again.
  dead->get_owner()->alive = 0;
  hero->update_engagement();
  // "slim_target_distance" unset is -1: nearest of the light ones.
  const combat_target_inode* expected[] = {heavy, unset, near_light, far_light};
  ASSERT_EQ(hero->get_engagement()->count, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hero->engaged_begin()[i], expected[i]) << i;
  // Five engagers were listed before the ordering, so this slot was in use. Left as it was, it
  // would keep a pointer to a module that the list no longer follows.
  EXPECT_EQ(hero->get_engagement()->slots[4], nullptr) << "slots past the count are cleared";
  EXPECT_EQ(hero->engaged_count(), 4);
  EXPECT_EQ(hero->waiting_end(), hero->engaged_begin() + 4);
}

TEST_F(CombatTarget, TheEngagementListStopsAt160AndCountsTheEngagersItRefused) {
  combat_target_inode* hero = add(0);
  // Modules without actors are enough, since joining does not ask for one. They are destroyed at
  // the end of the test body while the hero still lives, and each then takes itself out of the
  // hero's list.
  std::vector<std::unique_ptr<combat_target_inode>> engagers;
  for (int i = 0; i < 162; ++i) engagers.push_back(std::make_unique<combat_target_inode>());
  for (int i = 0; i < 160; ++i) ASSERT_TRUE(hero->add_engager(engagers[i].get())) << i;
  EXPECT_FALSE(hero->add_engager(engagers[160].get())) << "the 161st is refused";
  EXPECT_FALSE(hero->add_engager(engagers[161].get()));
  // The look for an existing entry comes before the look at the capacity. A listed module is
  // therefore accepted even by a full list, and dropped stays at 2.
  EXPECT_TRUE(hero->add_engager(engagers[0].get())) << "a listed one is still listed";
  engagement_list* list = hero->get_engagement();
  EXPECT_EQ(list->count, 160u);
  // The end is one past the last slot in use; with a full list that is the end of the array
  // itself, which may be compared with but not read.
  EXPECT_EQ(list->end, list->slots + 160);
  EXPECT_EQ(list->dropped, 2u);
  hero->clear_engagement();
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(hero->waiting_end(), hero->engaged_begin());
  EXPECT_TRUE(hero->add_engager(engagers[160].get())) << "room again once emptied";
  // Modules without an actor are dropped by the ordering.
  hero->update_engagement();
  EXPECT_EQ(list->count, 0u);
}

TEST_F(CombatTarget, AnEngagerHoldingItsOwnLockCanJoinATargetWhoseModuleIsLocked) {
  combat_target_inode* hero = add(0);
  combat_target_inode* engager = add(1);
  // The hero's behaviour holds the hero's module while it waits on the
  // engager's; the engager's job holds its own while it joins the hero's
  // list. With one lock for both the two would wait for each other.
  recursive_lock_enter(&hero->lock);
  // The join has to come from another thread: the lock lets its own thread in again, so on this
  // thread add_engager would succeed even if it took the module's lock.
  std::promise<void> engager_locked;
  std::atomic<bool> joined{false};
  std::thread job([&] {
    recursive_lock_guard own(&engager->lock);
    // The promise is fulfilled only once the engager's lock is held, so the wait below ends with
    // both modules locked by different threads, which is the situation in question.
    engager_locked.set_value();
    joined = hero->add_engager(engager);
  });
  engager_locked.get_future().wait();
  // Bounded: a list that took the module's lock would leave the job waiting.
  for (int i = 0; i < 5000 && !joined; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // An expectation and not an assertion: an early return would destroy a thread that has not been
  // joined, and that ends the whole program.
  EXPECT_TRUE(joined) << "add_engager waited for the hero's module lock";
  // Must come before the join. If the job did wait for this lock, joining first would hang for
  // good; released, it can finish, and the failure is already on record.
  recursive_lock_release(&hero->lock);
  job.join();
  // And the ordering runs while another thread holds the engager's module.
  std::thread holder([&] {
    recursive_lock_guard own(&engager->lock);
    hero->update_engagement();
  });
  holder.join();
  EXPECT_EQ(hero->engaged_count(), 1);
}

TEST_F(CombatTarget, EngagersJoiningFromManyThreadsAreEachListedOnce) {
  combat_target_inode* hero = add(0);
  // Far above the 40 default weights of 1, so the final count shows lost or doubled entries and
  // not the capacity rule.
  hero->set_engagement_capacity(1000);
  std::vector<combat_target_inode*> engagers;
  for (int i = 0; i < 40; ++i) engagers.push_back(add(1));
  std::vector<std::thread> jobs;
  for (int t = 0; t < 4; ++t)
    jobs.emplace_back([&, t] {
      // Threads 0 and 2 offer the even engagers and threads 1 and 3 the odd ones, so from the
      // third on each is offered by two threads at the same time. Testing for an entry and
      // appending it must be one step under the list's lock, or doubles appear.
      for (int round = 0; round < 50; ++round)
        for (size_t i = t; i < engagers.size(); i += 2) hero->add_engager(engagers[i]);
    });
  std::thread orderer([&] {
    // Reorders the same slots while others append. An ordering that worked outside the lock could
    // overwrite an engager that joined in the meantime.
    for (int round = 0; round < 50; ++round) hero->update_engagement();
  });
  for (std::thread& j : jobs) j.join();
  orderer.join();
  // Once more with all threads joined: the last concurrent ordering may have run before the last
  // engager arrived, and that one would still count as waiting.
  hero->update_engagement();
  EXPECT_EQ(hero->get_engagement()->count, 40u);
  EXPECT_EQ(hero->engaged_count(), 40);
}

TEST_F(CombatTarget, TheFrameHelpersEmptyAndEngageEveryList) {
  combat_target_inode* hero = add(0);
  combat_target_inode* a = add(1);
  combat_target_inode* b = add(1);
  combat_target_inode* c = add(1);
  for (combat_target_inode* e : {a, b, c}) hero->add_engager(e);
  // The helper finds the hero through the world list, passing over the three enemies that have no
  // engagement list. Default capacity 3 and weights of 1 engage two of them.
  combat_targets_update_engagement();
  EXPECT_EQ(hero->engaged_count(), 2);
  EXPECT_TRUE(engage_flag_of(hero->engaged_begin()[0]));
  combat_targets_clear_engagement();
  EXPECT_EQ(hero->get_engagement()->count, 0u);
  EXPECT_EQ(hero->engaged_count(), 0);
}

TEST_F(CombatTarget, AModuleThatGoesLeavesTheListsOfOtherActors) {
  combat_target_inode* hero = add(0);
  combat_target_inode* first = add(1);
  combat_target_inode* last = add(1);
  // Not owned by an actor, so it can be destroyed on its own. It joins between the other two,
  // which makes its removal close a gap instead of just shortening the list.
  auto gone = std::make_unique<combat_target_inode>();
  for (combat_target_inode* e : {first, gone.get(), last}) hero->add_engager(e);
  // The bound is set by hand because update_engagement would drop this module at once for having
  // no actor.
  hero->get_engagement()->reservists_begin = hero->get_engagement()->slots + 2;  // first and gone engaged
  hero->add_hostile(gone.get());
  hero->add_hostile(first);
  // The destructor reaches the hero through the world list. Taking slot 1 out moves the last
  // engager down, and the engaged bound must move from slot 2 to slot 1 with it; otherwise the
  // waiting engager would slip into the engaged part.
  gone.reset();
  engagement_list* list = hero->get_engagement();
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->slots[0], first);
  EXPECT_EQ(list->slots[1], last);
  EXPECT_EQ(list->slots[2], nullptr);
  EXPECT_EQ(hero->engaged_count(), 1) << "the engaged part shrinks with it";
  EXPECT_EQ(hero->waiting_count(), 1);
  EXPECT_EQ(hero->hostile_count(), 1u);
  EXPECT_TRUE(hero->is_on_hostile_list(first));
}

// ---- candidate order ----

TEST(CombatTargetOrder, TheSortModeChoosesScoreOrValueAndUnratedScoresGoLast) {
  const float unset = target_hit_score_unset;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The hits are written as handle, value and score, with a last field left at 0. In the row with
  // scores 1.00005 and 1.0 the difference is below 0.0001, so the values 0.2 and 0.8 decide and
  // the second goes first; at 1.0002 the score decides.
  struct row {
    const char* what;
    uint32_t mode;
    target_hit_info a, b;
    bool a_first;
  } rows[] = {
      {"value order: higher value", 0, {1, 0.9f, 1.0f, 0}, {2, 0.5f, 9.0f, 0}, true},
      {"value order ignores the score", 0, {1, 0.1f, 9.0f, 0}, {2, 0.5f, 1.0f, 0}, false},
      {"score descending", 1, {1, 0.1f, 2.0f, 0}, {2, 0.9f, 1.0f, 0}, true},
      {"score ascending", 2, {1, 0.1f, 2.0f, 0}, {2, 0.9f, 1.0f, 0}, false},
      {"descending: unrated last", 1, {1, 0.9f, unset, 0}, {2, 0.1f, -50.0f, 0}, false},
      {"ascending: unrated last", 2, {1, 0.9f, unset, 0}, {2, 0.1f, 50.0f, 0}, false},
      {"scores within 0.0001 go by value", 1, {1, 0.2f, 1.00005f, 0}, {2, 0.8f, 1.0f, 0}, false},
      {"scores 0.0002 apart do not", 1, {1, 0.2f, 1.0002f, 0}, {2, 0.8f, 1.0f, 0}, true},
      {"both unrated go by value", 2, {1, 0.8f, unset, 0}, {2, 0.2f, unset, 0}, true},
      {"bit 0 wins over bit 1", 3, {1, 0.1f, 2.0f, 0}, {2, 0.9f, 1.0f, 0}, true},
      {"a value that is no number counts as failed", 0, {1, nan, 1.0f, 0}, {2, -0.5f, 1.0f, 0}, false},
      {"an infinite value too", 0, {1, inf, 1.0f, 0}, {2, 0.1f, 1.0f, 0}, false},
      {"a score that is no number is unrated", 1, {1, 0.9f, nan, 0}, {2, 0.1f, -50.0f, 0}, false},
      {"ascending: an infinite score is unrated", 2, {1, 0.9f, -inf, 0}, {2, 0.1f, 50.0f, 0}, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(combat_target_inode::hit_before(r.mode, r.a, r.b), r.a_first) << r.what;
    // No hit may come before itself, also when its numbers are not finite. A sort needs such a
    // strict order, and a plain comparison of floats that are no numbers does not give a
    // consistent one.
    EXPECT_FALSE(combat_target_inode::hit_before(r.mode, r.a, r.a)) << r.what;
  }
  combat_target_inode node;
  node.target_flags = 1;
  // Equal values leave the decision to the score. The unrated hit starts at the front and has to
  // travel to the back: 3, 2, 1.
  std::vector<target_hit_info> hits = {{1, 0.5f, unset, 0}, {2, 0.5f, 3.0f, 0}, {3, 0.5f, 7.0f, 0}};
  node.sort_candidates(hits);
  EXPECT_EQ(hits[0].handle, 3u);
  EXPECT_EQ(hits[1].handle, 2u);
  EXPECT_EQ(hits[2].handle, 1u);

  // A list full of numbers that are none stays whole and in its order.
  node.target_flags = 0;
  std::vector<target_hit_info> odd;
  // Each third hit from the first on has a failed value, which makes handles 1, 4, 7 and so on up
  // to 40. The others tie with each other, as do the failed ones, so the result is fixed only if
  // the sort keeps equal hits in their incoming order.
  for (uint32_t i = 0; i < 40; ++i) odd.push_back({i + 1, i % 3 == 0 ? nan : 0.5f, nan, 0});
  node.sort_candidates(odd);
  ASSERT_EQ(odd.size(), 40u);
  EXPECT_EQ(odd[0].handle, 2u) << "the first rated one, earlier first";
  EXPECT_EQ(odd[39].handle, 40u) << "the failed ones after, earlier first";
}

// ---- world list ----

TEST_F(CombatTarget, TheCursorWalksEveryModuleAndMovesOnWhenItsModuleGoes) {
  combat_target_inode* walker = add(0);
  auto first = std::make_unique<combat_target_inode>();
  auto second = std::make_unique<combat_target_inode>();
  // Newest first.
  EXPECT_EQ(combat_target_inode::list_head(), second.get());
  walker->start_candidates();
  EXPECT_EQ(walker->cursor, second.get());
  EXPECT_EQ(walker->current_candidate(), 0u) << "a module without an actor";
  // Destroys the module the cursor stands on. Its destructor must move the walker's cursor to the
  // next link, or the walk would go on from freed memory.
  second.reset();
  EXPECT_EQ(walker->cursor, first.get()) << "moved on from the module that went";
  // The walker was made before the two bare modules, and as new modules join at the head it comes
  // after both.
  EXPECT_EQ(walker->next_in_list(), walker);
  EXPECT_TRUE(walker->candidate_is_self());
  EXPECT_EQ(walker->current_candidate(), actor_of(walker)->handle);
  int rest = 0;
  while (!walker->candidates_done()) {
    walker->next_in_list();
    ++rest;
  }
  // The step off the walker's own entry already counts as one. The bound is a minimum, so modules
  // standing further back in the list do not matter.
  EXPECT_GE(rest, 1);
  walker->start_candidates();
  walker->end_candidates();
  EXPECT_TRUE(walker->candidates_done());
}

// ---- the hero's threat frame ----

// Events raised on the hero, counted by kind.
struct threat_events {
  int new_threat = 0, change_threat = 0, lost_threat = 0, puppet_threat = 0;
};
// The event callback is a plain function that gets only a number along, so it reaches the counters
// of the running test through this pointer. It is null outside a HeroThreat test, and events are
// then ignored.
threat_events* counted = nullptr;

void count_event(event*, uint32_t, uint32_t kind) {
  if (counted == nullptr) return;
  // The order must match the list of event names in HeroThreat::SetUp, whose index is registered
  // as the kind and picks the counter here without a range check.
  int* slots[] = {&counted->new_threat, &counted->change_threat, &counted->lost_threat, &counted->puppet_threat};
  ++*slots[kind];
}

// A combat-target module that counts the scans it is asked to start.
class scan_counting_target : public combat_target_inode {
 public:
  // Keeps the arguments and lets the real scan start, so the frames under test go on finding
  // targets. When no scan starts, the arguments of the previous one remain, so they mean something
  // only when starts has gone up.
  void start_scan(int32_t interval, uint32_t kind) override {
    ++starts;
    last_interval = interval;
    last_kind = kind;
    combat_target_inode::start_scan(interval, kind);
  }
  int starts = 0;
  int32_t last_interval = 0;
  uint32_t last_kind = 0;
};

// A wall that blocks the AI's sight: a box hull of 3 by 3 (half sizes)
// across z, half a unit thick.
class sight_wall {
 public:
  explicit sight_wall(const vector3d& at)
      : hull(test_hull::box(vector3d(0, 0, 0), vector3d(3, 3, 0.5f))), pose(query_test::translation(at)) {
    a = query_test::make_in_place<actor>();
    // The actor points into this object for its pose and, below, for its hull. That is why a wall
    // cannot be copied: the copy's actor would refer to the members of the first one.
    a->world_po = a->local_po = &pose;
    a->colgeom = &hull.geometry;
    hull.geometry.owner = a;
    a->flags |= entity_base::flag_collisions;
    entity_grid_update(a);
  }
  ~sight_wall() {
    // Out of the grid before the actor is destroyed, so that a later sight query does not meet a
    // dead actor. The hull and the pose are members and outlive this body.
    entity_grid_remove(a);
    query_test::drop_in_place(a);
  }
  sight_wall(const sight_wall&) = delete;
  sight_wall& operator=(const sight_wall&) = delete;

  test_hull hull;
  matrix4x4 pose;
  actor* a = nullptr;
};

constexpr uint32_t villains = 6;

// Puts a hero at the origin and drives his frames by hand. One frame is one second by default, so
// the number of frames in a test can be read directly against the lose, forget and sticky times.
class HeroThreat : public CombatTarget {
 protected:
  void SetUp() override {
    CombatTarget::SetUp();
    event_registry_setup();
    physics = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, query_test::sphere_actor_physics());
    // The relation is global and given in one direction, from the hero's team to the villains.
    // TearDown puts the relations back so that other tests do not inherit it.
    ai_team_set_hates(0, villains);
    // Built by hand because add() sets no hero flag and makes the plain module without the scan
    // counter.
    fake_actor* a = actors.add(vector3d(0, 0, 0));
    a->core->alive = 1;
    a->core->team = 0;
    a->flags2 |= entity_base::flags2_hero;
    a->core->add_inode(new ai_basic_inode());
    hero = static_cast<scan_counting_target*>(a->core->add_inode(new scan_counting_target()));
    // Without a sticky time, and without its random share, a new scan may start in the next frame.
    // The test about the sticky time sets its own.
    hero->params().set_float(h("target_sticky_time"), 0.0f);
    hero->params().set_float(h("target_sticky_time_var"), 0.0f);
    counted = &events;
    const uint32_t ids[] = {h("AI_NEW_THREAT"), h("AI_CHANGE_THREAT"), h("AI_LOST_THREAT"), h("AI_PUPPET_THREAT")};
    for (uint32_t kind = 0; kind < 4; ++kind) a->add_callback(ids[kind], count_event, kind, false);
  }
  void TearDown() override {
    // Cleared first, so that events raised while the actors go are not counted into a fixture that
    // is being taken down.
    counted = nullptr;
    // This replaces the base TearDown and repeats its steps, because the actors must go before the
    // physics services and the event registry they use, and the handle table may be reset only at
    // the end.
    actors.clear();
    physics.reset();
    event_registry_shutdown();
    ai_team_relations_init();
    entity_handle_table_init();
  }
  // A villain (or one of the team) in the world at the position.
  combat_target_inode* enemy(const vector3d& at, uint32_t team = villains) { return add(team, at); }
  void frames(int n, float dt = 1.0f) {
    for (int i = 0; i < n; ++i) hero->frame_advance(dt);
  }
  uint32_t target() const { return hero->target.handle; }

  std::unique_ptr<scoped_install<actor_physics_services>> physics;
  scan_counting_target* hero = nullptr;
  threat_events events;
};

TEST_F(HeroThreat, AScanFindsTheEnemyAndEachThreatEventIsRaisedOnce) {
  combat_target_inode* villain = enemy(vector3d(0, 0, 10));
  // A quota of -1 makes a scan run from start to choice within one frame, so a single frame is
  // enough for the assertion below.
  hero->params().set_int(h("auto_scan"), -1);
  frames(1);
  ASSERT_EQ(target(), actor_of(villain)->handle) << "a complete scan in the frame it starts";
  EXPECT_EQ(hero->get_threat_level(), 4u);
  EXPECT_EQ(hero->target_flags, 0x10059u) << "the scan's flags are kept with the target";
  EXPECT_TRUE(villain->has_attacker(hero));
  EXPECT_EQ(events.new_threat, 1);
  EXPECT_EQ(events.puppet_threat, 1) << "raised every engaged frame";

  frames(3);
  EXPECT_EQ(hero->get_threat_level(), 4u);
  EXPECT_EQ(events.new_threat, 1);
  EXPECT_EQ(events.change_threat, 0);
  EXPECT_EQ(events.lost_threat, 0);
  EXPECT_EQ(events.puppet_threat, 4);

  // Its hit points gone, it fails the scan's filter and is dropped at once.
  damage_interface_of(actor_of(villain))->hit_points.current = 0;
  frames(1);
  EXPECT_EQ(target(), 0u);
  EXPECT_EQ(hero->get_threat_level(), 0u);
  EXPECT_FALSE(villain->has_attacker(hero));
  EXPECT_EQ(events.lost_threat, 1);
  // The villain still stands in front of the hero and scans go on, but it keeps failing their
  // filter. So it is neither found again nor lost a second time.
  frames(2);
  EXPECT_EQ(events.lost_threat, 1);
  EXPECT_EQ(events.new_threat, 1);
}

TEST_F(HeroThreat, AForcedTargetRaisesOneEventAndGoesWhenItDies) {
  combat_target_inode* first = enemy(vector3d(0, 0, 10));
  combat_target_inode* second = enemy(vector3d(2, 0, 12));
  // No automatic scan, so only the desired and the forced target can change what the hero aims at.
  hero->params().set_int(h("auto_scan"), 0);
  hero->set_desired_target(actor_of(first)->handle);
  ASSERT_EQ(target(), actor_of(first)->handle);
  ASSERT_EQ(events.new_threat, 1);

  hero->params().set_entity(h("force_target"), actor_of(second)->handle);
  frames(1);
  EXPECT_EQ(target(), actor_of(second)->handle);
  EXPECT_EQ(hero->get_threat_level(), 5u);
  EXPECT_TRUE(hero->is_target_forced());
  EXPECT_EQ(events.change_threat, 1) << "from set_target only";
  EXPECT_EQ(events.new_threat, 1) << "level 5 after 4 is no new threat";
  EXPECT_FALSE(first->has_attacker(hero));
  EXPECT_TRUE(second->has_attacker(hero));

  // Forcing the current target changes nothing more.
  frames(3);
  EXPECT_EQ(hero->get_threat_level(), 5u);
  EXPECT_EQ(events.change_threat, 1);
  EXPECT_EQ(events.new_threat, 1);

  // The life flag is cleared here, while other tests empty the hit points. It is what makes the
  // forced target itself invalid.
  second->get_owner()->alive = 0;
  frames(1);
  // Starts at 1 so that a 0 afterwards was really written by the read.
  uint32_t forced = 1;
  hero->params().get_entity(&forced, h("force_target"), 0, nullptr);
  EXPECT_EQ(forced, 0u) << "a dead forced target is dropped";
  EXPECT_EQ(events.lost_threat, 1);
  // Neither the level nor the target is named exactly, because "desired_target" still holds the
  // first villain and the hero may return to him.
  EXPECT_NE(hero->get_threat_level(), 5u);
  EXPECT_NE(target(), actor_of(second)->handle);
}

TEST_F(HeroThreat, TheCurrentTargetForcedComesToLevelFiveWithoutAnEvent) {
  combat_target_inode* villain = enemy(vector3d(0, 0, 10));
  hero->params().set_int(h("auto_scan"), 0);
  hero->set_desired_target(actor_of(villain)->handle);
  // The forced entity already is the target, so set_target is not run and AI_CHANGE_THREAT stays
  // away. Going from 4 to 5 does not cross level 3 from below either, so there is no
  // AI_NEW_THREAT.
  hero->params().set_entity(h("force_target"), actor_of(villain)->handle);
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 5u);
  EXPECT_EQ(events.new_threat, 1);
  EXPECT_EQ(events.change_threat, 0);
  EXPECT_TRUE(villain->has_attacker(hero));

  // A handle whose entity went drops the forced level.
  const uint32_t handle = actor_of(villain)->handle;
  actors.remove_last();
  frames(1);
  uint32_t forced = 1;
  hero->params().get_entity(&forced, h("force_target"), 0, nullptr);
  EXPECT_EQ(forced, 0u);
  EXPECT_EQ(hero->get_threat_level(), 0u);
  EXPECT_NE(target(), handle);
  EXPECT_EQ(events.lost_threat, 1);
}

TEST_F(HeroThreat, TrueNeutralsNeitherTargetNorAreTargeted) {
  struct row {
    const char* what;
    bool hero_neutral;
    const char* imposed;  // "force_target", "desired_target"
    bool neutral_target;
  } rows[] = {
      {"a neutral hero ignores a forced target", true, "force_target", false},
      {"a neutral hero ignores a desired target", true, "desired_target", false},
      {"a neutral actor is never forced on the hero", false, "force_target", true},
      {"a neutral actor is never the desired target", false, "desired_target", true},
  };
  for (const row& r : rows) {
    combat_target_inode* other = enemy(vector3d(0, 0, 10), r.neutral_target ? 19 : villains);
    hero->get_owner()->team = r.hero_neutral ? 19 : 0;
    // Complete scans run as well. A neutral hero looks straight at an enemy in the first two rows,
    // so the rows also show that he takes nothing from a scan.
    hero->params().set_int(h("auto_scan"), -1);
    hero->params().set_entity(h(r.imposed), actor_of(other)->handle);
    frames(2);
    EXPECT_EQ(target(), 0u) << r.what;
    EXPECT_EQ(hero->get_threat_level(), 0u) << r.what;
    EXPECT_FALSE(other->has_attacker(hero)) << r.what;
    // Both parameters are emptied before the actor goes, so that the next row starts with nothing
    // but its own imposed target.
    hero->params().set_entity(h("force_target"), 0);
    hero->params().set_entity(h("desired_target"), 0);
    actors.remove_last();
  }
  // A neutral hero drops a target it had.
  combat_target_inode* villain = enemy(vector3d(0, 0, 10));
  hero->get_owner()->team = 0;
  hero->set_target(target_hit_info(actor_of(villain)->handle));
  // Changing the team touches neither target nor level; the hero lets go in his next frame, when
  // the threat update looks at the team.
  hero->get_owner()->team = 19;
  frames(1);
  EXPECT_EQ(target(), 0u);
}

TEST_F(HeroThreat, AutomaticScansFollowTheQuotaAndWaitOutTheStickyTime) {
  enemy(vector3d(0, 0, 10));
  struct row {
    int32_t quota;  // 99: absent (10)
    int starts;
    int32_t interval;
    bool found_at_once;
  } rows[] = {{0, 0, 0, false}, {-1, 1, 1, true}, {99, 1, 10, false}, {3, 1, 3, false}};
  for (const row& r : rows) {
    hero->clear_target();
    hero->stop_scan();
    hero->starts = 0;
    // The rows before have written the parameter, so it cannot be absent any more; the default is
    // written out as 10 instead.
    if (r.quota == 99)
      hero->params().set_int(h("auto_scan"), 10);
    else
      hero->params().set_int(h("auto_scan"), r.quota);
    // A frame of no length moves no timer, so what starts here depends on the quota alone.
    hero->frame_advance(0.0f);
    EXPECT_EQ(hero->starts, r.starts) << r.quota;
    if (r.starts == 0) continue;
    EXPECT_EQ(hero->last_interval, r.interval) << r.quota;
    EXPECT_EQ(hero->last_kind, 0x10059u) << r.quota;
    if (r.found_at_once) {
      EXPECT_NE(target(), 0u) << r.quota;
    }
  }

  // Sticky: 4 seconds without a new scan while engaged.
  hero->clear_target();
  hero->stop_scan();
  hero->params().set_int(h("auto_scan"), -1);
  hero->params().set_float(h("target_sticky_time"), 4.0f);
  // The scan of this frame sets the target, and that starts the 4 seconds. Three more frames leave
  // 1 second and no scan; the fourth brings the timer to 0 and starts a scan in the same frame.
  frames(1);
  ASSERT_NE(target(), 0u);
  hero->starts = 0;
  frames(3);
  EXPECT_EQ(hero->starts, 0) << "the sticky time runs";
  EXPECT_GT(hero->sticky_timer, 0.0f);
  frames(1);
  EXPECT_EQ(hero->sticky_timer, 0.0f);
  EXPECT_EQ(hero->starts, 1) << "a scan once it ran out";
}

TEST_F(HeroThreat, AnEngagedTargetBehindAWallIsKeptNearItsLastPlaceAndElseLostThenForgotten) {
  combat_target_inode* villain = enemy(vector3d(0, 0, 20));
  hero->params().set_int(h("auto_scan"), -1);
  frames(2);  // found, then seen: the lose timer set
  ASSERT_EQ(hero->get_threat_level(), 4u);
  // Scans are stopped only after one has set the target, so the kept flags are those of a scan
  // while no later scan can find or replace the villain.
  hero->params().set_int(h("auto_scan"), 0);
  auto wall = std::make_unique<sight_wall>(vector3d(0, 0, 10));

  // The lose timer starts at 5 seconds and counts because the villain's last place, 20 away, is
  // beyond the ten within which an unseen target is kept. After 4 frames 1 second is left; the
  // next frame loses him.
  frames(4);
  EXPECT_EQ(hero->get_threat_level(), 3u) << "engaged, unseen, 4 of 5 seconds";
  EXPECT_EQ(events.lost_threat, 0);
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 2u) << "lost after 5 seconds";
  EXPECT_EQ(events.lost_threat, 1);
  EXPECT_FALSE(villain->has_attacker(hero));
  // The frame that lost him counts as the first of the 15 seconds, so 13 more make 14 and he is
  // still remembered. The same sum further down needs one frame more to forget him.
  frames(13);
  EXPECT_EQ(hero->get_threat_level(), 2u) << "searched for until 15 seconds pass";
  EXPECT_EQ(target(), actor_of(villain)->handle);

  // Back in sight within the search volume: engaged and seen again.
  wall.reset();
  actor_of(villain)->set_abs_position(vector3d(0, 0, 12));
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 4u);
  EXPECT_EQ(events.new_threat, 2);
  EXPECT_TRUE(villain->has_attacker(hero));

  // Out of sight again and forgotten: 5 seconds to lose, 15 to forget.
  wall = std::make_unique<sight_wall>(vector3d(0, 0, 6));
  // Whether the remembered place is still z 12 or already z 20, it is more than ten from the hero,
  // so the lose timer runs again.
  actor_of(villain)->set_abs_position(vector3d(0, 0, 20));
  frames(5 + 13);
  EXPECT_EQ(hero->get_threat_level(), 2u);
  frames(1);
  EXPECT_EQ(target(), 0u);
  EXPECT_EQ(hero->get_threat_level(), 0u);
  // Forgetting adds no event: AI_LOST_THREAT was raised when the level fell below 3, and going
  // from 2 to 0 does not cross that line again.
  EXPECT_EQ(events.lost_threat, 2);
}

TEST_F(HeroThreat, AnEngagedTargetTheHeroCarriesIsOutOfTheRatingAndLostAtOnce) {
  // The held target is rated like any candidate: an entity linked under the
  // searcher fails before any test runs, the distance band included, so the
  // lose timer does not run out first.
  combat_target_inode* villain = enemy(vector3d(0, 0, 5));
  hero->params().set_int(h("auto_scan"), -1);
  frames(2);
  ASSERT_EQ(hero->get_threat_level(), 4u);
  hero->params().set_int(h("auto_scan"), 0);
  actor_of(villain)->set_parent(actor_of(hero));
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 2u);
  EXPECT_EQ(events.lost_threat, 1);
  EXPECT_EQ(target(), actor_of(villain)->handle) << "lost, not yet forgotten";
  actor_of(villain)->unlink_from_parent();
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 4u) << "let go, it is seen again";
}

TEST_F(HeroThreat, WithinTenOfItsLastPlaceAnUnseenTargetIsNeverLost) {
  enemy(vector3d(0, 0, 8));
  hero->params().set_int(h("auto_scan"), -1);
  frames(2);
  hero->params().set_int(h("auto_scan"), 0);
  sight_wall wall(vector3d(0, 0, 4));
  // Six times the 5 seconds it takes to lose a target further off. The timer still reads exactly 5
  // afterwards, so it is held at its full length and not counted down.
  frames(30);
  EXPECT_EQ(hero->get_threat_level(), 3u);
  EXPECT_EQ(hero->lose_timer, 5.0f);
  EXPECT_EQ(events.lost_threat, 0);
}

TEST_F(HeroThreat, ANarrowConeStillSeesATargetStraightAhead) {
  // A cone of no width leaves the cone term nothing to divide by: a target
  // on the facing counts in full instead of rating as no number.
  combat_target_inode* villain = enemy(vector3d(0, 0, 10));
  hero->params().set_int(h("auto_scan"), 0);
  hero->set_search_fov(0.0f);
  // Imposed and not scanned for, so the rating of the kept target in the following frames is what
  // meets the cone of no width.
  hero->set_desired_target(actor_of(villain)->handle);
  frames(3);
  EXPECT_EQ(hero->get_threat_level(), 4u);
  EXPECT_EQ(events.lost_threat, 0);
  actor_of(villain)->set_abs_position(vector3d(1, 0, 10));
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 3u) << "beside the facing it is out of the cone";
}

TEST_F(HeroThreat, ADesiredTargetWithoutHitPointsIsDownAndForgottenAfterFifteenSeconds) {
  combat_target_inode* villain = enemy(vector3d(0, 0, 10));
  hero->params().set_int(h("auto_scan"), 0);
  hero->set_desired_target(actor_of(villain)->handle);
  frames(1);
  ASSERT_EQ(hero->get_threat_level(), 4u);
  damage_interface_of(actor_of(villain))->hit_points.current = 0;
  // The life flag is still set, and the target was imposed, so it is not held to a scan's filter:
  // it goes to level 1 and stays a while, where a scanned target in the same state is dropped at
  // once.
  frames(1);
  EXPECT_EQ(hero->get_threat_level(), 1u) << "down, kept for now";
  EXPECT_TRUE(hero->is_target_down());
  EXPECT_EQ(events.lost_threat, 1);
  frames(13);
  EXPECT_EQ(hero->get_threat_level(), 1u);
  frames(1);
  EXPECT_EQ(target(), 0u);
  EXPECT_EQ(events.lost_threat, 1);
}

TEST_F(HeroThreat, AChoiceThatFindsNothingTakesTheDesiredTarget) {
  combat_target_inode* friendly = enemy(vector3d(0, 0, 10), 3);
  hero->params().set_int(h("auto_scan"), -1);
  frames(1);
  EXPECT_EQ(target(), 0u) << "the scan admits enemies only";
  // Written as a plain parameter, because set_desired_target would make the friendly the target
  // itself. Here the scan that finds nobody has to fall back on it.
  hero->params().set_entity(h("desired_target"), actor_of(friendly)->handle);
  frames(1);
  EXPECT_EQ(target(), actor_of(friendly)->handle);
  EXPECT_EQ(events.new_threat, 1);
}

TEST_F(HeroThreat, OnlyTheHeroRunsTheThreatFrameAndEveryActorKnowsWhetherItIsOnScreen) {
  combat_target_inode* ahead = enemy(vector3d(0, 0, 10));
  combat_target_inode* aside = enemy(vector3d(10, 0, 5));
  // Asks for the most eager scanning there is, so the missing target below is due to the actor not
  // being the hero and not to a quota of 0.
  ahead->params().set_int(h("auto_scan"), -1);
  ahead->frame_advance(1.0f);
  aside->frame_advance(1.0f);
  EXPECT_EQ(ahead->target.handle, 0u) << "no scan for an actor that is not the hero";
  EXPECT_FALSE(ahead->is_scanning());
  // The camera at the origin looks along +z.
  EXPECT_TRUE(ahead->is_on_screen());
  EXPECT_FALSE(aside->is_on_screen()) << "cosine 0.45 is not above 0.6";
}

// ---- attackers and the hero's hostile list ----

TEST_F(CombatTarget, TheThreatLevelMovesTheModuleInAndOutOfItsTargetsAttackers) {
  combat_target_inode* me = add(1);
  combat_target_inode* them = add(2, vector3d(0, 0, 5));
  me->set_target(target_hit_info(actor_of(them)->handle));
  EXPECT_TRUE(them->has_attacker(me));
  // The order crosses level 3 at each step, so the module joins and leaves in turn. Level 0 keeps
  // the target handle, which is why the final 4 can join again and leave one entry for the count
  // after the loop.
  for (uint32_t level : {2u, 5u, 1u, 3u, 0u, 4u}) {
    me->set_threat_level(level, false);
    EXPECT_EQ(them->has_attacker(me), level >= 3) << level;
    EXPECT_EQ(me->get_threat_level(), level);
  }
  EXPECT_EQ(them->attacker_count(), 1u) << "listed once";
  {
    // Lives only to the end of this block. It never had the other actor as its target, so its
    // entry can go only because the destructor visits the attacker lists of all modules.
    auto passer = std::make_unique<combat_target_inode>();
    them->add_attacker(passer.get());
  }
  EXPECT_EQ(them->attacker_count(), 1u) << "a module that goes leaves every attacker list";
  me->clear_target();
  EXPECT_FALSE(them->has_attacker(me));
  // With the target cleared there is nobody to be engaged with, so the wanted level 4 is turned
  // into 0.
  me->set_threat_level(4, false);
  EXPECT_EQ(me->get_threat_level(), 0u) << "no level without a target";
}

TEST_F(CombatTarget, TheHerosThreatLevelCountsOnlyTheHostilesStillFightingHim) {
  combat_target_inode* hero = add(0);
  // Each refused row breaks one condition and keeps the rest, so a row that stays wrongly points
  // to the check that failed. Category 3 is the wounded one; category 1 shows that idling alone
  // does not end a fight.
  struct row {
    const char* what;
    bool aims_at_hero, needs_tactics, alive;
    uint32_t category;
    bool stays;
  } rows[] = {
      {"fighting him", true, true, true, 0, true},
      {"aiming elsewhere", false, true, true, 0, false},
      {"no tactics needed", true, false, true, 0, false},
      {"wounded", true, true, true, 3, false},
      {"dead", true, true, false, 0, false},
      {"idle but fighting", true, true, true, 1, true},
  };
  std::vector<combat_target_inode*> listed;
  const int32_t tactics = ai_flag_dictionary::instance()->find(h("needs_tactics"), true);
  for (const row& r : rows) {
    combat_target_inode* m = add(villains);
    m->set_threat_value(2);
    if (r.aims_at_hero) basic_of(m)->set_target_entity(2, actor_of(hero));
    ai_core_basic_flags(m->get_owner())->set(tactics, r.needs_tactics);
    m->get_owner()->alive = r.alive ? 1 : 0;
    m->get_owner()->state_category = r.category;
    hero->add_hostile(m);
    listed.push_back(m);
  }
  // Six hostiles worth 2 each went in; two stay, so the level is summed anew to 4.
  hero->update_threat_level();
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(hero->is_on_hostile_list(listed[i]), rows[i].stays) << rows[i].what;
  EXPECT_EQ(hero->params().get_int(h("current_threat_level"), -1, nullptr), 4);
}

// ---- the world list under churn ----

TEST_F(CombatTarget, WalkersAndModulesComingAndGoingNeverDeadlockNorLoseTheirWay) {
  std::vector<combat_target_inode*> walkers;
  for (int i = 0; i < 3; ++i) walkers.push_back(add(1));
  std::atomic<bool> stop{false};
  auto walk = [&](combat_target_inode* w) {
    int walks = 0;
    // At least one whole walk, even when the thread starts after the churn
    // has ended (a loaded machine can start it that late).
    do {
      {
        // Held for the whole walk, because a leaving module moves this walker's cursor under the
        // same lock. Taken per step, the cursor could change between reading its actor and
        // stepping on.
        recursive_lock_guard own(&w->lock);
        w->start_candidates();
        int steps = 0;
        // At most nine modules are listed at a time, three walkers and two from each of three
        // churning threads, so the limit ends only a walk that runs in circles.
        while (!w->candidates_done() && steps < 100000) {
          w->current_candidate();
          w->next_candidate();
          ++steps;
        }
        w->end_candidates();
      }
      ++walks;
      // The lock has no queue: a walker that takes its own lock back the
      // moment it lets it go keeps a leaving module, which needs it to move
      // the walker's cursor, out for as long as the scheduler likes.
      std::this_thread::yield();
    } while (!stop.load());
    return walks;
  };
  auto churn = [&] {
    for (int i = 0; i < 2000; ++i) {
      auto m = std::make_unique<combat_target_inode>();
      auto n = std::make_unique<combat_target_inode>();
      // The older of the two goes first while the newer still stands before it, so modules are
      // unlinked from inside the list as well as from its head.
      m.reset();
    }
  };
  std::vector<std::future<int>> walking;
  // A future made this way waits in its destructor until its thread has ended, so a walker that is
  // never told to stop would hold up the end of the test.
  for (combat_target_inode* w : walkers) walking.push_back(std::async(std::launch::async, walk, w));
  std::vector<std::future<void>> churning;
  // Whichever way the test leaves (a missed deadline ends it early), the
  // walkers stop before the futures above join their threads, so a failure
  // fails rather than hangs. Declared after them, so it goes first.
  struct stop_on_exit {
    std::atomic<bool>& stop;
    ~stop_on_exit() { stop = true; }
  } stop_walkers{stop};
  for (int i = 0; i < 3; ++i) churning.push_back(std::async(std::launch::async, churn));
  for (auto& c : churning) ASSERT_EQ(c.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
  stop = true;
  for (auto& w : walking) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    EXPECT_GT(w.get(), 0);
  }
  int listed = 0;
  // Read without a lock, since all other threads have finished. The exact count also relies on
  // earlier tests having left no module behind in the world list.
  for (combat_target_inode* m = combat_target_inode::list_head(); m != nullptr; m = m->next_combat_target) ++listed;
  EXPECT_EQ(listed, 3) << "only the walkers stay";
}

}  // namespace
