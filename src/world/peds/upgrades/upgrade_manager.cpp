/*
 * Keeps the purchase state of a loaded resource's upgrades and decides which are locked, open or
 * bought. load_from sorts the records into lists and tracks of pointers; the states are written
 * into the records themselves, so the resource must outlive the store's use of it. Purchases,
 * refunds and loaded saves raise dirty, and frame answers that, or a change in the orbs, with one
 * pass in which update_one settles prerequisites before the upgrades that need them. In the
 * auto-upgrade mode the pass also buys, led by two track cursors that move after it, so a chain of
 * purchases spreads over several frames.
 */
#include "world/peds/upgrades/upgrade_manager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "interfaces/rpg_interface.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/rpg_upgrades.h"

upgrade_manager* g_upgrade_manager = nullptr;

namespace {


// A loan counts as owned here, so update_one leaves a temporarily purchased upgrade alone until
// revert_temporary_purchases puts it back.
bool is_purchased_state(int32_t s) {
  return s == upgrade_manager::state_temporarily_purchased || s == upgrade_manager::state_purchased;
}

float hero_orbs(const rpg_interface* rpg) { return rpg != nullptr ? rpg->experience_pool : 0.0f; }

}  // namespace

upgrade_manager::upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::upgrade_manager"); }
upgrade_manager::~upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::~upgrade_manager"); }

rpg_upgrade* upgrade_manager::entry(int32_t index) const {
  if (index < 0 || index >= get_upgrade_count()) return nullptr;
  return upgrades[static_cast<size_t>(index)];
}

// Level rewards are numbered apart from the upgrades: reward 0 and upgrade 0 are different
// records, so an index for one list must not be used on the other.
rpg_upgrade* upgrade_manager::reward(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= level_rewards.size()) return nullptr;
  return level_rewards[static_cast<size_t>(index)];
}

// ---- loading ----

void upgrade_manager::load_global_upgrades(const char* level_name) {
  void* found = resource_find(resource_key(compute_string_hash("global_upgrades"), rpg_upgrades_resource_type),
                              nullptr, nullptr);
  if (found == nullptr) return;
  load_from(static_cast<rpg_upgrades*>(found), level_name);
}

void upgrade_manager::load_from(rpg_upgrades* resource, const char* level_name) {
  clear();
  if (resource == nullptr) return;
  source = resource;
  // The lists come first because the next two steps walk upgrades and would find nothing to free
  // or sort without them.
  build_lists(resource);
  reset_free_upgrades();
  build_suit_orders();
  check_quests = level_name != nullptr && strcasecmp(level_name, "rovuvura") == 0;
  for (uint32_t i = 0; i < resource->level_thresholds.count; ++i)
    level_thresholds.push_back(resource->level_thresholds.data[i]);
}

void upgrade_manager::build_lists(rpg_upgrades* resource) {
  for (uint32_t i = 0; i < resource->records.count; ++i) {
    rpg_upgrade* r = resource->records.data[i];
    if (r == nullptr) continue;
    std::vector<rpg_upgrade*>& list = r->kind == kind_level_reward ? level_rewards : upgrades;
    // The index counts within the record's own list. Records of kinds 0, 3 and 1 in load order get
    // 0, 0 and 1. Null records were skipped above, so neither list has gaps.
    r->list_index = static_cast<int32_t>(list.size());
    list.push_back(r);
    // Hashes grow in step with upgrades, so one position means the same upgrade in both;
    // get_upgrade_id relies on that.
    if (&list == &upgrades) name_hashes.push_back(compute_string_hash(r->name.c_str()));
  }
  if (upgrades.empty()) store_empty = true;
  saved_states.assign(upgrades.size(), 0);
  // A stamp of 0 stands for not visited yet: pass_stamp is raised before a pass uses it, so even
  // the first pass is numbered 1.
  visit_stamp.assign(upgrades.size(), 0);
  in_progress.assign(upgrades.size(), 0);
  lists_built = true;
}

// Prerequisites are not looked at, so a free upgrade is owned at once whatever it depends on. One
// that needs a quest is passed over here and can be bought later by update_one, when
// is_purchasable finds the quest completed.
void upgrade_manager::reset_free_upgrades() {
  for (rpg_upgrade* r : upgrades) {
    // Either sign of zero is free.
    if (r == nullptr || r->cost != 0.0f || !r->required_quest.empty()) continue;
    r->previous_state = r->state;
    r->is_new = 0;
    r->state = state_purchased;
  }
  check_all_purchased();
}

