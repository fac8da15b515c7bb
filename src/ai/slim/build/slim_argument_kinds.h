// The argument kinds of behaviour-script class parameters: the declared type
// of each constructor parameter, the literal kinds it accepts (one conversion
// row per accepted kind) and the name of arrays of it. The table is
// generated from slim_argument_kinds.txt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/slim/text/parse/slim_value.h"

enum slim_argument_kind : uint8_t {
#define SLIM_ARGUMENT_KIND(kind, type_name, element_name, element_size, name_hash) SLIM_##kind,
#include "ai/slim/build/slim_argument_kinds.inc"
#undef SLIM_ARGUMENT_KIND
  slim_argument_kind_count,
};
static_assert(slim_argument_kind_count == 50);

// Conversion rows: one per (argument kind, accepted literal kind).
inline constexpr size_t slim_argument_row_count = 65;

struct slim_argument_kind_info {
  const char* name;          // "ARG_FLOAT_OPTION_VAR"
  const char* type_name;     // as texts declare it: "slim::float_option_var"
  const char* element_name;  // arrays of it, as the parser normalises the type: "float_option_var"
  uint32_t element_size;     // bytes of one array element
  uint32_t name_hash;        // string_hash of the name: the conversion maps' key
  uint32_t accepted_mask;    // bit k for each literal kind k with a row
};

struct slim_argument_row {
  slim_argument_kind kind;
  int32_t literal_kind;
};

const slim_argument_kind_info& slim_argument_kind_info_of(slim_argument_kind kind);

// The 65 rows, in registration order (kinds in table order, each kind's
// literal kinds in the order it lists them).
const slim_argument_row* slim_argument_rows();

// The kind of this exact, case-sensitive name, or -1.
int32_t slim_argument_kind_from_name(const char* name);

// Bit k set for each literal kind k that a row of the kind so named holds
// (exact, case-sensitive name); 0 for a name no row holds.
uint32_t arg_kind_mask(const char* kind_name);

// Whether a row of literal kind `row_kind` takes this value: its own kind
// always; an INT row also an ENUM and a UINT up to 0x7FFFFFFF; an INT8 row
// an INT or ENUM from -128 to 127 and a UINT below 128; a UINT row an ENUM
// and an INT of 0 or more. Every other row takes only its own kind.
bool literal_accepts_kind(const parse_value& value, int32_t row_kind);
