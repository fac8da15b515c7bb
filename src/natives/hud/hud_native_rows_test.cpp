/*
 * Checks HUD natives from text tables: a row gives a native's name, its arguments, the setup that
 * builds its world, the expected result and the probes to compare afterwards. Setups and probes
 * are entered by name into the harness's shared maps. A setup leaves its handles in the row's
 * world under names such as tracker0 or fog0, which arguments and probes refer to. The UI root is
 * reached through g_fe_manager, so a row whose setup makes no root runs without one. The release
 * hooks must be in place before a table runs, because rows that make a tracker or marker expect it
 * gone afterwards.
 */
#include "natives/native_case_table_test_support.h"

#include <cstdio>
#include <string>
#include <vector>

#include "natives/hud/city_life_natives.h"
#include "natives/hud/entity_tracker_natives.h"
#include "natives/hud/fog_natives.h"
#include "natives/ui_hud_natives.h"
#include "natives/ui_prompt_natives.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "world/objects/finger_of_god.h"

// The harness rows of the tracker, city-life, fog-marker and timer natives,
// each run over a UI root made for the row: the probes read the root's
// tracker table, radar, timer and message box after the row's script
// instance has ended (so what it made and left is gone again).

namespace {

// Holds the row's UI root: kept by the row's world, it deletes the root
// before the world's handles go.
class ui_root_holder : public entity {
 public:
  // Deriving from entity lets the root sit in the same keep list as the actors. The manager is
  // stored in the global before CreateFrontEnd runs, and row_root() has a root to return once that
  // call is done.
  ui_root_holder() : entity(string_hash("case_ui_root"), 0u) {
    g_fe_manager = new FEManager;
    g_fe_manager->CreateFrontEnd();
  }
  // Setting the global back to null is what lets a later row with the "empty" setup see no root; a
  // stale pointer there would make row_root() read a deleted manager.
  ~ui_root_holder() override {
    delete g_fe_manager;
    g_fe_manager = nullptr;
  }
};

// Null when the row's setup made no UI. The counting probes turn that into "none", while the timer
// probes use the result unchecked.
UIFrontEnd* row_root() { return g_fe_manager != nullptr ? g_fe_manager->ui : nullptr; }

// The holder has to be made first, because the timer's address is read from the root it creates.
// That address, cut to its low 32 bits, is the word a script holds for the timer; here it serves
// as a value to pass and compare, and is not turned back into a pointer.
void add_ui(native_case_world& w) {
  w.keep.push_back(std::make_unique<ui_root_holder>());
  w.handles["timer0"] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(row_root()->timer));
}

