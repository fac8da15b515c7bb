#pragma once
// Formats of the localised texts ("%d Hits", "x%d", ...) come from data: a
// translation may hold any "%" sequence. They are filled by this formatter,
// which takes only the conversions its caller passes values for, in order
// (%d with an integer, %s with a string; %d may carry a 0 flag and a width
// below 100), turns "%%" into "%", and prints every other sequence (a
// conversion of another kind or past the values given, "%n", a bad width)
// as it stands. It never reads a value the caller did not give.

#include <cstdint>
#include <initializer_list>

#include "core/strings/mstring.h"

struct ui_format_value {
  ui_format_value(int32_t number) : is_string(false), number(number), text(nullptr) {}
  ui_format_value(const char* text) : is_string(true), number(0), text(text) {}
  bool is_string;
  int32_t number;
  const char* text;
};

mString ui_format_text(const char* format, std::initializer_list<ui_format_value> values);
