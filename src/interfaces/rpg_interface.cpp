/*
 * Turns experience into stat levels and a spendable pool. An award enters through add_experience,
 * straight or from a kill's tallies, and is cut into pieces; award_experience splits each piece by
 * kind_table, and add_to_stat feeds both one stat and the pool. Orbs are display only, as each
 * piece is credited before its orb is asked for. Their targets sit in one process-wide array that
 * set_owner refills, so an owner has to be set before awards have bones to aim at. A save record
 * replaces pools, levels and values but not the curves, which come with the loaded stats.
 */
#include "interfaces/rpg_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interfaces/base/quest_event_sink.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/reward_services.h"
#include "interfaces/sound/sound_interface.h"
#include "resources/mash/mash_info.h"

namespace {

// The stats each experience kind credits, with the share of each.
struct kind_split {
  // Indices into rpg_interface::stats. Only the first count entries are meant: the rest are 0,
  // which would otherwise name stat 0.
  int32_t stats[4];
  int32_t count;
  // count x share is 1 in every row, so the pool, credited once per share, grows by the whole
  // amount.
  float share;
  const char* rtpc;
  // Null for the kinds that make no sound. Only this field is tested before both names are hashed,
  // so a row with an event needs an rtpc too.
  const char* event;
};
// The row number is the experience kind, so the order is fixed. Kind 0 with 100 gives 25 to each
// of stats 0 to 3; kind 3 gives 50 each to stats 4 and 5.
constexpr kind_split kind_table[rpg_interface::kind_count] = {
    {{1, 0, 3, 2}, 4, 0.25f, nullptr, nullptr},
    {{4}, 1, 1.0f, nullptr, nullptr},
    {{5}, 1, 1.0f, nullptr, nullptr},
    {{4, 5}, 2, 0.5f, "orb_xp_proportional_spawn_amount", "orb_xp_proportional_spawn"},
    {{1}, 1, 1.0f, "orb_xp_wall_spawn_amount", "orb_xp_wall_spawn"},
    {{0}, 1, 1.0f, "orb_xp_air_spawn_amount", "orb_xp_air_spawn"},
    {{3}, 1, 1.0f, "orb_xp_ground_spawn_amount", "orb_xp_ground_spawn"},
    {{2}, 1, 1.0f, "orb_xp_momentum_spawn_amount", "orb_xp_momentum_spawn"},
};

// The orbs' targets on the hero's body, shared as the orb emitter is: only
// the hero carries an rpg interface.
uint32_t g_orb_targets[rpg_interface::orb_target_count] = {};

// Applied after a kind's share of the pool is worked out, so a kill can pay more than its pool: 23
// earned wholly by kind 4 pays 69.
float kill_multiplier(int32_t kind) {
  if (kind == 4) return 3.0f;
  if (kind == 5 || kind == 7) return 2.0f;
  return 1.0f;
}

}  // namespace

// The game has no debug text panel (the combo interface's lines are a
// development aid).
const service_default_declared rewards_debug_panel{interfaces_game, "debug_panel_exists", "the game has no debug panel"};
const service_default_declared rewards_debug_clear{interfaces_game, "debug_panel_clear_line", "the game has no debug panel"};
const service_default_declared rewards_debug_set{interfaces_game, "debug_panel_set_line", "the game has no debug panel"};

// Entry i fills g_orb_targets[i], so the list needs exactly orb_target_count names.
const char* const rpg_orb_target_bones[rpg_interface::orb_target_count] = {
    "BIP01 HEAD",       "BIP01 NECK",         "BIP01 SPINE",       "BIP01 SPINE1",      "BIP01 SPINE2",
    "BIP01 PELVIS",     "BIP01 L CLAVICLE",   "BIP01 L UPPERARM",  "BIP01 L FOREARM",   "BIP01 L FORETWIST",
    "BIP01 L FORETWIST1", "BIP01 L HAND",     "BIP01 L THIGH",     "BIP01 L CALF",      "BIP01 L FOOT",
    "BIP01 R CLAVICLE", "BIP01 R UPPERARM",   "BIP01 R FOREARM",   "BIP01 R FORETWIST", "BIP01 R FORETWIST1",
    "BIP01 R HAND",     "BIP01 R THIGH",      "BIP01 R CALF",      "BIP01 R FOOT"};

// ---- stats ----

