/*
 * Checks the entity trackers from the handle pool up to the drawing step, mostly against a fresh
 * table filled with props whose places are known. A tracker is created for an entity's handle and
 * reached again through the handle the table gives back; its setters then feed the icon, radar
 * marker, ring, fog column and stealth widget. update moves and recolours these from the world,
 * and place puts the icon on the screen from a view. Radar, hero, quest manager and UI root are
 * globals, so a test that swaps one puts it back. The last tests cover a second thread and the
 * order of two locks.
 */
#include "ui/trackers/entity_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "core/base/service_table.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "interfaces/occupant_interface.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "render/city/view/world_view.h"
#include "ui/hud/hud_test_support.h"
#include "ui/trackers/tracker_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/poi_widget.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/fe_manager.h"
#include "fixtures/ui/widget_model_kit.h"
#include "entity/handles/entity_id.h"
#include "entity/frame/simple_rotators.h"

namespace {

class EntityTrackers : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    // Trackers put their markers on whatever radar root_member names, so it has to be set before
    // the table makes any.
    IGO3DRadarWidget::root_member = &radar_widget;
    // The world entities the trackers make: the target ring and the fog
    // column.
    for (const char* name : {"target_ring", "FX_CYL_POI"})
      templates[compute_string_hash(name)] = std::make_unique<fixture_buffer>(widget_model_image({"part"}));
    table = std::make_unique<entity_tracker_table>();
  }
  void TearDown() override {
    // The table goes first: its trackers take their markers off the radar and their entities out
    // of the world as they leave, so the radar must still be the root member and the props must
    // still stand.
    table.reset();
    IGO3DRadarWidget::root_member = nullptr;
    combat_target_list::instance().clear();
    props.clear();
    hud_fixture::TearDown();
  }
  // A prop (no AI) standing at the point, with a handle.
  entity_handle prop(const vector3d& at = vector3d(10.0f, 0.0f, 5.0f)) {
    // props owns the entity, and clearing the vector is how a test makes a tracked entity vanish
    // while its handle is still in use.
    props.push_back(std::make_unique<entity>(string_hash("tracker_prop"), 0u));
    props.back()->set_abs_position(at);
    return props.back()->handle;
  }
  std::vector<std::unique_ptr<entity>> props;
  IGO3DRadarWidget radar_widget;
  std::unique_ptr<entity_tracker_table> table;
};

// The low 8 bits of a handle are the slot and a reuse adds 512: 7 | 256 is 263, plus 512 is 775,
// and the next one in the slot is 775 + 512 = 1287. The freed slot 7 comes back at once because
// the cache hands out what was put in last.
TEST_F(EntityTrackers, the_first_handle_is_775_and_a_reused_slot_has_a_new_generation) {
  bool made = false;
  const entity_handle a = prop();
  const uint32_t first = table->create_tracker(a, &made);
  EXPECT_TRUE(made);
  EXPECT_EQ(first, 775u) << "slot 7 of the cache, (7 | 256) + 512";
  ASSERT_NE(table->lookup(first), nullptr);
  EXPECT_EQ(table->lookup(first)->entity, a);
  EXPECT_EQ(table->find_by_entity(a), first);
  table->remove_tracker(first);
  EXPECT_EQ(table->lookup(first), nullptr);
  EXPECT_EQ(table->find_by_entity(a), 0u);
  const uint32_t second = table->create_tracker(prop(), &made);
  EXPECT_EQ(second, 1287u) << "the same slot, one generation on";
  EXPECT_EQ(table->lookup(first), nullptr) << "the stale handle names the slot but not its tracker";
  EXPECT_NE(table->lookup(second), nullptr);
}

