/*
 * Tests the base detector's progress rules and the loading of detectors from a packed image. The
 * first group calls setters, ticks, steps and misses directly and compares the resulting progress,
 * timers and marks. The loading group writes images of inline axes, runs unmash over them and then
 * post_unmash, which must leave fresh axes and no pointer from the image. Loading depends on that
 * order: run-time axes released first, then unmash, then the fix-up.
 */
#include "hero/challenges/detectors/controller_button_pattern_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/detector_writer.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/bi_directional_swirling_stick_pattern_detector.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/challenges/detectors/push_away_pattern_detector.h"
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"
#include "hero/player_interface/player_jump_info.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"

namespace {

TEST(controller_button_pattern_detector, starts_with_its_defaults_and_four_axes) {
  controller_button_pattern_detector d;
  EXPECT_FLOAT_EQ(d.get_progress_step(), 0.05f);
  EXPECT_FLOAT_EQ(d.get_decay_base(), 0.008f);
  EXPECT_FLOAT_EQ(d.get_decay_scale(), 0.02f);
  EXPECT_FLOAT_EQ(d.get_max_progress(), 1.0f);
  EXPECT_FLOAT_EQ(d.get_idle_limit(), 0.4f);
  EXPECT_FLOAT_EQ(d.get_hold_limit(), 0.4f);
  EXPECT_EQ(d.get_last_step_hold_time(), -1.0f);
  // Each row gives the y source, then the x source, of one axis; the fourth axis has no controls
  // and so no row.
  const uint32_t sources[3][2] = {{25, 26}, {27, 28}, {29, 30}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const game_axis* a = d.axes[i];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->device, 11);
    EXPECT_FLOAT_EQ(a->dead_zone, 0.3f);
    EXPECT_EQ(a->enabled, 1);
    if (i < 3) {
      ASSERT_NE(a->y_control, nullptr);
      EXPECT_EQ(a->y_control->source, sources[i][0]);
      EXPECT_EQ(a->x_control->source, sources[i][1]);
    } else {
      EXPECT_EQ(a->x_control, nullptr);
    }
  }
  EXPECT_EQ(d.get_axis(0), d.axes[0]);
  EXPECT_EQ(d.get_axis(1), d.axes[1]);
  // axes[2] exists, as the loop has just shown, but get_axis hands out only the first two.
  EXPECT_EQ(d.get_axis(2), nullptr);
}

// Decay per second is progress / max * 0.02 + 0.008, the same sum the on_miss check below works
// out. It falls to zero where progress / max is -0.008 / 0.02 = -0.4, so progress passes below
// zero and settles there instead of falling for ever.
TEST(controller_button_pattern_detector, an_idle_detector_drifts_to_minus_four_tenths_of_max_and_stays) {
  for (float max : {1.0f, 3.0f}) {
    SCOPED_TRACE(max);
    controller_button_pattern_detector d;
    d.set_max_progress(max);
    // 20000 ticks of 0.1 make 2000 seconds. The distance to the resting point shrinks by about
    // e^-40 for a max of 1 and e^-13 for a max of 3, well inside the tolerance; a larger max
    // settles more slowly.
    for (int i = 0; i < 20000; ++i) d.tick_idle(0.1f);
    EXPECT_NEAR(d.get_progress(), -0.4f * max, 1e-3f * max);
    const float settled = d.get_progress();
    for (int i = 0; i < 100; ++i) d.tick_idle(0.1f);
    EXPECT_NEAR(d.get_progress(), settled, 1e-4f * max);
  }
}