void upgrade_manager::build_suit_orders() {
  red_track.clear();
  black_track.clear();
  for (rpg_upgrade* r : upgrades) {
    if (r == nullptr) continue;
    // An upgrade of kind_either goes into both tracks as the same pointer, so buying it once lets
    // both cursors move past it.
    if (r->kind == kind_red || r->kind == kind_either) red_track.push_back(r);
    if (r->kind == kind_black || r->kind == kind_either) black_track.push_back(r);
  }
  auto by_order = [](const rpg_upgrade* a, const rpg_upgrade* b) { return a->track_order < b->track_order; };
  // With equal track_order the load order decides, which keeps the buying order the same from one
  // load to the next.
  std::stable_sort(red_track.begin(), red_track.end(), by_order);
  std::stable_sort(black_track.begin(), black_track.end(), by_order);
}

// The auto-upgrade mode, the orbs last seen and the collected count are left alone and carry over
// to the next resource.
void upgrade_manager::clear() {
  upgrades.clear();
  level_rewards.clear();
  red_track.clear();
  black_track.clear();
  saved_states.clear();
  name_hashes.clear();
  level_thresholds.clear();
  visit_stamp.clear();
  in_progress.clear();
  red_cursor = 0;
  black_cursor = 0;
  lists_built = false;
  cycle_reported = false;
  source = nullptr;
}

// ---- the frame ----

void upgrade_manager::frame(float dt) {
  frame_trace("upgrade_manager::frame", dt);
  const mission_game_services& game = mission_game();
  // This exit and the next come before the flags are cleared, so an update that falls due while
  // there is no hero waits for one.
  if (!game.hero_exists()) return;
  rpg_interface* rpg = game.hero_rpg();
  if (rpg == nullptr) {
    frame_busy = false;
    return;
  }
  const float orbs = hero_orbs(rpg);
  if (!dirty && last_orbs == orbs && !auto_purchased) {
    frame_busy = false;
    return;
  }
  // A pass that follows a buying pass belongs to the same run: the message
  // it showed stands.
  if (!auto_purchased) points_message_shown = false;
  last_orbs = orbs;
  // Both flags are cleared before the pass, not after it: a purchase inside the pass raises them
  // again, and that is what makes the next frame run another one.
  dirty = false;
  auto_purchased = false;
  if (!upgrades.empty()) {
    ++pass_depth;
    // A new number makes every older visit stamp stale at once, so visit_stamp needs no reset
    // between passes.
    ++pass_stamp;
    pass_rpg = rpg;
    // An upgrade may have been settled already as a prerequisite of an earlier one. If upgrade 0
    // requires upgrade 4, update_one(0) works out 4 first and the loop skips it when it gets
    // there.
    for (size_t i = 0; i < upgrades.size(); ++i)
      if (upgrades[i] != nullptr && visit_stamp[i] != pass_stamp) update_one(static_cast<int32_t>(i));
    pass_rpg = nullptr;
    --pass_depth;
  }
  // The cursors stay fixed during the pass and move here, once the new states are known. At most
  // one paid upgrade per track is therefore bought in a pass, and the next pass takes up the one
  // after it.
  advance_cursors();
  if (auto_purchased && !points_message_shown && auto_upgrade) {
    const upgrade_hud_message message{points_message_text, 2.0f, 0, 0, {0.0f, 0.0f}, 0xFFECB4FFu};
    // The flag is set only when the call reports success, so a message that was turned down is
    // tried again after the next buying pass.
    if (game.show_hud_message(&message)) points_message_shown = true;
  }
  frame_busy = false;
}

// ---- lookups ----

int32_t upgrade_manager::get_upgrade_id(uint32_t name_hash) const {
  for (size_t i = 0; i < name_hashes.size(); ++i)
    if (name_hashes[i] == name_hash) return static_cast<int32_t>(i);
  return -1;
}

bool upgrade_manager::upgrade_exists(int32_t index) const { return entry(index) != nullptr; }

