/*
 * Tests loading a language's table through the pack system and the lookups on the held table. The
 * fixture writes small packs into partition 2, and each test starts the system with a slot layout
 * before it loads. The held table, the chosen language and the library's settings outlive a single
 * test, so the fixture resets them around each one.
 */
#include "resources/text/global_text_table.h"

#include <gtest/gtest.h>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"
#include "twl/twl_control.h"

namespace {

class GlobalTextTable : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    twl_control_reset();
    // Without this a language chosen by an earlier test would be kept, and the code set by this
    // test would be ignored.
    language_index_reset();
  }
  void TearDown() override {
    // The held pointer is dropped before the base class tears down, so it can't outlast the pack
    // memory it points into.
    global_text_table_set(nullptr);
    language_index_reset();
    twl_control_reset();
    system_test::TearDown();
  }
  // The language's pack in partition 2 with its table.
  void add_language_pack(const char* language, const std::vector<std::string>& texts) {
    lang_writer w;
    w.set_texts(texts);
    pack_writer p;
    p.add(std::string("globaltext_") + language + "_WIN.LANG", 5, w.finish());
    root_.add_pack(std::string("globaltext_") + language, p.build(), 2);
  }
};

TEST_F(GlobalTextTable, LoadsTheChosenLanguagesTableFromItsPack) {
  add_language_pack("ENGLISH", {"hello"});
  add_language_pack("FRENCH", {"bonjour", "", ","});
  // Both packs are in place before the start, and the language is set before the load, which makes
  // the choice.
  start({1, 1, 1});
  twl_control_set_language("fr");
  uint32_t live = mString::live_count();

  localized_string_table* table = global_text_table_load();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(global_text_table(), table);
  EXPECT_EQ(table->name_hash, compute_string_hash("globaltext_FRENCH_WIN"));
  EXPECT_EQ(table->size(), 3u);
  EXPECT_STREQ(table->get_string_by_index(0), "bonjour");
  EXPECT_STREQ(table->get_string_by_index(2), ",");
  EXPECT_STREQ(table->get_string_by_index(3), "");
  // The empty second text counts as a live string as well, hence three.
  EXPECT_EQ(mString::live_count(), live + 3);
  EXPECT_EQ(global_text_table_load(), table);  // already held by the slot: no second request

  // Unloading the pack releases the texts.
  resource_partition* p = resource_partition_get(2);
  p->unload_all();
  ASSERT_TRUE(pump_until_settled(2));
  // The count returns to its starting value once the unload has settled, which shows that the
  // three texts were destroyed.
  EXPECT_EQ(mString::live_count(), live);
}

TEST_F(GlobalTextTable, MissingPackOrPartitionIsReported) {
  start({1, 1, 1});
  // No pack was added, so the request settles without a table. The language falls back to English,
  // which gives the pack name looked for in the log.
  EXPECT_EQ(global_text_table_load(), nullptr);
  EXPECT_EQ(global_text_table(), nullptr);
  EXPECT_TRUE(capture_.contains("globaltext_ENGLISH"));
}

TEST_F(GlobalTextTable, PartitionWithoutSlots) {
  add_language_pack("ENGLISH", {"hello"});
  // With this layout partition 2 exists but has no slots, so the message is about the missing
  // table, not a missing partition.
  start({1});
  EXPECT_EQ(global_text_table_load(), nullptr);
  EXPECT_TRUE(capture_.contains("no text table \"globaltext_ENGLISH_WIN\""));
}

TEST_F(GlobalTextTable, TextsPastTheTableOrWithoutOneAreEmptyAndReportedOncePerIndex) {
  global_text_reports_reset();
  start({1});
  // No table held yet.
  size_t before = capture_.count();
  EXPECT_STREQ(global_text_by_index(7), "");
  EXPECT_STREQ(global_text_by_index(7), "");
  EXPECT_EQ(capture_.count(), before + 1);
  EXPECT_TRUE(capture_.contains("no text table is loaded for text 7"));

  // A table of two texts: its own positions read, the position at its size
  // and past it are empty, each reported once.
  lang_writer w;
  w.set_texts({"zero", "one"});
  std::vector<uint8_t> bytes = w.finish();
  // The table lies inside bytes, so the vector must stay alive and unchanged while the table is
  // held.
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  global_text_reports_reset();
  before = capture_.count();
  EXPECT_STREQ(global_text_by_index(1), "one");
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(global_text_by_index(2), "");
    EXPECT_STREQ(global_text_by_index(3525), "");
    EXPECT_STREQ(global_text_by_index(-1), "");
  }
  // Nine failing calls on the indices 2, 3525 and -1 add three reports, and the good lookup of
  // index 1 adds none.
  EXPECT_EQ(capture_.count(), before + 3);
  EXPECT_TRUE(capture_.contains("text 2 is outside the table of 2 texts"));
  // The held pointer is cleared first, so nothing can reach the table once its texts are released.
  global_text_table_set(nullptr);
  table->release_members();
}

}  // namespace
