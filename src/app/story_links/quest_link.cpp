#include "app/story_links/quest_link.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/story_links/quest_conversation_play.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/game_state.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/quests/quest_conversation.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_markers.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/streaming/regions/region.h"

namespace {

quest_link_counts counts{};
uint32_t last_reward_frame = 0xffffffffu;

entity_base* hero() { return game_hero(); }

UIFrontEnd* root() { return fe_ui_root(); }

// ---- the quest manager's questions ----

void hud_message(const char* text, float time, int32_t tag, int32_t line, float t0, float, uint32_t colour) {
  UIFrontEnd* r = root();
  if (r == nullptr || r->announcements == nullptr || text == nullptr) return;
  r->announcements->AddMessage(mString(text), time, static_cast<uint32_t>(tag), static_cast<uint32_t>(line), t0,
                               colour);
}

void hud_expire_tag(int32_t tag) {
  UIFrontEnd* r = root();
  if (r != nullptr && r->announcements != nullptr) r->announcements->RemoveMessagesWithId(static_cast<uint32_t>(tag));
}

// An empty text clears the area; any other joins its queue.
void objective_text(const char* text, float display) {
  UIFrontEnd* r = root();
  if (r == nullptr || r->mission_text == nullptr) return;
  if (text == nullptr || text[0] == '\0') {
    r->mission_text->Clear(false);
    return;
  }
  r->mission_text->QueueMessage(mString(text), display);
}

// One portion of the quest's experience; the portions of one reward come
// in one frame, so the count goes up once a frame.
void rpg_reward(int32_t amount, int32_t kind, const vector3d& position) {
  rpg_interface* rpg = rpg_interface_of(hero());
  if (rpg == nullptr) return;
  rpg->add_experience(static_cast<float>(amount), kind, position, nullptr);
  const uint32_t frame = game_frame();
  if (frame != last_reward_frame) ++counts.rewards;
  last_reward_frame = frame;
}

bool hero_position(vector3d* out) {
  entity_base* h = hero();
  if (h == nullptr || out == nullptr) return false;
  h->get_abs_position(*out);
  return true;
}

// Both ground flags of the standing interface (managed and standing); a
// hero without one is off the ground.
int32_t hero_ground_state() {
  entity_base* h = hero();
  if (h == nullptr) return -1;
  constexpr uint32_t ground = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  return (standing_interface_flags_of(h) & ground) == ground ? 1 : 0;
}

void raise_at_hero(const char* name) {
  entity_base* h = hero();
  if (h != nullptr && name != nullptr) raise_event(compute_string_hash(name), h->handle);
}

// An index the table leaves empty has no text: the quests' own wording
// stands in.
const char* localized_text(int32_t index) {
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr ? table->get_string_by_index(index) : nullptr;
  return text != nullptr && text[0] != '\0' ? text : nullptr;
}

bool load_settled() {
  return streamer_is_at_equilibrium() && (g_region_pack_manager == nullptr || !g_region_pack_manager->has_pending_work());
}

game_data* storage() { return g_game != nullptr ? g_game->storage : nullptr; }

bool save_in_progress() {
  const game_data* d = storage();
  return d != nullptr && d->state.busy;
}

void lift_black_screen(float fade) {
  UIFrontEnd* r = root();
  if (r != nullptr && r->loading_screen != nullptr) r->loading_screen->BlackscreenOff(fade, false);
}

// The quests' progress is part of the save: a change waits for the save
// flow's next autosave, as a watched subject's does.
void mark_save_changed() {
  game_data* d = storage();
  if (d != nullptr && d->state.autosave_enabled) d->state.dirty = true;
}

void request_autosave() {
  if (game_data* d = storage()) d->request_autosave(false);
}

void set_game_variable(const char* name, float value) {
  if (g_script_manager == nullptr || name == nullptr) return;
  if (uint8_t* at = g_script_manager->find_var(name)) std::memcpy(at, &value, sizeof value);
}

// ---- the givers' triggers, prompts and conversations ----

quest_giver_entity_record* record_of(uint32_t data) {
  return reinterpret_cast<quest_giver_entity_record*>(static_cast<uintptr_t>(data));
}
uint32_t data_of(quest_giver_entity_record* record) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
}

void on_enter(event*, uint32_t, uint32_t data) {
  if (g_quest_manager != nullptr) g_quest_manager->talk.on_giver_enter(record_of(data));
}
void on_leave(event*, uint32_t, uint32_t data) {
  if (g_quest_manager != nullptr) g_quest_manager->talk.on_giver_leave(record_of(data));
}
void on_press(event*, uint32_t, uint32_t data) {
  if (g_quest_manager != nullptr) g_quest_manager->talk.on_talk_pressed(record_of(data));
}

trigger* trigger_of(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_trigger() ? static_cast<trigger*>(k) : nullptr;
}

// The sphere follows the giver; its ENTER and LEAVE go to the record, and
// both callbacks die with the trigger.
uint32_t create_sphere_trigger(entity* e, float radius, quest_giver_entity_record* record) {
  if (e == nullptr || record == nullptr) return 0;
  auto* t = new sphere_trigger(string_hash("quest_giver_trigger"), e->handle, radius);
  if (t == nullptr) return 0;
  add_event_callback(event_id::ENTER, t->handle, on_enter, data_of(record), false);
  add_event_callback(event_id::LEAVE, t->handle, on_leave, data_of(record), false);
  ++counts.givers;
  return t->handle;
}

void delete_sphere_trigger(uint32_t id) {
  if (trigger* t = trigger_of(id)) delete t;
}

