/*
 * Checks that the texts, hashes and constants of the name tables agree, by hashing the texts again
 * at run time and by probing entries at known positions.
 */
#include "entity/model/entity_names.h"

#include <gtest/gtest.h>

#include <set>

#include "core/strings/string_hash.h"

namespace {

TEST(EntityNames, EventIdsAreTheHashesOfTheirNames) {
  // The lower-case text has to give the same hash as the constant made from upper case.
  EXPECT_EQ(event_id::DAMAGED, compute_string_hash("damaged"));
  EXPECT_NE(event_id::ACTIVATED, event_id::ACTIVATED_BY_CHARACTER);
  EXPECT_STREQ(entity_event_names[0], "ACTIVATED_BY_CHARACTER");
  EXPECT_STREQ(entity_event_names[entity_event_name_count - 1], "DIALOG_3D_SELECTION");
  std::set<uint32_t> distinct;
  for (uint32_t i = 0; i < entity_event_name_count; ++i) {
    EXPECT_EQ(entity_event_ids[i], compute_string_hash(entity_event_names[i])) << entity_event_names[i];
    distinct.insert(entity_event_ids[i]);
  }
  // The set drops duplicates, so a full size shows that no two event names share a hash.
  EXPECT_EQ(distinct.size(), entity_event_name_count);
}

TEST(EntityNames, InterfaceAndFlavorTables) {
  EXPECT_STREQ(interface_names[0], "damage");
  EXPECT_STREQ(interface_names[22], "sound");
  EXPECT_EQ(interface_name_hashes[20], compute_string_hash("ise"));
  EXPECT_STREQ(entity_flavor_names[flavor_web_wall], "WEB_WALL");
  EXPECT_STREQ(entity_flavor_names[27], "null");
  EXPECT_STREQ(entity_flavor_names[flavor_ignore], "IGNORE_FLAVOR");
}

}  // namespace