mString upgrade_manager::get_display_text_1(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? mString(r->display_text_1) : mString();
}
mString upgrade_manager::get_display_text_2(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? mString(r->display_text_2) : mString();
}
mString upgrade_manager::get_display_text_3(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? mString(r->display_text_3) : mString();
}
mString upgrade_manager::get_red_text(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? mString(r->red_text) : mString();
}
mString upgrade_manager::get_black_text(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? mString(r->black_text) : mString();
}

float upgrade_manager::get_cost(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  // The default is below zero because 0 is a real cost, that of a free upgrade.
  return r != nullptr ? r->cost : -1.0f;
}

int32_t upgrade_manager::get_node_slot(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? r->node_slot : 0;
}

int32_t upgrade_manager::get_kind(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? r->kind : kind_either;
}

int32_t upgrade_manager::get_prerequisite_count(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? static_cast<int32_t>(r->prerequisites.count) : -1;
}

const rpg_upgrade* upgrade_manager::get_prerequisite(int32_t index, int32_t i) const {
  const rpg_upgrade* r = entry(index);
  if (r == nullptr || i < 0 || static_cast<uint32_t>(i) >= r->prerequisites.count) return nullptr;
  // Prerequisites are stored as indexes into upgrades, not as pointers, so a bad index in the data
  // also comes back as null.
  return entry(r->prerequisites.data[i]);
}

int32_t upgrade_manager::get_kind_stat_number(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  if (r == nullptr) return -1;
  const rpg_interface* rpg = mission_game().hero_rpg();
  // The kind number doubles as the index of the hero's stat; update_one uses the same mapping.
  const rpg_stat* stat = rpg != nullptr ? rpg->stat(r->kind) : nullptr;
  return stat != nullptr ? stat->level : -1;
}

// Free upgrades answer false here, as do locked ones however many orbs there are. The quest and
// the place in the track are not considered; is_purchasable looks at those.
bool upgrade_manager::can_afford(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  if (r == nullptr) return false;
  const rpg_interface* rpg = mission_game().hero_rpg();
  return rpg != nullptr && r->cost > 0.0f && r->state == state_available && hero_orbs(rpg) >= r->cost;
}

bool upgrade_manager::is_bought(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && r->cost > 0.0f && r->state == state_purchased;
}

bool upgrade_manager::is_locked(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && r->state == state_locked;
}

bool upgrade_manager::is_available(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && r->state == state_available;
}

bool upgrade_manager::is_upgrade_purchased(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && is_purchased_state(r->state);
}

bool upgrade_manager::is_new(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && r->is_new != 0;
}

void upgrade_manager::clear_new(int32_t index) {
  if (rpg_upgrade* r = entry(index)) r->is_new = 0;
}

bool upgrade_manager::get_tree_flag(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr && r->tree_flag != 0;
}

int32_t upgrade_manager::get_tree_link(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? r->tree_link : -1;
}

int32_t upgrade_manager::get_state(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? r->state : state_locked;
}

int32_t upgrade_manager::get_reward_level(int32_t reward_index) const {
  const rpg_upgrade* r = reward(reward_index);
  return r != nullptr ? r->reward_level : -1;
}

mString upgrade_manager::get_reward_text_1(int32_t reward_index) const {
  const rpg_upgrade* r = reward(reward_index);
  return r != nullptr ? mString(r->display_text_1) : mString();
}

mString upgrade_manager::get_reward_text_3(int32_t reward_index) const {
  const rpg_upgrade* r = reward(reward_index);
  return r != nullptr ? mString(r->display_text_3) : mString();
}

const rpg_upgrade* upgrade_manager::next_in_track(bool red) const {
  const std::vector<rpg_upgrade*>& track = red ? red_track : black_track;
  const uint32_t cursor = red ? red_cursor : black_cursor;
  return cursor < track.size() ? track[cursor] : nullptr;
}

// ---- the collectible levels ----

int32_t upgrade_manager::get_level_threshold(int32_t level) const {
  if (level < 1 || static_cast<size_t>(level) > level_thresholds.size()) return 0;
  return level_thresholds[static_cast<size_t>(level) - 1];
}

