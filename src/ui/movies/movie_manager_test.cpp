/*
 * Plays small movies written into the test's own data folder and checks what the movie manager
 * leaves behind: its state, the decoded bytes, the sound events posted and the quads and draws of
 * its scene. The fixture sets up a test device, the codec's control switches, a fake pad and the
 * process-wide settings before each test, and undoes them afterwards. A test writes a .bik, calls
 * play, then steps with update; since the codec is told never to wait, the tests can count frames
 * by counting updates. Settings such as the skip mode and the preview rectangle are written after
 * play.
 */
#include "ui/movies/movie_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "audio/game_sound_objects.h"
#include "bink/bink_control.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9_test_device.h"
#include "fixtures/movies/movie_writer.h"
#include "fixtures/support/data_root.h"
#include "hwospc/input/input_test_support.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/text/language.h"
#include "twl/twl_control.h"
#include "ui/root/ui_game_links.h"

namespace {

// Music posts are counted for this sound object alone, so the same event posted to another object
// does not change a count.
constexpr uint32_t music_object = 0x10000004u;

// The confirm, cancel and START slots read a fake pad in device slot 0.
class movie_test : public d3d9_test::device_test {
 protected:
  // The manager is created last, once the device, the data folder, the game services and the pad
  // are in place. The sound log is cleared after that, so the counts start from the test's own
  // calls.
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    ASSERT_NE(device_, nullptr);
    nglDevice = device_;
    nglStateCache = {};
    platform::bink_control_reset();
    platform::bink_control_set_never_wait(true);
    root.make_current();
    test_game::install();
    g_input_mgr = new input_mgr();
    // Whatever devices the input manager created for itself are removed, which leaves the fake pad
    // as the one source of input.
    for (int i = 0; i < input_mgr::device_slot_count; ++i) {
      delete g_input_mgr->devices[i];
      g_input_mgr->devices[i] = nullptr;
    }
    pad = new fake_device(0);
    g_input_mgr->add_device(pad);
    for (int slot : {1, 3, 11}) g_input_mgr->bind_control(slot, 0, uint32_t(slot));
    // The settings outlive a manager, so without this a test would start with the loop flag,
    // credits clock or held buttons of the one before.
    g_movie_settings = movie_settings{};
    g_movie_settings.previous_input[0] = g_movie_settings.previous_input[1] = g_movie_settings.previous_input[2] = 0;
    mm = new movie_manager();
    sound_object_calls_clear();
  }
  void TearDown() override {
    // The manager goes before the device and the codec's controls are reset, because it may still
    // hold a movie and textures. The open count below is read after this delete, so it also covers
    // a movie that a test left playing.
    delete mm;
    delete g_input_mgr;
    g_input_mgr = nullptr;
    input_game.reset();
    EXPECT_EQ(platform::bink_control_open_count(), 0);
    platform::bink_control_reset();
    platform::game_clock_set_driven(false);
    nglDevice = nullptr;
    nglStateCache = {};
    language_index_reset();
    twl_control_reset();
    d3d9_test::device_test::TearDown();
  }
  void write(const char* name, const movie_build& b) {
    ASSERT_TRUE(root.write_file(std::string("movies/") + name + ".bik", write_movie(b)));
  }
  // The fake pad reads its controls at the handle the binding mapped to.
  void hold(int slot, float value) {
    // Both writes wrap into the pad's 32 values. Slot 1 sets values 1 and 5 (101 % 32), slot 3
    // sets 3 and 7, slot 11 sets 11 and 15, so the three buttons never share a value.
    pad->value[slot % 32] = value;
    pad->value[(slot + 100) % 32] = value;
  }
  // Counts over the whole log since SetUp, not since the last play, so expected numbers add up
  // across the plays of one test. The log holds hashes, hence the event name is hashed to compare.
  int music_posts(const char* event) const {
    int n = 0;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.object == music_object && c.name == compute_string_hash(event)) ++n;
    return n;
  }
  // Reads the first byte of the codec's Y plane, not the display texture. The written movies give
  // each frame its own byte there, which tells which frame a buffer holds.
  uint8_t y_byte(uint32_t buffer) const {
    return *static_cast<const uint8_t*>(mm->buffers.Frames[buffer].YPlane.Buffer);
  }

  data_root root;
  fake_device* pad = nullptr;
  movie_manager* mm = nullptr;
};

