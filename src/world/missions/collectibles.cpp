/*
 * Carries out the pick-up of a collectible, matches entities to combat names and reward records,
 * and keeps a fixed registry of combat moves. A pick-up changes the quest manager's store first
 * and then passes the new count to the tier texts, the upgrade manager, the zoom map and the
 * achievement tracker. The identity and reward lookups read an entity's script data and write
 * nothing but the caller's outputs. The registry links a static array into a list between its init
 * and its shutdown, and the listing functions turn tallies of registry indices into debug text.
 */
#include "world/missions/collectibles.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "audio/game_sound.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/script_data_interface.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// Every collectible line on the message box shows for 5 s at tag 0, line 0,
// with no timing of its own; the tier line is the bright one.
constexpr float message_time = 5.0f;
// The two colours differ in their top byte alone, 0xFF against 0x7F.
constexpr uint32_t bright_colour = 0xFFB4B4B4;
constexpr uint32_t dim_colour = 0x7FB4B4B4;

// The texts are named global texts, by their place in the table.
const char* global_text(uint32_t index) {
  // A missing table and a missing entry both end as an empty text, so callers can pass the result
  // on without a null test.
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr ? table->get_string_by_index(static_cast<int32_t>(index)) : nullptr;
  return text != nullptr ? text : "";
}

void show(const char* text, uint32_t colour) {
  mission_ui().message_box_add(text, message_time, 0, 0, 0.0f, 0.0f, colour);
}

}  // namespace

// ---- taking a collectible ----

mString format_whole_numbers(const char* format, const int32_t* numbers, size_t count) {
  // Walks the format by hand instead of giving it to printf, since the text comes from a table and
  // may ask for more than there is. With "%d of %d" and the single number 5 the result is "5 of
  // %d", and the refusal is reported once at the end.
  mString out;
  if (format == nullptr) return out;
  size_t next = 0;
  bool refused = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Reading one character ahead stays inside the text: after a percent sign at the very end,
    // this is the terminator, which matches no conversion.
    const char c = p[1];
    if (c == '%') {
      out += '%';
      ++p;
    } else if ((c == 'd' || c == 'i') && next < count) {
      // Each number goes through a fixed "%d" of its own, and the extra step of p skips the letter
      // just used.
      out += mString(0, "%d", numbers[next++]);
      ++p;
    } else {
      // Copied as text: the percent sign now, what follows on the next turn.
      out += '%';
      refused = true;
    }
  }
  if (refused)
    debug_printf("collectibles: the text \"%s\" has conversions other than %u whole numbers; kept as text\n", format,
                 static_cast<unsigned>(count));
  return out;
}

void take_collectible(quest_manager& quests, uint32_t index, uint8_t value) {
  // Both bounds are tested because the count and the byte array are separate members of the quest
  // manager, and the index is used on the array.
  if (index >= quests.collectible_count() || index >= quests.collected.size()) {
    debug_printf("collectibles: collectible %u taken, the list holds %u\n", index, quests.collectible_count());
    return;
  }
  // Leaving before the count rises keeps a second take of the same collectible from counting
  // twice.
  if (quests.collected[index] != 0) return;
  ++quests.collected_count;
  quests.collected[index] = value;
  const int32_t count = quests.collected_count;

  sound_post_event("ui_collect_quell");

  const upgrade_manager* tiers = g_upgrade_manager;
  // The tiers before and after this one pick-up are compared, so the tier line shows at the
  // pick-up that crosses a threshold. Without an upgrade manager all three levels are 0: no tier
  // line appears, and the all-tiers text is chosen below.
  const int32_t before = tiers != nullptr ? tiers->level_for_count(count - 1) : 0;
  const int32_t now = tiers != nullptr ? tiers->level_for_count(count) : 0;
  // The highest tier this store can reach, taken from its full size, not the highest one the
  // upgrade manager may define.
  const int32_t top = tiers != nullptr ? tiers->level_for_count(static_cast<int32_t>(quests.collectible_count())) : 0;

  if (before != now) {
    show(global_text(collectible_tier_text), bright_colour);
    if (now == 1) show(global_text(collectible_first_tier_text), dim_colour);
    if (entity* hero = game_hero_entity(); hero != nullptr)
      hero->add_ise_effect_on(string_hash("ise_hero_level_up"), string_hash());
  }

  if (now == top) {
    const int32_t numbers[1] = {count};
    show(format_whole_numbers(global_text(collectible_all_tiers_text), numbers, 1).c_str(), dim_colour);
  } else {
    // If the next tier began at 50 and 30 were collected in tier 1, missing would be 20 and the
    // text would get 30, 20 and 2. This branch runs with a manager present, since without one now
    // equals top.
    const int32_t missing = (tiers != nullptr ? tiers->get_level_threshold(now + 1) : 0) - count;
    const int32_t numbers[3] = {count, missing, now + 1};
    show(format_whole_numbers(global_text(collectible_progress_text), numbers, 3).c_str(), dim_colour);
  }

  if (g_upgrade_manager != nullptr) g_upgrade_manager->set_collected_count(count);
  mission_ui().zoom_map_refresh_collectibles();

  // The hundredth is tested first: in a city of 200 it is also the half,
  // and it earns the hundred's achievement only.
  uint32_t achievement = 0;
  if (count == 100)
    achievement = collectible_hundred_achievement;
  else if (count == static_cast<int32_t>(quests.collectible_count()) / 2)
    achievement = collectible_half_achievement;
  else if (count == 2000)
    achievement = collectible_two_thousand_achievement;
  // get creates the tracker when there is none, but award marks a number only once the known ones
  // are registered; its answer is not used here.
  if (achievement != 0) achievement_tracker::get()->award(achievement);
}

