// The combat attack: the press inside the input window, the press-time
// competition, the region search with close-in, the reduced score, keeping
// and refreshing targets, fresh presses, forced starts and the two locks.

#include "hero/player_interface/attacks/plr_combat_attack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "ai/behaviours/target_search/target_flags.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

using ai_actor_list_test::fake_actor;
using ai_actor_list_test::fake_actor_list;

// The scripted animation keeps its parameters under the hash of their name, so a test must store a
// value through this for the attack to find it.
uint32_t h(const char* s) { return compute_string_hash(s); }

// The AI core's lists' lock: the global AI lock, the second process-wide one.
recursive_lock* ai_lists_lock() { return &global_recursive_locks[1]; }

// Reads the lock's owner as two 32-bit words: the first must be the calling thread's id and the
// second zero. It answers for the calling thread alone; a lock held by another thread gives false.
bool held_here(recursive_lock* lock) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// Gives the two answers the attack asks of the player interface from plain fields, so a test sets
// them directly. With preferred left at 0 the attack falls through to its general search.
class test_player_interface : public player_interface {
 public:
  entity_handle preferred = 0;
  std::vector<entity_handle> combat_targets;
  entity_handle get_preferred_attack_target(const plr_combat_attack*) const override { return preferred; }
  bool is_combat_target(entity_handle e) const override {
    return std::find(combat_targets.begin(), combat_targets.end(), e) != combat_targets.end();
  }
};

// Builds a hero at the origin with an animation node, a movement stick and one button. Each test
// then scripts the animation time, the input window and the button, and calls the attack directly
// instead of going through the roster.
class PlrCombatAttack : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
    // An idle stick counts as standing still, which lets the close-in search accept targets behind
    // the hero. Tests that are about the region itself push the stick to 1 first.
    stick_magnitude = 0.0f;
    stick_direction = vector3d{0, 0, 1};
    pi.axis_controls[0] = &movement;
    hero = actors.add({0, 0, 0});
    // The node is handed to the hero's AI core, where the attack looks it up; the fixture keeps a
    // plain pointer to script it.
    anim = new als_inode();
    hero->core->add_inode(anim);
    anim->system = &als.system;
    // With a length of 1, the progress set by at_anim_time equals the animation time that the
    // attack records as its press time.
    als.base.length = 1.0f;
    pi.owner = hero;
    button.clear();
  }
  // The pointers into fixture members (the stick and the scripted animation system) are cut before
  // the actors go, and the world comes down last, after everything SetUp built on it.
  void TearDown() override {
    pi.axis_controls[0] = nullptr;
    anim->system = nullptr;
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }
  // Sets progress, a fraction of the length, not seconds. The two agree only while the length is
  // 1.
  void at_anim_time(float t) { als.base.progress = t; }
  void window(float begin, float end) {
    als.base.floats[h("combat_button_begin_time")] = begin;
    als.base.floats[h("combat_button_end_time")] = end;
  }
  // Sets flags that stay until release() or another write, so the same press is seen again by each
  // later evaluate.
  void press() { button.flags = game_control::flag_pressed | game_control::flag_down; }
  void release() { button.flags = 0; }
  // The default region, with the given button and flags.
  void setup(plr_combat_attack& a, bool allow_without, bool ties = false, uint32_t mask = 0) {
    // A distance band of 0 to 6, a cone cosine of 0.5 (60 degrees to either side of the facing),
    // heights from -5 to 5, and an elevation limit below -1, which switches that limit off.
    // Close-in is on, so a test with an idle stick also accepts near targets behind the hero.
    a.configure(&button, allow_without, mask, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, true, ties);
  }

  // The stick: the player interface's movement axis control, its magnitude
  // and world direction.
  player_axis_control movement;
  // Aliases into movement, which the player interface reads through axis_controls[0]; writing them
  // is what moves the stick.
  float& stick_magnitude = movement.magnitude;
  vector3d& stick_direction = movement.ground_direction;
  fake_actor_list actors;
  fake_actor* hero = nullptr;
  als_stand_in::scripted_system als;
  als_inode* anim = nullptr;
  test_player_interface pi;
  game_control button;
};

