/*
 * Checks the state factory from its table to the objects it builds. The table test compares the
 * constant list with the class registry's own table and probes the index with hits and misses. The
 * fixture tests bind the state classes first and then create by name hash, holding each result in
 * an owning pointer. The construction test bypasses lookup and heap and calls the construct
 * templates directly over a dirty buffer, so it needs no binding.
 */
#include "ai/framework/states/state_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/behaviours/patrol_search_states.h"
#include "ai/behaviours/flee_cower_states.h"
#include "ai/locomotion/jump/fall_state.h"
#include "resources/classes/mash_class_table.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// Deleting through the base is enough: the virtual destructor picks the right class and the block
// goes back to the mash heap it came from.
struct state_deleter {
  void operator()(enhanced_state* s) const { delete s; }
};
using state_ptr = std::unique_ptr<enhanced_state, state_deleter>;

// A null answer from the factory becomes an empty pointer, so a test can compare the result with
// nullptr directly.
state_ptr make(const char* name) { return state_ptr(create_state_from_hash(h(name))); }

class state_factory_test : public testing::Test {
 protected:
  // Runs before every fixture test. Binding the same classes again only replaces their slots, so
  // the repetition does no harm.
  void SetUp() override { bind_ai_state_classes(); }
  // Only the test classes are dropped; the listed classes stay bound for the rest of the run.
  void TearDown() override { state_factory_clear_test_classes(); }
};

}  // namespace

// The factory's table is generated from the class list; a list edited
// without regenerating the table shows here.
TEST(state_class_table, holds_exactly_the_registered_classes_below_base_state_in_hash_order) {
  const uint32_t base_state_hash = h("base_state");
  // Built from the registry alone, without the factory's table, so that the comparison further
  // down has an independent side.
  std::set<uint32_t> expected;
  for (const mash_class_info& row : mash_class_table)
    if (row.registered && mash_class_info_derives_from(&row, base_state_hash)) expected.insert(row.hash);
  std::set<uint32_t> listed;
  uint32_t without_constructor = 0;
  for (uint32_t i = 0; i < state_class_count; ++i) {
    const state_class_row& row = state_class_table[i];
    EXPECT_EQ(row.hash, h(row.name)) << row.name;
    if (i > 0) {
      // Strictly ascending order also rules out duplicates, which a set would silently merge.
      EXPECT_LT(state_class_table[i - 1].hash, row.hash) << "sorted, no repeats";
    }
    // The index must lead back to the very row the hash came from, whatever probing a collision
    // caused.
    EXPECT_EQ(state_class_index(row.hash), static_cast<int32_t>(i)) << row.name;
    // Between two listed hashes the search misses.
    if (i + 1 == state_class_count || state_class_table[i + 1].hash != row.hash + 1) {
      // The condition skips a row whose successor is exactly one higher, since that probe would be
      // a hit. The last row has no successor and is always probed.
      EXPECT_EQ(state_class_index(row.hash + 1), -1) << row.name;
    }
    listed.insert(row.hash);
    if (row.flags & state_class_no_constructor) ++without_constructor;
  }
  // Equality of the sets catches both directions: a registered state absent from the table and a
  // row with no registered state behind it.
  EXPECT_EQ(listed, expected);
  // The flag decides how a class is constructed, so the count has to change on purpose when a
  // class gains or loses its own constructor.
  EXPECT_EQ(without_constructor, 34u);
  EXPECT_EQ(state_class_index(0), -1);
  // The rows are sorted, so one below the first hash is below all of them and must miss.
  EXPECT_EQ(state_class_index(state_class_table[0].hash - 1), -1);
  EXPECT_EQ(state_class_index(0xFFFFFFFFu), -1);
  // This flag selects the path that clears the object and builds it in place; the 0 checked next
  // selects the class's default constructor.
  EXPECT_EQ(state_class_table[state_class_index(h("wander_state"))].flags, state_class_no_constructor);
  EXPECT_EQ(state_class_table[state_class_index(h("zip_fall_state"))].flags, 0)
      << "built over a fall_state by its own constructor";
}

TEST_F(state_factory_test, answers_by_hash_whatever_the_letter_case) {
  for (const char* name : {"patrol_state", "PATROL_STATE", "Patrol_State"}) {
    state_ptr s = make(name);
    ASSERT_NE(s, nullptr) << name;
    // The object reports the hash of its class, not the spelling it was asked for. The cast that
    // follows checks the real C++ type as well, which a correct hash alone would not prove.
    EXPECT_EQ(s->get_class_hash(), h("patrol_state")) << name;
    EXPECT_NE(dynamic_cast<patrol_state*>(s.get()), nullptr) << name;
  }
}