TEST_F(movie_test, a_movie_plays_to_its_last_frame_through_both_buffers) {
  write("intro", attract_movie());
  mm->play("intro", true);
  ASSERT_EQ(mm->state, movie_manager::state_playing);
  EXPECT_EQ(music_posts("ui_mute_music"), 1);
  ASSERT_NE(mm->staging_texture(1, 0), nullptr);
  ASSERT_NE(mm->display_texture(0), nullptr);
  EXPECT_EQ(mm->staging_texture(0, 3), nullptr);  // no alpha plane
  // Decoding switches buffers each time and starts with buffer 1: frame 1 goes to 1, frame 2 to 0,
  // frame 3 to 1.
  const uint32_t expected_buffer[] = {1, 0, 1};
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(mm->state, movie_manager::state_playing) << frame;
    mm->update(1.0f / 30.0f);
    EXPECT_EQ(mm->current_buffer(), expected_buffer[frame - 1]);
    EXPECT_TRUE(mm->buffer_has_picture(mm->current_buffer()));
    EXPECT_EQ(y_byte(mm->current_buffer()), movie_frame_y_byte(frame));
  }
  EXPECT_EQ(mm->state, movie_manager::state_finished);
  // The last picture has to stay readable after the end, so this update must neither decode again
  // nor switch to the other buffer.
  mm->update(1.0f / 30.0f);  // nothing once it has ended
  EXPECT_EQ(y_byte(mm->current_buffer()), movie_frame_y_byte(3));
}

TEST_F(movie_test, a_looping_movie_never_ends_by_itself) {
  write("preview", attract_movie());
  mm->play("preview", false);
  g_movie_settings.loop = true;
  // Seven updates pass the end of the three-frame movie twice: 1, 2, 3, 1, 2, 3, 1.
  for (int i = 0; i < 7; ++i) mm->update(0.1f);
  EXPECT_EQ(mm->state, movie_manager::state_playing);
  EXPECT_EQ(music_posts("ui_mute_music"), 0);
}

TEST_F(movie_test, a_movie_that_cannot_be_opened_leaves_state_4_and_the_music_alone) {
  ASSERT_TRUE(root.write_file("movies/junk.bik", {1, 2, 3}));
  movie_build three = attract_movie();
  three.buffer_count = 3;  // the tables hold two
  write("three", three);
  // Three ways to fail: no such file, a file of three bytes that is no movie, and a movie that
  // wants more frame buffers than the tables hold. The last one must also be closed again, which
  // the open count checks.
  for (const char* name : {"missing", "junk", "three"}) {
    mm->play(name, true);
    EXPECT_EQ(mm->state, movie_manager::state_failed) << name;
    EXPECT_EQ(mm->movie, nullptr) << name;
    EXPECT_EQ(mm->staging_texture(0, 0), nullptr) << name;
    EXPECT_EQ(platform::bink_control_open_count(), 0) << name;
    // With no movie open, both calls have to return without touching the null handle.
    mm->update(0.1f);
    mm->render();
  }
  // All three plays asked for full screen, so a count of 0 shows that the music is muted only once
  // the movie has opened.
  EXPECT_EQ(music_posts("ui_mute_music"), 0);
}

// Skips are edges of inputs; the last values carry from one movie to the next.
TEST_F(movie_test, skips_come_from_new_presses_in_the_modes_that_take_them) {
  struct {
    const char* name;
    int32_t mode;
    int slot;  // held from the second update on (-1 none)
    bool quit;
    uint32_t expected;
  } cases[] = {
      {"confirm", MOVIE_SKIP_CONFIRM, 1, false, movie_manager::state_stopped},
      {"cancel in confirm mode", MOVIE_SKIP_CONFIRM, 3, false, movie_manager::state_playing},
      {"cancel in confirm-or-cancel mode", MOVIE_SKIP_CONFIRM_OR_CANCEL, 3, false, movie_manager::state_stopped},
      {"start", MOVIE_SKIP_CONFIRM, 11, false, movie_manager::state_stopped},
      {"quit", MOVIE_SKIP_CONFIRM, -1, true, movie_manager::state_stopped},
      {"start in no-skip mode", MOVIE_SKIP_NONE, 11, false, movie_manager::state_playing},
      {"quit in no-skip mode", MOVIE_SKIP_NONE, -1, true, movie_manager::state_playing},
  };
  write("intro", credits_movie());
  for (const auto& c : cases) {
    // Static, so that the lambda below can read it without a capture.
    static bool quitting;
    quitting = false;
    ui_game_services quit = ui_game_links();
    quit.quit_requested = [] { return quitting; };
    scoped_install<ui_game_services> q{ui_game_links, quit};
    for (int s : {1, 3, 11}) hold(s, 0.0f);
    mm->play("intro", true);
    // Set after play, because play puts back a mode of its own: the end of this test skips a movie
    // without having set one.
    mm->skip_mode = c.mode;
    // This update records the buttons as released, so the hold that follows counts as a new press.
    mm->update(0.1f);  // nothing held yet
    ASSERT_EQ(mm->state, movie_manager::state_playing) << c.name;
    if (c.slot >= 0) hold(c.slot, 1.0f);
    quitting = c.quit;
    mm->update(0.1f);
    EXPECT_EQ(mm->state, c.expected) << c.name;
    quitting = false;
    mm->update(0.1f);
    mm->stop();
  }
  // A button held at the last update of one movie does not skip the next.
  mm->play("intro", false);
  // With skipping off, the press is recorded as the last input but does not end this movie.
  mm->skip_mode = MOVIE_SKIP_NONE;
  hold(1, 1.0f);
  mm->update(0.1f);
  mm->stop();
  mm->play("intro", true);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, movie_manager::state_playing);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, movie_manager::state_playing);
  // Releasing for one update and pressing again makes the edge that the held button alone could
  // not give.
  hold(1, 0.0f);
  mm->update(0.1f);
  hold(1, 1.0f);
  mm->update(0.1f);
  EXPECT_EQ(mm->state, movie_manager::state_stopped);
}

