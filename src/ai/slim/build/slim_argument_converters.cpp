/*
 * Turns parsed values into constructor arguments through a table of conversion rows, one per pair
 * of argument kind and literal kind. Templates generate three functions for each row, and these
 * hide the argument's C++ type behind void pointers. The constructor indexes the rows by kind name
 * and by element name, and a lookup takes the first row of the name that accepts the value.
 * Literal rows compute the argument from the value's number or text, while symbol rows ask the
 * context's builder for the declared object. The typed readers at the end run convert, copy the
 * result and then release it.
 */
#include "ai/slim/build/slim_argument_converters.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_text_pool.h"
#include "ai/slim/slim_native_functions.h"
#include "core/debug/debug.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace {

using namespace slim;
using namespace slim_argument_shapes;

template <slim_argument_kind K>
using arg_type = slim_argument_type<K>;

// What a symbol argument of the kind must name.
constexpr int32_t expected_built_type(slim_argument_kind kind) {
  // built_object compares the builder's answer with this result, so an array kind passes only when
  // the builder reports SLIM_BUILT_NONE together with a non-null object.
  switch (kind) {
    case SLIM_ARG_FLOAT_OPTION_VAR: return SLIM_BUILT_FLOAT_OPTION_VAR;
    case SLIM_ARG_LOCATION_OPTION_VAR: return SLIM_BUILT_LOCATION_OPTION_VAR;
    case SLIM_ARG_VECTOR3D_OPTION_VAR: return SLIM_BUILT_VECTOR3D_OPTION_VAR;
    case SLIM_ARG_FLAG_OPTION_VAR: return SLIM_BUILT_FLAG_OPTION_VAR;
    case SLIM_ARG_STRING_HASH_OPTION_VAR: return SLIM_BUILT_STRING_HASH_OPTION_VAR;
    case SLIM_ARG_STRING_HASH: return SLIM_BUILT_STRING_HASH;
    case SLIM_ARG_SLIM_COMMAND: return SLIM_BUILT_COMMAND;
    case SLIM_ARG_SLIM_SENSE: return SLIM_BUILT_SENSE;
    case SLIM_ARG_STATE:
    case SLIM_ARG_FROM_STATE: return SLIM_BUILT_STATE;
    default: return SLIM_BUILT_NONE;  // the arrays
  }
}

// Replaces a null text with an empty one, so the message formatting and the constructors that use
// it get a valid pointer.
const char* text_of(const parse_value& value) {
  const char* text = value.text.c_str();
  return text != nullptr ? text : "";
}

// The built object a symbol value names, when it is of the sort the kind
// takes; otherwise null, reported.
void* built_object(slim_argument_kind kind, const parse_value& value, const slim_conversion_context& context) {
  const slim_argument_kind_info& info = slim_argument_kind_info_of(kind);
  // The symbol is read only from a value whose kind is SLIM_SYMBOL; with another kind the pointer
  // stays null and the argument is reported as empty.
  void* symbol = value.kind == SLIM_SYMBOL ? static_cast<void*>(value.symbol) : nullptr;
  if (context.builder == nullptr || symbol == nullptr) {
    debug_printf("slim: '%s' names nothing that can be built for a %s; the argument is left empty (SLIM017)\n",
                 text_of(value), info.type_name);
    return nullptr;
  }
  slim_build_result built = context.builder->build_symbol(symbol);
  // The type must match as well as the pointer, because convert_into and read later cast this
  // untyped object to the kind's C++ type.
  if (built.object == nullptr || built.type != expected_built_type(kind)) {
    debug_printf("slim: '%s' is not a %s; the argument is left empty (SLIM017)\n", text_of(value), info.type_name);
    return nullptr;
  }
  return built.object;
}

float float_of(const parse_value& value) {
  float f;
  // Copies the bits rather than converting the number: data of 0x3F800000 reads as 1.0f, not as
  // 1065353216.0f.
  std::memcpy(&f, &value.data, sizeof f);
  return f;
}

// The same bits read as signed, so data of 0xFFFFFFFF gives -1.
int32_t signed_of(const parse_value& value) { return static_cast<int32_t>(value.data); }