// The maps are shared by the whole test program and this runs before each of the four tests, so
// the "ui" entry stands for the full set: once it is there, the setups and probes below are not
// entered again. A new setup or probe therefore belongs after this check, in the same function.
void add_hud_setups() {
  auto& setups = native_case_setups();
  if (setups.count("ui") != 0) return;
  // The handle is read before the move, since a is empty once the actor has gone into the keep
  // list. The world then owns the actor for as long as the row runs.
  auto actor0 = [](native_case_world& w) {
    auto a = std::make_unique<actor>(string_hash("case_actor0"), 0);
    w.handles["actor0"] = a->handle;
    w.keep.push_back(std::move(a));
  };
  setups["ui"] = add_ui;
  // actor0 is captured by value, here and in the other setups, because this function has long
  // returned when a row runs its setup.
  setups["ui_actor"] = [actor0](native_case_world& w) {
    actor0(w);
    add_ui(w);
  };
  // actor0 tracked by tracker0, a POI of kind 3 with its fog column.
  setups["ui_tracked"] = [actor0](native_case_world& w) {
    actor0(w);
    add_ui(w);
    entity_tracker_table* table = row_root()->entity_trackers;
    // Made straight on the table and not through a native, so the row's instance has no record of
    // it and its end leaves the tracker alone. That is why the row that destroys the unknown word
    // 12345 still expects trackers=1.
    const uint32_t h = table->create_tracker(w.handles["actor0"], nullptr);
    // Icon 3 is the value the poi probe starts from: a row that changes nothing reads 3/0, and one
    // that sets icon 4 reads 4/0.
    table->lookup(h)->set_poi_icon(3);
    w.handles["tracker0"] = h;
  };
  // The marker is made by the root itself, not by a native, so it outlives the row's instance and
  // fog0 can still be probed. Its radius of 10 is what fog_radius shows when a call is refused, as
  // for set_radius with -1.
  setups["ui_fog"] = [](native_case_world& w) {
    add_ui(w);
    w.handles["fog0"] = row_root()->CreateFogFingerOfGod(vector3d(1.0f, 2.0f, 3.0f), 10.0f, 0.0f, true, false)->handle;
  };
  setups["ui_city"] = [actor0](native_case_world& w) {
    actor0(w);
    add_ui(w);
    // Made directly as well, so it remains after the instance ends. It takes handle 0, which makes
    // the next one a script creates handle 1.
    row_root()->entity_trackers->create_city_life_tracker(15, 31);  // handle 0
  };

  // A probe returns text that is compared with the word after "=" in a row, so a change to its
  // format has to be carried into the tables.
  auto& probes = native_case_probes();
  // Three decimals are always written, so a table has to say 4.000 and not 4. The fixed form also
  // hides float noise below half a thousandth.
  auto text = [](float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", static_cast<double>(v));
    return std::string(t);
  };
  // "none" and "0" are different answers: "none" means the row had no UI root, "0" a root whose
  // table is empty. The next three probes keep to the same rule.
  probes["trackers"] = [](const native_case_world&, const native_case_outcome&) {
    UIFrontEnd* ui = row_root();
    return ui != nullptr ? std::to_string(ui->entity_trackers->count()) : std::string("none");
  };
  // Counts the entries of the map itself, so the setup's tracker with handle 0 counts like any
  // other.
  probes["city_lives"] = [](const native_case_world&, const native_case_outcome&) {
    UIFrontEnd* ui = row_root();
    return ui != nullptr ? std::to_string(ui->entity_trackers->city_life_map.size()) : std::string("none");
  };
  // Markers are counted on the radar, not through the instance's records, so one left behind after
  // the instance's end would show up here.
  probes["fogs"] = [](const native_case_world&, const native_case_outcome&) {
    UIFrontEnd* ui = row_root();
    return ui != nullptr ? std::to_string(ui->radar->fog_markers.size()) : std::string("none");
  };
  // Messages are not taken back when the instance ends: the four message natives each leave one in
  // the announcements box, and their rows expect messages=1.
  probes["messages"] = [](const native_case_world&, const native_case_outcome&) {
    UIFrontEnd* ui = row_root();
    return ui != nullptr ? std::to_string(ui->announcements->box->Messages().size()) : std::string("none");
  };
  // No check for a missing root here or in the other timer probes, so a row may name them only
  // with a setup that makes the UI. The timer rows with the "empty" setup therefore carry "-"
  // instead.
  probes["timer_left"] = [text](const native_case_world&, const native_case_outcome&) {
    return text(row_root()->timer->time);
  };
  probes["timer_speed"] = [text](const native_case_world&, const native_case_outcome&) {
    return text(row_root()->timer->speed);
  };
  // Running, counting down, shown, in the corner, running when hidden,
  // hundredths, thousandths: "RDSCWHT" with '-' for a flag not set.
  probes["timer_flags"] = [](const native_case_world&, const native_case_outcome&) {
    const IGO3DTimerWidget* t = row_root()->timer;
    std::string f;
    f += t->running ? 'R' : '-';
    f += t->counting_down ? 'D' : '-';
    f += t->IsVisible() ? 'S' : '-';
    f += t->corner ? 'C' : '-';
    f += t->run_when_hidden ? 'W' : '-';
    f += t->hundredths ? 'H' : '-';
    f += t->thousandths ? 'T' : '-';
    return f;
  };
  // The mode is a whole number: show_timer with 2.7 is expected to give 2, so the fraction is
  // dropped, not rounded.
  probes["timer_mode"] = [](const native_case_world&, const native_case_outcome&) {
    return std::to_string(row_root()->timer->display_mode);
  };
  // The fields of tracker0 and fog0, while they live.
  auto tracker0 = [](const native_case_world& w) -> entity_tracker* {
    auto it = w.handles.find("tracker0");
    UIFrontEnd* ui = row_root();
    return it != w.handles.end() && ui != nullptr ? ui->entity_trackers->lookup(it->second) : nullptr;
  };
  // Shows the lower bound of the inner radius: the row that asks for -5 expects 0.000.
  probes["inner"] = [tracker0, text](const native_case_world& w, const native_case_outcome&) {
    entity_tracker* t = tracker0(w);
    return t != nullptr ? text(t->inner_ring_radius) : std::string("none");
  };
  // Shows that the outer radius is not simply stored: the row that asks for 20 on a new tracker
  // expects 50.000.
  probes["outer"] = [tracker0, text](const native_case_world& w, const native_case_outcome&) {
    entity_tracker* t = tracker0(w);
    return t != nullptr ? text(t->outer_ring_radius) : std::string("none");
  };
  // Written as active/sticky. Setting the widget active through its own native gives 1/1, while
  // set_poi_active switches it on without the sticky flag and gives 1/0.
  probes["wpt"] = [tracker0](const native_case_world& w, const native_case_outcome&) {
    entity_tracker* t = tracker0(w);
    return t != nullptr ? std::to_string(t->wpt_active) + "/" + std::to_string(t->wpt_sticky) : std::string("none");
  };
  // Written as icon/active. The icon number loses its fraction, so 4.8 reads 4/0.
  // set_poi_face_icon with 4 still expects 3/0, so it must leave the plain icon alone.
  probes["poi"] = [tracker0](const native_case_world& w, const native_case_outcome&) {
    entity_tracker* t = tracker0(w);
    // A tracker may exist without a POI, so both pointers are tested before the icon is read.
    if (t == nullptr || t->poi == nullptr) return std::string("none");
    return std::to_string(t->poi->icon) + "/" + std::to_string(t->poi->active);
  };
  // The channels come out as whole numbers from 0 to 255. The row that passes 0.5, 2 and -1
  // expects 127,255,0: 0.5 * 255 = 127.5 loses its fraction, 2 is held at 255 and -1 at 0.
  probes["fog_rgb"] = [tracker0](const native_case_world& w, const native_case_outcome&) {
    entity_tracker* t = tracker0(w);
    if (t == nullptr || t->fog == nullptr) return std::string("none");
    return std::to_string(t->fog->colour.r) + "," + std::to_string(t->fog->colour.g) + "," +
           std::to_string(t->fog->colour.b);
  };
  // Needs no root of its own: the marker is found by its handle alone, and a destroyed one gives
  // null and so "none".
  probes["fog_radius"] = [text](const native_case_world& w, const native_case_outcome&) {
    auto it = w.handles.find("fog0");
    finger_of_god* m = it != w.handles.end() ? finger_of_god_from_handle(it->second) : nullptr;
    return m != nullptr ? text(m->radius) : std::string("none");
  };
  // Written as visible/active. Hiding the marker gives 0/1, since it stays active, while
  // set_active 0, deactive_fog and arrived_at_fog clear both and give 0/0.
  probes["fog_flags"] = [](const native_case_world& w, const native_case_outcome&) {
    auto it = w.handles.find("fog0");
    finger_of_god* m = it != w.handles.end() ? finger_of_god_from_handle(it->second) : nullptr;
    return m != nullptr ? std::to_string(m->visible) + "/" + std::to_string(m->active) : std::string("none");
  };
}

