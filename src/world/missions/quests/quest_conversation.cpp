/*
 * Talk with quest givers runs from a registered entity to a change in a quest's progress.
 * Registering makes a record with a sphere trigger, and attaching gives that record a conversation
 * built from the quests that name the giver. Entering the trigger shows a button and listens for
 * the press; the press opens the conversation and suspends the giver. The menu's answers come back
 * by quest name and are checked against the quest's progress before anything changes. What lies
 * outside this code is reached through the mission_game table, whose default answers are defined
 * here too.
 */
#include "world/missions/quests/quest_conversation.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "ai/aiming/aim_util_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/services/ai_script_services.h"
#include "audio/sounds/cut_scene_sound.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/packs/resource_context.h"
#include "world/missions/collectibles.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

// Set to 0 when the hero enters a giver's trigger, and back to 1 when he leaves it or the giver's
// record is released.
constexpr const char* light_melee = "ENABLE_PLR_CMD_COMBAT_LIGHT_MELEE";
constexpr float trigger_radius = 2.0f;
constexpr int32_t talk_button_glyph = 2;
// The resource type of the scene animations.
constexpr uint32_t scene_animation_resource_type = 22;

std::string handle_arg(const void* p) {
  // A 64-bit pointer printed as 0x and 16 digits needs 19 bytes with its terminator; snprintf cuts
  // anything longer.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// The quests' recording stand-ins and the answer without a hero.
void record_hud_message(const char* text, float time, int32_t tag, int32_t line, float, float t1, uint32_t colour) {
  // Only the numbers go through the fixed buffer. The message text is joined as a string below, so
  // its length has no limit here; the tail opens with the quote that closes it.
  char tail[96];
  std::snprintf(tail, sizeof tail, "\" %s %d %d %s %08X", stub_arg(time).c_str(), tag, line, stub_arg(t1).c_str(),
                colour);
  stub_call("quest_hud_message", std::string("\"") + text + tail);
}
void record_hud_expire(int32_t tag) { stub_call("quest_hud_expire", std::to_string(tag)); }
void record_objective_text(const char* text, float) { stub_call("quest_objective_text", text); }
void record_rpg_reward(int32_t amount, int32_t kind, const vector3d& p) {
  stub_call("quest_rpg_reward", std::to_string(amount) + " " + std::to_string(kind) + " " + stub_arg(p.x) + " " +
                                    stub_arg(p.z));
}
void record_raise_at_hero(const char* name) { stub_call("quest_raise_at_hero", name); }
void record_set_game_variable(const char* name, float value) {
  stub_call("quest_set_game_variable", std::string(name) + " " + stub_arg(value));
}
// Talking needs ground state 1, so with this default answer a press never opens a conversation.
int32_t no_hero() { return -1; }

// The recording stand-ins: each visible call goes to the call log with
// fresh ids, as the world objects and the ui would hand them out.
uint32_t next_id = 0;
uint32_t record_create_trigger(entity*, float radius, quest_giver_entity_record*) {
  stub_call("quest_sphere_trigger_create", stub_arg(radius));
  // Counting before answering makes the first id 1, which keeps 0 free to mean "none" in the giver
  // records. Triggers, buttons and press callbacks draw from the same counter, so their ids differ
  // from each other in the log.
  return ++next_id;
}
void record_delete_trigger(uint32_t id) { stub_call("quest_sphere_trigger_delete", std::to_string(id)); }
uint32_t record_show_button(int32_t type, float a, float b) {
  stub_call("quest_show_game_button", std::to_string(type) + " " + stub_arg(a) + " " + stub_arg(b));
  return ++next_id;
}
void record_remove_button(uint32_t id) { stub_call("quest_remove_game_button", std::to_string(id)); }
void record_remove_all_buttons() { stub_call("quest_remove_all_game_buttons"); }
uint32_t record_add_press(const char* event, quest_giver_entity_record*) {
  stub_call("quest_add_press_callback", event);
  return ++next_id;
}
void record_remove_press(uint32_t id) { stub_call("quest_remove_press_callback", std::to_string(id)); }
void record_hero_value(const char* name, float value) {
  stub_call("quest_set_hero_value", std::string(name) + " " + stub_arg(value));
}
void record_open(quest_conversation* c, bool met, int32_t value) {
  stub_call("quest_conversation_open",
            handle_arg(c) + " " + (met ? "met" : "new") + " " + std::to_string(value));
}
void record_drop(quest_conversation* c) { stub_call("quest_conversation_drop", handle_arg(c)); }
// The entry's parameter serves as both label and spoken line; its condition kind is not looked at.
void entry_as_line(const quest_conversation::entry& entry, quest_conversation_item* out) {
  out->label = entry.parameter;
  out->line = entry.parameter;
}
// The giver's AI and animation, which sit below the world: answered here.
constexpr uint32_t aim_util_kind = 1;
constexpr uint32_t als_face_request = 143;
constexpr uint32_t physical_giver_flag = 0x100;

// Null for a null entity and for one that is not an actor, so the helpers below need to test only
// the core.
ai_core* giver_core(entity* e) { return e != nullptr && e->is_actor() ? ai_core_of(e) : nullptr; }

// The AI mark and the physical mark are independent: a giver without an AI core can still get the
// physical one. Both are or-ed in, so marking a giver again changes nothing.
void mark_ai_giver(entity* e) {
  if (ai_core* core = giver_core(e))
    if (info_node* aim = core->get_inode(aim_util_kind))
      static_cast<aim_util_inode*>(aim)->flags |= aim_util_flag::eyes_a;
  if (physical_interface* p = find_physical_interface(e)) p->flags |= physical_giver_flag;
}
// The core is tested first, so an entity without AI answers false and its variable is never read.
bool ai_giver_fighting(entity* e) { return giver_core(e) != nullptr && ai_get_var(e, "currently_fighting") != 0.0f; }
// A giver without a core or without the surface layer does not count as standing still, so
// face_hero_frame leaves it alone. The speed must be exactly zero; the slightest desired movement
// answers false.
bool ai_giver_still(entity* e) {
  ai_core* core = giver_core(e);
  const swift_surface_layer_inode* layer = core != nullptr ? find_swift_surface_layer(core) : nullptr;
  return layer != nullptr && layer->get_last_desired_goto_speed() == 0.0f;
}
// Without animation logic the request is dropped silently.
void face_through_als(entity* e, const vector3d& d) {
  ai_core* core = giver_core(e);
  if (als_inode* als = core != nullptr ? ai_core_als_of(core) : nullptr) als->set_vector_param(als_face_request, d, 0);
}

// What the world asks of the game: the missions' members answer as a game
// in play, not paused, with nothing else to do and no hero; the cut scene
// player's find the scene animations in the packs and play the sound
// layer's cut-scene sound; the quests' own members record the visible calls
// and answer as a game without a hero would; the givers' talk records its
// calls and the giver's AI answers itself.
constexpr mission_game_services defaults = [] {
  // This has to come first: it fills the whole table, and each assignment below replaces one
  // answer. The lambdas capture nothing, so they become plain function pointers and the table can
  // be a compile-time constant.
  mission_game_services s = answering_nothing<mission_game_services>();
  s.in_play = [] { return true; };
  s.hero_rpg = [] {
    stub_call("upgrade_store::hero_rpg");
    return static_cast<rpg_interface*>(nullptr);
  };
  s.hero_exists = [] {
    stub_call("upgrade_store::hero_exists");
    return false;
  };
  s.show_hud_message = [](const upgrade_hud_message*) {
    stub_call("upgrade_store::show_hud_message");
    return false;
  };
  // The lookup itself is the resources' (type 22 goes to the "SANM" blocks
  // of the merged packages); only reading the animation needs the app.
  s.find_scene_anim = [](uint32_t hash) { return resource_get_by_type(nullptr, scene_animation_resource_type, hash); };
  s.scene_anim_duration = [](const void*) { return 0.0f; };
  s.anim_start = [](void*, const char*) { return -1; };
  s.anim_progress = [](int32_t) { return -1.0f; };
  // Without a streamer nothing waits for it.
  s.streamer_at_equilibrium = [] { return true; };
  // The sound layer's cut-scene sound.
  s.audio_running = [](uint32_t* name) {
    // The state is read once, so the answer and the name agree: the event is asked for only while
    // a sound plays, and the name is 0 otherwise.
    const bool running = cut_scene_sound_is_playing();
    *name = running ? cut_scene_sound_get_event() : 0;
    return running;
  };
  // The arguments change places here: the service takes the name first, the sound layer the named
  // flag.
  s.audio_start = [](uint32_t name, bool named) { cut_scene_sound_start(named, name); };
  s.audio_stop = [] { cut_scene_sound_stop(); };
  s.hud_message = record_hud_message;
  s.hud_expire_tag = record_hud_expire;
  s.objective_text = record_objective_text;
  s.rpg_reward = record_rpg_reward;
  s.hero_ground_state = no_hero;
  s.raise_at_hero = record_raise_at_hero;
  s.set_game_variable = record_set_game_variable;
  // A named victim is one whose id or combat identity is that name.
  s.victim_matches = [](entity_base* victim, const char* name) { return matches_combat_identity(victim, name); };
  s.create_sphere_trigger = record_create_trigger;
  s.delete_sphere_trigger = record_delete_trigger;
  s.show_game_button = record_show_button;
  s.remove_game_button = record_remove_button;
  s.remove_all_game_buttons = record_remove_all_buttons;
  s.add_press_callback = record_add_press;
  s.remove_press_callback = record_remove_press;
  s.set_hero_value = record_hero_value;
  s.open_conversation = record_open;
  s.drop_conversation = record_drop;
  s.item_from_entry = entry_as_line;
  s.mark_giver = mark_ai_giver;
  s.giver_fighting = ai_giver_fighting;
  s.giver_standing_still = ai_giver_still;
  s.face_direction = face_through_als;
  return s;
}();

// Localised labels; the index itself stands in while the table has none,
// so a label is never empty.
std::string label_text(int32_t index) {
  // With no text for index 410, for example, the label becomes "#410".
  if (const char* t = mission_game().localized_text(index)) return t;
  return "#" + std::to_string(index);
}

// An empty name answers 0 without being hashed, and names() refuses 0, so an empty giver field
// matches nobody.
uint32_t name_hash(const mString& s) { return s.empty() ? 0 : compute_string_hash(s.c_str()); }

// Whether a quest's giver field names the entity of that hash; an unnamed
// entity is nobody's giver.
bool names(const mString& s, uint32_t h) { return h != 0 && name_hash(s) == h; }

// Quests of these kinds stay out of the built conversation. The counting pass and the passes that
// add items must both use this test, or the reserved size drifts from the real one.
bool skipped_kind(const quest_descriptor* d) { return d->kind == 4 || d->kind == 7; }

// One objective of kind 2 is enough; null entries in the list are passed over.
bool has_mission_objective(const quest_descriptor* d) {
  for (const quest_objective* o : d->objectives)
    if (o != nullptr && o->kind == 2) return true;
  return false;
}

// Decides whether an offer ends in an accept and decline pair. Kind 1 always does and kind 2 never
// does; the others do when they are timed or have a mission objective. A quest of kind 3 with a
// time limit of 60 can be declined, while one of kind 2 with the same limit cannot.
bool declinable(const quest_descriptor* d) {
  return d->kind == 1 || (d->kind != 2 && (d->time_limit > 0.0f || has_mission_objective(d)));
}

// An index past the end and a null entry both give an empty line, so callers need no test of their
// own.
const char* line_at(const mash_string_array& lines, uint32_t i) {
  return i < lines.count && lines.data[i] != nullptr ? lines.data[i]->c_str() : "";
}

// Kind, style, action, quest and event keep the item's defaults; the builder sets them afterwards
// where they apply.
quest_conversation_item make_item(std::string label, const char* line, int32_t sequence) {
  quest_conversation_item item;
  item.label = std::move(label);
  item.line = line;
  item.sequence = sequence;
  return item;
}

}  // namespace

