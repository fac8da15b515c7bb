/*
 * Tests the marker widgets alone, then through the radar's whole marker pass, by counting the mesh
 * draws left in the frame and reading their parameters. The second fixture makes a radar and sets
 * it as the root member before any marker exists; the markers a test declares then stand in its
 * lists without a further call. Being locals of the test body, they are gone before TearDown
 * destroys the radar. One default widget serves many markers, so several checks ask that its
 * scale, pulse and tilt are back after the pass.
 */
#include "ui/radar/radar_marker_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/ngl/frame/ngl_record.h"
#include "ui/hud/hud_test_support.h"
#include "ui/radar/igo_radar_widget.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

class RadarMarkers : public hud_test::hud_fixture {
 protected:
  // Counts draws, not members: a marker with a plain and a highlight pass counts as 2.
  static int count(const std::vector<hud_test::drawn_member>& drawn, const std::string& name) {
    return static_cast<int>(std::count_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.name == name; }));
  }
};

TEST_F(RadarMarkers, a_default_marker_draws_plain_and_half_see_through_without_its_arrows) {
  IGO3DRadarPoi w("radar_poi_default");
  w.Init();
  auto meshes = give_meshes(w, "ui_radar_poi");
  // give_meshes has bound the model by now, since the test never calls BindAssets. The arrows have
  // to be found here, or their absence from the draws would prove nothing.
  EXPECT_GE(w.up_arrow_member, 0);
  EXPECT_GE(w.down_arrow_member, 0);
  w.SetColor(0.2f, 0.4f, 0.6f);
  auto drawn = draw(w);
  EXPECT_EQ(count(drawn, "radar_poi_body"), 2) << "plain and highlight, no pulse pass at pulse 1";
  EXPECT_EQ(count(drawn, "up_arrow") + count(drawn, "down_arrow"), 0);
  ASSERT_EQ(drawn.size(), 2u);
  // The draws stand in pass order: 0 is plain, 1 the highlight, 2 the pulse when there is one.
  EXPECT_FALSE(drawn[0].has(mesh_param.highlight));
  ASSERT_TRUE(drawn[1].has(mesh_param.highlight));
  EXPECT_TRUE(drawn[1].has(mesh_param.fx));
  EXPECT_FLOAT_EQ(drawn[1].value(mesh_param.highlight, 1), 0.4f);
  EXPECT_FLOAT_EQ(drawn[1].value(mesh_param.highlight, 3), 0.5f);

  // A pulse draws the member a third time at the pulse's alpha.
  w.pulse_value = 5.0f;
  // The widget is not faded, so the pulse's alpha reaches the draw as 0.5 x 1 = 0.5.
  w.pulse_alpha = 0.5f;
  drawn = draw(w);
  ASSERT_EQ(count(drawn, "radar_poi_body"), 3);
  EXPECT_FLOAT_EQ(drawn[2].value(mesh_param.highlight, 3), 0.5f);
  w.pulse_value = 1.0f;
  w.tint_alpha = 1.0f;
  drawn = draw(w);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[1].value(mesh_param.highlight, 3), 1.0f) << "the hero's opaque highlight";
}

TEST_F(RadarMarkers, a_city_life_marker_draws_only_its_selected_picture) {
  IGO3DRadarCityLifePoi w;
  w.Init();
  auto meshes = give_meshes(w, "ui_radar_poi_city_life");
  EXPECT_TRUE(w.HasImage(4));
  EXPECT_FALSE(w.HasImage(26)) << "the model lacks radar_orb";
  // These are the two values just outside the pictures 0 to 26.
  for (int32_t none : {-1, 27}) {
    w.selected_image = none;
    EXPECT_TRUE(draw(w).empty()) << none;
  }
  w.selected_image = 4;
  const auto drawn = draw(w);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].name, "radar_par");
  EXPECT_EQ(drawn[1].name, "radar_par");

  IGO3DRadarCityLifeRingPoi ring;
  auto ring_meshes = give_meshes(ring, "ui_radar_poi_city_life");
  ring.selected_image = 1;
  const auto ring_drawn = draw(ring);
  ASSERT_EQ(ring_drawn.size(), 1u) << "one pass, as the base draws it";
  EXPECT_EQ(ring_drawn[0].name, "quellan_red");
}

// A default widget that takes a marker out of the radar's list as it draws.
class list_changing_poi : public IGO3DRadarPoi {
 public:
  // Stands in for the default widget in the list test below. The removal happens before the base
  // draws, and only in the first Draw, because victim is then cleared. Both pointers are borrowed.
  list_changing_poi() : IGO3DRadarPoi("radar_poi_default") {}
  void Draw() override {
    ++draws;
    if (radar != nullptr && victim != nullptr) {
      radar->RemoveMarker(victim);
      victim = nullptr;
    }
    IGO3DRadarPoi::Draw();
  }
  IGO3DRadarWidget* radar = nullptr;
  radar_marker* victim = nullptr;
  int draws = 0;
};

