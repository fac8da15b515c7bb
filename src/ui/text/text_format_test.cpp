/*
 * Checks the formatter on literal formats first, then on formats read from a string table and
 * shown through a text object. The first part needs no fonts or tables. The second installs a
 * table built in memory as the global one, so lookups by index and by id both read from it.
 */
#include "ui/text/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, OnlyTheConversionsGivenAreFilledAndTheRestIsPrintedAsItStands) {
  const struct {
    const char* what;
    mString got;
    const char* expected;
  } cases[] = {
      {"count", ui_format_text("%d Hits", {12}), "12 Hits"},
      {"one", ui_format_text("%d Hit", {1}), "1 Hit"},
      {"multiplier", ui_format_text("x%d", {3}), "x3"},
      {"negative", ui_format_text("%d", {-7}), "-7"},
      {"zero padded", ui_format_text("%02d:%02d", {4, 5}), "04:05"},
      {"string", ui_format_text("Hello %s!", {"Ann"}), "Hello Ann!"},
      {"percent", ui_format_text("100%% done", {}), "100% done"},
      {"a string where a number is given", ui_format_text("%s Hits", {12}), "%s Hits"},
      {"a number where a string is given", ui_format_text("%d", {"x"}), "%d"},
      {"more conversions than values", ui_format_text("%d and %d", {1}), "1 and %d"},
      {"no value at all", ui_format_text("%d %s", {}), "%d %s"},
      {"a write-back conversion is text", ui_format_text("a%nb", {5}), "a%nb"},
      {"other kinds are text", ui_format_text("%x %f %p %c", {1}), "%x %f %p %c"},
      {"a width too wide is text", ui_format_text("%999d", {1}), "%999d"},
      {"a lone percent at the end", ui_format_text("50%", {1}), "50%"},
      {"a null string value", ui_format_text("[%s]", {static_cast<const char*>(nullptr)}), "[]"},
  };
  // The case name is streamed into the failure message, since all cases share this one assertion.
  for (const auto& c : cases) EXPECT_STREQ(c.got.c_str(), c.expected) << c.what;
  EXPECT_STREQ(ui_format_text(nullptr, {1}).c_str(), "");
}

}  // namespace

#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"

namespace {

class TextFormatOfTable : public ui_text_test::text_fixture {};

// Follows a format from the table's bytes through the formatter into the text object.
TEST_F(TextFormatOfTable, TheTablesFormatsFillTexts) {
  lang_writer w;
  w.set_game_texts();
  std::vector<uint8_t> bytes = w.finish();
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  IGO3DText t(0);
  const int32_t hits = 12;
  // With 12 hits the index is 950; 951 would serve a single hit.
  t.SetText(ui_format_text(table->get_string_by_index(hits == 1 ? 951 : 950), {hits}));
  EXPECT_STREQ(t.GetText().c_str(), "12 Hits");
  t.SetText(ui_format_text(table->get_string_by_index(952), {3}));
  EXPECT_STREQ(t.GetText().c_str(), "x3");
  // No table is passed here, so the global one set above has to be in place.
  t.SetTextById(3064);
  EXPECT_STREQ(t.GetText().c_str(), "press any key");
  // The global pointer is cleared before the table releases its members, so it never refers to a
  // released table.
  global_text_table_set(nullptr);
  table->release_members();
}

}  // namespace
