/*
 * Binds script calls to the front end's widgets through a constant table, one row for each script
 * function. A row pairs a function's name with its argument size and a small handler, which
 * receives the script's stack and a pointer to its argument bytes. The handler reads its arguments
 * at fixed byte offsets, looks the widget up from the front end root, checks it for null and
 * forwards the call. Nothing is cached between calls, so the state lives in the widgets. Handlers
 * with a result push one number on every path, with or without a widget.
 */
#include "natives/ui_hud_natives.h"

#include <cmath>

#include "core/strings/mstring.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/root/fe_manager.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/objects/finger_of_god.h"

namespace {

// Both are byte offsets into an argument block as well as sizes. With plain slots the second
// argument sits at n; after a leading vector the next one sits at v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The handler is a template argument, so the whole table can be built at compile time. The byte
// count has to cover each offset the handler reads.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Scripts pass ids, icons and indices as floats, and the fraction is dropped: 2.9 becomes 2 and
// 4.7 becomes 4. The parameter hides the constant v inside this function.
int32_t truncated(float v) { return ui_native_whole(v); }

// Null while there is no front end, so callers test the result before touching a member.
UIFrontEnd* root() { return ui_native_root(); }

IGO3DMissionSpecificMeter* mission_meter() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->mission_meter : nullptr;
}

IGO3DBossMeterSystem* boss_meters() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->boss_meters : nullptr;
}

IGO3DEnemyHealthManager* enemy_health() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->enemy_health : nullptr;
}


// The text of a script's text id (the entry after the global texts); the
// empty text outside the table.
mString localised_id(int32_t id) {
  // Without a text table the result is still a valid string, so callers can pass it on unchecked.
  const localized_string_table* table = global_text_table();
  return mString(table != nullptr ? table->get_string_by_id(id) : "");
}

// ---- the mission meter ----

// A meter already up keeps its label and value.
void show_meter_with_label(const mString& label, bool unless_shown) {
  // With unless_shown the call leaves a visible meter alone; without it the label is replaced
  // whether the meter is up or not.
  IGO3DMissionSpecificMeter* m = mission_meter();
  // Visibility has to be read before SetVisible(true), or the meter would always count as already
  // up and never get its label.
  if (m == nullptr || (unless_shown && m->IsVisible())) return;
  m->SetVisible(true);
  m->SetLabel(label, false);
}

// The number is a text id, not a value to display. The pushed 0 is the same whether the meter was
// created, was already up or does not exist.
void create_meter_num(script_stack* s, const uint8_t* at) {
  show_meter_with_label(localised_id(truncated(script_native_num(at, 0))), true);
  script_stack_push_num(s, 0.0f);
}

// Takes the label itself rather than a text id; a null string becomes an empty label instead of
// reaching mString.
void create_meter_str(script_stack* s, const uint8_t* at) {
  const char* text = script_native_str(s, at, 0);
  show_meter_with_label(mString(text != nullptr ? text : ""), true);
  script_stack_push_num(s, 0.0f);
}

void create_meter_with_placement(script_stack* s, const uint8_t* at) {
  // The placement is not used.
  const char* text = script_native_str(s, at, 0);
  // Passing false makes this the one create function that relabels a meter already on screen.
  show_meter_with_label(mString(text != nullptr ? text : ""), false);
  script_stack_push_num(s, 0.0f);
}

// Deleting only hides the meter. The object stays with the front end, so a later create finds it
// hidden and labels it anew. The script's meter number is not read.
void delete_meter(script_stack*, const uint8_t*) {
  if (IGO3DMissionSpecificMeter* m = mission_meter()) m->SetVisible(false);
}

// The number is a flag: 0 hides, anything else shows, so 2 shows the meter too.
void set_meter_visibility(script_stack*, const uint8_t* at) {
  if (IGO3DMissionSpecificMeter* m = mission_meter()) m->SetVisible(script_native_num(at, 0) != 0.0f);
}

void set_meter_value(script_stack*, const uint8_t* at) {
  // The first number names the meter: there is one.
  if (IGO3DMissionSpecificMeter* m = mission_meter()) m->SetValue(script_native_num(at, n));
}

// The text id is the second argument, and the first is skipped as in set_meter_value. The label
// changes without the meter being shown, so a hidden meter stays hidden.
void set_meter_label(script_stack*, const uint8_t* at) {
  if (IGO3DMissionSpecificMeter* m = mission_meter()) m->SetLabel(localised_id(truncated(script_native_num(at, n))), false);
}

// ---- the boss meters ----

