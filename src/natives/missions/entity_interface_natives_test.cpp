/*
 * Tests the entity interface natives in two ways. The fixture tests call a native by its listed
 * name with raw argument words, then look at the words it returned and often at the entity's
 * interface table, since several rules are about not making an interface. Their three entities are
 * one with script data, one without, and one that mostly serves as a value to store. The table at
 * the end runs further calls through the script machine, chiefly on a gone entity.
 */
#include "natives/missions/entity_interface_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/time_interface.h"
#include "natives/player/time_dilation_natives.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"

namespace {

// Builds a text argument in the form push_str uses, the address in one word; word_text turns a
// result back. The pair gives back the same pointer only for an address that fits in 32 bits.
uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }
const char* word_text(uint32_t w) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(w)); }

class EntityInterfaceNatives : public entity_test::world_fixture {
 protected:
  // The entities are made after the base set-up and reset before the base tear-down, so they live
  // wholly inside what the base provides.
  void SetUp() override {
    world_fixture::SetUp();
    with_data = std::make_unique<entity>(string_hash("with_data"), 0u);
    bare = std::make_unique<entity>(string_hash("bare"), 0u);
    other = std::make_unique<entity>(string_hash("other"), 0u);
    // Made directly, because the script's creator refuses an entity that is not an actor and these
    // are plain entities.
    data = create_script_data_interface_on_demand(with_data.get());
  }
  void TearDown() override {
    with_data.reset();
    bare.reset();
    other.reset();
    world_fixture::TearDown();
  }

  // Calls the native over the argument words; the words it leaves above the
  // marker (its result).
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(entity_interface_natives(), name, args);
  }
  // Reads the first result word as a float by copying its bits. at(0) throws when the native
  // pushed nothing, so a missing result fails the test instead of reading past the end.
  float num(const std::vector<uint32_t>& w) {
    float f;
    std::memcpy(&f, &w.at(0), 4);
    return f;
  }

  std::unique_ptr<entity> with_data, bare, other;
  script_data_interface* data = nullptr;
};

// Every value kind round-trips through the natives; an entity without
// script data answers 0 or empty and is given no interface.
TEST_F(EntityInterfaceNatives, CustomValues) {
  const uint32_t e = with_data->handle, b = bare->handle;
  call("slf__entity__set_custom_num__str__num__t", {e, text_word("speed"), float_word(2.5f)});
  EXPECT_EQ(num(call("slf__entity__get_custom_num__str__t", {e, text_word("speed")})), 2.5f);
  call("slf__entity__set_custom_vec__str__vector3d__t",
       {e, text_word("goal"), float_word(1), float_word(2), float_word(3)});
  const std::vector<uint32_t> goal = call("slf__entity__get_custom_vec__str__t", {e, text_word("goal")});
  // Three words must be there before goal[2], the z of (1, 2, 3), is indexed; operator[] makes no
  // check of its own.
  ASSERT_EQ(goal.size(), 3u);
  EXPECT_EQ(goal[2], float_word(3));
  call("slf__entity__set_custom_str__str__str__t", {e, text_word("tag"), text_word("blue")});
  EXPECT_STREQ(word_text(call("slf__entity__get_custom_str__str__t", {e, text_word("tag")}).at(0)), "blue");
  call("slf__entity__set_custom_ent__str__entity__t", {e, text_word("pal"), other->handle});
  EXPECT_EQ(call("slf__entity__get_custom_ent__str__t", {e, text_word("pal")}).at(0), other->handle);

  // Optional forms: the interface answers every name, so their default only
  // counts without it.
  EXPECT_EQ(num(call("slf__entity__get_optional_custom_num__str__num__t", {e, text_word("nope"), float_word(7)})),
            0.0f);
  EXPECT_EQ(num(call("slf__entity__get_optional_custom_num__str__num__t", {b, text_word("nope"), float_word(7)})),
            7.0f);
  // at(1) is the second of the three result words, the y of (4, 5, 6), so a shifted or shortened
  // vector would show.
  EXPECT_EQ(call("slf__entity__get_optional_custom_vec__str__vector3d__t",
                 {b, text_word("nope"), float_word(4), float_word(5), float_word(6)})
                .at(1),
            float_word(5));
  EXPECT_STREQ(word_text(call("slf__entity__get_optional_custom_str__str__str__t",
                              {b, text_word("nope"), text_word("fallback")})
                             .at(0)),
               "fallback");

  // This store must vanish: the read after it gives 0, and the presence check further down shows
  // that neither the setter nor the getters made the interface.
  call("slf__entity__set_custom_num__str__num__t", {b, text_word("speed"), float_word(2.5f)});
  EXPECT_EQ(num(call("slf__entity__get_custom_num__str__t", {b, text_word("speed")})), 0.0f);
  EXPECT_STREQ(word_text(call("slf__entity__get_custom_str__str__t", {b, text_word("tag")}).at(0)), "");
  EXPECT_FALSE(interface_table_has_script_data(bare.get()));
  EXPECT_EQ(num(call("slf__entity__get_custom_num__str__t", {0xFFFFu, text_word("speed")})), 0.0f);
}

