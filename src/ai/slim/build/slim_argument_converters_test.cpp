/*
 * Turns parsed script values into typed arguments and checks the results by comparing them as
 * text. The fixture fills a conversion context with its own text pool and a builder that answers
 * symbols with prepared objects. Its run method drives one conversion row through convert,
 * convert_into and release, while describe turns both results into strings that the tables of
 * cases compare with expected ones. Other tests cover lookup by kind name and by element name, the
 * typed readers that return copies, and the text pool whose pointers have to outlast the parsed
 * values.
 */
#include "ai/slim/build/slim_argument_converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/build/slim_text_pool.h"
#include "ai/slim/slim_native_functions.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace slim;

// Builds nothing: answers each symbol with the object set up for it, and
// counts the requests.
class recording_builder : public slim_symbol_builder {
 public:
  // A symbol that was not set up gets a value-initialised result instead of a test failure, so a
  // missing entry in results shows up later as a failed conversion.
  slim_build_result build_symbol(void* symbol) override {
    ++requests[symbol];
    auto found = results.find(symbol);
    return found != results.end() ? found->second : slim_build_result{};
  }
  // Keyed by the symbol's address. The results point at objects that belong to the fixture, so the
  // builder frees nothing.
  std::map<void*, slim_build_result> results;
  std::map<void*, int> requests;
};

// data is the raw 32-bit word whatever the kind. A negative integer goes in as its two's
// complement bits, -3 as 0xFFFFFFFD, and the conversion gets the sign back from the kind.
parse_value number(int32_t kind, uint32_t data, const char* text = "") {
  parse_value v;
  v.text = text;
  v.kind = kind;
  v.data = data;
  return v;
}

parse_value floating(float f) {
  parse_value v;
  v.kind = SLIM_FLOAT;
  // Copies the bits, not the number: 1.5f travels as 0x3FC00000, where an assignment to the
  // integer field would have stored 1.
  std::memcpy(&v.data, &f, sizeof f);
  return v;
}

parse_value quoted(const char* text) { return number(SLIM_STRING, 0, text); }

// The marker's address is the symbol's whole identity. It travels in the 32-bit data word and has
// to come out as the same key that the fixture put into the builder's results; the name serves for
// messages.
parse_value symbol(const void* marker, const char* name) {
  return number(SLIM_SYMBOL, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(marker)), name);
}

parse_value function(void* address, const char* name) {
  return number(SLIM_PTR, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), name);
}

// For these kinds the argument is itself a pointer to a built object, so convert hands back that
// object and not a new holder for a value. Both describe and run rely on this list: a pointer kind
// left out would be printed as a 32-bit integer read from the object's own bytes.
bool is_pointer_kind(slim_argument_kind kind) {
  switch (kind) {
    case SLIM_ARG_SLIM_COMMAND:
    case SLIM_ARG_SLIM_SENSE:
    case SLIM_ARG_STATE:
    case SLIM_ARG_FROM_STATE:
    case SLIM_ARG_SLIM_COMMANDS:
    case SLIM_ARG_FLOAT_OPTION_VARS:
    case SLIM_ARG_MSTRINGS:
    case SLIM_ARG_VAR_STRINGS: return true;
    default: return false;
  }
}

// Text and hash are joined so that one comparison catches a name whose hash does not belong to its
// text. A null text reads as empty.
std::string name_of(const named_hash& n) {
  return std::string(n.text ? n.text : "") + "#" + std::to_string(n.hash.value);
}

