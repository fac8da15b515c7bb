/*
 * Runs a level's side quests as a state machine. init_with_list flattens the quest list into
 * records, and a record's index then identifies the quest in the save block, in its tagged HUD
 * lines and in the table of counted entities. Event methods change the counters of active quests;
 * frame then judges completion, failure and reminders, and refresh_availability opens or retires
 * quests whenever availability_dirty asks for it. Without a list the saved bytes are kept and
 * handed back unchanged, to be applied when a list arrives.
 */
#include "world/missions/quests/quest_manager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "common/call_log.h"
#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/progression/progression_messages.h"
#include "resources/packs/resource_context.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/collectibles.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_markers.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/state_condition.h"
#include "world/peds/summon_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"

quest_manager* g_quest_manager = nullptr;

namespace {

constexpr uint32_t quest_colour = 0xFFE6D03Fu;
constexpr uint32_t series_colour = 0xFFFF7F00u;
constexpr float waiting_reminder_seconds = 300.0f;
constexpr float objective_line_seconds = 5.0f;
constexpr const char* quest_complete_sound = "ui_quest_complete";



// The texts used while the localised table has none: what the format
// strings take, in the same order.
const char* text_or_default(int32_t index) {
  // The result is used as a printf format by the two helpers below, so a localised text has to
  // take the same arguments as its default.
  if (const char* t = mission_game().localized_text(index)) return t;
  switch (index) {
    case 428: return "%s %d/%d";
    case 430: return "New quest:";
    case 431: return "%s";
    case 432: return "Quest failed: %s";
    case 931: return "%s %d/%d";
    case 932: return "%s %d/%d done";
    case 933: return "Quest: %s";
    case 3240: return "count them";
    case 3436: return "Quest complete";
    default: return "";
  }
}

// With the default of 931, the text "Stop cars" and the numbers 3 and 10 give "Stop cars 3/10".
// snprintf cuts a longer line at 511 characters.
std::string format_line(int32_t index, const char* text, int32_t c, int32_t target) {
  char buf[512];
  std::snprintf(buf, sizeof buf, text_or_default(index), text, c, target);
  return buf;
}
std::string format_title(int32_t index, const char* title) {
  char buf[512];
  std::snprintf(buf, sizeof buf, text_or_default(index), title);
  return buf;
}

// A null name gives an empty string. The cast to unsigned char is needed because toupper is
// undefined for negative char values, which bytes above 127 can be.
std::string upper(const char* name) {
  std::string s = name != nullptr ? name : "";
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Compares exactly, case included. Event names arrive here through upper(), so an objective
// matches them only if its stored name is in upper case. The length test comes first and keeps
// memcmp within both strings.
bool name_is(const mString& name, const std::string& s) {
  return static_cast<size_t>(name.length()) == s.size() && std::memcmp(name.c_str(), s.data(), s.size()) == 0;
}

void mark_save_changed() { mission_game().mark_save_changed(); }

// Quest names whose completion (the next quest not completed) sets a
// narration variable on load.
struct narration_variable {
  const char* quest;
  const char* variable;
};
constexpr narration_variable narration_variables[] = {
    {"Parley in the Park", "gv_end_parlay_narration"},
    {"Find the Leader of the Park Aves", "gv_end_post_parkave_with_ls_narration"},
    {"Murkhal Ambush", "gv_end_post_murkhals_minions_narration"},
    {"Vorrel Fight", "gv_end_bridge_narration"},
    {"VARNOK Caravan", "gv_end_varnok_caravan_narration"},
    {"Intro to VARNOK Rooftop Evacuation", "gv_end_post_rescue_dov_narration"},
    {"Defend the VARNOK Safezone", "gv_end_varnok_defend_narration"},
    {"hidden_Unlock_Sym_Capture", "gv_end_post_hive_abductions_narration"},
};

// Accepts exactly one of the low seven bits: 64 passes, while 0, 3 and 128 are refused.
bool is_state_bit(uint32_t s) {
  return s == 1 || s == 2 || s == 4 || s == 8 || s == 16 || s == 32 || s == 64;
}

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
constexpr uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }

}  // namespace



namespace {
// For kind 2 the counter holds a mission's state and not a count: 0 not started, 1 started, 2
// failed, 3 succeeded. That is why kind 2 is compared with 3 and not with its target throughout.
bool has_mission_objective(const quest_descriptor* d) {
  for (const quest_objective* o : d->objectives)
    if (o != nullptr && o->kind == 2) return true;
  return false;
}
// This and the two helpers below let loops over the four slots treat an empty slot as kind 0,
// target 0 and an empty text, with no null test of their own.
int32_t objective_kind(const quest_descriptor* d, int32_t k) {
  return d->objectives[k] != nullptr ? d->objectives[k]->kind : 0;
}
int32_t objective_target(const quest_descriptor* d, int32_t k) {
  return d->objectives[k] != nullptr ? d->objectives[k]->target : 0;
}
const char* objective_text_of(const quest_descriptor* d, int32_t k) {
  return d->objectives[k] != nullptr ? d->objectives[k]->text.c_str() : "";
}
}  // namespace

quest_manager::quest_manager() { platform::call_log_record("engine", "quest_manager::quest_manager"); }
quest_manager::~quest_manager() { platform::call_log_record("engine", "quest_manager::~quest_manager"); }

// ---- tables ----

void quest_manager::init() {
  auto* list = static_cast<quest_list*>(
      resource_find(resource_key(compute_string_hash("quests"), quest_list_resource_type), nullptr, nullptr));
  if (list == nullptr) {
    // A level without side quests has no list: nothing runs, and the save
    // bytes are kept as given.
    shutdown();
    return;
  }
  init_with_list(list);
}

// False without a list, in which case neither pool is written.
bool quest_manager::experience_pools(const entity_base* victim, uint32_t* pool_a, uint32_t* pool_b) const {
  return list != nullptr && get_combat_rewards(list, victim, pool_a, pool_b);
}

