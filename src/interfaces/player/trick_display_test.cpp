/*
 * Tests the owner binding of the player interface's trick records and the frame behaviour of the
 * trick display. A fixture supplies two entities, one interface and a HUD scope whose log keeps
 * the widgets made, so the tests can check what was drawn and destroyed. Binding tests raise the
 * counted events on either entity and compare totals; display tests step update with chosen frame
 * times and compare points, scale and packed colour.
 */
#include "interfaces/player/trick_display.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/trick_display_test_support.h"

namespace {

class TrickBinding : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    other = std::make_unique<entity>(string_hash("other"), 0u);
    pi.init_runtime(false);
  }
  void TearDown() override {
    // The binding is released first, while both entities still exist; the world fixture goes last,
    // the reverse of SetUp.
    pi.release_owner_binding();
    hero.reset();
    other.reset();
    world_fixture::TearDown();
  }
  // One pass raises each counted event once, so it adds 22 to counted() if the listeners sit on
  // this entity and nothing otherwise.
  static void raise_all(entity* e) {
    for (const char* name : trick_counted_event_names) e->raise_event(compute_string_hash(name));
  }
  uint32_t counted() const {
    uint32_t total = 0;
    for (const event_callback_ref& l : pi.null_move_detector.listeners) total += l.count;
    return total;
  }

  // Declared before pi, so it is constructed earlier and destroyed later than the interface whose
  // displays use the HUD.
  hud_text_test::scope hud;
  std::unique_ptr<entity> hero, other;
  player_interface pi;
};

TEST_F(TrickBinding, OwnerBindingBuildsBothDisplays) {
  pi.set_owner(hero.get());
  EXPECT_EQ(pi.owner, hero.get());
  EXPECT_EQ(pi.orbit_detector.owner, &pi);
  EXPECT_EQ(pi.super_speed_detector.owner, &pi);
  EXPECT_EQ(pi.zip_latch.owner, &pi);
  EXPECT_EQ(pi.null_move_detector.owner, &pi);

  const player_message_display* m = pi.get_message_display();
  const trick_display* t = pi.get_trick_display();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(t, nullptr);
  // Byte order is blue, green, red, alpha. The trick display rests in pale green at scale 0.9,
  // unlike the grey message display at 0.75, so the binding must change what the shared
  // constructor sets.
  const uint8_t grey[4] = {180, 180, 180, 255}, pale_green[4] = {196, 255, 196, 255};
  EXPECT_EQ(std::memcmp(m->colour, grey, 4), 0);
  EXPECT_EQ(std::memcmp(t->colour, pale_green, 4), 0);
  EXPECT_FLOAT_EQ(m->base_scale[0], 0.75f);
  EXPECT_FLOAT_EQ(t->base_scale[1], 0.9f);
  for (const player_message_display* d : {m, static_cast<const player_message_display*>(t)}) {
    EXPECT_FLOAT_EQ(d->position[0], 160.0f);
    EXPECT_FLOAT_EQ(d->points_offset[1], 25.0f);
    EXPECT_EQ(d->fade_timer.remaining, 0.0f);
  }
  EXPECT_EQ(t->points, 0);
  EXPECT_EQ(t->points_rate, 0);
  EXPECT_EQ(t->level, 0);
  // Two displays with two texts each. The assertion stops the test here if the number differs.
  ASSERT_EQ(hud_text_test::log().made.size(), 4u);
  for (const auto& w : hud_text_test::log().made) {
    EXPECT_EQ(w->kind, 3);
    EXPECT_FLOAT_EQ(w->made_scale, 1.0f);
    EXPECT_EQ(w->text, "");
  }
}

