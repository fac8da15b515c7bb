/*
 * Counts a fighter's hits into a combo, climbs a table of levels as the count grows, and pays
 * experience when the combo runs out. Attack code enters through combat_hit_combo_update, which
 * adds hits, records the kind of attack, and sets the hold time and meter. frame_advance then
 * drains the hold time first and the combo timer after it, and calls end_combo when the timer is
 * empty. end_combo announces and pays the reward from the running state before clearing it, so
 * that order matters. The best figures survive a combo's end and are what saved_words hands out.
 */
#include "interfaces/combo_interface.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "interfaces/base/quest_event_sink.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/reward_services.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/mash/mash_info.h"

namespace {

constexpr uint32_t attack_flag_air = 0x80000;
constexpr uint32_t attack_flag_wall = 0x8000;
constexpr uint32_t attack_flag_air_alone = 0x10000;
constexpr uint32_t standing_on_ground = 0x2;
constexpr uint32_t standing_on_wall = 0x8;

// Where the combo's effects and orbs start on screen.
constexpr float effect_x = 480.0f, effect_y = 85.0f;
constexpr int32_t text_combo_hits = 928;
constexpr int32_t text_combo_reward = 929;
constexpr float message_seconds = 5.0f;

// The class is checked before the cast, since the slot only promises a generic interface; a
// mismatch counts as none.
standing_interface* standing_of(const entity_base* e) {
  generic_interface* s = entity_get_interface(e, interface_type_standing);
  return s != nullptr && s->is_a(standing_interface::mash_class_hash) ? static_cast<standing_interface*>(s) : nullptr;
}

void raise_at(entity_base* e, const char* name) {
  if (e != nullptr) e->raise_event(compute_string_hash(name));
}

}  // namespace

// ---- the level table ----

void combo_level_info::unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, owner, section); }

void combo_level_info::release_members() { name.finalize(); }

// ---- life ----

combo_interface::combo_interface() : levels{} {
  constructed = 1;
  levels.owns_elements = 1;
  reset_state();
}

combo_interface::~combo_interface() { release_members(); }

// Clears the best figures too, so it serves set-up and loading, while end_combo resets only the
// running combo. Level -1 means that no level has been reached.
void combo_interface::reset_state() {
  combo_timer = hold_time = meter = 0.0f;
  active = 0;
  pad_33[0] = pad_33[1] = pad_33[2] = 0;
  hit_count = last_hit_count = last_reward = best_hit_count = 0;
  multiplier = 1;
  std::fill(std::begin(kind_flags), std::end(kind_flags), 0);
  distinct_kinds = 0;
  level_index = best_level = -1;
}

void combo_interface::post_unmash() {
  generic_interface::post_unmash();
  // The owner word of an image is whatever the data tool left there; the
  // entity that loads it sets its own.
  owner = nullptr;
  levels.post_unmash_elements();
  // Whatever the image held in the running fields is discarded; only the level table is kept from
  // it.
  reset_state();
}

void combo_interface::release_members() {
  // The loaded levels lie in the image and only give back their names.
  levels.owns_elements = 1;
  levels.clear();
  owner = nullptr;
}

void combo_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The count has to be read before the elements it sizes.
  levels.unmash_count(info, owner_object, section);
  levels.unmash(info, owner_object, section);
}

// ---- counting ----

void combo_interface::inc_combo_counter(float amount, int32_t kind) {
  if (amount >= 1.0f) {
    // Runs while the count is still 0, so a listener to COMBO_BEGIN sees no hits yet.
    if (hit_count == 0) begin_combo();
    combo_timer = combo_time;
    // 2147483520 is the largest float below 2^31. Casting a larger one to int32_t would be
    // undefined, so such amounts become INT32_MAX, and the sum is made in 64 bits so that it
    // cannot overflow.
    const int32_t n = amount >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(amount);
    const int64_t after = static_cast<int64_t>(hit_count) + n;
    constexpr int32_t thresholds[3] = {50, 100, 250};
    // Awards each threshold that this hit crosses, not just the one it lands on: from 40 hits, an
    // amount of 70 gives 110 and awards both 77 and 78.
    for (int32_t i = 0; i < 3; ++i)
      if (hit_count < thresholds[i] && after >= thresholds[i]) interfaces_game().award_achievement(77 + i);
    hit_count = static_cast<int32_t>(std::clamp<int64_t>(after, 0, max_hits));
  } else if (amount > 0.0f) {
    if (hit_count < 1) return;
    // An amount of 0.25 returns a quarter of combo_time, never past a full timer.
    combo_timer = std::clamp(combo_timer + combo_time * amount, 0.0f, combo_time);
  }
  // A negative kind passes this test and is ignored by set_combo_stat_achieved, but the level is
  // still brought up to date. A kind of kind_count or more skips both.
  if (hit_count > 0 && kind < kind_count) {
    set_combo_stat_achieved(kind);
    update_combo_level();
  }
}