TEST_F(PlrCombatAttack, APressCountsOnlyInsideTheInputWindowBoundsIncluded) {
  window(0.3f, 0.6f);
  const struct {
    float t;
    bool accepted;
  } rows[] = {{0.2f, false}, {0.3f, true}, {0.45f, true}, {0.6f, true}, {0.61f, false}};
  // Each row needs a new attack, because an accepted press time stays in the attack and would
  // still be pending in the next row. A best of -1 means that no press leads yet, so acceptance
  // depends on the window alone.
  for (const auto& r : rows) {
    plr_combat_attack a;
    setup(a, true);
    at_anim_time(r.t);
    press();
    float best = -1.0f;
    EXPECT_EQ(a.evaluate(0, &pi, anim, 0.016f, &best, 38, nullptr), r.accepted) << r.t;
    EXPECT_FLOAT_EQ(a.press_time, r.accepted ? r.t : -1.0f) << r.t;
    EXPECT_FLOAT_EQ(best, r.accepted ? r.t : -1.0f) << r.t;
  }
  // Without a window parameter the window is the whole animation.
  als.base.floats.clear();
  // Progress 0.9 of a length of 2 gives the expected press time 1.8. The button still carries the
  // press from the loop above.
  als.base.length = 2.0f;
  at_anim_time(0.9f);
  plr_combat_attack a;
  setup(a, true);
  float best = -1.0f;
  EXPECT_TRUE(a.evaluate(0, &pi, anim, 0.016f, &best, 38, nullptr));
  EXPECT_FLOAT_EQ(a.press_time, 1.8f);
}

TEST_F(PlrCombatAttack, AnAcceptedPressWithoutTargetsLosesUnlessAllowedButKeepsItsTime) {
  window(0.0f, 1.0f);
  at_anim_time(0.5f);
  press();
  plr_combat_attack a;
  setup(a, false);
  float best = -1.0f;
  // The press is accepted and remembered, but with no target and allow_without clear the attack
  // may not lead, so the caller's best time must stay at -1. If it rose to 0.5 here, the attack
  // would compete with its own press next frame.
  EXPECT_FALSE(a.evaluate(0, &pi, anim, 0.016f, &best, 38, nullptr));
  EXPECT_FLOAT_EQ(a.press_time, 0.5f);
  EXPECT_FLOAT_EQ(best, -1.0f);
  EXPECT_TRUE(a.held);
  // Next frame, button up and an enemy in front: the pending press finds it.
  release();
  fake_actor* enemy = actors.add({0, 0, 3});
  EXPECT_TRUE(a.evaluate(0, &pi, anim, 0.016f, &best, 38, nullptr));
  // held follows the button on each evaluate, while press_time outlives the release; that is what
  // lets a press wait for a target.
  EXPECT_FALSE(a.held);
  ASSERT_EQ(a.get_targets()->size(), 1u);
  EXPECT_EQ(a.get_targets()->front().handle, enemy->handle);
  EXPECT_GT(a.get_targets()->front().value, 0.0001f);
}

TEST_F(PlrCombatAttack, ThePressTimeCompetitionWithTiesAndNearTies) {
  enum current_kind { none, without_targets, with_targets };
  // A press slightly older than the best can still lead. At 0.5 against 0.505 it does so when ties
  // are set, or when it has a target and the current attack has none. At 0.5 against 0.52 the gap
  // is too wide, even with ties set.
  const struct {
    const char* what;
    float best;  // the best press time so far; this attack presses at 0.5
    bool ties;
    bool enemy;  // this attack finds a target
    current_kind current;
    bool leads;
  } rows[] = {
      {"later press wins", 0.4f, false, true, none, true},
      {"equal time, ties clear: the earlier attack stays", 0.5f, false, true, with_targets, false},
      {"equal time, ties set: this one takes over", 0.5f, true, true, with_targets, true},
      {"0.005 early, targets, current without targets", 0.505f, false, true, without_targets, true},
      {"0.005 early, current has targets", 0.505f, false, true, with_targets, false},
      {"0.005 early, no current attack", 0.505f, false, true, none, false},
      {"0.005 early, nothing found", 0.505f, false, false, without_targets, false},
      {"0.005 early, ties set, current has targets", 0.505f, true, true, with_targets, true},
      {"0.02 early, ties set", 0.52f, true, true, with_targets, false},
  };
  window(0.0f, 1.0f);
  for (const auto& r : rows) {
    fake_actor* enemy = r.enemy ? actors.add({0, 0, 3}) : nullptr;
    plr_combat_attack current;
    setup(current, true);
    // The hero's own handle serves as the target because the competition needs no more than a
    // non-empty list on the current attack.
    if (r.current == with_targets) current.start_with_target(&pi, target_hit_info_for(hero->handle), 0);
    at_anim_time(0.5f);
    press();
    plr_combat_attack a;
    setup(a, true, r.ties);
    float best = r.best;
    // The row kind none passes a null current attack, which must not count as a current attack
    // without targets: the two kinds give opposite results at 0.505.
    const bool led = a.evaluate(1, &pi, anim, 0.016f, &best, 0, r.current == none ? nullptr : &current);
    EXPECT_EQ(led, r.leads) << r.what;
    EXPECT_FLOAT_EQ(best, r.leads ? 0.5f : r.best) << r.what;
    // Leaves the hero alone in the world again, so the next row finds an enemy only if it adds
    // one.
    if (enemy != nullptr) actors.remove_last();
  }
}

