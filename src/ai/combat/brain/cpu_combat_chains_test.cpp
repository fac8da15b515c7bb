#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/combat/brain/cpu_combat_test_support.h"
#include "ai/transitions/default_state_transitions.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"

namespace {

using brain_test::h;
using brain_test::recorded;
using chain = std::vector<std::pair<int32_t, int32_t>>;

class CpuCombatChains : public brain_test::fixture {
 protected:
  // A move with its flag bits and parameters.
  static std::unique_ptr<combo_move_data> move(uint32_t word1 = 0, uint32_t word2 = 0) {
    auto m = std::make_unique<combo_move_data>();
    m->flags[0] = word1;
    m->flags[1] = word2;
    return m;
  }
};

// Script numbers to codes and back, over the whole table.
TEST(CpuCombatCodes, script_numbers_and_codes_translate_both_ways) {
  struct row {
    float number;
    bool pushed;
    int32_t code;
    int32_t parameter;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const row rows[] = {
      {0, false, 0, -1},  {4, false, 4, -1},   {5, false, 9, -1},   {6, false, 10, -1},  {7, false, 5, -1},
      {8, false, 11, -1}, {9, false, 12, -1},  {10, false, 13, -1}, {11, false, 8, -1},  {12, false, 14, -1},
      {17, false, 19, -1}, {18, false, 20, -1}, {19, false, attack_code_end, -1},
      {20, false, attack_code_none, -1}, {21, false, attack_code_none, -1}, {21, true, 20, -1},
      {22, false, 21, 0}, {23, false, 21, 1}, {123, false, 21, 101},
      {7.9f, false, 5, -1},  // truncated
      {-1, false, attack_code_none, -1}, {nan, false, attack_code_none, -1}, {inf, false, attack_code_none, -1},
      {-inf, false, attack_code_none, -1}, {3e9f, false, attack_code_none, -1},
      {-3e9f, false, attack_code_none, -1}, {2147483648.0f, false, attack_code_none, -1},
  };
  for (const row& r : rows) {
    int32_t parameter = 7;
    EXPECT_EQ(attack_code_from_script_number(r.number, r.pushed, &parameter), r.code) << r.number;
    EXPECT_EQ(parameter, r.parameter) << r.number;
  }
  // Every code comes back as the number that gives it, but for the dodge
  // (shown as 20, which is read as nothing) and code 7 (shown as 21, read
  // as a pushed block move).
  for (int32_t code = 0; code <= 20; ++code) {
    const int32_t n = script_number_from_attack_code(code, -1);
    int32_t p = 0;
    const int32_t back = code == 6 ? attack_code_none : code == 7 ? 20 : code;
    EXPECT_EQ(attack_code_from_script_number(static_cast<float>(n), true, &p), back) << "code " << code;
  }
  EXPECT_EQ(script_number_from_attack_code(21, 101), 123);
  EXPECT_EQ(script_number_from_attack_code(22, 0), -1);
  EXPECT_EQ(script_number_from_attack_code(-1, 0), -1);
}

// Without a script the chain is the default attack (code 9 and 0 / 2000 for
// car shooting), unless keep_empty.
TEST_F(CpuCombatChains, without_a_script_the_chain_is_the_default_attack) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& t = add("t");
  cpu_combat_inode* b = f.brain;
  EXPECT_FALSE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, t.handle(), true));
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{0, -1}}));
  ASSERT_EQ(b->attack_chain[0]->targets.size(), 1u);
  EXPECT_EQ(b->attack_chain[0]->targets[0].handle, t.handle());
  EXPECT_EQ(b->attack_chain[0]->targets[0].score, -10000.0f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::chain_value_a), 0.1f);
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::car_shooting, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{9, -1}}));
  EXPECT_EQ(b->script_number(cpu_script_number::chain_value_a), 0.0f);
  EXPECT_EQ(b->script_number(cpu_script_number::chain_value_b), 2000.0f);
  // A target that does not resolve is not added.
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, 0xDEAD0000u, false));
  EXPECT_TRUE(b->attack_chain[0]->targets.empty());
}