TEST_F(movie_test, flashback_plays_the_track_of_the_language) {
  write("flashback", flashback_movie());
  write("intro", attract_movie());
  struct {
    const char* language;
    const char* movie;
    uint32_t track;
  } cases[] = {{"en", "flashback", 0}, {"fr", "flashback", 1}, {"de", "flashback", 2}, {"es", "flashback", 4},
               {"it", "flashback", 3}, {"de", "intro", 0}};
  for (const auto& c : cases) {
    twl_control_set_language(c.language);
    // The language index has to be reset after each change of language, or the next play could go
    // by the one looked up before.
    language_index_reset();
    mm->play(c.movie, true);
    ASSERT_EQ(mm->state, movie_manager::state_playing) << c.language;
    EXPECT_EQ(g_movie_settings.language_track, c.track) << c.language << " " << c.movie;
    // Only the chosen track is asked of the codec. The last case shows that the choice belongs to
    // the flashback movie: another movie plays track 0 in German too.
    EXPECT_EQ(platform::bink_control_last_tracks(), std::vector<uint32_t>{c.track}) << c.language;
    mm->update(0.1f);
    EXPECT_EQ(platform::bink_control_volume(mm->movie, c.track), 32768);
    mm->stop();
  }
}

TEST_F(movie_test, the_credits_movie_starts_the_credits_clock) {
  write("credits", credits_movie());
  write("intro", attract_movie());
  // A value other than 0 shows that play restarts the clock; otherwise the two updates would end
  // at 5.75 and not at 0.75.
  g_movie_settings.credits_clock = 5.0f;
  mm->play("credits", true);
  EXPECT_TRUE(g_movie_settings.credits_active);
  EXPECT_EQ(g_movie_settings.credits_clock, 0.0f);
  mm->update(0.5f);
  mm->update(0.25f);
  EXPECT_FLOAT_EQ(g_movie_settings.credits_clock, 0.75f);
  mm->play("intro", true);
  EXPECT_FALSE(g_movie_settings.credits_active);
}

// Every stop after a full-screen movie unmutes the music again, because the
// setting is kept until the next play.
TEST_F(movie_test, stops_after_a_full_screen_movie_each_unmute_the_music) {
  write("intro", attract_movie());
  mm->play("intro", true);
  mm->stop();
  EXPECT_EQ(mm->state, movie_manager::state_finished);
  mm->stop();
  mm->stop();
  EXPECT_EQ(music_posts("ui_unmute_music"), 3);
  // A preview replaces the full-screen setting, so its two stops post nothing and the count stays
  // at 3.
  mm->play("intro", false);
  mm->stop();
  mm->stop();
  EXPECT_EQ(music_posts("ui_unmute_music"), 3);
}

