/*
 * Finds the button token at a place in a UI text and gives its length and its glyph. The table and
 * its letter index are constants built at compile time, while the confirm swap can change as the
 * program runs. A parse looks through the tokens of one letter, keeps the longest that matches and
 * applies the swap last, so lengths and glyph counts are the same with the swap on or off.
 */
#include "ui/text/button_tokens.h"

#include <cstring>

namespace {

constexpr button_token make(const char* name, uint8_t glyph) {
  uint8_t n = 0;
  while (name[n] != '\0') ++n;
  return button_token{name, n, glyph};
}

// "~confirm" and "~cancel" must stay the first two entries, because parse_button_token finds the
// swapped pair by their place. A new token also needs button_token_count raised.
constexpr button_token tokens[button_token_count] = {
    make("~confirm", 34),   make("~cancel", 37),       make("~cross", 34),       make("~circle", 37),
    make("~square", 35),    make("~triangle", 36),     make("~attack", 35),      make("~jump", 34),
    make("~web", 37),       make("~counter", 37),      make("~special", 37),     make("~yoyo", 41),
    make("~gc_z", 40),      make("~r1", 40),           make("~l1", 39),          make("~r2", 33),
    make("~l2", 38),        make("~swing", 33),        make("~modifier", 38),    make("~reflexes", 39),
    make("~senses", 51),    make("~recenter", 40),     make("~right", 42),       make("~back", 44),
    make("~forward", 41),   make("~left", 43),         make("~start", 45),       make("~select", 49),
    make("~updown", 47),    make("~both_lr", 46),      make("~navig_all", 48),   make("~l3d", 52),
    make("~r3d", 53),       make("~l3", 50),           make("~r3", 51),          make("~up", 41),
    make("~down", 44),      make("~light_attack", 35), make("~heavy_attack", 36), make("~sprint", 38),
    make("~attack_mod", 40), make("~interactweb", 37), make("~interact", 47),
};

bool confirm_swap = false;

// The tokens by the letter after their "~" (a..z, then "_" and the rest), in
// table order within each letter, so a "~" is compared only with the
// tokens that can match it.
struct token_index {
  uint8_t start[28];
  uint8_t count[28];
  uint8_t order[button_token_count];
};

// Gives 0 to 25 for a letter of either case and 26 for the rest, the terminating zero included, so
// a lone "~" is looked up without a special case.
constexpr int bucket_of(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return c >= 'a' && c <= 'z' ? c - 'a' : 26;
}

// Goes through the whole table once per letter, appending to order. The two "~a" tokens fill
// places 0 and 1, so "b" starts at 2 and, with two of its own, "c" starts at 4.
constexpr token_index make_index() {
  token_index x{};
  int n = 0;
  for (int b = 0; b < 28; ++b) {
    x.start[b] = static_cast<uint8_t>(n);
    for (int t = 0; t < button_token_count; ++t)
      if (bucket_of(tokens[t].name[1]) == b) x.order[n++] = static_cast<uint8_t>(t);
    x.count[b] = static_cast<uint8_t>(n - x.start[b]);
  }
  return x;
}

constexpr token_index by_letter = make_index();

bool matches(const button_token& t, const char* text, int available) {
  // Checked before the text is read, so a bounded match never looks past the bound.
  if (available >= 0 && t.length > available) return false;
  for (int i = 0; i < t.length; ++i) {
    char c = text[i];
    if (c == '\0') return false;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t.name[i]) return false;
  }
  return true;
}

}  // namespace

const button_token* button_tokens() { return tokens; }

bool ui_confirm_swap() { return confirm_swap; }
void ui_set_confirm_swap(bool on) { confirm_swap = on; }

int parse_button_token(const char* text, uint8_t* glyph, int available) {
  if (glyph != nullptr) *glyph = 0;
  // Every token is longer than "~" and one letter.
  if (text == nullptr || (available >= 0 && available < 3) || text[0] != '~') return 0;
  const button_token* best = nullptr;
  const int b = bucket_of(text[1]);
  for (int k = 0; k < by_letter.count[b]; ++k) {
    const button_token& t = tokens[by_letter.order[by_letter.start[b] + k]];
    // Table order does not decide the winner: in "~attack_mod" the 7 characters of "~attack" match
    // first, then the 11 of "~attack_mod" replace them.
    if ((best == nullptr || t.length > best->length) && matches(t, text, available)) best = &t;
  }
  if (best == nullptr) return 0;
  if (glyph != nullptr) {
    uint8_t g = best->glyph;
    // Only the two confirm tokens follow the swap; the face-button names
    // ("~cross", "~circle") always show their own glyph.
    if (confirm_swap && best == &tokens[0]) g = tokens[1].glyph;
    else if (confirm_swap && best == &tokens[1]) g = tokens[0].glyph;
    *glyph = g;
  }
  return best->length;
}

int32_t count_button_text_glyphs(const char* text, int32_t count) {
  if (text == nullptr) return 0;
  int32_t glyphs = 0;
  for (int32_t i = 0; i < count; ++i) {
    ++glyphs;
    if (text[i] != '~') continue;
    const int n = parse_button_token(text + i, nullptr, count - i);
    if (n == 0) break;
    // The loop adds the last 1 itself. In "a~webb" the token at 1 has length 4, so i becomes 4 and
    // the next turn reads the final "b", giving 3 glyphs.
    i += n - 1;
  }
  return glyphs;
}