// One argument as text, so the two ways of converting can be compared and
// a failing case shows what it got.
std::string describe(slim_argument_kind kind, const void* p) {
  switch (kind) {
    // The signed byte is promoted to int, so the byte 200 prints as -56 and not as a character.
    case SLIM_ARG_S8: return "s8 " + std::to_string(*static_cast<const int8_t*>(p));
    case SLIM_ARG_FLOAT: return "float " + std::to_string(*static_cast<const float*>(p));
    case SLIM_ARG_BOOL: return "bool " + std::to_string(*static_cast<const uint8_t*>(p));
    case SLIM_ARG_P_CONST_CHAR: return std::string("text ") + *static_cast<const char* const*>(p);
    case SLIM_ARG_MSTRING: return std::string("mString ") + static_cast<const mString*>(p)->c_str();
    case SLIM_ARG_STRING_HASH: return "hash " + std::to_string(static_cast<const string_hash*>(p)->value);
    case SLIM_ARG_VAR_STRING: return "var " + name_of(static_cast<const var_string_type*>(p)->variable);
    case SLIM_ARG_FLOAT_OPTION_VAR: {
      auto* o = static_cast<const float_option_var*>(p);
      return o->is_variable ? "float var " + name_of(o->variable) : "float fixed " + std::to_string(o->value);
    }
    case SLIM_ARG_FLAG_OPTION_VAR: {
      auto* o = static_cast<const flag_option_var*>(p);
      return o->is_variable ? "flag var " + name_of(o->variable) + " index " + std::to_string(o->flag_index)
                            : "flag fixed " + std::to_string(o->value);
    }
    case SLIM_ARG_VECTOR3D_OPTION_VAR: {
      auto* o = static_cast<const vector3d_option_var*>(p);
      return o->is_variable ? "vector var " + name_of(o->variable)
                            : "vector fixed " + std::to_string(o->value.x) + "," + std::to_string(o->value.y) + "," +
                                  std::to_string(o->value.z);
    }
    case SLIM_ARG_STRING_HASH_OPTION_VAR: {
      auto* o = static_cast<const string_hash_option_var*>(p);
      return o->is_variable ? "hash var " + name_of(o->variable) : "hash fixed " + std::to_string(o->value.value);
    }
    case SLIM_ARG_LOCATION_OPTION_VAR: {
      auto* o = static_cast<const location_option_var*>(p);
      // The target prints unsigned and the reference signed, so the same bits look different in
      // the two places: 0xFFFFFFFE is 4294967294 as a target, while a reference of -2 stays -2.
      return "location " + std::to_string(o->target) + " ref " + std::to_string(static_cast<int32_t>(o->reference)) +
             " dirs " + std::to_string(o->direction_a.value) + "," + std::to_string(o->direction_b.value) +
             " distance " + std::to_string(o->distance.value);
    }
    case SLIM_ARG_VECTOR3D: {
      auto* v = static_cast<const vector3d*>(p);
      return "vector3d " + std::to_string(v->x) + "," + std::to_string(v->y) + "," + std::to_string(v->z);
    }
    case SLIM_ARG_COMMAND_FN_PTR:
    case SLIM_ARG_SENSE_FN_PTR:
      return "function " + std::to_string(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(p)));
    default:
      if (is_pointer_kind(kind))
        return "object " + std::to_string(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(p)));
      return "i32 " + std::to_string(*static_cast<const int32_t*>(p));
  }
}

// Ends the life of an argument that convert_into built in raw storage, so kind has to be the one
// it was built as. Numbers, hashes, plain vectors and pointers fall to the default: nothing is
// destroyed for them, and an object pointed to is left alone.
void destroy(slim_argument_kind kind, void* p) {
  switch (kind) {
    case SLIM_ARG_MSTRING: static_cast<mString*>(p)->~mString(); break;
    case SLIM_ARG_VAR_STRING: static_cast<var_string_type*>(p)->~var_string_type(); break;
    case SLIM_ARG_FLOAT_OPTION_VAR: static_cast<float_option_var*>(p)->~float_option_var(); break;
    case SLIM_ARG_FLAG_OPTION_VAR: static_cast<flag_option_var*>(p)->~flag_option_var(); break;
    case SLIM_ARG_VECTOR3D_OPTION_VAR: static_cast<vector3d_option_var*>(p)->~vector3d_option_var(); break;
    case SLIM_ARG_STRING_HASH_OPTION_VAR: static_cast<string_hash_option_var*>(p)->~string_hash_option_var(); break;
    case SLIM_ARG_LOCATION_OPTION_VAR: static_cast<location_option_var*>(p)->~location_option_var(); break;
    default: break;
  }
}

