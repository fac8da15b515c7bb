/*
 * Turns script calls into actions on the hero, his combo counter or an enemy's effects. The table
 * at the end pairs each script name with the size of its arguments and the function to run, and
 * that function reads its arguments at byte offsets from the start of the block. The target is
 * looked up afresh on each call and nothing happens if it is missing, except that the three
 * searches still push a vector, the origin. No state is kept here between calls beyond the two
 * effect names.
 */
#include "natives/hero/hero_control_natives.h"

#include "core/strings/string_hash.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/combo_interface.h"
#include "natives/hero/hero_reach.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

// Argument widths in bytes, used both for the offsets in the functions and for the sizes in the
// table, so the two must be changed together. An entity argument takes one n, as a num does.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

const vector3d zero_vector{0.0f, 0.0f, 0.0f};

// A num truncated toward zero as a whole number; out of the 32-bit range
// (or NaN) it is no number the callee knows, which reads as `otherwise`.
int32_t whole(float value, int32_t otherwise) {
  // Casting a float that does not fit is undefined in C++, so the range is tested first; NaN fails
  // both comparisons. 3.9 gives 3 and -1.75 gives -1, while 2147483648.0 gives `otherwise`.
  return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : otherwise;
}

void lock_mode(script_stack*, const uint8_t* at) {
  if (player_interface* pi = native_hero_player()) pi->set_mode_locked(script_native_flag(script_native_num(at, 0)));
}

// (mode, unused vector3d): the mode truncated to a whole number.
void set_desired_mode(script_stack*, const uint8_t* at) {
  // The vector is not read but still counts in the table's size, n + v. A mode that is no usable
  // number becomes 0.
  if (player_interface* pi = native_hero_player()) pi->set_desired_mode(whole(script_native_num(at, 0), 0));
}

void force_evade(script_stack*, const uint8_t* at) {
  const vector3d d = script_native_vector(at, 0);
  if (player_interface* pi = native_hero_player()) pi->force_evade(d.x, d.y, d.z);
}

// Anything the flag test takes as set becomes exactly 1, so 0.5 switches the explosions on just as
// 1.0 does.
void thrown_props_explode(script_stack*, const uint8_t* at) {
  if (player_interface* pi = native_hero_player())
    pi->set_thrown_props_explode(script_native_flag(script_native_num(at, 0)) ? 1 : 0);
}

void noone_attack_me_time(script_stack*, const uint8_t* at) {
  if (player_interface* pi = native_hero_player()) pi->set_noone_attack_me_time(script_native_num(at, 0));
}

// The speed lines over an enemy about to strike: size 1 the large, 0 the
// small one; any other size shows nothing.
void attack_indicator_of_size(entity_base* e, int32_t size) {
  // Static, so each name is hashed once, on the first call, and not for every indicator.
  static const string_hash large("ise_lego_speedline_charge_lg");
  static const string_hash small("ise_lego_speedline_charge_sm");
  if (e == nullptr || (size != 0 && size != 1)) return;
  e->add_ise_effect_on(size == 1 ? large : small, string_hash(0u));
}

void attack_indicator(script_stack*, const uint8_t* at) {
  attack_indicator_of_size(entity_base_from_handle(script_native_word(at, 0)), 1);
}

// The fallback is -1 because it matches neither size, so a NaN shows nothing, where 0 would show
// the small one. Truncation comes first: 1.7 is the large one, 0.9 and -0.5 both the small one.
void attack_indicator_sized(script_stack*, const uint8_t* at) {
  attack_indicator_of_size(entity_base_from_handle(script_native_word(at, 0)), whole(script_native_num(at, n), -1));
}

// (point, radius, drop, rise, least speed) -> the middle of the best pole,
// each component in double precision; the origin when none qualifies.
void find_best_pole_native(script_stack* stack, const uint8_t* at) {
  vector3d result = zero_vector;
  if (entity_base* hero = native_game_hero()) {
    // Value-initialised, so the validity check below reads a defined record even if the search
    // puts nothing in it.
    pole_record pole{};
    find_best_pole(pole, hero, script_native_vector(at, 0), script_native_num(at, v), script_native_num(at, v + n),
                   script_native_num(at, v + 2 * n), script_native_num(at, v + 3 * n));
    if (pole_is_valid(pole)) {
      const vector3d a = pole_get_point_a(pole), b = pole_get_point_b(pole);
      // The sum is formed in double so that it neither overflows nor loses digits before it is
      // halved; ends at 1.0 and 4.0 give 2.5.
      auto mid = [](float p, float q) {
        return static_cast<float>((static_cast<double>(p) + static_cast<double>(q)) * 0.5);
      };
      result = vector3d{mid(a.x, b.x), mid(a.y, b.y), mid(a.z, b.z)};
    }
  }
  // Reached on each path, because the script expects three words on its stack whether or not there
  // was a hero or a pole.
  script_native_push_vector(stack, result);
}

