#include "natives/player/time_dilation_natives.h"

#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

float script_frame_time() { return g_script_manager != nullptr ? g_script_manager->get_last_frame_time() : 0.0f; }

// Keeps the remaining dilated time in the slot above its argument; the
// first call only starts the count.
class slf__dilated_delay__num__t final : public script_library_function {
 public:
  explicit slf__dilated_delay__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* remaining_slot = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, n, n, &remaining_slot);
    if (at == nullptr) return true;
    if (!script_native_resumed(stack)) {
      script_slot_write(remaining_slot, script_native_num(at, 0));
      return false;
    }
    float rate = natives_game().dilated_rate();
    if (!(rate >= 0.01f)) rate = 0.01f;
    const float remaining = script_slot_read<float>(remaining_slot) - script_frame_time() * rate;
    script_slot_write(remaining_slot, remaining);
    return !(remaining > 0.0f);
  }
};

class slf__set_global_time_dilation__num__t final : public script_library_function {
 public:
  explicit slf__set_global_time_dilation__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    natives_game().set_global_time_dilation(script_native_num(at, 0));
    return true;
  }
};

// Ramps the dilation from where it stood at the first call to the target,
// one step a frame; the elapsed time and the start sit in the two slots
// above the arguments. A ramp cut short leaves the last value it set.
class slf__wait_set_global_time_dilation__num__num__t final : public script_library_function {
 public:
  explicit slf__wait_set_global_time_dilation__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* elapsed_slot = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, 2 * n, 2 * n, &elapsed_slot);
    if (at == nullptr) return true;
    uint8_t* start_slot = elapsed_slot + n;
    const float target = script_native_num(at, 0);
    // A negative duration is no ramp at all: the target at once, as for 0.
    const float given = script_native_num(at, n);
    const float duration = given < 0.0f ? 0.0f : given;
    if (!script_native_resumed(stack)) {
      if (duration == 0.0f) {
        natives_game().set_global_time_dilation(target);
        return true;
      }
      script_slot_write(elapsed_slot, 0.0f);
      script_slot_write(start_slot, natives_game().global_dilation());
      return false;
    }
    const float elapsed = script_slot_read<float>(elapsed_slot) + script_frame_time();
    script_slot_write(elapsed_slot, elapsed);
    float t = elapsed / duration;
    if (!(t >= 0.0f)) t = 0.0f;  // a NaN duration ramps nowhere
    if (t > 1.0f) t = 1.0f;
    const float start = script_slot_read<float>(start_slot);
    natives_game().set_global_time_dilation(start + (target - start) * t);
    return !(duration > elapsed);
  }
};

const script_core_native all[] = {
    script_native_entry<slf__dilated_delay__num__t>({0, 662, "slf__dilated_delay__num__t"}),
    script_native_entry<slf__set_global_time_dilation__num__t>({0, 887, "slf__set_global_time_dilation__num__t"}),
    script_native_entry<slf__wait_set_global_time_dilation__num__num__t>(
        {0, 207, "slf__wait_set_global_time_dilation__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> time_dilation_natives() { return all; }