std::string address_text(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

class slim_argument_conversion : public ::testing::Test {
 protected:
  // The context points at members of the same fixture, so its pointers stay valid for the whole
  // test. Setting texts here keeps the strings of these tests out of the process pool, which a
  // context uses when none is set.
  slim_argument_conversion() {
    context.builder = &builder;
    context.texts = &texts;
    builder.results[&float_symbol] = {&declared_float, SLIM_BUILT_FLOAT_OPTION_VAR};
    builder.results[&flag_symbol] = {&declared_flag, SLIM_BUILT_FLAG_OPTION_VAR};
    builder.results[&vector_symbol] = {&declared_vector, SLIM_BUILT_VECTOR3D_OPTION_VAR};
    builder.results[&hash_ov_symbol] = {&declared_hash_ov, SLIM_BUILT_STRING_HASH_OPTION_VAR};
    builder.results[&location_symbol] = {&declared_location, SLIM_BUILT_LOCATION_OPTION_VAR};
    builder.results[&hash_symbol] = {&declared_hash, SLIM_BUILT_STRING_HASH};
    builder.results[&state_symbol] = {&state_object, SLIM_BUILT_STATE};
    builder.results[&command_symbol] = {&command_object, SLIM_BUILT_COMMAND};
    builder.results[&sense_symbol] = {&sense_object, SLIM_BUILT_SENSE};
    // Arrays are answered with SLIM_BUILT_NONE, as they have no sort of their own here. The array
    // kinds accept that, and refuse a symbol that was built as a command.
    builder.results[&array_symbol] = {&array_object, SLIM_BUILT_NONE};
  }

  // The symbol naming a built object of the sort the kind takes.
  const void* symbol_for(slim_argument_kind kind) const {
    switch (kind) {
      case SLIM_ARG_FLOAT_OPTION_VAR: return &float_symbol;
      case SLIM_ARG_FLAG_OPTION_VAR: return &flag_symbol;
      case SLIM_ARG_VECTOR3D_OPTION_VAR: return &vector_symbol;
      case SLIM_ARG_STRING_HASH_OPTION_VAR: return &hash_ov_symbol;
      case SLIM_ARG_LOCATION_OPTION_VAR: return &location_symbol;
      case SLIM_ARG_STRING_HASH: return &hash_symbol;
      case SLIM_ARG_STATE:
      case SLIM_ARG_FROM_STATE: return &state_symbol;
      case SLIM_ARG_SLIM_COMMAND: return &command_symbol;
      case SLIM_ARG_SLIM_SENSE: return &sense_symbol;
      // Reached by the array kinds, and also by kinds whose rows take no symbol, for which the
      // answer is not used.
      default: return &array_symbol;
    }
  }

  // Both ways of converting, described; the converted temporary released.
  struct outcome {
    bool found = false;
    // The literal kind of the row that was run, which can differ from the value's own kind after
    // widening; -1 when there was no row.
    int32_t row = -1;
    // False both when no row was found and when the row's convert returned null; found tells the
    // two apart.
    bool converted = false;
    std::string by_new;
    std::string in_place;
  };
  // A null row gives the default outcome, so callers can pass a lookup result straight in. Both
  // ways of converting start from the same value, which makes any difference between their texts a
  // difference between the conversions.
  outcome run(const slim_conversion* row, slim_argument_kind kind, const parse_value& value) {
    outcome out;
    if (row == nullptr) return out;
    out.found = true;
    out.row = row->literal_kind;
    void* converted = row->convert(value, context);
    out.converted = converted != nullptr;
    // For a pointer kind converted is the argument itself, so its address is passed on; for the
    // others converted already points at the argument. by_new stays empty when nothing was
    // converted.
    if (converted != nullptr) out.by_new = is_pointer_kind(kind) ? describe(kind, &converted) : describe(kind, converted);
    // 112 is the element size the tests expect of a location option variable. A kind with a larger
    // argument needs a larger buffer here, or convert_into would write past its end.
    alignas(8) unsigned char place[112];
    // The pattern makes a field that convert_into leaves unwritten show up in the text. With
    // zeroed memory, an expected result such as "object 0" would pass even if nothing had been
    // written.
    std::memset(place, 0xCD, sizeof place);
    // Runs even when convert gave null: a failed conversion still has to leave a complete empty
    // argument, because describe reads it and destroy runs its destructor.
    row->convert_into(place, value, context);
    out.in_place = describe(kind, place);
    destroy(kind, place);
    // Comes after by_new was taken, since converted may not be read once released. A failed
    // conversion passes null here.
    row->release(converted, value);
    row->convert_into(nullptr, value, context);  // no place: nothing is written
    return out;
  }

  slim_argument_converters converters;
  recording_builder builder;
  slim_text_pool texts;
  slim_conversion_context context;

  // The builder's results hold the addresses of these objects. Their values are easy to recognise
  // in the output: a symbol that resolves to declared_float must read "float fixed 2.500000", and
  // 0x1234 reads "hash 4660".
  float_option_var declared_float{2.5f};
  flag_option_var declared_flag{true};
  vector3d_option_var declared_vector{"Aim_Point"};
  string_hash_option_var declared_hash_ov{"Key"};
  location_option_var declared_location{4u};
  string_hash declared_hash{0x1234u};
  // The tests compare only the addresses of these four, so plain integers are enough.
  int state_object = 0, command_object = 0, sense_object = 0, array_object = 0;
  // One char for each symbol gives it an address of its own, which is what the builder's map needs
  // as a key.
  char float_symbol = 0, flag_symbol = 0, vector_symbol = 0, hash_ov_symbol = 0, location_symbol = 0,
       hash_symbol = 0, state_symbol = 0, command_symbol = 0, sense_symbol = 0, array_symbol = 0;
};

// Takes the rows straight from the table without a lookup, so a failure here lies in a row's
// conversion and not in the choice of row.
TEST_F(slim_argument_conversion, every_row_converts_its_own_kind_alike_both_ways) {
  const slim_conversion* rows = slim_conversion_rows();
  for (size_t i = 0; i < slim_argument_row_count; ++i) {
    const slim_conversion& row = rows[i];
    // The table of conversions and the table of argument rows are matched by index, so a row added
    // or moved in one has to be added or moved in the other.
    EXPECT_EQ(row.kind, slim_argument_rows()[i].kind);
    EXPECT_EQ(row.literal_kind, slim_argument_rows()[i].literal_kind);
    parse_value value;
    switch (row.literal_kind) {
      case SLIM_FLOAT: value = floating(1.5f); break;
      // Lies above 0x7FFFFFFF, so the unsigned rows are tried with a value that a signed integer
      // cannot hold.
      case SLIM_UINT: value = number(SLIM_UINT, 0x80000001u); break;
      case SLIM_STRING: value = quoted("Speed"); break;
      case SLIM_SYMBOL: value = symbol(symbol_for(row.kind), "declared"); break;
      // One address serves command and sense rows alike, because the function is not called and
      // only the pointer is compared.
      case SLIM_PTR: value = function(reinterpret_cast<void*>(&slim_senses::sense_always_true), "f"); break;
      default: value = number(row.literal_kind, 1); break;
    }
    SCOPED_TRACE(std::string(slim_argument_kind_info_of(row.kind).name) + " / " + std::to_string(row.literal_kind));
    outcome got = run(&row, row.kind, value);
    EXPECT_TRUE(got.converted);
    EXPECT_EQ(got.by_new, got.in_place);
  }
}

TEST_F(slim_argument_conversion, each_kind_and_literal_finds_its_row_and_value) {
  // Variable names are expected in lower case: "Speed" becomes the text "speed" with the hash of
  // that form.
  const std::string speed = "float var speed#" + std::to_string(compute_string_hash("speed"));
  const int32_t flag_index = ai_flag_dictionary::instance()->find(compute_string_hash(ai_flag_names[3]));
  // An expected text below ends in "index 3", so the test stops here if the dictionary places the
  // flag elsewhere.
  ASSERT_EQ(flag_index, 3);
  void* stop = reinterpret_cast<void*>(&slim_commands::command_stop_movement);
  void* always = reinterpret_cast<void*>(&slim_senses::sense_always_true);
  struct conversion_case {
    slim_argument_kind kind;
    parse_value value;
    int32_t row;  // the row's literal kind; -1: no row takes the value
    std::string expected;
  };
  // Some cases turn on the value and not just its kind. A signed byte given the integer 200 finds
  // no row, as 200 is above 127; given a value already of kind SLIM_INT8 it matches without a
  // range check, and the byte 0xC8 reads as -56. For a hash, the unsigned 3000000000 is too large
  // for the SLIM_INT row and goes to the SLIM_UINT row, while the enum 7 would suit both and is
  // expected in the SLIM_INT row.
  const conversion_case cases[] = {
      // Integers, and what widens into an INT row.
      {SLIM_ARG_INT, number(SLIM_INT, 42), SLIM_INT, "i32 42"},
      {SLIM_ARG_INT, number(SLIM_INT, static_cast<uint32_t>(-3)), SLIM_INT, "i32 -3"},
      {SLIM_ARG_INT, number(SLIM_ENUM, 80, "ai_target::TARGET_LOS | ai_target::TARGET_ALIVE"), SLIM_INT, "i32 80"},
      {SLIM_ARG_INT, number(SLIM_UINT, 0x7FFFFFFF), SLIM_INT, "i32 2147483647"},
      {SLIM_ARG_INT, number(SLIM_UINT, 0xFFFFFFFF), -1, ""},
      {SLIM_ARG_INT, number(SLIM_INT8, 5), -1, ""},
      {SLIM_ARG_INT, floating(1.5f), -1, ""},
      {SLIM_ARG_INT, number(SLIM_NO_VALUE, 0, "UNKNOWN_NAME"), -1, ""},
      // Signed bytes: 100 fits, 200 does not unless cast (and then wraps).
      {SLIM_ARG_S8, number(SLIM_INT, 100), SLIM_INT8, "s8 100"},
      {SLIM_ARG_S8, number(SLIM_INT, 200), -1, ""},
      {SLIM_ARG_S8, number(SLIM_INT8, 200), SLIM_INT8, "s8 -56"},
      {SLIM_ARG_S8, number(SLIM_INT, static_cast<uint32_t>(-128)), SLIM_INT8, "s8 -128"},
      {SLIM_ARG_S8, number(SLIM_ENUM, 127), SLIM_INT8, "s8 127"},
      {SLIM_ARG_S8, number(SLIM_UINT, 128), -1, ""},
      {SLIM_ARG_FLOAT, floating(1.5f), SLIM_FLOAT, "float 1.500000"},
      {SLIM_ARG_FLOAT, number(SLIM_INT, 3), -1, ""},
      {SLIM_ARG_BOOL, number(SLIM_BOOL, 1, "true"), SLIM_BOOL, "bool 1"},
      {SLIM_ARG_BOOL, number(SLIM_BOOL, 0, "false"), SLIM_BOOL, "bool 0"},
      {SLIM_ARG_BOOL, number(SLIM_INT, 1), -1, ""},
      {SLIM_ARG_E_AI_TARGET_TYPE, number(SLIM_ENUM, 0xFFFFFFFE, "AI_TARGET_SELF"), SLIM_ENUM, "i32 -2"},
      {SLIM_ARG_E_AI_TARGET_TYPE, number(SLIM_INT, 3), -1, ""},
      {SLIM_ARG_STATE_EXIT_CODE, number(SLIM_ENUM, 106, "NO_EXIT"), SLIM_ENUM, "i32 106"},
      {SLIM_ARG_COMMAND_FN_PTR, function(stop, "command_stop_movement"), SLIM_PTR, "function " + address_text(stop)},
      {SLIM_ARG_SENSE_FN_PTR, function(always, "sense_always_true"), SLIM_PTR, "function " + address_text(always)},
      {SLIM_ARG_SENSE_FN_PTR, number(SLIM_ENUM, 1), -1, ""},
      // Texts.
      {SLIM_ARG_P_CONST_CHAR, quoted("Speed"), SLIM_STRING, "text Speed"},
      {SLIM_ARG_MSTRING, quoted("Walk Fast"), SLIM_STRING, "mString Walk Fast"},
      {SLIM_ARG_MSTRING, number(SLIM_INT, 1), -1, ""},
      {SLIM_ARG_VAR_STRING, quoted("Speed"), SLIM_STRING, "var speed#" + std::to_string(compute_string_hash("speed"))},
      // Hashes: a number is the hash, a text is hashed without regard to case.
      {SLIM_ARG_STRING_HASH, number(SLIM_INT, 42), SLIM_INT, "hash 42"},
      {SLIM_ARG_STRING_HASH, number(SLIM_ENUM, 7), SLIM_INT, "hash 7"},
      {SLIM_ARG_STRING_HASH, number(SLIM_UINT, 3000000000u), SLIM_UINT, "hash 3000000000"},
      {SLIM_ARG_STRING_HASH, number(SLIM_UINT, 0xFFFFFFFF), SLIM_UINT, "hash 4294967295"},
      {SLIM_ARG_STRING_HASH, quoted("Foo"), SLIM_STRING, "hash " + std::to_string(compute_string_hash("foo"))},
      {SLIM_ARG_STRING_HASH, symbol(&hash_symbol, "h"), SLIM_SYMBOL, "hash 4660"},
      {SLIM_ARG_STRING_HASH, floating(1.0f), -1, ""},
      // Float option variables: numbers fixed, texts named, symbols copied.
      {SLIM_ARG_FLOAT_OPTION_VAR, number(SLIM_INT, static_cast<uint32_t>(-3)), SLIM_INT, "float fixed -3.000000"},
      {SLIM_ARG_FLOAT_OPTION_VAR, floating(1.5f), SLIM_FLOAT, "float fixed 1.500000"},
      {SLIM_ARG_FLOAT_OPTION_VAR, number(SLIM_ENUM, 3, "WITHIN_RANGE_VERT_ONLY"), SLIM_INT, "float fixed 3.000000"},
      {SLIM_ARG_FLOAT_OPTION_VAR, number(SLIM_BOOL, 1, "true"), SLIM_BOOL, "float fixed 1.000000"},
      {SLIM_ARG_FLOAT_OPTION_VAR, quoted("Speed"), SLIM_STRING, speed},
      {SLIM_ARG_FLOAT_OPTION_VAR, symbol(&float_symbol, "f"), SLIM_SYMBOL, "float fixed 2.500000"},
      {SLIM_ARG_FLOAT_OPTION_VAR, number(SLIM_UINT, 0x80000000u), -1, ""},
      {SLIM_ARG_FLAG_OPTION_VAR, number(SLIM_BOOL, 1, "true"), SLIM_BOOL, "flag fixed 1"},
      {SLIM_ARG_FLAG_OPTION_VAR, quoted(ai_flag_names[3]), SLIM_STRING,
       "flag var " + std::string(ai_flag_names[3]) + "#" + std::to_string(compute_string_hash(ai_flag_names[3])) +
           " index 3"},
      {SLIM_ARG_FLAG_OPTION_VAR, quoted("no_such_flag_here"), SLIM_STRING,
       "flag var no_such_flag_here#" + std::to_string(compute_string_hash("no_such_flag_here")) + " index -1"},
      {SLIM_ARG_FLAG_OPTION_VAR, symbol(&flag_symbol, "g"), SLIM_SYMBOL, "flag fixed 1"},
      {SLIM_ARG_FLAG_OPTION_VAR, number(SLIM_INT, 1), -1, ""},
      {SLIM_ARG_VECTOR3D_OPTION_VAR, quoted("Aim"), SLIM_STRING, "vector var aim#" + std::to_string(compute_string_hash("aim"))},
      {SLIM_ARG_VECTOR3D_OPTION_VAR, symbol(&vector_symbol, "v"), SLIM_SYMBOL,
       "vector var aim_point#" + std::to_string(compute_string_hash("aim_point"))},
      {SLIM_ARG_STRING_HASH_OPTION_VAR, number(SLIM_INT, 42), SLIM_INT, "hash fixed 42"},
      {SLIM_ARG_STRING_HASH_OPTION_VAR, number(SLIM_ENUM, 9), SLIM_INT, "hash fixed 9"},
      {SLIM_ARG_STRING_HASH_OPTION_VAR, quoted("Key"), SLIM_STRING, "hash var key#" + std::to_string(compute_string_hash("key"))},
      {SLIM_ARG_STRING_HASH_OPTION_VAR, symbol(&hash_ov_symbol, "k"), SLIM_SYMBOL,
       "hash var key#" + std::to_string(compute_string_hash("key"))},
      // A bare target type is that target's own position.
      {SLIM_ARG_LOCATION_OPTION_VAR, number(SLIM_ENUM, 0xFFFFFFFE, "AI_TARGET_SELF"), SLIM_ENUM,
       "location 4294967294 ref -2 dirs 6.000000,6.000000 distance 0.000000"},
      {SLIM_ARG_LOCATION_OPTION_VAR, symbol(&location_symbol, "l"), SLIM_SYMBOL,
       "location 4 ref -2 dirs 6.000000,6.000000 distance 0.000000"},
      {SLIM_ARG_LOCATION_OPTION_VAR, number(SLIM_INT, 1), -1, ""},
      {SLIM_ARG_VECTOR3D, number(SLIM_VECTOR3D, 0), SLIM_VECTOR3D, "vector3d 0.000000,0.000000,0.000000"},
      // Built objects by pointer.
      {SLIM_ARG_STATE, symbol(&state_symbol, "idle"), SLIM_SYMBOL, "object " + address_text(&state_object)},
      {SLIM_ARG_FROM_STATE, symbol(&state_symbol, "idle"), SLIM_SYMBOL, "object " + address_text(&state_object)},
      {SLIM_ARG_SLIM_COMMAND, symbol(&command_symbol, "c"), SLIM_SYMBOL, "object " + address_text(&command_object)},
      {SLIM_ARG_SLIM_SENSE, symbol(&sense_symbol, "s"), SLIM_SYMBOL, "object " + address_text(&sense_object)},
      {SLIM_ARG_SLIM_COMMANDS, symbol(&array_symbol, "list"), SLIM_SYMBOL, "object " + address_text(&array_object)},
      {SLIM_ARG_MSTRINGS, symbol(&array_symbol, "list"), SLIM_SYMBOL, "object " + address_text(&array_object)},
      {SLIM_ARG_STATE, quoted("idle"), -1, ""},
  };
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(std::string(slim_argument_kind_info_of(c.kind).name) + " given '" + c.value.text.c_str() + "' kind " +
                 std::to_string(c.value.kind) + " data " + std::to_string(c.value.data));
    const slim_conversion* row = converters.find_converter(c.kind, c.value);
    // Lookup by name has to end at the very same row object as lookup by kind, and at null where
    // that finds nothing.
    EXPECT_EQ(converters.find_converter(slim_argument_kind_info_of(c.kind).name, c.value), row);
    outcome got = run(row, c.kind, c.value);
    if (c.row < 0) {
      EXPECT_FALSE(got.found);
      continue;
    }
    // Has to be an ASSERT: row is dereferenced on the next line and would be null if nothing was
    // found.
    ASSERT_TRUE(got.found);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(got.row, c.row);
    EXPECT_TRUE(got.converted);
    EXPECT_EQ(got.by_new, c.expected);
    EXPECT_EQ(got.in_place, c.expected);
  }
}