TEST_F(state_factory_test, gives_null_for_names_it_does_not_build) {
  struct row {
    const char* name;
    const char* why;
  } rows[] = {
      {"", "hash 0"},
      {"combat_state", "abstract base"},
      {"sync_anim_state", "abstract base"},
      {"base_state", "abstract root of the states"},
      {"default_state_transition", "a transition, not a state"},
      {"mash_virtual_base", "not a state"},
      {"patrol_stat", "misspelt"},
      {"cpu_combat_state", "listed, not bound yet"},
  };
  // Null is reached in two ways. An unlisted hash misses the class table and then the empty test
  // table, while cpu_combat_state is found but has no constructor in its slot. Once that class is
  // bound, its row and the is_bound check below no longer hold.
  for (const row& r : rows) {
    EXPECT_EQ(create_state_from_hash(h(r.name)), nullptr) << r.name << ": " << r.why;
  }
  EXPECT_EQ(create_state_from_hash(0), nullptr);
  EXPECT_FALSE(state_factory_is_bound(h("cpu_combat_state")));
  EXPECT_TRUE(state_factory_is_bound(h("patrol_state")));
}

TEST_F(state_factory_test, a_plain_enhanced_state_comes_from_its_own_hash) {
  // Unlike base_state, this base is itself a listed class and can be created as it stands.
  state_ptr s = make("enhanced_state");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), h("enhanced_state"));
  EXPECT_EQ(s->get_size(), sizeof(enhanced_state));
  EXPECT_EQ(s->get_node(), nullptr);
  EXPECT_EQ(s->get_machine(), nullptr);
  EXPECT_EQ(s->get_transitions(), nullptr);
}

TEST_F(state_factory_test, a_zip_fall_state_answers_its_whole_chain) {
  state_ptr s = make("zip_fall_state");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), h("zip_fall_state"));
  // The names run from the nearest base up to the root, so a break anywhere in the chain shows by
  // name.
  for (const char* base : {"fall_state", "jump_fly_state", "generic_loco_state", "attack_enabled_state",
                           "enhanced_state", "base_state", "mash_virtual_base"}) {
    EXPECT_TRUE(s->is_a(h(base))) << base;
    EXPECT_TRUE(s->derives_from(h(base))) << base;
  }
  // The two queries differ only for the class itself: is_a counts it, derives_from does not.
  EXPECT_TRUE(s->is_a(h("zip_fall_state")));
  EXPECT_FALSE(s->derives_from(h("zip_fall_state"))) << "not its own base";
  EXPECT_FALSE(s->is_a(h("exploded_state")));
  EXPECT_FALSE(s->is_a(h("biped_idle_state")));
  EXPECT_EQ(static_cast<zip_fall_state*>(s.get())->landing_chosen, 0);
  EXPECT_EQ(static_cast<zip_fall_state*>(s.get())->launched, 0);
}

