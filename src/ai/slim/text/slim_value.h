// The value a behaviour-script text gives for one literal or reference, and
// the kinds such a value can have. The kind's code is also its bit in the
// accepted-kind masks of argument types.
#pragma once

#include <cstdint>

#include "core/strings/mstring.h"

enum slim_literal_kind : int32_t {
  SLIM_NO_VALUE = -1,
  SLIM_INT = 0,
  SLIM_INT8 = 1,
  SLIM_UINT = 2,
  SLIM_FLOAT = 3,
  SLIM_ENUM = 4,
  SLIM_PTR = 5,
  SLIM_BOOL = 6,
  SLIM_VECTOR3D = 7,
  SLIM_STRING = 8,
  SLIM_SYMBOL = 9,
};
inline constexpr int slim_literal_kind_count = 10;

// The names the system prints and keeps in its type tables, by code.
const char* slim_literal_kind_name(int32_t kind);

// One literal or reference as read: the text as written, 32 bits of data
// (an integer, a float's bits, a boolean in the low byte, a function's
// address or a parser symbol) and the kind that says which.
struct parse_value {
  mString text;
  uint32_t data = 0;
  int32_t kind = SLIM_NO_VALUE;
};