// An entity has one tracker at a time. A handle kept from before a second create_tracker goes
// stale, so callers must use the new one; null may be passed for made when the answer is not
// wanted.
TEST_F(EntityTrackers, a_second_tracker_for_an_entity_replaces_the_first) {
  const entity_handle a = prop();
  const uint32_t first = table->create_tracker(a, nullptr);
  const uint32_t second = table->create_tracker(a, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(table->lookup(first), nullptr);
  EXPECT_NE(table->lookup(second), nullptr);
  EXPECT_EQ(table->count(), 1);
  EXPECT_EQ(table->find_by_entity(a), second);
}

// Valid slots are 0 to 191. Slot 200 still fits in a handle's low byte, so lookup has to check the
// index as well as the generation.
TEST_F(EntityTrackers, a_full_table_answers_0_and_handle_0_or_stale_handles_do_nothing) {
  std::set<uint32_t> handles;
  for (int32_t i = 0; i < entity_tracker_table::capacity; ++i) {
    bool made = false;
    const uint32_t h = table->create_tracker(prop(), &made);
    ASSERT_TRUE(made) << i;
    handles.insert(h);
  }
  EXPECT_EQ(handles.size(), 192u) << "no handle twice";
  // Starts as true so that the false below must have been written by the failed create_tracker.
  bool made = true;
  EXPECT_EQ(table->create_tracker(prop(), &made), 0u);
  EXPECT_FALSE(made);
  EXPECT_EQ(table->lookup(0), nullptr);
  table->remove_tracker(0);
  EXPECT_EQ(table->count(), 192);
  // A handle whose slot index lies beyond the capacity, and a stale one.
  EXPECT_EQ(table->lookup(200u | 256u | 512u), nullptr);
  const uint32_t h = *handles.begin();
  table->remove_tracker(h);
  table->remove_tracker(h);
  EXPECT_EQ(table->count(), 191) << "removing a stale handle twice frees nothing more";
  EXPECT_NE(table->create_tracker(prop(), &made), 0u);
  EXPECT_TRUE(made);
}

// Slots come off the end of the eight-entry cache, so the first eight trackers take 7 down to 0.
// The ninth finds it empty; the refill puts 8 to 15 in and again gives the last, 15. Masking
// leaves the slot part of the handle.
TEST_F(EntityTrackers, the_free_list_starts_0_to_7_and_refills_from_slot_0_when_used_up) {
  EXPECT_EQ(table->pool.free_count, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(table->pool.free_cache[i], i);
  for (int32_t i = 7; i >= 0; --i)
    EXPECT_EQ(table->create_tracker(prop(), nullptr) & table->pool.mask, static_cast<uint32_t>(i));
  EXPECT_EQ(table->create_tracker(prop(), nullptr) & table->pool.mask, 15u)
      << "the refill takes slots 8..15 and hands out the last";
}

// blink_timer runs between 0 and 0.2 seconds. At 0.1 it is half way, so the scale is 0.8 + 0.2 x
// 0.5 = 0.9 of base_scale. The next 0.15 would make 0.25 and is held at 0.2, where the direction
// turns; the 0.25 after that is held at 0 in the same way.
TEST_F(EntityTrackers, an_active_poi_blinks_between_80_and_100_percent_of_its_scale) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  tracker_poi& p = *t->poi;
  p.set_active(true);
  p.blink_rising = 1;
  p.update(0.1f);
  EXPECT_NEAR(p.icon_widget->GetScale(), 0.9f * p.base_scale, 1e-5f);
  EXPECT_NEAR(p.icon_widget->GetAlpha(), 0.85f, 1e-6f);
  p.update(0.15f);
  EXPECT_EQ(p.blink_timer, 0.2f);
  EXPECT_EQ(p.blink_rising, 0) << "turns at 0.2";
  p.update(0.25f);
  EXPECT_EQ(p.blink_timer, 0.0f);
  EXPECT_EQ(p.blink_rising, 1) << "and at 0";
  p.blinking = 0;
  p.update(0.1f);
  EXPECT_EQ(p.icon_widget->GetAlpha(), 0.25f) << "the resting alpha";
}

TEST_F(EntityTrackers, a_new_tracker_is_on_the_radar_with_an_inactive_poi_and_its_ring_settings) {
  const uint32_t h = table->create_tracker(prop(), nullptr);
  entity_tracker* t = table->lookup(h);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->marker, nullptr);
  EXPECT_EQ(t->marker->icon, 10) << "a prop has no AI core";
  EXPECT_EQ(t->marker->image, 31);
  const auto& radar = IGO3DRadarWidget::instance().general_markers;
  EXPECT_NE(std::find(radar.begin(), radar.end(), t->marker), radar.end());
  ASSERT_NE(t->poi, nullptr);
  EXPECT_EQ(t->poi->icon, 2);
  EXPECT_EQ(t->poi->blinking, 1);
  EXPECT_EQ(t->poi->active, 0);
  EXPECT_FALSE(t->poi->icon_widget->IsVisible());
  EXPECT_EQ(t->wpt->render_scale, 7.0f);
  EXPECT_EQ(t->inner_ring_radius, 50.0f);
  EXPECT_EQ(t->outer_ring_radius, 200.0f);
  // Kept because t goes with the removal; the pointer is only compared with the radar's list
  // afterwards, not read through.
  radar_marker* m = t->marker;
  table->remove_tracker(h);
  EXPECT_EQ(std::find(radar.begin(), radar.end(), m), radar.end()) << "the marker leaves the radar";
}

// Plain tables that need no fixture. The row for -1 shows what a number that is no icon gets:
// white and style 3. Alpha is 255 in every row, so it is compared with the constant.
TEST(tracker_poi_tables, colour_and_style_by_icon) {
  struct row {
    int32_t icon;
    color32 colour;
    int32_t style;
  };
  const row rows[] = {
      {0, {60, 180, 60, 255}, 0},     {1, {230, 208, 63, 255}, 1},   {2, {220, 48, 48, 255}, 3},
      {4, {80, 205, 32, 255}, 3},     {5, {100, 90, 20, 255}, 3},    {6, {70, 140, 220, 255}, 3},
      {10, {190, 190, 190, 255}, 3},  {11, {220, 48, 48, 255}, 3},   {14, {230, 208, 63, 255}, 1},
      {15, {220, 150, 40, 255}, 3},   {16, {208, 191, 61, 255}, 0},  {17, {195, 97, 28, 255}, 2},
      {18, {95, 115, 176, 255}, 1},   {19, {255, 255, 255, 255}, 3}, {-1, {255, 255, 255, 255}, 3},
  };
  for (const row& r : rows) {
    const color32 c = tracker_poi_colour(r.icon);
    EXPECT_EQ(c.r, r.colour.r) << r.icon;
    EXPECT_EQ(c.g, r.colour.g) << r.icon;
    EXPECT_EQ(c.b, r.colour.b) << r.icon;
    EXPECT_EQ(c.a, 255) << r.icon;
    EXPECT_EQ(tracker_poi::style_of_icon(r.icon), r.style) << r.icon;
  }
}

TEST_F(EntityTrackers, icon_11_keeps_the_poi_and_another_icon_rebuilds_it_keeping_mode_2_life) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->poi->mode = 2;
  t->set_life_bar(true);
  t->set_life_bar_values(40.0f, 100.0f);
  tracker_poi* before = t->poi;
  // Icon 11 goes to the radar marker alone, so the icon object must be the same one; icon 4 builds
  // a new one, and before must not be used after that.
  t->set_poi_icon(11);
  EXPECT_EQ(t->poi, before) << "icon 11 changes only the radar marker";
  EXPECT_EQ(t->marker->icon, 11);
  t->set_poi_icon(4);
  ASSERT_NE(t->poi, nullptr);
  EXPECT_EQ(t->poi->icon, 4);
  EXPECT_EQ(t->poi->mode, 2);
  EXPECT_EQ(t->poi->icon_widget->life_value, 40) << "mode 2 carries the life value over";
  EXPECT_EQ(t->poi->icon_widget->style, 3);
  EXPECT_EQ(t->marker->icon, 4);
}

