#pragma once
// Button tokens in UI texts: a "~" and a control name ("~confirm", "~jump",
// "~interactweb", ...) stands for one glyph of the button font, named by its
// character code (33 to 53). Tokens are lower case and match text of any
// case; of the tokens that match at a place the longest wins, so
// "~attack_mod" is one token and not "~attack" and "_mod".

#include <cstdint>

inline constexpr int button_token_count = 43;

struct button_token {
  const char* name;  // with its "~"
  uint8_t length;
  uint8_t glyph;  // the character of the button font
};

// The tokens in matching order ("~confirm" and "~cancel" as without the
// confirm swap).
const button_token* button_tokens();

// The process-wide confirm swap: with it on "~confirm" gives the glyph of
// "~cancel" and the other way round.
bool ui_confirm_swap();
void ui_set_confirm_swap(bool on);

// The length of the token that starts at text[0] (0 when none does, or
// text[0] is not "~"); *glyph gets its glyph character (0 when none).
// `available` bounds the characters read (a negative value: up to the
// terminating zero).
int parse_button_token(const char* text, uint8_t* glyph, int available = -1);

// The glyphs of count characters of text: each token counts once; a "~"
// that starts no token counts once and ends the count (what follows it is
// never shown as glyphs of its own).
int32_t count_button_text_glyphs(const char* text, int32_t count);