// Sets the count without starting a combo or its timer. A lower count does not take a level back,
// since update_combo_level only climbs.
void combo_interface::set_combo_counter(int32_t count) {
  hit_count = std::clamp(count, 0, max_hits);
  update_combo_level();
}

// A kind counts once per round. Ground, air and wall together raise the multiplier and open a new
// round, so the first full set gives x2 with all flags clear. At x4 the flags stay set and nothing
// more is gained.
void combo_interface::set_combo_stat_achieved(int32_t kind) {
  if (kind < 0 || kind >= kind_count || kind_flags[kind] != 0) return;
  kind_flags[kind] = 1;
  if (++distinct_kinds >= 3 && multiplier < 4) {
    ++multiplier;
    std::fill(std::begin(kind_flags), std::end(kind_flags), 0);
    distinct_kinds = 0;
  }
}

void combo_interface::set_active_value(float seconds) {
  // Replaces the hold time instead of adding to it, and is ignored outside a combo.
  if (active != 0) hold_time = seconds;
}

void combo_interface::add_hit_to_meter(int32_t damage_value, float hold) {
  // Each point of damage adds 0.1, so 30 damage adds 3 and 1000 fill the meter, which
  // get_meter_fraction reads against 100.
  if (damage_value > 0) meter += 0.1f * static_cast<float>(damage_value);
  // A negative hold asks for the default of a third of a second.
  set_active_value(hold < 0.0f ? 10.0f / 30.0f : hold);
}

void combo_interface::begin_combo() {
  combo_timer = combo_time;
  active = 1;
  std::fill(std::begin(kind_flags), std::end(kind_flags), 0);
  distinct_kinds = 0;
  raise_at(owner, "COMBO_BEGIN");
}

void combo_interface::update_combo_level() {
  bool advanced = false;
  // One call may climb several levels: with thresholds 5, 10 and 20, a count of 12 goes from -1 to
  // index 1. The climb stops at the first null entry or unmet threshold, so the table has to be in
  // rising order.
  while (level_index + 1 < static_cast<int32_t>(levels.size()) && levels[level_index + 1] != nullptr &&
         hit_count >= levels[level_index + 1]->threshold) {
    ++level_index;
    advanced = true;
  }
  // The effects play once per call, however many levels were climbed.
  if (!advanced) return;
  interfaces_game().play_screen_point_effect(compute_string_hash("update_current_combo_level_effect_1"), effect_x, effect_y,
                                     5.0f);
  interfaces_game().play_screen_point_effect(compute_string_hash("update_current_combo_level_effect_2"), effect_x, effect_y,
                                     10.0f);
}

// ---- the frame ----

void combo_interface::frame_advance(float dt) {
  float step = dt;
  generic_interface* pi = entity_get_interface(owner, interface_type_player);
  // Time runs at nine tenths while the owner stands on neither ground nor wall, and at full rate
  // otherwise or without a standing interface.
  const auto fallback = [&] {
    standing_interface* s = standing_of(owner);
    if (s != nullptr && (s->flags & (standing_on_ground | standing_on_wall)) == 0) return dt * 0.9f;
    return dt;
  };
  // The player's state can slow the drain: in state 2, a dt of 0.1 takes only 0.05 from the hold
  // time or the timer.
  if (pi != nullptr && pi->is_a(player_interface::mash_class_hash)) {
    switch (static_cast<player_interface*>(pi)->get_state_id()) {
      case 6: case 8: case 16: case 32: step = dt * 0.75f; break;
      case 2: case 3: step = dt * 0.5f; break;
      case 9: step = interfaces_game().hero_combat_pulse_on(owner) ? dt * 0.5f : fallback(); break;
      default: step = fallback(); break;
    }
  } else {
    step = fallback();
  }

  if (active != 0) {
    // Only one of the two drains in a frame, and what the hold time overshoots is not taken from
    // the combo timer.
    if (hold_time > 0.0f)
      hold_time -= step;
    else
      combo_timer -= step;
    if (active != 0 && combo_timer <= 0.0f) end_combo();
  }
  // Sampled once a frame, not at each hit.
  best_hit_count = std::max(best_hit_count, hit_count);
  best_level = std::max(best_level, level_index);

  if (!interfaces_game().debug_panel_exists()) return;
  // Cleared before the timer is tested, so the lines of a finished combo do not stay on the panel.
  for (int32_t line = 0; line < 4; ++line) interfaces_game().debug_panel_clear_line(line);
  if (combo_timer <= 0.0f) return;
  char text[96];
  if (hit_count > 0) {
    std::snprintf(text, sizeof text, hit_count > 1 ? "%d Hits" : "%d Hit", hit_count);
    interfaces_game().debug_panel_set_line(0, text);
  }
  const float fraction = get_meter_fraction();
  if (fraction < 1.0f)
    std::snprintf(text, sizeof text, "Combo Meter: %2.0f%%", fraction * 100.0f);
  else
    std::snprintf(text, sizeof text, "%s", interfaces_game().hero_in_black_mode(owner) ? "Power Mode Active" : "Speed Active");
  interfaces_game().debug_panel_set_line(3, text);
  mString name;
  get_level_name(name);
  std::snprintf(text, sizeof text, "%s", name.c_str());
  interfaces_game().debug_panel_set_line(1, text);
  char styles[32] = "";
  // Multiplier 2 with ground and wall recorded gives x2G_W; at multiplier 1 the prefix is left
  // out.
  if (multiplier > 1) std::snprintf(styles, sizeof styles, "x%d", multiplier);
  const size_t at = std::strlen(styles);
  std::snprintf(styles + at, sizeof styles - at, "%c%c%c", kind_flags[kind_ground] ? 'G' : '_',
                kind_flags[kind_air] ? 'A' : '_', kind_flags[kind_wall] ? 'W' : '_');
  interfaces_game().debug_panel_set_line(2, styles);
}

