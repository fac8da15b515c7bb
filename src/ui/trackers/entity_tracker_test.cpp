#include "ui/trackers/entity_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "ui/hud/hud_test_support.h"
#include "ui/trackers/tracker_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/poi_widget.h"
#include "ui/root/ui_front_end.h"

namespace {

class EntityTrackers : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    IGO3DRadarWidget::root_member = &radar_widget;
    table = std::make_unique<entity_tracker_table>();
  }
  void TearDown() override {
    table.reset();
    IGO3DRadarWidget::root_member = nullptr;
    combat_target_list::instance().clear();
    props.clear();
    hud_fixture::TearDown();
  }
  // A prop (no AI) standing at the point, with a handle.
  entity_handle prop(const vector3d& at = vector3d(10.0f, 0.0f, 5.0f)) {
    props.push_back(std::make_unique<entity>(string_hash("tracker_prop"), 0u));
    props.back()->set_abs_position(at);
    return props.back()->handle;
  }
  std::vector<std::unique_ptr<entity>> props;
  IGO3DRadarWidget radar_widget;
  std::unique_ptr<entity_tracker_table> table;
};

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

TEST_F(EntityTrackers, a_full_table_answers_0_and_handle_0_or_stale_handles_do_nothing) {
  std::set<uint32_t> handles;
  for (int32_t i = 0; i < entity_tracker_table::capacity; ++i) {
    bool made = false;
    const uint32_t h = table->create_tracker(prop(), &made);
    ASSERT_TRUE(made) << i;
    handles.insert(h);
  }
  EXPECT_EQ(handles.size(), 192u) << "no handle twice";
  bool made = true;
  EXPECT_EQ(table->create_tracker(prop(), &made), 0u);
  EXPECT_FALSE(made);
  EXPECT_EQ(table->lookup(0), nullptr);
  table->remove_tracker(0);
  EXPECT_EQ(table->count(), 192);
  // A handle whose slot index lies beyond the capacity, and a stale one.
  EXPECT_EQ(table->lookup(200u | entity_tracker_table::in_use_bit | entity_tracker_table::generation_step), nullptr);
  const uint32_t h = *handles.begin();
  table->remove_tracker(h);
  table->remove_tracker(h);
  EXPECT_EQ(table->count(), 191) << "removing a stale handle twice frees nothing more";
  EXPECT_NE(table->create_tracker(prop(), &made), 0u);
  EXPECT_TRUE(made);
}

TEST_F(EntityTrackers, the_free_list_starts_0_to_7_and_refills_from_slot_0_when_used_up) {
  EXPECT_EQ(table->free_count, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(table->free_cache[i], i);
  for (int32_t i = 7; i >= 0; --i)
    EXPECT_EQ(table->create_tracker(prop(), nullptr) & entity_tracker_table::mask, static_cast<uint32_t>(i));
  EXPECT_EQ(table->create_tracker(prop(), nullptr) & entity_tracker_table::mask, 15u)
      << "the refill takes slots 8..15 and hands out the last";
}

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
  radar_marker* m = t->marker;
  table->remove_tracker(h);
  EXPECT_EQ(std::find(radar.begin(), radar.end(), m), radar.end()) << "the marker leaves the radar";
}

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
  if (r->kind == 4) EXPECT_EQ(r->disabled_time, -1.0f);

  t->set_wpt_widget_active(true, true);
  t->set_poi_active(true);
  t->set_poi_active(false);
  EXPECT_EQ(t->wpt_active, 1) << "a sticky ring stays as it is";
}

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
  t->set_urgent(true);
  EXPECT_EQ(table->urgent, 1);
  t->set_urgent(false);
  EXPECT_EQ(table->urgent, 0);
  t->set_urgent(true);
  table->remove_tracker(table->find_by_entity(t->entity));
  EXPECT_EQ(table->urgent, 0) << "an urgent tracker takes the flag with it";
}

