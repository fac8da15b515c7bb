#include "ai/framework/combat/cpu_combat_inode.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "core/math/scalar/random.h"
#include "crt/crt.h"

namespace {

// The brain is found on an actor through its core, in module kind 3; the
// notifications reach it there and pass over anything without one.
TEST(CpuCombatInode, notifications_reach_the_brain_of_an_ai_actor_only) {
  ai_test::ai_actor fighter("fighter");
  ai_test::ai_actor attacker("attacker");
  ai_test::ai_actor plain("plain");
  auto* brain = new ai_test::fake_cpu_combat_inode();
  ASSERT_EQ(fighter.core->add_inode(brain), brain);
  EXPECT_EQ(brain->get_kind(), ai_inode_cpu_combat);
  EXPECT_EQ(cpu_combat_inode_of(&fighter), brain);
  EXPECT_EQ(cpu_combat_inode_of(&plain), nullptr);
  EXPECT_EQ(cpu_combat_inode_of(nullptr), nullptr);

  cpu_combat_inode::notify_incoming_attack(&fighter, &attacker, nullptr, 3);
  cpu_combat_inode::notify_incoming_attack(&plain, &attacker, nullptr, 3);
  cpu_combat_inode::notify_incoming_attack(nullptr, &attacker, nullptr, 3);
  cpu_combat_inode::notify_attack_released(&fighter, &attacker, 7);
  ASSERT_EQ(brain->names(), (std::vector<std::string>{"on_incoming_attack", "on_attack_released"}));
  EXPECT_EQ(brain->calls[0].attacker, &attacker);
  EXPECT_EQ(brain->calls[0].values, std::vector<float>{3.0f});
  EXPECT_EQ(brain->calls[1].values, std::vector<float>{7.0f});
}

// The recovery time draws once in [-1, 1] whatever the variance, so the
// draws after it stay in step.
TEST(CpuCombatInode, recovery_time_is_time_plus_variance_times_one_draw) {
  cpu_combat_inode brain;
  srand(5);
  const float draw = random_range(-1.0f, 1.0f);
  const float second = random_range(-1.0f, 1.0f);
  const float third = random_range(-1.0f, 1.0f);
  srand(5);
  brain.set_recovery_time(2.0f, 0.5f, true);
  EXPECT_FLOAT_EQ(brain.recovery_time, 2.0f + 0.5f * draw);
  EXPECT_TRUE(brain.recovery_flag);
  brain.set_recovery_time(1.5f, 0.0f, false);
  EXPECT_EQ(brain.recovery_time, 1.5f);
  (void)second;
  EXPECT_EQ(random_range(-1.0f, 1.0f), third) << "a zero variance still takes its draw";
}

// A brain without an owner, an attacker or a script neither dodges nor
// blocks, and leaves the strength-test settings as the move gave them.
TEST(CpuCombatInode, without_owner_attacker_or_script_the_answers_are_neutral) {
  cpu_combat_inode brain;
  EXPECT_FALSE(brain.try_dodge(nullptr, 1, nullptr, 0, 0, 4));
  EXPECT_FALSE(brain.try_block(nullptr, 1, nullptr, 0, 0, 0, 4));
  float settings[strength_test_setting_count];
  for (uint32_t i = 0; i < strength_test_setting_count; ++i) settings[i] = static_cast<float>(i);
  brain.adjust_strength_test(nullptr, {}, settings);
  for (uint32_t i = 0; i < strength_test_setting_count; ++i) EXPECT_EQ(settings[i], static_cast<float>(i));
  brain.state_word = 0x80;
  brain.set_last_attack_blocked(true);
  EXPECT_EQ(brain.state_word, 0x180u);
  brain.set_last_attack_blocked(false);
  EXPECT_EQ(brain.state_word, 0x80u);
  brain.set_chain_size(4);
  brain.clear_chain_size();
  EXPECT_EQ(brain.chain_size, 0);
}

}  // namespace