void combo_interface::end_combo() {
  // The first level, index 0, ends without a message or effect, though award_combo_reward still
  // pays for it.
  if (hit_count > 0 && level_index > 0 && interfaces_game().hud_message_display_exists()) {
    mString name;
    get_level_name(name);
    char text[256];
    const char* hits_format = interfaces_game().global_text_by_index(text_combo_hits);
    if (hits_format != nullptr) {
      std::snprintf(text, sizeof text, hits_format, hit_count, name.c_str());
      interfaces_game().hud_show_message(text, message_seconds);
    }
    const char* reward_format = interfaces_game().global_text_by_index(text_combo_reward);
    if (reward_format != nullptr) {
      std::snprintf(text, sizeof text, reward_format, levels[level_index]->reward);
      interfaces_game().hud_show_message(text, message_seconds);
    }
    interfaces_game().play_screen_point_effect(compute_string_hash("end_combo_effect"), effect_x, effect_y, 5.0f);
  }
  // Must come before the resets, because it reads the level, the multiplier and the kind flags.
  award_combo_reward();
  combo_timer = hold_time = meter = 0.0f;
  active = 0;
  last_hit_count = hit_count;
  hit_count = 0;
  multiplier = 1;
  level_index = -1;
  std::fill(std::begin(kind_flags), std::end(kind_flags), 0);
  distinct_kinds = 0;
  // Reports go out after the reset, so a listener finds the running fields cleared and the result
  // in last_hit_count and last_reward.
  quest_event_sink().quest_game_event(2);
  raise_at(owner, "COMBO_END");
  if (generic_interface* s = entity_get_interface(owner, interface_type_sound))
    if (s->is_a(sound_interface::mash_class_hash))
      static_cast<sound_interface*>(s)->set_rtpc(compute_string_hash("combo_count"), 0.0f);
}

void combo_interface::award_combo_reward() {
  const int32_t base = level_index >= 0 && level_index < static_cast<int32_t>(levels.size()) && levels[level_index]
                           ? levels[level_index]->reward
                           : 0;
  const int32_t reward = base * multiplier;
  // Stored before the early returns, so it is right even when no experience can be given.
  last_reward = reward;
  rpg_interface* rpg = rpg_interface_of(owner);
  if (rpg == nullptr || reward <= 0) return;
  vector3d from_528{}, from_538{}, from_547{};
  interfaces_game().screen_point_to_world(528.0f, 63.0f, 10.0f, &from_528);
  interfaces_game().screen_point_to_world(538.0f, 63.0f, 10.0f, &from_538);
  interfaces_game().screen_point_to_world(547.0f, 63.0f, 10.0f, &from_547);
  // Indexed by kind, so each share starts from its own screen point whatever the kinds' numeric
  // order.
  const vector3d* start_of[kind_count] = {};
  start_of[kind_wall] = &from_547;
  start_of[kind_air] = &from_538;
  start_of[kind_ground] = &from_528;
  // Raising the multiplier cleared the flags, so they no longer tell which kinds were used. All
  // three get an equal share: a base of 150 at x2 gives 100 each.
  if (multiplier > 1) {
    const float share = static_cast<float>(reward) / 3.0f;
    if (share > 0.0f)
      for (int32_t kind : {kind_wall, kind_air, kind_ground}) rpg->add_experience(share, kind, *start_of[kind], nullptr);
    return;
  }
  if (distinct_kinds <= 0) return;
  // At x1 only the recorded kinds share: a reward of 100 with ground and air gives 50 to each and
  // nothing to wall.
  const float share = static_cast<float>(reward) / static_cast<float>(distinct_kinds);
  if (share <= 0.0f) return;
  for (int32_t kind : {kind_wall, kind_air, kind_ground})
    if (kind_flags[kind] != 0) rpg->add_experience(share, kind, *start_of[kind], nullptr);
}