TEST_F(EntityInterfaceNatives, CustomEntityList) {
  const uint32_t e = with_data->handle;
  call("slf__entity__add_entity_to_custom_entity_list__entity__t", {e, other->handle});
  // Adding the same entity twice keeps two entries, and one removal takes out both: the count goes
  // to 2, then to 0.
  call("slf__entity__add_entity_to_custom_entity_list__entity__t", {e, other->handle});
  EXPECT_EQ(num(call("slf__entity__get_custom_entity_list_count__t", {e})), 2.0f);
  // The native takes only the owning entity; it answers 1 because the list is not empty.
  EXPECT_EQ(num(call("slf__entity__has_entity_in_custom_list__t", {e})), 1.0f);
  EXPECT_EQ(call("slf__entity__get_first_entity_from_custom_entity_list__t", {e}).at(0), other->handle);
  call("slf__entity__remove_entity_from_custom_entity_list__entity__t", {e, other->handle});
  EXPECT_EQ(num(call("slf__entity__get_custom_entity_list_count__t", {e})), 0.0f);
  EXPECT_EQ(num(call("slf__entity__has_entity_in_custom_list__t", {e})), 0.0f);
  // Without the interface: nothing made, 0 answered.
  call("slf__entity__add_entity_to_custom_entity_list__entity__t", {bare->handle, other->handle});
  EXPECT_FALSE(interface_table_has_script_data(bare.get()));
  EXPECT_EQ(num(call("slf__entity__get_custom_entity_list_count__t", {bare->handle})), 0.0f);
  EXPECT_EQ(call("slf__entity__get_first_entity_from_custom_entity_list__t", {bare->handle}).at(0), 0u);
}

// Script data is made for an actor only; the presence tests read the bits.
TEST_F(EntityInterfaceNatives, InterfacePresence) {
  auto a = std::make_unique<actor>(string_hash("act"), 0u);
  // bare is a plain entity, so the creator must leave it alone. The actor starts without the
  // interface, which the 0 shows before the creator runs on it.
  call("slf__entity__create_script_data_interface__t", {bare->handle});
  EXPECT_FALSE(interface_table_has_script_data(bare.get()));
  EXPECT_EQ(num(call("slf__entity__has_script_data_interface__t", {a->handle})), 0.0f);
  call("slf__entity__create_script_data_interface__t", {a->handle});
  EXPECT_EQ(num(call("slf__entity__has_script_data_interface__t", {a->handle})), 1.0f);
  // Asking again must keep the first interface: the same pointer shows it was not replaced, which
  // would lose the values held in it.
  script_data_interface* made = entity_script_data(a.get());
  call("slf__entity__create_script_data_interface__t", {a->handle});
  EXPECT_EQ(entity_script_data(a.get()), made);
  EXPECT_EQ(num(call("slf__entity__has_damage_interface__t", {a->handle})), 0.0f);
  EXPECT_EQ(num(call("slf__entity__has_player_interface__t", {0xFFFFu})), 0.0f);
  // None of the listed natives makes a player interface, so the test puts one straight into the
  // actor's table to see the answer turn to 1.
  interface_table_insert(a->interfaces, new entity_test::test_interface(interface_type_player));
  EXPECT_EQ(num(call("slf__entity__has_player_interface__t", {a->handle})), 1.0f);
}

