// Turning a parsed value into the argument of a class constructor. Each
// conversion row (argument kind, literal kind) has three operations: convert
// into a newly allocated argument, convert into a given place, and release
// what convert made. The builder's maps, made once per builder, find the row
// for a value: the rows of the kind in increasing literal kind, the first
// that takes the value (literal_accepts_kind).
//
// What each kind becomes (the C++ type of its argument and of one array
// element):
//   enumeration kinds, ARG_INT  int32_t       ARG_S8  int8_t
//   ARG_FLOAT  float            ARG_BOOL  uint8_t (0 or 1)
//   ARG_COMMAND_FN_PTR / ARG_SENSE_FN_PTR  slim::slim_command_function / slim_sense_function
//   ARG_P_CONST_CHAR  const char* (kept in a text pool)   ARG_MSTRING  mString
//   ARG_STRING_HASH  string_hash   ARG_VAR_STRING  slim::var_string_type
//   option-variable kinds  slim::float_option_var ... slim::location_option_var
//   ARG_VECTOR3D  vector3d (no literal carries one: the zero vector)
//   ARG_SLIM_COMMAND, ARG_SLIM_SENSE, ARG_STATE, ARG_FROM_STATE and the array
//   kinds  a pointer to the built object
// A symbol row builds the declaration named through the context's builder;
// convert then hands back the built object itself (for the pointer kinds the
// object is the argument), which its release leaves alone. A symbol naming
// something of the wrong sort (a flag option variable where a state is
// wanted) gives the empty argument and is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "ai/slim/build/slim_argument_kinds.h"
#include "ai/slim/build/slim_build_result.h"
#include "ai/slim/slim_native_functions.h"
#include "ai/slim/slim_option_vars.h"
#include "ai/slim/text/parse/slim_value.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class slim_text_pool;

namespace slim_argument_shapes {

// What a kind's argument is made of; every kind maps to one.
enum class shape {
  i32,  // the enumeration kinds and ARG_INT
  i8,
  f32,
  boolean,
  command_fn,
  sense_fn,
  const_text,
  text,
  hash,
  var_string,
  float_ov,
  flag_ov,
  vector3d_ov,
  hash_ov,
  location_ov,
  vector,
  object,  // a pointer to a built command, sense, state or array
};

constexpr shape shape_of(slim_argument_kind kind) {
  switch (kind) {
    case SLIM_ARG_S8: return shape::i8;
    case SLIM_ARG_FLOAT: return shape::f32;
    case SLIM_ARG_BOOL: return shape::boolean;
    case SLIM_ARG_COMMAND_FN_PTR: return shape::command_fn;
    case SLIM_ARG_SENSE_FN_PTR: return shape::sense_fn;
    case SLIM_ARG_P_CONST_CHAR: return shape::const_text;
    case SLIM_ARG_MSTRING: return shape::text;
    case SLIM_ARG_STRING_HASH: return shape::hash;
    case SLIM_ARG_VAR_STRING: return shape::var_string;
    case SLIM_ARG_FLOAT_OPTION_VAR: return shape::float_ov;
    case SLIM_ARG_FLAG_OPTION_VAR: return shape::flag_ov;
    case SLIM_ARG_VECTOR3D_OPTION_VAR: return shape::vector3d_ov;
    case SLIM_ARG_STRING_HASH_OPTION_VAR: return shape::hash_ov;
    case SLIM_ARG_LOCATION_OPTION_VAR: return shape::location_ov;
    case SLIM_ARG_VECTOR3D: return shape::vector;
    case SLIM_ARG_SLIM_COMMAND:
    case SLIM_ARG_SLIM_SENSE:
    case SLIM_ARG_STATE:
    case SLIM_ARG_FROM_STATE:
    case SLIM_ARG_SLIM_COMMANDS:
    case SLIM_ARG_FLOAT_OPTION_VARS:
    case SLIM_ARG_MSTRINGS:
    case SLIM_ARG_VAR_STRINGS: return shape::object;
    default: return shape::i32;
  }
}

template <shape S> struct type_of;
template <> struct type_of<shape::i32> { using type = int32_t; };
template <> struct type_of<shape::i8> { using type = int8_t; };
template <> struct type_of<shape::f32> { using type = float; };
template <> struct type_of<shape::boolean> { using type = uint8_t; };
template <> struct type_of<shape::command_fn> { using type = slim::slim_command_function; };
template <> struct type_of<shape::sense_fn> { using type = slim::slim_sense_function; };
template <> struct type_of<shape::const_text> { using type = const char*; };
template <> struct type_of<shape::text> { using type = mString; };
template <> struct type_of<shape::hash> { using type = string_hash; };
template <> struct type_of<shape::var_string> { using type = slim::var_string_type; };
template <> struct type_of<shape::float_ov> { using type = slim::float_option_var; };
template <> struct type_of<shape::flag_ov> { using type = slim::flag_option_var; };
template <> struct type_of<shape::vector3d_ov> { using type = slim::vector3d_option_var; };
template <> struct type_of<shape::hash_ov> { using type = slim::string_hash_option_var; };
template <> struct type_of<shape::location_ov> { using type = slim::location_option_var; };
template <> struct type_of<shape::vector> { using type = vector3d; };
template <> struct type_of<shape::object> { using type = void*; };
}  // namespace slim_argument_shapes