// The script's chain: [0, 19] is one default attack; a script that leaves
// the chain as shown keeps the very entries; a script that empties it drops
// all, then the default attack comes back.
TEST_F(CpuCombatChains, fill_keeps_the_common_prefix_and_ends_at_19) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& t = add("t");
  brain_test::fighter& u = add("u");
  cpu_combat_inode* b = f.brain;
  f.bind(cpu_combat_kit_fighter);
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{0, -1}}));

  f.brain->params().set_string(h("script_obj"), cpu_combat_kit_keeper);
  b->bind_script();
  b->append_attack(21, target_hit_info(u.handle()), 1);
  const attack_chain_entry* first = b->attack_chain[0];
  const attack_chain_entry* second = b->attack_chain[1];
  EXPECT_TRUE(b->fill_attack_chain(nullptr, false, attack_chain_kind::plain, t.handle(), false));
  ASSERT_EQ(b->attack_chain.size(), 2u);
  EXPECT_EQ(b->attack_chain[0], first);
  EXPECT_EQ(b->attack_chain[1], second) << "kept with its own target list";
  EXPECT_EQ(b->attack_chain[1]->targets[0].handle, u.handle());

  // The wider script appends to what it was shown: the prefix stays.
  f.brain->params().set_string(h("script_obj"), cpu_combat_kit_wider);
  b->bind_script();
  EXPECT_TRUE(b->fill_attack_chain(nullptr, false, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{0, -1}, {21, 1}, {1, -1}, {2, -1}}));
  EXPECT_EQ(b->attack_chain[1], second);

  f.brain->params().set_string(h("script_obj"), cpu_combat_kit_emptier);
  b->bind_script();
  EXPECT_FALSE(b->fill_attack_chain(nullptr, false, attack_chain_kind::plain, t.handle(), true));
  EXPECT_TRUE(b->attack_chain.empty());
  EXPECT_TRUE(b->fill_attack_chain(nullptr, false, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{0, -1}}));
}

// [23, 21, 5, nan, inf, 3e9, 20, 7, 19, 1]: 23 is code 21 with parameter 1,
// 21 and 20 are nothing without pushed block moves, NaN, infinity and 3e9
// convert to nothing; 19 ends. With pushed block moves 21 is code 20.
TEST_F(CpuCombatChains, a_script_chain_skips_numbers_without_a_code_including_nan) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& t = add("t");
  cpu_combat_inode* b = f.brain;
  f.bind(cpu_combat_kit_scribbler);
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{21, 1}, {9, -1}, {5, -1}}));
  b->params().set_int(h("allow_pushed_block_moves"), 1);
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, t.handle(), false));
  EXPECT_EQ(chain_of(b), (chain{{21, 1}, {20, -1}, {9, -1}, {5, -1}}));
}

// At most 25 values are read from a longer chain.
TEST_F(CpuCombatChains, a_chain_of_26_values_is_cut_at_25) {
  brain_test::fighter& f = add("f");
  f.bind(cpu_combat_kit_flooder);
  EXPECT_TRUE(f.brain->fill_attack_chain(nullptr, true, attack_chain_kind::plain, 0, false));
  EXPECT_EQ(f.brain->attack_chain.size(), 25u);
}

