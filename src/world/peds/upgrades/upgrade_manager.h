#pragma once
// The upgrade store: every upgrade of the loaded "global_upgrades" resource
// and its purchase state, the two suits' purchase tracks, the availability
// update that unlocks upgrades along their prerequisites (and buys them in
// the auto-upgrade mode), purchases, temporary purchases for a mission, the
// save block of the states and the collectible level table. Created by the
// app and reached through a process-wide pointer; changed on the main frame
// only.
//
// Every operation that takes an index answers its fixed default for an index
// outside its list or a null entry and changes nothing.
//
// One thing, one name: the loading side of the store calls some members by
// other names. Upgrade points are the orbs (the hero's rpg interface pool, an
// f32); points seen = last_orbs; the flag "re-evaluation due" = dirty, "level
// is rovuvura" = check_quests, "a paid purchase in points mode" =
// auto_purchased, "points mode" = auto_upgrade; next red / next black =
// red_cursor / black_cursor; red / black order = red_track / black_track;
// tier rewards = level_rewards; tier thresholds = level_thresholds; collected
// count = last_collected; tiers reached = collectible_level; prerequisite_met
// = is_quest_requirement_met; can_purchase = is_purchasable;
// watch_upgrade_points = frame; get_upgrade_state = get_state.

#include <cstdint>
#include <vector>

#include "world/missions/mission_manager_hooks.h"
#include "core/strings/mstring.h"

struct rpg_upgrade;
struct rpg_upgrades;
class rpg_interface;

// One line for the HUD's message box.
struct upgrade_hud_message {
  uint32_t text_id;
  float display_time;
  uint32_t tag;
  uint32_t line;
  float timing[2];
  uint32_t colour;  // 0xRRGGBBAA
};

// What the store asks of the game above it is mission_game's
// (world/missions/mission_manager_hooks.h).

class upgrade_manager {
 public:
  enum : int32_t { state_locked = 0, state_available = 1, state_temporarily_purchased = 2, state_purchased = 3 };
  enum : int32_t { kind_red = 0, kind_black = 1, kind_either = 2, kind_level_reward = 3 };
  static constexpr uint32_t all_purchased_achievement = 71;

  upgrade_manager();
  ~upgrade_manager();
  upgrade_manager(const upgrade_manager&) = delete;
  upgrade_manager& operator=(const upgrade_manager&) = delete;

  // ---- loading ----
  // Looks "global_upgrades" up in the current resource context; absent:
  // nothing. Otherwise load_from with it.
  void load_global_upgrades(const char* level_name);
  // The store built from a loaded resource: lists, free upgrades, tracks,
  // the quest check (level "rovuvura", without regard to case) and the
  // thresholds. A store built before is cleared first.
  void load_from(rpg_upgrades* resource, const char* level_name);
  // Every upgrade whose cost is exactly 0 and that needs no quest becomes
  // purchased; then the all-purchased check.
  void reset_free_upgrades();
  // Red track: kind 0 and 2; black track: kind 1 and 2; each stable-sorted
  // by ascending track_order.
  void build_suit_orders();
  // Records into the lists by kind, each record's list_index set, one saved
  // state per upgrade.
  void build_lists(rpg_upgrades* resource);
  // Forgets the records (they belong to the resource) and every list.
  void clear();

  // ---- the once-per-frame availability drive ----
  // While a hero with an rpg interface exists and the orbs changed, or an
  // update is due, or the last one auto-purchased: every upgrade's
  // availability in index order, then the cursors.
  // A pass that bought something in the auto-upgrade mode tells the HUD's
  // message box once (text 3272), until the orbs change by other means.
  void frame(float dt);
  static constexpr uint32_t points_message_text = 3272;