class RadarDraw : public RadarMarkers {
 protected:
  void SetUp() override {
    RadarMarkers::SetUp();
    radar = std::make_unique<IGO3DRadarWidget>();
    IGO3DRadarWidget::root_member = radar.get();
    // The map is centred on the origin, so a marker's position in these tests is also its offset
    // from the centre.
    radar->LockMinimap(vector3d(0.0f, 0.0f, 0.0f), 1.0f);
    // The list's type is written out because the three widgets have different pointer types, from
    // which a bare braced list could not be deduced.
    for (IGO3DWidget* w : std::initializer_list<IGO3DWidget*>{radar->default_widget, radar->hero_widget,
                                                              radar->city_life_widget})
      w->Init();
  }
  void TearDown() override {
    // The root pointer is cleared before the radar goes, so it never points at a destroyed one.
    IGO3DRadarWidget::root_member = nullptr;
    radar.reset();
    RadarMarkers::TearDown();
  }
  std::vector<hud_test::drawn_member> draw_markers() {
    // Empties the frame first, so a test that draws several times counts only the latest pass.
    ngl_reset_frame();
    radar->DrawMarkers();
    std::vector<hud_test::drawn_member> out;
    for (const ngl_mesh_add& m : ngl_current_frame().meshes) {
      // A mesh without a known name is listed as "?", which keeps it in the totals.
      auto it = mesh_names.find(m.mesh);
      out.push_back({it != mesh_names.end() ? it->second : std::string("?"), m.params});
    }
    return out;
  }
  // The radar's radius on the ground at range zoom 1.
  const float rim = 200.0f * std::tan(50.0f * 3.14159265f / 180.0f);
  std::unique_ptr<IGO3DRadarWidget> radar;
};

TEST_F(RadarDraw, rim_pull_height_cap_and_height_factor) {
  bool pulled = false;
  vector3d at = radar->PlaceOnRadar(vector3d(rim, 0.0f, 0.0f), 1.0f, pulled);
  EXPECT_TRUE(pulled) << "a distance equal to the rim radius counts as pulled";
  // The rim lies at 200 x tan 50 degrees, about 238.35, so a marker twice as far out is brought in
  // to 0.9 of that, about 214.5.
  at = radar->PlaceOnRadar(vector3d(rim * 2.0f, 0.0f, 0.0f), 0.9f, pulled);
  EXPECT_TRUE(pulled);
  EXPECT_NEAR(at.x, rim * 0.9f, 1e-3f) << "on the rim at 0.9";
  at = radar->PlaceOnRadar(vector3d(10.0f, 500.0f, 0.0f), 1.0f, pulled);
  EXPECT_FALSE(pulled);
  EXPECT_EQ(at.y, 100.0f) << "capped at range zoom x 100 above the centre";
  // The three heights lie 100, 500 and 20 below the top at 200 and give 1, 2 and 0.3. The factor
  // grows with that distance but not in proportion: five times the distance only doubles it.
  EXPECT_FLOAT_EQ(radar->HeightFactor(100.0f), 1.0f) << "h = 100";
  EXPECT_FLOAT_EQ(radar->HeightFactor(200.0f - 500.0f), 2.0f) << "500 below the top";
  EXPECT_FLOAT_EQ(radar->HeightFactor(180.0f), 0.3f);
}

TEST_F(RadarDraw, markers_draw_by_kind_and_a_pulled_marker_only_for_the_rim_icons) {
  auto d = give_meshes(*radar->default_widget, "ui_radar_poi");
  auto h = give_meshes(*radar->hero_widget, "ui_radar_hero_poi");
  auto c = give_meshes(*radar->city_life_widget, "ui_radar_poi_city_life");
  radar_marker far_plain(0, 31), far_rim(17, 31), near_plain(1, 31), hero(radar_marker::hero_icon, 31);
  radar_marker life(radar_marker::city_life_icon, 33), orb(radar_marker::city_life_icon, 55);
  // Three radii out, both far markers are pulled to the rim and flagged so. Only icon 17 is then
  // drawn there; icon 0 is left out.
  far_plain.position = vector3d(rim * 3.0f, 0.0f, 0.0f);
  far_rim.position = vector3d(0.0f, 0.0f, rim * 3.0f);
  near_plain.position = vector3d(10.0f, 0.0f, 0.0f);
  hero.position = vector3d(0.0f, 0.0f, 0.0f);
  life.position = vector3d(rim * 3.0f, 0.0f, 0.0f);
  orb.position = vector3d(5.0f, 0.0f, 5.0f);
  hero.enabled = 0;
  const auto drawn = draw_markers();
  EXPECT_EQ(far_plain.pulled_to_rim, 1);
  EXPECT_EQ(far_rim.pulled_to_rim, 1);
  // Three markers at two passes each make 6. The orb is among them because the city-life model
  // lacks its picture, so the default widget draws it.
  EXPECT_EQ(count(drawn, "radar_poi_body"), 2 * 2 + 2) << "the near and the rim marker, and the orb's stand-in";
  EXPECT_EQ(count(drawn, "radar_hero_body"), 0) << "a disabled marker is not drawn";
  EXPECT_EQ(count(drawn, "radar_par"), 2) << "city-life markers draw pulled or not";
  // The pass rescales this shared widget for its markers; a scale left behind would carry over
  // into later drawing.
  EXPECT_EQ(radar->default_widget->GetScale(), radar->default_base_scale * 18.0f) << "the scales come back";
  EXPECT_EQ(radar->default_widget->pulse_value, 1.0f);
}

