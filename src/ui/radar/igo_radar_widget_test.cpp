/*
 * Exercises the radar widget and its markers by writing their fields directly, stepping Update
 * with chosen times and reading the fields back. The widget tests cover the map lock, which holds
 * a centre and a range zoom and refuses a zoom tween, and the tween itself, which moves through
 * its states as time adds up. The marker tests cover the icon tables, the two lists a marker joins
 * on construction, and the fade and pulse timers. Markers find their radar through the static
 * root_member, so tests that build markers set it first and put the old value back at the end.
 */
#include "ui/radar/igo_radar_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(radar_map_state, a_lock_needs_a_positive_zoom_and_an_unlock_always_resets_the_range_zoom) {
  IGO3DRadarWidget radar;
  radar.icon_zoom = 0.7f;
  radar.UnlockMinimap();
  EXPECT_EQ(radar.map_locked, 0);
  EXPECT_EQ(radar.range_zoom, 1.0f) << "also when it was not locked";

  radar.LockMinimap(vector3d(1, 2, 3), 2.5f);
  EXPECT_EQ(radar.map_locked, 1);
  EXPECT_EQ(radar.range_zoom, 2.5f);
  EXPECT_EQ(radar.GetCentre().x, 1.0f);
  EXPECT_EQ(radar.GetCentre().z, 3.0f);
  // Each refused zoom comes with a new point, so the checks show that neither the zoom nor the
  // centre is taken. NaN fails every ordered comparison: a test for zoom > 0 refuses it, while an
  // early return on zoom <= 0 would let it in.
  for (float zoom : {0.0f, -1.0f, NAN}) {
    radar.LockMinimap(vector3d(9, 9, 9), zoom);
    EXPECT_EQ(radar.range_zoom, 2.5f) << zoom;
    EXPECT_EQ(radar.locked_centre.x, 1.0f) << zoom;
  }
  radar.LockMinimap(vector3d(4, 5, 6), 0.5f);
  EXPECT_EQ(radar.locked_centre.y, 5.0f) << "locking again replaces the point";
  EXPECT_FALSE(radar.StartZoomIn()) << "no tween while locked";
  radar.UnlockMinimap();
  EXPECT_EQ(radar.range_zoom, 1.0f);
  EXPECT_EQ(radar.icon_zoom, 0.7f) << "the icon zoom stays";

  radar.SetBuildingsInvisible(true);
  radar.SetWallModeDisabled(true);
  EXPECT_EQ(radar.buildings_invisible, 1);
  EXPECT_EQ(radar.wall_mode_disabled, 1);
  radar.SetBuildingsInvisible(false);
  EXPECT_EQ(radar.buildings_invisible, 0);
}

TEST(radar_binding, a_radar_without_its_model_holds_minus_two_for_both_members) {
  IGO3DRadarWidget radar;
  // Start both fields at a value other than -2, so the checks prove that BindAssets wrote them.
  radar.north_arrow_member = 7;
  radar.vector_path_member = 7;
  radar.BindAssets();
  EXPECT_EQ(radar.north_arrow_member, -2);
  EXPECT_EQ(radar.vector_path_member, -2);
}

