#include "natives/globals/city_life_message_natives.h"

#include "core/strings/mstring.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/rpg/rpg_interface.h"
#include "natives/hero/hero_reach.h"
#include "natives/ui_native_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "ui/dialogs/message_box.h"
#include "ui/root/ui_front_end.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// City life's messages stay 10 s, in its pale blue (ARGB).
constexpr float message_seconds = 10.0f;
constexpr uint32_t message_colour = 0xFF98AEEAu;
// A finished city life holds back the city-life series quests for 300 s.
constexpr int32_t city_life_quest_kind = 8;
constexpr float city_life_quest_hold = 300.0f;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// The text of an id (not a position) of the language's table; empty
// without one.
mString text_of(float id) {
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr ? table->get_string_by_id(ui_native_whole(id)) : nullptr;
  return mString(text != nullptr ? text : "");
}

// The text filled with one value, the number truncated; a text that asks
// for more than that value gets zeros, never memory it was not given.
mString text_with(float id, uint32_t value) {
  return format_script_text_by_id(ui_native_whole(id), std::span<const uint32_t>(&value, 1));
}

void show(const mString& text) {
  if (IGO3DMessageBoxWidget* box = ui_native_member<&UIFrontEnd::announcements>())
    box->AddMessage(text, message_seconds, 0, 0, 0.0f, message_colour);
}

void show_text(script_stack*, const uint8_t* at) { show(text_of(script_native_num(at, 0))); }

void show_xp(script_stack*, const uint8_t* at) { show(text_with(script_native_num(at, 0), script_native_word(at, n))); }

// (text id, bonus text id, amount): the bonus line only for an amount above
// 0; the amount is the hero's experience of kind 0.
void complete(script_stack*, const uint8_t* at) {
  const float amount = script_native_num(at, 2 * n);
  mString text = text_of(script_native_num(at, 0));
  if (amount > 0.0f) {
    text += " ";
    text += text_with(script_native_num(at, n), script_native_word(at, 2 * n));
  }
  show(text);
  if (auto* rpg = native_hero_interface<rpg_interface>(interface_type_rpg))
    rpg->award_experience(static_cast<float>(ui_native_whole(amount)), 0);
  if (g_quest_manager != nullptr)
    for (quest_manager::quest_record& q : g_quest_manager->quests)
      if (q.desc != nullptr && q.desc->kind == city_life_quest_kind && q.timer != 0.0f) q.timer = city_life_quest_hold;
}

// No quest progression object is kept yet, so the request reaches nothing.
// TODO(world): quest_progression::request_update.
void update_progression(script_stack*, const uint8_t*) {}

constexpr script_core_native all[] = {
    entry<n, show_text>("slf__city_life_failed_message__num__t"),
    entry<n, show_text>("slf__city_life_in_progress_message__num__t"),
    entry<2 * n, show_xp>("slf__city_life_xp_message__num__num__t"),
    entry<3 * n, complete>("slf__city_life_complete_message__num__num__num__t"),
    entry<0, update_progression>("slf__update_progression__t"),
};

}  // namespace

std::span<const script_core_native> city_life_message_natives() { return all; }