// constinit has the compiler refuse a table that needs run-time initialisation, so the defaults
// are in place before any dynamic initialiser runs, the declarations below included.
constinit service_table<mission_game_services> mission_game{defaults};

const service_default_declared quest_victim_declared{mission_game, "victim_matches",
                                                     "the combat identity is the world's own answer"};
// The defaults above assign nothing to this member, so its answer is the one answering_nothing
// gave it.
const service_default_declared quest_reset_query_declared{mission_game, "hero_quest_reset",
                                                          "no interface's quest-reset answer is known"};

// The giver's AI lies below the world and answers these itself: what the
// defaults do is what the game does.
const service_default_declared quest_giver_marked_declared{mission_game, "mark_giver",
                                                           "the giver's AI answers below the world"};
const service_default_declared quest_giver_fighting_declared{mission_game, "giver_fighting",
                                                             "the giver's AI answers below the world"};
const service_default_declared quest_giver_still_declared{mission_game, "giver_standing_still",
                                                          "the giver's AI answers below the world"};
const service_default_declared quest_giver_facing_declared{mission_game, "face_direction",
                                                           "the giver's animation logic answers below the world"};

// ---- the conversation record ----

const quest_conversation_record* find_quest_conversation_record(const char* name) {
  // A missing name is an ordinary case: it answers null before any hash or lookup is made.
  if (name == nullptr || name[0] == '\0') return nullptr;
  // The cast is unchecked. Only the resource type in the key vouches for what the found data is.
  return static_cast<const quest_conversation_record*>(
      resource_find(resource_key(compute_string_hash(name), quest_conversation_resource_type), nullptr, nullptr));
}