void quest_manager::init_with_list(quest_list* quest_list_in) {
  // Clears the previous level's tables but leaves saved_quest_data alone, so bytes read before the
  // list came survive to the end of this method.
  shutdown();
  quest_list* list = quest_list_in;
  this->list = quest_list_in;
  for (uint32_t g = 0; g < list->groups.count; ++g) {
    quest_descriptions* group = list->groups.data[g].descriptions;
    if (group == nullptr) continue;
    for (uint32_t q = 0; q < group->quests.count; ++q) {
      quest_descriptor* d = group->quests.data[q];
      // A group's act overrides the act of each of its quests. It is written into the descriptor
      // itself, and a group act of 0 leaves the quest's own act standing.
      if (group->act != 0) d->act = group->act;
      quest_record r{d->name.c_str(), quest_locked};
      r.desc = d;
      // The order of this push is part of the save format, since the block stores progress by
      // position and not by name.
      quests.push_back(std::move(r));
    }
  }
  for (uint32_t a = 0; a < list->availability.count; ++a) {
    quest_availability_record* rec = list->availability.data[a];
    const int32_t i = find_quest_index(rec->quest_name.c_str());
    if (i >= 0) {
      // The flag is kept apart from the condition because a listed null condition still replaces
      // the descriptor's own one.
      quests[i].listed = true;
      quests[i].listed_condition = rec->condition;
    }
  }
  for (uint32_t g = 0; g < list->givers.count; ++g) {
    quest_giver_descriptor* giver = list->givers.data[g];
    givers.push_back(giver);
    // Pushed together with the giver, so the same index serves both vectors. The states go into
    // the save block as they are, eight bytes each.
    giver_states.push_back(quest_giver_state{0, {}, 1});
    localize_text(giver->text_a);
    localize_text(giver->text_b);
    // A record that already exists is kept. One made here chooses its first location and joins the
    // spawn table selection.
    if (giver->record == nullptr) quest_giver_record::create(giver);
  }
  std::vector<vector3d> positions;
  for (uint32_t c = 0; c < list->collectibles.count; ++c) positions.push_back(list->collectibles.data[c]);
  set_collectible_positions(positions);
  // The orbs see at most max_collectibles positions, but every listed
  // collectible keeps its byte in the save block.
  collected.assign(list->collectibles.count, 0);
  collected_count = 0;
  final_quest = find_quest_index("Fight Mega Murkhal 4");
  // Must be set before the saved bytes are replayed below: while it is 0, read_save_data only
  // stores what it is given.
  list_loaded = 1;
  availability_dirty = 1;
  // A saved game read before the list was here left its bytes as given:
  // they are the quests' progress and apply now.
  if (!saved_quest_data.empty()) {
    // Swapping empties saved_quest_data first, so the bytes are applied once and the member holds
    // no stale copy.
    std::vector<uint8_t> bytes;
    bytes.swap(saved_quest_data);
    read_save_data(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
}

// Null means that nothing stands in the way: refresh_availability treats it as a condition that
// holds.
state_condition* quest_manager::availability_condition(const quest_record& q) {
  if (q.listed) return q.listed_condition;
  return q.desc != nullptr ? q.desc->condition : nullptr;
}

void quest_manager::shutdown() {
  list = nullptr;
  // The givers' records belong to the spawn table selection and go with the
  // list's pack.
  quests.clear();
  givers.clear();
  giver_states.clear();
  collectible_positions.clear();
  collected.clear();
  collected_count = 0;
  total_collectibles = 0;
  counted_count = 0;
  pending_missions.clear();
  final_quest = -1;
  // From here on the save methods deal in the raw bytes of saved_quest_data again, because the
  // quest and giver counts that give the block its layout are gone.
  list_loaded = 0;
}

// ---- queries ----

const quest_manager::quest_record* quest_manager::find_quest(const char* name) const {
  // Where two quests share a name the first one is found, so the later one cannot be reached by
  // name.
  if (name == nullptr) return nullptr;
  for (const quest_record& q : quests)
    if (q.name == name) return &q;
  return nullptr;
}

// Ignores case, unlike name_is, so a caller may pass the name in any case.
bool quest_manager::objective_named(const quest_descriptor* desc, const char* name) {
  if (desc == nullptr || name == nullptr) return false;
  for (const quest_objective* o : desc->objectives)
    if (o != nullptr && strcasecmp(o->name.c_str(), name) == 0) return true;
  return false;
}

bool quest_manager::name_belongs_to_quest(const char* quest, const char* point) const {
  const quest_record* q = find_quest(quest);
  return q != nullptr && objective_named(q->desc, point);
}

// The subtraction gives the index because the records lie in one contiguous vector. An unknown or
// null name gives -1.
int32_t quest_manager::find_quest_index(const char* name) const {
  const quest_record* q = find_quest(name);
  return q != nullptr ? static_cast<int32_t>(q - quests.data()) : -1;
}

// The mask is tested against the state bits. Its sign bit has a second use: a negative mask also
// admits quests of a silent kind, which a positive mask hides.
bool quest_manager::passes_filter(const quest_record& q, int32_t mask) {
  if ((q.progress & static_cast<uint32_t>(mask)) == 0) return false;
  return mask < 0 || q.desc == nullptr || !quest_kind_is_silent(q.desc->kind);
}

int32_t quest_manager::count_quests(int32_t mask) const {
  if (mask == all_quests_mask) return static_cast<int32_t>(quests.size());
  int32_t n = 0;
  for (const quest_record& q : quests) n += passes_filter(q, mask) ? 1 : 0;
  return n;
}

// With the full mask, k is the plain table index. With any other mask the matches are numbered
// from the end: if quests 2, 5 and 7 match, k = 0 gives 7 and k = 2 gives 2. k is only counted
// down on a match, and a k out of range gives null.
const quest_manager::quest_record* quest_manager::get_quest_record(int32_t mask, int32_t k) const {
  if (mask == all_quests_mask)
    return k >= 0 && static_cast<size_t>(k) < quests.size() ? &quests[k] : nullptr;
  for (size_t i = quests.size(); i-- > 0;) {
    const quest_record& q = quests[i];
    if (passes_filter(q, mask) && k-- == 0) return &q;
  }
  return nullptr;
}

const quest_descriptor* quest_manager::get_quest(int32_t mask, int32_t k) const {
  const quest_record* r = get_quest_record(mask, k);
  return r != nullptr ? r->desc : nullptr;
}

// A giver counts as offering in two cases: it hands out an available quest, or it takes in one
// whose objectives are done.
bool quest_manager::giver_offers_quest(const quest_giver_descriptor* giver) const {
  if (giver == nullptr) return false;
  for (const quest_record& q : quests) {
    if (q.desc == nullptr) continue;
    if (q.progress == quest_available && name_is(q.desc->giver, giver->name.c_str())) return true;
    if (q.progress == quest_awaiting_turn_in && name_is(q.desc->turn_in_giver, giver->name.c_str())) return true;
  }
  return false;
}

// The lambda reads the global at each call and captures nothing, so it converts to a plain
// function pointer and may be installed before the manager exists. Until then the answer is false.
void quest_manager_install_giver_offer_test() {
  quest_giver_set_offer_test([](const quest_giver_descriptor* d) {
    return g_quest_manager != nullptr && g_quest_manager->giver_offers_quest(d);
  });
}

// Done already includes the wait for the turn-in, whereas is_quest_completed needs the rewards to
// have been paid.
bool quest_manager::is_quest_done(int32_t i) const {
  const uint32_t s = quest_progress(i);
  return s == quest_awaiting_turn_in || s == quest_completed;
}
bool quest_manager::is_quest_completed(int32_t i) const { return quest_progress(i) == quest_completed; }
bool quest_manager::is_finished(const char* name) const { return is_quest_done(find_quest_index(name)); }

// A kind 2 slot needs state 3 and any other filled slot needs its target. Empty slots are passed
// over, so a quest with no objectives at all is complete at once.
bool quest_manager::is_quest_complete(int32_t i) {
  if (complete_active_quests) return true;
  const quest_record& q = quests[i];
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t kind = objective_kind(q.desc, k);
    if (kind == 0) continue;
    if (kind == 2 ? q.counter[k] != 3 : q.counter[k] < objective_target(q.desc, k)) return false;
  }
  return true;
}

// More than a query, because it also runs the time window of quests with reset event 9. With a
// limit of 30, the timer is held at 0 until some counter is above 0. Once more than 30 seconds
// have then passed, game event 9 clears the plain counts and the quest stays active. With another
// reset event the same limit fails the quest.
bool quest_manager::is_quest_failed(int32_t i) {
  quest_record& q = quests[i];
  const float t = q.desc->time_limit;
  if (t != 0.0f && q.timer > t && q.desc->reset_event != 9) return true;
  for (int32_t k = 0; k < 4; ++k)
    if (objective_kind(q.desc, k) == 2 && q.counter[k] == 2) return true;
  if (t != 0.0f && q.desc->reset_event == 9) {
    bool progress = false;
    for (int32_t k = 0; k < 4; ++k)
      if (objective_kind(q.desc, k) != 0 && q.counter[k] > 0) progress = true;
    if (!progress) {
      q.timer = 0.0f;
    } else if (q.timer > t) {
      on_game_event(9);
    }
  }
  return false;
}

// ---- quest operations ----

void quest_manager::localize_texts(int32_t i) {
  localize_quest_texts(quests[i].desc);
}

// The texts are localised first because activate_quest may put them on screen straight away. A
// quest with a giver waits to be accepted; one without a giver, or with pick_up_available_quests
// set, starts at once.
void quest_manager::make_available(int32_t i) {
  localize_texts(i);
  quests[i].progress = quest_available;
  if (!quests[i].desc->giver.empty() && !pick_up_available_quests) {
    update_quest_giver_marker(*this, quests[i].desc->giver.c_str());
  } else {
    activate_quest(i);
  }
}

void quest_manager::show_line(int32_t i, int32_t k, int32_t text_index, int32_t c, float t1) {
  const quest_descriptor* d = quests[i].desc;
  const bool series = quest_kind_is_series(d->kind);
  const std::string text = format_line(text_index, objective_text_of(d, k), c, objective_target(d, k));
  // The quest's index is the tag and the slot plus one is the line, so hud_expire_tag(i) can later
  // take down all of a quest's lines together.
  mission_game().hud_message(text.c_str(), 15.0f, i, k + 1, 0.0f, series ? 0.0f : t1,
                                    series ? series_colour : quest_colour);
}

void quest_manager::activate_quest(int32_t i) {
  quest_record& q = quests[i];
  const quest_descriptor* d = q.desc;
  // The first text that is not empty is announced: the start text, then the first objective's,
  // then the second's, then the title.
  const char* first = !d->start_text.empty()          ? d->start_text.c_str()
                      : objective_text_of(d, 0)[0] != 0 ? objective_text_of(d, 0)
                      : objective_text_of(d, 1)[0] != 0 ? objective_text_of(d, 1)
                                                        : d->title.c_str();
  std::string accept = std::string(text_or_default(430)) + " " + first;
  if (quest_kind_is_series(d->kind) && d->announce_counts == 0) accept += std::string(" - ") + text_or_default(3240);
  q.progress = quest_active;
  // Must come before start_mission_objectives below, which asks for a mission only while its
  // counter is 0.
  for (int32_t k = 0; k < 4; ++k) q.counter[k] = q.reserved[k] = 0;
  q.timer = 0.0f;
  const bool mission = has_mission_objective(d);
  if (mission) mission_game().objective_text("", -2.0f);
  if (!quest_kind_is_silent(d->kind) && !mission) {
    if (d->notify != 0) mission_game().objective_text(accept.c_str(), -2.0f);
    if (!quest_kind_is_series(d->kind)) {
      // Walks from the last slot to the first and stops at a repeat counter (kind 6), which then
      // stands for the slots before it. With kinds 3, 6, 0, 0 only the second slot gets a line.
      for (int32_t k = 3; k >= 0; --k) {
        const int32_t kind = objective_kind(d, k);
        if (kind == 0 || kind == 1 || kind == 2) continue;
        show_line(i, k, 428, q.counter[k], 2.0f);
        if (kind == 6) break;
      }
    }
  }
  start_mission_objectives(i);
  // Each table added here is taken out again by release_quest_content, which acts only while the
  // quest is still active.
  if (g_spawn_table_manager != nullptr)
    for (uint32_t s = 0; s < d->spawn_tables.count; ++s)
      g_spawn_table_manager->selection.add_quest_item(d->spawn_tables.data[s]->c_str());
  update_quest_giver_marker(*this, d->giver.c_str());
  update_quest_giver_marker(*this, d->turn_in_giver.c_str());
  availability_dirty = 1;
  mark_save_changed();
}

// Asks for the missions of kind 2 slots that have not started. While another mission runs, or
// without a mission manager, the name waits in pending_missions until frame deals with it.
void quest_manager::start_mission_objectives(int32_t i) {
  quest_record& q = quests[i];
  for (int32_t k = 0; k < 4; ++k) {
    const quest_objective* o = q.desc->objectives[k];
    if (o != nullptr && o->kind == 2 && q.counter[k] == 0) {
      if (g_mission_manager != nullptr && !g_mission_manager->is_in_mission())
        g_mission_manager->request_mission(o->name.c_str());
      else
        pending_missions.push_back(o->name.c_str());
      mission_ui().close_conversation_menu();
    }
    // In a sequential quest the walk ends at the first unfinished slot, so a later step's mission
    // is not started early.
    if (q.desc->sequential != 0 && o != nullptr && o->kind != 0 &&
        (o->kind == 2 ? q.counter[k] != 3 : q.counter[k] < o->target))
      break;
  }
}

void quest_manager::release_quest_content(int32_t i) {
  quest_record& q = quests[i];
  // Call this before the state changes: once the quest is no longer active the tables would stay
  // in the selection. The same test makes a second call harmless, as when on_objectives_complete
  // goes on to finish_quest.
  if (q.progress != quest_active) return;
  if (g_spawn_table_manager != nullptr)
    for (uint32_t s = 0; s < q.desc->spawn_tables.count; ++s)
      g_spawn_table_manager->selection.remove_quest_item(q.desc->spawn_tables.data[s]->c_str());
  // Only a mission not yet started or still under way is ended. States 2 and 3 mean that it is
  // already over.
  for (int32_t k = 0; k < 4; ++k)
    if (objective_kind(q.desc, k) == 2 && (q.counter[k] == 0 || q.counter[k] == 1) && g_mission_manager != nullptr)
      g_mission_manager->end_mission(false, true);
}

void quest_manager::on_objectives_complete(int32_t i) {
  quest_record& q = quests[i];
  const quest_descriptor* d = q.desc;
  // Comes before the next line because the release needs the quest to be active still.
  release_quest_content(i);
  q.progress = quest_awaiting_turn_in;
  q.timer = 0.0f;
  if (d->achievement > 0)
    if (achievement_tracker* a = achievement_tracker::existing()) a->award(static_cast<uint32_t>(d->achievement));
  // With a giver to turn in to, the quest stops here and waits. Otherwise the rewards are paid at
  // once through finish_quest.
  if (!d->turn_in_giver.empty() && !pick_up_available_quests) {
    const std::string text = format_title(431, (std::string(d->title.c_str()) + ". " + d->turn_in_giver.c_str()).c_str());
    if (!quest_kind_is_silent(d->kind) && d->notify != 0) {
      mission_game().objective_text(text.c_str(), -2.0f);
      post_completion_sound();
    }
    update_quest_giver_marker(*this, d->turn_in_giver.c_str());
  } else {
    finish_quest(i);
    if (!quest_kind_is_silent(d->kind) && !has_mission_objective(d) && d->notify != 0) {
      const std::string text = std::string(text_or_default(3436)) + ": " + d->title.c_str();
      mission_game().objective_text(text.c_str(), -2.0f);
      post_completion_sound();
    }
  }
  // Frees this quest's places in the fixed table of counted entities.
  drop_counted(i);
  availability_dirty = 1;
  mark_save_changed();
}

void quest_manager::finish_quest(int32_t i) {
  release_quest_content(i);
  mission_game().hud_expire_tag(i);
  grant_rewards(i);
  // Set before the series count further down, so that count includes the quest that has just
  // finished.
  quests[i].progress = quest_completed;
  availability_dirty = 1;
  // The turn-in is done: both givers' markers follow the new state.
  update_quest_giver_marker(*this, quests[i].desc->giver.c_str());
  update_quest_giver_marker(*this, quests[i].desc->turn_in_giver.c_str());
  const int32_t kind = quests[i].desc->kind;
  // These kinds do not stay completed. Retiring them lets refresh_availability offer them again
  // while their condition holds. grant_rewards has already marked the save as changed, so the
  // early return loses nothing.
  if (kind == 5 || kind == 6 || kind == 7 || kind == 9) {
    retire_quest(i);
    return;
  }
  mark_save_changed();
  if (kind == 8) {
    int32_t n = 0, k = 0;
    for (const quest_record& r : quests) {
      if (r.desc == nullptr || !quest_kind_is_series(r.desc->kind)) continue;
      ++n;
      if (r.progress == quest_completed) ++k;
    }
    achievement_tracker* a = achievement_tracker::existing();
    // n is the number of series quests and k how many are completed. With n = 70 the first award
    // comes at k = (70 - 10) / 2 = 30 and the second at 60. Testing for equality gives each award
    // on reaching the number and not at every quest after it.
    if (k == (n - 10) / 2) {
      if (a != nullptr) a->award(73);
    } else if (k == 60) {
      if (a != nullptr) a->award(72);
    }
  }
  mission_ui().refresh_quest_page();
}

void quest_manager::grant_rewards(int32_t i) {
  const quest_descriptor* d = quests[i].desc;
  if (d->rpg_reward > 0.0f) {
    const int32_t amount = static_cast<int32_t>(d->rpg_reward);
    // At most 64 portions: a larger reward would fill the world with
    // pick-ups, so the last portion takes what is left.
    constexpr int32_t max_portions = 64;
    // Rounds up to portions of 20. An amount of 50 gives 3 portions, paid as 10, 20 and 20,
    // because the first one takes the remainder. An amount of 2000 would need 100 and is capped at
    // 64: 63 portions of 20 make 1260, and the last pays 740.
    int32_t n = (amount + 19) / 20;
    const bool capped = n > max_portions;
    if (capped) n = max_portions;
    vector3d centre(0.0f, 0.0f, 0.0f);
    mission_game().hero_position(&centre);
    int32_t paid = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t portion = k == 0 && amount % 20 != 0 ? amount % 20 : 20;
      if (capped && k == n - 1) portion = amount - paid;
      paid += portion;
      // Spreads the portions evenly on a circle of radius 4 around the hero, at the hero's height.
      // Three portions lie at 0, 120 and 240 degrees.
      const float angle = static_cast<float>(k) * 360.0f / static_cast<float>(n) * 3.14159265f / 180.0f;
      const vector3d at(centre.x + 4.0f * std::cos(angle), centre.y, centre.z + 4.0f * std::sin(angle));
      mission_game().rpg_reward(portion, 3, at);
    }
  }
  if (g_mission_manager != nullptr) g_mission_manager->award_meter_points(static_cast<int32_t>(d->alignment_reward));
  availability_dirty = 1;
  mark_save_changed();
}

