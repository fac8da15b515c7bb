// The value a behaviour-script text gives for one literal or reference, and
// the kinds such a value can have. The kind's code is also its bit in the
// accepted-kind masks of argument types.
#pragma once

#include <cstdint>
#include <cstring>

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

struct slim_symbol;

// One literal or reference as read: the text as written, the data (an
// integer, a float's bits, a boolean in the low byte, a function's address or
// a parser symbol) and the kind that says which. The data is a union tagged
// by the kind rather than pointer bits in an integer, so the reader also
// builds for a 64-bit host (the fuzzer's); read `address` only for PTR and
// `symbol` only for SYMBOL.
struct parse_value {
  mString text;
  union {
    uint32_t data = 0;
    void* address;
    slim_symbol* symbol;
  };
  int32_t kind = SLIM_NO_VALUE;

  parse_value() = default;
  struct share_text {};
  // A copy of a value whose text lies where it outlives both (a table's
  // kept texts): the text is shared, not copied.
  parse_value(share_text, const parse_value& other) {
    copy_data_from(other);
    text.assign_unowned(other.text.c_str(), other.text.length());
  }

  void set_symbol(slim_symbol* s) {
    symbol = s;
    kind = SLIM_SYMBOL;
  }
  void set_address(void* a) {
    address = a;
    kind = SLIM_PTR;
  }
  // The data and the kind of another value, not its text.
  void copy_data_from(const parse_value& other) {
    // The pointer members are the union's widest.
    static_assert(sizeof(address) >= sizeof(data));
    std::memcpy(&address, &other.address, sizeof address);
    kind = other.kind;
  }
  float as_float() const;
  void set_float(float f);
};
