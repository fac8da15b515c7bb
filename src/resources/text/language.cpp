/*
 * Turns the library's language code into an index and the index into the names of a language, its
 * pack and its table. The first selection asks the library and stores the answer in an atomic,
 * which later calls read until a reset puts -1 back. Unknown codes and indices out of range end up
 * as English.
 */
#include "resources/text/language.h"

#include <atomic>
#include <cstring>

#include "twl/twl.h"

namespace {

constexpr const char* codes[] = {"en", "fr", "de", "es", "it"};
constexpr const char* names[language_count] = {"ENGLISH", "FRENCH", "GERMAN", "SPANISH", "ITALIAN", "PIGLATIN"};
constexpr const char* pack_names[language_count] = {
    "globaltext_ENGLISH", "globaltext_FRENCH",  "globaltext_GERMAN",
    "globaltext_SPANISH", "globaltext_ITALIAN", "globaltext_PIGLATIN"};
constexpr const char* resource_names[language_count] = {
    "globaltext_ENGLISH_WIN", "globaltext_FRENCH_WIN",  "globaltext_GERMAN_WIN",
    "globaltext_SPANISH_WIN", "globaltext_ITALIAN_WIN", "globaltext_PIGLATIN_WIN"};

// -1 until chosen.
std::atomic<int32_t> chosen{-1};

int32_t checked(int32_t index) { return index >= 0 && index < language_count ? index : LANGUAGE_ENGLISH; }

}  // namespace

language_index language_index_from_code(const char* code) {
  if (code == nullptr) return LANGUAGE_ENGLISH;
  // The bound is the size of codes, five, not language_count, six: the last language has no code.
  // The position found is the enum value, so "de" gives 2.
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof(codes) / sizeof(codes[0])); ++i)
    if (std::strcmp(code, codes[i]) == 0) return static_cast<language_index>(i);
  return LANGUAGE_ENGLISH;
}

language_index language_index_select() {
  int32_t index = chosen.load(std::memory_order_acquire);
  if (index < 0) {
    char code[6] = {};
    Tolvo::Win::GetLanguage(code, sizeof(code));
    // Ends the string even if the call fills all six bytes, since strcmp needs a terminator.
    code[sizeof(code) - 1] = '\0';
    index = language_index_from_code(code);
    chosen.store(index, std::memory_order_release);
  }
  return static_cast<language_index>(index);
}

void language_index_reset() { chosen.store(-1, std::memory_order_release); }

const char* language_name(int32_t index) { return names[checked(index)]; }
const char* global_text_pack_name(int32_t index) { return pack_names[checked(index)]; }
const char* global_text_resource_name(int32_t index) { return resource_names[checked(index)]; }