// Joins the five lists into one vector, so a table can name a native without regard to which list
// holds it. The spans' entries are copied, and the vector is built afresh for each test.
std::vector<script_core_native> hud_natives() {
  std::vector<script_core_native> all;
  // The braced list needs one element type, so the five functions have to return the same span
  // type; a list of another type would not compile here.
  for (auto list : {entity_tracker_natives(), city_life_natives(), fog_natives(), ui_prompt_natives(), ui_hud_natives()})
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

// Names are written without the slf__ prefix and the __t suffix that the natives carry when called
// directly. any1 is used for a created handle, whose value a row can't know. The calls on unknown
// or null handles fix the answers for a missing tracker: life bar health is -1, where a live
// tracker without one set gives 0, and get_poi_active is 0. Creating a tracker for a dead entity,
// or without a UI root, must return 0.
constexpr const char* tracker_rows = R"(
# A tracker the row's instance makes is gone again when the instance ends.
create_entity_tracker__entity                   | actor0                      | ui_actor   | any1    | trackers=0 | 1
# A second tracker on an entity replaces the first; the instance's end takes it.
create_entity_tracker__entity                   | actor0                      | ui_tracked | any1    | trackers=0 | 1
create_entity_tracker__entity                   | dead                        | ui         | word 0  | trackers=0 | 1
create_entity_tracker__entity                   | actor0                      | one_actor  | word 0  | trackers=none | 1
destroy_entity_tracker__entity_tracker          | tracker0                    | ui_tracked | none    | trackers=0 | 1
destroy_entity_tracker__entity_tracker          | word 12345                  | ui_tracked | none    | trackers=1 | 1
entity_tracker__set_mini_map_active__num        | tracker0 num 0              | ui_tracked | none    | - | 1
entity_tracker__set_poi_icon_offset__vector3d   | tracker0 vec 1 2 3          | ui_tracked | none    | - | 1
entity_tracker__set_poi_icon__num               | tracker0 num 4.8            | ui_tracked | none    | poi=4/0 | 1
entity_tracker__set_poi_face_icon__num          | tracker0 num 4              | ui_tracked | none    | poi=3/0 | 1
entity_tracker__set_poi_range__num__num         | tracker0 num 10 num 20      | ui_tracked | none    | - | 1
entity_tracker__set_poi_show_distance_info__num | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_poi_is_life_bar__num__num__num | tracker0 num 1 num 5 num 9 | ui_tracked | none  | - | 1
entity_tracker__set_poi_is_life_bar__num__num   | tracker0 num 1 num 5        | ui_tracked | none    | - | 1
entity_tracker__set_poi_is_life_bar__num        | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_poi_life_bar_values__num__num | tracker0 num 3 num 4      | ui_tracked | none    | - | 1
entity_tracker__set_poi_life_bar_values__num    | tracker0 num 3              | ui_tracked | none    | - | 1
entity_tracker__get_poi_curr_life_bar_health    | tracker0                    | ui_tracked | num 0   | - | 1
entity_tracker__get_poi_curr_life_bar_health    | word 12345                  | ui_tracked | num -1  | - | 1
entity_tracker__set_poi_egg_timer_values__num__num | tracker0 num 1 num 2     | ui_tracked | none    | - | 1
entity_tracker__set_poi_egg_timer_values__num   | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_poi_egg_timer_paused__num   | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__get_poi_curr_egg_timer_time     | tracker0                    | ui_tracked | num -1  | - | 1
entity_tracker__set_poi_active__num             | tracker0 num 1              | ui_tracked | none    | poi=3/1 wpt=1/0 | 1
entity_tracker__set_poi_urgent__num             | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_dot_visible__num            | tracker0 num 0              | ui_tracked | none    | - | 1
entity_tracker__get_poi_active                  | tracker0                    | ui_tracked | num 0   | - | 1
entity_tracker__get_poi_active                  | null                        | ui_tracked | num 0   | - | 1
entity_tracker__enable_zlock__num               | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_wpt_widget_active__num      | tracker0 num 1              | ui_tracked | none    | wpt=1/1 | 1
entity_tracker__init_wpt_widget__vector3d__num  | tracker0 vec 0 1 0 num 3    | ui_tracked | none    | - | 1
entity_tracker__set_wpt_widget_render_scale__num | tracker0 num 2             | ui_tracked | none    | - | 1
entity_tracker__set_wpt_widget_pos_offset__vector3d | tracker0 vec 0 2 0      | ui_tracked | none    | - | 1
entity_tracker__set_wpt_widget_color__vector3d  | tracker0 vec 1 0 0          | ui_tracked | none    | - | 1
entity_tracker__get_wpt_widget_active           | tracker0                    | ui_tracked | num 0   | - | 1
entity_tracker__set_wpt_widget_inner_ring_radius__num | tracker0 num -5       | ui_tracked | none    | inner=0.000 | 1
entity_tracker__set_wpt_widget_outer_ring_radius__num | tracker0 num 20       | ui_tracked | none    | outer=50.000 | 1
entity_tracker__set_always_draw_up_down__num    | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_poi_shows_in_quelly_sense__num | tracker0 num 0           | ui_tracked | none    | - | 1
entity_tracker__set_poi_shows_out_of_quelly_sense__num | tracker0 num 0       | ui_tracked | none    | - | 1
entity_tracker__set_fog_obj__num                | tracker0 num 0              | ui_tracked | none    | fog_rgb=255,255,255 | 1
entity_tracker__set_fog_active__num             | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_fog_requires_senses__num    | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_fog_render_color__vector3d  | tracker0 vec 0.5 2 -1       | ui_tracked | none    | fog_rgb=127,255,0 | 1
entity_tracker__set_fog_distance_clip__num      | tracker0 num 100            | ui_tracked | none    | - | 1
entity_tracker__set_stealth_widget_active__num  | tracker0 num 1              | ui_tracked | none    | - | 1
entity_tracker__set_stealth_widget_offset__vector3d | tracker0 vec 0 1 0      | ui_tracked | none    | - | 1
entity_tracker__set_stealth_widget_color__vector3d | tracker0 vec 300 20 -4   | ui_tracked | none    | - | 1
entity_tracker__set_stealth_timer_values__num__num | tracker0 num 1 num 2     | ui_tracked | none    | - | 1
)";