void quest_manager::fail_quest(int32_t i) {
  const quest_descriptor* d = quests[i].desc;
  // Must come before the state is set to failed, for release_quest_content ignores a quest that is
  // not active.
  release_quest_content(i);
  // The quest's lines are taken down before the failure text goes up. That text uses tag 0, which
  // is also the tag of the quest at index 0.
  mission_game().hud_expire_tag(i);
  if (!quest_kind_is_silent(d->kind)) {
    const std::string text = format_title(432, d->title.c_str());
    mission_game().hud_message(text.c_str(), 15.0f, 0, 0, 0.0f, 0.0f,
                                      quest_kind_is_series(d->kind) ? series_colour : quest_colour);
  }
  quests[i].progress = quest_failed;
  drop_counted(i);
  update_quest_giver_marker(*this, d->giver.c_str());
  mark_save_changed();
}

void quest_manager::retire_quest(int32_t i) {
  quest_record& q = quests[i];
  switch (q.progress) {
    // An available quest has nothing to undo, so it simply goes back to locked.
    // refresh_availability treats locked and retired alike, and either can be opened again.
    case quest_available: q.progress = quest_locked; break;
    case quest_active:
      release_quest_content(i);
      q.progress = quest_retired;
      break;
    case quest_awaiting_turn_in:
    case quest_completed:
    case quest_failed: q.progress = quest_retired; break;
    default: break;
  }
  update_quest_giver_marker(*this, q.desc->giver.c_str());
}

