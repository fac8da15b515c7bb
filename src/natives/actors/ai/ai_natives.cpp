#include "natives/actors/ai/ai_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "script/vm/script_library.h"

namespace {

constexpr natives_ai_services ai_defaults = answering_nothing<natives_ai_services>();

int32_t suspend_count = 0;


class slf__suspend_all_ai__t final : public script_library_function {
 public:
  explicit slf__suspend_all_ai__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    ++suspend_count;
    ai_push_ai_disable_all();
    return true;
  }
};

class slf__unsuspend_all_ai__t final : public script_library_function {
 public:
  explicit slf__unsuspend_all_ai__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack*) override {
    --suspend_count;
    ai_pop_ai_disable_all();
    // The hero stays disabled behind a loading screen, and whenever no
    // suspension is left its own AI is kept off by one level.
    ai_core* hero = natives_ai().hero_core();
    if (natives_ai().loading_screen_showing() && hero != nullptr) {
      ++suspend_count;
      hero->push_ai_disable();
    }
    if (suspend_count <= 0) {
      ++suspend_count;
      if (hero != nullptr) hero->push_ai_disable();
    }
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__suspend_all_ai__t>("slf__suspend_all_ai__t"),
    script_native_entry<slf__unsuspend_all_ai__t>("slf__unsuspend_all_ai__t"),
};

}  // namespace

constinit service_table<natives_ai_services> natives_ai{ai_defaults};

int32_t ai_suspend_all_count() { return suspend_count; }
void ai_suspend_all_count_reset() { suspend_count = 0; }

std::span<const script_core_native> ai_natives() { return all; }