TEST_F(PlrCombatAttack, AWithoutControlEntryOtherThanSixIsResetAndSixLivesOnItsTargets) {
  plr_combat_attack a;
  // allow_without is set, yet the entry still ends when its target goes: a forced entry lives on
  // its targets, whatever this flag says.
  a.configure(nullptr, true, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, true, false);
  fake_actor* enemy = actors.add({0, 0, 3});
  at_anim_time(0.25f);
  // A forced start takes the current animation time as its press time, so it can compete in the
  // roster without any button.
  a.start_with_target(&pi, target_hit_info_for(enemy->handle), 77);
  EXPECT_FLOAT_EQ(a.press_time, 0.25f);
  EXPECT_EQ(a.tag, 77u);
  float best = -1.0f;
  EXPECT_TRUE(a.evaluate(plr_attack_forced_index, &pi, anim, 0.016f, &best, 38, nullptr));
  EXPECT_FLOAT_EQ(best, 0.25f);
  // The target leaves: entry 6 drops out and goes idle.
  enemy->flags |= entity_base::flag_in_limbo;
  best = -1.0f;
  EXPECT_FALSE(a.evaluate(plr_attack_forced_index, &pi, anim, 0.016f, &best, 38, nullptr));
  EXPECT_FLOAT_EQ(a.press_time, -1.0f);
  // Any other entry without a control is reset at once.
  a.start_with_target(&pi, target_hit_info_for(enemy->handle), 0);
  // The index decides here, not the attack: the same object that could lead as entry 6 loses its
  // press time and its targets as entry 2.
  EXPECT_FALSE(a.evaluate(2, &pi, anim, 0.016f, &best, 38, nullptr));
  EXPECT_FLOAT_EQ(a.press_time, -1.0f);
  EXPECT_FALSE(a.has_targets());
}

TEST_F(PlrCombatAttack, StandingStillClosesInOnAnythingWithinTwoMetres) {
  // At 1.5 metres it lies inside the close-in radius of 2, but straight behind the hero its cosine
  // is -1, far outside the 0.5 cone. Only close-in can find it.
  actors.add({0, 0, -1.5f});  // behind the hero
  const struct {
    const char* what;
    float stick;
    bool close_in;
    int32_t state;
    bool found;
  } rows[] = {
      {"stick idle", 0.0f, true, hero_state_standing, true},
      {"stick pushed", 1.0f, true, hero_state_standing, false},
      {"close-in off", 0.0f, false, hero_state_standing, false},
      {"in the combat state", 0.0f, true, hero_state_combat, false},
  };
  // The first row meets every condition for close-in, and each later row breaks exactly one of
  // them.
  for (const auto& r : rows) {
    stick_magnitude = r.stick;
    pi.state_id = r.state;
    plr_combat_attack a;
    a.configure(&button, false, 0, 0.0f, 6.0f, 0.5f, -5.0f, 5.0f, -1.1f, r.close_in, false);
    EXPECT_EQ(a.find_targets(&pi, nullptr, true, true), r.found) << r.what;
    // A negative min_distance stands for a radius accepted in any direction. Were such a value
    // left behind by close-in, later searches would accept targets behind a moving hero.
    EXPECT_FLOAT_EQ(a.min_distance, 0.0f) << r.what << ": the band is put back";
  }
  // A direction argument decides "moving" in place of the stick.
  stick_magnitude = 0.0f;
  pi.state_id = hero_state_standing;
  plr_combat_attack a;
  setup(a, false);
  const vector3d forward{0, 0, 1};
  // The stick is idle, so close-in would apply, but a given direction counts as moving and the
  // enemy behind is not found.
  EXPECT_FALSE(a.find_targets(&pi, &forward, true, true));
}