// ---- records ----

entity* quest_giver_entity_record::giver() const {
  // The handle is resolved at every call instead of keeping a pointer, because the entity may go
  // while its record stays. Callers must expect null.
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_entity() ? static_cast<entity*>(object) : nullptr;
}

// Clearing calls into the mission_game services, so these must still be usable when the talk
// object is destroyed.
quest_giver_talk::~quest_giver_talk() { clear(); }

void quest_giver_talk::clear() {
  while (!giver_entities.empty()) {
    // Released while still in the list: the services were given the record's address and must let
    // go of it before the erase frees it.
    release(*giver_entities.front());
    giver_entities.erase(giver_entities.begin());
  }
  conversation_partner = 0;
}

quest_giver_entity_record* quest_giver_talk::find_record(entity* e) const {
  if (e == nullptr) return nullptr;
  // Returns the first record with the entity's handle.
  for (const auto& r : giver_entities)
    if (r->handle == e->handle) return r.get();
  return nullptr;
}

const quest_giver_descriptor* quest_giver_talk::giver_for(entity* e) const {
  if (e == nullptr) return nullptr;
  // Givers are tied to entities by name: the hash of the descriptor's name must equal the entity's
  // id. The first match wins.
  for (const quest_giver_descriptor* g : qm.givers)
    if (g != nullptr && name_hash(g->name) == e->id) return g;
  return nullptr;
}

