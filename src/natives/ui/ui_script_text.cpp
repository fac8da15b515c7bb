#include "natives/ui/ui_script_text.h"

#include <cmath>
#include <cstring>

#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/prompts/face_buttons.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// A count no script call reaches; a larger one is refused before the drop.
constexpr float most_slots = 65536.0f;

mString shown_of(mString text) {
  if (std::strcmp(text.c_str(), "$") == 0) return mString();
  return text;
}

const char* localised_format(int32_t text_id, mString& keyed) {
  const localized_string_table* table = global_text_table();
  keyed = mString(table != nullptr ? table->get_string_by_id(text_id) : "");
  replace_button_tokens_with_key_names(keyed);
  return keyed.c_str();
}

}  // namespace

mString ui_script_text(int32_t text_id, std::span<const uint32_t> values) {
  mString keyed;
  return shown_of(format_script_text(localised_format(text_id, keyed), values));
}

mString ui_script_text_of_array(int32_t text_id, const script_ref_item* array) {
  mString keyed;
  return shown_of(format_script_text_with_args(localised_format(text_id, keyed), array));
}

std::span<const uint32_t> ui_variadic_call::values_after(uint32_t fixed) const {
  if (slots <= fixed) return {};
  // Slots are 4-byte words lying in order on the stack.
  const auto* words = reinterpret_cast<const uint32_t*>(at);
  return {words + fixed, slots - fixed};
}

const uint8_t* ui_pop_variadic(script_stack* stack, uint32_t leading, uint32_t* slots) {
  const uint8_t* count_slot = script_native_pop_arguments(stack, n);
  if (count_slot == nullptr) return nullptr;
  const float counted = script_native_num(count_slot, 0);
  // A count no call can have asks for more than any stack holds, so the
  // checked drop faults the thread for it.
  const uint32_t count = std::isfinite(counted) && counted >= 0.0f && counted < most_slots
                             ? static_cast<uint32_t>(counted)
                             : static_cast<uint32_t>(most_slots);
  const uint8_t* at = script_native_pop_arguments(stack, (leading + count) * n);
  if (at == nullptr) return nullptr;
  *slots = leading + count;
  return at;
}