// Every value here is a symbol, so the lookup succeeds; the mismatch appears only when the builder
// answers with another sort. Hence found is true while converted is false.
TEST_F(slim_argument_conversion, a_symbol_of_the_wrong_sort_gives_the_empty_argument_and_says_why) {
  struct wrong_case {
    slim_argument_kind kind;
    const void* symbol;
    std::string empty;
  };
  const wrong_case cases[] = {
      {SLIM_ARG_STATE, &flag_symbol, "object 0"},
      // The conditional state command's own default for its states is a
      // flag option variable: built faithfully, it reads as no states.
      {SLIM_ARG_FROM_STATE, &flag_symbol, "object 0"},
      {SLIM_ARG_FLOAT_OPTION_VAR, &flag_symbol, "float fixed 0.000000"},
      {SLIM_ARG_FLAG_OPTION_VAR, &state_symbol, "flag fixed 0"},
      {SLIM_ARG_STRING_HASH, &float_symbol, "hash 0"},
      {SLIM_ARG_SLIM_SENSE, &command_symbol, "object 0"},
      {SLIM_ARG_SLIM_COMMANDS, &command_symbol, "object 0"},
  };
  for (const wrong_case& c : cases) {
    SCOPED_TRACE(slim_argument_kind_info_of(c.kind).name);
    // A new capture for each case, so that a message from an earlier case cannot satisfy the
    // checks below.
    debug_capture capture;
    parse_value value = symbol(c.symbol, "wrong_one");
    outcome got = run(converters.find_converter(c.kind, value), c.kind, value);
    ASSERT_TRUE(got.found);
    EXPECT_FALSE(got.converted);
    EXPECT_EQ(got.in_place, c.empty);
    EXPECT_TRUE(capture.contains("'wrong_one'"));
    EXPECT_TRUE(capture.contains("SLIM017"));
  }
  // A symbol no builder can answer is empty too.
  debug_capture capture;
  slim_conversion_context no_builder;
  parse_value value = symbol(&state_symbol, "idle");
  EXPECT_EQ(converters.find_converter(SLIM_ARG_STATE, value)->convert(value, no_builder), nullptr);
  // convert is called once here, while run converts three times, so exactly one message is
  // expected.
  EXPECT_EQ(capture.count(), 1u);
}