TEST_F(PlrCombatAttack, TheFacingFollowsTheStickThenTheHeroAndIsFlattened) {
  plr_combat_attack a;
  vector3d f;
  a.get_facing(&f, &pi, nullptr);
  EXPECT_NEAR(f.z, 1.0f, 1e-6f);  // idle stick: the hero's forward axis
  stick_magnitude = 1.0f;
  stick_direction = vector3d{1, 1, 0};  // tilted up: the up part is removed
  a.get_facing(&f, &pi, nullptr);
  EXPECT_NEAR(f.x, 1.0f, 1e-6f);
  EXPECT_NEAR(f.y, 0.0f, 1e-6f);
  // Flattening leaves a zero vector, which has no direction to normalise, so the facing falls back
  // to the hero's forward axis.
  stick_direction = vector3d{0, 1, 0};  // straight up: the hero's forward
  a.get_facing(&f, &pi, nullptr);
  EXPECT_NEAR(f.z, 1.0f, 1e-6f);
  // A given direction goes before the stick and is normalised too: length 2 comes out as 1.
  const vector3d left{-2, 0, 0};
  a.get_facing(&f, &pi, &left);
  EXPECT_NEAR(f.x, -1.0f, 1e-6f);
}

TEST_F(PlrCombatAttack, TheReducedScoreRanksDeadAndPlainObjectsBelowTheThreshold) {
  enum outcome { full, reduced, no_target };
  const struct {
    const char* what;
    bool ai;
    bool alive;
    bool special_target;
    uint32_t mask;
    bool combat_target;
    outcome result;
  } rows[] = {
      {"live AI actor", true, true, false, 0, false, full},
      {"dead AI actor, mask bit 15", true, false, false, 0x8000, false, reduced},
      {"dead AI actor, mask bit 15, combat target", true, false, false, 0x8000, true, full},
      {"dead AI actor, no bit 15", true, false, false, 0, false, full},
      {"dead actor without AI, mask bit 15", false, false, false, 0x8000, false, no_target},
      {"object without AI", false, true, false, 0, false, reduced},
      {"object without AI, entity flag 12", false, true, true, 0, false, full},
  };
  for (const auto& r : rows) {
    fake_actor* e = actors.add({0, 0, 3}, r.ai);
    // Death is set where each kind of actor keeps it: the AI core's alive flag with AI, the damage
    // interface's hit points without.
    if (r.ai) e->core->alive = r.alive ? 1 : 0;
    if (!r.alive && !r.ai) damage_interface_of(e)->hit_points.current = 0;
    if (r.special_target) e->flags |= entity_base::flag_special_target;
    // Assigning a count of 0 or 1 also clears the list, so no handle from the row before can turn
    // a reduced score into a full one.
    pi.combat_targets.assign(r.combat_target ? 1 : 0, e->handle);
    plr_combat_attack a;
    setup(a, false, false, r.mask);
    // score_target is called here without a search before it, so the facing and up it measures
    // with must be filled in first; reset leaves the facing at zero.
    a.get_facing(&a.facing, &pi, nullptr);
    a.get_up(&a.up, &pi, nullptr);
    target_hit_info probe = target_hit_info_for(e->handle);
    // The unreduced score to compare against, from the shared collector. Its numbers repeat the
    // region in setup() and must change together with it.
    const float s = target_search_results::collect(&probe, hero, {0, 0, 0}, a.facing, a.up, 0.0f, 6.0f, -5.0f,
                                                   5.0f, 0.5f, -1.1f, r.mask, nullptr, nullptr, 0, 20);
    ASSERT_GT(s, 0.0001f) << r.what;
    target_hit_info hit = target_hit_info_for(e->handle);
    const float got = a.score_target(&hit, &pi, 0);
    // The reduction keeps the order of scores but moves them just above -1: a score of 1 becomes 2
    // * 0.05 - 0.9999 = -0.8999. Any score from 0 up to 19 therefore lands below the 0.0001
    // threshold and still differs from the -1 of no target.
    const float want = r.result == full ? s
                       : r.result == reduced ? static_cast<float>((static_cast<double>(s) + 1.0) * 0.05 - 0.9999)
                                             : -1.0f;
    EXPECT_FLOAT_EQ(got, want) << r.what;
    if (r.result == reduced) {
      EXPECT_LT(got, 0.0001f) << r.what;
    }
    actors.remove_last();
  }
  // A handle that resolves to no entity must score as no target instead of being dereferenced.
  target_hit_info gone = target_hit_info_for(0x1234);
  plr_combat_attack a;
  EXPECT_FLOAT_EQ(a.score_target(&gone, &pi, 0), -1.0f);
}

