// The combat-target module: the grapple lock (taken, refused, dropped,
// validated against the holder's AI), the desired target through the
// virtual set_target, the hostile list and threat capacity, the engagement
// list (capacity ordering, the 160-slot bound, a lock of its own), the
// candidate order and the world list with its cursor.

#include "ai/behaviours/combat_target_inode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/locomotion/ai_actor_list_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

uint32_t h(const char* name) { return compute_string_hash(name); }

// A null flag set reads as false, the same as a flag that is off. Expecting false therefore says
// something about engagement only for an actor that has a basic module, which add() gives it by
// default.
bool engage_flag_of(combat_target_inode* node) {
  ai_flag_set* flags = ai_core_basic_flags(node->get_owner());
  return flags != nullptr && flags->get(ai_flag_dictionary::instance()->find(h("engage_flag"), true));
}

// Every test starts and ends with a fresh handle table, so a handle from one test cannot resolve
// to an actor of another. Tests reach modules through the raw pointers that add() returns, and
// name actors to the module by handle.
class CombatTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    install_actor_ai_services();
  }
  void TearDown() override {
    // The actors go first, while the handle table they were created under is still in place.
    // Resetting the table before that would leave live actors whose handles lead nowhere.
    actors.clear();
    entity_handle_table_init();
  }
  // A live actor of the team with a combat-target module and, unless told
  // otherwise, a basic module (behaviour targets and AI flags).
  combat_target_inode* add(uint32_t team, const vector3d& at = vector3d(0, 0, 0), bool basic = true) {
    fake_actor* a = actors.add(at);
    a->core->alive = 1;
    // The team has to be set before the combat-target module joins the core: a team 0 module is
    // expected to have its engagement list as soon as add() returns, with no further call.
    a->core->team = team;
    if (basic) a->core->add_inode(new ai_basic_inode());
    return static_cast<combat_target_inode*>(a->core->add_inode(new combat_target_inode()));
  }
  // The downcast holds because every actor in these tests comes from the fake_actor_list. It would
  // not hold for a module without an actor, such as the ones some tests construct directly.
  static fake_actor* actor_of(combat_target_inode* node) { return static_cast<fake_actor*>(node->get_actor()); }
  static ai_basic_inode* basic_of(combat_target_inode* node) { return ai_get_basic_inode(node->get_owner()); }

  fake_actor_list actors;
};

// ---- grapple lock ----

TEST_F(CombatTarget, TheGrappleLockIsTakenByOneAttackerAndDroppedOnlyByIt) {
  combat_target_inode* victim = add(3);
  const uint32_t a = actor_of(add(1))->handle;
  const uint32_t b = actor_of(add(1))->handle;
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
  // The steps share one victim, so each row starts from the holder the row before it left. For
  // example, the fifth row frees the victim, which is what makes the sixth a release of a free
  // actor and lets b succeed in the seventh. Reordering the rows changes what they test.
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
  // This actor must be added last, because remove_last() below takes the newest one. Swapping it
  // with the newcomer would remove the wrong attacker.
  const uint32_t gone = actor_of(add(1))->handle;
  victim->set_grapple_lock(gone, true);
  actors.remove_last();
  // No frame runs between the removal and this call, so taking the lock must itself notice that
  // the old holder's handle no longer resolves. It cannot rely on the per-frame validation having
  // cleared it.
  victim->set_grapple_lock(newcomer, true);
  EXPECT_EQ(victim->get_grapple_holder(), newcomer);
}