void add_boss_meter_entity(script_stack* s, const uint8_t* at) {
  IGO3DBossMeterSystem* b = boss_meters();
  // The entity travels as a raw handle word and must not go through the float reader. The id comes
  // back to the script as a float, and later calls truncate it to a whole number again.
  const int32_t id =
      b != nullptr ? b->AddBossMeterEntity(script_native_word(at, 0), truncated(script_native_num(at, n))) : -1;
  script_stack_push_num(s, static_cast<float>(id));
}

void add_boss_meter(script_stack* s, const uint8_t* at) {
  IGO3DBossMeterSystem* b = boss_meters();
  // A script sees the same -1 for a missing meter system and for an add that was refused.
  const int32_t id = b != nullptr ? b->AddBossMeter(truncated(script_native_num(at, 0))) : -1;
  script_stack_push_num(s, static_cast<float>(id));
}

void enable_boss_meter(script_stack*, const uint8_t* at) {
  if (IGO3DBossMeterSystem* b = boss_meters()) {
    // Clearing comes first so that the new meter is the only one left; in the other order it would
    // be removed too. The new id is dropped, since this script function has no result.
    b->RemoveAllBossMeters();
    b->AddBossMeterEntity(script_native_word(at, 0), truncated(script_native_num(at, n)));
  }
}

// Two rows of the table use this handler, the one for disabling and the one for removing all
// meters, so a change here alters both script functions.
void disable_boss_meter(script_stack*, const uint8_t*) {
  if (IGO3DBossMeterSystem* b = boss_meters()) b->RemoveAllBossMeters();
}

void remove_boss_meter(script_stack*, const uint8_t* at) {
  if (IGO3DBossMeterSystem* b = boss_meters()) b->RemoveBossMeter(truncated(script_native_num(at, 0)));
}

// The id is truncated before the lookup, while the health goes back as an unrounded float.
void get_boss_meter_health(script_stack* s, const uint8_t* at) {
  IGO3DBossMeterSystem* b = boss_meters();
  script_stack_push_num(s, b != nullptr ? b->GetBossMeterHealthValue(truncated(script_native_num(at, 0))) : -1.0f);
}

void set_boss_meter_health(script_stack*, const uint8_t* at) {
  if (IGO3DBossMeterSystem* b = boss_meters())
    b->SetBossMeterHealthValue(truncated(script_native_num(at, 0)), script_native_num(at, n));
}

// ---- the boss health bar ----

void slide_in_boss_health(script_stack*, const uint8_t*) {
  // Boss mode and the slide are switched together, here and in slide_out_boss_health, so a script
  // needs one call for each direction.
  if (IGO3DEnemyHealthManager* m = enemy_health()) {
    m->SetBossMode(true);
    m->SlideInBoss();
  }
}

void slide_out_boss_health(script_stack*, const uint8_t*) {
  if (IGO3DEnemyHealthManager* m = enemy_health()) {
    m->SetBossMode(false);
    m->SlideOutBoss();
  }
}

void set_boss_health_icon(script_stack*, const uint8_t* at) {
  if (IGO3DEnemyHealthManager* m = enemy_health()) m->SetBossIcon(truncated(script_native_num(at, 0)));
}

void set_boss_health_icon_entity(script_stack*, const uint8_t* at) {
  if (IGO3DEnemyHealthManager* m = enemy_health()) {
    // The icon is the second argument although it is applied first; the entity handle is in the
    // first slot.
    m->SetBossIcon(truncated(script_native_num(at, n)));
    m->SetBossEntity(script_native_word(at, 0));
  }
}

void clear_boss_health(script_stack*, const uint8_t*) {
  if (IGO3DEnemyHealthManager* m = enemy_health()) {
    // Icon -1 and entity 0 stand for none. Neither SetBossMode nor SlideOutBoss is called here, so
    // a script that also wants the bar gone has to slide it out itself.
    m->SetBossIcon(-1);
    m->SetBossEntity(0);
  }
}

// The script functions for on and off take no arguments, so the flag is fixed by the template and
// each gets its own instance.
template <bool on>
void grunt_widget(script_stack*, const uint8_t*) {
  if (IGO3DEnemyHealthManager* m = enemy_health()) m->SetGruntBarsEnabled(on);
}

// ---- the ally health bar (the root's, of the boss bar's kind) ----

void slide_in_ally_health(script_stack*, const uint8_t*) {
  if (UIFrontEnd* ui = root()) ui->SlideInAllyHealth();
}

void slide_out_ally_health(script_stack*, const uint8_t*) {
  if (UIFrontEnd* ui = root()) ui->SlideOutAllyHealth();
}