TEST_F(slim_argument_conversion, rows_are_found_by_kind_name_hash_and_by_array_element_name) {
  // The maps are keyed by the name's hash, so case does not matter there
  // (unlike the exact match of the masks).
  EXPECT_NE(converters.find_converter("arg_int", number(SLIM_INT, 1)), nullptr);
  EXPECT_EQ(converters.find_converter("ARG_NOTHING", number(SLIM_INT, 1)), nullptr);
  EXPECT_EQ(converters.row_count(), slim_argument_row_count);
  struct element_case {
    const char* element;
    parse_value value;
    slim_argument_kind kind;
    int32_t row;
  };
  // The element name settles the kind and the literal then picks the row. An enum given to
  // "float_option_var" lands in that kind's SLIM_INT row, while "pFloat_option_var" names the
  // array kind, which takes a symbol.
  const element_case cases[] = {
      {"eAITargetType", number(SLIM_ENUM, 1), SLIM_ARG_E_AI_TARGET_TYPE, SLIM_ENUM},
      {"float_option_var", number(SLIM_ENUM, 1), SLIM_ARG_FLOAT_OPTION_VAR, SLIM_INT},
      {"pFloat_option_var", symbol(&array_symbol, "a"), SLIM_ARG_FLOAT_OPTION_VARS, SLIM_SYMBOL},
      {"const_char", quoted("x"), SLIM_ARG_P_CONST_CHAR, SLIM_STRING},
      {"slim_sense", symbol(&sense_symbol, "s"), SLIM_ARG_SLIM_SENSE, SLIM_SYMBOL},
      {"s8", number(SLIM_INT, 5), SLIM_ARG_S8, SLIM_INT8},
      {"location_option_var", number(SLIM_ENUM, 2), SLIM_ARG_LOCATION_OPTION_VAR, SLIM_ENUM},
  };
  for (const element_case& c : cases) {
    const slim_conversion* row = converters.find_type_converter(c.element, c.value);
    ASSERT_NE(row, nullptr) << c.element;
    EXPECT_EQ(row->kind, c.kind) << c.element;
    EXPECT_EQ(row->literal_kind, c.row) << c.element;
  }
  // Null for two different reasons: here the element is known but its enum row refuses a plain
  // integer, while the next name is not known at all.
  EXPECT_EQ(converters.find_type_converter("eAITargetType", number(SLIM_INT, 1)), nullptr);
  EXPECT_EQ(converters.find_type_converter("no_such_element", number(SLIM_INT, 1)), nullptr);
  EXPECT_EQ(slim_argument_kind_info_of(SLIM_ARG_LOCATION_OPTION_VAR).element_size, 112u);
  EXPECT_EQ(slim_argument_kind_info_of(SLIM_ARG_FLAG_OPTION_VAR).element_size, 20u);
}

