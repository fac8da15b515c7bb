/*
 * Runs the store's rules on a fresh online_pc in most tests, so no entries carry over between
 * them; the getter test alone uses the shared service. Entries go in out of order or twice, and
 * the checks then look at which entry survived and in what order the lists stand.
 */
#include "core/services/online.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint32_t> keys_of(const soap::online& o) {
  std::vector<uint32_t> keys;
  for (const auto& v : o.values()) keys.push_back(v.key);
  return keys;
}

TEST(Online, AddValueKeepsTheFirstAndSetValueChangesIt) {
  soap::online_pc o;
  o.add_value(7, 70);
  o.add_value(7, 71);
  ASSERT_NE(o.find_value(7), nullptr);
  EXPECT_EQ(o.find_value(7)->value, 70u);
  o.set_value(7, 72);
  EXPECT_EQ(o.find_value(7)->value, 72u);
  o.set_value(8, 80);  // missing key: nothing
  EXPECT_EQ(o.find_value(8), nullptr);
  EXPECT_EQ(o.values().size(), 1u);
}

TEST(Online, ValuesStaySortedByKey) {
  soap::online_pc o;
  // The large key would sort first if keys were compared as signed numbers. Its value wraps in 32
  // bits to 0xFFFFFF60, which does not matter because only its position is checked.
  for (uint32_t key : {5u, 1u, 0xFFFFFFF0u, 3u, 2u}) o.add_value(key, key * 10);
  EXPECT_EQ(keys_of(o), (std::vector<uint32_t>{1, 2, 3, 5, 0xFFFFFFF0u}));
  o.set_value(3, 1);
  EXPECT_EQ(o.find_value(3)->value, 1u);
  EXPECT_EQ(o.find_value(2)->value, 20u);
}

TEST(Online, RequestsNameTheHeldValuesAndBlobs) {
  soap::online_pc o;
  for (uint32_t key : {10u, 20u, 30u}) o.add_value(key, key);
  const uint8_t bytes[3] = {1, 2, 3};
  o.add_blob(9, bytes, 3);
  o.add_blob(4, bytes, 2);
  // 99 and 5 are not held and must vanish. The blobs were added as 9, 4 and must come out as 4, 9.
  o.register_request(2, {30, 99, 10}, {9, 4, 5});
  const soap::online_request* r = o.find_request(2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_keys, (std::vector<uint32_t>{10, 30}));
  EXPECT_EQ(r->blob_ids, (std::vector<uint32_t>{4, 9}));

  // A second request with that id changes nothing.
  o.register_request(2, {20}, {});
  EXPECT_EQ(o.find_request(2)->value_keys, (std::vector<uint32_t>{10, 30}));

  // Id 1 arrives after id 2 but must stand at index 0, since requests are ordered by id and not by
  // arrival.
  o.register_request(1, {20}, {});
  ASSERT_EQ(o.requests().size(), 2u);
  EXPECT_EQ(o.requests()[0].id, 1u);
  EXPECT_EQ(o.requests()[1].id, 2u);
}

TEST(Online, BlobsAreCopies) {
  soap::online_pc o;
  uint8_t bytes[4] = {1, 2, 3, 4};
  o.add_blob(1, bytes, 4);
  // Changes the caller's buffer after the add; the stored blob must still begin with 1.
  bytes[0] = 9;
  const soap::online_blob* b = o.find_blob(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 4u);
  EXPECT_EQ(b->data, (std::vector<uint8_t>{1, 2, 3, 4}));
  o.add_blob(1, bytes, 1);  // the id is taken
  EXPECT_EQ(o.find_blob(1)->size, 4u);
}

TEST(Online, GetterMakesTheWindowsServiceOnce) {
  soap::online* o = soap::online::get();
  ASSERT_NE(o, nullptr);
  EXPECT_NE(dynamic_cast<soap::online_pc*>(o), nullptr);
  EXPECT_EQ(soap::online::get(), o);
}

TEST(Online, TheGameSettingsDefineFiveValuesAndFourLists) {
  soap::online_pc o;
  soap::online_define_game_settings(o);
  ASSERT_EQ(o.values().size(), 5u);
  const uint32_t expected[] = {1, 2, 0, 2, 0};
  // Keys start at 1 and the array at 0, so key 4 is compared with expected[3], which is 2.
  for (uint32_t k = 1; k <= 5; ++k) EXPECT_EQ(o.find_value(k)->value, expected[k - 1]) << k;
  const std::vector<uint32_t> lists[] = {{1}, {4}, {2, 5}, {2, 3}};
  ASSERT_EQ(o.requests().size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(o.find_request(i)->value_keys, lists[i]) << i;
}

}  // namespace