// Sets up the record and its trigger only; the conversation comes later through
// attach_quest_conversation. An entity without a descriptor is registered too, but its display
// name stays unset.
void quest_giver_talk::register_quest_giver_entity(entity* e, uint8_t auto_accept) {
  if (e == nullptr) return;
  auto record = std::make_unique<quest_giver_entity_record>();
  record->handle = e->handle;
  record->auto_accept = auto_accept;
  if (const quest_giver_descriptor* g = giver_for(e)) record->display_name = g->name.c_str();
  mission_game().mark_giver(e);
  // The trigger receives the record's raw address. It stays good when the record moves into the
  // list and when the list grows, because the unique_ptr moves and the record on the heap does
  // not.
  record->trigger = mission_game().create_sphere_trigger(e, trigger_radius, record.get());
  giver_entities.push_back(std::move(record));
}

void quest_giver_talk::discard_conversation(quest_giver_entity_record& record) {
  quest_conversation* c = record.conversation;
  if (c == nullptr) return;
  // Detached from the record first, so nothing that runs during the drop can find the conversation
  // through it.
  record.conversation = nullptr;
  // The menu may still hold it: it lets go before the conversation goes.
  mission_game().drop_conversation(c);
  // Conversations from build_quest_conversation carry owned = 1 and end here; one that is not
  // owned is only detached.
  if (c->owned != 0) delete c;
}