TEST_F(EntityTrackers, icon_3_renews_the_fog_object_and_icons_2_and_17_drop_the_ring) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->set_poi_icon(3);
  ASSERT_NE(t->fog, nullptr);
  t->fog->requires_senses = 1;
  t->set_poi_icon(4);
  t->set_poi_icon(3);
  ASSERT_NE(t->fog, nullptr);
  EXPECT_EQ(t->fog->requires_senses, 0) << "a fresh fog object";
  // The ring is switched on as sticky, the stronger case: icon 17 has to take off both the active
  // and the sticky mark, and switch the widget off with them.
  t->set_wpt_widget_active(true, true);
  t->set_poi_icon(17);
  EXPECT_EQ(t->wpt_active, 0);
  EXPECT_EQ(t->wpt_sticky, 0);
  EXPECT_EQ(t->wpt->active, 0);
}

TEST_F(EntityTrackers, activation_pulses_the_marker_gives_the_lock_on_right_and_the_ring) {
  const entity_handle e = prop();
  entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
  t->set_poi_icon(4);
  t->set_poi_active(true);
  EXPECT_EQ(t->poi->active, 1);
  EXPECT_TRUE(t->poi->icon_widget->IsVisible());
  EXPECT_EQ(t->marker->pulsing, 1);
  EXPECT_EQ(t->marker->pulse_count, 2);
  EXPECT_EQ(t->wpt_active, 1);
  combat_target_record* r = combat_target_list_find(e);
  ASSERT_NE(r, nullptr) << "activation makes a lock-on record";
  EXPECT_EQ(r->disabled_time, 0.0f);
  t->set_poi_active(false);
  EXPECT_EQ(t->marker->pulsing, 0);
  EXPECT_EQ(t->wpt_active, 0);
  if (r->kind == 4) {
    EXPECT_EQ(r->disabled_time, -1.0f);
  }

  t->set_wpt_widget_active(true, true);
  t->set_poi_active(true);
  t->set_poi_active(false);
  EXPECT_EQ(t->wpt_active, 1) << "a sticky ring stays as it is";
}

// Many setters only store, but the ring radii are kept in order. A negative inner radius becomes
// 0, and with the inner at 80 an outer of 30 is raised to 80, so the inner one is set before the
// outer.
TEST_F(EntityTrackers, setters_store_their_values) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->set_inner_ring_radius(-5.0f);
  EXPECT_EQ(t->inner_ring_radius, 0.0f);
  t->set_inner_ring_radius(80.0f);
  t->set_outer_ring_radius(30.0f);
  EXPECT_EQ(t->outer_ring_radius, 80.0f) << "never below the inner radius";
  t->set_outer_ring_radius(300.0f);
  EXPECT_EQ(t->outer_ring_radius, 300.0f);
  t->set_mini_map_active(false);
  EXPECT_EQ(t->marker->shown_on_mini_map, 0);
  t->set_dot_visible(false);
  EXPECT_EQ(t->poi->dot_visible, 0);
  t->set_wpt_widget_render_scale(3.0f);
  EXPECT_EQ(t->wpt->render_scale, 3.0f);
  t->set_icon_offset(vector3d(0, 2, 0));
  EXPECT_EQ(t->icon_offset.y, 2.0f);
  t->set_show_distance_info(true);
  EXPECT_EQ(t->show_distance_info, 1);
  t->set_shown_in_quell_sense(false);
  t->set_shown_out_of_quell_sense(false);
  EXPECT_EQ(t->shown_in_quell_sense + t->shown_out_of_quell_sense, 0);
  t->set_always_draw_up_down(true);
  EXPECT_EQ(t->always_draw_up_down, 1);
  // The urgent flag sits on the table, not on the tracker, so removing the tracker that raised it
  // has to lower it again, or it would stay up with nobody to clear it.
  t->set_urgent(true);
  EXPECT_EQ(table->urgent, 1);
  t->set_urgent(false);
  EXPECT_EQ(table->urgent, 0);
  t->set_urgent(true);
  table->remove_tracker(table->find_by_entity(t->entity));
  EXPECT_EQ(table->urgent, 0) << "an urgent tracker takes the flag with it";
}

// Fog colours come as 0 to 1 and are cut, not rounded: 0.5 x 255 = 127.5 gives 127, 2.0 gives 255
// and -1.0 gives 0. Stealth colours are in 0 to 255 already, so 127.9 gives 127.
TEST_F(EntityTrackers, fog_colours_clamp_to_0_1_and_stealth_colours_to_0_255) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->set_fog_render_color(2.0f, 0.5f, -1.0f);  // no fog object: nothing
  t->set_fog_obj(0.0f);
  t->set_fog_render_color(2.0f, 0.5f, -1.0f);
  EXPECT_EQ(t->fog->colour.r, 255);
  EXPECT_EQ(t->fog->colour.g, 127);
  EXPECT_EQ(t->fog->colour.b, 0);
  t->stealth_widget = new stealth_widget_pair(new IGO3DWidget(0), nullptr);
  t->set_stealth_widget_color(300.0f, 127.9f, -5.0f);
  EXPECT_EQ(t->stealth_widget->colour.r, 255);
  EXPECT_EQ(t->stealth_widget->colour.g, 127);
  EXPECT_EQ(t->stealth_widget->colour.b, 0);
}

// ---- the target ring, the fog column and the stealth widget ----