TEST_F(EntityTrackers, fog_colours_clamp_to_0_1_and_stealth_colours_to_0_255) {
  entity_tracker* t = table->lookup(table->create_tracker(prop(), nullptr));
  t->set_fog_render_color(2.0f, 0.5f, -1.0f);  // no fog object: nothing
  t->set_fog_obj(0.0f);
  t->set_fog_render_color(2.0f, 0.5f, -1.0f);
  EXPECT_EQ(t->fog->colour.r, 255);
  EXPECT_EQ(t->fog->colour.g, 127);
  EXPECT_EQ(t->fog->colour.b, 0);
  t->stealth_widget = new IGO3DWidget(0);
  t->set_stealth_widget_color(300.0f, 127.9f, -5.0f);
  EXPECT_EQ(t->stealth_colour.r, 255);
  EXPECT_EQ(t->stealth_colour.g, 127);
  EXPECT_EQ(t->stealth_colour.b, 0);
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
  props.clear();
  table->update(0.1f, vector3d(0, 0, 0));
  EXPECT_EQ(table->lookup(h), t) << "still in the table";
  EXPECT_EQ(t->poi->active, 0);
}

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

TEST_F(EntityTrackers, city_life_trackers_switch_their_markers_by_camera_distance) {
  const entity_handle member = prop();
  entity_tracker* mt = table->lookup(table->create_tracker(member, nullptr));
  const uint32_t id = table->create_city_life_tracker(15, 31);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(table->create_city_life_tracker(3, 7), 1u);
  city_life_tracker* c = table->find_city_life_tracker(id);
  ASSERT_NE(c, nullptr);
  const auto& list = IGO3DRadarWidget::instance().city_life_markers;
  EXPECT_NE(std::find(list.begin(), list.end(), c->marker), list.end());
  c->register_entity(member);
  c->register_entity(0);
  EXPECT_EQ(c->members.size(), 1u);
  c->marker->position = vector3d(100, 0, 0);
  table->update(0.0f, vector3d(100, 0, 40));
  EXPECT_EQ(c->marker->enabled, 0) << "exactly 40 away is near";
  EXPECT_EQ(mt->marker->enabled, 1);
  table->update(0.0f, vector3d(100, 0, 40.1f));
  EXPECT_EQ(c->marker->enabled, 1);
  EXPECT_EQ(mt->marker->enabled, 0);
  table->remove_city_life_tracker(id);
  EXPECT_EQ(table->find_city_life_tracker(id), nullptr);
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
  v.occlusion = false;
  return v;
}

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
  t->set_icon_offset(vector3d(0.0f, 5.0f, 0.0f));
  tracker_view v = test_view();
  ASSERT_TRUE(t->place(v));
  EXPECT_NEAR(t->poi->icon_widget->GetY(), 240.0f - 70.0f, 1e-3f) << "at A, 5 above";
  v.combat_target = e;
  ASSERT_TRUE(t->place(v));
  EXPECT_NEAR(t->poi->icon_widget->GetY(), 240.0f, 1e-3f) << "at B, the entity itself";
  EXPECT_EQ(t->poi->last_active, 0);
}

// ---- threads ----

TEST_F(EntityTrackers, script_thread_churn_during_main_thread_frames_loses_and_doubles_no_tracker) {
  constexpr int32_t kept_count = 40, churn_count = 40;
  // The pack's resource scope belongs to the main thread for the fixture's
  // life; the trackers here need none of its assets.
  scope.reset();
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
      for (size_t i = 0; i < churned.size(); i += 2) table->remove_tracker(table->find_by_entity(churned[i]));
    }
  });
  const tracker_view v = test_view();
  for (int frame = 0; frame < 1000; ++frame) {
    table->update(1.0f / 30.0f, vector3d(0, 0, 0));
    table->place_on_screen(v);
  }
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

TEST_F(EntityTrackers, taking_the_tracker_lock_inside_the_ui_lock_is_reported) {
  const int32_t before = entity_tracker_table::lock_order_faults;
  {
    entity_tracker_table::guard outer(*table);
    recursive_lock_guard ui(&UIFrontEnd::widget_list_lock());
    table->lookup(775);
  }
  EXPECT_EQ(entity_tracker_table::lock_order_faults, before) << "the right order, and re-entry inside it";
  {
    recursive_lock_guard ui(&UIFrontEnd::widget_list_lock());
    table->lookup(775);
  }
  EXPECT_EQ(entity_tracker_table::lock_order_faults, before + 1);
}

}  // namespace