TEST(controller_button_pattern_detector, steps_cap_at_max_and_keep_the_hold_time) {
  controller_button_pattern_detector d;
  // One default step of 0.05 would give 1.03, so the cap at max has to act.
  d.set_progress(0.98f, false);
  d.set_hold_time(0.3f);
  d.set_idle_time(0.2f);
  d.on_step();
  EXPECT_FLOAT_EQ(d.get_progress(), 1.0f);
  // A step first saves the hold time as that of the last step and then zeroes both timers; in the
  // other order 0 would be saved.
  EXPECT_FLOAT_EQ(d.get_last_step_hold_time(), 0.3f);
  EXPECT_EQ(d.get_hold_time(), 0.0f);
  EXPECT_EQ(d.get_idle_time(), 0.0f);
  EXPECT_TRUE(d.has_progressed());
  EXPECT_TRUE(d.is_complete(0.0f));
  // The decay uses the progress from before the miss, which is exactly max here, so the ratio is
  // 1.
  d.on_miss(0.5f);
  // (1 / 1 * 0.02 + 0.008) * 0.5
  EXPECT_FLOAT_EQ(d.get_progress(), 1.0f - 0.014f);
  EXPECT_FALSE(d.has_progressed());
  // By value alone this would pass, since 0.986 >= 1 - 1; it fails because completion also needs
  // the progressed mark, which the miss has cleared.
  EXPECT_FALSE(d.is_complete(1.0f));
  // -1 is also the value of a fresh detector, so it can be told apart from a step made with a hold
  // time of 0.
  EXPECT_EQ(d.get_last_step_hold_time(), -1.0f);
}

TEST(controller_button_pattern_detector, progress_setters) {
  // With mark set, the progressed flag becomes the answer to whether the new value is above the
  // old one; an equal value counts as no progress and clears it.
  struct row {
    float start, value;
    bool mark;
    bool progressed;
  } rows[] = {{0.2f, 0.5f, true, true}, {0.5f, 0.2f, true, false}, {0.5f, 0.5f, true, false}};
  for (const row& r : rows) {
    controller_button_pattern_detector d;
    d.set_progress(r.start, false);
    // The flag starts as the opposite of what is expected, so the check passes only if
    // set_progress really wrote it.
    d.set_progressed(!r.progressed);
    d.set_progress(r.value, r.mark);
    EXPECT_FLOAT_EQ(d.get_progress(), r.value);
    EXPECT_EQ(d.has_progressed(), r.progressed);
  }
  controller_button_pattern_detector d;
  d.set_progressed(true);
  d.set_progress(0.9f, false);  // without the mark, the mark stays
  EXPECT_TRUE(d.has_progressed());
  // Lowering max below the current 0.9 pulls progress down to the new max; raising it later
  // neither restores nor rescales progress.
  d.set_max_progress(0.5f);
  EXPECT_FLOAT_EQ(d.get_progress(), 0.5f);
  d.set_max_progress(2.0f);
  EXPECT_FLOAT_EQ(d.get_progress(), 0.5f);
}

TEST(controller_button_pattern_detector, start_clears_the_marks) {
  controller_button_pattern_detector d;
  // set_quit_allowed takes a pointer to the flag, so it needs a named variable.
  const bool yes = true;
  d.set_quit_allowed(&yes);
  d.quit_pressed = 1;
  d.set_progressed(true);
  // As start wipes the quit permission too, a user has to grant it after start, not before.
  d.start(nullptr);
  EXPECT_FALSE(d.is_quit_allowed());
  EXPECT_FALSE(d.has_progressed());
  EXPECT_FALSE(d.wants_to_quit());
}

// ---- loading ----

class detector_load : public ::testing::Test {
 protected:
  // Inline axes are recognised by class hash, so the classes the images name have to be bound and
  // then registered before any load runs. Once for the suite is enough.
  static void SetUpTestSuite() {
    bind_game_axis_mash_classes();
    bind_player_jump_info_mash_classes();
    bind_challenge_mash_classes();
    register_mash_classes();
  }

  // Runs the detector's unmash over the image and reports whether the walk
  // held.
  static bool load_axes(controller_button_pattern_detector& d, detector_image& image, fixture_buffer& data,
                        fixture_buffer& prefix) {
    d.release_members();  // the run-time axes go; the image's take their words
    mash_info info(2, data.data(), data.size(), false);
    // Section 0 holds the axis bytes and section 1 the marker bytes, so the two are read from
    // separate buffers.
    info.set_section(0, data.data(), data.size());
    info.set_section(1, prefix.data(), prefix.size());
    d.unmash(info, nullptr, 0);
    (void)image;
    // unmash returns nothing; a refused load shows only in the state of the info object.
    return info.ok();
  }
};