void quest_manager::remind(int32_t i, bool awaiting_turn_in) {
  const quest_descriptor* d = quests[i].desc;
  std::string text;
  // A waiting quest names its title and the giver to return to. An active one uses its own
  // reminder text or, without one, its title.
  if (awaiting_turn_in)
    text = format_title(431, (std::string(d->title.c_str()) + ". " + d->turn_in_giver.c_str()).c_str());
  else
    text = !d->reminder_text.empty() ? d->reminder_text.c_str() : format_title(933, d->title.c_str());
  mission_game().hud_message(text.c_str(), 15.0f, 0, 0, 0.0f, 0.0f,
                                    quest_kind_is_series(d->kind) ? series_colour : quest_colour);
}

void quest_manager::show_objective_lines(int32_t i) {
  const quest_record& q = quests[i];
  if (q.progress != quest_active && q.progress != quest_awaiting_turn_in) return;
  const bool busy = mission_ui().menu_busy();
  for (int32_t k = 3; k >= 0; --k) {
    const int32_t kind = objective_kind(q.desc, k);
    if (kind == 0 || kind == 1 || kind == 2) continue;
    // While a menu is busy the lines are only counted as held. The kind 6 stop applies here too,
    // so the number held equals the number that would have been shown.
    if (busy) {
      ++objective_lines_held;
      if (kind == 6) break;
      continue;
    }
    const std::string text = format_line(q.progress == quest_active ? 931 : 932, objective_text_of(q.desc, k),
                                         q.counter[k], objective_target(q.desc, k));
    // Five seconds with the timing pair 0.0 and 2.0. No tag, line or colour
    // of their own is known for these lines: they take tag 0 and line 0, as
    // the quests' other untagged lines do, and the quest's colour.
    mission_game().hud_message(text.c_str(), objective_line_seconds, 0, 0, 0.0f, 2.0f,
                                      quest_kind_is_series(q.desc->kind) ? series_colour : quest_colour);
    ++objective_lines_shown;
    if (kind == 6) break;
  }
}