// ---- combat identities ----

namespace {

// Gives an empty text for null data or a null result, so the strcmp calls below get a valid
// string.
const char* script_text(const script_data_interface* data, const char* key) {
  if (data == nullptr) return "";
  const char* text = data->values.get_string(compute_string_hash(key), "", nullptr);
  return text != nullptr ? text : "";
}

}  // namespace

bool matches_combat_identity(const entity_base* e, const char* name) {
  if (e == nullptr || name == nullptr) return false;
  // The name hash is compared for any entity, actor or not. Script data is looked at after that,
  // and for actors alone.
  if (e->id == compute_string_hash(name)) return true;
  if (!e->is_actor()) return false;
  const script_data_interface* data = entity_script_data(e);
  return data != nullptr && std::strcmp(script_text(data, "Combat_ID"), name) == 0;
}

bool get_combat_rewards(const quest_combat_reward_record* const* records, uint32_t count, int32_t act,
                        const entity_base* e, uint32_t* value_a, uint32_t* value_b) {
  if (e == nullptr || records == nullptr) return false;
  const script_data_interface* data = entity_script_data(e);
  if (data == nullptr) return false;
  const char* variant = script_text(data, "Variant_ID");
  const char* combat = script_text(data, "Combat_ID");
  // The column picks one word out of each group of three: act 2 gives words[2] for value_a and
  // words[5] for value_b.
  const size_t column = act == 1 ? 1 : act == 2 ? 2 : 0;
  // Each record is tested against both identities before the next one is looked at, so the order
  // of the records decides. A record with the entity's Combat_ID wins over a later one with its
  // Variant_ID.
  for (uint32_t i = 0; i < count; ++i) {
    const quest_combat_reward_record* r = records[i];
    if (r == nullptr) continue;
    const char* identity = r->name.c_str() != nullptr ? r->name.c_str() : "";
    if (std::strcmp(identity, variant) != 0 && std::strcmp(identity, combat) != 0) continue;
    // value_a is the first three words, value_b the next three.
    if (value_a != nullptr) *value_a = r->words[column];
    if (value_b != nullptr) *value_b = r->words[3 + column];
    return true;
  }
  return false;
}

bool get_combat_rewards(const quest_list* list, const entity_base* e, uint32_t* value_a, uint32_t* value_b) {
  if (list == nullptr) return false;
  const int32_t act = g_mission_manager != nullptr ? g_mission_manager->get_current_act() : 0;
  return get_combat_rewards(list->combat_rewards.data, list->combat_rewards.count, act, e, value_a, value_b);
}

// ---- the combat move registry ----

namespace {

// The constant part of a move. Its place in the table is also its index in the list and the index
// tallies use.
struct combat_move_row {
  const char* name;
  uint32_t points;
  float factor;
  uint32_t category;
};

// Category 1 the grapple and smash moves, 2 the web moves, 4 the defensive
// ones; the traversal feats score nothing here.
constexpr combat_move_row combat_move_table[combat_move_count] = {
    {"Grapple Punch", 20, 1.0f, 1},
    {"Grapple Slam", 20, 1.0f, 1},
    {"Web Ball", 20, 1.0f, 2},
    {"Web Yank", 20, 1.0f, 2},
    {"Web Yank Collide", 20, 1.0f, 2},
    {"Web Rodeo", 20, 1.0f, 2},
    {"Boom", 20, 1.0f, 1},
    {"Exploding Smash", 20, 1.0f, 1},
    {"Flying Object", 20, 1.0f, 1},
    {"Zip Line Smackdown", 20, 1.0f, 1},
    {"Counter", 40, 1.0f, 4},
    {"Dodge", 40, 1.0f, 4},
    {"Big Air", 0, 0.0f, 0},
    {"Loop", 0, 0.0f, 0},
    {"Orbit", 0, 0.0f, 0},
    {"Wall Sprint", 0, 0.0f, 0},
    {"Alternating Wall Run", 0, 0.0f, 0},
    {"Big Launch", 0, 0.0f, 0},
    {"Clean Swings", 0, 0.0f, 0},
    {"Big Gap", 0, 0.0f, 0},
    {"Soft Landing", 0, 0.0f, 0},
    {"Swinging Wall Run", 0, 0.0f, 0},
    {"Double Jump Flip", 0, 0.0f, 0},
    {"Super Speed", 0, 0.0f, 0},
    {"Near Miss", 0, 0.0f, 0},
    {"Gain Altitude", 0, 0.0f, 0},
};

// The list nodes themselves live in this array, so linking allocates nothing and an entry's offset
// in it is its table row.
combat_move_entry g_combat_moves[combat_move_count];
combat_move_list g_combat_move_list{nullptr, nullptr, 0};
std::vector<combat_move_tally*>* g_combat_move_tallies = nullptr;
bool g_combat_move_registry_built = false;

// Appends at the tail and keeps head, tail and count in step. In an empty list the entry becomes
// both head and tail. It overwrites the entry's links, so the entry must not be in a list already.
void link_last(combat_move_list& list, combat_move_entry& e) {
  e.next = nullptr;
  e.previous = list.tail;
  e.owner = &list;
  if (list.tail != nullptr)
    list.tail->next = &e;
  else
    list.head = &e;
  list.tail = &e;
  ++list.count;
}

}  // namespace

