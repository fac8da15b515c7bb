#include "natives/actors/ai/ai_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"

namespace {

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
    ai_core* hero = natives_game().hero_core();
    if (natives_game().loading_screen_showing() && hero != nullptr) {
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

// The mission manager counts the levels a mission put on the hero's AI, so
// that a mission's end takes off exactly those: the hero's pop is refused
// behind the black screen and when the mission put none on.
void push_ai_disable(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  ai_core* core = e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr;
  if (core == nullptr) return;
  if (e->is_hero() && g_mission_manager != nullptr) ++g_mission_manager->hero_ai_disable_count;
  core->push_ai_disable();
}
void pop_ai_disable(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  ai_core* core = e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr;
  if (core == nullptr) return;
  if (e->is_hero() && g_mission_manager != nullptr) {
    if (natives_game().loading_screen_showing() || g_mission_manager->hero_ai_disable_count < 1) return;
    --g_mission_manager->hero_ai_disable_count;
  }
  core->pop_ai_disable();
}

constexpr uint32_t n = script_slot_bytes;

const script_core_native all[] = {
    script_native_entry<slf__suspend_all_ai__t>({0, 434, "slf__suspend_all_ai__t"}),
    script_native_entry<slf__unsuspend_all_ai__t>({0, 660, "slf__unsuspend_all_ai__t"}),
    script_argument_entry<n, push_ai_disable>({6, 153, "slf__entity__push_ai_disable__t"}),
    script_argument_entry<n, pop_ai_disable>({6, 300, "slf__entity__pop_ai_disable__t"}),
};

}  // namespace


int32_t ai_suspend_all_count() { return suspend_count; }
void ai_suspend_all_count_reset() { suspend_count = 0; }

std::span<const script_core_native> ai_natives() { return all; }
