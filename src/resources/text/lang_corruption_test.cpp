// Damaged ".LANG" tables: every cut, byte and word damage of a small valid
// table is fixed up by the real reader. A table either loads, with every text
// inside its bytes and terminated, or is refused with a report.

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/mash/damage_cases.h"
#include "resources/text/localized_string_table.h"

namespace {

TEST(LangCorruption, DamagedTablesLoadInsideTheirBytesOrAreRefused) {
  lang_writer w;
  w.set_texts({"Start", "", "Options", "A longer line of text", "x"});
  const std::vector<uint8_t> image = w.finish();
  ASSERT_LT(image.size(), 512u);
  int refused = 0, loaded = 0;
  damage::for_each(image, 0x4C414E47u, [&](const damage::damaged& d) {
    damage::tight_buffer buf(d.bytes);
    debug_capture log;
    localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
    if (t == nullptr) {
      ++refused;
      EXPECT_TRUE(log.contains("localized_string_table: bad text table")) << d.what;
      return;
    }
    ++loaded;
    ASSERT_TRUE(buf.holds(t, sizeof(localized_string_table))) << d.what;
    EXPECT_LE(t->size(), 5u) << d.what;
    for (int32_t i = -1; i <= static_cast<int32_t>(t->size()); ++i) {
      const char* s = t->get_string_by_index(i);
      ASSERT_NE(s, nullptr) << d.what;
      if (*s != 0) {
        EXPECT_TRUE(buf.holds(s, static_cast<uint32_t>(std::strlen(s)) + 1)) << d.what << ": text " << i;
      }
    }
    EXPECT_STREQ(t->get_string_by_id(0), "") << d.what;
  });
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