// The count stops at the first threshold above it, so the table has to ascend. With thresholds 10,
// 25 and 50, a count of 30 gives level 2 and a count of 9 gives level 0.
int32_t upgrade_manager::level_for_count(int32_t count) const {
  int32_t level = 0;
  for (int32_t t : level_thresholds) {
    if (t > count) break;
    ++level;
  }
  return level;
}

int32_t upgrade_manager::get_collectible_level() const {
  return level_for_count(g_quest_manager != nullptr ? g_quest_manager->collected_count : 0);
}

float upgrade_manager::get_collectible_level_fraction() const {
  // With one threshold the divisor would be 0: no share of the levels can be
  // told, so none is given.
  if (level_thresholds.size() < 2) return 0.0f;
  // Dividing by one less than the number of thresholds fills the range a level early: with three
  // thresholds, level 1 gives 0.5, level 2 gives 1.0, and level 3 gives 1.5, which the clamp
  // brings back to 1.0.
  const float f = static_cast<float>(get_collectible_level()) / static_cast<float>(level_thresholds.size() - 1);
  if (std::isnan(f)) return 0.0f;
  return std::clamp(f, 0.0f, 1.0f);
}

float upgrade_manager::get_threshold_fraction(int32_t level) const {
  if (level < 1) return 0.0f;
  const int32_t total = g_quest_manager != nullptr ? g_quest_manager->total_collectibles : 0;
  if (total == 0) return 0.0f;
  // A level past the table counts as the full share, whereas get_level_threshold would answer 0
  // for it.
  if (static_cast<size_t>(level) > level_thresholds.size()) return 1.0f;
  return static_cast<float>(get_level_threshold(level)) / static_cast<float>(total);
}

int32_t upgrade_manager::get_display_order(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  return r != nullptr ? r->track_order : -1;
}

int32_t upgrade_manager::count_tiers_reached() {
  collectible_level = get_collectible_level();
  return collectible_level;
}

// ---- state changes ----

void upgrade_manager::set_state(rpg_upgrade* r, int32_t s) {
  // The test reads previous_state, the state before the current one, not the state about to be
  // overwritten. Only a step from locked to available marks the upgrade as new.
  const bool unlocked = r->previous_state == state_locked && s == state_available;
  if (r->previous_state != s) {
    r->is_new = unlocked ? 1 : 0;
    if (unlocked && auto_upgrade) dirty = true;
  }
  if (s != state_available && !unlocked) r->is_new = 0;
  r->previous_state = r->state;
  r->state = s;
}

void upgrade_manager::mark_purchased(rpg_upgrade* r) {
  r->is_new = 0;
  r->previous_state = r->state;
  r->state = state_purchased;
}

void upgrade_manager::lock(rpg_upgrade* r) {
  r->is_new = 0;
  r->previous_state = r->state;
  r->state = state_locked;
}

void upgrade_manager::take_orbs(float cost) {
  // A price above the orbs leaves them as they are.
  if (rpg_interface* rpg = mission_game().hero_rpg()) rpg->add_to_pool(-cost);
}

bool upgrade_manager::set_state_saving(int32_t index, int32_t s) {
  rpg_upgrade* r = entry(index);
  if (r == nullptr) return false;
  // The old state has to be stored before set_state overwrites it.
  saved_states[static_cast<size_t>(index)] = r->state;
  set_state(r, s);
  return true;
}

void upgrade_manager::temporarily_purchase(int32_t index) {
  rpg_upgrade* r = entry(index);
  if (r == nullptr || r->state == state_purchased) return;
  r->is_new = 0;
  // A second loan keeps the state the first one saved: taking the loan's own
  // state as the one to go back to would make it permanent.
  if (r->state == state_temporarily_purchased) return;
  r->previous_state = r->state;
  r->state = state_temporarily_purchased;
}

// The way back is the previous_state recorded by temporarily_purchase; saved_states plays no part
// in it.
void upgrade_manager::revert_temporary_purchases() {
  for (rpg_upgrade* r : upgrades)
    if (r != nullptr && r->state == state_temporarily_purchased) r->state = r->previous_state;
}