TEST(radar_zoom_tween, eases_by_log10_over_its_length_and_ends_each_state) {
  IGO3DRadarWidget radar;
  EXPECT_EQ(radar.TweenZoom(0.3f, 1.0f, 0.45f), 0.3f) << "outside the moving states the current value stays";
  ASSERT_TRUE(radar.StartZoomIn());
  EXPECT_FALSE(radar.StartZoomIn()) << "a tween runs";
  EXPECT_EQ(radar.TweenZoom(0.3f, 1.0f, 0.45f), 1.0f) << "elapsed 0 gives the start";
  // The ease is log10(9 * elapsed / 0.35 + 1). At 0.35 / 9 s that is log10(2), about 0.301, so a
  // tween from 1 to 0 stands at about 0.699.
  radar.tween_elapsed = 0.35f / 9.0f;  // log10(2)
  EXPECT_NEAR(radar.TweenZoom(0.0f, 1.0f, 0.0f), 1.0f - std::log10(2.0f), 1e-6f);
  radar.tween_elapsed = 0.35f;
  EXPECT_EQ(radar.TweenZoom(0.0f, 1.0f, 0.45f), 0.45f) << "exactly 0.35 s gives the target";
  // The tween started above is still running and Update adds to this field, so it goes back to 0
  // before the timed steps.
  radar.tween_elapsed = 0.0f;

  radar.Update(0.2f);
  EXPECT_EQ(radar.tween, IGO3DRadarWidget::tween_zooming_in);
  // After 0.2 s the logarithm's argument is about 6.143 and the ease about 0.788, which puts the
  // zoom near 0.566, already most of the way to 0.45.
  EXPECT_NEAR(radar.range_zoom, 1.0f + (0.45f - 1.0f) * std::log10(0.2f / 0.35f * 9.0f + 1.0f), 1e-6f);
  // The two steps add up to the full 0.35 s, so this one ends the tween and leaves the exact
  // targets in both zooms.
  radar.Update(0.15f);
  EXPECT_EQ(radar.tween, IGO3DRadarWidget::tween_zoomed_in);
  EXPECT_EQ(radar.range_zoom, 0.45f);
  EXPECT_EQ(radar.icon_zoom, 0.7f);

  ASSERT_TRUE(radar.StartZoomOut());
  radar.SetVisible(false);
  radar.Update(1.0f);
  EXPECT_EQ(radar.tween_elapsed, 0.0f) << "a hidden radar does not advance";
  radar.SetVisible(true);
  // This step overshoots the 0.35 s length; the zooms must stop at 1 and not run past it.
  radar.Update(0.4f);
  EXPECT_EQ(radar.tween, IGO3DRadarWidget::tween_none);
  EXPECT_EQ(radar.range_zoom, 1.0f);
  EXPECT_EQ(radar.icon_zoom, 1.0f);
  EXPECT_FALSE(radar.StartZoomOut()) << "only from the zoomed-in state";
}

TEST(radar_query, answers_true_for_exactly_four_codes) {
  IGO3DRadarWidget radar;
  int matched = 0;
  for (int32_t code = -2; code < 64; ++code) {
    const bool yes = radar.MatchesCode(code);
    EXPECT_EQ(yes, code == 4 || code == 23 || code == 27 || code == 31) << code;
    matched += yes ? 1 : 0;
  }
  EXPECT_EQ(matched, 4);
}

TEST(radar_marker_kinds, city_life_pictures_and_colours_by_icon) {
  // The last five rows all give picture 3. Images 55 and 56 sit on either side of a change, from
  // 26 to 3.
  struct { int32_t image, picture; } pictures[] = {{0, 1},  {1, 2},  {23, 0}, {33, 4}, {55, 26},
                                                   {56, 3}, {32, 3}, {31, 3}, {-1, 3}, {2, 3}};
  for (auto c : pictures) EXPECT_EQ(radar_marker_city_life_image(c.image), c.picture) << c.image;
  // Entries 0 and 6 share a name, so a name does not lead back to a single picture number.
  EXPECT_STREQ(radar_city_life_image_names[0], radar_city_life_image_names[6]);
  EXPECT_STREQ(radar_city_life_image_names[26], "radar_orb");

  struct { int32_t icon; int r, g, b; } colours[] = {{0, 60, 180, 60},   {12, 230, 208, 63}, {2, 160, 48, 48},
                                                     {10, 80, 205, 32},  {11, 70, 140, 220}, {15, 220, 150, 40},
                                                     {18, 95, 115, 176}, {19, 180, 180, 180}, {-1, 180, 180, 180}};
  for (auto c : colours) {
    const color32 k = radar_marker_colour(c.icon);
    EXPECT_EQ(k.r, c.r) << c.icon;
    EXPECT_EQ(k.g, c.g) << c.icon;
    EXPECT_EQ(k.b, c.b) << c.icon;
    EXPECT_EQ(k.a, 255) << c.icon;
  }
}