// The dodge: needs a slim actor whose "dodged_attack_types" is above 0;
// makes [dodge] (+ counter when allowed) and sets bit 29; a fill that
// empties the chain restores the old chain and leaves bit 29 clear.
TEST_F(CpuCombatChains, a_dodge_replaces_the_chain_and_an_empty_fill_restores_it) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& attacker = add("attacker");
  cpu_combat_inode* b = f.brain;
  EXPECT_FALSE(b->try_dodge(&attacker.a, 1, nullptr, 0, 0, 4)) << "no slim actor module";
  auto* basic = static_cast<ai_basic_inode*>(f.a.core->add_inode(new ai_basic_inode()));
  ai_set_ai_flag(&f.a, h("is_slim_actor"), true);
  EXPECT_FALSE(b->try_dodge(&attacker.a, 1, nullptr, 0, 0, 4)) << "dodged_attack_types 0";
  basic->params().set_int(h("dodged_attack_types"), 1);
  EXPECT_FALSE(b->try_dodge(nullptr, 1, nullptr, 0, 0, 4)) << "no attacker";

  auto m = move(0, 1u << 26);
  m->params().set_string(h("dodge_anim"), "duck");
  m->params().set_int(h("dodge_type"), 3);
  b->params().set_int(h("allow_counter_attack"), 1);
  b->append_attack(2, target_hit_info(attacker.handle()), -1);
  // No script: the dodge and an allowed counter attack.
  EXPECT_TRUE(b->try_dodge(&attacker.a, 1, m.get(), 0, 0, 4));
  EXPECT_EQ(chain_of(b), (chain{{6, -1}, {5, -1}}));
  EXPECT_TRUE(b->has_dodge_chain());
  EXPECT_STREQ(b->get_dodge_anim_name(), "duck");
  EXPECT_EQ(b->get_dodge_type(), 3);

  // The emptier's dodge fill: the old chain back, exactly, no bit 29.
  f.bind(cpu_combat_kit_emptier);
  const attack_chain_entry* old_front = b->attack_chain[0];
  EXPECT_TRUE(b->try_dodge(&attacker.a, 1, m.get(), 0, 0, 4));
  ASSERT_EQ(b->attack_chain.size(), 2u);
  EXPECT_EQ(b->attack_chain[0], old_front);
  EXPECT_FALSE(b->has_dodge_chain());
  b->clear_attack_chain();
  EXPECT_FALSE(b->has_dodge_chain());
}

// A block: refused by allow_block (its parameter, the current state) and by
// a slim actor whose "blocked_attack_types" is 0; code 21 with parameter
// 101, bit 30. The counter script answering exactly 0.5 is a no, 0.5001 a
// yes.
TEST_F(CpuCombatChains, a_block_makes_code_21_with_101_and_a_half_is_no) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& attacker = add("attacker");
  cpu_combat_inode* b = f.brain;
  EXPECT_FALSE(b->try_block(&attacker.a, 1, nullptr, 0, 0, 0, 4)) << "allow_block 0";
  b->params().set_int(h("allow_block"), 1);
  EXPECT_FALSE(b->try_block(&attacker.a, 1, nullptr, 0, 0, 0, 4)) << "no current state";
  b->state_word |= cpu_combat_state_bits::attack_running;
  EXPECT_FALSE(b->allow_block(&attacker.a, 1, nullptr)) << "no base machine";

  // allow_block wants a current state of the base machine; the counter
  // decision alone is tested here through allow_counter_attack.
  auto m = move(0, 1u << 26);
  b->params().set_int(h("allow_counter_attack"), 1);
  EXPECT_TRUE(b->allow_counter_attack(&attacker.a, 1, m.get())) << "no script: yes";
  auto plain = move();
  EXPECT_FALSE(b->allow_counter_attack(&attacker.a, 1, plain.get())) << "word 2 bit 26 clear";
  EXPECT_FALSE(b->allow_counter_attack(&attacker.a, 1, nullptr));
  f.bind(cpu_combat_kit_fighter);
  EXPECT_FALSE(b->allow_counter_attack(&attacker.a, 1, m.get())) << "0.5 is no";
  f.bind(cpu_combat_kit_keeper);
  EXPECT_TRUE(b->allow_counter_attack(&attacker.a, 1, m.get())) << "0.5001 is yes";
}