TEST_F(detector_load, the_writer_lays_out_a_marker_then_an_inline_axis) {
  detector_image image = write_detector_axes({{}, {.present = false}});
  // One byte for each of the four pointers: the first axis is present, the second is marked
  // absent, and the two not listed are written as empty.
  const std::vector<uint8_t> prefix = {0xAF, 0x00, 0x00, 0x00};
  EXPECT_EQ(image.prefix.bytes, prefix);
  // Only the present axis takes up data, 88 bytes with its class hash in front; an absent one adds
  // none.
  ASSERT_EQ(image.data.size(), 88u);
  const uint32_t hash = mash_name_hash("game_axis");
  // Words are stored low byte first, hence the shifts of the hash from its lowest byte upwards.
  const std::vector<uint8_t> head = {
      uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24),  // class
      0x0B, 0, 0, 0,                                                                 // device 11
      0x9A, 0x99, 0x99, 0x3E,                                                        // dead zone 0.3
      0x9A, 0x99, 0x99, 0x3E,                                                        // its setting 0.3
  };
  EXPECT_EQ(std::vector<uint8_t>(image.data.bytes.begin(), image.data.bytes.begin() + 16), head);
}

// An axis is accepted when its class is known, is at least as large as game_axis and fits in the
// section. A marker other than 0xAF is not an error: its pointer stays empty and the load goes on.
// In the rows that are refused no axis pointer may remain.
TEST_F(detector_load, inline_axes_are_taken_only_when_they_are_whole_axes) {
  const uint32_t jump_info_hash = mash_name_hash("player_jump_info");
  struct row {
    const char* what;
    std::vector<detector_axis_image> axes;
    uint32_t truncate;
    bool ok;
    int loaded;
  } rows[] = {
      {"two axes and two empty pointers", {{}, {.present = false}, {}, {.present = false}}, 0, true, 2},
      {"a marker other than 0xAF is no axis", {{.marker = 0x01}, {}}, 0, true, 1},
      {"a larger axis class", {{.class_hash = mash_name_hash("player_axis_control"), .bytes = 232}}, 0, true, 1},
      {"an unknown class", {{.class_hash = 0x12345678u}}, 0, false, 0},
      {"a known class smaller than an axis", {{.class_hash = jump_info_hash, .bytes = 52}}, 0, false, 0},
      {"an axis running past the section", {{}, {}}, 88 + 40, false, 0},
      {"a marker with nothing behind it", {{}}, 2, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    detector_image image = write_detector_axes(r.axes, r.truncate);
    // Both buffers are declared before the detector, so they are destroyed after it and outlive
    // any pointer it holds into them.
    fixture_buffer data(image.data);
    fixture_buffer prefix(image.prefix);
    button_masher_pattern_detector d;
    EXPECT_EQ(load_axes(d, image, data, prefix), r.ok);
    int loaded = 0;
    // Each comparison adds 0 or 1, so this counts the filled slots.
    for (auto* a : d.axes) loaded += a != nullptr;
    EXPECT_EQ(loaded, r.loaded);
    // Loaded or refused, the fix-up leaves four fresh axes of this run.
    d.post_unmash();
    for (auto* a : d.axes) {
      ASSERT_NE(a, nullptr);
      // heap_made tells an axis allocated in this run from one lying inline in the image, which
      // must not stay in the detector.
      EXPECT_EQ(a->heap_made, 1);
    }
  }
}

TEST_F(detector_load, the_fix_up_keeps_the_loaded_settings_and_resets_the_run_time_part) {
  button_masher_pattern_detector d;
  // The image carries only axes, so values set here stand in the detector as loaded settings
  // would. They differ from the base defaults of 0.05 and 0.4, which makes an unwanted reset
  // visible.
  d.set_progress_step(0.25f);
  d.set_idle_limit(0.7f);
  d.set_progress(0.5f, false);
  d.set_progressed(true);
  // The address is not valid, so the fix-up has to overwrite it without calling through it, as
  // stopping a seemingly started detector might do.
  d.owner = reinterpret_cast<generic_interface*>(0x1234);  // a word of another run
  detector_image image = write_detector_axes({{}});
  fixture_buffer data(image.data);
  fixture_buffer prefix(image.prefix);
  ASSERT_TRUE(load_axes(d, image, data, prefix));
  d.post_unmash();
  EXPECT_FLOAT_EQ(d.get_progress_step(), 0.25f);
  EXPECT_FLOAT_EQ(d.get_idle_limit(), 0.7f);
  // Progress survives along with the settings; the marks, the owner and the last step's hold time
  // do not.
  EXPECT_FLOAT_EQ(d.get_progress(), 0.5f);
  EXPECT_FALSE(d.has_progressed());
  EXPECT_EQ(d.owner, nullptr);
  EXPECT_EQ(d.get_last_step_hold_time(), -1.0f);
}

// A loaded image's control words (children, the stick in use) are pointers
// of the run that wrote it: the fix-up must drop them, never follow or free
// them, and keep the loaded settings.
TEST_F(detector_load, each_kind_drops_the_loaded_pointers_of_its_controls) {
  auto* stale = reinterpret_cast<game_control*>(0x1234);
  auto* stale_axis = reinterpret_cast<game_axis*>(0x5678);
  // A row supplies a new detector of one kind, the controls whose child pointers are to be
  // spoiled, and the address of its stick pointer so that the test can both write and read it.
  struct row {
    const char* what;
    std::function<controller_button_pattern_detector*()> make;
    std::function<std::vector<game_control*>(controller_button_pattern_detector&)> controls;
    std::function<game_axis**(controller_button_pattern_detector&)> stick;
  } rows[] = {
      {"bi-directional", [] { return new bi_directional_swirling_stick_pattern_detector(); },
       [](controller_button_pattern_detector& d) {
         return std::vector<game_control*>{&static_cast<bi_directional_swirling_stick_pattern_detector&>(d).quit_control};
       },
       [](controller_button_pattern_detector& d) {
         return &static_cast<bi_directional_swirling_stick_pattern_detector&>(d).axis;
       }},
      {"alternator", [] { return new square_circle_alternator_pattern_detector(); },
       [](controller_button_pattern_detector& d) {
         auto& a = static_cast<square_circle_alternator_pattern_detector&>(d);
         std::vector<game_control*> v{&a.first_control, &a.second_control, &a.quit_control};
         // The unused controls hold child pointers as well, so they need the same treatment as the
         // ones in use.
         for (auto& c : a.unused_controls) v.push_back(&c);
         return v;
       },
       nullptr},
      {"push away", [] { return new push_away_pattern_detector(); },
       [](controller_button_pattern_detector& d) {
         return std::vector<game_control*>{&static_cast<push_away_pattern_detector&>(d).quit_control};
       },
       [](controller_button_pattern_detector& d) { return &static_cast<push_away_pattern_detector&>(d).axis; }},
      {"pull back", [] { return new pull_back_pattern_detector(); },
       [](controller_button_pattern_detector& d) {
         auto& p = static_cast<pull_back_pattern_detector&>(d);
         return std::vector<game_control*>{&p.pull_control, &p.hold_control};
       },
       nullptr},
      {"wiggle", [] { return new wiggle_stick_pattern_detector(); },
       [](controller_button_pattern_detector& d) {
         return std::vector<game_control*>{&static_cast<wiggle_stick_pattern_detector&>(d).quit_control};
       },
       [](controller_button_pattern_detector& d) { return &static_cast<wiggle_stick_pattern_detector&>(d).axis; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The detector is destroyed through the base's virtual destructor at the end of each row, so a
    // stale pointer that survived the fix-up could still do harm there.
    std::unique_ptr<controller_button_pattern_detector> d(r.make());
    d->set_progress_step(0.3f);
    d->release_members();  // as a loaded image holds no run-time axes
    // Both child words get an address that nothing owns; following or freeing it would most likely
    // crash the test.
    for (game_control* c : r.controls(*d)) c->child_a = c->child_b = stale;
    // Kinds without a stick pointer pass nullptr, which makes an empty function that tests false
    // and skips this step.
    if (r.stick) *r.stick(*d) = stale_axis;
    d->post_unmash();
    for (game_control* c : r.controls(*d)) {
      EXPECT_EQ(c->child_a, nullptr);
      EXPECT_EQ(c->child_b, nullptr);
    }
    if (r.stick) {
      EXPECT_EQ(*r.stick(*d), nullptr);
    }
    // 0.3 is not the base default of 0.05, so a fix-up that restored that default would fail here.
    EXPECT_FLOAT_EQ(d->get_progress_step(), 0.3f);
    for (auto* a : d->axes) EXPECT_NE(a, nullptr);
  }
}

}  // namespace