TEST_F(CombatTarget, TheGrappleHolderKeepsItsHoldWhileItsBehaviourTargetsTheHeldActor) {
  enum class aim { none, victim, other };
  struct row {
    const char* what;
    // The slots are consulted in the order 2, 13, 11, and the first one that is filled decides. In
    // the second row slot 2 names another actor, so the hold is lost although 13 and 11 both name
    // the victim; in the third, slot 13 decides and the other actor in 11 is ignored.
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
    // New actors for each row keep behaviour targets and the lock from carrying over into the next
    // one.
    combat_target_inode* victim = add(3);
    combat_target_inode* holder = add(1, vector3d(1, 0, 0));
    combat_target_inode* other = add(1);
    ai_basic_inode* basic = basic_of(holder);
    ASSERT_NE(basic, nullptr);
    auto place = [&](int32_t slot, aim a) {
      // A slot whose row says none is never written, which is what the rows call empty.
      if (a != aim::none) basic->set_target_entity(slot, a == aim::victim ? actor_of(victim) : actor_of(other));
    };
    place(2, r.slot2);
    place(13, r.slot13);
    place(11, r.slot11);
    holder->get_owner()->alive = r.dead ? 0 : 1;
    victim->set_grapple_lock(actor_of(holder)->handle, true);
    // The frame is what checks the holder against its behaviour targets. Only the state after it
    // is compared, so the dead row does not say whether the lock was refused at once or taken and
    // then dropped.
    victim->frame_advance(0.016f);
    EXPECT_EQ(victim->get_grapple_holder(), r.keeps ? actor_of(holder)->handle : 0u) << r.what;
  }
}

TEST_F(CombatTarget, AHolderWithoutABasicModuleLosesItsHold) {
  combat_target_inode* victim = add(3);
  // The holder is alive and its handle resolves, so the missing basic module is the one reason
  // left for losing the hold: without it there are no behaviour targets to confirm the grapple.
  combat_target_inode* holder = add(1, vector3d(0, 0, 0), false);
  victim->set_grapple_lock(actor_of(holder)->handle, true);
  victim->validate_grapple_holder();
  EXPECT_EQ(victim->get_grapple_holder(), 0u);
}

// ---- desired target ----

// Counts the calls that reach the module's set_target.
class counting_combat_target : public combat_target_inode {
 public:
  void set_target(const target_hit_info& hit) override {
    ++calls;
    // Forwarding keeps the real effect, so the test can check both that the call went through the
    // virtual method and what it did to the target.
    combat_target_inode::set_target(hit);
  }
  int calls = 0;
};

TEST_F(CombatTarget, ADesiredTargetBecomesTheTargetThroughTheVirtualSetTargetOnlyWhenThereIsNone) {
  // Built by hand because add() would attach a plain combat_target_inode, whose calls cannot be
  // counted.
  fake_actor* me = actors.add(vector3d(0, 0, 0));
  me->core->alive = 1;
  auto* node = static_cast<counting_combat_target*>(me->core->add_inode(new counting_combat_target()));
  // The x and z coordinates differ from each other and from the origin, so the record checks below
  // can tell a copied position from a default or a swapped one.
  combat_target_inode* wanted = add(1, vector3d(4, 0, 2));
  combat_target_inode* later = add(1, vector3d(-3, 0, 0));
  const uint32_t desired = h("desired_target");
  auto desired_param = [&] {
    // Starting from 0 means an absent parameter and one that was cleared look the same here.
    uint32_t out = 0;
    node->params().get_entity(&out, desired, 0, nullptr);
    return out;
  };

  node->set_desired_target(actor_of(wanted)->handle);
  EXPECT_EQ(node->calls, 1);
  EXPECT_EQ(desired_param(), actor_of(wanted)->handle);
  EXPECT_EQ(node->target.handle, actor_of(wanted)->handle);
  // A target that comes from the desired one was never rated by a scan, so its value and score
  // keep their unset markers.
  EXPECT_EQ(node->target.value, target_hit_value_unset);
  EXPECT_EQ(node->target.score, target_hit_score_unset);
  EXPECT_EQ(node->get_threat_level(), combat_target_inode::status_seen) << "engaged and seen";
  EXPECT_TRUE(node->has_target());
  EXPECT_EQ(node->get_record()->position.x, 4.0f);
  EXPECT_EQ(node->get_record()->position.z, 2.0f);

  node->set_desired_target(actor_of(later)->handle);
  EXPECT_EQ(node->calls, 1) << "a current target stays";
  EXPECT_EQ(desired_param(), actor_of(later)->handle);
  EXPECT_EQ(node->target.handle, actor_of(wanted)->handle);

  // A target that is set but no longer engaged still counts as a current
  // target for the desired one.
  node->target_status = combat_target_inode::status_lost;
  // This also puts the first actor back as the stored desired target. The check for a handle of no
  // entity depends on it, since that is the value that must survive.
  node->set_desired_target(actor_of(wanted)->handle);
  EXPECT_EQ(node->calls, 1);

  // The handle is copied out before remove_last() takes this actor, the newest one. Its module
  // pointer must not be used after that.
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
  node->set_target(target_hit_info(gone));
  EXPECT_EQ(node->get_threat_level(), 0u);
  EXPECT_FALSE(node->has_target());
  // The module's own actor serves as a live target here, so that clear_target() has something to
  // clear.
  node->set_target(target_hit_info(actor_of(node)->handle));
  node->clear_target();
  EXPECT_EQ(node->target.handle, 0u);
  EXPECT_EQ(node->get_threat_level(), 0u);
}

