// Text tests and hashes. A null text reads as the empty text.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_support.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Case-sensitive, from the first character; the empty text occurs in every
// text and a null one in none.
class slf__has_substring__str__str__t final : public script_library_function {
 public:
  explicit slf__has_substring__str__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    mString text(text_or_empty(script_native_str(stack, at, 0)));
    script_native_push_bool(stack, text.find(script_native_str(stack, at, n)) >= 0);
    return true;
  }
};

// The hash's four bytes as they are, not converted to a num.
class slf__to_string_hash__str__t final : public script_library_function {
 public:
  explicit slf__to_string_hash__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    script_stack_push_word(stack, compute_string_hash(script_native_str(stack, at, 0)));
    return true;
  }
};

// Variadic: the top slot holds the number of argument slots of the call as a
// num (the text id among them); the text of the id is formatted with the
// values that follow it and pushed as a string of the calling thread's
// instance, so it outlives the call. A text id missing from the table, or no
// table, formats the empty text.
class slf__format_string__num__t final : public script_library_function {
 public:
  explicit slf__format_string__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* count_slot = script_native_pop_arguments(stack, n);
    if (count_slot == nullptr) return true;
    const float counted = script_native_num(count_slot, 0);
    const int32_t slots = std::isfinite(counted) ? static_cast<int32_t>(std::max(0.0f, std::min(counted, 65536.0f))) : 0;
    const uint8_t* at = script_native_pop_arguments(stack, static_cast<uint32_t>(slots) * n);
    if (at == nullptr) return true;
    mString text;
    if (slots > 0) {
      std::vector<uint32_t> values;
      for (int32_t i = 1; i < slots; ++i) values.push_back(script_native_word(at, static_cast<uint32_t>(i) * n));
      text = format_script_text_by_id(script_number_to_int(script_native_num(at, 0)), values);
    }
    script_native_push_str(stack, text.c_str());
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native text_natives[] = {
    {{0, 874, "slf__has_substring__str__str__t"}, make<slf__has_substring__str__str__t>},
    {{0, 194, "slf__to_string_hash__str__t"}, make<slf__to_string_hash__str__t>},
    {{0, 123, "slf__format_string__num__t"}, make<slf__format_string__num__t>},
};

}  // namespace

std::span<const script_core_native> script_text_natives() { return text_natives; }