// The C++ type an argument of kind K converts to.
template <slim_argument_kind K>
using slim_argument_type = typename slim_argument_shapes::type_of<slim_argument_shapes::shape_of(K)>::type;

struct slim_conversion_context {
  slim_symbol_builder* builder = nullptr;
  slim_text_pool* texts = nullptr;  // null: slim_text_pool::process()
};

struct slim_conversion {
  slim_argument_kind kind;
  int32_t literal_kind;
  // A new argument from the engine heap (or, for a symbol row, the built
  // object); null when a symbol names nothing usable.
  void* (*convert)(const parse_value& value, const slim_conversion_context& context);
  // The same value constructed into raw storage of the kind's element size;
  // nothing when place is null. A symbol that names nothing usable writes
  // the empty argument.
  void (*convert_into)(void* place, const parse_value& value, const slim_conversion_context& context);
  void (*release)(void* converted, const parse_value& value);
};

// The 65 rows in registration order (the order of slim_argument_rows()).
const slim_conversion* slim_conversion_rows();

class slim_argument_converters {
 public:
  slim_argument_converters();

  // Null when no row of the kind takes the value. Kind names are matched by
  // their string_hash, so case is ignored.
  const slim_conversion* find_converter(const char* kind_name, const parse_value& value) const;
  const slim_conversion* find_converter(slim_argument_kind kind, const parse_value& value) const;
  // For array elements: the element type name as the parser normalises it
  // ("eAITargetType", "pFloat_option_var", "const_char").
  const slim_conversion* find_type_converter(const char* element_name, const parse_value& value) const;
  size_t row_count() const { return by_kind_.size(); }

  // Converts into raw storage of the kind's element size; false (and the
  // place untouched) when no row takes the value.
  bool convert_argument(slim_argument_kind kind, const parse_value& value, const slim_conversion_context& context,
                        void* place) const;

  // The by-value readers: convert, copy, release. A value no row takes, or
  // a kind of another type, reads as the empty value.
  mString read_mstring(slim_argument_kind kind, const parse_value& value, const slim_conversion_context& context) const;
  string_hash read_string_hash(slim_argument_kind kind, const parse_value& value,
                               const slim_conversion_context& context) const;
  slim::var_string_type read_var_string(slim_argument_kind kind, const parse_value& value,
                                        const slim_conversion_context& context) const;
  slim::float_option_var read_float_option_var(slim_argument_kind kind, const parse_value& value,
                                               const slim_conversion_context& context) const;
  slim::flag_option_var read_flag_option_var(slim_argument_kind kind, const parse_value& value,
                                             const slim_conversion_context& context) const;
  slim::vector3d_option_var read_vector3d_option_var(slim_argument_kind kind, const parse_value& value,
                                                     const slim_conversion_context& context) const;
  slim::string_hash_option_var read_string_hash_option_var(slim_argument_kind kind, const parse_value& value,
                                                           const slim_conversion_context& context) const;
  slim::location_option_var read_location_option_var(slim_argument_kind kind, const parse_value& value,
                                                     const slim_conversion_context& context) const;

 private:
  using key = std::pair<uint32_t, int32_t>;  // (name hash, literal kind)
  static const slim_conversion* find(const std::map<key, const slim_conversion*>& rows, uint32_t name_hash,
                                     const parse_value& value);
  template <class T>
  T read(slim_argument_kind kind, const parse_value& value, const slim_conversion_context& context) const;

  std::map<key, const slim_conversion*> by_kind_;
  std::map<key, const slim_conversion*> by_element_;
};