// The value of a non-symbol row. The row reads a value it takes as its own
// kind would (an ENUM through an INT row is its number); a value it does not
// take gives the kind's empty value.
template <slim_argument_kind K>
arg_type<K> make(int32_t row_kind, const parse_value& value, const slim_conversion_context& context) {
  using T = arg_type<K>;
  // The lookups have already made this check, but a row taken straight from slim_conversion_rows
  // can be called with a value it does not accept.
  if (!literal_accepts_kind(value, row_kind)) return T{};
  constexpr shape S = shape_of(K);
  if constexpr (S == shape::i32) {
    return signed_of(value);
  } else if constexpr (S == shape::i8) {
    // Keeps the low byte and reads it as signed: 0x1FF becomes 0xFF, which is -1.
    return static_cast<int8_t>(value.data & 0xFF);
  } else if constexpr (S == shape::f32) {
    return float_of(value);
  } else if constexpr (S == shape::boolean) {
    // Only the low byte decides, and the result is exactly 0 or 1: 2 gives 1, while 0x100 gives 0.
    return static_cast<uint8_t>((value.data & 0xFF) != 0);
  } else if constexpr (S == shape::command_fn || S == shape::sense_fn) {
    // The value's number is used directly as the function's address, so zero gives a null function
    // pointer.
    return reinterpret_cast<T>(static_cast<uintptr_t>(value.data));
  } else if constexpr (S == shape::const_text) {
    slim_text_pool& pool = context.texts != nullptr ? *context.texts : slim_text_pool::process();
    // The argument is just the pool's pointer. Releasing the argument does not free the text, so
    // the pool has to outlive whatever keeps the pointer.
    return pool.intern(text_of(value));
  } else if constexpr (S == shape::text) {
    return mString(text_of(value));
  } else if constexpr (S == shape::hash) {
    // Text is hashed here, while the other literal kinds carry a number that is taken as a
    // finished hash and stored unchanged.
    if (row_kind == SLIM_STRING) return string_hash(compute_string_hash_ctype(text_of(value)));
    return string_hash(value.data);
  } else if constexpr (S == shape::var_string) {
    return var_string_type(text_of(value));
  } else if constexpr (S == shape::float_ov) {
    // The row's kind decides how the data is read. An INT of 3 is converted to 3.0f; reading its
    // bits as a float, as the FLOAT row does, would give a tiny number near zero.
    switch (row_kind) {
      case SLIM_FLOAT: return float_option_var(float_of(value));
      case SLIM_BOOL: return float_option_var((value.data & 0xFF) != 0 ? 1.0f : 0.0f);
      case SLIM_STRING: return float_option_var(text_of(value));
      default: return float_option_var(static_cast<float>(signed_of(value)));  // INT, ENUM
    }
  } else if constexpr (S == shape::flag_ov) {
    if (row_kind == SLIM_STRING) return flag_option_var(text_of(value));
    return flag_option_var((value.data & 0xFF) != 0);
  } else if constexpr (S == shape::vector3d_ov) {
    return vector3d_option_var(text_of(value));
  } else if constexpr (S == shape::hash_ov) {
    if (row_kind == SLIM_STRING) return string_hash_option_var(text_of(value));
    return string_hash_option_var(string_hash(value.data));
  } else if constexpr (S == shape::location_ov) {
    return location_option_var(value.data);
  } else if constexpr (S == shape::vector) {
    return vector3d(0.0f, 0.0f, 0.0f);
  } else {
    return T{};
  }
}

template <slim_argument_kind K, int32_t L>
void* convert(const parse_value& value, const slim_conversion_context& context) {
  if constexpr (L == SLIM_SYMBOL) {
    // Nothing is allocated for a symbol, so the caller gets the builder's own object and must not
    // destroy or free it.
    return built_object(K, value, context);
  } else {
    using T = arg_type<K>;
    void* block = slim_build_allocate(sizeof(T), alignof(T));
    // A failed allocation gives null before the value is converted, so there is nothing to clean
    // up.
    if (block == nullptr) return nullptr;
    return new (block) T(make<K>(L, value, context));
  }
}