TEST_F(CombatTarget, AFrameIsWantedForATargetAnImposedTargetOrAnAutomaticScan) {
  enum class named { none, target, force, desired };
  struct row {
    const char* what;
    uint32_t pass;
    bool alive;
    int32_t auto_scan;  // -99: absent (10)
    named with;
    // A target, a forced target or a desired target asks for a frame even where the automatic scan
    // is off, and a target or a desired one does so for a dead actor too. The automatic scan
    // counts only while the actor is alive, and pass 1 is refused even with a target set.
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
    if (r.auto_scan != -99) node->params().set_int(h("auto_scan"), r.auto_scan);
    // The target is filled in directly instead of through set_target(), so the row depends on the
    // target handle alone and not on the status and record that the full call sets up.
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
  // With weights 2 and 1 the level goes 2, still 2 after the repeated add, then 3. Counting the
  // first hostile twice would give 4, and taking its value back on removal would leave 1.
  a->set_threat_value(2);
  b->set_threat_value(1);
  hero->add_hostile(a);
  hero->add_hostile(a);
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 2) << "listed once, counted once";
  hero->add_hostile(b);
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 3);
  EXPECT_EQ(hero->hostile_count(), 2u);
  EXPECT_TRUE(hero->is_on_hostile_list(a));
  EXPECT_TRUE(hero->remove_hostile(a));
  EXPECT_FALSE(hero->remove_hostile(a));
  EXPECT_FALSE(hero->is_on_hostile_list(a));
  EXPECT_EQ(hero->params().get_int(level, -1, nullptr), 3) << "the level is the threat update's to lower";
}

TEST_F(CombatTarget, TheThreatCapacityDefaultsToTwo) {
  combat_target_inode* hero = add(0);
  EXPECT_EQ(hero->get_threat_capacity(), 2);
  hero->params().set_int(h("current_threat_level"), 1);
  // The capacity is an inclusive limit: level 1 plus 1 is 2 and fits into 2, while 1 plus 2 is 3
  // and does not. With capacity 3 the same request of 2 fits exactly. The engagement capacity
  // differs, as there the sum must stay below the limit.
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
  // Setting the owner again must not replace the list, because pointers to it and the engagers
  // already in it would be lost.
  hero->set_owner(hero->get_owner());
  EXPECT_EQ(hero->get_engagement(), list) << "made once";
  // Without a list each engagement call has to do nothing and report false or 0, so that callers
  // need not check the team first.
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
  struct row {
    const char* what;
    int32_t capacity;  // 0: the default
    std::vector<int32_t> weights;  // 0: the default
    // The running sum of weights must stay strictly below the capacity. With the defaults the sums
    // are 1, 2 and 3, and 3 is not below 3, so two are engaged. With weights 2, 1, 1 the second
    // already reaches 3, which leaves one.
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
    for (int32_t i = 0; i < static_cast<int32_t>(engagers.size()); ++i) {
      // Engaged and waiting engagers share one array, the engaged ones first, so indexing past
      // engaged_count() reaches the waiting ones. The position in the list is used because the
      // ordering need not keep the order of adding.
      combat_target_inode* e = hero->engaged_begin()[i];
      EXPECT_EQ(engage_flag_of(e), i < r.engaged) << r.what << " #" << i;
    }
  }
}

