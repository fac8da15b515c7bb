/*
 * Tests the mapping from codes to languages, the names built for each language, and the choice
 * that is kept until a reset. The selection test changes the library's language between calls to
 * tell a kept answer from a fresh one.
 */
#include "resources/text/language.h"

#include <gtest/gtest.h>

#include "twl/twl_control.h"

namespace {

// The match is exact: "FR" differs in case and "fre" merely begins with a known code, so both give
// English.
TEST(Language, CodesChooseTheirLanguageAndAnythingElseEnglish) {
  struct {
    const char* code;
    language_index index;
  } cases[] = {{"en", LANGUAGE_ENGLISH}, {"fr", LANGUAGE_FRENCH}, {"de", LANGUAGE_GERMAN},
               {"es", LANGUAGE_SPANISH}, {"it", LANGUAGE_ITALIAN}, {"nl", LANGUAGE_ENGLISH},
               {"FR", LANGUAGE_ENGLISH}, {"", LANGUAGE_ENGLISH},    {"fre", LANGUAGE_ENGLISH},
               {nullptr, LANGUAGE_ENGLISH}};
  for (const auto& c : cases) EXPECT_EQ(language_index_from_code(c.code), c.index) << (c.code ? c.code : "null");
}

TEST(Language, NamesOfPacksAndTables) {
  const char* expected[] = {"ENGLISH", "FRENCH", "GERMAN", "SPANISH", "ITALIAN", "PIGLATIN"};
  for (int32_t i = 0; i < language_count; ++i) {
    EXPECT_STREQ(language_name(i), expected[i]);
    EXPECT_EQ(std::string(global_text_pack_name(i)), std::string("globaltext_") + expected[i]);
    EXPECT_EQ(std::string(global_text_resource_name(i)), std::string("globaltext_") + expected[i] + "_WIN");
  }
  // 6 is the first index past the end and -1 the last before the start.
  EXPECT_STREQ(language_name(6), "ENGLISH");
  EXPECT_STREQ(global_text_pack_name(-1), "globaltext_ENGLISH");
}

TEST(Language, ChosenOnceFromTheLibrary) {
  twl_control_reset();
  language_index_reset();
  twl_control_set_language("de");
  EXPECT_EQ(language_index_select(), LANGUAGE_GERMAN);
  twl_control_set_language("it");
  EXPECT_EQ(language_index_select(), LANGUAGE_GERMAN);  // kept for the run
  language_index_reset();
  EXPECT_EQ(language_index_select(), LANGUAGE_ITALIAN);
  twl_control_set_language("pt");
  language_index_reset();
  // "pt" has no entry in the code list, so the selection itself falls back to English.
  EXPECT_EQ(language_index_select(), LANGUAGE_ENGLISH);
  language_index_reset();
  twl_control_reset();
}

}  // namespace
