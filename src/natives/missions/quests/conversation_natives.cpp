#include "natives/missions/quests/conversation_natives.h"

#include <cstdint>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/root/script_dialog_entries.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// Scripts raise their quest events as kind 5, about no entity.
void quest_event(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, 0);
  if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(5, name != nullptr ? name : "", 0);
}

// Quests are offered by their givers; a script cannot hand one out.
void give_quest(script_stack*, const uint8_t*) {}

// Only the giver the spawn tables chose, while it is not locked away, and
// only within 200 units of the hero.
bool hero_near_quest_giver(float range) {
  if (g_spawn_table_manager == nullptr) return false;
  quest_giver_record* giver = g_spawn_table_manager->selection.nearest_quest_giver;
  if (giver == nullptr) return false;
  if (g_region_pack_manager != nullptr && g_region_pack_manager->giver_lock != 0) return false;
  entity* hero = game_hero_entity();
  if (hero == nullptr) return false;
  vector3d at;
  hero->get_abs_position(at);
  const vector3d g = giver->get_position();
  const float dx = g.x - at.x, dy = g.y - at.y, dz = g.z - at.z;
  return dx * dx + dy * dy + dz * dz < range * range;
}

void is_near_quest_giver(script_stack* s, const uint8_t*) { script_native_push_bool(s, hero_near_quest_giver(200.0f)); }

void is_conversation_active(script_stack* s, const uint8_t*) { script_native_push_bool(s, ui_conversation_active()); }

void is_dialog_active(script_stack* s, const uint8_t*) {
  script_native_push_bool(s, ui_dialog_widget_shown() || ui_pause_menu_open() || ui_conversation_active());
}

// Plays the named conversation and waits for its end. The first call only
// starts it (a name of no loaded conversation starts nothing), so the wait
// always lasts into the next frame.
class slf__do_conversation_wait__str__t final : public script_library_function {
 public:
  explicit slf__do_conversation_wait__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    if (script_native_resumed(stack)) return !ui_conversation_active();
    const char* name = script_native_str(stack, at, 0);
    const auto* record =
        name != nullptr ? static_cast<const conversation*>(resource_find(
                              resource_key(compute_string_hash(name), conversation_resource_type), nullptr, nullptr))
                        : nullptr;
    if (record != nullptr) ui_conversation_start(record, 1, 0);
    return false;
  }
};

// Shows a new suit-choice dialog and waits for the player's answer: 1.0 for
// the chosen side. The wait keeps the serial of the box it made: a box the
// UI replaced or dropped before it was answered ends the wait with 0.0, so
// a script never waits on, or reads the answer of, a box it did not make.
class slf__do_dialog_wait__t final : public script_library_function {
 public:
  explicit slf__do_dialog_wait__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* state = nullptr;
    if (script_native_wait_arguments(stack, n, 0, &state) == nullptr) return true;
    if (!script_native_resumed(stack)) {
      const uint32_t serial = ui_choice_dialog_show();
      script_slot_write(state, serial);
      if (serial != 0) return false;
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    const uint32_t mine = script_slot_read<uint32_t>(state);
    if (mine == 0 || ui_choice_dialog_current() != mine) {
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    if (!ui_choice_dialog_finished()) return false;
    const bool choice = ui_choice_dialog_choice();
    ui_choice_dialog_close();
    script_native_push_bool(stack, choice);
    return true;
  }
};

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    entry<n, quest_event>({0, 715, "slf__quest_event__str__t"}),
    entry<n, give_quest>({0, 22, "slf__give_quest__str__t"}),
    entry<0, is_near_quest_giver>({0, 739, "slf__is_quelly_near_quest_giver__t"}),
    entry<0, is_conversation_active>({0, 200, "slf__is_conversation_active__t"}),
    entry<0, is_dialog_active>({0, 880, "slf__is_dialog_active__t"}),
    script_native_entry<slf__do_conversation_wait__str__t>({0, 263, "slf__do_conversation_wait__str__t"}),
    script_native_entry<slf__do_dialog_wait__t>({0, 494, "slf__do_dialog_wait__t"}),
};

}  // namespace

std::span<const script_core_native> conversation_natives() { return all; }