template <slim_argument_kind K, int32_t L>
void convert_into(void* place, const parse_value& value, const slim_conversion_context& context) {
  using T = arg_type<K>;
  if (place == nullptr) return;
  if constexpr (L == SLIM_SYMBOL) {
    void* object = built_object(K, value, context);
    // Pointer kinds store the object's address, which is null when the symbol was unusable. Value
    // kinds are copied out of the built object, so the place holds its own value and the
    // declaration keeps the original. Either way a non-null place ends up holding a constructed T.
    if constexpr (shape_of(K) == shape::object) {
      new (place) T(object);
    } else if (object != nullptr) {
      new (place) T(*static_cast<const T*>(object));
    } else {
      new (place) T{};
    }
  } else {
    new (place) T(make<K>(L, value, context));
  }
}

template <slim_argument_kind K, int32_t L>
void release(void* converted, const parse_value&) {
  // A symbol's object belongs to its declaration.
  if constexpr (L != SLIM_SYMBOL) {
    using T = arg_type<K>;
    if (converted == nullptr) return;
    // The destructor runs first because the block came from slim_build_allocate with the argument
    // built inside it; slim_build_release gets only an untyped pointer and cannot destroy the
    // contents itself.
    static_cast<T*>(converted)->~T();
    slim_build_release(converted);
  }
}