entity* world_entity(entity_handle h) {
  // A handle may name nothing or something that is no entity; both give null, and the cast down is
  // made only after is_entity has been asked.
  auto* e = static_cast<entity_base*>(entity_from_handle(h));
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

TEST_F(EntityTrackers, the_target_ring_is_a_hidden_world_entity_coloured_scaled_placed_and_destroyed_with_it) {
  const uint32_t h = table->create_tracker(prop(), nullptr);
  entity_tracker* t = table->lookup(h);
  entity* ring = world_entity(t->wpt->ring_entity);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->flags & entity_base::flag_visible, 0u) << "hidden until switched on";
  vector3d scale;
  ring->get_render_scale(scale);
  EXPECT_FLOAT_EQ(scale.y, 7.0f);
  t->set_wpt_widget_color(vector3d(1.5f, 0.5f, -1.0f));
  EXPECT_EQ(ring->get_render_color(), 0xFFFF7F00u) << "a 255, r 255, g 127, b 0";
  t->set_wpt_widget_pos_offset(vector3d(0.0f, 2.0f, 0.0f));
  t->place_wpt_widget(vector3d(1.0f, 1.0f, 1.0f));
  vector3d at;
  ring->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.y, 3.0f) << "the point plus the offset";
  t->set_wpt_widget_active(true, true);
  EXPECT_NE(ring->flags & entity_base::flag_visible, 0u);
  const entity_handle ring_handle = t->wpt->ring_entity;
  table->remove_tracker(h);
  EXPECT_EQ(entity_from_handle(ring_handle), nullptr) << "the ring goes with its tracker";

  // A ring whose entity has left the world takes no colour.
  IGO3DWPTWidget lone;
  // The ring entity is destroyed behind the widget's back; the widget holds a handle, so it finds
  // null instead of a dead pointer.
  world_destroy_entity(hud_test::g_models, static_cast<entity_base*>(entity_from_handle(lone.ring_entity)));
  lone.SetRingColor(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(lone.ring(), nullptr);
}

TEST_F(EntityTrackers, the_fog_column_spins_in_place_and_turns_from_the_heros_eye_while_active) {
  entity tracked(string_hash("tracker_visible_prop"), entity_base::flag_visible);
  // The tracked entity and the hero's eye are both at y 1.3, so it is z that shows the column
  // moving: 20 where it is made, 0 once the active fog has been updated.
  tracked.set_abs_position(vector3d(0.0f, 1.3f, 20.0f));
  entity_tracker* t = table->lookup(table->create_tracker(tracked.handle, nullptr));
  t->set_fog_obj(0.0f);
  entity* column = world_entity(t->fog->fog_entity);
  ASSERT_NE(column, nullptr);
  EXPECT_NE(column->flags & 0x800000u, 0u);
  vector3d at;
  column->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.z, 20.0f) << "made where the tracked entity stands";
  uint32_t rotators = 0;
  const simple_rotator* table_of = simple_rotators_table(rotators);
  bool spins = false;
  for (uint32_t i = 0; i < rotators; ++i) spins = spins || table_of[i].handle == column->handle;
  EXPECT_TRUE(spins);

  t->set_fog_render_color(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(column->get_render_color(), 0xFF00FF00u);
  entity hero(string_hash("tracker_hero"), 0u);
  hud_test::g_hero = &hero;
  t->set_fog_active(true);
  t->fog->update();
  EXPECT_NE(column->flags & entity_base::flag_visible, 0u);
  column->get_abs_position(at);
  EXPECT_FLOAT_EQ(at.y, 1.3f) << "at the hero's eye";
  EXPECT_FLOAT_EQ(at.z, 0.0f);
  tracked.set_visible(false, false);
  t->fog->update();
  EXPECT_EQ(column->flags & entity_base::flag_visible, 0u) << "hidden while the tracked entity is out of view";
  hud_test::g_hero = nullptr;
  const entity_handle old = column->handle;
  t->set_fog_obj(0.0f);
  EXPECT_EQ(entity_from_handle(old), nullptr) << "a new column replaces the old one";
  // The tracked entity is a local and not in props, so its tracker must go before it does.
  table->remove_tracker(table->find_by_entity(tracked.handle));
}

TEST_F(EntityTrackers, the_stealth_widget_appears_over_015_s_and_a_hide_restarts_only_once) {
  auto* first = new IGO3DWidget(0);
  auto* second = new IGO3DWidget(0);
  stealth_widget_pair pair(first, second);
  pair.base_scale = 2.0f;
  pair.set_active(true);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_TRUE(second->IsVisible());
  pair.update(0.075f);
  EXPECT_FLOAT_EQ(pair.current_scale, 1.5f) << "half way from half to full scale";
  pair.set_active(false);
  EXPECT_FLOAT_EQ(pair.appear_timer, 0.15f) << "switched off while appearing: the hide starts from 0.15 s";
  EXPECT_EQ(pair.first_told_off, 1);
  pair.update(0.05f);
  pair.set_active(false);
  EXPECT_FLOAT_EQ(pair.appear_timer, 0.1f) << "off again while hiding changes nothing";
  // 0.2 is more than the 0.1 left, so the hide ends here: the widgets go out of sight and the
  // timer is set to -1 instead of the -0.1 the subtraction would leave.
  pair.update(0.2f);
  EXPECT_EQ(pair.active, 0);
  EXPECT_FALSE(first->IsVisible());
  EXPECT_FALSE(second->IsVisible());
  EXPECT_FLOAT_EQ(pair.appear_timer, -1.0f);
}

// Both flags give mode 2 and none gives 0. The second flag alone depends on the hero: without one
// he counts as not crawling, and the mode is 1. Icon and stealth pair take the same flags; going
// back to mode 0 must also undo what mode 2 set, such as the 0.8 factor and the alpha of 0.5.
TEST_F(EntityTrackers, modes_come_from_both_flags_and_the_heros_crawl) {
  tracker_poi poi(4);
  poi.set_mode(true, true);
  EXPECT_EQ(poi.mode, 2);
  EXPECT_FLOAT_EQ(poi.factor_a, 0.8f);
  EXPECT_FLOAT_EQ(poi.icon_widget->GetAlpha(), 0.5f);
  poi.set_mode(false, false);
  EXPECT_EQ(poi.mode, 0);
  EXPECT_FLOAT_EQ(poi.factor_a, 1.0f);
  EXPECT_FLOAT_EQ(poi.icon_widget->GetAlpha(), 1.0f);
  poi.set_mode(false, true);
  EXPECT_EQ(poi.mode, 1) << "no hero: not crawling";
  stealth_widget_pair pair(new IGO3DWidget(0), nullptr);
  pair.set_mode(true, true);
  EXPECT_EQ(pair.mode, 2);
  EXPECT_EQ(pair.first_highlighted, 1);
  pair.set_mode(false, false);
  EXPECT_EQ(pair.mode, 0);
  EXPECT_EQ(pair.first_highlighted, 0);
  EXPECT_FLOAT_EQ(pair.scale, 1.0f);
}

