/*
 * Checks that persistence values held only by their base pointer answer the kind queries correctly
 * and free their strings when deleted.
 */
#include "world/peds/spawn_tables/tables/persistence_values.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Values go through their base: whatever the kind, deleting one gives back
// every string it held.
TEST(PersistenceValues, DeletingThroughTheBaseReleasesTheirStrings) {
  // Strings made elsewhere may be alive already, so the test compares with this starting count and
  // not with zero.
  const uint32_t live = mString::live_count();
  {
    auto strings = std::make_unique<persistence_str_array>();
    strings->values = {mString("first"), mString("second"), mString("third")};
    std::unique_ptr<persistence_data_base> values[] = {
        std::move(strings), std::make_unique<persistence_str>("stage two"), std::make_unique<persistence_num>(3.0f)};
    EXPECT_GT(mString::live_count(), live);
    EXPECT_TRUE(values[0]->is_array() && values[0]->is_str());
    EXPECT_FALSE(values[1]->is_array());
    EXPECT_TRUE(values[2]->is_num());
  }
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_TRUE(persistence_str().value.empty()) << "a string value starts empty";
}

}  // namespace
