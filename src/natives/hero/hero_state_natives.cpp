/*
 * Answers script questions about the hero's state, his web, swing, combat and combo, and about the
 * alignment meter and the camera. These natives take no arguments: each looks up what it needs at
 * the time of the call, reads it and pushes one answer, apart from two that act on his webs and
 * push nothing. Yes-or-no questions are small predicates wrapped by hero_test and plain numbers
 * are getters wrapped by hero_value, while the rest have functions of their own. Where the hero or
 * the needed object is missing, the answer is false, 0, no entity or the origin, so a script
 * cannot tell that case from a real answer of the same value.
 */
#include "natives/hero/hero_state_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/progression/meter_manager.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "interfaces/combo_interface.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/hero/hero_reach.h"
#include "natives/player/camera_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"

namespace {

const vector3d zero_vector{0.0f, 0.0f, 0.0f};

entity_base* game_hero() { return native_game_hero(); }
player_interface* hero_player() { return native_hero_player(); }
quellan_dvx_player_interface* hero_own() { return native_hero_own(); }

// Accepts null, so a caller may pass the result of a lookup unchecked; once this returns true the
// pointer is known to be good to use.
bool in_state(const player_interface* pi, int32_t id) { return pi != nullptr && pi->get_state_id() == id; }

// A query of the hero's interface answered as a truth value; false without
// an interface.
template <bool (*test)(player_interface&)>
void hero_test(script_stack* stack, const uint8_t*) {
  // The predicate is a template argument, so each question becomes a plain function with the
  // signature the table needs, and the null check stands here once: predicates get a reference and
  // need no check of their own.
  player_interface* pi = hero_player();
  script_native_push_bool(stack, pi != nullptr && test(*pi));
}

// For questions that are settled by the state id alone, such as falling and jumping.
template <int32_t id>
bool state_is(player_interface& pi) {
  return pi.get_state_id() == id;
}
bool crawling(player_interface& pi) { return pi.get_state_id() == hero_state_crawl; }
// The on-wall question of the base interface, which the hero leaves alone:
// it never holds, so scripts ask for wall mode instead.
bool on_wall(player_interface& pi) { return pi.player_interface::is_on_wall(); }
bool on_ceiling(player_interface& pi) { return pi.is_on_ceiling(); }
bool on_ground(player_interface& pi) { return pi.is_on_ground(); }
bool swinging(player_interface& pi) { return pi.is_swinging(); }
// The state is asked as well as the flag, so a run flag that is set in some other state, say in a
// jump, does not count as running.
bool running(player_interface& pi) { return pi.get_state_id() == hero_state_standing && pi.is_running(); }
bool sprinting(player_interface& pi) { return pi.get_state_id() == hero_state_standing && pi.is_sprinting(); }
// Reads the same sprint flag as sprinting but in the crawl state. As the hero has one state id at
// a time, at most one of the two questions holds.
bool sprint_crawling(player_interface& pi) { return pi.get_state_id() == hero_state_crawl && pi.is_sprinting(); }
bool wall_sprinting(player_interface& pi) { return pi.is_wall_sprinting(); }
bool in_wall_mode(player_interface& pi) {
  // Wall mode is known only to the hero's own class, so an interface that does not cast to it
  // answers false.
  const quellan_dvx_player_interface* hero = quellan_dvx_cast(&pi);
  return hero != nullptr && hero->is_in_wall_mode();
}
bool mode_locked(player_interface& pi) { return pi.is_mode_locked(); }
bool in_approach(player_interface& pi) { return pi.get_webcast_approach() > 0; }
bool approach_counter(player_interface& pi) { return pi.is_in_approach_counter(); }
// Only the result 3 counts; the other results answer false.
bool webcast_crit_anywhere(player_interface& pi) { return pi.get_webcast_result() == 3; }
bool sloppy_dodge(player_interface& pi) { return pi.is_in_sloppy_dodge(); }
bool tight_dodge(player_interface& pi) { return pi.is_in_tight_dodge(); }
// Both parts are needed: the focus bit on a player of another kind does not count.
bool focus_mode(player_interface& pi) { return pi.get_player_kind() == 1 && pi.is_focus_bit(); }

// Standing on the floor in earnest: upright, the standing interface's
// on-floor bit set, and not running up a wall.
void truly_on_the_ground(script_stack* stack, const uint8_t*) {
  entity_base* hero = game_hero();
  bool on = false;
  // Both interfaces are checked before either is read, because the standing flags below are
  // fetched for the hero without a further check.
  if (hero != nullptr && interface_table_has(hero, interface_type_standing) && interface_table_has_player(hero)) {
    player_interface* pi = player_interface_cast(entity_get_interface(hero, interface_type_player));
    // Stricter than on_ground: a hero who reports himself on the ground still gets false here if
    // the floor bit is clear or he is sprinting on a wall. The null test has to stay first, as the
    // later terms use pi.
    on = pi != nullptr && pi->is_on_ground() &&
         (standing_interface_flags_of(hero) & standing_interface::flag_standing) != 0 && !pi->is_wall_sprinting();
  }
  script_native_push_bool(stack, on);
}

// The getter is a template argument, so one body serves the approach and swing angle questions. A
// call through a member pointer still reaches the override if the getter is virtual.
template <float (player_interface::*value)() const>
void hero_value(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_stack_push_num(stack, pi != nullptr ? (pi->*value)() : 0.0f);
}

// The mode a script gets is the state id that the predicates above compare, converted to a num.
void mode(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_stack_push_num(stack, pi != nullptr ? static_cast<float>(pi->get_state_id()) : 0.0f);
}

void stick_direction(script_stack* stack, const uint8_t*) {
  player_interface* pi = hero_player();
  // The getter returns a pointer that is read at once, so it has to point at a vector whenever
  // there is an interface.
  script_native_push_vector(stack, pi != nullptr ? *pi->get_movement_direction() : zero_vector);
}

void hide_web_dangles(script_stack*, const uint8_t*) {
  if (player_interface* pi = hero_player()) pi->hide_web_dangles();
}

// The current web goes, leaving its dangle.
void break_web(script_stack*, const uint8_t*) {
  if (player_interface* pi = hero_player()) pi->break_web(0, true);
}

// Where the hero's swing web holds, while he swings; the origin otherwise.
void swing_anchor_position(script_stack* stack, const uint8_t*) {
  const quellan_dvx_player_interface* pi = hero_own();
  // The state is asked first, which also covers a null pi, so an anchor left from an earlier swing
  // is not reported. An anchor may still be missing during a swing, hence the second null check.
  const hero_hand_record* anchor = in_state(pi, hero_state_swing) ? pi->get_current_anchor() : nullptr;
  script_native_push_vector(stack, anchor != nullptr ? anchor->anchor_point : zero_vector);
}

// The pole swing's speed as the pole record keeps it: the spin rate, the
// range it moves in and the two boost levels. False off a pole.
// TODO(hero): a steep pole (uses_alternate_pole_speeds, is_pole_steep)
// swings within the alternate range the hero's data gives; until the data
// carries one, both kinds of pole share the state's range.
struct pole_speeds {
  float speed, minimum, maximum, level_1, level_2;
};
// *out is written only when the function returns true. Both callers leave their struct
// uninitialised and must test the result before they read it.
bool pole_swing_speeds(pole_speeds* out) {
  quellan_dvx_player_interface* pi = hero_own();
  if (!in_state(pi, hero_state_pole_swinging)) return false;
  // Being in the pole swinging state does not settle that there is a record, so that is checked
  // separately.
  const pole_swing_params* params = pole_swing_params_of(pi);
  if (params == nullptr) return false;
  *out = pole_speeds{params->current_spin_rate, plr_loco_pole_swinging_state::min_spin_rate,
                     plr_loco_pole_swinging_state::max_spin_rate, params->medium_threshold, params->fast_threshold};
  return true;
}

// Where the speed lies in the range, 0 at its bottom and 1 at its top; not
// held to it, so a boosted swing reads above 1.
void pole_swing_speed(script_stack* stack, const uint8_t*) {
  pole_speeds s;
  const bool on = pole_swing_speeds(&s);
  // With a range of 2 to 6, a speed of 5 gives 0.75, 8 gives 1.5 and 1 gives -0.25. The two ends
  // of the range must differ, as their distance is the divisor.
  script_stack_push_num(stack, on ? (s.speed - s.minimum) / (s.maximum - s.minimum) : 0.0f);
}

void pole_swing_boost_level(script_stack* stack, const uint8_t*) {
  pole_speeds s;
  float level = 0.0f;
  // Tested from the higher level down, because a speed past level_2 is normally past level_1 too.
  // The bounds are inclusive: with levels at 4 and 6, a speed of 6 gives 2, 4 gives 1 and 3.9
  // gives 0.
  if (pole_swing_speeds(&s)) level = s.speed >= s.level_2 ? 2.0f : s.speed >= s.level_1 ? 1.0f : 0.0f;
  script_stack_push_num(stack, level);
}

// The hero's attack target while it lives, else his lock-on target while it
// lives, else none.
void hero_target(script_stack* stack, const uint8_t*) {
  const quellan_dvx_player_interface* pi = hero_own();
  entity_handle target = 0;
  if (pi != nullptr) {
    // The order of the list is the order of preference, and `target == 0` keeps a later handle
    // from replacing an earlier one. A handle whose entity is gone is passed over, so if the focus
    // target has died and the current target lives, the current one is pushed.
    for (const entity_handle h : {pi->get_focus_target(), pi->get_current_target()})
      if (target == 0 && h != 0 && entity_base_from_handle(h) != nullptr) target = h;
  }
  script_stack_push_word(stack, target);
}

template <bool reservists>
void engagement_count(script_stack* stack, const uint8_t*) {
  // The hero is passed on without a check here; only the combat target that comes out at the end
  // is tested, and without one the count is 0.
  const combat_target_inode* ct = ai_combat_target_of(ai_core_of(game_hero()));
  float count = 0.0f;
  if (ct != nullptr) count = static_cast<float>(reservists ? ct->num_reservists() : ct->num_engagers());
  script_stack_push_num(stack, count);
}

void block_strength(script_stack* stack, const uint8_t*) {
  const player_interface* pi = hero_player();
  script_stack_push_num(stack, pi != nullptr ? pi->get_block_strength() : 0.0f);
}

template <bool last>
void combo_count(script_stack* stack, const uint8_t*) {
  // Both counts are read straight from the combo's fields, and `last` picks the field at compile
  // time. The lookup gives null for a hero without a combo interface, which reads as 0.
  const combo_interface* combo = native_hero_interface<combo_interface>(interface_type_combo);
  script_stack_push_num(stack, combo != nullptr ? static_cast<float>(last ? combo->last_hit_count : combo->hit_count)
                                                : 0.0f);
}

void prop_to_throw(script_stack* stack, const uint8_t*) {
  // Starts at 0, so if the getter writes nothing the script receives no entity; whatever the
  // getter returns is not looked at.
  entity_handle h = 0;
  if (const player_interface* pi = hero_player()) pi->get_prop_to_throw(&h);
  script_stack_push_word(stack, h);
}

void prop_to_throw_attach_point(script_stack* stack, const uint8_t*) {
  // As with the prop itself, the starting value is the answer when there is no interface or the
  // getter leaves the point alone.
  vector3d point = zero_vector;
  if (const player_interface* pi = hero_player()) pi->get_prop_attach_point(&point);
  script_native_push_vector(stack, point);
}

// The alignment meter is the hero's game meter of type 1.
constexpr uint32_t alignment_meter = 1;
template <bool fraction>
void alignment(script_stack* stack, const uint8_t*) {
  // Goes through the meter manager and not through the hero, so it depends only on the manager
  // being there. The fraction is pushed as the manager gives it: although the script name says
  // percent, nothing is multiplied by 100 here.
  float value = 0.0f;
  if (g_meter_manager != nullptr)
    value = fraction ? g_meter_manager->get_meter_fraction(alignment_meter)
                     : g_meter_manager->get_meter_value(alignment_meter);
  script_stack_push_num(stack, value);
}

// The current camera's forward (z) axis.
void camera_z_facing(script_stack* stack, const uint8_t*) {
  const camera* c = game_camera();
  vector3d z = zero_vector;
  // A camera can exist without a world matrix, so both are checked. The matrix keeps its axes in
  // rows, which makes z the first three cells of row 2; without a camera the answer is the zero
  // vector, which is no direction at all.
  if (c != nullptr && c->world_po != nullptr) {
    const matrix4x4& po = *c->world_po;
    z = vector3d{po.m[2][0], po.m[2][1], po.m[2][2]};
  }
  script_native_push_vector(stack, z);
}

// Zero argument bytes, which is why the functions above leave their second parameter unnamed:
// there is nothing there to read.
template <auto run>
constexpr script_core_native none(script_native_slot at) {
  return script_argument_entry<0, run>(at);
}

// Only natives without arguments belong here, since each entry goes through none. Several entries
// differ just in a template argument, such as engagement_count<false> for engagers and <true> for
// reservists, so a swapped flag would still compile and answer the wrong question.
const script_core_native all[] = {
    none<stick_direction>({0, 163, "slf__quellan_stick_dir_in_world_coords__t"}),
    none<hero_test<crawling>>({0, 165, "slf__quellan_is_crawling__t"}),
    none<hero_test<on_wall>>({0, 400, "slf__quellan_is_on_wall__t"}),
    none<hero_test<on_ceiling>>({0, 626, "slf__quellan_is_on_ceiling__t"}),
    none<hero_test<on_ground>>({0, 846, "slf__quellan_is_on_ground__t"}),
    none<truly_on_the_ground>({0, 166, "slf__quellan_is_truly_on_the_ground__t"}),
    none<hero_test<swinging>>({0, 401, "slf__quellan_is_swinging__t"}),
    none<hero_test<running>>({0, 627, "slf__quellan_is_running__t"}),
    none<hero_test<sprinting>>({0, 402, "slf__quellan_is_sprinting__t"}),
    none<hero_test<sprint_crawling>>({0, 848, "slf__quellan_is_sprint_crawling__t"}),
    none<hero_test<state_is<hero_state_falling>>>({0, 847, "slf__quellan_is_falling__t"}),
    none<hero_test<state_is<hero_state_jump>>>({0, 167, "slf__quellan_is_jumping__t"}),
    none<hero_test<wall_sprinting>>({0, 628, "slf__quellan_is_wallsprinting__t"}),
    none<hero_test<in_wall_mode>>({0, 168, "slf__quellan_is_in_wallmode__t"}),
    none<mode>({0, 409, "slf__quellan_get_mode__t"}),
    none<hero_test<mode_locked>>({0, 855, "slf__quellan_is_mode_locked__t"}),
    none<hide_web_dangles>({0, 845, "slf__quellan_hide_web_dangles__t"}),
    none<break_web>({0, 634, "slf__quellan_break_web__t"}),
    none<hero_test<in_approach>>({0, 403, "slf__quellan_is_in_webcast_approach__t"}),
    none<hero_test<approach_counter>>({0, 849, "slf__quellan_is_in_approach_counter__t"}),
    none<hero_value<&player_interface::get_approach_norm_to_crit_percent>>(
        {0, 404, "slf__quellan_approach_norm_to_crit_percent__t"}),
    none<hero_test<webcast_crit_anywhere>>({0, 851, "slf__quellan_is_webcast_crit_no_range_protection__t"}),
    none<swing_anchor_position>({0, 643, "slf__quellan_get_swing_anchor_pos__t"}),
    none<hero_value<&player_interface::get_swing_angle>>({0, 863, "slf__quellan_get_swing_angle__t"}),
    none<hero_value<&player_interface::get_swing_side_angle>>({0, 183, "slf__quellan_get_swing_side_angle__t"}),
    none<hero_value<&player_interface::get_swing_to_anchor_angle>>(
        {0, 418, "slf__quellan_get_swing_to_anchor_angle__t"}),
    none<pole_swing_speed>({0, 644, "slf__quellan_get_pole_swing_speed__t"}),
    none<pole_swing_boost_level>({0, 864, "slf__quellan_get_pole_swing_boost_level__t"}),
    none<hero_test<sloppy_dodge>>({0, 187, "slf__is_in_DvX_sloppy_manual_dodge__t"}),
    none<hero_test<tight_dodge>>({0, 422, "slf__is_in_DvX_tight_manual_dodge__t"}),
    none<hero_test<focus_mode>>({0, 868, "slf__is_in_focus_mode__t"}),
    none<hero_target>({0, 861, "slf__get_quellan_target__t"}),
    none<engagement_count<false>>({0, 181, "slf__get_num_quellan_engagers__t"}),
    none<engagement_count<true>>({0, 416, "slf__get_num_quellan_reservists__t"}),
    none<block_strength>({0, 417, "slf__quellan_get_block_strength__t"}),
    none<combo_count<false>>({0, 420, "slf__quellan_get_combo_counter__t"}),
    none<combo_count<true>>({0, 866, "slf__quellan_get_last_combo_hit_count__t"}),
    none<prop_to_throw>({0, 186, "slf__quellan_get_prop_to_throw__t"}),
    none<prop_to_throw_attach_point>({0, 421, "slf__quellan_get_prop_to_throw_attach_point__t"}),
    none<alignment<false>>({0, 188, "slf__get_alignment_points__t"}),
    none<alignment<true>>({0, 423, "slf__get_alignment_percent__t"}),
    none<camera_z_facing>({0, 179, "slf__quellan_camera_get_z_facing__t"}),
};

}  // namespace

// A view of the static table, with nothing copied, so callers may keep it.
std::span<const script_core_native> hero_state_natives() { return all; }