  // ---- lookups ----
  int32_t get_upgrade_count() const { return static_cast<int32_t>(upgrades.size()); }
  int32_t get_upgrade_id(uint32_t name_hash) const;  // -1
  bool upgrade_exists(int32_t index) const;          // false
  // Copies of the texts (empty). TODO(world): the display texts are
  // localised before they are copied, but how and when (which table, at load
  // or at the copy) is not known; they are copied as loaded.
  mString get_display_text_1(int32_t index) const;
  mString get_display_text_2(int32_t index) const;
  mString get_display_text_3(int32_t index) const;
  mString get_red_text(int32_t index) const;
  mString get_black_text(int32_t index) const;
  float get_cost(int32_t index) const;                // -1.0
  int32_t get_node_slot(int32_t index) const;         // 0
  int32_t get_kind(int32_t index) const;              // 2
  int32_t get_prerequisite_count(int32_t index) const;  // -1
  // The upgrade its i-th prerequisite names (null).
  const rpg_upgrade* get_prerequisite(int32_t index, int32_t i) const;
  // The level of the hero's rpg stat for the upgrade's kind (-1; -1 without
  // the stat).
  int32_t get_kind_stat_number(int32_t index) const;
  bool can_afford(int32_t index) const;  // cost > 0, available, orbs >= cost
  bool is_bought(int32_t index) const;   // cost > 0, purchased
  bool is_locked(int32_t index) const;
  bool is_available(int32_t index) const;
  bool is_upgrade_purchased(int32_t index) const;  // states 2 and 3
  bool is_new(int32_t index) const;
  void clear_new(int32_t index);
  bool get_tree_flag(int32_t index) const;
  int32_t get_tree_link(int32_t index) const;  // -1
  int32_t get_state(int32_t index) const;      // 0
  int32_t get_reward_level(int32_t reward_index) const;  // -1
  mString get_reward_text_1(int32_t reward_index) const;
  mString get_reward_text_3(int32_t reward_index) const;
  // The track's entry at its cursor, null past the end.
  const rpg_upgrade* next_in_track(bool red) const;

  // ---- the collectible levels ----
  // Threshold of a level from 1 to the threshold count; 0 otherwise.
  int32_t get_level_threshold(int32_t level) const;
  // The leading thresholds that are <= count.
  int32_t level_for_count(int32_t count) const;
  // The level of the quest manager's collected count (0 without one).
  int32_t get_collectible_level() const;
  // Level / (threshold count - 1) in [0, 1]; 0 with fewer than two
  // thresholds and for a result that is not a number.
  float get_collectible_level_fraction() const;
  // The hero's share of the levels as the hero's abilities scale by it.
  float get_progression_fraction() const { return get_collectible_level_fraction(); }
  // threshold(level) / the total collectible count, as above.
  float get_threshold_fraction(int32_t level) const;
  // The thresholds reached by the quest manager's collected count, kept in
  // collectible_level.
  int32_t count_tiers_reached();
  // The tiers the hero has reached (kept by count_tiers_reached) and the
  // number of tiers: the HUD meters' art stage is 5 x level / count.
  int32_t get_level() const { return collectible_level; }
  int32_t get_level_count() const { return static_cast<int32_t>(level_thresholds.size()); }
  // The upgrade's place in its track's display (its track order); -1 for an
  // index outside the list.
  int32_t get_display_order(int32_t index) const;

  // ---- state changes ----
  // The state bookkeeping: is_new and previous_state follow the change from
  // previous_state to s.
  void set_state(rpg_upgrade* record, int32_t s);
  // Keeps the state it overwrites in saved_states; false for a bad index.
  bool set_state_saving(int32_t index, int32_t s);
  // State 2 from any state but 3.
  void temporarily_purchase(int32_t index);
  // Every state 2 back to its previous state (the mission's end).
  void revert_temporary_purchases();
  // Unless forced, only an affordable or purchasable upgrade: purchased, its
  // cost taken from the orbs, an update due.
  void purchase(int32_t index, bool force);
  // Scripts' purchase: any state but 3, refused when a prerequisite is
  // purchased; blind to cost and mode. Without skip_quest_check the quest
  // must be met too.
  void try_to_purchase(int32_t index, bool skip_quest_check);
  // Unlocks, locks or buys one upgrade after its prerequisites. Within one
  // pass each upgrade is worked out once; a prerequisite still being worked
  // out (a cycle in the data) counts as locked.
  void update_availability(int32_t index);
  // Auto-upgrade mode only: each cursor past the purchased and locked
  // entries of its track.
  void advance_cursors();
  // Switches the auto-upgrade mode (the skills page's toggle): an update is
  // due and, with the mode on, the cursors are counted again.
  void set_auto_upgrade(uint8_t on);
  // Achievement 71 once every upgrade is purchased.
  void check_all_purchased();
  // Every level reward of that level or below is purchased.
  void grant_level_rewards(int32_t level);
  // A new collected count: the rewards of every threshold crossed upward.
  void set_collected_count(int32_t count);
  bool is_quest_requirement_met(int32_t index) const;
  bool is_purchasable(int32_t index) const;