// (point, four numbers): the search reads none of them.
void find_best_wall_hang_spot_native(script_stack* stack, const uint8_t*) {
  vector3d result = zero_vector;
  // The result already holds the origin when it is passed in, so that is the answer if the search
  // leaves it alone.
  if (entity_base* hero = native_game_hero()) find_best_wall_hang_spot(result, hero);
  script_native_push_vector(stack, result);
}

// Two vectors come first, at 0 and v, then three nums from 2 * v on, which adds up to the 2 * v +
// 3 * n given in the table.
void find_best_web_subdue_position_native(script_stack* stack, const uint8_t* at) {
  vector3d result = zero_vector;
  if (entity_base* hero = native_game_hero())
    find_best_web_subdue_position(result, hero, script_native_vector(at, 0), script_native_vector(at, v),
                                  script_native_num(at, 2 * v), script_native_num(at, 2 * v + n),
                                  script_native_num(at, 2 * v + 2 * n));
  script_native_push_vector(stack, result);
}

// Script combos count as combo stat 6.
constexpr int32_t script_combo_stat = 6;

combo_interface* hero_combo() { return native_hero_interface<combo_interface>(interface_type_combo); }

// The amount goes on as a float, untruncated, unlike the value in set_combo_counter.
void inc_combo_counter(script_stack*, const uint8_t* at) {
  if (combo_interface* c = hero_combo()) c->inc_combo_counter(script_native_num(at, 0), script_combo_stat);
}

void set_combo_counter(script_stack*, const uint8_t* at) {
  // A number outside the 32-bit range sets the counter to 0, not to its upper limit: 5000 is still
  // cut to 999 by the interface, but 1e10 arrives there as 0.
  if (combo_interface* c = hero_combo()) c->set_combo_counter(whole(script_native_num(at, 0), 0));
}

void set_combo_stat_achieved(script_stack*, const uint8_t* at) {
  // Falls back to -1 and not 0, since 0 would be the index of a stat and a NaN would then mark it
  // as achieved.
  if (combo_interface* c = hero_combo()) c->set_combo_stat_achieved(whole(script_native_num(at, 0), -1));
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The byte count of each entry must equal the widths of the argument types in its name, in that
// order: `vector3d__num__num__num__num` is v + 4 * n. The functions rely on it for their offsets,
// so a changed signature means changing the entry and the function alike.
const script_core_native all[] = {
    entry<n, lock_mode>({0, 635, "slf__quellan_lock_mode__num__t"}),
    entry<n + v, set_desired_mode>({0, 174, "slf__quellan_set_desired_mode__num__vector3d__t"}),
    entry<v, force_evade>({0, 182, "slf__quellan_force_evade__vector3d__t"}),
    entry<n, thrown_props_explode>({0, 647, "slf__quellan_set_thrown_props_explode_on_entity_collide__num__t"}),
    entry<n, noone_attack_me_time>({0, 867, "slf__quellan_set_noone_attack_me_time__num__t"}),
    entry<n, attack_indicator>({0, 640, "slf__trigger_attack_indicator__entity__t"}),
    entry<2 * n, attack_indicator_sized>({0, 860, "slf__trigger_attack_indicator__entity__num__t"}),
    entry<v + 4 * n, find_best_pole_native>({0, 184, "slf__quellan_find_best_pole__vector3d__num__num__num__num__t"}),
    entry<v + 4 * n, find_best_wall_hang_spot_native>(
        {0, 419, "slf__quellan_find_best_wall_hang_spot__vector3d__num__num__num__num__t"}),
    entry<2 * v + 3 * n, find_best_web_subdue_position_native>(
        {0, 645, "slf__quellan_find_best_web_subdue_position__vector3d__vector3d__num__num__num__t"}),
    entry<n, inc_combo_counter>({0, 865, "slf__quellan_inc_combo_counter__num__t"}),
    entry<n, set_combo_counter>({0, 185, "slf__quellan_set_combo_counter__num__t"}),
    entry<n, set_combo_stat_achieved>({0, 646, "slf__quellan_set_combo_stat_achieved__num__t"}),
};

}  // namespace

// The span views the static table, so it stays valid for as long as the program runs.
std::span<const script_core_native> hero_control_natives() { return all; }