TEST_F(movie_test, the_textures_go_and_come_back_around_a_device_reset) {
  write("intro", credits_movie());
  mm->play("intro", true);
  mm->update(0.1f);
  mm->update(0.1f);
  // The frame number is kept to show that the reset neither rewinds the movie nor moves it on.
  const uint32_t frame = mm->movie->FrameNum;
  mm->release_frame_textures();
  EXPECT_EQ(mm->staging_texture(0, 0), nullptr);
  EXPECT_EQ(mm->display_texture(0), nullptr);
  EXPECT_NE(mm->movie, nullptr);
  EXPECT_TRUE(mm->restore_frame_buffers());
  ASSERT_NE(mm->staging_texture(0, 0), nullptr);
  EXPECT_EQ(mm->movie->FrameNum, frame);
  // The refill decoded the current frame into the buffer the next draw shows.
  EXPECT_EQ(y_byte(mm->current_buffer()), movie_frame_y_byte(frame));
  // The refill does not use the frame up: the next update decodes the same number again, so
  // playback loses no frame.
  mm->update(0.1f);
  EXPECT_EQ(y_byte(mm->current_buffer()), movie_frame_y_byte(frame));
  EXPECT_EQ(mm->state, movie_manager::state_playing);
  mm->stop();
  mm->release_frame_textures();  // nothing without a movie
  EXPECT_TRUE(mm->restore_frame_buffers());
}

// On a driven clock the codec is never waited for: one update, one wait call,
// even with the stand-in pacing for real.
TEST_F(movie_test, an_update_returns_at_once_on_the_driven_clock) {
  platform::bink_control_set_never_wait(false);
  platform::game_clock_set_driven(true, 0);
  write("intro", credits_movie());
  mm->play("intro", true);
  // Taken after play, so that only the waits of the two updates are counted.
  const uint32_t before = platform::bink_control_wait_calls();
  mm->update(0.0f);
  mm->update(0.0f);
  EXPECT_EQ(platform::bink_control_wait_calls() - before, 2u);
  EXPECT_EQ(mm->state, movie_manager::state_playing);
}

TEST_F(movie_test, finish_presents_two_black_frames_then_stops) {
  write("intro", attract_movie());
  mm->play("intro", true);
  mm->update(0.1f);
  // finish sends whole frames itself, so the render lists have to be ready first.
  ngliListInit();
  const uint32_t before = d3d9_control_presents();
  mm->finish();
  EXPECT_EQ(mm->state, movie_manager::state_finished);
  EXPECT_EQ(d3d9_control_presents() - before, 2u);
  EXPECT_EQ(music_posts("ui_unmute_music"), 1);
}

// The quads of the movie's scene as (y0, y1, colour), top down.
std::vector<std::vector<float>> movie_quads() {
  std::vector<std::vector<float>> out;
  for (nglScene* c = nglGetRootScene()->first_child; c != nullptr; c = c->next_sibling) {
    // A scene may have no name, and building a string from null is undefined, so the pointer is
    // tested first.
    if (c->name == nullptr || std::string(c->name) != "bink movie") continue;
    for (nglRenderNode* n = c->transparent.head; n != nullptr; n = n->next) {
      const nglQuad& q = static_cast<nglQuadNode*>(n)->quad;
      // Vertex 0 gives the top edge and vertex 3 the bottom. The shift leaves only the alpha byte
      // of the colour: opaque black 0xFF000000 gives 255.
      out.push_back({q.verts[0].y, q.verts[3].y, float(std::bit_cast<uint32_t>(q.verts[0].colour) >> 24)});
    }
  }
  // Sorting by the top edge makes the result independent of the order in which the bars and the
  // picture were added.
  std::sort(out.begin(), out.end());
  return out;
}

// On a 4:3 display bars of 60 take the top and bottom of the screen; wide,
// or for a preview without letterbox fit, the picture fills its rectangle.
// Before any frame is decoded the picture is transparent.
TEST_F(movie_test, full_screen_movies_are_letterboxed_on_a_4_3_display) {
  write("intro", attract_movie());
  const ngl_video_mode saved = nglVideoMode;
  struct {
    const char* name;
    bool widescreen;
    bool preview;
    bool decoded;
    // Top, bottom and alpha of each quad. On 4:3 the picture runs from 60 to 420, which is 360
    // high: 640 x 360 is 16:9.
    std::vector<std::vector<float>> quads;
  } cases[] = {
      {"4:3", false, false, true, {{0, 60, 255}, {60, 420, 255}, {420, 480, 255}}},
      {"wide", true, false, true, {{0, 480, 255}}},
      {"preview", false, true, true, {{100, 200, 255}}},
      {"before a frame", true, false, false, {{0, 480, 0}}},
  };
  for (const auto& c : cases) {
    nglVideoMode.widescreen = c.widescreen ? 1 : 0;
    mm->play("intro", !c.preview);
    if (c.preview) {
      g_movie_settings.letterbox_fit = false;
      g_movie_settings.dest[1] = 100;
      g_movie_settings.dest[3] = 200;
    }
    if (c.decoded) mm->update(0.1f);
    // Starts an empty frame, so the quads read below belong to this case's scene alone.
    ngl_reset_frame();
    mm->render();
    EXPECT_EQ(movie_quads(), c.quads) << c.name;
    mm->stop();
  }
  ngl_reset_frame();
  nglVideoMode = saved;
}