bool g_combat_move_listing = false;

void combat_move_registry_init() {
  if (g_combat_move_registry_built) return;
  g_combat_move_registry_built = true;
  for (uint32_t i = 0; i < combat_move_count; ++i) {
    const combat_move_row& row = combat_move_table[i];
    // The three nulls are next, previous and owner; link_last fills them in the second loop, once
    // the list has been emptied.
    g_combat_moves[i] = {compute_string_hash(row.name), row.points, row.factor, row.category, nullptr, nullptr,
                         nullptr};
  }
  // On a failed allocation the pointer stays null and the registry is built all the same; the
  // listing step tests for that.
  g_combat_move_tallies = new (std::nothrow) std::vector<combat_move_tally*>();
  g_combat_move_list = {nullptr, nullptr, 0};
  for (combat_move_entry& e : g_combat_moves) link_last(g_combat_move_list, e);
  g_combat_move_listing = false;
}

// Deletes the vector but not the tallies its pointers lead to. Clearing the built flag is what
// lets a later init run in full.
void combat_move_registry_shutdown() {
  delete g_combat_move_tallies;
  g_combat_move_tallies = nullptr;
  for (combat_move_entry& e : g_combat_moves) e.next = e.previous = nullptr, e.owner = nullptr;
  g_combat_move_list = {nullptr, nullptr, 0};
  g_combat_move_registry_built = false;
}

const combat_move_list& combat_move_registry() { return g_combat_move_list; }

// The walk ends at the index or at the end of the list, so 26 gives null, and after the shutdown
// any index does.
const combat_move_entry* combat_move_at(uint32_t index) {
  const combat_move_entry* e = g_combat_move_list.head;
  for (uint32_t i = 0; e != nullptr && i < index; ++i) e = e->next;
  return e;
}

// Reads the constant table and not the list, so the names are there before init and after shutdown
// too.
const char* combat_move_name(uint32_t index) {
  return index < combat_move_count ? combat_move_table[index].name : nullptr;
}

std::vector<combat_move_tally*>* combat_move_tallies() { return g_combat_move_tallies; }

void combat_move_tally_listing(const combat_move_tally& tally, char* out) {
  if (out == nullptr) return;
  // Terminates the text up front, so a tally without moves gives an empty string.
  out[0] = '\0';
  size_t used = 0;
  for (const auto& [index, amount] : tally.moves) {
    const combat_move_entry* e = combat_move_at(index);
    // The entry's offset in the array is its table row, which leads back to the display name, as
    // the entry itself keeps just the hash.
    const char* name = e != nullptr ? combat_move_name(static_cast<uint32_t>(e - g_combat_moves)) : "?";
    // A tally is anyone's numbers: one that is not a number, or past an
    // int, shows as 0 or the nearest int rather than an undefined cast.
    const int whole = !(amount == amount) ? 0
                      : amount >= 2147483647.0f ? 2147483647
                      : amount <= -2147483648.0f ? (-2147483647 - 1)
                                                 : static_cast<int>(amount);
    // Large enough for the longest entry: a name of 20 characters, 11 for the lowest int and 4 for
    // the spaces and brackets make 35.
    char entry[96];
    // The pair (10, 2.9) becomes "Counter (2) ", 12 characters. An entry that would bring the text
    // to 512 is dropped, because the terminator needs the last byte.
    const int n = std::snprintf(entry, sizeof entry, "%s (%d) ", name, whole);
    // Each entry goes after the text so far, never over it, and only whole.
    if (n <= 0 || used + static_cast<size_t>(n) >= combat_move_listing_size) break;
    // The extra byte is the terminator, so the text is complete after each entry; the next entry
    // starts on top of it.
    std::memcpy(out + used, entry, static_cast<size_t>(n) + 1);
    used += static_cast<size_t>(n);
  }
}

void combat_move_tallies_list() {
  if (!g_combat_move_listing || g_combat_move_tallies == nullptr) return;
  // One buffer serves all tallies, as each listing starts by emptying it and is printed before the
  // next.
  char text[combat_move_listing_size];
  for (const combat_move_tally* tally : *g_combat_move_tallies) {
    if (tally == nullptr) continue;
    combat_move_tally_listing(*tally, text);
    debug_printf("%s\n", text);
  }
}