// ---- the table's upkeep ----

TEST_F(EntityTrackers, the_icon_takes_the_markers_pulse_eight_times_over_while_pulses_are_counted) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->marker->pulse_count = 0;
  t->marker->pulsing = 0;
  t->update(0.0f);
  // The marker's value is divided by 10 and capped at 0.5, so 2.5 gives cos(0.785) x 1.55, about
  // 1.1, and 5 or more gives nearly 0.
  const float k = std::cos(std::min(t->marker->pulse_value / 10.0f, 0.5f) * 3.1415f) * 1.55f;
  EXPECT_FLOAT_EQ(t->poi->icon_widget->pulse_scale, k);
  EXPECT_FLOAT_EQ(t->poi->icon_widget->pulse_alpha, (1.0f - k) * 0.7f);
  t->marker->pulse_count = 2;
  t->update(0.0f);
  const float k8 = std::cos(std::min(t->marker->pulse_value / 10.0f, 0.5f) * 3.1415f) * 1.55f * 8.0f;
  EXPECT_FLOAT_EQ(t->poi->icon_widget->pulse_scale, k8);
}

TEST_F(EntityTrackers, a_kind_2_marker_takes_the_colour_the_ui_root_keeps_for_its_entity) {
  // The colour table belongs to the UI root, which the update reaches through g_fe_manager, so a
  // root and a manager of the test's own are put there. Both are locals, hence the old pointer is
  // put back at the end.
  UIFrontEnd root;
  FEManager manager;
  FEManager* const before = g_fe_manager;
  g_fe_manager = &manager;
  manager.ui = &root;
  const entity_handle e = prop();
  entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
  t->set_poi_icon(2);
  root.entity_colours[e] = vector4(1.0f, 0.5f, 0.0f, 1.0f);
  table->update(0.0f, vector3d(0, 0, 0));
  EXPECT_EQ(t->marker->colour.r, 255);
  EXPECT_EQ(t->marker->colour.g, 127);
  EXPECT_EQ(t->marker->colour.b, 0);
  EXPECT_EQ(t->marker->colour.a, 255);
  manager.ui = nullptr;
  g_fe_manager = before;
}

// A car (kind 10) is painted by its occupants: orange-red with one the
// hero's team hates, blue with only friends or the team-less; an empty car
// and a hero of no team (20) leave the colour alone. The occupants' ids
// carry their teams; the hero has no AI, so his team is 0.
TEST_F(EntityTrackers, a_car_marker_is_coloured_by_hated_occupants) {
  // Ids double as teams: the low byte of an occupant's id is read as its team, and team 0, the
  // hero's here, hates team 2 alone.
  interfaces_game_services hooks = interfaces_game();
  hooks.has_ai = [](entity_base*) { return true; };
  hooks.ai_team = [](entity_base* e) { return static_cast<int32_t>(e->id & 0xFF); };
  hooks.team_hates = [](int32_t team, int32_t other) { return team == 0 && other == 2; };
  scoped_install<interfaces_game_services> installed(interfaces_game, hooks);
  entity_base* car = world_create_entity_by_name(hud_test::g_models, compute_string_hash("target_ring"), 0);
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(car->is_conglomerate());
  car->set_abs_position(vector3d(5.0f, 0.0f, 5.0f));
  entity_tracker* t = table->lookup(table->create_tracker(car->handle, nullptr));
  ASSERT_EQ(t->marker->icon, 10);
  const color32 before = t->marker->colour;
  occupant_interface* seats = create_occupant_interface_on_demand(car);
  table->update(0.0f, vector3d(0, 0, 0));
  EXPECT_EQ(t->marker->colour.b, before.b) << "an empty car keeps its colour";
  entity enemy(string_hash((compute_string_hash("tracker_enemy") & ~0xFFu) | 2u), 0u);
  entity friend_(string_hash((compute_string_hash("tracker_friend") & ~0xFFu) | 1u), 0u);
  struct row {
    entity* rider;
    uint8_t r, g, b;
  } rows[] = {{&enemy, 204, 51, 0}, {&friend_, 25, 25, 255}};
  for (const row& r : rows) {
    seats->seats[0] = r.rider->handle;
    seats->occupant_count = 1;
    table->update(0.0f, vector3d(0, 0, 0));
    EXPECT_EQ(t->marker->colour.r, r.r);
    EXPECT_EQ(t->marker->colour.g, r.g);
    EXPECT_EQ(t->marker->colour.b, r.b);
    EXPECT_EQ(t->marker->colour.a, 255);
  }
  // A hero of no team leaves the colour alone.
  ai_test::ai_actor hero("tracker_hero", 20);
  hud_test::g_hero = &hero;
  seats->seats[0] = enemy.handle;
  // A colour the painting would not give, so that a repaint under a hero of no team would show,
  // even with the hated rider in the seat.
  t->marker->colour = color32(1, 2, 3, 4);
  table->update(0.0f, vector3d(0, 0, 0));
  EXPECT_EQ(t->marker->colour.r, 1);
  EXPECT_EQ(t->marker->colour.a, 4);
  hud_test::g_hero = nullptr;
  seats->seats[0] = 0;
  seats->occupant_count = 0;
  table->remove_tracker(table->find_by_entity(car->handle));
  world_destroy_entity(hud_test::g_models, car);
}