// With the plain "ui" setup the first tracker made gets 0 and is gone again afterwards, so
// city_lives=0. With "ui_city" the new one gets 1 and just the setup's own remains, so
// city_lives=1. Since 0 is a valid handle, word 9 plays the unknown one: destroying it removes
// nothing, and its centre reads as the zero vector, the same as for a tracker with no entity
// registered.
constexpr const char* city_life_rows = R"(
# The set-up's city-life tracker has handle 0: the first made is 0 and valid.
create_city_life_tracker__num                   | num 15                      | ui         | word 0  | city_lives=0 | 1
create_city_life_tracker__num                   | num 15                      | ui_city    | word 1  | city_lives=1 | 1
create_city_life_tracker__num__num              | num 15 num 7                | ui_city    | word 1  | city_lives=1 | 1
destroy_city_life_tracker__city_life_tracker    | word 0                      | ui_city    | none    | city_lives=0 | 1
destroy_city_life_tracker__city_life_tracker    | word 9                      | ui_city    | none    | city_lives=1 | 1
city_life_tracker__register_entity__entity      | word 0 actor0               | ui_city    | none    | - | 1
city_life_tracker__add_quest_event__str         | word 0 str stop_it          | ui_city    | none    | - | 1
city_life_tracker__get_center_pos               | word 0                      | ui_city    | vec 0 0 0 | - | 1
city_life_tracker__get_center_pos               | word 9                      | ui_city    | vec 0 0 0 | - | 1
city_life_complete_message__num__num__num       | num 1 num 2 num 30          | ui         | none    | messages=1 | 1
city_life_xp_message__num__num                  | num 1 num 30                | ui         | none    | messages=1 | 1
city_life_failed_message__num                   | num 1                       | ui         | none    | messages=1 | 1
city_life_in_progress_message__num              | num 1                       | ui         | none    | messages=1 | 1
city_life_in_progress_message__num              | num 1                       | empty      | none    | messages=none | 1
)";

