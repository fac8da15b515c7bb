#pragma once
// The collectibles' pick-up with its tier rewards, texts and achievements;
// the combat identity test that quest objectives recognise a victim by; the
// combat reward records read by identity and act; and the static registry of
// named combat moves built at start-up.
//
// The collectible store itself (positions, one byte per collectible, the
// collected count) is the quest manager's; these work on it through its
// members.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/mstring.h"
#include "world/missions/mission_hud.h"

class entity_base;
class quest_manager;
struct quest_combat_reward_record;
struct quest_list;

// What the pick-up asks of the user interface goes through the missions'
// HUD services (world/missions/mission_hud.h).

// ---- taking a collectible ----
inline constexpr uint32_t collectible_tier_text = 3037;        // a tier was reached
inline constexpr uint32_t collectible_first_tier_text = 3276;  // ... and it was the first
inline constexpr uint32_t collectible_progress_text = 2656;    // count, still missing, next tier
inline constexpr uint32_t collectible_all_tiers_text = 2657;   // count, every tier reached
inline constexpr uint32_t collectible_hundred_achievement = 76;
inline constexpr uint32_t collectible_half_achievement = 75;
inline constexpr uint32_t collectible_two_thousand_achievement = 74;

// Takes collectible `index` of the store with `value`: the count rises and
// the byte keeps the value (a value of 0 counts and leaves the byte 0, so
// the collectible stays takeable). Then the pick-up sound, the tier and
// progress texts, the level-up effect on the hero at a new tier, the
// upgrade store's new count, the zoom map's refresh and the achievements. A
// collectible already taken is ignored; an index outside the store is
// reported and ignored. The quest manager's own take hands its calls here.
void take_collectible(quest_manager& quests, uint32_t index, uint8_t value);

// The text of `format` with its "%d"/"%i" conversions taking the numbers in
// order. Only as many conversions as numbers are made and "%%" gives one
// percent sign; anything else (another letter, a flag or a width, a
// conversion past the numbers, a lone percent sign) is copied as it stands
// and reported, so a text table can never make the format read a number it
// was not given.
mString format_whole_numbers(const char* format, const int32_t* numbers, size_t count);

// ---- combat identities ----

// The entity is the objective's victim: its name hashes as `name` does, or
// it is an actor whose script data "Combat_ID" is exactly `name`.
bool matches_combat_identity(const entity_base* e, const char* name);

// The values of the first record whose identity is the entity's script data
// "Variant_ID", or else its "Combat_ID": the act's column (act 1 the second,
// act 2 the third, any other act the first). Each output is written only
// when not null; with no match, no entity or no script data nothing is
// written and the answer is false.
bool get_combat_rewards(const quest_combat_reward_record* const* records, uint32_t count, int32_t act,
                        const entity_base* e, uint32_t* value_a, uint32_t* value_b);
// The same over the quest list's records at the mission manager's act (act
// 0 without a manager); false without a list.
bool get_combat_rewards(const quest_list* list, const entity_base* e, uint32_t* value_a, uint32_t* value_b);

// ---- the combat move registry ----

struct combat_move_list;
struct combat_move_entry {
  uint32_t name_hash;
  uint32_t points;
  float factor;
  uint32_t category;
  combat_move_entry* next;
  combat_move_entry* previous;
  combat_move_list* owner;
};
static_assert(sizeof(combat_move_entry) == 28);

struct combat_move_list {
  combat_move_entry* head;
  combat_move_entry* tail;
  uint32_t count;
};

// What a producer of moves gathered: (registry index, amount) pairs.
struct combat_move_tally {
  std::vector<std::pair<uint32_t, float>> moves;
};

inline constexpr uint32_t combat_move_count = 26;

// Once per start-up: the 26 entries filled in table order and linked into
// the global list, an empty tally vector, the listing switch off. A second
// call before the shut-down does nothing.
void combat_move_registry_init();
// The tally vector freed and every entry unlinked (count 0); a later
// start-up builds the registry again.
void combat_move_registry_shutdown();

const combat_move_list& combat_move_registry();
// The entry at that place in the list (walked from the head), null past it.
const combat_move_entry* combat_move_at(uint32_t index);
// The display name of a table entry, null past the table.
const char* combat_move_name(uint32_t index);

// The tallies; null outside start-up and shut-down.
std::vector<combat_move_tally*>* combat_move_tallies();
// The development switch that lists the tallies each world frame.
extern bool g_combat_move_listing;

inline constexpr size_t combat_move_listing_size = 512;
// One tally as "name (amount) " per pair into out (combat_move_listing_size
// bytes, always terminated). An entry that does not fit whole ends the text;
// an index past the registry is shown as "?".
void combat_move_tally_listing(const combat_move_tally& tally, char* out);
// The world frame's listing step: while the switch is on, each tally's text
// to the debug reporter.
void combat_move_tallies_list();