TEST(radar_marker_lists, markers_register_by_icon_and_leave_keeping_the_order) {
  IGO3DRadarWidget radar;
  IGO3DRadarWidget* const saved = IGO3DRadarWidget::root_member;
  // Must be set before the first marker is built, because the constructor registers with whatever
  // radar this points at.
  IGO3DRadarWidget::root_member = &radar;
  {
    // The city-life marker is built between the general ones, to show that it joins its own list
    // and leaves no gap in the other.
    radar_marker a(0, 31), life(radar_marker::city_life_icon, 33), b(11, 31), c(17, 31);
    EXPECT_EQ(radar.general_markers, (std::vector<radar_marker*>{&a, &b, &c}));
    EXPECT_EQ(radar.city_life_markers, (std::vector<radar_marker*>{&life}));
    radar.RemoveMarker(&b);
    EXPECT_EQ(radar.general_markers, (std::vector<radar_marker*>{&a, &c}));
    radar.RemoveMarker(&life);
    EXPECT_TRUE(radar.city_life_markers.empty());
    radar.RemoveMarker(&life);  // not held: nothing
    EXPECT_EQ(a.shown_on_mini_map, 1);
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.pulse_value, 1.0f);
  }
  IGO3DRadarWidget::root_member = nullptr;
  radar_marker orphan(0, 31);  // no radar: registers nowhere
  // The two entries are those left from the block above; the orphan added none. Only the count is
  // read, since the markers behind those pointers have gone.
  EXPECT_EQ(radar.general_markers.size(), 2u);
  IGO3DRadarWidget::root_member = saved;
}

TEST(radar_marker_animation, fades_over_0_15_s_and_pulses_larger_while_counted) {
  IGO3DRadarWidget* const saved = IGO3DRadarWidget::root_member;
  IGO3DRadarWidget::root_member = nullptr;
  radar_marker m(3, 31);
  // Slot 0 fades in from nothing while slot 1 starts shown and fades out, so one Update drives
  // both directions.
  m.fade_in[0] = 1;
  m.shown[1] = 1;
  m.fade_out[1] = 1;
  // 0.075 s is half of the 0.15 s fade, so both slots stand at 0.5. The next step brings the total
  // to 0.175 s, and the values must stop at 1 and 0.
  m.Update(0.075f);
  EXPECT_NEAR(m.fade_value[0], 0.5f, 1e-6f);
  EXPECT_NEAR(m.fade_value[1], 0.5f, 1e-6f);
  m.Update(0.1f);
  EXPECT_EQ(m.fade_value[0], 1.0f);
  EXPECT_EQ(m.fade_value[1], 0.0f);
  EXPECT_EQ(m.shown[1], 0) << "the fade-out ends hidden";
  EXPECT_EQ(m.fade_in[0] | m.fade_out[1], 0) << "requests cleared";

  m.pulsing = 1;
  m.pulse_count = 1;
  // Half of a 1.25 s pulse: 1 + 0.5 * (80 - 1) = 40.5. The second half completes it and uses up
  // the one counted pulse.
  m.Update(0.625f);
  EXPECT_NEAR(m.pulse_value, 1.0f + 0.5f * 79.0f, 1e-4f) << "80 times while counted";
  m.Update(0.625f);
  EXPECT_EQ(m.pulse_value, 1.0f);
  EXPECT_EQ(m.pulse_count, 0);
  m.Update(0.625f);
  // With the count at 0 the same half pulse gives 1 + 0.5 * (10 - 1) = 5.5.
  EXPECT_NEAR(m.pulse_value, 1.0f + 0.5f * 9.0f, 1e-4f) << "then 10 times, without end";
  m.pulsing = 0;
  // Once pulsing is off, the next Update puts the value back to 1 instead of leaving it at 5.5.
  m.Update(0.1f);
  EXPECT_EQ(m.pulse_value, 1.0f);
  IGO3DRadarWidget::root_member = saved;
}

}  // namespace
