// The draw and holster actions: their layers, the first weapon that gives
// its place, and the effect applied exactly once.

#include "ai/weapons/weapon_ai_actions.h"

#include <gtest/gtest.h>

#include "ai/weapons/ai_weapon_test_support.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"

namespace {

using namespace ai_weapon_test;

// Gives each test an armed actor and two weapons whose holder is that actor. Both weapons start
// out of the hand with zero counts.
class WeaponActions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    scope = std::make_unique<weapons_scope>();
    body = std::make_unique<armed_actor>();
    fake_weapon w;
    w.holder = body->handle;
    right = scope->arms.add(w);
    left = scope->arms.add(w);
  }
  void TearDown() override {
    // The actor goes before the scope, so its destruction still runs with the test hooks
    // installed.
    body.reset();
    scope.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<weapons_scope> scope;
  std::unique_ptr<armed_actor> body;
  entity* right = nullptr;
  entity* left = nullptr;
};

TEST_F(WeaponActions, LayersByHandsAndADeadFirstWeaponGivesItsPlace) {
  struct row {
    const char* what;
    bool first_alive;
    uint32_t first_hand, second_hand;
    bool with_second;
    int32_t layer;
    // The first hand expected after setup; it differs from first_hand only in the row where the
    // second weapon moves up.
    uint32_t hand_after;
  };
  const row rows[] = {
      {"right hand", true, 0, 2, false, 7, 0},
      {"left hand", true, 1, 2, false, 6, 1},
      {"both hands", true, 0, 1, true, 8, 0},
      {"dead first, live left", false, 0, 1, true, 6, 1},
  };
  // The handle outlives its entity, which is destroyed at the end of the block. It is a stale
  // handle and not the plain 0 that means no weapon.
  uint32_t dead = 0;
  {
    entity gone;
    dead = gone.handle;
  }
  for (const row& r : rows) {
    holster_weapon_ai_action a(body->core.get(), string_hash());
    const uint32_t first = r.first_alive ? right->handle : dead;
    a.setup(first, r.first_hand, r.with_second ? left->handle : 0, r.second_hand);
    EXPECT_EQ(a.anim_layer, r.layer) << r.what;
    EXPECT_EQ(a.first_hand, r.hand_after) << r.what;
    EXPECT_EQ(a.anim_state.value, compute_string_hash("Holster_Weapon")) << r.what;
    // The second weapon has moved into the first place and left its own empty, so the effect can't
    // reach the left weapon twice.
    if (!r.first_alive) {
      EXPECT_EQ(a.first_weapon, left->handle);
      EXPECT_EQ(a.second_weapon, 0u);
      EXPECT_EQ(a.second_hand, 2u);
    }
  }
}

// The three blocks share the fixture's weapons, so the counts and the in_hand bit carry over from
// one block to the next.
TEST_F(WeaponActions, TheEffectComesOnceWithOrWithoutASignal) {
  {
    // Two signals, then the normal stop: one draw of each weapon.
    draw_weapon_ai_action a(body->core.get(), string_hash());
    a.setup(right->handle, 0, left->handle, 1);
    EXPECT_EQ(a.anim_state.value, compute_string_hash("Draw_Weapon"));
    a.start();
    // The event is raised first and the update after it delivers the signal to the action.
    body->raise_event(event_id::ANIM_ACTION);
    a.update(0.1f);
    EXPECT_EQ(scope->arms.of(right).draws, 1u);
    EXPECT_EQ(scope->arms.of(left).draws, 1u);
    // A second signal and then a normal stop both reach apply_once again, and the count must stay
    // at 1.
    body->raise_event(event_id::ANIM_ACTION);
    a.update(0.1f);
    a.stop(false);
    EXPECT_EQ(scope->arms.of(right).draws, 1u);
    EXPECT_TRUE(scope->arms.of(right).flags & weapon_flag::in_hand);
  }
  {
    // No signal: the normal stop applies it.
    draw_weapon_ai_action a(body->core.get(), string_hash());
    a.setup(right->handle, 0, 0, 2);
    a.start();
    a.stop(false);
    // One draw from the block above plus this one; 1 here would mean that stop applied nothing.
    EXPECT_EQ(scope->arms.of(right).draws, 2u);
  }
  {
    // Cancelled before a signal: the weapon stays where it was.
    holster_weapon_ai_action a(body->core.get(), string_hash());
    a.setup(right->handle, 0, 0, 2);
    a.start();
    a.stop(true);
    EXPECT_EQ(scope->arms.of(right).holsters, 0u);
    // The bit was set by the earlier draws, so a holster on this cancelled stop would show up as a
    // cleared bit.
    EXPECT_TRUE(scope->arms.of(right).flags & weapon_flag::in_hand);
  }
}

}  // namespace