// Each kind's C++ type fills exactly the element size its arrays use.
#define SLIM_ARGUMENT_KIND(kind, type_name, element_name, element_size, name_hash) \
  static_assert(sizeof(arg_type<SLIM_##kind>) == element_size, #kind);
#include "ai/slim/build/slim_argument_kinds.inc"
#undef SLIM_ARGUMENT_KIND

// Each line of the included list becomes one row, so the list's order is the order callers see
// from slim_conversion_rows.
const slim_conversion conversion_rows[] = {
#define SLIM_ARGUMENT_ROW(kind, literal_kind)                                         \
  {SLIM_##kind, literal_kind, &convert<SLIM_##kind, literal_kind>,                    \
   &convert_into<SLIM_##kind, literal_kind>, &release<SLIM_##kind, literal_kind>},
#include "ai/slim/build/slim_argument_rows.inc"
#undef SLIM_ARGUMENT_ROW
};
// Stops the build when the row list and slim_argument_row_count disagree, since the array is
// handed out as a bare pointer without its length.
static_assert(std::size(conversion_rows) == slim_argument_row_count);

template <class T>
constexpr bool kind_has_type(slim_argument_kind kind) {
  // Guards the cast in read. A shape not listed here answers false for any T, so a reader for a
  // new type needs a case here too, or it would return only empty values.
  switch (shape_of(kind)) {
    case shape::text: return std::is_same_v<T, mString>;
    case shape::hash: return std::is_same_v<T, string_hash>;
    case shape::var_string: return std::is_same_v<T, var_string_type>;
    case shape::float_ov: return std::is_same_v<T, float_option_var>;
    case shape::flag_ov: return std::is_same_v<T, flag_option_var>;
    case shape::vector3d_ov: return std::is_same_v<T, vector3d_option_var>;
    case shape::hash_ov: return std::is_same_v<T, string_hash_option_var>;
    case shape::location_ov: return std::is_same_v<T, location_option_var>;
    default: return false;
  }
}

}  // namespace

const slim_conversion* slim_conversion_rows() { return conversion_rows; }

slim_argument_converters::slim_argument_converters() {
  for (const slim_conversion& row : conversion_rows) {
    const slim_argument_kind_info& info = slim_argument_kind_info_of(row.kind);
    by_kind_.emplace(key(info.name_hash, row.literal_kind), &row);
    // emplace keeps the entry already present. If two kinds share an element name and a literal
    // kind, the row registered earlier answers for that element. The maps point into the static
    // row table, so their pointers stay valid.
    by_element_.emplace(key(compute_string_hash(info.element_name), row.literal_kind), &row);
  }
}

const slim_conversion* slim_argument_converters::find(const std::map<key, const slim_conversion*>& rows,
                                                      uint32_t name_hash, const parse_value& value) {
  // Keys sort by hash and then by literal kind, so starting at INT32_MIN lands on the hash's first
  // row. With rows (H, 1) and (H, 3), the walk tries 1, then 3, and ends at the next hash.
  for (auto it = rows.lower_bound(key(name_hash, INT32_MIN)); it != rows.end() && it->first.first == name_hash; ++it)
    if (literal_accepts_kind(value, it->first.second)) return it->second;
  return nullptr;
}

const slim_conversion* slim_argument_converters::find_converter(const char* kind_name,
                                                                const parse_value& value) const {
  return find(by_kind_, compute_string_hash(kind_name), value);
}

const slim_conversion* slim_argument_converters::find_converter(slim_argument_kind kind,
                                                                const parse_value& value) const {
  // Rejects an out-of-range kind before it is used to look up the kind's info.
  if (kind >= slim_argument_kind_count) return nullptr;
  return find(by_kind_, slim_argument_kind_info_of(kind).name_hash, value);
}

const slim_conversion* slim_argument_converters::find_type_converter(const char* element_name,
                                                                     const parse_value& value) const {
  return find(by_element_, compute_string_hash(element_name), value);
}

bool slim_argument_converters::convert_argument(slim_argument_kind kind, const parse_value& value,
                                                const slim_conversion_context& context, void* place) const {
  const slim_conversion* row = find_converter(kind, value);
  if (row == nullptr) return false;
  // The place is constructed over without destroying anything, so it must not hold a live object.
  // True means that a row took the value, even if place is null or a symbol proved unusable and
  // left the empty argument.
  row->convert_into(place, value, context);
  return true;
}

template <class T>
T slim_argument_converters::read(slim_argument_kind kind, const parse_value& value,
                                 const slim_conversion_context& context) const {
  // The type check comes before the conversion because the result is cast to T below without any
  // further test.
  if (kind >= slim_argument_kind_count || !kind_has_type<T>(kind)) return T{};
  const slim_conversion* row = find_converter(kind, value);
  if (row == nullptr) return T{};
  void* converted = row->convert(value, context);
  if (converted == nullptr) return T{};
  // The copy must be made before release, which destroys a literal's argument. For a symbol row
  // this copies the builder's object, and release leaves the original alone.
  T out(*static_cast<const T*>(converted));
  row->release(converted, value);
  return out;
}

mString slim_argument_converters::read_mstring(slim_argument_kind kind, const parse_value& value,
                                               const slim_conversion_context& context) const {
  return read<mString>(kind, value, context);
}

string_hash slim_argument_converters::read_string_hash(slim_argument_kind kind, const parse_value& value,
                                                       const slim_conversion_context& context) const {
  return read<string_hash>(kind, value, context);
}

// The kind must itself be a var-string kind: ARG_MSTRING also carries text, but asking for it here
// gives the empty value.
var_string_type slim_argument_converters::read_var_string(slim_argument_kind kind, const parse_value& value,
                                                          const slim_conversion_context& context) const {
  return read<var_string_type>(kind, value, context);
}

// Whole numbers and booleans work as well as floats where the kind has rows for them: a true BOOL
// reads as 1.0f.
float_option_var slim_argument_converters::read_float_option_var(slim_argument_kind kind, const parse_value& value,
                                                                 const slim_conversion_context& context) const {
  return read<float_option_var>(kind, value, context);
}

flag_option_var slim_argument_converters::read_flag_option_var(slim_argument_kind kind, const parse_value& value,
                                                               const slim_conversion_context& context) const {
  return read<flag_option_var>(kind, value, context);
}

vector3d_option_var slim_argument_converters::read_vector3d_option_var(slim_argument_kind kind,
                                                                       const parse_value& value,
                                                                       const slim_conversion_context& context) const {
  return read<vector3d_option_var>(kind, value, context);
}

string_hash_option_var slim_argument_converters::read_string_hash_option_var(
    slim_argument_kind kind, const parse_value& value, const slim_conversion_context& context) const {
  return read<string_hash_option_var>(kind, value, context);
}

// A literal passes its number straight to the variable's constructor, while a symbol gives a copy
// of the declared location variable.
location_option_var slim_argument_converters::read_location_option_var(slim_argument_kind kind,
                                                                       const parse_value& value,
                                                                       const slim_conversion_context& context) const {
  return read<location_option_var>(kind, value, context);
}