// A city-life event is live while a running quest of a counted kind waits
// on one of its quest events; the marker follows and restarts its timer.
TEST_F(EntityTrackers, a_city_life_event_is_live_while_a_running_quest_waits_on_it) {
  quest_objective objective{1, mString("STOP_THE_ROBBERY"), 1, mString("")};
  // The descriptor is laid over zeroed bytes, so no constructor or destructor runs for it and
  // fields not set here read as 0. The objective it points to is a local that has to live as long.
  alignas(8) unsigned char bytes[sizeof(quest_descriptor)] = {};
  auto* desc = reinterpret_cast<quest_descriptor*>(bytes);
  desc->objectives[0] = &objective;
  quest_manager qm;
  qm.quests.push_back({"q_robbery", quest_manager::quest_available, desc});
  quest_manager* const saved = g_quest_manager;
  g_quest_manager = &qm;

  city_life_tracker* c = table->find_city_life_tracker(table->create_city_life_tracker(15, 31));
  // The event is written in lower case and the objective in capitals, so the match must not depend
  // on case.
  c->add_quest_event(mString("stop_the_robbery"));
  c->marker->timer = 3.0f;
  table->update(0.0f, vector3d(0, 0, 0));
  EXPECT_EQ(c->active, 0) << "the quest is not running";
  EXPECT_EQ(c->quest_check_pending, 0);
  EXPECT_FLOAT_EQ(c->marker->timer, 3.0f) << "no change, no restart";
  qm.quests[0].progress = quest_manager::quest_active;
  struct row {
    int32_t kind;
    uint8_t live;
  } rows[] = {{0, 1}, {3, 0}, {5, 1}, {9, 0}};
  for (const row& r : rows) {
    desc->kind = r.kind;
    // A new event has the tracker look at the quests again at the next update, so the row's
    // changed kind is seen. Of the kinds tried, 0 and 5 make the event live, 3 and 9 do not.
    c->add_quest_event(mString("another_event"));
    table->update(0.0f, vector3d(0, 0, 0));
    EXPECT_EQ(c->active, r.live) << r.kind;
    EXPECT_EQ(c->marker->active, r.live) << r.kind;
    if (r.kind == 0) {
      EXPECT_FLOAT_EQ(c->marker->timer, 0.0f);
    }
  }
  g_quest_manager = saved;
}

// destroy looks for the whole handle in the entity map, so one with the right slot but another
// generation removes nothing. clear has to leave the table, the map and the pool in step: none
// held, no entry, and the eight cache places full again.
TEST_F(EntityTrackers, destroy_and_clear_go_through_the_entity_map) {
  const entity_handle a = prop(), b = prop();
  const uint32_t ha = table->create_tracker(a, nullptr);
  table->create_tracker(b, nullptr);
  table->destroy(ha + 512u);  // the same slot a generation on: in no map entry
  EXPECT_EQ(table->count(), 2);
  table->destroy(ha);
  EXPECT_EQ(table->lookup(ha), nullptr);
  EXPECT_EQ(table->find_by_entity(a), 0u);
  EXPECT_EQ(table->count(), 1);
  table->clear();
  EXPECT_EQ(table->count(), 0);
  EXPECT_TRUE(table->entity_map.empty());
  EXPECT_EQ(table->pool.free_count, 8) << "the cache refilled by the releases";
}

TEST_F(EntityTrackers, a_tracker_whose_entity_has_gone_stays_with_its_poi_deactivated) {
  const entity_handle e = prop();
  const uint32_t h = table->create_tracker(e, nullptr);
  entity_tracker* t = table->lookup(h);
  t->set_poi_icon(4);
  t->set_poi_active(true);
  table->update(0.1f, vector3d(0, 0, 0));
  EXPECT_EQ(t->poi->active, 1);
  EXPECT_EQ(t->marker->position.x, 10.0f) << "the marker follows the entity";
  // The entity goes and the tracker's handle to it stays. update must cope with that: it keeps the
  // tracker for whoever holds h, and switches its icon off.
  props.clear();
  table->update(0.1f, vector3d(0, 0, 0));
  EXPECT_EQ(table->lookup(h), t) << "still in the table";
  EXPECT_EQ(t->poi->active, 0);
}

// Setting the hero again, even with the same entity, makes a new tracker, so a handle read from
// hero_tracker earlier must not be kept.
TEST_F(EntityTrackers, the_hero_tracker_is_replaced_and_shows_icon_11_inactive) {
  const entity_handle hero = prop();
  table->set_hero_tracker(hero);
  const uint32_t first = table->hero_tracker;
  ASSERT_NE(first, entity_tracker_table::no_tracker);
  entity_tracker* t = table->lookup(first);
  EXPECT_EQ(t->marker->icon, 11);
  EXPECT_EQ(t->marker->shown_on_mini_map, 1);
  EXPECT_EQ(t->poi->active, 0);
  table->set_hero_tracker(hero);
  EXPECT_NE(table->hero_tracker, first);
  EXPECT_EQ(table->lookup(first), nullptr);
  EXPECT_EQ(table->count(), 1);
}