// The face-button system's ids start at 2; -1 (nothing shown) is none.
uint32_t show_game_button(int32_t type, float duration, float delay) {
  UIFrontEnd* r = root();
  if (r == nullptr || r->face_buttons == nullptr) return 0;
  const int32_t id = r->face_buttons->ShowGameButton(type, duration, delay);
  return id > 0 ? static_cast<uint32_t>(id) : 0;
}

void remove_game_button(uint32_t id) {
  UIFrontEnd* r = root();
  if (r != nullptr && r->face_buttons != nullptr) r->face_buttons->RemoveGameButton(static_cast<int32_t>(id));
}

void remove_all_game_buttons() {
  UIFrontEnd* r = root();
  if (r != nullptr && r->face_buttons != nullptr) r->face_buttons->RemoveAllGameButtons();
}

// The script controller raises the button's events on itself; the press
// callback listens there. The id packs the controller's handle with the
// callback's, so the removal finds both.
struct press_registration {
  uint32_t event;
  uint32_t recipient;
};
std::map<uint32_t, press_registration>& presses() {
  static std::map<uint32_t, press_registration> m;
  return m;
}

uint32_t add_press_callback(const char* event_name, quest_giver_entity_record* record) {
  if (g_script_controller == nullptr || event_name == nullptr || record == nullptr) return 0;
  const uint32_t event = compute_string_hash(event_name);
  const uint32_t id = add_event_callback(event, g_script_controller->handle, on_press, data_of(record), false);
  if (id != 0) presses()[id] = {event, g_script_controller->handle};
  return id;
}

void remove_press_callback(uint32_t id) {
  auto it = presses().find(id);
  if (it == presses().end()) return;
  remove_event_callbacks(id, it->second.event, it->second.recipient);
  presses().erase(it);
}

void set_hero_value(const char* name, float value) {
  entity_base* h = hero();
  if (h != nullptr && name != nullptr) h->set_num(string_hash(name), value, 0);
}

// Each quest conversation the menu plays is made into the menu's own
// record once and kept until the quest side drops it.
std::map<const quest_conversation*, std::unique_ptr<quest_conversation_play>>& plays() {
  static std::map<const quest_conversation*, std::unique_ptr<quest_conversation_play>> m;
  return m;
}

conversation_menu_system* menu() {
  UIFrontEnd* r = root();
  return r != nullptr ? r->conversation_menu : nullptr;
}

void open_conversation(quest_conversation* c, bool met, int32_t value) {
  conversation_menu_system* m = menu();
  if (c == nullptr || m == nullptr) return;
  std::unique_ptr<quest_conversation_play>& play = plays()[c];
  if (play == nullptr) play = std::make_unique<quest_conversation_play>(*c);
  m->StartConversation(&play->record, met, value != 0);
  ++counts.conversations;
}

void drop_conversation(quest_conversation* c) {
  auto it = plays().find(c);
  if (it == plays().end()) return;
  if (conversation_menu_system* m = menu()) m->ReleaseConversation(&it->second->record, false);
  plays().erase(it);
}

// The record's entries are the menu's conditions (its variables), never
// lines of their own: such an item carries no text.
void item_from_entry(const quest_conversation::entry&, quest_conversation_item* out) {
  if (out == nullptr) return;
  out->label.clear();
  out->line.clear();
  out->kind = quest_conversation_play::entry_item_kind;
}

}  // namespace

void install_quest_event_sink() {
  quest_event_sink_services s{};
  // The guard's counter's event has no entity.
  s.quest_event = [](int32_t number, const char* name) {
    if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(number, name, 0);
  };
  s.quest_entity_event = [](int32_t kind, const char* name, uint32_t entity) {
    if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(kind, name, entity);
  };
  s.quest_game_event = [](int32_t event) {
    if (g_quest_manager != nullptr) g_quest_manager->on_game_event(event);
  };
  // An exploded vehicle is a game event of the quests; the vehicle is not
  // part of it.
  s.quest_game_event_about = [](int32_t event, entity_base*) {
    if (g_quest_manager != nullptr) g_quest_manager->on_game_event(event);
  };
  quest_event_sink.install(s);
}

void remove_quest_event_sink() { quest_event_sink.reset(); }

void install_quest_services() {
  install_quest_event_sink();
  counts = {};
  last_reward_frame = 0xffffffffu;
}

void quest_answers(mission_game_services& q) {
  q.hud_message = hud_message;
  q.hud_expire_tag = hud_expire_tag;
  q.objective_text = objective_text;
  q.rpg_reward = rpg_reward;
  q.hero_position = hero_position;
  q.hero_ground_state = hero_ground_state;
  q.raise_at_hero = raise_at_hero;
  q.localized_text = localized_text;
  q.load_settled = load_settled;
  q.save_in_progress = save_in_progress;
  q.lift_black_screen = lift_black_screen;
  q.mark_save_changed = mark_save_changed;
  q.request_autosave = request_autosave;
  q.set_game_variable = set_game_variable;
  q.create_sphere_trigger = create_sphere_trigger;
  q.delete_sphere_trigger = delete_sphere_trigger;
  q.show_game_button = show_game_button;
  q.remove_game_button = remove_game_button;
  q.remove_all_game_buttons = remove_all_game_buttons;
  q.add_press_callback = add_press_callback;
  q.remove_press_callback = remove_press_callback;
  q.set_hero_value = set_hero_value;
  q.open_conversation = open_conversation;
  q.drop_conversation = drop_conversation;
  q.item_from_entry = item_from_entry;
}

void remove_quest_services() {
  remove_quest_event_sink();
  // Whatever the menu still plays goes before the records it walks.
  if (conversation_menu_system* m = menu())
    for (auto& [c, play] : plays()) m->ReleaseConversation(&play->record, false);
  plays().clear();
  presses().clear();
}

quest_link_counts quest_link_counts_get() { return counts; }
