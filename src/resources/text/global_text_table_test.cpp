#include "resources/text/global_text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/byte_writer.h"
#include "fixtures/debug_capture.h"
#include "fixtures/lang_writer.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"
#include "twl/twl_control.h"

namespace {

struct recorded {
  std::vector<std::string> calls;
  localized_string_table* table = nullptr;
};
recorded rec;

class GlobalTextTable : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = {};
    twl_control_reset();
    language_index_reset();
    global_text_services s = {
        [](const char* name, uint32_t partition) {
          rec.calls.push_back("request " + std::string(name) + " " + std::to_string(partition));
        },
        [] { rec.calls.push_back("wait"); },
        [](uint32_t partition, uint32_t slot, uint32_t hash, uint32_t type) -> void* {
          rec.calls.push_back("get " + std::to_string(partition) + " " + std::to_string(slot) + " " +
                              std::to_string(hash) + " " + std::to_string(type));
          return rec.table;
        }};
    global_text_services_install(&s);
  }
  void TearDown() override {
    global_text_services_install(nullptr);
    global_text_table_set(nullptr);
    language_index_reset();
    twl_control_reset();
  }
};

TEST_F(GlobalTextTable, RequestsTheLanguagesPackWaitsAndFetchesItsTable) {
  lang_writer w;
  w.set_text(258, ",");
  fixture_buffer buf(w.finish());
  rec.table = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(rec.table, nullptr);
  twl_control_set_language("fr");

  EXPECT_EQ(global_text_table_load(), rec.table);
  EXPECT_EQ(global_text_table(), rec.table);
  EXPECT_STREQ(global_text_table()->get_string_by_index(258), ",");
  std::vector<std::string> expected = {
      "request globaltext_FRENCH 2", "wait",
      "get 2 0 " + std::to_string(compute_string_hash("globaltext_FRENCH_WIN")) + " 5"};
  EXPECT_EQ(rec.calls, expected);
  rec.table->release_members();
}

TEST_F(GlobalTextTable, MissingTableIsReported) {
  debug_capture capture;
  EXPECT_EQ(global_text_table_load(), nullptr);
  EXPECT_EQ(global_text_table(), nullptr);
  EXPECT_TRUE(capture.contains("globaltext_ENGLISH_WIN"));
}

}  // namespace
