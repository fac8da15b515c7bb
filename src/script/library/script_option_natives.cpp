// The development options that the ini files set, read and changed by key
// alone (without regard to case) in memory; nothing goes back to a file.
#include <cstring>

#include "core/options/development_option.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

option_descriptor* option_of(script_stack* stack, const uint8_t* arguments) {
  option_descriptor* descriptor = find_option_descriptor(script_native_str(stack, arguments, 0));
  return descriptor != nullptr && descriptor->value != nullptr ? descriptor : nullptr;
}

// A text option's value is a string object, whose first byte is no flag:
// the flag natives leave it alone. Every other kind has a plain value whose
// first byte they read and write.
bool has_value_byte(const option_descriptor* descriptor) {
  return descriptor != nullptr && descriptor->kind != option_kind_text;
}

// The first value byte as a number: 0 or 1 for a flag option.
class slf__get_ini_flag__str__t final : public script_library_function {
 public:
  explicit slf__get_ini_flag__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    option_descriptor* descriptor = option_of(stack, at);
    uint8_t byte = 0;
    if (has_value_byte(descriptor)) std::memcpy(&byte, descriptor->value, 1);
    script_stack_push_num(stack, static_cast<float>(byte));
    return true;
  }
};

// An integer option converted, a float option as it is; 0 for any other.
class slf__get_ini_num__str__t final : public script_library_function {
 public:
  explicit slf__get_ini_num__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    option_descriptor* descriptor = option_of(stack, at);
    float value = 0.0f;
    if (descriptor != nullptr && descriptor->kind == option_kind_int)
      value = static_cast<float>(option_descriptor_get_int(descriptor));
    else if (descriptor != nullptr && descriptor->kind == option_kind_float)
      value = option_descriptor_get_float(descriptor);
    script_stack_push_num(stack, value);
    return true;
  }
};

// 1 when the number is above 0, else 0 (a NaN gives 0).
class slf__set_ini_flag__str__num__t final : public script_library_function {
 public:
  explicit slf__set_ini_flag__str__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    option_descriptor* descriptor = option_of(stack, at);
    if (!has_value_byte(descriptor)) return true;
    uint8_t byte = script_native_num(at, n) > 0.0f ? 1 : 0;
    std::memcpy(descriptor->value, &byte, 1);
    return true;
  }
};

// An integer option takes the number truncated, a float option the number.
class slf__set_ini_num__str__num__t final : public script_library_function {
 public:
  explicit slf__set_ini_num__str__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    option_descriptor* descriptor = option_of(stack, at);
    float value = script_native_num(at, n);
    if (descriptor != nullptr && descriptor->kind == option_kind_int)
      option_descriptor_set_int(descriptor, script_number_to_int(value));
    else if (descriptor != nullptr && descriptor->kind == option_kind_float)
      option_descriptor_set_float(descriptor, value);
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native option_natives[] = {
    {{0, 445, "slf__get_ini_flag__str__t"}, make<slf__get_ini_flag__str__t>},
    {{0, 671, "slf__get_ini_num__str__t"}, make<slf__get_ini_num__str__t>},
    {{0, 891, "slf__set_ini_flag__str__num__t"}, make<slf__set_ini_flag__str__num__t>},
    {{0, 211, "slf__set_ini_num__str__num__t"}, make<slf__set_ini_num__str__num__t>},
};

}  // namespace

std::span<const script_core_native> script_option_natives() { return option_natives; }
