#include "entity/interface_tables/entity_interface_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "entity/model/entity_test_support.h"

namespace {

using entity_test::test_interface;

class InterfaceTable : public entity_test::world_fixture {};

TEST_F(InterfaceTable, EntityWithoutInterfacesHasNoTable) {
  entity e;
  EXPECT_EQ(e.interfaces, nullptr);
  EXPECT_FALSE(interface_table_has_damage(&e));
  EXPECT_FALSE(interface_table_has_sound(&e));
  EXPECT_EQ(entity_get_interface(&e, interface_type_sound), nullptr);
  float out = 42;
  EXPECT_FALSE(e.get_num(string_hash("speed"), out, 0));
  EXPECT_EQ(out, 42.0f);
}

TEST_F(InterfaceTable, OrderedByTypeAndFoundByBitCount) {
  entity_interface_table t;
  EXPECT_EQ(t.runtime_mark, 1);
  auto* sound = new test_interface(interface_type_sound);
  auto* damage = new test_interface(interface_type_damage);
  EXPECT_EQ(interface_table_insert(&t, sound), 22u);
  EXPECT_EQ(interface_table_insert(&t, damage), 0u);
  ASSERT_EQ(t.interfaces.count, 2u);
  EXPECT_EQ(t.interfaces.data[0], damage);
  EXPECT_EQ(t.interfaces.data[1], sound);
  EXPECT_EQ(t.mask, (1u << 0) | (1u << 22));
  EXPECT_EQ(interface_table_get(&t, 22), sound);
  EXPECT_EQ(interface_table_get(&t, 0), damage);
  // absent types, and ids past the table, answer null
  EXPECT_EQ(interface_table_get(&t, 1), nullptr);
  EXPECT_EQ(interface_table_get(&t, 23), nullptr);
  EXPECT_EQ(interface_table_get(&t, 40), nullptr);

  test_interface second_sound(interface_type_sound);
  EXPECT_EQ(interface_table_insert(&t, &second_sound), 22u);
  EXPECT_EQ(t.interfaces.count, 2u);
  EXPECT_EQ(interface_table_get(&t, 22), sound);

  debug_capture reports;
  test_interface bogus(31);
  EXPECT_EQ(interface_table_insert(&t, &bogus), 31u);
  EXPECT_EQ(t.interfaces.count, 2u);
  EXPECT_EQ(t.mask, (1u << 0) | (1u << 22));
  EXPECT_EQ(reports.count(), 1u);

  interface_table_remove(&t, damage);  // deletes it
  EXPECT_EQ(t.mask, 1u << 22);
  EXPECT_EQ(interface_table_get(&t, 22), sound);
}

// Whoever keeps an interface across frames looks again when the generation
// moves: every change to the set moves it, a refused insert or a remove of
// something not held leaves it, and no two tables ever share one.
TEST_F(InterfaceTable, GenerationMovesWithEveryChangeOfTheSet) {
  entity_interface_table t;
  entity_interface_table other;
  EXPECT_NE(interface_table_generation(&t), 0u);
  EXPECT_NE(interface_table_generation(&t), interface_table_generation(&other));
  EXPECT_EQ(interface_table_generation(nullptr), 0u);

  uint32_t seen = interface_table_generation(&t);
  auto moved = [&] {
    const uint32_t now = interface_table_generation(&t);
    const bool changed = now != seen;
    seen = now;
    return changed;
  };
  auto* sound = new test_interface(interface_type_sound);
  interface_table_insert(&t, sound);
  EXPECT_TRUE(moved());
  test_interface second_sound(interface_type_sound);
  interface_table_insert(&t, &second_sound);  // refused: the type is held
  EXPECT_FALSE(moved());
  test_interface stranger(interface_type_damage);
  interface_table_remove(&t, &stranger);  // not in the table
  EXPECT_FALSE(moved());
  interface_table_insert(&t, new test_interface(interface_type_damage));
  EXPECT_TRUE(moved());
  interface_table_remove(&t, sound);
  EXPECT_TRUE(moved());
  t.clear();
  EXPECT_TRUE(moved());
  EXPECT_NE(seen, interface_table_generation(&other));
}

generic_interface* make_time() { return new test_interface(interface_type_time); }
generic_interface* make_wrong() { return new test_interface(interface_type_card); }

TEST_F(InterfaceTable, GetOrCreateMakesTheTableAndOneInterface) {
  entity e;
  generic_interface* a = interface_table_get_or_create(&e, interface_type_time, make_time);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(e.interfaces, nullptr);
  EXPECT_EQ(a->get_owner(), &e);
  EXPECT_EQ(interface_table_get_or_create(&e, interface_type_time, make_time), a);
  EXPECT_EQ(e.interfaces->interfaces.count, 1u);
  // a maker that builds another type gives nothing and leaves no interface behind
  EXPECT_EQ(interface_table_get_or_create(&e, interface_type_towing, make_wrong), nullptr);
  EXPECT_EQ(e.interfaces->interfaces.count, 1u);
  e.remove_card_interface();
  EXPECT_EQ(e.interfaces->interfaces.count, 1u);
}

TEST_F(InterfaceTable, NamedPropertiesAskTypedInterfacesBeforeScriptData) {
  entity e;
  uint32_t speed = compute_string_hash("speed");
  interface_table_get_or_create(&e, interface_type_script_data, [] {
    return static_cast<generic_interface*>(new test_interface(interface_type_script_data));
  });
  // without a typed interface the script data stores any name
  EXPECT_TRUE(e.set_num(string_hash(speed), 3.0f, 0));
  float out = 0;
  EXPECT_TRUE(e.get_num(string_hash(speed), out, 0));
  EXPECT_EQ(out, 3.0f);
  interface_table_get_or_create(&e, interface_type_physical, [] {
    return static_cast<generic_interface*>(new test_interface(interface_type_physical, compute_string_hash("speed"), 9.0f));
  });
  EXPECT_TRUE(e.get_num(string_hash(speed), out, 0));
  EXPECT_EQ(out, 9.0f);

  entity bare;
  interface_table_get_or_create(&bare, interface_type_physical, [] {
    return static_cast<generic_interface*>(new test_interface(interface_type_physical, compute_string_hash("mass"), 1.0f));
  });
  EXPECT_FALSE(bare.set_num(string_hash(speed), 1.0f, 0));
}

}  // namespace

