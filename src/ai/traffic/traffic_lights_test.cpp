/*
 * Checks the mask function against a table of states, then resolves five records and switches them
 * through a service that notes each word it is given.
 */
#include "ai/traffic/traffic_lights.h"

#include <gtest/gtest.h>

#include <map>

#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"

namespace {

TEST(traffic_lights, VariantMasks) {
  struct row {
    // {3, 3, 0} has both states out of range; {0, 7, 0x100} and {9, 0, 0x10000} show that one
    // unknown state leaves the other's bit in place.
    uint32_t signal, walk, mask;
  } rows[] = {{0, 2, 0x1100}, {1, 0, 0x10010}, {2, 1, 0x10001}, {2, 2, 0x1001}, {3, 3, 0}, {0, 7, 0x100}, {9, 0, 0x10000}};
  for (const row& r : rows)
    EXPECT_EQ(traffic_light_variant_mask(r.signal, r.walk), r.mask) << r.signal << " " << r.walk;
}

// The lambda installed below captures nothing, so the words it receives are kept here, by entity.
std::map<entity_base*, uint32_t> g_words;

class traffic_light_world : public entity_test::world_fixture {};

TEST_F(traffic_light_world, ResolveThenSwitchTheMatchingLights) {
  entity_base a(string_hash("light_a"), 0), b(string_hash("light_b"), 0), plain(string_hash("no_variant"), 0);
  entity_interface_table table;
  table.mask = 1u << interface_type_simple_variant;
  a.interfaces = b.interfaces = &table;
  entity_base* entities[3] = {&a, &b, &plain};

  traffic_light_record records[5];
  const int32_t index[5] = {0, 1, 2, -1, 3};  // the last lies past the table
  for (int i = 0; i < 5; ++i) {
    records[i].index = index[i];
    records[i].key_a = 7;
    // Only record 1 gets key_b 9, so a switch for keys 7 and 8 has to pass over b.
    records[i].key_b = i == 1 ? 9 : 8;
  }
  // Set beforehand, so the check after the resolve proves that it was cleared.
  traffic_lights_unresolved = 1;
  EXPECT_TRUE(traffic_light_info_resolve(records, 5, entities, 3));
  EXPECT_EQ(traffic_lights_unresolved, 0);
  EXPECT_EQ(records[0].light, &a);
  EXPECT_EQ(records[2].light, &plain);
  EXPECT_EQ(records[3].light, nullptr);
  EXPECT_EQ(records[4].light, nullptr);

  entity_interface_services s = entity_interfaces();
  s.set_simple_variant = [](entity_base* e, uint32_t word) { g_words[e] = word; };
  scoped_install<entity_interface_services> on(entity_interfaces, s);
  g_words.clear();
  traffic_light_set_variant(records, 5, 7, 8, 2, 2);
  // a matches; b has other keys; the plain entity has no variant interface;
  // the unresolved records are skipped.
  EXPECT_EQ(g_words.size(), 1u);
  EXPECT_EQ(g_words[&a], 0x1001u);
  // The table is declared after the entities and is destroyed before them, so their pointers to it
  // are cleared first.
  a.interfaces = b.interfaces = nullptr;
}

}  // namespace