TEST_F(CombatTarget, EngagersAreOrderedByWeightThenDistanceAndTheDeadAreDropped) {
  combat_target_inode* hero = add(0);
  // The weights add up to 5 once the dead one is gone, far below 100, so everybody is engaged and
  // the order can be read from engaged_begin() alone.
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
  dead->params().set_int(h("engagement_weight"), 9);
  // They join in an order that matches neither weight nor distance, so the expected result can
  // come only from the sort.
  for (combat_target_inode* e : {far_light, near_light, dead, unset, heavy}) ASSERT_TRUE(hero->add_engager(e));
  ASSERT_TRUE(hero->add_engager(near_light)) << "already listed";
  EXPECT_EQ(hero->get_engagement()->count, 5u) << "listed once";
  // Killed after joining, so that the ordering has to drop it. Its weight of 9 would put it first
  // if it stayed.
  dead->get_owner()->alive = 0;
  hero->update_engagement();
  // "slim_target_distance" unset is -1: nearest of the light ones.
  const combat_target_inode* expected[] = {heavy, unset, near_light, far_light};
  ASSERT_EQ(hero->get_engagement()->count, 4u);
  // The weight comes before the distance: the heavy one leads although it is farthest away at 50.
  // The light ones follow by distance, -1, 5 and 20.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hero->engaged_begin()[i], expected[i]) << i;
  EXPECT_EQ(hero->get_engagement()->slots[4], nullptr) << "slots past the count are cleared";
  EXPECT_EQ(hero->engaged_count(), 4);
  EXPECT_EQ(hero->waiting_end(), hero->engaged_begin() + 4);
}

TEST_F(CombatTarget, TheEngagementListStopsAt160AndCountsTheEngagersItRefused) {
  combat_target_inode* hero = add(0);
  // Bare modules without actors are enough for joining, and the vector owns them, since the list
  // keeps plain pointers. 162 of them fill the 160 slots and leave two to refuse.
  std::vector<std::unique_ptr<combat_target_inode>> engagers;
  for (int i = 0; i < 162; ++i) engagers.push_back(std::make_unique<combat_target_inode>());
  for (int i = 0; i < 160; ++i) ASSERT_TRUE(hero->add_engager(engagers[i].get())) << i;
  EXPECT_FALSE(hero->add_engager(engagers[160].get())) << "the 161st is refused";
  EXPECT_FALSE(hero->add_engager(engagers[161].get()));
  // A module that is already listed must be recognised before the list is judged full. Otherwise
  // this call would fail and raise the dropped count to 3.
  EXPECT_TRUE(hero->add_engager(engagers[0].get())) << "a listed one is still listed";
  engagement_list* list = hero->get_engagement();
  EXPECT_EQ(list->count, 160u);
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
  std::promise<void> engager_locked;
  std::atomic<bool> joined{false};
  std::thread job([&] {
    recursive_lock_guard own(&engager->lock);
    // Signalled only after the job has its own lock, so the main thread starts its timed wait when
    // both module locks are really held.
    engager_locked.set_value();
    joined = hero->add_engager(engager);
  });
  engager_locked.get_future().wait();
  // Bounded: a list that took the module's lock would leave the job waiting.
  for (int i = 0; i < 5000 && !joined; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // An EXPECT and not an ASSERT: returning here would destroy a thread that is still joinable,
  // which terminates the program, and would leave the hero's module locked.
  EXPECT_TRUE(joined) << "add_engager waited for the hero's module lock";
  // Released before the join, so that a job stuck on this lock can still finish and the test fails
  // with a message instead of hanging.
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
  // Forty engagers of the default weight 1 stay far below 1000, so all of them must end up
  // engaged.
  hero->set_engagement_capacity(1000);
  std::vector<combat_target_inode*> engagers;
  // All actors exist before the first thread starts, which leaves the engagement list as the thing
  // the threads compete for.
  for (int i = 0; i < 40; ++i) engagers.push_back(add(1));
  std::vector<std::thread> jobs;
  // Two threads take the even indices and two the odd ones, starting at 0, 2, 1 and 3. Every
  // engager from index 2 on is thus added by two threads at once, and a check for duplicates made
  // outside the lock could list it twice.
  for (int t = 0; t < 4; ++t)
    jobs.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (size_t i = t; i < engagers.size(); i += 2) hero->add_engager(engagers[i]);
    });
  // Orders the list while others are joining, so a sort that lost or repeated an entry during a
  // join would show in the final count.
  std::thread orderer([&] {
    for (int round = 0; round < 50; ++round) hero->update_engagement();
  });
  for (std::thread& j : jobs) j.join();
  orderer.join();
  // The last ordering in the thread may have run before the last engager joined, so one more is
  // needed before the engaged count is final.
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
  // Works on the lists of all modules instead of one hero. With default weights and capacity 3,
  // two of the three engagers are engaged.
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
  // Owned by the test and not by a core, so that its destruction happens exactly at the reset
  // below.
  auto gone = std::make_unique<combat_target_inode>();
  for (combat_target_inode* e : {first, gone.get(), last}) hero->add_engager(e);
  // The split is set by hand because update_engagement() would drop the module that has no actor.
  hero->get_engagement()->reservists_begin = hero->get_engagement()->slots + 2;  // first and gone engaged
  hero->add_hostile(gone.get());
  hero->add_hostile(first);
  // The destructor must take the module out of every list that names it, or those lists would keep
  // a dangling pointer. Here the last engager moves from slot 2 to slot 1 and the start of the
  // waiting part moves back by one, giving one engaged and one waiting.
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
  struct row {
    const char* what;
    uint32_t mode;
    // The initialisers give the handle, the value and the score, in that order; the last field is
    // 0 in every row.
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
  };
  for (const row& r : rows) {
    // Scores that are nearly equal fall back to the value: 1.00005 against 1.0 differs by 0.00005,
    // so 0.2 loses to 0.8. At 1.0002 the difference is large enough for the score to decide, and
    // the same two values no longer matter.
    EXPECT_EQ(combat_target_inode::hit_before(r.mode, r.a, r.b), r.a_first) << r.what;
    // A hit must never come before itself, as a sort needs a strict order and may misbehave
    // without one.
    EXPECT_FALSE(combat_target_inode::hit_before(r.mode, r.a, r.a)) << r.what;
  }
  combat_target_inode node;
  node.sort_mode = 1;
  // The values are all equal, so the score alone decides: 7, then 3, then the unrated one, which
  // gives the handles 3, 2, 1.
  std::vector<target_hit_info> hits = {{1, 0.5f, unset, 0}, {2, 0.5f, 3.0f, 0}, {3, 0.5f, 7.0f, 0}};
  node.sort_candidates(hits);
  EXPECT_EQ(hits[0].handle, 3u);
  EXPECT_EQ(hits[1].handle, 2u);
  EXPECT_EQ(hits[2].handle, 1u);
}