// Each id is zeroed once its object is removed, so a second release removes nothing twice.
void quest_giver_talk::release(quest_giver_entity_record& record) {
  discard_conversation(record);
  if (record.trigger != 0) mission_game().delete_sphere_trigger(record.trigger);
  record.trigger = 0;
  if (record.button != 0) mission_game().remove_game_button(record.button);
  record.button = 0;
  if (record.press_callback != 0) mission_game().remove_press_callback(record.press_callback);
  record.press_callback = 0;
  // With the trigger deleted, a leave call can no longer be counted on to give the hero his light
  // melee back, so it is restored here.
  mission_game().set_hero_value(light_melee, 1.0f);
}

void quest_giver_talk::unregister_quest_giver_entity(entity* e) {
  quest_giver_entity_record* r = find_record(e);
  if (r == nullptr) return;
  // The handle is compared before the erase below, which destroys the record r points to.
  if (conversation_partner == r->handle) conversation_partner = 0;
  release(*r);
  for (auto it = giver_entities.begin(); it != giver_entities.end(); ++it)
    if (it->get() == r) {
      giver_entities.erase(it);
      // The erase invalidates the iterator, so the loop must stop here.
      break;
    }
}

void quest_giver_talk::attach_quest_conversation(entity* e, const char* name, uint8_t flag) {
  if (e == nullptr) return;
  // The loop does not stop at the first match: each record of the entity gets a conversation of
  // its own. Sharing one would have it deleted twice, since every record discards what it holds.
  for (const auto& r : giver_entities) {
    if (r->handle != e->handle) continue;
    // The old conversation goes first, so the menu has let go of it before its replacement exists.
    discard_conversation(*r);
    r->conversation = build_quest_conversation(e, name);
    r->conversation->caller_flag = flag;
  }
}

