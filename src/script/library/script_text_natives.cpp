// Text tests and hashes. A null text reads as the empty text.
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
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
    mString text(text_or_empty(script_native_str(at, 0)));
    script_native_push_bool(stack, text.find(script_native_str(at, n)) >= 0);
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
    script_stack_push_word(stack, compute_string_hash(script_native_str(at, 0)));
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native text_natives[] = {
    {"slf__has_substring__str__str__t", make<slf__has_substring__str__str__t>},
    {"slf__to_string_hash__str__t", make<slf__to_string_hash__str__t>},
};

}  // namespace

std::span<const script_core_native> script_text_natives() { return text_natives; }