TEST_F(PlrCombatAttack, MaintainingTheCurrentTargetScoresOnlyTheCombatStatesTargets) {
  fake_actor* kept = actors.add({0, 0, 3});
  fake_actor* other = actors.add({0, 0, 2});
  fake_actor* behind = actors.add({0, 0, -5});
  pi.state_id = hero_state_combat;
  // In the combat state this parameter replaces the region test by membership of the combat
  // targets. The enemy 5 metres behind scores 1, while the nearer one in front, not on the list,
  // scores -1.
  als.base.ints[h("maintain_current_target")] = 1;
  pi.combat_targets = {kept->handle, behind->handle};
  plr_combat_attack a;
  setup(a, false);
  for (auto [e, want] : {std::pair{kept, 1.0f}, {other, -1.0f}, {behind, 1.0f}}) {
    target_hit_info hit = target_hit_info_for(e->handle);
    EXPECT_FLOAT_EQ(a.score_target(&hit, &pi, 0), want);
  }
}

TEST_F(PlrCombatAttack, HitsAreSortedBestFirstAndEqualScoresKeepTheWalkOrder) {
  fake_actor* left = actors.add({-1, 0, 3});
  fake_actor* right = actors.add({1, 0, 3});  // the same score as left
  fake_actor* near = actors.add({0, 0, 1});
  actors.add({0, 0, 9});  // beyond the band
  fake_actor* object = actors.add({0, 0, 2}, false);  // damageable, no AI
  // Without this flag an object without AI gets the reduced score, falls below the threshold and
  // would be missing from the hits.
  object->flags |= entity_base::flag_special_target;
  stick_magnitude = 1.0f;  // moving: no close-in
  plr_combat_attack a;
  setup(a, false);
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  std::vector<uint32_t> order;
  for (const target_hit_info& t : *a.get_targets()) order.push_back(t.handle);
  // The distances are 1, 2 and, for the last two, the square root of 10, about 3.16. Left precedes
  // right because it was added first and their scores are equal.
  EXPECT_EQ(order, (std::vector<uint32_t>{near->handle, object->handle, left->handle, right->handle}));
  EXPECT_FLOAT_EQ((*a.get_targets())[2].value, (*a.get_targets())[3].value);
  // Without collect the old targets stay and the answer is the same.
  EXPECT_TRUE(a.find_targets(&pi, nullptr, false, true));
  EXPECT_EQ(a.get_targets()->size(), 4u);

  // Enough equal scores that an unstable sort would shuffle them.
  std::vector<uint32_t> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(actors.add({0, 0, 4})->handle);
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  order.clear();
  for (const target_hit_info& t : *a.get_targets()) order.push_back(t.handle);
  ASSERT_EQ(order.size(), 44u);
  // The first four hits outrank the crowd at 4 metres, so the 40 equal scores begin at index 4 and
  // must appear in the order they were added.
  EXPECT_EQ(std::vector<uint32_t>(order.begin() + 4, order.end()), crowd);
}

// The AI walk does not lean on the radius query alone: an actor with AI
// that the entity grid does not hold (so the query never meets it) is still
// a candidate, while an object without AI is found through the query only.
TEST_F(PlrCombatAttack, AnActorWithAiOutsideTheGridIsStillACandidate) {
  fake_actor* unfiled = actors.add({0, 0, 3});
  fake_actor* filed = actors.add({0.5f, 0, 4});
  fake_actor* object = actors.add({0, 0, 2}, false);
  object->flags |= entity_base::flag_special_target;
  // This takes away the grid entry alone. The actor with AI is still reached through the AI actor
  // list, whereas the object has no second way in and drops out.
  the_entity_grid().remove(unfiled);
  the_entity_grid().remove(object);
  stick_magnitude = 1.0f;
  plr_combat_attack a;
  setup(a, false);
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  std::vector<uint32_t> order;
  for (const target_hit_info& t : *a.get_targets()) order.push_back(t.handle);
  EXPECT_EQ(order, (std::vector<uint32_t>{unfiled->handle, filed->handle}));
}