namespace {
TEST(InterfaceKinds, KindHashAndComparator) {
  test_interface damage(interface_type_damage), sound(interface_type_sound), other_sound(interface_type_sound);
  test_interface bogus(31);
  string_hash h;
  interface_kind_hash(&damage, h);
  EXPECT_EQ(h.value, compute_string_hash("damage"));
  interface_kind_hash(&sound, h);
  EXPECT_EQ(h.value, compute_string_hash("sound"));
  interface_kind_hash(&bogus, h);  // past the table: no name
  EXPECT_EQ(h.value, 0u);
  EXPECT_EQ(interface_compare_by_kind(&sound, &damage), 1);
  EXPECT_EQ(interface_compare_by_kind(&damage, &sound), -1);
  EXPECT_EQ(interface_compare_by_kind(&sound, &other_sound), 0);
}
}  // namespace

namespace {

class InterfaceLookups : public entity_test::world_fixture {};

// Each presence test reads its own bit, and only that one.
TEST_F(InterfaceLookups, EachPresenceTestReadsItsOwnBit) {
  struct row {
    bool (*test)(const entity_base*);
    uint32_t type;
  };
  const row rows[] = {
      {interface_table_has_damage, interface_type_damage},         {interface_table_has_physical, interface_type_physical},
      {interface_table_has_standing, interface_type_standing},     {interface_table_has_script_data, interface_type_script_data},
      {interface_table_has_manip_obj, interface_type_manip_obj},   {interface_table_has_switch, interface_type_switch_obj},
      {interface_table_has_gun_weapon, interface_type_gun_weapon}, {interface_table_has_melee_weapon, interface_type_melee_weapon},
      {interface_table_has_player, interface_type_player},         {interface_table_has_variant, interface_type_variant},
      {interface_table_has_occupant, interface_type_occupant},     {interface_table_has_rpg, interface_type_rpg},
      {interface_table_has_combo, interface_type_combo},           {interface_table_has_ise, interface_type_ise},
      {interface_table_has_sound, interface_type_sound},
  };
  entity bare;
  for (const row& r : rows) EXPECT_FALSE(r.test(&bare)) << r.type;
  for (const row& r : rows) {
    entity e;
    interface_table_insert(e.interfaces = new entity_interface_table(), new test_interface(r.type));
    for (const row& other : rows) EXPECT_EQ(other.test(&e), other.type == r.type) << r.type << " " << other.type;
  }
}

// Lookups by type name use the type names, not what get_name answers, and
// find nothing for an id past the table.
TEST_F(InterfaceLookups, FindByTypeName) {
  entity e;
  EXPECT_EQ(e.find_interface_by_type_name(string_hash("standing")), nullptr);
  EXPECT_EQ(entity_find_interface_by_type_name(nullptr, string_hash("standing")), nullptr);
  auto* standing = new test_interface(interface_type_standing);
  auto* sound = new test_interface(interface_type_sound);
  e.interfaces = new entity_interface_table();
  interface_table_insert(e.interfaces, standing);
  interface_table_insert(e.interfaces, sound);
  EXPECT_EQ(standing->get_type_name_hash().value, compute_string_hash("standing"));
  EXPECT_EQ(interface_type_names[interface_type_script_data], compute_string_hash("script_data"));
  EXPECT_EQ(e.find_interface_by_type_name(string_hash("standing")), standing);
  EXPECT_EQ(entity_find_interface_by_type_name(&e, string_hash("sound")), sound);
  EXPECT_EQ(e.find_interface_by_type_name(string_hash("test")), nullptr);
  EXPECT_EQ(e.find_interface_by_type_name(string_hash("damage")), nullptr);
  test_interface bogus(31);
  EXPECT_EQ(bogus.get_type_name_hash().value, 0u);
}

// A table whose mask claims a type it does not hold (a damaged image's bits)
// still answers null for a clear bit and for ids past 22.
TEST_F(InterfaceLookups, ClearBitsAndIdsPastTheTableAnswerNull) {
  entity_interface_table t;
  auto* damage = new test_interface(interface_type_damage);
  interface_table_insert(&t, damage);
  for (uint32_t type = 1; type < 32; ++type) EXPECT_EQ(interface_table_get(&t, type), nullptr) << type;
  t.mask |= 1u << 25;  // a bit past the table set by hand
  EXPECT_EQ(interface_table_get(&t, 25), nullptr);
  EXPECT_EQ(interface_table_get(&t, 0), damage);
  entity e;
  EXPECT_EQ(interface_table_get_or_create(&e, 23, [] { return static_cast<generic_interface*>(nullptr); }), nullptr);
  EXPECT_EQ(e.interfaces, nullptr);  // refused before a table was made
}

// Lookups on other threads while one thread adds and takes away a damage
// interface: the sound interface moves between slots 0 and 1 as the damage
// one comes and goes, so a lookup that read the mask of one state and the
// vector of another would answer the wrong interface (or a stale slot).
TEST_F(InterfaceLookups, LookupsDuringChangesSeeOneStateOrTheOther) {
  test_interface sound(interface_type_sound);
  test_interface damage(interface_type_damage);
  entity_interface_table t;
  t.interfaces.owns_elements = 0;  // the test keeps both; a remove only takes out
  interface_table_insert(&t, &sound);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_relaxed)) {
        if (interface_table_get(&t, interface_type_sound) != &sound) ++wrong;
        generic_interface* d = interface_table_get(&t, interface_type_damage);
        if (d != nullptr && d != &damage) ++wrong;
      }
    });
  for (int round = 0; round < 20000; ++round) {
    interface_table_insert(&t, &damage);
    interface_table_remove(&t, &damage);
  }
  done = true;
  for (std::thread& th : readers) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(interface_table_get(&t, interface_type_sound), &sound);
  EXPECT_EQ(interface_table_get(&t, interface_type_damage), nullptr);
}

}  // namespace

