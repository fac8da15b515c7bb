/*
 * Lets scripts make, feed and remove city-life trackers and put city-life messages on the HUD.
 * Scripts hold a tracker only as an id, and each call looks that id up again in the UI's tracker
 * table under the table's guard. Creating a tracker also records the id with the calling instance,
 * destroying it takes the record back, and the release hook removes what is still recorded when an
 * instance ends. The messages go a separate way: a text id is looked up in the global text table,
 * may get a number put into it, and is handed to the front end's announcements.
 */
#include "natives/hud/city_life_natives.h"

#include <cstdint>
#include <cstring>

#include "core/math/records/color32.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/rpg_interface.h"
#include "natives/ui_native_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/dialogs/message_box.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "entity/model/services/game_state.h"

namespace {

// Arguments lie one slot apart, so the natives below read them at offsets 0, n and 2 * n.
constexpr uint32_t n = script_slot_bytes;

// A city-life tracker that is given no image shows this one.
constexpr int32_t default_image = 31;

// ---- the trackers ----

void create(script_stack* s, int32_t icon, int32_t image) {
  // Shared by both create natives. Each path pushes exactly one word, because the script expects a
  // result even when there is no tracker table.
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) {
    script_stack_push_word(s, 0);
    return;
  }
  uint32_t id;
  {
    // The guard covers only the table call; its block ends before the id is recorded with the
    // instance.
    entity_tracker_table::guard held(*table);
    id = table->create_city_life_tracker(icon, image);
  }
  // Without this record the release hook would not find the tracker when the instance ends. A call
  // with no calling instance still makes the tracker, but nobody owns it.
  if (script_instance* owner = script_native_caller(s)) owner->add_owned(script_owned_kind_city_life_trackers, id);
  script_stack_push_word(s, id);
}

void create_with_icon(script_stack* s, const uint8_t* at) {
  create(s, ui_native_whole(script_native_num(at, 0)), default_image);
}

void create_with_image(script_stack* s, const uint8_t* at) {
  create(s, ui_native_whole(script_native_num(at, 0)), ui_native_whole(script_native_num(at, n)));
}

void destroy(script_stack* s, const uint8_t* at) {
  const uint32_t id = script_native_word(at, 0);
  // The record is dropped even when the table is gone, so the instance's list does not keep an id
  // the script has given up.
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_city_life_trackers, id);
  if (entity_tracker_table* table = ui_entity_trackers()) {
    entity_tracker_table::guard held(*table);
    table->remove_city_life_tracker(id);
  }
}

// Runs f on the tracker whose id is in the first argument slot, with the guard held throughout.
// The reference is meant for use inside f only. With no table or an unknown id f is not run, so
// callers must have their fallback ready beforehand.
template <class F>
void with_city_life(const uint8_t* at, F&& f) {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) return;
  entity_tracker_table::guard held(*table);
  if (city_life_tracker* t = table->find_city_life_tracker(script_native_word(at, 0))) f(*t);
}

void register_entity(script_stack*, const uint8_t* at) {
  // Slot 0 holds the tracker, so the method's own argument starts at n. The entity is passed on as
  // its raw handle word and is not resolved here.
  const uint32_t entity = script_native_word(at, n);
  with_city_life(at, [entity](city_life_tracker& t) { t.register_entity(entity); });
}

void add_quest_event(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, n);
  // A null string becomes an empty name before the mString is built.
  with_city_life(at, [name](city_life_tracker& t) { t.add_quest_event(mString(name != nullptr ? name : "")); });
}

void get_center(script_stack* s, const uint8_t* at) {
  // The origin is the answer when the tracker is not found; a vector is pushed either way.
  vector3d centre{0.0f, 0.0f, 0.0f};
  with_city_life(at, [&centre](city_life_tracker& t) { centre = t.get_center(); });
  script_native_push_vector(s, centre);
}

// ---- the messages ----

// The colour of every city-life message: 0xAARRGGBB of (152, 174, 234, 255).
constexpr uint32_t message_colour = 0xFF98AEEAu;
constexpr float message_seconds = 10.0f;

// Never returns null: a missing table or an unknown id gives an empty text, which callers can pass
// straight on.
const char* text_of(float id) {
  const localized_string_table* table = global_text_table();
  const char* found = table != nullptr ? table->get_string_by_id(ui_native_whole(id)) : nullptr;
  return found != nullptr ? found : "";
}