// The picture draws with the movie shader: Y on stage 0, Cr on 1, Cb on 2,
// the colour rows in c0-c3. Before a frame is decoded the quad keeps the
// default shader and its transparent colour.
TEST_F(movie_test, the_picture_is_drawn_with_the_yuv_shader_over_its_three_planes) {
  ngliCreateBuiltinShaders();
  nglTexture* target = nglCreateTexture(ngl_texture_render_target, D3DFMT_A8R8G8B8, 64, 64, 1, 1);
  ASSERT_NE(target, nullptr);
  write("intro", attract_movie());
  const uint32_t movie_program = ngl_builtin_pixel_program(ngl_ps_movie_yuv);
  // The pass without a decode comes second, so it also shows that a new play does not take over
  // the picture of the movie before.
  for (bool decoded : {true, false}) {
    mm->play("intro", false);
    g_movie_settings.letterbox_fit = false;
    if (decoded) mm->update(0.1f);
    ngl_reset_frame();
    d3d9_control_clear_log();
    mm->render();
    // The test's screen: the movie's scene draws into a target of its own.
    for (nglScene* c = nglGetRootScene()->first_child; c != nullptr; c = c->next_sibling)
      if (c->name != nullptr && std::string(c->name) == "bink movie") c->colour_target = target;
    nglListSend();  // presents: the frame's draws are the last frame's
    const d3d9_draw_snapshot* found = nullptr;
    for (const d3d9_draw_snapshot& d : d3d9_control_last_frame().draws)
      if (d.pixel_shader_id == movie_program) found = &d;
    if (!decoded) {
      EXPECT_EQ(found, nullptr) << "no picture yet";
      mm->stop();
      continue;
    }
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->pixel_shader, nullptr);
    for (const char* sampler : {"s0", "s1", "s2"}) EXPECT_NE(found->pixel_shader->find(sampler), nullptr) << sampler;
    EXPECT_EQ(found->textures[0], mm->display_texture(0)->d3d_texture);
    EXPECT_EQ(found->textures[1], mm->display_texture(1)->d3d_texture);
    EXPECT_EQ(found->textures[2], mm->display_texture(2)->d3d_texture);
    const std::vector<float> rows = d3d9_snapshot_constant(*found, true, "yuv_to_rgb");
    ASSERT_EQ(rows.size(), 16u);
    // Studio black and white with neutral chroma, and a saturated red.
    const auto apply = [&](int row, float y, float cr, float cb) {
      // The same sum as the shader's: plane bytes scaled to 0..1, each times its factor, plus the
      // row's fourth value as a constant.
      const float* r = &rows[static_cast<size_t>(row) * 4];
      return r[0] * y / 255.0f + r[1] * cr / 255.0f + r[2] * cb / 255.0f + r[3];
    };
    // The two points fix the factor for Y in each colour row: 219 steps from 16 to 235 must cover
    // 0 to 1, so it is 255 / 219, about 1.164.
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(apply(c, 16, 128, 128), 0.0f, 1e-4f) << c;
      EXPECT_NEAR(apply(c, 235, 128, 128), 1.0f, 1e-4f) << c;
    }
    // The arguments are Y, Cr, Cb. The tolerance is wider because red is rounded to whole bytes:
    // 1.164 * (81 - 16) + 1.596 * (240 - 128) is about 254.4, or 0.998 of full.
    EXPECT_NEAR(apply(0, 81, 240, 90), 1.0f, 0.01f);
    EXPECT_NEAR(apply(1, 81, 240, 90), 0.0f, 0.01f);
    EXPECT_NEAR(apply(2, 81, 240, 90), 0.0f, 0.01f);
    // The fourth row gives alpha, and it has to be exactly 1 for the picture to be opaque.
    EXPECT_EQ(apply(3, 81, 240, 90), 1.0f);
    mm->stop();
  }
  // The frame is emptied before the target is destroyed, because the movie's scene was pointed at
  // that target.
  ngl_reset_frame();
  nglDestroyTexture(target);
  ngliReleaseBuiltinShaders();
}

}  // namespace