// What the radius query refused is no candidate, whether the walk met it
// or not; and what one search's query listed counts for that search only.
TEST_F(PlrCombatAttack, WhatTheQueryRefusesIsNoCandidateInThisSearchOrTheNext) {
  // Hidden: refused by the query's test, though in the attack's region.
  fake_actor* hidden_filed = actors.add({0, 0, 3});
  fake_actor* hidden_unfiled = actors.add({0.5f, 0, 3});
  fake_actor* shown = actors.add({0, 0, 4});
  // One hidden actor is met by the radius query and the other only by the AI walk, so both ways to
  // a candidate have to apply the same refusal.
  for (fake_actor* a : {hidden_filed, hidden_unfiled}) a->flags &= ~entity_base::flag_visible;
  the_entity_grid().remove(hidden_unfiled);
  stick_magnitude = 1.0f;
  plr_combat_attack a;
  setup(a, false);
  const auto found = [&a] {
    std::vector<uint32_t> order;
    for (const target_hit_info& t : *a.get_targets()) order.push_back(t.handle);
    return order;
  };
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  EXPECT_EQ(found(), std::vector<uint32_t>{shown->handle});

  // Listed by the first search; hidden and out of the grid for the second,
  // which never meets it and must test it afresh.
  shown->flags &= ~entity_base::flag_visible;
  the_entity_grid().remove(shown);
  // A collecting search that finds nothing empties the list, so the hit from the first search does
  // not linger.
  EXPECT_FALSE(a.find_targets(&pi, nullptr, true, true));
  EXPECT_TRUE(found().empty());
}

TEST_F(PlrCombatAttack, APreferredTargetThatScoresIsTheOnlyHit) {
  fake_actor* near = actors.add({0, 0, 1});
  fake_actor* far = actors.add({0, 0, 5});
  fake_actor* behind = actors.add({0, 0, -5});
  stick_magnitude = 1.0f;
  plr_combat_attack a;
  setup(a, false);
  // The preferred enemy wins although the one at 1 metre would score better, and the general
  // search is not used to add others.
  pi.preferred = far->handle;
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  ASSERT_EQ(a.get_targets()->size(), 1u);
  EXPECT_EQ(a.get_targets()->front().handle, far->handle);
  pi.preferred = behind->handle;  // outside the region: the general search runs
  ASSERT_TRUE(a.find_targets(&pi, nullptr, true, true));
  // The preferred enemy scores as no target here, so the list holds the two in front, best first,
  // and not the one behind.
  ASSERT_EQ(a.get_targets()->size(), 2u);
  EXPECT_EQ(a.get_targets()->front().handle, near->handle);
}

TEST_F(PlrCombatAttack, RefreshDropsWhatIsNoLongerValidAndKeepsTheOrder) {
  fake_actor* a1 = actors.add({0, 0, 1});
  fake_actor* a2 = actors.add({0, 0, 2});
  fake_actor* a3 = actors.add({0, 0, 3});
  plr_combat_attack a;
  setup(a, false);
  at_anim_time(0.1f);
  // The start stores the list as given, without testing it: all five stay until the refresh, which
  // drops the hero himself, the one in limbo and the handle that resolves to nothing.
  a.start_with_targets(&pi,
                       {target_hit_info_for(a1->handle), target_hit_info_for(hero->handle),
                        target_hit_info_for(a2->handle), target_hit_info_for(0x4321), target_hit_info_for(a3->handle)},
                       5);
  ASSERT_EQ(a.get_targets()->size(), 5u);
  a2->flags |= entity_base::flag_in_limbo;
  EXPECT_TRUE(a.refresh_targets(&pi));
  std::vector<uint32_t> order;
  for (const target_hit_info& t : *a.get_targets()) order.push_back(t.handle);
  EXPECT_EQ(order, (std::vector<uint32_t>{a1->handle, a3->handle}));

  // Not allowed outside the combat state: everything goes.
  struct refused : plr_combat_attack {
    bool is_allowed(player_interface*) override { return false; }
  } r;
  setup(r, false);
  r.start_with_target(&pi, target_hit_info_for(a1->handle), 0);
  // In the combat state a refresh does not ask is_allowed, so an attack already under way keeps
  // its targets even when it could not be started now.
  pi.state_id = hero_state_combat;
  EXPECT_TRUE(r.refresh_targets(&pi));
  pi.state_id = hero_state_standing;
  EXPECT_FALSE(r.refresh_targets(&pi));
  EXPECT_FALSE(r.find_targets(&pi, nullptr, true, true));
  // With check_allowed false the search skips is_allowed and finds the same enemies that the call
  // before it refused to look for.
  EXPECT_TRUE(r.find_targets(&pi, nullptr, true, false));
}