// Lays the items out in a fixed order: introduction, turn-ins, the record's extra entries,
// greeting, offers, reminders and the two goodbyes. Quests are chosen by their giver fields alone,
// without regard to progress, so offers and turn-ins appear for quests in any state. The caller
// receives a conversation that is never null and that it must dispose of; an unknown name only
// means there are no extra entries.
quest_conversation* quest_giver_talk::build_quest_conversation(entity* e, const char* name) {
  auto* c = new quest_conversation;
  c->owned = 1;
  if (const quest_conversation_record* record = find_quest_conversation_record(name)) {
    c->source_id = record->speaker;
    c->extra_lines.reserve(record->entries.count);
    for (uint32_t i = 0; i < record->entries.count; ++i) {
      // This e hides the entity parameter inside the loop only; giver_for(e) further down means
      // the entity again.
      const quest_conversation_record_entry* e = record->entries[i];
      if (e == nullptr) {
        // An empty entry holds the place of a null one, so positions still match those in the
        // record.
        c->extra_lines.emplace_back();
        continue;
      }
      c->extra_lines.push_back({e->condition_kind, e->parameter.c_str()});
    }
  }
  const quest_giver_descriptor* giver = giver_for(e);
  // Without an entity the hash is 0, which names no quest: only extra entries, the greeting and
  // the goodbyes remain, with their default texts.
  const uint32_t h = e != nullptr ? e->id : 0;

  // The items are counted first so the list is made once; a count that
  // falls short only costs a regrowth.
  size_t count = 3 + c->extra_lines.size();
  // The 3 above stands for the greeting and the two goodbyes. A giver with an introduction and one
  // declinable quest of two ask lines, with no extra entries, gives 3 + 1 + 2 + 2 = 8 items.
  if (giver != nullptr && !giver->intro_text.empty()) ++count;
  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    if (d == nullptr || skipped_kind(d)) continue;
    // One quest may name the same giver in several roles, so these tests add up and do not exclude
    // each other.
    if (names(d->turn_in_giver, h)) count += d->turn_in_lines.count;
    if (names(d->giver, h))
      count += d->ask_lines.count + (declinable(d) ? 2 : !d->accept_text.empty() ? 1 : 0);
    if (names(d->reminder_giver, h)) count += d->reminder_lines.count;
  }
  c->items.reserve(count);

  if (giver != nullptr && !giver->intro_text.empty()) {
    c->items.push_back(make_item("Introduction", giver->intro_text.c_str(), 0));
    c->items.back().kind = quest_conversation_item::kind_introduction;
  }
  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    if (d == nullptr || skipped_kind(d) || !names(d->turn_in_giver, h)) continue;
    for (uint32_t i = 0; i < d->turn_in_lines.count; ++i) {
      quest_conversation_item item =
          make_item(label_text(410), line_at(d->turn_in_lines, i), static_cast<int32_t>(i));
      item.style = d->turn_in_style != 0 ? 3 : 4;
      if (i == 0) {
        item.kind = quest_conversation_item::kind_turn_in;
        item.quest = q.name;
      }
      if (i + 1 == d->turn_in_lines.count) {
        item.action = quest_conversation_item::action_turn_in;
        item.event = q.name;
      }
      c->items.push_back(std::move(item));
    }
  }
  for (const quest_conversation::entry& entry : c->extra_lines) {
    quest_conversation_item item;
    // The service decides how an entry becomes an item; nothing else is set on it here.
    mission_game().item_from_entry(entry, &item);
    c->items.push_back(std::move(item));
  }
  // The greeting is added even when no descriptor was found, with a text that says so on screen.
  c->items.push_back(make_item(
      "Greeting", giver != nullptr ? giver->greeting_text.c_str() : "Default greeting; can't find questgiver info", 0));

  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    if (d == nullptr || skipped_kind(d) || !names(d->giver, h)) continue;
    if (d->ask_lines.count == 0) {
      // Nothing to carry the offer's title or its accept action: the quest
      // is left out of the conversation rather than marking another line.
      debug_printf("quest \"%s\" names giver \"%s\" but has no ask lines; it is not offered in conversation\n",
                   q.name.c_str(), d->giver.c_str());
      continue;
    }
    const int32_t style = d->ask_style != 0 ? 1 : 2;
    // Ask lines are numbered from 1, and n is left one past the last of them. After three lines
    // numbered 1 to 3, the accept and decline items both get 4, as alternatives at the same step.
    int32_t n = 1;
    for (uint32_t i = 0; i < d->ask_lines.count; ++i) {
      std::string label = label_text(410);
      if (i == 0) {
        // The first ask line is labelled with the quest's title, and kind 8 adds a suffix to it;
        // later lines keep the common label.
        label = d->title.c_str();
        if (d->kind == 8) label += " - " + label_text(3240);
      }
      quest_conversation_item item = make_item(std::move(label), line_at(d->ask_lines, i), n++);
      item.style = style;
      if (i == 0) {
        item.kind = quest_conversation_item::kind_offer;
        item.quest = q.name;
      }
      c->items.push_back(std::move(item));
    }
    // An offer ends in one of three ways: an accept and decline pair, a lone accept item when
    // there is an accept text, or no further item, in which case the last ask line accepts.
    if (declinable(d)) {
      quest_conversation_item accept = make_item(label_text(935), d->accept_text.c_str(), n);
      accept.action = quest_conversation_item::action_accept;
      accept.event = q.name;
      accept.style = style;
      c->items.push_back(std::move(accept));
      quest_conversation_item decline = make_item(label_text(936), d->decline_text.c_str(), n);
      // Declining changes no quest, so no quest name is passed along.
      decline.action = quest_conversation_item::action_decline;
      decline.style = style;
      c->items.push_back(std::move(decline));
    } else if (!d->accept_text.empty()) {
      quest_conversation_item accept = make_item(label_text(410), d->accept_text.c_str(), n);
      accept.action = quest_conversation_item::action_accept;
      accept.event = q.name;
      accept.style = style;
      c->items.push_back(std::move(accept));
    } else {
      // The last item is surely this quest's own ask line, because quests without ask lines were
      // skipped above.
      c->items.back().action = quest_conversation_item::action_accept;
      c->items.back().event = q.name;
    }
    // Reached only by quests whose lines were added, so each offer in this list has its items.
    c->offers.push_back({1, q.name});
  }

  for (const quest_manager::quest_record& q : qm.quests) {
    const quest_descriptor* d = q.desc;
    if (d == nullptr || skipped_kind(d) || !names(d->reminder_giver, h)) continue;
    for (uint32_t i = 0; i < d->reminder_lines.count; ++i) {
      // Only the first reminder line carries the quest's title. Reminders get no action: they are
      // spoken and change nothing.
      std::string label = i == 0 ? std::string(d->title.c_str()) + " - " + label_text(3435) : label_text(410);
      quest_conversation_item item = make_item(std::move(label), line_at(d->reminder_lines, i), static_cast<int32_t>(i));
      item.style = d->reminder_style != 0 ? 5 : 6;
      if (i == 0) {
        item.kind = quest_conversation_item::kind_reminder;
        item.quest = q.name;
      }
      c->items.push_back(std::move(item));
    }
  }

  // The goodbyes take sequence numbers 1 and 2, the hero's before the giver's, and only the
  // giver's line carries the action that ends the talk.
  quest_conversation_item hero_bye = make_item(
      label_text(3057),
      giver != nullptr ? giver->hero_goodbye_text.c_str() : "Default quelly goodbye; can't find questgiver info", 1);
  hero_bye.action = quest_conversation_item::action_hero_goodbye;
  c->items.push_back(std::move(hero_bye));
  quest_conversation_item giver_bye = make_item(
      label_text(3057), giver != nullptr ? giver->giver_goodbye_text.c_str() : "Default goodbye; can't find questgiver info",
      2);
  giver_bye.action = quest_conversation_item::action_end;
  c->items.push_back(std::move(giver_bye));
  return c;
}