  // ---- refunds (the skills page) ----
  // Appends, in list order, every other upgrade whose prerequisites name
  // the index.
  void find_dependents(int32_t index, std::vector<int32_t>& out) const;
  // Only a purchased upgrade (state 3) goes back to available: its cost
  // returns to the orbs and an update is due. With cascade, every
  // purchased upgrade that requires it goes too, depth first in list order.
  void refund_upgrade(int32_t index, bool cascade);

  // ---- the save block: count + 1 words ----
  // out[i] = state i, out[count] = 3 in the auto-upgrade mode, else 0;
  // answers the count. out holds count + 1 words.
  int32_t save_states(int32_t* out) const;
  // Takes the words there are (word_count of them): a missing state keeps
  // the upgrade's state, a missing mode word the mode (reported); a state
  // outside 0 to 3 becomes 0.
  void load_states(const int32_t* in, uint32_t word_count);
  uint32_t progression_save_size() const { return (static_cast<uint32_t>(upgrades.size()) + 1) * 4; }
  void write_progression(uint8_t* out) const;
  void read_progression(const uint8_t* in, uint32_t size);

  // ---- members ----
  std::vector<rpg_upgrade*> upgrades;       // every record of kind other than 3, in load order
  std::vector<rpg_upgrade*> level_rewards;  // the records of kind 3, in load order
  std::vector<rpg_upgrade*> red_track;
  std::vector<rpg_upgrade*> black_track;
  float last_orbs = 0.0f;
  std::vector<int32_t> saved_states;  // one per upgrade, 0 at first
  bool lists_built = false;
  bool dirty = false;
  bool check_quests = true;
  bool auto_purchased = false;
  bool auto_upgrade = false;
  // The frame's busy byte: every frame that finds a hero leaves it clear,
  // whether it re-evaluated or not; a frame without a hero leaves it alone.
  bool frame_busy = false;
  // Set when a fill of the lists left the store without upgrades (tier
  // rewards alone do not count); a later fill does not clear it.
  bool store_empty = false;
  uint32_t red_cursor = 0;
  uint32_t black_cursor = 0;
  std::vector<int32_t> level_thresholds;
  int32_t last_collected = 0;
  int32_t collectible_level = 0;
  // The auto-upgrade message went to the HUD in the current run of buying
  // passes.
  bool points_message_shown = false;
  // The resource the records lie in; null before a load.
  const rpg_upgrades* source = nullptr;

 private:
  rpg_upgrade* entry(int32_t index) const;
  rpg_upgrade* reward(int32_t index) const;
  void mark_purchased(rpg_upgrade* r);
  void lock(rpg_upgrade* r);
  void take_orbs(float cost);
  void update_one(int32_t index);

  // The availability pass: pass_stamp numbers the pass, visit_stamp marks the
  // upgrades worked out in it and in_progress those on the way down.
  uint32_t pass_stamp = 0;
  uint32_t pass_depth = 0;
  std::vector<uint32_t> visit_stamp;
  std::vector<uint8_t> in_progress;
  rpg_interface* pass_rpg = nullptr;  // the hero's, for the pass under way
  bool cycle_reported = false;
  std::vector<uint32_t> name_hashes;  // string_hash of each upgrade's name, by index
};

extern upgrade_manager* g_upgrade_manager;