void quest_manager::refresh_availability() {
  if (availability_dirty == 0 && !pick_up_available_quests) return;
  // Cleared before the loop because the calls in it may set the flag again. A quest activated here
  // thus brings another pass in the next frame, in which quests that depend on it can open.
  availability_dirty = 0;
  const int32_t act = g_mission_manager != nullptr ? g_mission_manager->get_current_act() : 0;
  for (int32_t i = 0; i < static_cast<int32_t>(quests.size()); ++i) {
    const quest_descriptor* d = quests[i].desc;
    if (d == nullptr) continue;
    state_condition* condition = availability_condition(quests[i]);
    // No condition counts as one that holds.
    const bool ok = condition == nullptr || condition->evaluate();
    switch (quests[i].progress) {
      case quest_locked:
      case quest_retired:
        // The descriptor counts acts from 1 and the mission manager from 0, so a current act of 0
        // matches a quest of act 1. An act of 0 in the descriptor fits any act.
        if (ok && (d->act == 0 || d->act == act + 1)) make_available(i);
        break;
      // Completion is final here: the quest stays completed even if its condition no longer holds.
      case quest_completed: break;
      case quest_available:
      case quest_active:
      case quest_awaiting_turn_in:
      case quest_failed:
        // The other states last only while the condition does. The act is not tested again, so a
        // quest already open survives a change of act.
        if (!ok) retire_quest(i);
        break;
      default: break;
    }
  }
  if (g_spawn_table_manager != nullptr) {
    if (g_region_spawn_manager != nullptr) g_region_spawn_manager->refresh_neighborhood();
    g_spawn_table_manager->selection.update_for_neighborhood();
  }
  if (g_summon_manager != nullptr) g_summon_manager->update_progression();
  // The progression messages move on by one at most, when the next one's
  // condition holds and the dialog is free.
  if (g_progression_message_tracker != nullptr) g_progression_message_tracker->advance();
  mark_quest_target_trackers(*this);
}

void quest_manager::watch_hero() {
  const int32_t ground = mission_game().hero_ground_state();
  // A negative state means no reading. The remembered values stay as they are, so no false landing
  // is seen when readings resume.
  if (ground < 0) return;
  const bool grounded = ground == 1;
  // Acts on the change and not on the state: game event 1 is raised once per landing and not in
  // every frame on the ground.
  if (grounded && hero_grounded_before == 0) {
    on_game_event(1);
    mission_game().raise_at_hero("GROUND_CONTACT");
  } else if (!grounded && hero_grounded_before != 0) {
    mission_game().raise_at_hero("GROUND_CONTACT_ENDED");
  }
  const bool condition = mission_game().hero_quest_reset();
  // A second source of game event 1, again only at the moment the condition becomes true.
  if (condition && hero_condition_before == 0) on_game_event(1);
  // The exchange reads and clears the note in one atomic step, so a move noted meanwhile is kept
  // for the next look.
  if (combat_move_noted.exchange(false, std::memory_order_relaxed)) on_game_event(3);
  hero_grounded_before = grounded ? 1 : 0;
  hero_condition_before = condition ? 1 : 0;
}

void quest_manager::reset_all() {
  // Counters and timers are not touched here; activate_quest zeroes them when a quest starts
  // again.
  for (quest_record& q : quests) q.progress = quest_locked;
  for (quest_giver_state& g : giver_states) g = quest_giver_state{0, {}, 1};
  availability_dirty = 1;
}

void quest_manager::remind_waiting_now() {
  // The timer is put exactly on the limit, and the next frame's dt takes it over and shows the
  // reminder. During a mission frame zeroes the timer first, so none appears.
  for (quest_record& q : quests)
    if (q.progress == quest_awaiting_turn_in && q.timer == 0.0f) q.timer = waiting_reminder_seconds;
}

// ---- the frame ----