namespace {

class InterfaceTableGrowth : public entity_test::world_fixture {};

// Lookups on other threads while one thread fills fresh tables type by type
// and empties them again: the slot array grows as the types arrive, and a
// lookup must answer null or the interface of its own type, never a
// neighbour's slot.
TEST_F(InterfaceTableGrowth, LookupsWhileTheSlotsGrowSeeOnlyTheirOwnType) {
  std::vector<std::unique_ptr<test_interface>> held;
  for (uint32_t type = 0; type < interface_type_limit; ++type) held.push_back(std::make_unique<test_interface>(type));
  constexpr int tables = 4;
  entity_interface_table* slots[tables];
  for (entity_interface_table*& t : slots) {
    t = new entity_interface_table();
    t->interfaces.owns_elements = 0;  // the test keeps the interfaces
  }
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&, r] {
      uint32_t type = static_cast<uint32_t>(r) * 7u;
      while (!done.load(std::memory_order_relaxed)) {
        for (entity_interface_table* t : slots) {
          generic_interface* got = interface_table_get(t, type);
          if (got != nullptr && got != held[type].get()) ++wrong;
        }
        type = (type + 1) % interface_type_limit;
      }
    });
  for (int round = 0; round < 400; ++round) {
    for (entity_interface_table* t : slots) {
      // Highest types first, so every insert moves the ones already held.
      for (uint32_t type = interface_type_limit; type-- > 0;) interface_table_insert(t, held[type].get());
      for (uint32_t type = 0; type < interface_type_limit; type += 2) interface_table_remove(t, held[type].get());
      for (uint32_t type = 0; type < interface_type_limit; type += 2) interface_table_insert(t, held[type].get());
      for (uint32_t type = 0; type < interface_type_limit; ++type) interface_table_remove(t, held[type].get());
    }
  }
  done = true;
  for (std::thread& th : readers) th.join();
  EXPECT_EQ(wrong.load(), 0);
  for (entity_interface_table* t : slots) {
    EXPECT_EQ(t->interfaces.count, 0u);
    delete t;
  }
}

}  // namespace
