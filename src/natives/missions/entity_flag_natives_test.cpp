#include "natives/missions/entity_flag_natives.h"

#include <gtest/gtest.h>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"

namespace {

class EntityFlagNatives : public entity_test::world_fixture {
 protected:
  void call(const char* name, uint32_t e, float value) {
    call_listed_native(entity_flag_natives(), name, {e, float_word(value)});
  }
};

// A value of 0.5 or less locks, above unlocks; the lock reads as the hero's
// flag does, and the hero flag itself is left alone.
TEST_F(EntityFlagNatives, DamageLockedFollowsTheValueAroundAHalf) {
  entity e(string_hash("e"), 0);
  const struct {
    float value;
    bool locked;
  } rows[] = {{0.5f, true}, {0.51f, false}, {0.0f, true}, {-1.0f, true}, {1.0f, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    call("slf__entity__set_damage_locked__num__t", e.handle, r.value);
    EXPECT_EQ(e.is_hero_or_damage_locked(), r.locked);
    EXPECT_FALSE(e.is_hero());
  }
  e.set_hero(true);
  EXPECT_TRUE(e.is_hero_or_damage_locked());
  e.set_hero(false);
  // The attack form follows the same rule.
  call("slf__entity__set_attack_damage_locked__num__t", e.handle, 0.5f);
  EXPECT_TRUE(e.is_hero_or_damage_locked());
  call("slf__entity__set_attack_damage_locked__num__t", e.handle, 0.51f);
  EXPECT_FALSE(e.is_hero_or_damage_locked());
}

// 0 takes the entity out of the AI's sight tests, anything else puts it
// back; an actor with an AI never blocks.
TEST_F(EntityFlagNatives, AiLosBlockAndTheSightPredicate) {
  entity e(string_hash("e"), 0);
  EXPECT_TRUE(e.blocks_ai_sight());
  call("slf__entity__set_ai_los_block__num__t", e.handle, 0.0f);
  EXPECT_FALSE(e.blocks_ai_sight());
  call("slf__entity__set_ai_los_block__num__t", e.handle, 2.0f);
  EXPECT_TRUE(e.blocks_ai_sight());

  actor a(string_hash("a"), 0);
  EXPECT_TRUE(a.blocks_ai_sight()) << "no AI";
  ai_holder holder{};
  int core = 0;
  holder.core = reinterpret_cast<ai_core*>(&core);
  a.ai_holder = &holder;
  EXPECT_FALSE(a.blocks_ai_sight());
  a.ai_holder = nullptr;

  call("slf__entity__set_ai_los_block__num__t", 0x7fff, 0.0f);  // no entity: nothing happens
}

}  // namespace