// Creation counts are read after the instance has ended, so fogs=0 goes with a valid handle, while
// fogs=none goes with handle 0 and no UI root. Rows on fog0 start from radius 10: set_radius with
// -1 leaves 10.000, with 4 gives 4.000, and place_fog takes the number after the vector, here 7.
// Destroying the dead handle must leave fog0 in place, so fogs stays 1.
constexpr const char* fog_rows = R"(
# A marker the row's instance makes is gone again when the instance ends.
create_fog__vector3d__num__num                  | vec 1 2 3 num 5 num 0       | ui         | any1    | fogs=0 | 1
create_fog__vector3d__num__num                  | vec 1 2 3 num 5 num 0       | empty      | word 0  | fogs=none | 1
create_fog                                      |                             | ui         | any1    | fogs=0 | 1
destroy_fog__finger_of_god                      | fog0                        | ui_fog     | none    | fogs=0 | 1
destroy_fog__finger_of_god                      | dead                        | ui_fog     | none    | fogs=1 | 1
finger_of_god__set_visibility__num              | fog0 num 0                  | ui_fog     | none    | fog_flags=0/1 | 1
finger_of_god__toggle_fog__num                  | fog0 num 0                  | ui_fog     | none    | fog_flags=0/1 | 1
finger_of_god__set_active__num                  | fog0 num 0                  | ui_fog     | none    | fog_flags=0/0 | 1
finger_of_god__deactive_fog                     | fog0                        | ui_fog     | none    | fog_flags=0/0 | 1
finger_of_god__set_pos__vector3d                | fog0 vec 4 5 6              | ui_fog     | none    | - | 1
finger_of_god__set_radius__num                  | fog0 num -1                 | ui_fog     | none    | fog_radius=10.000 | 1
finger_of_god__set_radius__num                  | fog0 num 4                  | ui_fog     | none    | fog_radius=4.000 | 1
finger_of_god__place_fog__vector3d__num__num    | fog0 vec 4 5 6 num 7 num 8  | ui_fog     | none    | fog_radius=7.000 | 1
finger_of_god__place_fog_reappear__vector3d__num | fog0 vec 4 5 6 num 2       | ui_fog     | none    | fog_radius=2.000 | 1
finger_of_god__arrived_at_fog                   | fog0                        | ui_fog     | none    | fog_flags=0/0 | 1
finger_of_god__fog_requires_senses__num         | fog0 num 1                  | ui_fog     | none    | - | 1
finger_of_god__set_poi_active__num              | fog0 num 0                  | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_active__num       | fog0 num 1                  | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_inner_radius__num | fog0 num 5                  | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_outer_radius__num | fog0 num 5                  | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_pos_offset__vector3d | fog0 vec 0 1 0           | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_render_scale__num | fog0 num 3                  | ui_fog     | none    | - | 1
finger_of_god__set_wpt_widget_render_scale__num | dead num 3                  | ui_fog     | none    | - | 1
finger_of_god__set_poi_icon__num                | fog0 num 2                  | ui_fog     | none    | - | 1
)";