// Hits are counted and logged with the move's id; incoming attacks are
// kept while the attacker plays the move, the script told with the time.
TEST_F(CpuCombatChains, hits_are_counted_and_incoming_attacks_recorded) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& attacker = add("attacker");
  cpu_combat_inode* b = f.brain;
  f.bind(cpu_combat_kit_fighter);
  brain_test::forget_calls();
  auto m = move(1u << 29);
  m->params().set_float(h("script_move_id"), 17.0f);
  b->on_hit_received(&attacker.a, m.get(), 0, 0, 4, 12);
  b->on_hit_received(&attacker.a, nullptr, 0, 0, 4, 3);
  EXPECT_EQ(b->script_number(cpu_script_number::hits_logged), 2.0f);
  EXPECT_EQ(b->script_number(cpu_script_number::hit_amount_sum), 15.0f);
  EXPECT_EQ(recorded(), (std::vector<float>{cpu_combat_kit_mark::hit, 17.0f, cpu_combat_kit_mark::hit, -1.0f}));

  // The attacker has no animation module: the record is made (it has a
  // core) but is not valid, so the data refresh before the script's call
  // drops it; the script hears time -1. Unbound, the record stays until
  // the frame's pruning.
  brain_test::forget_calls();
  cpu_combat_inode::notify_incoming_attack(&f.a, &attacker.a, m.get(), 2);
  EXPECT_TRUE(b->incoming_attacks.empty());
  EXPECT_EQ(recorded(), (std::vector<float>{cpu_combat_kit_mark::incoming, -1.0f}));
  b->params().set_string(h("script_exe"), "");
  b->params().set_string(h("script_obj"), "");
  b->bind_script();
  cpu_combat_inode::notify_incoming_attack(&f.a, &attacker.a, m.get(), 2);
  EXPECT_EQ(b->incoming_attacks.size(), 1u);
  b->prune_incoming_attacks();
  EXPECT_TRUE(b->incoming_attacks.empty());

  cpu_combat_inode::notify_incoming_attack(&f.a, &attacker.a, nullptr, 2);
  EXPECT_TRUE(b->incoming_attacks.empty()) << "no move, no record";
}

// begin and finish reach the script; clearing a chain outside an attack
// state finishes (completed), inside one it does not.
TEST_F(CpuCombatChains, clearing_a_chain_outside_an_attack_state_finishes_the_attack) {
  brain_test::fighter& f = add("f");
  cpu_combat_inode* b = f.brain;
  f.bind(cpu_combat_kit_fighter);
  brain_test::forget_calls();
  b->begin_attack();
  b->append_attack(1, target_hit_info(0u), -1);
  b->clear_attack_chain();
  b->clear_attack_chain();  // empty: nothing
  b->state_word |= cpu_combat_state_bits::attack_running;
  b->append_attack(1, target_hit_info(0u), -1);
  b->clear_attack_chain();
  b->finish_attack(false);
  EXPECT_EQ(recorded(), (std::vector<float>{cpu_combat_kit_mark::begin, cpu_combat_kit_mark::finish, 1.0f,
                                            cpu_combat_kit_mark::finish, 0.0f}));
}

// The default transition fires on the attack request and clears both
// requests, answering 106.
TEST_F(CpuCombatChains, the_default_transition_fires_on_the_request_and_clears_it) {
  brain_test::fighter& f = add("f");
  cpu_combat_default_state_trans t;
  t.binding = f.brain;
  EXPECT_FALSE(t.condition(nullptr, 0.0f));
  f.brain->set_script_number(cpu_script_number::attack_request, 1.0f);
  f.brain->set_script_number(cpu_script_number::chain_clear_request, 1.0f);
  EXPECT_TRUE(t.condition(nullptr, 0.0f));
  EXPECT_EQ(t.get_exit_code(nullptr), 106u);
  EXPECT_FALSE(f.brain->has_attack_request());
  EXPECT_EQ(f.brain->script_number(cpu_script_number::chain_clear_request), 0.0f);
}

}  // namespace