// ---- the menu's answers ----

void quest_giver_talk::accept_from_conversation(const char* quest_name) {
  const int32_t i = qm.find_quest_index(quest_name);
  if (i < 0) return;
  const uint32_t s = qm.quests[i].progress;
  // A failed quest can be taken again. In any other state the answer is ignored, which matters
  // because the conversation also offers quests that are already running or done.
  if (s == quest_manager::quest_available || s == quest_manager::quest_failed) qm.activate_quest(i);
}

void quest_giver_talk::turn_in_from_conversation(const char* quest_name) {
  const int32_t i = qm.find_quest_index(quest_name);
  // Only a quest waiting to be turned in can be finished here, so choosing the same item again has
  // no effect.
  if (i < 0 || qm.quests[i].progress != quest_manager::quest_awaiting_turn_in) return;
  qm.finish_quest(i);
  // Comes after the finish, so that availability is worked out with this quest already finished.
  qm.refresh_availability();
}

// Takes every available or failed quest of the giver without a menu. Names are compared as text,
// not by hash, and kinds 4 and 7 are included, unlike in the conversation.
void quest_giver_talk::accept_all_from_giver(const char* giver_name) {
  if (giver_name == nullptr) return;
  for (size_t i = 0; i < qm.quests.size(); ++i) {
    const quest_descriptor* d = qm.quests[i].desc;
    if (d == nullptr || std::string_view(d->giver.c_str()) != giver_name) continue;
    const uint32_t s = qm.quests[i].progress;
    if (s == quest_manager::quest_available || s == quest_manager::quest_failed)
      qm.activate_quest(static_cast<int32_t>(i));
  }
}

bool quest_giver_talk::mark_giver_met(const char* giver_name) {
  if (giver_name == nullptr) return false;
  // States and descriptors are matched by index, so the loop stops at the end of the shorter list.
  for (size_t i = 0; i < qm.givers.size() && i < qm.giver_states.size(); ++i) {
    const quest_giver_descriptor* g = qm.givers[i];
    if (g == nullptr || std::string_view(g->name.c_str()) != giver_name) continue;
    // Read before it is set: the first talk answers false, every later one true. An unknown name
    // answers false and marks nothing.
    const bool was = qm.giver_states[i].met != 0;
    qm.giver_states[i].met = 1;
    return was;
  }
  return false;
}