void rpg_element::unmash(mash_info& info, void* owner, uint32_t section) {
  // The tail replaces what the object's own bytes held in these fields; rate is not in the tail
  // and stays as the object has it. When take gives null the three keep their old values.
  if (const uint8_t* p = info.take(section, 4, 12)) {
    std::memcpy(&value, p, 4);
    std::memcpy(&minimum, p + 4, 4);
    std::memcpy(&maximum, p + 8, 4);
  }
  name.unmash(info, owner, section);
}

void rpg_element::release_members() { name.finalize(); }

void rpg_stat::unmash(mash_info& info, void* owner, uint32_t section) {
  // The base part goes first because the levels lie behind the name in the data; the 4-aligned
  // take then skips the padding after the text.
  rpg_element::unmash(info, owner, section);
  if (const uint8_t* p = info.take(section, 4, 12)) {
    std::memcpy(&level, p, 4);
    std::memcpy(&minimum_level, p + 4, 4);
    std::memcpy(&maximum_level, p + 8, 4);
  }
}

// With base 10 and exponent 1, level 0 needs 10, level 1 needs 20 and level 6 needs 70.
float rpg_stat::threshold(int32_t for_level) const {
  return base * std::pow(static_cast<float>(for_level), exponent) + base;
}

void rpg_stat::apply_threshold() {
  maximum = threshold(level);
  // std::clamp needs its bounds in order, so the swap comes before it. A minimum of 25 with a
  // threshold of 10 becomes the range 10 to 25, and the stat keeps that new minimum.
  if (minimum > maximum) std::swap(minimum, maximum);
  value = std::clamp(value, minimum, maximum);
}

void rpg_stat::change_level(int32_t delta, bool reset_value) {
  // Summed in 64 bits so that a large delta cannot overflow before the clamp: level 5 of at most 6
  // with delta 3 ends at 6.
  const int64_t raised = static_cast<int64_t>(level) + delta;
  level = static_cast<int32_t>(std::clamp<int64_t>(raised, minimum_level, std::max(minimum_level, maximum_level)));
  apply_threshold();
  // Must follow apply_threshold, since the bounds are those of the new level. A range that
  // excludes 0 starts at its nearer end.
  if (reset_value) value = std::clamp(0.0f, minimum, maximum);
}

void rpg_stat::add_experience(float amount) {
  if (!std::isfinite(amount)) return;
  const auto fraction = [this] {
    const float span = maximum - minimum;
    return span > 0.0f ? (value - minimum) / span : 0.0f;
  };
  // The factor is taken once from the fill at the start of the step and held to the end of the
  // level, so with a slowdown above 0 one large award fills more than the same amount given in
  // parts.
  float factor = rate * std::exp(-slowdown * fraction());
  float step = factor * amount;
  while (value + step > maximum) {
    // A level that cannot rise (at the top, or a threshold not above the
    // minimum) would roll for ever: the value stops at the top instead.
    if (level >= maximum_level || maximum <= minimum || factor <= 0.0f) {
      value = maximum;
      return;
    }
    // Takes off only the experience that filled this level. With factor 0.5, going from 8 to 10
    // costs 4 of the amount, and the rest is weighed again at the next level's factor.
    amount -= (maximum - value) / factor;
    change_level(+1, true);
    factor = rate * std::exp(-slowdown * fraction());
    step = factor * amount;
  }
  // A negative amount lowers the value to the minimum at most; the level does not fall.
  value = std::clamp(value + step, minimum, maximum);
}

// ---- the interface ----

rpg_interface::rpg_interface() : stats{}, word_32(0), experience_pool(0), second_pool(0) {
  // Marks an object made by this constructor; one loaded in place is expected to read 0 here.
  constructed = 1;
  stats.owns_elements = 1;
}

rpg_interface::~rpg_interface() { release_members(); }

void rpg_interface::post_unmash() {
  generic_interface::post_unmash();
  // The owner word of an image is whatever the data tool left there; the
  // entity that loads it sets its own.
  owner = nullptr;
  stats.post_unmash_elements();
}

void rpg_interface::release_members() {
  // Set ahead of clear so that the stats count as owned whatever the flag held before.
  stats.owns_elements = 1;
  stats.clear();
  owner = nullptr;
}

void rpg_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The count has to be read first: it stands before the lengths of the stats' names among the
  // prefixes at the end of the image.
  stats.unmash_count(info, owner_object, section);
  stats.unmash(info, owner_object, section);
}

entity_base* rpg_interface::set_owner(entity_base* e) {
  // init_orbs looks at owner, so the base class has to store the new one first.
  entity_base* previous = generic_interface::set_owner(e);
  init_orbs();
  return previous;
}