// A kept target must still pass the full target test under the attack's
// mask: one that asks for live targets lets a dead one go.
TEST_F(PlrCombatAttack, RefreshKeepsOnlyTargetsTheAttacksMaskStillAccepts) {
  struct row {
    const char* what;
    uint32_t mask;
    int32_t hit_points;
    bool kept;
  };
  const row rows[] = {
      {"alive asked for, alive", ai_target::TARGET_ALIVE, 100, true},
      {"alive asked for, dead", ai_target::TARGET_ALIVE, 0, false},
      {"no mask, dead", 0u, 0, true},
  };
  fake_actor* enemy = actors.add({0, 0, 1});
  damage_interface* d = damage_interface_of(enemy);
  ASSERT_NE(d, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    d->hit_points.current = r.hit_points;
    plr_combat_attack a;
    setup(a, false, false, r.mask);
    at_anim_time(0.1f);
    // Starting on a dead target succeeds under any mask; the mask is applied when the targets are
    // refreshed.
    a.start_with_target(&pi, target_hit_info_for(enemy->handle), 0);
    ASSERT_EQ(a.get_targets()->size(), 1u);
    EXPECT_EQ(a.refresh_targets(&pi), r.kept);
    EXPECT_EQ(a.get_targets()->size(), r.kept ? 1u : 0u);
  }
}

TEST_F(PlrCombatAttack, AFreshPressIsHeldPressedOrWithinOneFrameOfAnimationTime) {
  plr_combat_attack a;
  setup(a, true);
  EXPECT_FALSE(a.is_fresh_press(&pi, 0.1f));  // idle
  window(0.0f, 1.0f);
  at_anim_time(0.5f);
  press();
  float best = -1.0f;
  ASSERT_TRUE(a.evaluate(0, &pi, anim, 0.1f, &best, 38, nullptr));
  EXPECT_TRUE(a.is_fresh_press(&pi, 0.0f));  // held
  release();
  // No evaluate runs after the release, so held has to be cleared by hand; otherwise it would make
  // every row fresh.
  a.held = 0;
  const struct {
    float now, dt;
    bool fresh;
  } rows[] = {{0.55f, 0.1f, true}, {0.59f, 0.1f, true}, {0.65f, 0.1f, false}, {0.5f, 0.0001f, false}};
  // With the press at 0.5, a time of 0.59 is 0.09 old and fresh for a step of 0.1, while 0.65 is
  // 0.15 old and not. In the last row the age is 0, but a step of 0.0001 is too small to count.
  for (const auto& r : rows) {
    at_anim_time(r.now);
    EXPECT_EQ(a.is_fresh_press(&pi, r.dt), r.fresh) << r.now << " " << r.dt;
  }
  button.flags = game_control::flag_let_go_early;  // released inside the press delay
  // Both button checks pass a step of 0, so the answer comes from the flags and not from the age
  // of the press. A disabled flag overrides a pressed one.
  EXPECT_TRUE(a.is_fresh_press(&pi, 0.0f));
  button.flags = game_control::flag_pressed | game_control::flag_disabled_2;
  EXPECT_FALSE(a.is_fresh_press(&pi, 0.0f));
}

TEST_F(PlrCombatAttack, AForcedStartNeedsTheAnimationNode) {
  plr_combat_attack a;
  setup(a, false);
  a.start_with_target(&pi, target_hit_info_for(0), 9);
  EXPECT_FALSE(a.has_targets());  // a zero handle is not appended
  EXPECT_FLOAT_EQ(a.press_time, 0.0f);
  anim->system = nullptr;
  hero->core->owner = nullptr;
  test_player_interface lone;  // a hero without AI
  fake_actor* plain = actors.add({0, 0, 0}, false);
  lone.owner = plain;
  debug_capture capture;
  // Without a node there is no animation time to record, so the attack goes idle and reports it.
  // The press time moves from the 0 of the first start to -1, which shows a reset and not an early
  // return.
  a.start_with_target(&lone, target_hit_info_for(hero->handle), 3);
  EXPECT_FLOAT_EQ(a.press_time, -1.0f);
  EXPECT_FALSE(a.has_targets());
  EXPECT_TRUE(capture.contains("without an animation node"));
  anim->system = &als.system;
}

