#pragma once
// The language of the game's texts, chosen once from the porting library's
// two-letter code, and the names of the packs and tables that hold its texts.

#include <cstdint>

enum language_index : int32_t {
  LANGUAGE_ENGLISH = 0,
  LANGUAGE_FRENCH = 1,
  LANGUAGE_GERMAN = 2,
  LANGUAGE_SPANISH = 3,
  LANGUAGE_ITALIAN = 4,
  LANGUAGE_PIGLATIN = 5,  // has a table name; never chosen
};
inline constexpr int32_t language_count = 6;

// "en" 0, "fr" 1, "de" 2, "es" 3, "it" 4; any other code (or null) 0.
language_index language_index_from_code(const char* code);
// The language of this run: chosen on first use from TWL GetLanguage, then kept.
language_index language_index_select();
// Forgets the choice, so the next language_index_select asks again (tests).
void language_index_reset();

// "ENGLISH" ... "PIGLATIN"; ENGLISH for an index out of range.
const char* language_name(int32_t index);
// "globaltext_<LANGUAGE>": the pack holding a language's table.
const char* global_text_pack_name(int32_t index);
// "globaltext_<LANGUAGE>_WIN": the table's resource name inside that pack.
const char* global_text_resource_name(int32_t index);