// The physical and damage creators make the interface for an actor only,
// once; the physical one marks the actor (first flag word bit 6) only when
// it made the interface.
TEST_F(EntityInterfaceNatives, CreatePhysicalAndDamageInterfaces) {
  call("slf__entity__create_physical_interface__t", {bare->handle});
  call("slf__entity__create_damage_interface__t", {bare->handle});
  EXPECT_FALSE(interface_table_has_physical(bare.get()));
  EXPECT_FALSE(interface_table_has_damage(bare.get()));
  EXPECT_EQ(bare->flags & 0x40u, 0u);

  auto a = std::make_unique<actor>(string_hash("act"), 0u);
  // Cleared first, so that finding the bit set below can only be the native's doing.
  a->flags &= ~0x40u;
  EXPECT_TRUE(call("slf__entity__create_physical_interface__t", {a->handle}).empty());
  EXPECT_TRUE(interface_table_has_physical(a.get()));
  EXPECT_NE(a->flags & 0x40u, 0u);
  // The second call meets an interface and returns early, so the pointer must be unchanged.
  const generic_interface* physical = entity_get_interface(a.get(), interface_type_physical);
  call("slf__entity__create_physical_interface__t", {a->handle});
  EXPECT_EQ(entity_get_interface(a.get(), interface_type_physical), physical) << "kept";

  // This actor gets its physical interface outside the native. The bit is cleared after that, so
  // the native's early return is what has to leave it at 0.
  auto b = std::make_unique<actor>(string_hash("act_b"), 0u);
  create_physical_interface_on_demand(b.get());
  b->flags &= ~0x40u;
  call("slf__entity__create_physical_interface__t", {b->handle});
  EXPECT_EQ(b->flags & 0x40u, 0u) << "an interface it did not make leaves the bit alone";

  EXPECT_TRUE(call("slf__entity__create_damage_interface__t", {a->handle}).empty());
  EXPECT_EQ(num(call("slf__entity__has_damage_interface__t", {a->handle})), 1.0f);
  // The damage creator has no presence test of its own, so this shows that the on-demand call
  // keeps an existing interface.
  const generic_interface* damage = entity_get_interface(a.get(), interface_type_damage);
  call("slf__entity__create_damage_interface__t", {a->handle});
  EXPECT_EQ(entity_get_interface(a.get(), interface_type_damage), damage);
  // No result is checked: the call with handle 0 only has to return.
  call("slf__entity__create_damage_interface__t", {0u});
}

TEST_F(EntityInterfaceNatives, TimeDilationAndMode) {
  const uint32_t b = bare->handle;
  // Mode 2 is the default: asking for it makes no interface.
  call("slf__entity__set_time_mode__num__t", {b, float_word(2.0f)});
  EXPECT_FALSE(interface_table_has(bare.get(), interface_type_time));
  // 3 and -1 lie outside the accepted range of 0 up to but not including 3. The missing interface
  // afterwards shows they were turned away before anything was made.
  call("slf__entity__set_time_mode__num__t", {b, float_word(3.0f)});
  call("slf__entity__set_time_mode__num__t", {b, float_word(-1.0f)});
  EXPECT_FALSE(interface_table_has(bare.get(), interface_type_time));
  // The first accepted mode other than 2 makes the interface, which the rest of the test reads
  // directly through t.
  call("slf__entity__set_time_mode__num__t", {b, float_word(1.0f)});
  auto* t = static_cast<time_interface*>(entity_get_interface(bare.get(), interface_type_time));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->time_mode, 1);
  // The same request that did nothing above is stored now, because the interface exists and holds
  // 1. Skipping it would leave the entity at 1.
  call("slf__entity__set_time_mode__num__t", {b, float_word(2.0f)});
  EXPECT_EQ(t->time_mode, 2);

  // 0 is raised to the floor. Exact comparison works because the constant is stored unchanged,
  // with no arithmetic on it.
  call("slf__entity__set_time_dilation__num__t", {b, float_word(0.0f)});
  EXPECT_EQ(t->dilation, 0.0001f);
  call("slf__entity__set_time_dilation__num__t", {b, float_word(0.5f)});
  EXPECT_EQ(num(call("slf__entity__get_time_dilation__t", {b})), 0.5f);
  // Made on demand by the getter; a missing entity reads the global dilation.
  EXPECT_EQ(num(call("slf__entity__get_time_dilation__t", {other->handle})), 1.0f);
  EXPECT_TRUE(interface_table_has(other.get(), interface_type_time));
  // 0.25 differs from the 1 that a new interface holds and from the 0.5 set above, so the answer
  // can only be the global value.
  scoped_install<natives_game_services> clock(natives_game, {.global_dilation = [] { return 0.25f; }});
  EXPECT_EQ(num(call("slf__entity__get_time_dilation__t", {0xFFFFu})), 0.25f);
}