// The text of the id with the number in its %d; the texts come from data,
// so only the script formatter's directives are read and nothing else.
mString text_with_number(float id, float number) {
  // The number is made whole but stays a float, and its bits are copied unchanged into a word,
  // since the formatter takes its values as words.
  const float whole = static_cast<float>(ui_native_whole(number));
  uint32_t word;
  std::memcpy(&word, &whole, 4);
  const uint32_t values[] = {word};
  return format_script_text(text_of(id), values);
}

void show(const mString& text) {
  // Without a front end or its announcements the message is dropped silently.
  UIFrontEnd* ui = ui_native_root();
  if (ui != nullptr && ui->announcements != nullptr)
    ui->announcements->AddMessage(text, message_seconds, 0, 0, 0.0f, message_colour);
}

// A finished city life shortens the wait of every running series quest of
// city lives to five minutes.
constexpr int32_t city_life_series_kind = 8;
constexpr float city_life_series_wait = 300.0f;

void complete_message(script_stack*, const uint8_t* at) {
  // Slot 0 is the main text's id, slot n the id of the experience text and slot 2 * n the amount.
  // With 250 the message is the main text, a space and the second text with 250 in it; with 0 it
  // is the main text alone.
  const float amount = static_cast<float>(ui_native_whole(script_native_num(at, 2 * n)));
  mString text(text_of(script_native_num(at, 0)));
  if (amount > 0.0f) text = mString(mString(text, " "), text_with_number(script_native_num(at, n), amount));
  show(text);
  entity_base* hero = game_hero();
  // The award does not depend on the message having been shown, and is skipped when there is no
  // hero or he has no rpg interface.
  auto* rpg = hero != nullptr ? dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg)) : nullptr;
  if (rpg != nullptr) rpg->award_experience(amount, 0);
  if (quest_manager* quests = g_quest_manager)
    for (quest_manager::quest_record& q : quests->quests)
      if (q.desc != nullptr && q.desc->kind == city_life_series_kind && q.timer != 0.0f) q.timer = city_life_series_wait;
}

void xp_message(script_stack*, const uint8_t* at) {
  // Only shows the text; unlike the completion message it awards nothing and leaves the quests
  // alone.
  show(text_with_number(script_native_num(at, 0), script_native_num(at, n)));
}

void plain_message(script_stack*, const uint8_t* at) { show(mString(text_of(script_native_num(at, 0)))); }

// The template's first value is the size of the arguments in bytes. Methods of a tracker count the
// tracker itself as a slot, so register_entity takes 2 * n for its one listed argument. The failed
// and in-progress messages share one body, as their text ids alone tell them apart.
constexpr script_core_native all[] = {
    script_argument_entry<n, create_with_icon>({0, 535, "slf__create_city_life_tracker__num__t"}),
    script_argument_entry<2 * n, create_with_image>({0, 758, "slf__create_city_life_tracker__num__num__t"}),
    script_argument_entry<n, destroy>({0, 70, "slf__destroy_city_life_tracker__city_life_tracker__t"}),
    script_argument_entry<2 * n, register_entity>({27, 0, "slf__city_life_tracker__register_entity__entity__t"}),
    script_argument_entry<2 * n, add_quest_event>({27, 1, "slf__city_life_tracker__add_quest_event__str__t"}),
    script_argument_entry<n, get_center>({27, 2, "slf__city_life_tracker__get_center_pos__t"}),
    script_argument_entry<3 * n, complete_message>({0, 264, "slf__city_life_complete_message__num__num__num__t"}),
    script_argument_entry<2 * n, xp_message>({0, 495, "slf__city_life_xp_message__num__num__t"}),
    script_argument_entry<n, plain_message>({0, 25, "slf__city_life_failed_message__num__t"}),
    script_argument_entry<n, plain_message>({0, 719, "slf__city_life_in_progress_message__num__t"}),
};

// Walks the ending instance's list under a single guard and removes each id from the table. The
// list's nodes are only read here, not unlinked or freed.
void release_city_lives(script_instance*, script_owned_list* list) {
  entity_tracker_table* table = ui_entity_trackers();
  if (list == nullptr || table == nullptr) return;
  entity_tracker_table::guard held(*table);
  for (script_owned_node* node = list->first; node != nullptr; node = node->next)
    table->remove_city_life_tracker(node->object);
}

}  // namespace

std::span<const script_core_native> city_life_natives() { return all; }

void install_city_life_release_hook() {
  set_script_owned_release_hook(script_owned_kind_city_life_trackers, release_city_lives);
}
// Installing null clears the hook for this kind, so release_city_lives is no longer called.
void remove_city_life_release_hook() { set_script_owned_release_hook(script_owned_kind_city_life_trackers, nullptr); }
