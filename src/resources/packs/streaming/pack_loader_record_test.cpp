/*
 * Checks which words a clear zeroes, and that null is accepted.
 */
#include "resources/packs/streaming/pack_loader_record.h"

#include <gtest/gtest.h>

namespace {

TEST(PackLoaderRecord, ClearingKeepsWordsOneAndFiveOnly) {
  pack_loader_record record;
  // The words start non-zero and all different, so a kept word must also keep its own value.
  for (uint32_t i = 0; i < 10; ++i) record.words[i] = 0xA0 + i;
  pack_loader_record_clear(&record);
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t expected = (i == 1 || i == 5) ? 0xA0 + i : 0u;
    EXPECT_EQ(record.words[i], expected) << "word " << i;
  }
  pack_loader_record_clear(nullptr);  // nothing to clear, no fault
}

}  // namespace