void rpg_interface::init_orbs() {
  // TODO(effects): the shared orb emitter description back to its defaults
  // and the texture "orb_white_gradient" loaded.
  std::fill(std::begin(g_orb_targets), std::end(g_orb_targets), 0u);
  // The targets are already zeroed here, so a null owner or one that is no conglomerate leaves no
  // handles of an earlier body behind.
  if (owner == nullptr || !owner->is_a(conglomerate::mash_class_hash)) return;
  auto* body = static_cast<conglomerate*>(owner);
  for (int32_t i = 0; i < orb_target_count; ++i) {
    const int16_t member = body->find_member_index(compute_string_hash(rpg_orb_target_bones[i]));
    // A bone the body lacks keeps target 0, and add_experience may still draw that slot.
    if (member < 0) continue;
    if (entity_base* e = body->get_member_entity(member)) g_orb_targets[i] = e->handle;
  }
}

rpg_stat* rpg_interface::stat(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= stats.size()) return nullptr;
  return stats[static_cast<uint32_t>(index)];
}

void rpg_interface::add_experience(float amount, int32_t kind, const vector3d& start, entity_base* victim) {
  if (!std::isfinite(amount)) return;
  // The sound comes before the amount test, so an award of 0 is still heard. The rtpc is set
  // before the event is posted, so that the event starts with this award's amount.
  if (victim != nullptr && kind >= 0 && kind < kind_count && kind_table[kind].event != nullptr) {
    sound_interface* sound = create_sound_interface_on_demand(victim);
    sound->set_rtpc(compute_string_hash(kind_table[kind].rtpc), amount);
    sound->post_event(compute_string_hash(kind_table[kind].event), false);
  }
  if (amount <= 0.0f) return;
  // Each piece is credited by itself, so an award credits what it says;
  // what no orb could be spawned for (refused, or past the orb cap) is
  // credited at once.
  float remaining = amount;
  for (int32_t piece_count = 0; remaining > 0.0f; ++piece_count) {
    // 200 pieces of 20 cover 4000; an award of 4100 credits the last 100 here in one go, without
    // an orb.
    if (piece_count == max_orb_pieces) {
      award_experience(remaining, kind);
      return;
    }
    // An award of 50 goes out as 20, 20 and 10.
    const float piece = std::min(orb_piece, remaining);
    remaining -= piece;
    award_experience(piece, kind);
    const uint32_t target = g_orb_targets[static_cast<uint32_t>(std::rand()) % orb_target_count];
    if (!interfaces_game().spawn_reward_orb(owner, piece, kind, start, target)) {
      // The refused piece has been credited already, so only what is left after it is added.
      if (remaining > 0.0f) award_experience(remaining, kind);
      return;
    }
  }
}

void rpg_interface::award_experience(float amount, int32_t kind) {
  if (kind < 0 || kind >= kind_count || !std::isfinite(amount)) return;
  if (interfaces_game().mission_blocks_experience()) return;
  const kind_split& split = kind_table[kind];
  for (int32_t i = 0; i < split.count; ++i) add_to_stat(amount * split.share, split.stats[i]);
}

void rpg_interface::add_to_stat(float amount, int32_t stat_index) {
  if (!std::isfinite(amount)) return;
  if (rpg_stat* s = stat(stat_index)) s->add_experience(amount);
  // The pool is credited even when the index names no stat.
  add_to_pool(amount);
}

bool rpg_interface::add_to_pool(float amount) {
  if (!std::isfinite(amount)) return false;
  // With 10 in the pool, -10 leaves 0 and returns true, while -15 changes nothing and returns
  // false.
  const float sum = experience_pool + amount;
  if (sum < 0.0f) return false;
  experience_pool = sum;
  return true;
}

// ---- the save record ----

uint32_t rpg_interface::save_record_size() const { return 8 + 8 * stats.size(); }

void rpg_interface::write_save_record(uint8_t* out) const {
  std::memcpy(out, &experience_pool, 4);
  std::memcpy(out + 4, &second_pool, 4);
  for (uint32_t i = 0; i < stats.size(); ++i) {
    const rpg_stat* s = stats[i];
    // An empty slot is written as two zeros, so that stat i stays at byte 8 + 8 * i.
    const float level = s != nullptr ? static_cast<float>(s->level) : 0.0f;
    const float value = s != nullptr ? s->value : 0.0f;
    std::memcpy(out + 8 + 8 * i, &level, 4);
    std::memcpy(out + 12 + 8 * i, &value, 4);
  }
}