TEST_F(PlrCombatAttack, ThePlayerInterfaceAsksTheAttackForItsTarget) {
  install_player_interface_setup_services();
  plr_combat_attack a;
  setup(a, false);
  pi.attacks[3] = &a;
  stick_magnitude = 1.0f;
  EXPECT_FALSE(pi.has_attack_target(3));
  actors.add({0, 0, 3});
  EXPECT_TRUE(pi.has_attack_target(3));
  EXPECT_FALSE(a.has_targets());  // the test collects nothing
  // The attack is a local and the player interface outlives it, so the slot is emptied before the
  // test ends.
  pi.attacks[3] = nullptr;
  remove_player_interface_setup_services();
  EXPECT_FALSE(pi.has_attack_target(3));
}

// Records, for every candidate, whether this thread holds the two locks.
struct lock_watch : plr_combat_attack {
  int scored = 0;
  int under_both = 0;
  // Being virtual, this is reached from inside the search for each candidate. It counts, then
  // forwards, so the search result is unchanged.
  float score_target(target_hit_info* hit, player_interface* pi, uint32_t mask) override {
    ++scored;
    if (damage_lock_held() && held_here(ai_lists_lock())) ++under_both;
    return plr_combat_attack::score_target(hit, pi, mask);
  }
};

TEST_F(PlrCombatAttack, TheSearchRunsUnderTheDamageLockThenTheListLock) {
  actors.add({0, 0, 3});
  // Without AI, this one comes through the radius query, so the lock check covers both sources of
  // candidates. It is scored even though its reduced score keeps it out of the hits.
  actors.add({0, 0, 2}, false);
  stick_magnitude = 1.0f;
  lock_watch a;
  setup(a, false);
  EXPECT_TRUE(a.find_targets(&pi, nullptr, true, true));
  EXPECT_GE(a.scored, 2);
  EXPECT_EQ(a.under_both, a.scored);
  EXPECT_FALSE(damage_lock_held());
  EXPECT_FALSE(held_here(ai_lists_lock()));
}

TEST_F(PlrCombatAttack, ASearchUnderTheListLockIsRefusedAndReported) {
  actors.add({0, 0, 3});
  stick_magnitude = 1.0f;
  plr_combat_attack a;
  setup(a, false);
  debug_capture capture;
  // The order is the damage lock first, then the list lock. A search started here would have to
  // take them the other way round and could deadlock with a thread on the damage path, so it
  // returns false despite the enemy in front.
  recursive_lock_enter(ai_lists_lock());
  EXPECT_FALSE(a.find_targets(&pi, nullptr, true, true));
  EXPECT_FALSE(damage_lock_held());
  recursive_lock_release(ai_lists_lock());
  EXPECT_TRUE(capture.contains("under the AI actor-list lock"));
  // Under the damage lock the list lock may be held already: the order holds.
  damage_lock_enter();
  recursive_lock_enter(ai_lists_lock());
  EXPECT_TRUE(a.find_targets(&pi, nullptr, true, true));
  recursive_lock_release(ai_lists_lock());
  damage_lock_leave();
}

TEST_F(PlrCombatAttack, SearchesAndTheDamagePathShareTheLocksWithoutDeadlock) {
  // A grid of four columns from -1.5 to 1.5 and three rows at 1 to 3 metres. The widest case, 1.5
  // aside at 1 metre, has a cosine of about 0.555, just inside the 0.5 cone, so every search
  // should hit all 12.
  for (int i = 0; i < 12; ++i) actors.add({static_cast<float>(i % 4) - 1.5f, 0, 1.0f + static_cast<float>(i / 4)});
  stick_magnitude = 1.0f;
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Each thread owns its attack, because a search writes the facing and the target list. The
      // player interface and the world are shared, and nothing changes them while the threads run.
      plr_combat_attack a;
      setup(a, false);
      for (int i = 0; i < 200; ++i) {
        if (a.find_targets(&pi, nullptr, true, true) && a.get_targets()->size() == 12u) ++found;
      }
    });
  }
  threads.emplace_back([] {
    // The damage path's order: the damage lock, then the AI's list lock.
    for (int i = 0; i < 400; ++i) {
      damage_lock_scope hold;
      recursive_lock_guard list(ai_lists_lock());
    }
  });
  for (std::thread& t : threads) t.join();
  // Three threads of 200 searches, each of which must return the full 12 hits; a single incomplete
  // result lowers the count. The joins above come first, so the count is final.
  EXPECT_EQ(found.load(), 600);
}

}  // namespace