void set_ally_health_icon(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) ui->SetAllyHealthIcon(truncated(script_native_num(at, 0)));
}

void set_ally_health_icon_entity(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) {
    // Same argument order as the boss version: entity handle at 0, icon number at n.
    ui->SetAllyHealthIcon(truncated(script_native_num(at, n)));
    ui->SetAllyHealthEntity(script_native_word(at, 0));
  }
}

void clear_ally_health(script_stack*, const uint8_t*) {
  if (UIFrontEnd* ui = root()) {
    // Uses the same pair of none values as clear_boss_health, again without a slide.
    ui->SetAllyHealthIcon(-1);
    ui->SetAllyHealthEntity(0);
  }
}

void set_ally_health_value(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) ui->SetAllyHealthValue(script_native_num(at, 0));
}

// ---- the target icons ----

// The entity's icon is an entry of the character table; the root checks it.
void set_target_icon(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) ui->SetTargetIcon(script_native_word(at, 0), truncated(script_native_num(at, n)));
}

// A handle that names no live marker sets nothing.
void finger_of_god_set_poi_icon(script_stack*, const uint8_t* at) {
  if (finger_of_god* marker = finger_of_god_from_handle(script_native_word(at, 0)))
    marker->set_poi_icon(truncated(script_native_num(at, n)));
}

void clear_target_icon(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) ui->RemoveTargetIcon(script_native_word(at, 0));
}

// ---- the summon strip ----

void enable_summon_power_mode(script_stack*, const uint8_t* at) {
  UIFrontEnd* ui = root();
  // The strip is checked separately from the root because either can be missing. The flag is
  // written straight into the strip's field, with no method called to react to the change.
  if (ui != nullptr && ui->ally_summon != nullptr) ui->ally_summon->power_mode = script_native_num(at, 0) != 0.0f;
}

// ---- the radar's map state ----

IGO3DRadarWidget* radar() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->radar : nullptr;
}

// The vector fills the first v bytes, so the zoom number is read at v, not at n; reading at n
// would land inside the vector.
void lock_minimap(script_stack*, const uint8_t* at) {
  if (IGO3DRadarWidget* r = radar()) r->LockMinimap(script_native_vector(at, 0), script_native_num(at, v));
}

void unlock_minimap(script_stack*, const uint8_t*) {
  if (IGO3DRadarWidget* r = radar()) r->UnlockMinimap();
}

void minimap_buildings_invisible(script_stack*, const uint8_t* at) {
  if (IGO3DRadarWidget* r = radar()) r->SetBuildingsInvisible(script_native_num(at, 0) != 0.0f);
}

// The flag is inverted in sense: a non-zero number turns wall mode off and 0 allows it again.
void minimap_wallmode_disable(script_stack*, const uint8_t* at) {
  if (IGO3DRadarWidget* r = radar()) r->SetWallModeDisabled(script_native_num(at, 0) != 0.0f);
}

// ---- the zoom map's point table ----

IGO3DZoomMap* zoom_map() {
  UIFrontEnd* ui = root();
  return ui != nullptr ? ui->zoom_map : nullptr;
}

// The point index is truncated but not range checked here; that is left to the map, which ignores
// 450 and accepts 449.
void set_zoom_map_poi_shown(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map()) z->SetPoiShown(truncated(script_native_num(at, 0)), script_native_num(at, n) != 0.0f);
}

// The first number picks the point and the second is a text id, resolved to a string before the
// call, so the map receives the title itself and not the id.
void set_zoom_map_poi_meta_title(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map())
    z->SetPoiMetaTitle(truncated(script_native_num(at, 0)), localised_id(truncated(script_native_num(at, n))));
}

void set_zoom_map_safe_zone_state(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map())
    z->SetSafeZoneState(truncated(script_native_num(at, 0)), truncated(script_native_num(at, n)));
}

// Both coordinates are passed on as floats, unlike the point indices above, so fractions and
// negative values are kept.
void snap_to_zoom_map_point(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map()) z->SnapTo(script_native_num(at, 0), script_native_num(at, n));
}