// ---- world list ----

TEST_F(CombatTarget, TheCursorWalksEveryModuleAndMovesOnWhenItsModuleGoes) {
  // Added before the two bare modules, so newest first gives the list second, first, walker.
  combat_target_inode* walker = add(0);
  auto first = std::make_unique<combat_target_inode>();
  auto second = std::make_unique<combat_target_inode>();
  // Newest first.
  EXPECT_EQ(combat_target_inode::list_head(), second.get());
  walker->start_candidates();
  EXPECT_EQ(walker->cursor, second.get());
  EXPECT_EQ(walker->current_candidate(), 0u) << "a module without an actor";
  // The walker's cursor points at this module. Its destructor has to move the cursor along, or the
  // next step would read freed memory.
  second.reset();
  EXPECT_EQ(walker->cursor, first.get()) << "moved on from the module that went";
  EXPECT_EQ(walker->next_in_list(), walker);
  EXPECT_TRUE(walker->candidate_is_self());
  EXPECT_EQ(walker->current_candidate(), actor_of(walker)->handle);
  int rest = 0;
  while (!walker->candidates_done()) {
    walker->next_in_list();
    ++rest;
  }
  // Only a lower bound is checked, because the test relies on the three newest entries of the list
  // and not on what may follow them.
  EXPECT_GE(rest, 1);
  walker->start_candidates();
  // Ends a walk that has just begun, so the cursor must count as done without having passed the
  // rest of the list.
  walker->end_candidates();
  EXPECT_TRUE(walker->candidates_done());
}

}  // namespace