TEST_F(slim_argument_conversion, readers_copy_the_value_and_read_empty_when_nothing_converts) {
  // The reader returns an object of its own, so a caller may change it without altering the
  // declared object that the symbol stands for.
  float_option_var copy = converters.read_float_option_var(SLIM_ARG_FLOAT_OPTION_VAR, symbol(&float_symbol, "f"), context);
  copy.value = 9.0f;
  EXPECT_EQ(declared_float.value, 2.5f);  // the declared object is not the copy

  vector3d_option_var named = converters.read_vector3d_option_var(SLIM_ARG_VECTOR3D_OPTION_VAR, symbol(&vector_symbol, "v"), context);
  ASSERT_NE(named.variable.text, nullptr);
  EXPECT_NE(named.variable.text, declared_vector.variable.text);  // the name is copied deeply
  EXPECT_STREQ(named.variable.text, "aim_point");

  EXPECT_EQ(converters.read_string_hash(SLIM_ARG_STRING_HASH, quoted("Foo"), context).value,
            converters.read_string_hash(SLIM_ARG_STRING_HASH, quoted("foo"), context).value);
  // The temporary string lives until the end of this statement, which is long enough for the
  // comparison; a pointer kept from c_str() would not outlast it.
  EXPECT_STREQ(converters.read_mstring(SLIM_ARG_MSTRING, quoted("Walk"), context).c_str(), "Walk");
  // Empty because no row of this kind takes an integer. In the check after it a row does match,
  // but its result is not a string.
  EXPECT_EQ(converters.read_mstring(SLIM_ARG_MSTRING, number(SLIM_INT, 1), context).length(), 0);
  // A reader of another type than the kind's reads empty.
  EXPECT_EQ(converters.read_mstring(SLIM_ARG_INT, number(SLIM_INT, 1), context).length(), 0);
  EXPECT_EQ(converters.read_location_option_var(SLIM_ARG_LOCATION_OPTION_VAR, number(SLIM_ENUM, 7), context).target, 7u);
  EXPECT_EQ(converters.read_var_string(SLIM_ARG_VAR_STRING, quoted("Speed"), context).variable.hash.value,
            compute_string_hash("speed"));
  EXPECT_EQ(converters.read_flag_option_var(SLIM_ARG_FLAG_OPTION_VAR, number(SLIM_BOOL, 1), context).value, 1);
  EXPECT_EQ(converters.read_string_hash_option_var(SLIM_ARG_STRING_HASH_OPTION_VAR, number(SLIM_INT, 5), context).value.value, 5u);
}