// Construction over bytes that are not zero: what each constructor leaves.
TEST(state_construction, constructors_leave_inert_objects_with_only_the_named_non_zero_values) {
  // One buffer serves all four constructions in turn, so it must be large and aligned enough for
  // each class. The objects are not from the heap: each is ended by an explicit destructor call,
  // never by delete, before the bytes are filled again.
  alignas(8) unsigned char bytes[512];

  // Without a constructor of its own: everything after the class table is
  // cleared, whatever the bytes held.
  std::memset(bytes, 0xCD, sizeof bytes);
  enhanced_state* plain = state_factory_detail::construct<slave_state>(bytes);
  // The check starts after the first pointer, which holds the class table and is therefore not
  // zero.
  for (size_t i = sizeof(void*); i < sizeof(slave_state); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(plain->get_class_hash(), h("slave_state"));
  plain->~enhanced_state();

  // The 0xCD fill makes a forgotten member visible: a float or pointer the constructor failed to
  // write would keep that pattern instead of reading as 0.
  std::memset(bytes, 0xCD, sizeof bytes);
  auto* fall = static_cast<fall_state*>(state_factory_detail::construct<fall_state>(bytes));
  EXPECT_EQ(fall->get_node(), nullptr);
  EXPECT_EQ(fall->get_machine(), nullptr);
  EXPECT_EQ(fall->get_transitions(), nullptr);
  for (uint8_t f : fall->volume_prev_valid) EXPECT_EQ(f, 0);
  EXPECT_EQ(fall->attacking, 0);
  EXPECT_EQ(fall->attack_end_pending, 0);
  EXPECT_EQ(fall->hit_list, nullptr);
  for (const countdown_timer* t : {&fall->surface_hit_cooldown, &fall->land_timer, &fall->recovery_timer})
    EXPECT_EQ(t->remaining, 0.0f);
  for (uint8_t f : {fall->landing, fall->saved_gravity_enabled, fall->saved_manage_standing, fall->recovery_aim_set,
                    fall->manage_standing_watched})
    EXPECT_EQ(f, 0);
  // The spring's tuning is its one set of non-zero values.
  EXPECT_EQ(fall->look_spring.value, 0.0f);
  EXPECT_EQ(fall->look_spring.target, 0.0f);
  EXPECT_EQ(fall->look_spring.velocity, 0.0f);
  // Stiffness 10 and damping 1, together with the two flags set to 1 below, must come from the
  // constructor, as clearing the memory could not produce them.
  EXPECT_EQ(fall->look_spring.stiffness, 10.0f);
  EXPECT_EQ(fall->look_spring.damping, 1.0f);
  EXPECT_EQ(fall->look_spring.friction, 0.0f);
  EXPECT_EQ(fall->look_spring.reset_pending, 1);
  EXPECT_EQ(fall->look_spring.no_overshoot, 1);
  fall->~fall_state();

  std::memset(bytes, 0xCD, sizeof bytes);
  auto* idle = static_cast<biped_idle_state*>(state_factory_detail::construct<biped_idle_state>(bytes));
  for (uint8_t f : idle->idle_flags) EXPECT_EQ(f, 0);
  idle->~biped_idle_state();

  std::memset(bytes, 0xCD, sizeof bytes);
  auto* flee = static_cast<flee_state*>(state_factory_detail::construct<flee_state>(bytes));
  EXPECT_EQ(flee->layer.name, 0u);
  EXPECT_EQ(flee->layer.type, 0u);
  EXPECT_EQ(flee->flee_timer, 0.0f);
  EXPECT_EQ(flee->saved_wander_flag, 0);
  flee->~flee_state();
}

namespace {

// combat_state is abstract for the factory; a test class stands on it.
class test_combat_state : public combat_state {
  // Gives the class a name hash of its own; the factory and its test table know it only by that
  // hash.
  MASH_CLASS(test_combat_state, "test_combat_state", combat_state)

 public:
  test_combat_state() {}
};

}  // namespace

TEST_F(state_factory_test, a_combat_part_builds_its_weapon_pair_clears_its_flag_block_and_teardown_frees_it) {
  // Has to precede the creation: the hash is not in the class table, so without this binding the
  // factory would answer null.
  ASSERT_TRUE(bind_test_state_class<test_combat_state>());
  state_ptr s = make("test_combat_state");
  ASSERT_NE(s, nullptr);
  auto* c = static_cast<test_combat_state*>(s.get());
  // The constructor allocates the pair, even for a state that is never activated. A failure stops
  // the test here because the next lines read through the pointer.
  ASSERT_NE(c->weapon_pair, nullptr);
  EXPECT_EQ(c->weapon_pair->weapon_to_use.value, 0u);
  EXPECT_EQ(c->weapon_pair->weapon_to_use_2.value, 0u);
  EXPECT_EQ(c->throw_target, 0u);
  EXPECT_EQ(c->move_script_key.name, 0u);
  EXPECT_FALSE(c->attack_sound.is_active());
  EXPECT_EQ(c->strength_test_timer.remaining, 0.0f);
  // The flags are read as one run of combat_state_flag_bytes bytes starting at this member, so it
  // must stay the first of the block and the others must follow it without gaps.
  const uint8_t* flags = &c->keep_velocity_on_jump_exit;
  for (size_t i = 0; i < combat_state_flag_bytes; ++i) EXPECT_EQ(flags[i], 0) << "flag byte " << i;
  for (uint8_t f : c->strike_points_prev_valid) EXPECT_EQ(f, 0);
  EXPECT_EQ(c->attack_window_closing, 0);
  // The script arrays are activate's: a state never activated has none.
  EXPECT_EQ(c->target_list, nullptr);
  EXPECT_EQ(c->move_values, nullptr);
  // Deleting a state that was never activated releases only its weapon pair
  // (the leak check of the sanitizer build holds the rest).
  s.reset();
}

TEST_F(state_factory_test, test_classes_bind_beside_the_table_and_never_over_it) {
  // Refused although the test table is empty at this point: being listed is reason enough.
  EXPECT_FALSE(state_factory_bind_test_class(h("patrol_state"), &state_factory_detail::construct<test_combat_state>,
                                             sizeof(test_combat_state)))
      << "a listed class keeps its slot";
  EXPECT_FALSE(state_factory_bind(h("test_combat_state"), &state_factory_detail::construct<test_combat_state>,
                                  sizeof(test_combat_state)))
      << "the table holds only the listed classes";
  // Neither refused call may leave anything behind, so the hash is still unknown.
  EXPECT_EQ(create_state_from_hash(h("test_combat_state")), nullptr);
  ASSERT_TRUE(bind_test_state_class<test_combat_state>());
  // The temporary pointer deletes the state at the end of this statement, before the classes are
  // cleared.
  EXPECT_NE(make("test_combat_state"), nullptr);
  state_factory_clear_test_classes();
  // Clearing sets the count of used slots back to 0, so the lookup gives up before it searches.
  EXPECT_EQ(create_state_from_hash(h("test_combat_state")), nullptr);
}