bool rpg_interface::read_save_record(const uint8_t* in, uint32_t size) {
  if (in == nullptr || size != save_record_size()) return false;
  float pool = 0, second = 0;
  std::memcpy(&pool, in, 4);
  std::memcpy(&second, in + 4, 4);
  // The pool may not be negative, as add_to_pool keeps it; the second pool has no such lower
  // bound.
  experience_pool = std::isfinite(pool) && pool >= 0.0f ? pool : 0.0f;
  second_pool = std::isfinite(second) ? second : 0.0f;
  for (uint32_t i = 0; i < stats.size(); ++i) {
    rpg_stat* s = stats[i];
    if (s == nullptr) continue;
    float level = 0, value = 0;
    std::memcpy(&level, in + 8 + 8 * i, 4);
    std::memcpy(&value, in + 12 + 8 * i, 4);
    // Truncated and clamped; a value that is no number counts as 0.
    const float lo = static_cast<float>(s->minimum_level);
    // Guards std::clamp against a maximum level below the minimum, as change_level does.
    const float hi = static_cast<float>(std::max(s->minimum_level, s->maximum_level));
    s->level = std::isfinite(level) ? static_cast<int32_t>(std::clamp(level, lo, hi)) : s->minimum_level;
    // The maximum follows from the level, so it is worked out anew before the saved value is
    // clamped to it.
    s->apply_threshold();
    s->value = std::clamp(std::isfinite(value) ? value : 0.0f, s->minimum, s->maximum);
  }
  return true;
}

rpg_interface* rpg_interface_of(const entity_base* e) {
  generic_interface* r = entity_get_interface(e, interface_type_rpg);
  // The class is checked before the cast, since the table is searched by type id alone.
  return r != nullptr && r->is_a(rpg_interface::mash_class_hash) ? static_cast<rpg_interface*>(r) : nullptr;
}

// ---- kills ----

void award_experience_for_kill(damage_interface* victim_damage, entity_base* victim, rpg_interface* hero) {
  if (victim_damage == nullptr || victim_damage->tallies == nullptr || hero == nullptr) return;
  float pools[2] = {23.0f, 17.0f};
  if (!interfaces_game().reward_experience_pools(victim, pools)) {
    // Put back because a call that returns false may have written to the array.
    pools[0] = 23.0f;
    pools[1] = 17.0f;
  }
  float* dealt = victim_damage->tallies;
  // Tallies 0 to 7 are damage dealt and 8 to 15 overkill, each indexed by experience kind.
  float* overkill = victim_damage->tallies + 8;
  const vector3d zero{};
  float total = 0.0f;
  for (int32_t k = 0; k < 8; ++k) total += dealt[k];
  // Overkill is shared over both rows together. With 30 dealt by kind 0, 10 by kind 4 and 10
  // overkill by kind 4, the default pools pay 23*30/40 = 17.25, 23*10/40*3 = 17.25 and 17*10/50*3
  // = 10.2.
  float overkill_total = total;
  for (int32_t k = 0; k < 8; ++k) overkill_total += overkill[k];
  uint32_t kinds_met = 0;
  for (int32_t k = 0; k < 8; ++k) {
    if (dealt[k] <= 0.0f) continue;
    hero->add_experience(pools[0] * dealt[k] / total * kill_multiplier(k), k, zero, victim);
    // Cleared once paid, so a second call for the same victim finds nothing to pay. The totals
    // were summed beforehand and do not shift.
    dealt[k] = 0.0f;
    if (k == 6) kinds_met |= 1;
    if (k == 4) kinds_met |= 2;
    if (k == 5 || k == 7) kinds_met |= 4;
  }
  // Only damage dealt sets these bits. One group alone or all three together post an event; two
  // groups (3, 5 or 6) post none.
  switch (kinds_met) {
    case 1: quest_event_sink().quest_game_event(27); break;
    case 2: quest_event_sink().quest_game_event(28); break;
    case 4: quest_event_sink().quest_game_event(29); break;
    case 7: quest_event_sink().quest_game_event(30); break;
    default: break;
  }
  for (int32_t k = 0; k < 8; ++k) {
    if (overkill[k] <= 0.0f) continue;
    hero->add_experience(pools[1] * overkill[k] / overkill_total * kill_multiplier(k), k, zero, victim);
    overkill[k] = 0.0f;
  }
}

void bind_rpg_mash_classes() {
  mash_bind_class<rpg_interface>();
  mash_bind_class<rpg_stat>();
}