// City life is measured from the hero (the camera stands elsewhere): the
// marker sits at the centre of its shown members and gives way to them
// within 40 units, zooming the radar in; farther out it comes back and the
// radar zooms out once it is zoomed in.
TEST_F(EntityTrackers, city_life_markers_switch_at_40_units_from_the_hero_and_zoom_the_radar) {
  const entity_handle a = prop(vector3d(100, 0, 0)), b = prop(vector3d(110, 0, 10));
  entity_tracker* ta = table->lookup(table->create_tracker(a, nullptr));
  entity_tracker* tb = table->lookup(table->create_tracker(b, nullptr));
  const uint32_t id = table->create_city_life_tracker(15, 31);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(table->create_city_life_tracker(3, 7), 1u) << "ids count up from 0";
  table->remove_city_life_tracker(1);
  city_life_tracker* c = table->find_city_life_tracker(id);
  ASSERT_NE(c, nullptr);
  const auto& list = IGO3DRadarWidget::instance().city_life_markers;
  EXPECT_NE(std::find(list.begin(), list.end(), c->marker), list.end());
  // Handle 0 is not taken as a member; the two real ones have their centre at ((100 + 110) / 2, 0,
  // (0 + 10) / 2) = (105, 0, 5).
  c->register_entity(a);
  c->register_entity(b);
  c->register_entity(0);
  EXPECT_EQ(c->members.size(), 2u);

  entity hero(string_hash("tracker_hero"), 0u);
  hud_test::g_hero = &hero;
  g_world_view.camera.set_identity();  // the camera at the origin, far from all of it
  struct row {
    float distance;
    bool near;
  } rows[] = {{39.9f, true}, {40.0f, true}, {40.1f, false}};
  for (const row& r : rows) {
    // The hero stands on the z line through that centre, so r.distance is his distance from it,
    // and 40.0 still counts as near.
    hero.set_abs_position(vector3d(105.0f, 0.0f, 5.0f + r.distance));
    radar_widget.tween = IGO3DRadarWidget::tween_none;
    table->update(0.0f);
    EXPECT_FLOAT_EQ(c->marker->position.x, 105.0f) << "the members' centre";
    EXPECT_EQ(c->marker->has_position, 1);
    EXPECT_EQ(c->marker->enabled, r.near ? 0 : 1) << r.distance;
    EXPECT_EQ(ta->marker->enabled, r.near ? 1 : 0) << r.distance;
    EXPECT_EQ(tb->marker->enabled, r.near ? 1 : 0) << r.distance;
    EXPECT_EQ(radar_widget.tween, r.near ? IGO3DRadarWidget::tween_zooming_in : IGO3DRadarWidget::tween_none)
        << r.distance;
  }
  // The hero is still at 40.1 from the last row. With no zoom under way nothing was started there;
  // from the zoomed-in state the same distance starts the way out.
  radar_widget.tween = IGO3DRadarWidget::tween_zoomed_in;
  table->update(0.0f);
  EXPECT_EQ(radar_widget.tween, IGO3DRadarWidget::tween_zooming_out);
  EXPECT_FLOAT_EQ(radar_widget.range_target, 1.0f);

  // Members whose trackers are off the mini map leave the marker without a
  // position, at the origin.
  ta->set_mini_map_active(false);
  tb->set_mini_map_active(false);
  table->update(0.0f);
  EXPECT_EQ(c->marker->has_position, 0);
  EXPECT_FLOAT_EQ(c->marker->position.x, 0.0f);
  hud_test::g_hero = nullptr;
  table->remove_city_life_tracker(id);
  EXPECT_EQ(table->find_city_life_tracker(id), nullptr);
  table->remove_city_life_tracker(id);
}

// ---- the HUD late step ----

// The view: the camera at the origin looking down +z (the identity view),
// the screen point x = 320 + 320 vx / vz, y = 240 - 700 vy / vz; the hero
// upright at the origin.
tracker_view test_view() {
  tracker_view v;
  v.view.set_identity();
  v.projection = tracker_test::simple_projection();
  v.fov_degrees = 69.0f;
  // Occlusion is off so that the placement depends on the numbers of the view alone and not on
  // what stands between.
  v.occlusion = false;
  return v;
}

// Two rules are told apart. With the hero upright, up and down need a height difference over 20
// within the outer ring of 200: 25 at distance 100 shows up, 15 does not, and 25 at 300 needs the
// always flag. Otherwise the screen point decides: (0, 500, 10) lands at y = 240 - 700 x 50, far
// above the top, while (0, 25, 100) lands at 65 and sets nothing.
TEST_F(EntityTrackers, placement_sets_the_edge_arrows_and_the_up_down_frames) {
  struct row {
    vector3d at;
    bool always_up_down;
    bool upright;
    uint8_t left, right, up, down;
    const char* what;
  } rows[] = {
      {{0, 25, 100}, false, true, 0, 0, 1, 0, "25 above within the outer ring"},
      {{0, 15, 100}, false, true, 0, 0, 0, 0, "15 above: neither"},
      {{0, -25, 100}, false, true, 0, 0, 0, 1, "25 below"},
      {{0, 25, 300}, false, true, 0, 0, 0, 0, "beyond the outer ring horizontally"},
      {{0, 25, 300}, true, true, 0, 0, 1, 0, "always draw up/down"},
      {{-50, 0, -10}, false, true, 1, 0, 0, 0, "behind, to the left"},
      {{500, 0, 10}, false, true, 0, 1, 0, 0, "off the right side"},
      {{0, 25, 100}, false, false, 0, 0, 0, 0, "not upright: the projection's flags, not the 20-unit test"},
      {{0, 500, 10}, false, false, 0, 0, 1, 0, "not upright: above the view"},
  };
  for (const row& r : rows) {
    entity_handle e = prop(r.at);
    entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
    t->set_poi_icon(4);
    t->set_poi_active(true);
    t->set_always_draw_up_down(r.always_up_down);
    tracker_view v = test_view();
    if (!r.upright) v.hero_up = vector3d(0.0f, 0.5f, 0.866f);
    ASSERT_TRUE(t->place(v)) << r.what;
    const IGO3DPoiSimpleWidget& w = *t->poi->icon_widget;
    EXPECT_EQ(w.left_arrow_on, r.left) << r.what;
    EXPECT_EQ(w.right_arrow_on, r.right) << r.what;
    EXPECT_EQ(w.frame_up_on, r.up) << r.what;
    EXPECT_EQ(w.frame_down_on, r.down) << r.what;
  }
}