void upgrade_manager::purchase(int32_t index, bool force) {
  rpg_upgrade* r = entry(index);
  if (r == nullptr) return;
  // Either test is enough: can_afford covers a paid upgrade that is already available,
  // is_purchasable covers free ones and the next in a track. With force neither is asked, but the
  // cost is still charged below.
  if (!force && !can_afford(index) && !is_purchasable(index)) return;
  mark_purchased(r);
  take_orbs(r->cost);
  // Upgrades that depend on this one may now open, which the next pass finds out.
  dirty = true;
  if (auto_upgrade && !force) auto_purchased = true;
  check_all_purchased();
}

void upgrade_manager::try_to_purchase(int32_t index, bool skip_quest_check) {
  rpg_upgrade* r = entry(index);
  if (r == nullptr || r->state == state_purchased) return;
  for (uint32_t i = 0; i < r->prerequisites.count; ++i) {
    const rpg_upgrade* p = entry(r->prerequisites.data[i]);
    if (p != nullptr && p->state == state_purchased) return;
  }
  if (!skip_quest_check && !is_quest_requirement_met(index)) return;
  mark_purchased(r);
  take_orbs(r->cost);
  // Unlike purchase, this does not raise auto_purchased, so a scripted purchase by itself causes
  // no HUD message.
  dirty = true;
  check_all_purchased();
}

void upgrade_manager::update_availability(int32_t index) {
  // A call from outside a pass is a pass of its own.
  if (pass_depth == 0) {
    ++pass_stamp;
    pass_rpg = mission_game().hero_rpg();
  }
  ++pass_depth;
  update_one(index);
  if (--pass_depth == 0) pass_rpg = nullptr;
}

// Works depth first: the prerequisites are brought up to date, then the upgrade is locked, bought
// or made available from the lowest state among them.
void upgrade_manager::update_one(int32_t index) {
  rpg_upgrade* r = entry(index);
  if (r == nullptr || is_purchased_state(r->state)) return;
  const size_t at = static_cast<size_t>(index);
  // Worked out already in this pass: the prerequisites it saw have not
  // changed since, and the orbs only went down, so it would come out the same.
  if (visit_stamp[at] == pass_stamp) return;
  // Only upgrades of a kind the hero has a stat for (at a level of 0 or
  // more) are worked out.
  const rpg_stat* stat = pass_rpg != nullptr ? pass_rpg->stat(r->kind) : nullptr;
  // Leaving here sets no stamp and changes no state, so an upgrade without a usable stat keeps the
  // state it had.
  if (stat == nullptr || stat->level < 0) return;
  visit_stamp[at] = pass_stamp;
  in_progress[at] = 1;
  const bool has_prerequisites = r->prerequisites.count != 0;
  // Starts at the highest state so that the minimum works. Prerequisites in states 3 and 1 give 1,
  // which locks the upgrade; states 3 and 2 give 2, which does not, so a loan satisfies a
  // prerequisite.
  int32_t lowest = state_purchased;
  for (uint32_t i = 0; i < r->prerequisites.count; ++i) {
    const int32_t p_index = r->prerequisites.data[i];
    const rpg_upgrade* p = entry(p_index);
    // An index that leads to no upgrade is ignored and cannot hold this one back.
    if (p == nullptr) continue;
    if (in_progress[static_cast<size_t>(p_index)] != 0) {
      // A cycle in the data: the prerequisite on the way down counts as
      // locked, which locks the whole cycle instead of recursing for ever.
      if (!cycle_reported) {
        debug_printf("upgrade_manager: the prerequisites of upgrade %d (%s) lead back to upgrade %d (%s); the "
                     "upgrades of the cycle stay locked\n",
                     index, r->name.c_str(), p_index, p->name.c_str());
        cycle_reported = true;
      }
      lowest = state_locked;
      continue;
    }
    update_one(p_index);
    // The state is read after the call, so a prerequisite bought a moment ago in this pass already
    // counts as purchased.
    lowest = std::min(lowest, p->state);
  }
  // Cleared before the first return below; a mark left behind would make later passes take this
  // upgrade for part of a cycle.
  in_progress[at] = 0;
  // With check_quests off, an unfinished quest does not keep the upgrade from becoming available,
  // but is_purchasable still refuses to buy it.
  if (check_quests && !is_quest_requirement_met(index)) {
    lock(r);
    return;
  }
  if (has_prerequisites && (lowest == state_locked || lowest == state_available)) {
    lock(r);
    return;
  }
  if (is_purchasable(index)) {
    purchase(index, false);
    return;
  }
  // Reached once the upgrade has settled. From previous 0 and state 0, the first pass leaves 0 and
  // 1, the second 1 and 1, and from the third on this branch runs without raising dirty, so frame
  // can go idle.
  if (r->previous_state == state_available) {
    r->previous_state = r->state;
    r->state = state_available;
    return;
  }
  r->is_new = r->previous_state == state_locked ? 1 : 0;
  if (r->is_new != 0 && auto_upgrade) dirty = true;
  r->previous_state = r->state;
  r->state = state_available;
}