// ---- the rows, through the script machine ----

// The optional getters answer the script data interface's own default, not
// the given one, because that interface finds every name; only an entity
// without the interface, or a gone one, gives the script's default.
constexpr const char* interface_rows = R"(
entity__get_custom_num__str                        | actor0 str nothing       | mannequin | num 0   | - | 1
entity__get_optional_custom_num__str__num          | actor0 str nothing num 7 | mannequin | num 0   | - | 1
entity__get_optional_custom_num__str__num          | actor0 str nothing num 7 | one_actor | num 7   | - | 1
entity__get_optional_custom_num__str__num          | dead str nothing num 7   | mannequin | num 7   | - | 1
entity__get_optional_custom_vec__str__vector3d     | dead str nothing vec 1 2 3 | mannequin | vec 1 2 3 | - | 1
entity__get_optional_custom_str__str__str          | dead str nothing str given | mannequin | any1  | - | 1
entity__get_custom_entity_list_count               | actor0                   | mannequin | num 0   | - | 1
entity__has_damage_interface                       | actor0                   | mannequin | num 1   | - | 1
entity__has_script_data_interface                  | actor0                   | mannequin | num 1   | - | 1
entity__has_player_interface                       | actor0                   | mannequin | num 0   | - | 1
entity__get_time_dilation                          | actor0                   | mannequin | num 1   | - | 1
entity__get_time_dilation                          | dead                     | mannequin | num 1   | - | 1
entity__set_time_mode__num                         | actor0 num 3             | mannequin | none    | - | 1
entity__get_custom_num__str                                              | dead str x                   | mannequin | num 0 | - | 1
entity__set_custom_num__str__num                                         | dead str x num 0             | mannequin | none | - | 1
entity__get_custom_vec__str                                              | dead str x                   | mannequin | vec 0 0 0 | - | 1
entity__set_custom_vec__str__vector3d                                    | dead str x vec 0 0 0         | mannequin | none | - | 1
entity__get_custom_str__str                                              | dead str x                   | mannequin | any1 | - | 1
entity__set_custom_str__str__str                                         | dead str x str x             | mannequin | none | - | 1
entity__get_custom_ent__str                                              | dead str x                   | mannequin | word 0 | - | 1
entity__set_custom_ent__str__entity                                      | dead str x dead              | mannequin | none | - | 1
entity__add_entity_to_custom_entity_list__entity                         | dead dead                    | mannequin | none | - | 1
entity__remove_entity_from_custom_entity_list__entity                    | dead dead                    | mannequin | none | - | 1
entity__has_entity_in_custom_list                                        | dead                         | mannequin | num 0 | - | 1
entity__get_custom_entity_list_count                                     | dead                         | mannequin | num 0 | - | 1
entity__get_first_entity_from_custom_entity_list                         | dead                         | mannequin | word 0 | - | 1
entity__create_script_data_interface                                     | dead                         | mannequin | none | - | 1
entity__has_script_data_interface                                        | dead                         | mannequin | num 0 | - | 1
entity__create_physical_interface                                        | dead                         | mannequin | none | - | 1
entity__create_damage_interface                                          | dead                         | mannequin | none | - | 1
entity__has_damage_interface                                             | dead                         | mannequin | num 0 | - | 1
entity__has_player_interface                                             | dead                         | mannequin | num 0 | - | 1
entity__set_time_dilation__num                                           | dead num 0                   | mannequin | none | - | 1
entity__set_time_mode__num                                               | dead num 0                   | mannequin | none | - | 1
)";

// The rows name the natives without the slf prefix and t suffix of the list, then give the
// arguments, the setup and the expected result. Take the optional number with default 7: actor0 in
// mannequin has script data and answers 0, actor0 in one_actor has none and answers 7, and dead
// answers 7 because there is no entity to ask. The time mode row passes 3, just past the accepted
// range, and expects no result, as setters push nothing.
TEST(EntityInterfaceNativeRows, LiveAndDeadCalls) { native_case_run_table(interface_rows, entity_interface_natives()); }

}  // namespace