TEST_F(EntityTrackers, placement_writes_the_distance_and_the_ring_range_and_skips_a_gone_entity) {
  const entity_handle e = prop(vector3d(12.7f, 0.0f, 0.0f));
  entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
  t->set_poi_icon(4);
  t->set_poi_active(true);
  t->set_show_distance_info(true);
  // Equal to the distance, so the range test must include its end; the text and the timer value
  // drop the fraction of 12.7.
  t->set_inner_ring_radius(12.7f);
  t->set_wpt_widget_active(true, true);
  tracker_view v = test_view();
  table->place_on_screen(v);
  EXPECT_STREQ(t->poi->distance_text, "12");
  EXPECT_EQ(t->poi->icon_widget->timer_value, 12.0f);
  EXPECT_EQ(t->poi->icon_widget->text_shown, 1);
  EXPECT_EQ(t->wpt->in_range, 1) << "exactly at the inner ring radius";
  const float x = t->poi->icon_widget->GetX(), y = t->poi->icon_widget->GetY();
  props.clear();
  EXPECT_FALSE(t->place(v));
  EXPECT_EQ(t->poi->icon_widget->GetX(), x) << "the icon keeps its last placement";
  EXPECT_EQ(t->poi->icon_widget->GetY(), y);
}

TEST_F(EntityTrackers, a_hiding_icon_on_the_combat_target_is_placed_at_the_stealth_point) {
  const entity_handle e = prop(vector3d(0.0f, 0.0f, 50.0f));
  entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
  t->set_poi_icon(3);
  t->set_poi_active(true);
  // The offset puts A at (0, 5, 50), which is 700 x 5 / 50 = 70 above the middle row of 240; B has
  // no offset and lands on 240 itself.
  t->set_icon_offset(vector3d(0.0f, 5.0f, 0.0f));
  tracker_view v = test_view();
  ASSERT_TRUE(t->place(v));
  EXPECT_NEAR(t->poi->icon_widget->GetY(), 240.0f - 70.0f, 1e-3f) << "at A, 5 above";
  v.combat_target = e;
  ASSERT_TRUE(t->place(v));
  EXPECT_NEAR(t->poi->icon_widget->GetY(), 240.0f, 1e-3f) << "at B, the entity itself";
  EXPECT_EQ(t->poi->last_active, 0);
  // The UI's update runs after the late step and before the drawing: the
  // icon the late step hid stays hidden.
  table->update(0.0f, vector3d(0, 0, 0));
  EXPECT_EQ(t->poi->last_active, 0);
}

// ---- threads ----

TEST_F(EntityTrackers, script_thread_churn_during_main_thread_frames_loses_and_doubles_no_tracker) {
  constexpr int32_t kept_count = 40, churn_count = 40;
  // The pack's resource scope belongs to the main thread for the fixture's
  // life; the trackers here need none of its assets.
  scope.reset();
  // The props are made before the thread starts, because the vector that owns them is not guarded;
  // from then on the two threads share the table alone.
  std::vector<entity_handle> kept, churned;
  for (int32_t i = 0; i < kept_count; ++i) kept.push_back(prop(vector3d(5.0f + i, 0.0f, 30.0f)));
  for (int32_t i = 0; i < churn_count; ++i) churned.push_back(prop(vector3d(-5.0f - i, 0.0f, 30.0f)));
  for (entity_handle e : kept) {
    entity_tracker* t = table->lookup(table->create_tracker(e, nullptr));
    t->set_poi_icon(4);
    t->set_poi_active(true);
  }
  std::thread script([&] {
    // The script side: each churned entity's tracker made and dropped again
    // and again, some through a replacement.
    for (int32_t round = 0; round < 200; ++round) {
      for (entity_handle e : churned) table->create_tracker(e, nullptr);
      // Even places are removed and odd ones left, so in the next round the odd entities go
      // through the replacement path. At the end 40 kept and 40 / 2 = 20 churned trackers remain,
      // 60 in all.
      for (size_t i = 0; i < churned.size(); i += 2) table->remove_tracker(table->find_by_entity(churned[i]));
    }
  });
  const tracker_view v = test_view();
  for (int frame = 0; frame < 1000; ++frame) {
    table->update(1.0f / 30.0f, vector3d(0, 0, 0));
    table->place_on_screen(v);
  }
  // The counts and pointers below are read after the join, since a handle looked up while the
  // other thread runs may be gone before it is used.
  script.join();
  for (entity_handle e : kept) {
    const uint32_t h = table->find_by_entity(e);
    ASSERT_NE(table->lookup(h), nullptr) << "a kept tracker is never lost";
    EXPECT_EQ(table->lookup(h)->entity, e);
  }
  EXPECT_EQ(table->count(), kept_count + churn_count / 2) << "the odd churned entities keep one tracker each";
  std::set<entity_tracker*> seen;
  table->for_each([&](uint32_t, entity_tracker& t) { EXPECT_TRUE(seen.insert(&t).second) << "no tracker twice"; });
  EXPECT_EQ(static_cast<int32_t>(seen.size()), table->count());
  EXPECT_EQ(table->entity_map.size(), seen.size());
}

// The rule is tracker lock first, UI lock second. A lookup with both held takes the tracker lock
// again and is no fault; a lookup under the UI lock alone takes them the wrong way round, adds 1
// to the counter, and with a second thread holding them in the right order could block both. The
// 775 need not name a tracker, since the lock is taken either way.
TEST_F(EntityTrackers, taking_the_tracker_lock_inside_the_ui_lock_is_reported) {
  const int32_t before = tracker_handle_pool::lock_order_faults;
  {
    entity_tracker_table::guard outer(*table);
    recursive_lock_guard ui(&UIFrontEnd::widget_list_lock());
    table->lookup(775);
  }
  EXPECT_EQ(tracker_handle_pool::lock_order_faults, before) << "the right order, and re-entry inside it";
  {
    recursive_lock_guard ui(&UIFrontEnd::widget_list_lock());
    table->lookup(775);
  }
  EXPECT_EQ(tracker_handle_pool::lock_order_faults, before + 1);
}

}  // namespace