// ---- readers ----

float combo_interface::get_timer_fraction() const { return std::clamp(combo_timer / combo_time, 0.0f, 1.0f); }

float combo_interface::get_meter_fraction() const { return std::clamp(meter / 100.0f, 0.0f, 1.0f); }

void combo_interface::level_text(int32_t index, mString& out) const {
  // Emptied first, so a bad index, a null level or a missing text all leave an empty name.
  out = mString();
  if (index < 0 || index >= static_cast<int32_t>(levels.size()) || levels[index] == nullptr) return;
  const int32_t text = interfaces_game().find_global_text_index(compute_string_hash(levels[index]->name.c_str()));
  if (text < 0) return;
  if (const char* s = interfaces_game().global_text_by_index(text)) out = mString(s);
}

void combo_interface::get_level_name(mString& out) const { level_text(level_index, out); }
void combo_interface::get_best_level_name(mString& out) const { level_text(best_level, out); }

void combo_interface::saved_words(uint32_t out[2]) const {
  out[0] = static_cast<uint32_t>(best_hit_count);
  // A best level of -1 travels as 0xFFFFFFFF and comes back as -1 in restore_words.
  out[1] = static_cast<uint32_t>(best_level);
}

void combo_interface::restore_words(const uint32_t words[2]) {
  best_hit_count = std::clamp(static_cast<int32_t>(words[0]), 0, max_hits);
  // Only the lower end is limited here; level_text checks the index against the table when it is
  // used.
  best_level = std::max(static_cast<int32_t>(words[1]), -1);
}

// ---- the attack code's side ----

int32_t get_combo_kind(uint32_t attack_flags, entity_base* attacker) {
  // The order decides: this flag beats everything, then the attacker's standing, and the other
  // attack flags count only when there is no standing interface.
  if ((attack_flags & attack_flag_air) != 0) return combo_interface::kind_air;
  if (standing_interface* s = standing_of(attacker)) {
    if ((s->flags & standing_on_wall) != 0) return combo_interface::kind_wall;
    if ((s->flags & standing_on_ground) != 0) return combo_interface::kind_ground;
    return combo_interface::kind_air;
  }
  if (attack_flags == 0) return combo_interface::kind_ground;
  // Wall is tested first, so 0x18000 counts as a wall attack.
  if ((attack_flags & attack_flag_wall) != 0) return combo_interface::kind_wall;
  if ((attack_flags & attack_flag_air_alone) != 0) return combo_interface::kind_air;
  return combo_interface::kind_ground;
}

int32_t get_combo_kind(entity_base* attacker, const damage_info* attack) {
  return get_combo_kind(attack != nullptr ? attack->flags : 0u, attacker);
}

combo_interface* combo_interface_of(const entity_base* e) {
  generic_interface* c = entity_get_interface(e, interface_type_combo);
  return c != nullptr && c->is_a(combo_interface::mash_class_hash) ? static_cast<combo_interface*>(c) : nullptr;
}

void combat_hit_combo_update(entity_base* attacker, const damage_info* attack, float hit_value, float hold,
                             int32_t damage_value) {
  combo_interface* combo = combo_interface_of(attacker);
  if (combo == nullptr) return;
  // Goes first because a combo's opening hit sets active, without which add_hit_to_meter could not
  // set the hold time.
  combo->inc_combo_counter(hit_value, get_combo_kind(attacker, attack));
  combo->add_hit_to_meter(damage_value, hold);
  // The sound parameter is one above the count, so five hits send 6; end_combo sets it back to 0.
  create_sound_interface_on_demand(attacker)->set_rtpc(compute_string_hash("combo_count"),
                                                        static_cast<float>(combo->hit_count + 1));
}

void bind_combo_mash_classes() {
  mash_bind_class<combo_interface>();
  mash_bind_class<combo_level_info>();
}