void quest_manager::frame(float dt) {
  frame_trace("quest_manager::frame", dt);
  mission_manager* m = g_mission_manager;
  if (first_frame != 0) {
    // At the start nothing runs until the mission manager is between missions. Without a manager
    // there is nothing to wait for.
    if (m != nullptr && !m->is_between_missions()) return;
    first_frame = 0;
  }
  if (m != nullptr && m->is_act_transitioning()) return;
  const bool in_mission = m != nullptr && m->is_in_mission();
  for (int32_t i = 0; i < static_cast<int32_t>(quests.size()); ++i) {
    quest_record& q = quests[i];
    if (q.desc == nullptr) continue;
    const quest_descriptor* d = q.desc;
    if (q.progress == quest_active) {
      q.timer += dt;
      // Completion is tested before failure, so a quest whose last count arrives as its time runs
      // out is still completed.
      if (is_quest_complete(i)) {
        on_objectives_complete(i);
        if (complete_active_quests)
          for (int32_t k = 0; k < 4; ++k) {
            const int32_t kind = objective_kind(d, k);
            // A forced completion leaves the counters short, so they are raised to the values of a
            // finished quest.
            if (kind == 2) q.counter[k] = 3;
            else if (kind > 1) q.counter[k] = objective_target(d, k);
          }
      } else if (is_quest_failed(i)) {
        fail_quest(i);
      } else if (!has_mission_objective(d) && d->time_limit <= 0.0f) {
        // A quest with no time limit uses the timer as its reminder clock. It stands at 0 during a
        // mission, and an interval of -1 turns the reminders off.
        if (in_mission) q.timer = 0.0f;
        if (d->reminder_interval != -1.0f && q.timer > d->reminder_interval) {
          if (!quest_kind_is_silent(d->kind)) remind(i, false);
          q.timer = 0.0f;
        }
      }
    } else if (q.progress == quest_awaiting_turn_in) {
      // Zeroed before dt is added, so the 300 seconds start afresh after a mission.
      if (in_mission) q.timer = 0.0f;
      q.timer += dt;
      if (q.timer > waiting_reminder_seconds) {
        if (!quest_kind_is_silent(d->kind)) remind(i, true);
        q.timer = 0.0f;
      }
    }
  }
  complete_active_quests = false;
  pick_up_available_quests = false;
  watch_hero();
  // The combat move note is taken even without a hero.
  if (combat_move_noted.exchange(false, std::memory_order_relaxed)) on_game_event(3);
  // Runs after the quest loop, so a quest completed in this frame can open its followers in the
  // same frame.
  refresh_availability();
  talk.face_hero_frame();
  follow_quest_giver_markers(*this);
  if (final_quest >= 0 && is_quest_done(final_quest) && m != nullptr && m->is_between_missions()) {
    m->reset_game_vars();
    m->game_vars_reset = 1;
  }
  if (!pending_missions.empty() && !(m != nullptr && m->is_in_mission())) {
    // The queue is emptied before anything is requested, so a name queued meanwhile waits for a
    // later frame. Without a mission manager the names are dropped.
    std::vector<std::string> names;
    names.swap(pending_missions);
    if (m != nullptr)
      for (const std::string& n : names) m->request_mission(n.c_str());
  }
  if (pending_fade_in != 0 && mission_game().load_settled()) {
    // Cleared before the tests below, so the fade is considered once. If a mission is coming or
    // running, or a save is in progress, this code leaves the screen black.
    pending_fade_in = 0;
    const bool busy = m != nullptr && (m->is_launch_pending() || m->is_in_mission() || m->has_queued_requests());
    if (!busy && !mission_game().save_in_progress()) mission_game().lift_black_screen(0.25f);
  }
}

// ---- events ----

void quest_manager::drop_counted(int32_t quest) {
  for (uint32_t e = 0; e < counted_count;) {
    // The last record fills the gap and the index stays put, because the record moved in has not
    // been tested yet. The order of the table is not kept.
    if (counted_entities[e].quest == quest)
      counted_entities[e] = counted_entities[--counted_count];
    else
      ++e;
  }
}

void quest_manager::advance_objective(int32_t i, int32_t k, uint32_t entity) {
  quest_record& q = quests[i];
  const quest_descriptor* d = q.desc;
  // Entity 0 means that no entity is known, and such a count is neither checked nor recorded. When
  // the table is full the count still goes ahead, only unrecorded.
  if (d->once_per_entity != 0 && entity != 0) {
    for (uint32_t e = 0; e < counted_count; ++e)
      if (counted_entities[e].quest == i && counted_entities[e].objective == k && counted_entities[e].entity == entity)
        return;
    if (counted_count < max_counted)
      counted_entities[counted_count++] =
          counted_entity_record{static_cast<int16_t>(i), static_cast<int16_t>(k), entity};
  }
  // The new value is kept in c because the repeat step below may set the counter back to 0, while
  // the HUD line must show the number reached.
  const int32_t c = ++q.counter[k];
  const int32_t target = objective_target(d, k);
  if (c == target) {
    start_mission_objectives(i);
    // Repeat counters sit at objectives 1, 2 and 3, looked at by place.
    for (int32_t r = 1; r <= 3; ++r) {
      // Passes over finished slots to the first unfinished one, which matters only if it is a
      // repeat counter. With slot 0 at target 5 and slot 1 of kind 6 at target 3, the fifth count
      // raises slot 1 to 1 and sets slot 0 back to 0. After the third round slot 0 stays at 5 and
      // the quest is complete.
      if (q.counter[r] == objective_target(d, r)) continue;
      if (objective_kind(d, r) == 6) {
        advance_objective(i, r, 0);
        if (q.counter[r] < objective_target(d, r)) q.counter[k] = 0;
      }
      break;
    }
  }
  // Without a limit the timer is the reminder clock, so progress puts off the next reminder. A
  // timed quest keeps its clock running.
  if (d->time_limit <= 0.0f) q.timer = 0.0f;
  bool shown = true;
  // Thins out the lines of long series. With a target of 100, count 37 is left out and 40 is
  // shown; with a target of 60 every fifth count is shown. Below 50 each count is shown, and
  // reaching the target is not held back by this rule.
  if (quest_kind_is_series(d->kind) && c != target &&
      ((target >= 100 && c % 10 != 0) || (target >= 50 && target <= 99 && c % 5 != 0)))
    shown = false;
  // A repeat counter in a later slot shows its own line, so the counts that feed it show none.
  for (int32_t later = k + 1; later < 4; ++later)
    if (objective_kind(d, later) == 6) shown = false;
  if (shown && !quest_kind_is_silent(d->kind)) show_line(i, k, c == target ? 932 : 931, c, 2.0f);
  mark_save_changed();
}

void quest_manager::on_quest_event(int32_t kind, const char* name, uint32_t entity) {
  if (g_spawn_table_manager == nullptr) return;
  const std::string wanted = upper(name);
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    if (q.progress != quest_active) continue;
    const quest_descriptor* d = q.desc;
    for (int32_t k = 0; k < 4; ++k) {
      const quest_objective* o = d->objectives[k];
      if (o == nullptr) continue;
      if (o->kind == kind && q.counter[k] < o->target && name_is(o->name, wanted)) advance_objective(i, k, entity);
      // A sequential quest stops at the first slot short of its target, so later steps cannot
      // collect counts early.
      if (d->sequential != 0 && q.counter[k] != o->target) break;
    }
  }
}

