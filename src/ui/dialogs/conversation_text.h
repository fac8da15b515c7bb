#pragma once
// The expansion of a conversation text before it is shown or spoken. A text
// holds choice blocks "{n:first|second|...}" that show the option chosen by
// variable n, "<...>" spoken lines that go to the speech store, and "@n" /
// "#n" marks that set two numbers of the speech. Blocks nest.

#include <cstdint>

#include "core/strings/mstring.h"

// What a spoken expansion leaves besides its text.
struct conversation_speech {
  static constexpr int32_t max_lines = 8;
  static constexpr int32_t max_line_length = 255;

  mString lines[max_lines];
  int32_t count = 0;
  int32_t at_number = 0;    // the last "@" mark
  int32_t hash_number = 0;  // the last "#" mark

  // Stores the next line, at most max_line_length characters of it. The
  // store holds eight: further lines are dropped.
  void AddSpokenLine(const char* text, int32_t length);
  void ClearLines();
};

// Expands `text` into `out` (capacity bytes, always ended with a zero byte
// when capacity > 0; a longer expansion stops at capacity - 1 characters,
// and what follows the cut is not read) with option 0 chosen at the top
// level. A choice block takes variables[n], or option 0 when n is not below
// variable_count. With
// `speak`, the chosen spoken lines and marks go to `speech` (null: nowhere).
// Returns the characters written, the zero byte not counted.
int32_t expand_conversation_text(char* out, int32_t capacity, const char* text, const int32_t* variables,
                                 int32_t variable_count, bool speak, conversation_speech* speech);

// The buffer the menu expands into: 1023 characters and the zero byte.
inline constexpr int32_t conversation_text_capacity = 1024;