void upgrade_manager::set_auto_upgrade(uint8_t on) {
  auto_upgrade = on != 0;
  dirty = true;
  advance_cursors();
}

// With the mode off the cursors keep their last values.
void upgrade_manager::advance_cursors() {
  if (!auto_upgrade) return;
  auto advance = [](const std::vector<rpg_upgrade*>& track) {
    // Counting starts from 0 each time, so a refund can move the cursor back. States 3, 3, 0, 1
    // put it at 3; a track that is all purchased puts it at the track's size, where next_in_track
    // answers null.
    uint32_t cursor = 0;
    while (cursor < track.size() && track[cursor] != nullptr &&
           (track[cursor]->state == state_purchased || track[cursor]->state == state_locked))
      ++cursor;
    return cursor;
  };
  red_cursor = advance(red_track);
  black_cursor = advance(black_track);
}

// A temporarily purchased upgrade is not in state 3 and holds the achievement back.
void upgrade_manager::check_all_purchased() {
  for (const rpg_upgrade* r : upgrades)
    if (r != nullptr && r->state != state_purchased) return;
  achievement_tracker* tracker = achievement_tracker::existing();
  if (tracker != nullptr && !tracker->is_awarded(all_purchased_achievement)) tracker->award(all_purchased_achievement);
}

// Rewards cost no orbs; they are only marked.
void upgrade_manager::grant_level_rewards(int32_t level) {
  if (level < 0) return;
  for (rpg_upgrade* r : level_rewards)
    if (r != nullptr && r->reward_level <= level && r->state != state_purchased) mark_purchased(r);
}

void upgrade_manager::set_collected_count(int32_t count) {
  // A lower count takes no reward back. It becomes the new starting point, and a threshold crossed
  // again later finds its rewards already purchased and skips them.
  if (count < last_collected) {
    last_collected = count;
    return;
  }
  for (size_t i = 0; i < level_thresholds.size(); ++i) {
    const int32_t t = level_thresholds[i];
    // Only thresholds above the old count and up to the new one fire. Going from 5 to 30 with 10,
    // 25 and 50 grants levels 1 and 2; the level is the position plus one.
    if (last_collected < t && t <= count) grant_level_rewards(static_cast<int32_t>(i) + 1);
  }
  last_collected = count;
  collectible_level = get_collectible_level();
}

bool upgrade_manager::is_quest_requirement_met(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  if (r == nullptr) return false;
  if (r->required_quest.empty()) return true;
  // Without quest data a required quest counts as not met, so the upgrade is held back.
  if (g_quest_manager == nullptr || g_quest_manager->quests.empty()) return false;
  const quest_manager::quest_record* q = g_quest_manager->find_quest(r->required_quest.c_str());
  return q != nullptr && q->progress == quest_manager::quest_completed;
}

bool upgrade_manager::is_purchasable(int32_t index) const {
  const rpg_upgrade* r = entry(index);
  if (r == nullptr) return false;
  const bool free = r->cost == 0.0f;
  // Outside the auto-upgrade mode only a free upgrade can be had.
  if (!free && !auto_upgrade) return false;
  if (!is_quest_requirement_met(index)) return false;
  // Free upgrades skip the track test below and need not wait for their turn.
  if (free) return true;
  const rpg_interface* rpg = mission_game().hero_rpg();
  // Written as a negated comparison, this also refuses when either number is not a number.
  if (!(hero_orbs(rpg) >= r->cost)) return false;
  switch (r->kind) {
    case kind_red:
      return next_in_track(true) == r;
    case kind_black:
      return next_in_track(false) == r;
    case kind_either:
      return next_in_track(true) == r || next_in_track(false) == r;
    default:
      return false;
  }
}

// ---- refunds ----