bool quest_manager::objective_counts_damage(int32_t kind, const quest_damage* s, bool defeated, bool special) const {
  // A null source reads as having no bit set, so kinds that need a flag do not count it.
  auto bit = [s](int b) { return s != nullptr && (s->flags & (1u << b)) != 0; };
  static constexpr int type_bits[5] = {17, 15, 16, 18, 19};
  if (kind == 7) return true;
  if (kind == 8) return defeated;
  // Kinds 9 to 13 and 15 to 19 share one table: 11 and 17 both look up bit 16, and 17 also needs
  // the victim to be defeated.
  if (kind >= 9 && kind <= 13) return bit(type_bits[kind - 9]);
  if (kind == 14) return special;
  if (kind >= 15 && kind <= 19) return defeated && bit(type_bits[kind - 15]);
  if (kind == 20) return defeated && special;
  if (kind == 26) return defeated && s != nullptr && (s->flags2 & (1u << 4)) != 0;
  return false;
}

void quest_manager::on_damage(const quest_damage* source, entity_base* victim, int32_t, bool defeated, bool special) {
  // The low 32 bits of the address serve as the victim's identity for quests that count an entity
  // once. A null victim gives 0, which advance_objective does not record.
  const uint32_t who = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(victim));
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    if (q.progress != quest_active) continue;
    const quest_descriptor* d = q.desc;
    for (int32_t k = 0; k < 4; ++k) {
      const quest_objective* o = d->objectives[k];
      if (o == nullptr) continue;
      // An objective without a name counts any victim. The target test keeps a finished counter
      // from running past its target.
      if (objective_counts_damage(o->kind, source, defeated, special) &&
          (o->name.empty() || mission_game().victim_matches(victim, o->name.c_str())) &&
          q.counter[k] < o->target)
        advance_objective(i, k, who);
      if (d->sequential != 0 && q.counter[k] != o->target) break;
    }
  }
  if (source == nullptr || victim == nullptr) return;
  // Bit 19 wins when both bits are set, so a victim hears at most one of the two events for a hit.
  const char* told = (source->flags & (1u << 19)) != 0   ? "SWING_KICKED"
                     : (source->flags & (1u << 18)) != 0 ? "HIT_WITH_MOMENTUM"
                                                         : nullptr;
  if (told == nullptr) return;
  victim->raise_event(compute_string_hash(told));
  ++victim_events;
}

void quest_manager::post_completion_sound() {
  sound_post_event(quest_complete_sound);
  ++completion_sounds;
}

void quest_manager::on_game_event(int32_t event) {
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    if (q.progress != quest_active || q.desc == nullptr) continue;
    const int32_t reset = q.desc->reset_event;
    // Event 10 stands for any reset event and reaches each active quest that has one;
    // apply_loaded_state raises it. Another event must equal the quest's own, and a reset event of
    // 0 is left alone by the events raised here.
    if (event == 10 ? reset == 0 : reset != event) continue;
    bool cleared = false;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t kind = objective_kind(q.desc, k);
      // Mission states and repeat counters survive a reset: only the plain counts of the current
      // round are lost.
      if (kind == 0 || kind == 2 || kind == 6) continue;
      if (q.counter[k] > 0) {
        q.counter[k] = 0;
        cleared = true;
      }
    }
    // The entities counted so far are forgotten along with the count, so they can count again on
    // the next try.
    if (cleared && event != 10) drop_counted(i);
  }
  if (event == 3) mission_game().raise_at_hero("MOVE_FINISHED");
}

void quest_manager::on_suit_changed(bool black) {
  // The resets come before the count, so a quest that resets on a suit change still keeps the
  // count this very change earns.
  on_game_event(6);
  on_game_event(black ? 7 : 8);
  on_quest_event(25, "", 0);
}

void quest_manager::on_mission_started(const char* mission_name) {
  const std::string name = upper(mission_name);
  for (quest_record& q : quests) {
    if (q.progress != quest_active) continue;
    for (int32_t k = 0; k < 4; ++k) {
      const quest_objective* o = q.desc->objectives[k];
      if (o == nullptr) continue;
      // Kind 24 takes any mission and kind 2 only the named one. State 2 is accepted as well as 0,
      // so a failed mission that is started again counts as running.
      if (((o->kind == 2 && name_is(o->name, name)) || o->kind == 24) && (q.counter[k] == 0 || q.counter[k] == 2))
        q.counter[k] = 1;
      if (q.desc->sequential != 0 && o->kind != 0 && (o->kind == 2 ? q.counter[k] != 3 : q.counter[k] != o->target))
        break;
    }
  }
}

void quest_manager::on_mission_succeeded(const char* mission_name) {
  const std::string name = upper(mission_name);
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    if (q.progress != quest_active) continue;
    bool changed = false;
    for (int32_t k = 0; k < 4; ++k) {
      const quest_objective* o = q.desc->objectives[k];
      if (o == nullptr) continue;
      // Worked out before the counter is changed. In a sequential quest a success thus finishes
      // one step and ends the walk, without also being credited to the next.
      const bool unfinished = o->kind != 0 && (o->kind == 2 ? q.counter[k] != 3 : q.counter[k] != o->target);
      if ((o->kind == 2 && name_is(o->name, name)) || o->kind == 24) {
        q.counter[k] = 3;
        changed = true;
      }
      if (q.desc->sequential != 0 && unfinished) break;
    }
    if (changed) {
      // The finished step may have opened the next one, whose mission is asked for now.
      start_mission_objectives(i);
      mark_save_changed();
      mission_game().request_autosave();
    }
  }
}

void quest_manager::on_mission_failed(const char* mission_name) {
  const std::string name = upper(mission_name);
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    if (q.progress != quest_active) continue;
    for (int32_t k = 0; k < 4; ++k) {
      const quest_objective* o = q.desc->objectives[k];
      if (o == nullptr) continue;
      // Only a mission marked as started can fail its quest, so a failure reported for one still
      // at 0 or already at 3 changes nothing.
      if (o->kind == 2 && name_is(o->name, name) && q.counter[k] == 1) {
        q.counter[k] = 2;
        q.progress = quest_failed;
        mark_save_changed();
        update_quest_giver_marker(*this, q.desc->giver.c_str());
        const int32_t r = q.desc->restart_quest.empty() ? -1 : find_quest_index(q.desc->restart_quest.c_str());
        if (r >= 0) {
          // Goes back to an earlier quest of the chain: with r = 4 and i = 6, quests 6 and 5 are
          // locked and 4 is offered again.
          for (int32_t back = i; back > r; --back) quests[back].progress = quest_locked;
          make_available(r);
          // make_available has already activated a quest that has no giver. The state test keeps
          // that one from being started twice.
          if (quests[r].progress == quest_available || quests[r].progress == quest_failed) activate_quest(r);
        }
      }
      if (q.desc->sequential != 0 && o->kind != 0 && (o->kind == 2 ? q.counter[k] != 3 : q.counter[k] != o->target))
        break;
    }
  }
}