TEST(slim_text_pool, keeps_one_stable_copy_of_each_text) {
  slim_text_pool pool;
  const char* first;
  {
    std::string source = "speed";
    first = pool.intern(source);
    // Overwriting the source and then letting it go shows that the pool holds its own characters
    // and not a view of the caller's.
    source = "other";
  }
  EXPECT_STREQ(first, "speed");
  EXPECT_EQ(pool.intern("speed"), first);
  // The pool tells texts apart by exact case, unlike the lookups by name hash, so "Speed" gets an
  // entry of its own.
  EXPECT_NE(pool.intern("Speed"), first);
  // Makes the pool grow well past its first few entries: pointers already handed out must not
  // move, as arguments keep them.
  for (int i = 0; i < 1000; ++i) pool.intern("text " + std::to_string(i));
  EXPECT_EQ(pool.intern("speed"), first);
  EXPECT_STREQ(first, "speed");
  // "speed", "Speed" and the 1000 numbered texts make 1002; the repeated requests for "speed" add
  // nothing.
  EXPECT_EQ(pool.size(), 1002u);
}

TEST(slim_text_pool, a_const_char_argument_outlives_the_value_it_came_from) {
  slim_argument_converters converters;
  slim_conversion_context context;  // the process pool
  const char* kept;
  {
    parse_value value = quoted("run_speed");
    const slim_conversion* row = converters.find_converter(SLIM_ARG_P_CONST_CHAR, value);
    ASSERT_NE(row, nullptr);
    // The argument is itself a pointer, so the place to convert into is the address of kept.
    row->convert_into(&kept, value, context);
    EXPECT_NE(kept, value.text.c_str());
  }
  EXPECT_STREQ(kept, "run_speed");
  // Interning the same text again gives the same pointer, which shows that a context without a
  // pool of its own used the process pool.
  EXPECT_EQ(kept, slim_text_pool::process().intern("run_speed"));
}

}  // namespace