TEST_F(RadarDraw, the_pass_walks_copies_of_the_lists) {
  auto* changing = new list_changing_poi;
  // SetUp ran Init on the widget that is replaced here, so the new one needs its own call to
  // become visible.
  changing->Init();
  delete radar->default_widget;
  radar->default_widget = changing;
  auto d = give_meshes(*changing, "ui_radar_poi");
  radar_marker a(0, 31), b(1, 31), c(4, 31);
  for (radar_marker* m : {&a, &b, &c}) m->position = vector3d(1.0f, 0.0f, 1.0f);
  changing->radar = radar.get();
  // The victim is the middle marker and goes while the first one draws. In a walk over the live
  // list c would move into b's place and the count would fall short of 3.
  changing->victim = &b;
  draw_markers();
  EXPECT_EQ(changing->draws, 3) << "the marker taken out mid-pass is still drawn once, and none is skipped";
  EXPECT_EQ(radar->general_markers, (std::vector<radar_marker*>{&a, &c}));
  changing->draws = 0;
  // The second pass copies the lists afresh and so no longer meets b.
  draw_markers();
  EXPECT_EQ(changing->draws, 2);
}

}  // namespace

namespace {

TEST_F(RadarDraw, collectibles_show_from_upgrade_level_10_while_the_spawn_tables_show_them) {
  auto d = give_meshes(*radar->default_widget, "ui_radar_poi");
  auto c = give_meshes(*radar->city_life_widget, "ui_radar_poi_city_life");
  spawn_table_manager manager;
  spawn_table_manager* const saved = g_spawn_table_manager;
  // The manager is a local, so the global pointer is put back at the end of the test, before the
  // manager goes out of scope.
  g_spawn_table_manager = &manager;
  // Made as the other HUD tests make their actors (an entity on the stack
  // starts from bytes its construction reads before it writes them).
  auto seen = std::make_unique<hud_test::test_actor>();
  auto hidden = std::make_unique<hud_test::test_actor>();
  // Both flags are set outright so the outcome does not depend on how an actor starts. Only the
  // visible orb should draw: its two passes give 2, where both orbs would give 4.
  seen->flags |= entity::flag_visible;
  hidden->flags &= ~entity::flag_visible;
  manager.selection.orb_entities[0] = seen.get();
  manager.selection.orb_entities[7] = hidden.get();
  struct row {
    int32_t level;
    uint8_t disabled;
    // Level 9 shows nothing, while 10 and 12 both do, so 10 is a lower bound and not an exact
    // match. The last row has the level but is switched off by the manager.
    int drawn;
  } rows[] = {{9, 0, 0}, {10, 0, 2}, {12, 0, 2}, {10, 1, 0}};
  for (const row& r : rows) {
    set_tiers(r.level, 20);
    manager.collectibles_disabled = r.disabled;
    const auto drawn = draw_markers();
    EXPECT_EQ(count(drawn, "radar_poi_body"), r.drawn) << r.level << " " << int(r.disabled);
    // The rows that draw nothing leave the vector empty, so its second entry, the highlight pass,
    // is read only here.
    if (r.drawn > 0) {
      // The model lacks the orb picture: the default marker, in the orb's colour.
      EXPECT_FLOAT_EQ(drawn[1].value(mesh_param.highlight, 1), 0.6f);
      EXPECT_FLOAT_EQ(drawn[1].value(mesh_param.highlight, 2), 0.92f);
    }
  }
  EXPECT_EQ(radar->default_widget->GetTilt(), 0.0f) << "the tilt comes back";
  // The actors are destroyed before the manager, being declared after it, so its pointers to them
  // are cleared first.
  manager.selection.orb_entities[0] = manager.selection.orb_entities[7] = nullptr;
  g_spawn_table_manager = saved;
}

}  // namespace