// Each row starts from a new timer with time 0, speed 1 and the count-down flag set. Time is held
// at 0 from below: setting -3 gives 0.000, and so does 0 plus -10. A null handle is ignored, so
// the time stays 0.000. The word 4 is not valid to is_valid, yet set_time_left still acts through
// it, so is_valid returning 0 doesn't mean that a call has no effect.
constexpr const char* timer_rows = R"(
get_timer_widget                                |                             | ui         | timer0  | - | 1
get_timer_widget                                |                             | empty      | word 0  | - | 1
timer_widget__is_valid                          | timer0                      | ui         | num 1   | - | 1
timer_widget__is_valid                          | word 4                      | ui         | num 0   | - | 1
timer_widget__is_valid                          | word 4                      | empty      | num 0   | - | 1
timer_widget__get_time_modifier                 | timer0                      | ui         | num 1   | - | 1
timer_widget__set_time_modifier__num            | timer0 num 2.5              | ui         | none    | timer_speed=2.500 | 1
timer_widget__get_time_left                     | timer0                      | ui         | num 0   | - | 1
timer_widget__get_time_left                     | null                        | ui         | num 0   | - | 1
timer_widget__is_timer_halted                   | timer0                      | ui         | num 0   | - | 1
timer_widget__set_time_left__num                | timer0 num -3               | ui         | none    | timer_left=0.000 | 1
timer_widget__set_time_left__num                | timer0 num 42               | ui         | none    | timer_left=42.000 | 1
timer_widget__set_time_left__num                | null num 42                 | ui         | none    | timer_left=0.000 | 1
# A value other than the root's timer (one kept across a rebuild) drives it.
timer_widget__set_time_left__num                | word 4 num 42               | ui         | none    | timer_left=42.000 | 1
timer_widget__inc_time_left__num                | timer0 num -10              | ui         | none    | timer_left=0.000 | 1
timer_widget__freeze                            | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__run                               | timer0                      | ui         | none    | timer_flags=RD----- | 1
timer_widget__count_up                          | timer0                      | ui         | none    | timer_flags=------- | 1
timer_widget__count_down                        | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__show_timer                        | timer0                      | ui         | none    | timer_flags=-DS---- timer_mode=0 | 1
timer_widget__show_timer__num                   | timer0 num 2.7              | ui         | none    | timer_flags=-DS---- timer_mode=2 | 1
timer_widget__show_timer_corner                 | timer0                      | ui         | none    | timer_flags=-DSC--- | 1
timer_widget__hide_timer                        | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_green                        | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_green__num                   | timer0 num 2                | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_yellow                       | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_yellow__num                  | timer0 num 2                | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_red                          | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_red__num                     | timer0 num 2                | ui         | none    | timer_flags=-D----- | 1
timer_widget__turn_flashing                     | timer0                      | ui         | none    | timer_flags=-D----- | 1
timer_widget__run_when_hidden__num              | timer0 num 1                | ui         | none    | timer_flags=-D--W-- | 1
timer_widget__display_hundredths__num           | timer0 num 1                | ui         | none    | timer_flags=-D---H- | 1
timer_widget__display_thousandths__num          | timer0 num 1                | ui         | none    | timer_flags=-D----T | 1
timer_widget__set_z__num                        | timer0 num 5                | ui         | none    | - | 1
)";

// Hooks are installed for each test and removed after it, so they don't stay behind for other
// tests in the same program. The rows of one table share them, while each row gets its own world
// and UI root.
class HudNativeRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Setups and probes must be known before the test body hands a table to the harness, which
    // finds them by name.
    add_hud_setups();
    // Without these hooks an ending instance would leave behind what it made, and the create rows
    // that expect a count of 0 would read 1.
    install_entity_tracker_release_hook();
    install_city_life_release_hook();
    install_fog_release_hook();
  }
  void TearDown() override {
    remove_entity_tracker_release_hook();
    remove_city_life_release_hook();
    remove_fog_release_hook();
  }
};

// One test for each table, so a failure is reported under its own group. All four get the full
// list of natives, which lets a row move between tables without touching the list.
TEST_F(HudNativeRows, Trackers) { native_case_run_table(tracker_rows, hud_natives()); }
TEST_F(HudNativeRows, CityLife) { native_case_run_table(city_life_rows, hud_natives()); }
TEST_F(HudNativeRows, FogMarkers) { native_case_run_table(fog_rows, hud_natives()); }
TEST_F(HudNativeRows, Timer) { native_case_run_table(timer_rows, hud_natives()); }

}  // namespace