void quest_giver_talk::set_conversation_entity(entity* e) {
  keld_base* old = entity_from_handle(conversation_partner);
  // The old partner resumes before the new one is suspended. When both are the same entity it must
  // end up suspended, and the reverse order would leave it running.
  if (old != nullptr && old->is_entity()) static_cast<entity*>(old)->unsuspend(0);
  conversation_partner = e != nullptr ? e->handle : 0;
  if (e != nullptr) e->suspend(0);
}

void quest_giver_talk::end_conversation() { set_conversation_entity(nullptr); }

// ---- the trigger and the button ----

void quest_giver_talk::on_giver_enter(quest_giver_entity_record* record) {
  if (record == nullptr) return;
  // Done before the fighting test, so light melee is off even beside a giver that is fighting and
  // gets no prompt.
  mission_game().set_hero_value(light_melee, 0.0f);
  entity* e = record->giver();
  if (e != nullptr && mission_game().giver_fighting(e)) return;
  // A nonzero id means the prompt is already up, so entering twice does not show a second one. The
  // press callback below follows the same rule.
  if (record->button == 0) record->button = mission_game().show_game_button(talk_button_glyph, -1.0f, 0.0f);
  if (record->press_callback == 0)
    record->press_callback = mission_game().add_press_callback("SQUARE_PRESSED", record);
}

void quest_giver_talk::on_giver_leave(quest_giver_entity_record* record) {
  if (record == nullptr) return;
  mission_game().set_hero_value(light_melee, 1.0f);
  if (record->button != 0) mission_game().remove_game_button(record->button);
  record->button = 0;
  if (record->press_callback != 0) mission_game().remove_press_callback(record->press_callback);
  record->press_callback = 0;
  // The giver resumes here too, in case a conversation left it suspended when the hero walked off.
  if (entity* e = record->giver()) e->unsuspend(0);
}

void quest_giver_talk::on_talk_pressed(quest_giver_entity_record* record) {
  if (record == nullptr) return;
  // Any ground state but 1 rules out the menu, and the press then falls through to the automatic
  // accept at the end.
  const bool ready = mission_game().hero_ground_state() == 1;
  if (record->conversation != nullptr && ready) {
    const mission_manager* m = g_mission_manager;
    // The menu opens between missions or during one, but not in the mission manager's other
    // states. Without a manager nothing stands in its way.
    const bool settled = m == nullptr || m->is_between_missions() || m->is_in_mission();
    if (!settled) {
      // Although the menu stays shut, a giver that accepts automatically still hands over its
      // quests.
      if (record->auto_accept != 0) accept_all_from_giver(record->display_name.c_str());
      return;
    }
    // Marked before opening, because the menu has to be told whether the giver was already met
    // before this talk.
    const bool met = mark_giver_met(record->display_name.c_str());
    mission_game().open_conversation(record->conversation, met, 1);
    // Removes every game button, not just this giver's, which is why all the records forget their
    // ids below. The press callbacks stay registered until the hero leaves or the record is
    // released.
    mission_game().remove_all_game_buttons();
    // The prompts are gone from the screen; the ids go with them.
    for (const auto& r : giver_entities) r->button = 0;
    set_conversation_entity(record->giver());
    return;
  }
  // Reached without a conversation, or with a hero who is not ready to talk.
  if (record->auto_accept != 0) accept_all_from_giver(record->display_name.c_str());
}

void quest_giver_talk::face_hero_frame() {
  vector3d hero;
  // hero is filled in only when the service answers true, so nothing below may run without it.
  // With no givers the hero is not asked for at all.
  if (giver_entities.empty() || !mission_game().hero_position(&hero)) return;
  for (const auto& r : giver_entities) {
    entity* e = r->giver();
    if (e == nullptr || !mission_game().giver_standing_still(e)) continue;
    vector3d at;
    e->get_abs_position(at);
    vector3d d(hero.x - at.x, hero.y - at.y, hero.z - at.z);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A giver exactly at the hero's position has no direction to face, and the division below
    // would be by zero.
    if (len <= 0.0f) continue;
    // Scaled to length 1, height included: a hero 4 along x and 3 along z from the giver gives a
    // length of 5 and the direction (0.8, 0, 0.6).
    d = vector3d(d.x / len, d.y / len, d.z / len);
    mission_game().face_direction(e, d);
  }
}