void upgrade_manager::find_dependents(int32_t index, std::vector<int32_t>& out) const {
  if (entry(index) == nullptr) return;
  for (size_t i = 0; i < upgrades.size(); ++i) {
    const rpg_upgrade* r = upgrades[i];
    if (r == nullptr || static_cast<int32_t>(i) == index) continue;
    for (uint32_t p = 0; p < r->prerequisites.count; ++p)
      if (r->prerequisites.data[p] == index) {
        out.push_back(static_cast<int32_t>(i));
        // One match is enough: an upgrade that names the index twice is listed once.
        break;
      }
  }
}

void upgrade_manager::refund_upgrade(int32_t index, bool cascade) {
  rpg_upgrade* r = entry(index);
  // Only a purchase for good is given back; a refunded upgrade is no longer
  // in state 3, so a cycle of prerequisites ends the cascade.
  if (r == nullptr || r->state != state_purchased) return;
  if (r->previous_state == state_locked) {
    r->is_new = 1;
    if (auto_upgrade) dirty = true;
  } else if (r->previous_state != state_available) {
    r->is_new = 0;
  }
  // The state changes before the cascade starts. If two refunded upgrades share a dependent, the
  // second visit finds it no longer purchased and its cost is not paid back twice.
  r->previous_state = state_purchased;
  r->state = state_available;
  // A sum below zero leaves the orbs as they are.
  if (rpg_interface* rpg = mission_game().hero_rpg()) rpg->add_to_pool(r->cost);
  dirty = true;
  // Without the cascade, purchased dependents stay purchased, since update_one does not touch
  // them.
  if (!cascade) return;
  std::vector<int32_t> dependents;
  find_dependents(index, dependents);
  for (int32_t d : dependents) refund_upgrade(d, true);
}

// ---- the save block ----

int32_t upgrade_manager::save_states(int32_t* out) const {
  const size_t count = upgrades.size();
  for (size_t i = 0; i < count; ++i) out[i] = upgrades[i] != nullptr ? upgrades[i]->state : state_locked;
  out[count] = auto_upgrade ? state_purchased : 0;
  return static_cast<int32_t>(count);
}

void upgrade_manager::load_states(const int32_t* in, uint32_t word_count) {
  const size_t count = upgrades.size();
  if (word_count < count + 1)
    debug_printf("upgrade_manager: the saved upgrade states hold %u words where %u are due; the upgrades past "
                 "them keep their states%s\n",
                 word_count, static_cast<uint32_t>(count + 1), word_count <= count ? " and the mode its setting" : "");
  for (size_t i = 0; i < count && i < word_count; ++i) {
    rpg_upgrade* r = upgrades[i];
    if (r == nullptr) continue;
    int32_t s = in[i];
    if (s < state_locked || s > state_purchased) {
      debug_printf("upgrade_manager: saved state %d of upgrade %u is not a state; it loads as locked\n", s,
                   static_cast<uint32_t>(i));
      s = state_locked;
    }
    set_state(r, s);
  }
  dirty = true;
  if (word_count > count) auto_upgrade = in[count] == state_purchased;
  // Runs after both the states and the mode are in place, because it reads the states and does
  // nothing with the mode off.
  advance_cursors();
  // The block holds no level rewards, so they are granted from the quest manager's count for the
  // thresholds above last_collected.
  set_collected_count(g_quest_manager != nullptr ? g_quest_manager->collected_count : 0);
}

// The buffer must hold progression_save_size() bytes, 16 for three upgrades. The words are copied
// as bytes, so out needs no particular alignment.
void upgrade_manager::write_progression(uint8_t* out) const {
  std::vector<int32_t> words(upgrades.size() + 1);
  save_states(words.data());
  std::memcpy(out, words.data(), words.size() * 4);
}

void upgrade_manager::read_progression(const uint8_t* in, uint32_t size) {
  // Bytes that do not fill a word are dropped: a size of 18 gives 4 words.
  const uint32_t word_count = size / 4;
  std::vector<int32_t> words(word_count);
  // An empty vector may have a null data pointer, which memcpy must not be given even for a size
  // of 0.
  if (word_count != 0) std::memcpy(words.data(), in, static_cast<size_t>(word_count) * 4);
  load_states(words.data(), word_count);
}