TEST_F(TrickBinding, TheNullMoveListenersCountEachTrickEventOnTheOwner) {
  pi.set_owner(hero.get());
  raise_all(hero.get());
  for (uint32_t i = 0; i < trick_counted_events; ++i)
    EXPECT_EQ(pi.null_move_detector.listeners[i].count, 1u) << trick_counted_event_names[i];
  // Neither event may count: the first is not in the name table, the second is raised on an entity
  // without the listeners. The total stays at 22.
  hero->raise_event(compute_string_hash("TD_NULL_MOVE"));
  other->raise_event(compute_string_hash("TD_BIG_AIR"));
  EXPECT_EQ(counted(), trick_counted_events);

  pi.release_owner_binding();
  EXPECT_FALSE(pi.null_move_detector.attached());
  EXPECT_EQ(pi.get_trick_display(), nullptr);
  EXPECT_EQ(hud_text_test::log().live(), 0);
  // The counts were cleared on release, so a listener left behind on the hero would show up here
  // as a total above 0.
  raise_all(hero.get());
  EXPECT_EQ(counted(), 0u);
}

// A second binding moves the listeners and replaces the displays.
TEST_F(TrickBinding, ASecondOwnerReleasesTheFirstBinding) {
  pi.set_owner(hero.get());
  const trick_display* first = pi.get_trick_display();
  pi.set_owner(other.get());
  EXPECT_NE(pi.get_trick_display(), nullptr);
  // The log keeps destroyed widgets: four from the first binding and four from the second, with
  // the first four marked destroyed.
  EXPECT_EQ(hud_text_test::log().made.size(), 8u);
  EXPECT_EQ(hud_text_test::log().destroyed, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(hud_text_test::log().made[i]->destroyed);
  // The old pointer is not compared with the new one, since an allocator may hand out the same
  // address again; the widget log proves the replacement instead.
  static_cast<void>(first);
  // The old owner's events must no longer count, while the new owner's full set does.
  raise_all(hero.get());
  EXPECT_EQ(counted(), 0u);
  raise_all(other.get());
  EXPECT_EQ(counted(), trick_counted_events);
  EXPECT_EQ(event_has_callbacks(hero->handle, compute_string_hash("TD_LOOP")), false);
}

// Whole points per frame: the rate adds trunc(rate × level × dt).
TEST_F(TrickBinding, PointsGrowByWholePointsPerFrame) {
  struct row {
    int frames;
    float dt;
    int32_t rate, level, points;
  } rows[] = {
      {30, 1.0f / 30.0f, 10, 3, 30},  // 1 point a frame
      {60, 1.0f / 60.0f, 10, 3, 0},   // 0.5 a frame truncates to nothing
      {60, 1.0f / 60.0f, 20, 3, 60},
      {10, 0.1f, 10, 0, 0},           // hidden: no growth
  };
  for (const row& r : rows) {
    trick_display d;
    d.points_rate = r.rate;
    // Writing the level directly bypasses set_level, so no flash or fade runs and only the growth
    // of the points is measured. The third row adds 20 × 3 / 60 = 1 in each of 60 frames.
    d.level = r.level;
    for (int i = 0; i < r.frames; ++i) d.update(r.dt);
    EXPECT_EQ(d.points, r.points) << r.frames << " frames, rate " << r.rate;
  }
}

TEST_F(TrickBinding, ARisingLevelFlashesAndFadesFromGreen) {
  pi.set_owner(hero.get());
  trick_display* d = pi.get_trick_display();
  pi.set_trick_points(42);
  pi.set_trick_level(2);
  // The pulse is relative to the trick display's resting scale of 0.9, so the peak is 1.15 itself.
  EXPECT_FLOAT_EQ(d->scale_pulse[0], 1.15f - 0.9f);
  EXPECT_FLOAT_EQ(d->flash_timer.remaining, 0.75f);
  EXPECT_FLOAT_EQ(d->fade_duration, 0.75f);
  EXPECT_EQ(d->colour_delta[0], -196);  // red
  EXPECT_EQ(d->colour_delta[1], 0);     // green
  EXPECT_EQ(d->colour_delta[3], 0);     // alpha

  // Draws with the full 0.75 s still left and only then subtracts 0.25, so the checks below see
  // the peak scale and pure green, but a timer at 0.5.
  d->update(0.25f);
  const hud_text_test::widget& level = *hud_text_test::of(d->level_text);
  const hud_text_test::widget& points = *hud_text_test::of(d->points_text);
  EXPECT_EQ(level.text, "2 TRICK LEVEL");
  EXPECT_EQ(points.text, "42");
  EXPECT_TRUE(level.shown && points.shown);
  EXPECT_FLOAT_EQ(level.scale, 1.15f);
  EXPECT_EQ(level.colour, 0xFF00FF00u);  // pure green at the start of the fade
  EXPECT_FLOAT_EQ(points.y, 160.0f + 25.0f * 1.15f);
  EXPECT_FLOAT_EQ(d->fade_timer.remaining, 0.5f);

  // Two thirds left: the pulse and the fade at 2/3.
  d->update(0.25f);
  // 0.9 + 0.25 × 2/3 is about 1.067.
  EXPECT_FLOAT_EQ(level.scale, 0.9f + 0.25f * (0.5f / 0.75f));
  const uint32_t red = static_cast<uint32_t>(196.0f - 196.0f * (0.5f / 0.75f) + 0.5f);
  // Red and blue both rest at 196 and fade alike, to 65 here, while green stays at 255: the packed
  // value is 0xFF41FF41.
  EXPECT_EQ(level.colour, 0xFF00FF00u | red << 16 | red);

  // The same level, and level 0, start nothing.
  d->flash_timer.remaining = 0.0f;
  // With the timer set to zero by hand, a restarted flash would show up as 0.75.
  pi.set_trick_level(2);
  EXPECT_EQ(d->flash_timer.remaining, 0.0f);
  pi.set_trick_level(0);
  EXPECT_EQ(d->flash_timer.remaining, 0.0f);
  d->update(0.1f);
  EXPECT_FALSE(level.shown || points.shown);
  // The rate is still 0, so the frames drawn at level 2 added no points either.
  EXPECT_EQ(d->points, 42 + 3 * 0);

  // A negative level arms the red flash and is stored, although update hides the display at such a
  // level. Resting red 196 needs 59 more to reach 255, and green loses all of its 255.
  pi.set_trick_level(-1);
  EXPECT_FLOAT_EQ(d->scale_pulse[1], 1.0f - 0.9f);
  EXPECT_EQ(d->colour_delta[0], 255 - 196);
  EXPECT_EQ(d->colour_delta[1], -255);
  EXPECT_EQ(d->level, -1);
  EXPECT_FLOAT_EQ(d->fade_timer.remaining, 0.75f);
}

// Without the HUD the displays have no widgets and still run.
TEST_F(TrickBinding, DisplaysWithoutWidgetsRun) {
  // Starts from the installed table and puts back the defaults for the text calls only, leaving
  // the other services as they were.
  interfaces_ui_services ui = interfaces_ui();
  const interfaces_ui_services& defaults = interfaces_ui.defaults();
  ui.text_create = defaults.text_create;
  ui.text_destroy = defaults.text_destroy;
  ui.text_set = defaults.text_set;
  ui.text_set_position = defaults.text_set_position;
  ui.text_set_scale = defaults.text_set_scale;
  ui.text_set_colour = defaults.text_set_colour;
  ui.text_show = defaults.text_show;
  ui.text_hide = defaults.text_hide;
  // Declared before the display, so the display is destroyed while these defaults are still
  // installed.
  scoped_install<interfaces_ui_services> none{interfaces_ui, ui};
  trick_display d;
  EXPECT_EQ(d.level_text, nullptr);
  d.level = 1;
  d.points_rate = 10;
  d.update(0.5f);
  // Points grow without any widget: 10 × 1 × 0.5 = 5.
  EXPECT_EQ(d.points, 5);
}

}  // namespace