// The size in a row must match what the script passes, including arguments the handler ignores:
// delete_meter reads nothing yet takes n. The argument types in the name show the sum, as vector3d
// and num give v + n for lock_minimap. For functions on an entity or a finger_of_god, the object's
// own handle takes the first slot, so set_target_icon has 2 * n for a single num.
constexpr script_core_native all[] = {
    entry<n, create_meter_num>({0, 355, "slf__create_meter__num__t"}),
    entry<n, create_meter_str>({0, 584, "slf__create_meter__str__t"}),
    entry<2 * n, create_meter_with_placement>({0, 807, "slf__create_meter_with_label_placement__str__num__t"}),
    entry<n, delete_meter>({0, 121, "slf__delete_meter__num__t"}),
    entry<n, set_meter_visibility>({0, 357, "slf__set_meter_visibility__num__t"}),
    entry<2 * n, set_meter_value>({0, 120, "slf__set_meter_value__num__num__t"}),
    entry<2 * n, set_meter_label>({0, 586, "slf__set_meter_label__num__num__t"}),
    entry<2 * n, add_boss_meter_entity>({0, 556, "slf__add_boss_meter__entity__num__t"}),
    entry<n, add_boss_meter>({0, 779, "slf__add_boss_meter__num__t"}),
    entry<2 * n, enable_boss_meter>({0, 91, "slf__enable_boss_meter__entity__num__t"}),
    entry<0, disable_boss_meter>({0, 327, "slf__disable_boss_meter__t"}),
    entry<n, remove_boss_meter>({0, 92, "slf__remove_boss_meter__num__t"}),
    entry<0, disable_boss_meter>({0, 328, "slf__remove_all_boss_meters__t"}),
    entry<n, get_boss_meter_health>({0, 557, "slf__get_boss_meter_health_value__num__t"}),
    entry<2 * n, set_boss_meter_health>({0, 780, "slf__set_boss_meter_health_value__num__num__t"}),
    entry<0, slide_in_boss_health>({0, 85, "slf__slide_in_boss_health_widget__t"}),
    entry<0, slide_out_boss_health>({0, 321, "slf__slide_out_boss_health_widget__t"}),
    entry<n, set_boss_health_icon>({0, 550, "slf__set_boss_health_icon__num__t"}),
    entry<2 * n, set_boss_health_icon_entity>({0, 773, "slf__set_boss_health_icon__entity__num__t"}),
    entry<0, clear_boss_health>({0, 86, "slf__clear_boss_health_widget__t"}),
    entry<0, grunt_widget<true>>({0, 551, "slf__enable_grunt_widget__t"}),
    entry<0, grunt_widget<false>>({0, 322, "slf__disable_grunt_widget__t"}),
    entry<n, set_ally_health_icon>({0, 84, "slf__set_ally_health_icon__num__t"}),
    entry<2 * n, set_ally_health_icon_entity>({0, 549, "slf__set_ally_health_icon__entity__num__t"}),
    entry<0, slide_in_ally_health>({0, 548, "slf__slide_in_ally_health_widget__t"}),
    entry<0, slide_out_ally_health>({0, 771, "slf__slide_out_ally_health_widget__t"}),
    entry<0, clear_ally_health>({0, 772, "slf__clear_ally_health_widget__t"}),
    entry<n, set_ally_health_value>({0, 320, "slf__set_ally_health_meter_value__num__t"}),
    entry<n, enable_summon_power_mode>({0, 774, "slf__enable_summon_power_mode__num__t"}),
    entry<v + n, lock_minimap>({0, 811, "slf__lock_minimap__vector3d__num__t"}),
    entry<0, unlock_minimap>({0, 124, "slf__unlock_minimap__t"}),
    entry<n, minimap_buildings_invisible>({0, 360, "slf__minimap_buildings_invisible__num__t"}),
    entry<n, minimap_wallmode_disable>({0, 589, "slf__minimap_wallmode_disable__num__t"}),
    entry<2 * n, set_zoom_map_poi_shown>({0, 314, "slf__set_zoom_map_poi_shown__num__num__t"}),
    entry<2 * n, set_zoom_map_poi_meta_title>({0, 83, "slf__set_zoom_map_poi_meta_title__num__num__t"}),
    entry<2 * n, set_zoom_map_safe_zone_state>({0, 544, "slf__set_zoom_map_safe_zone_marker_state__num__num__t"}),
    entry<2 * n, snap_to_zoom_map_point>({0, 81, "slf__snap_to_zoom_map_point__num__num__t"}),
    entry<2 * n, set_target_icon>({6, 214, "slf__entity__set_target_icon__num__t"}),
    entry<n, clear_target_icon>({6, 361, "slf__entity__clear_target_icon__t"}),
    entry<2 * n, finger_of_god_set_poi_icon>({30, 10, "slf__finger_of_god__set_poi_icon__num__t"}),
};

}  // namespace

// The span points at an array with static storage, so it stays valid for the whole run and nobody
// has to free it.
std::span<const script_core_native> ui_hud_natives() { return all; }