// ---- the save block ----

uint32_t quest_manager::save_data_size() const {
  if (list_loaded == 0) return static_cast<uint32_t>(saved_quest_data.size());
  // Ten quests, three givers and no collectibles make 400 + 24 + 2500 = 2924 bytes. The
  // collectible part is at least 2500 bytes and otherwise rounded up to a multiple of four.
  const uint32_t c = round4(static_cast<uint32_t>(collected.size()));
  return static_cast<uint32_t>(quests.size()) * 40u + static_cast<uint32_t>(giver_states.size()) * 8u +
         (c > 2500u ? c : 2500u);
}

void quest_manager::write_save_data(uint8_t* out) const {
  if (list_loaded == 0) {
    if (!saved_quest_data.empty()) std::memcpy(out, saved_quest_data.data(), saved_quest_data.size());
    return;
  }
  // Clears the whole block first, so the unused tail of the collectible part is written as zeros.
  // The buffer must hold save_data_size() bytes.
  std::memset(out, 0, save_data_size());
  uint8_t* at = out;
  for (const quest_record& q : quests) {
    ::quest_progress p{};
    std::memcpy(p.counter, q.counter, sizeof p.counter);
    std::memcpy(p.reserved, q.reserved, sizeof p.reserved);
    p.state = static_cast<int32_t>(q.progress);
    p.timer = q.timer;
    std::memcpy(at, &p, sizeof p);
    at += sizeof p;
  }
  if (!giver_states.empty()) std::memcpy(at, giver_states.data(), giver_states.size() * sizeof(quest_giver_state));
  at += giver_states.size() * sizeof(quest_giver_state);
  if (!collected.empty()) std::memcpy(at, collected.data(), collected.size());
}

void quest_manager::read_save_data(const uint8_t* in, uint32_t size) {
  // Without a list the block cannot be laid out, so the bytes are kept for init_with_list to
  // apply, or for write_save_data to hand back.
  if (list_loaded == 0) {
    saved_quest_data.assign(in, in + size);
    return;
  }
  // The offsets depend on the number of quests and givers, so a block of another size is refused
  // as a whole before anything is changed.
  if (size != save_data_size()) {
    debug_printf("quest manager: the saved quest block holds %u bytes, %u expected; the quests start afresh\n",
                 size, save_data_size());
    return;
  }
  // Must read in the order write_save_data writes: quests, giver states, collected bytes.
  const uint8_t* at = in;
  for (quest_record& q : quests) {
    ::quest_progress p;
    std::memcpy(&p, at, sizeof p);
    at += sizeof p;
    std::memcpy(q.counter, p.counter, sizeof p.counter);
    std::memcpy(q.reserved, p.reserved, sizeof p.reserved);
    q.progress = static_cast<uint32_t>(p.state);
    q.timer = p.timer;
  }
  if (!giver_states.empty()) std::memcpy(giver_states.data(), at, giver_states.size() * sizeof(quest_giver_state));
  at += giver_states.size() * sizeof(quest_giver_state);
  if (!collected.empty()) std::memcpy(collected.data(), at, collected.size());
  apply_loaded_state();
}

void quest_manager::apply_loaded_state() {
  // Drops the partial counts of active quests that have a reset event, so they start that round
  // again after a load.
  on_game_event(10);
  const int32_t count = static_cast<int32_t>(quests.size());
  for (int32_t i = 0; i < count; ++i) {
    quest_record& q = quests[i];
    // Only the low byte carries the state: 0x104 is read as 4. A result that is not a single state
    // bit puts the quest back to locked.
    q.progress &= 0xFFu;
    if (!is_state_bit(q.progress)) {
      debug_printf("quest manager: quest %s was saved in state %u; it is unavailable again\n", q.name.c_str(),
                   q.progress);
      q.progress = quest_locked;
    }
    if (q.desc == nullptr) continue;
    // Relies on the numeric order of the states: active and those above it get their texts
    // localised here, before any line is shown.
    if (q.progress >= quest_active) localize_texts(i);
    if (q.progress == quest_active) {
      // A mission that was under way when the game was saved goes back to not started, because
      // start_mission_objectives asks only for those at 0.
      for (int32_t k = 0; k < 4; ++k)
        if (objective_kind(q.desc, k) == 2 && (q.counter[k] == 0 || q.counter[k] == 1)) q.counter[k] = 0;
      start_mission_objectives(i);
      // The save block does not hold the spawn selection, so the tables of active quests are added
      // again, as activate_quest does.
      if (g_spawn_table_manager != nullptr)
        for (uint32_t s = 0; s < q.desc->spawn_tables.count; ++s)
          g_spawn_table_manager->selection.add_quest_item(q.desc->spawn_tables.data[s]->c_str());
      show_objective_lines(i);
    } else if (q.progress == quest_awaiting_turn_in) {
      show_objective_lines(i);
    } else if (q.progress == quest_completed && i + 1 < count && quests[i + 1].progress != quest_completed) {
      // The last quest of the table has no next one and sets nothing.
      for (const narration_variable& v : narration_variables)
        if (q.name == v.quest) mission_game().set_game_variable(v.variable, 1.0f);
    }
  }
  // Done after the loop, when the state of every quest has been settled.
  rebuild_quest_giver_markers(*this);
  // The total is counted from the bytes and not stored, so it cannot disagree with them.
  collected_count = 0;
  for (uint8_t b : collected)
    if (b != 0) ++collected_count;
  if (g_upgrade_manager != nullptr) g_upgrade_manager->set_collected_count(collected_count);
  pending_missions.clear();
}

// ---- collectibles ----

void quest_manager::on_collectible_collected() {
  // Moves only the total and passes it to the upgrades. The collectible's own byte in collected is
  // not set here.
  ++collected_count;
  if (g_upgrade_manager != nullptr) g_upgrade_manager->set_collected_count(collected_count);
}

void quest_manager::set_collectible_positions(const std::vector<vector3d>& positions) {
  size_t count = positions.size();
  if (count > max_collectibles) {
    debug_printf("quest_manager: %u collectibles listed, only the first %u are kept\n",
                 static_cast<unsigned>(count), max_collectibles);
    count = max_collectibles;
  }
  collectible_positions.assign(positions.begin(), positions.begin() + count);
  // Also wipes what was collected, so this has to run before saved bytes are applied.
  collected.assign(count, 0);
  total_collectibles = static_cast<int32_t>(count);
}

// The whole take (sound, tiers, texts, achievements) is the collectibles'.
void quest_manager::take_collectible(uint32_t index, uint8_t value) { ::take_collectible(*this, index, value); }
