#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/call_log.h"
#include "common/game_clock.h"
#include "common/host_path.h"
#include "app/app.h"
#include "app/game/game.h"
#include "app/game/start_up_failures.h"
#include "app/start_list_test_support.h"
#include "core/base/process_flags.h"
#include "core/base/stub_log.h"
#include "core/debug/host_file.h"
#include "core/debug/platform_hooks.h"
#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9_control.h"
#include "entity/handles/entity_handle.h"
#include "fixtures/pack_reading.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "shell/render_window.h"
#include "shell/shell.h"
#include "twl/twl_control.h"
#include "win32/kernel/kernel_control.h"
#include "win32/user/user_control.h"
#include "win32/windows.h"

namespace {

// Every record as "channel call" (and the args of the engine's own
// registrations and settings).
std::vector<std::string> all_calls() {
  std::vector<std::string> calls;
  for (const platform::call_record& r : platform::call_log_snapshot()) calls.push_back(r.channel + " " + r.call);
  return calls;
}

// Index of the first record equal to `call` at or after `from`; -1 if none.
long find_call(const std::vector<std::string>& calls, const std::string& call, long from = 0) {
  for (long i = from; i < static_cast<long>(calls.size()); ++i)
    if (calls[i] == call) return i;
  return -1;
}

long count_calls(const std::vector<std::string>& calls, const std::string& call) {
  return std::count(calls.begin(), calls.end(), call);
}

// The calls appear in this order (other records may lie between them).
void expect_in_order(const std::vector<std::string>& calls, const std::vector<std::string>& order) {
  long at = 0;
  for (const std::string& call : order) {
    long found = find_call(calls, call, at);
    EXPECT_GE(found, 0) << call << " missing after record " << at;
    if (found < 0) return;
    at = found + 1;
  }
}

// Threads started during a test (the confirmation wait, the job workers)
// have ended before the next test changes what they read.
class thread_watch {
 public:
  thread_watch() : known(platform::kernel_control::created_threads().size()) {}
  // A waiting confirmation thread may not have begun its wait yet, so the
  // driven clock keeps moving on until it is gone.
  void wait_for_the_rest() {
    video_mode_confirm_pending.store(false);
    std::vector<uint32_t> threads = platform::kernel_control::created_threads();
    for (size_t i = known; i < threads.size(); ++i) {
      bool exited = false;
      for (int tries = 0; tries < 2000 && !exited; ++tries) {
        platform::game_clock_advance_ms(15000);
        exited = platform::kernel_control::state_of_thread(threads[i]) ==
                 platform::kernel_control::thread_state::exited;
        if (!exited) usleep(1000);
      }
      EXPECT_TRUE(exited) << "thread " << threads[i] << " still running";
    }
  }

 private:
  size_t known;
};

// The least data a game boots from: a table of contents with one layout
// and the "game" pack. Without it the boot gives up on its first frame.
void write_boot_data(data_root& root) {
  root.toc.layouts.push_back(simple_layout({1}, 0x10000));
  root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
  pack_writer game_pack;
  game_pack.add("readme.TXT", 3, text_resource_image("shell test"));
  root.add_pack("game", game_pack.build());
  ASSERT_TRUE(root.write_toc());
}

// A temporary folder presented as the executable's, with the data to boot
// from; the process state that a run leaves behind is reset around each
// test.
class ShellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ruvade_shell_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    {
      data_root root(folder);
      write_boot_data(root);
    }
    platform::kernel_control::set_module_path(folder + "/ruvade.exe");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    saved_cwd = cwd;
    twl_control_reset();
    user_control_reset();
    platform::game_clock_set_driven(true, 0);
    platform::game_clock_set_main_thread();
    platform::call_log_clear();
    pack_mode = false;
    window_active = false;
    video_mode_confirm_pending.store(true);
  }
  void TearDown() override {
    threads.wait_for_the_rest();
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
    platform::kernel_control::set_module_path("");
    SetEnvironmentVariableA("KE_GAME_ROOT_DOS", nullptr);
    unsetenv("KE_GAME_ROOT_DOS");
    platform::game_clock_set_driven(false);
    twl_control_reset();
    user_control_reset();
    pack_mode = false;
    window_active = false;
    std::filesystem::remove_all(folder);
  }
  int run(const char* command_line, uint32_t frames) {
    user_control_set_frame_limit(frames);
    std::string line = command_line;
    return WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
  }
  std::string folder;
  std::string saved_cwd;
  thread_watch threads;
};

TEST_F(ShellRunTest, StartsUpInOrderRunsFramesAndShutsDownInOrder) {
  uint32_t ticks = app_stats.ticks;
  EXPECT_EQ(run("-fSOME_OPTION=1", 5), 0);
  EXPECT_EQ(app_stats.ticks - ticks, 5u);
  std::vector<std::string> calls = all_calls();
  expect_in_order(calls, {
                             "win32 SetCurrentDirectoryA",
                             "win32 RegisterClassA",
                             "win32 CreateWindowExA",
                             "win32 ShowWindow",
                             "win32 CreateProcessA",
                             "win32 CreateThread",  // the job workers, then every job type
                             "engine register",
                             "engine nflInit",
                             "engine nfl_start",
                             "engine nglSetVideoMode",
                             "engine nglSetWindowAndInit",
                             "win32 ShowCursor",
                             "engine nglSetHeapSize",
                             "engine efx_set_vertex_limit",
                             "engine efx_set_index_limit",
                             "engine efx_init",
                             "engine nglSetHeapSize",
                             "engine nglSetHeapSize",
                             "engine nglSetHeapSize",
                             "engine nal_init",
                             "engine app_create",
                             "engine game::game",
                             // shut-down: the platform first, then the ordered teardown
                             "xinput XInputSetState",
                             "engine advertising_client_shutdown",
                             "twl TerminateProcess",
                             "engine game::~game",
                             "engine efx_shutdown",
                             "engine nglShutdown",
                             "win32 DestroyWindow",
                             "engine nflShutdown",
                             "engine unregister",
                         });
  // Every module's job type, the render data's (its region list brings it),
  // and the file library's decompression slots.
  EXPECT_EQ(count_calls(calls, "engine register"), 36 + nfl_slot_count);
  EXPECT_EQ(count_calls(calls, "engine unregister"), 36 + nfl_slot_count);
  EXPECT_EQ(g_app, nullptr);
  EXPECT_EQ(g_windows_app, nullptr);
  EXPECT_EQ(twl_control_terminations(), std::vector<int>{0});
  EXPECT_EQ(user_control_cursor_count(), -1);
  EXPECT_TRUE(user_control_windows().empty());
  // The renderer's heaps as start-up sizes them, each with its frame sent.
  std::vector<std::string> heaps;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "nglSetHeapSize") heaps.push_back(r.args);
  EXPECT_EQ(heaps, (std::vector<std::string>{"3 16", "0 12582912", "1 262142", "2 4194304"}));
  // Nothing of the device outlives the shut-down.
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
}

// Without a table of contents the boot cannot load anything: the game says
// so and ends after its first frame instead of asking again every frame.
TEST_F(ShellRunTest, ABootWithoutATableOfContentsEndsTheGame) {
  std::filesystem::remove(folder + "/ruvade.toc");
  uint32_t ticks = app_stats.ticks;
  EXPECT_EQ(run("", 50), 0);
  EXPECT_EQ(app_stats.ticks - ticks, 1u);
  EXPECT_EQ(start_up_exit_code(), 1);
}

// The records the steps of a game frame leave while the frame trace is on.
long frame_step_records() {
  const char* steps[] = {"front_end_frame", "ui_front_end_update", "fe_manager_frame", "platform_services_frame",
                         "script_control_watchers_frame", "stream_act_sound_banks", "game_sound_wait_job",
                         "game_sound_submit_job", "advertising_frame_step", "switch_camera"};
  long n = 0;
  for (const platform::call_record& r : platform::call_log_snapshot())
    for (const char* step : steps)
      if (r.channel == "engine" && r.call == step) ++n;
  return n;
}

// A normal run leaves no record of its frames' steps; a test that turns the
// frame trace on sees them.
TEST_F(ShellRunTest, TheFramesOfANormalRunRecordNoSteps) {
  uint32_t ticks = app_stats.ticks;
  EXPECT_EQ(run("", 5), 0);
  EXPECT_EQ(app_stats.ticks - ticks, 5u);
  EXPECT_EQ(frame_step_records(), 0);
}

TEST_F(ShellRunTest, WithTheFrameTraceOnTheFramesRecordTheirSteps) {
  frame_trace_scope trace;
  EXPECT_EQ(run("", 5), 0);
  EXPECT_GT(frame_step_records(), 0);
}

TEST_F(ShellRunTest, FoldersAndTheGameRootComeFromTheExecutable) {
  EXPECT_EQ(run("", 1), 0);
  std::string windows_folder = platform::windows_path_from_host(folder) + "\\";
  EXPECT_STREQ(host_root_path.c_str(), windows_folder.c_str());
  EXPECT_STREQ(host_data_path.c_str(), windows_folder.c_str());
  char value[4096] = {};
  ASSERT_GT(GetEnvironmentVariableA("KE_GAME_ROOT_DOS", value, sizeof(value)), 0u);
  EXPECT_EQ(std::string(value), windows_folder + "..\\..\\");
  ASSERT_NE(getenv("KE_GAME_ROOT_DOS"), nullptr);
  EXPECT_EQ(std::string(getenv("KE_GAME_ROOT_DOS")), windows_folder + "..\\..\\");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(folder));
}

TEST_F(ShellRunTest, AFailedPortingLibraryStartEndsAtOnce) {
  twl_control_set_init_result(7);
  EXPECT_EQ(run("", 1), 1);
  EXPECT_EQ(twl_control_error_messages(), std::vector<int>{7});
  std::vector<std::string> calls = all_calls();
  EXPECT_EQ(find_call(calls, "win32 CreateWindowExA"), -1);
  EXPECT_EQ(find_call(calls, "engine register"), -1);
  EXPECT_TRUE(twl_control_terminations().empty());
}

TEST_F(ShellRunTest, PackModeBuildsNoRendererAndRunsNoFrames) {
  setenv("KE_GAME_ROOT_DOS", "\\tree\\", 1);
  uint32_t ticks = app_stats.ticks;
  EXPECT_EQ(run("repack", 5), 0);
  EXPECT_TRUE(pack_mode);
  EXPECT_EQ(app_stats.ticks, ticks);
  std::vector<std::string> calls = all_calls();
  EXPECT_GE(find_call(calls, "win32 CreateWindowExA"), 0);  // the window is still made
  EXPECT_EQ(find_call(calls, "engine nglSetVideoMode"), -1);
  EXPECT_EQ(find_call(calls, "engine efx_init"), -1);
  EXPECT_EQ(find_call(calls, "engine efx_shutdown"), -1);
  EXPECT_EQ(find_call(calls, "engine nglShutdown"), -1);
  EXPECT_EQ(find_call(calls, "win32 SetCurrentDirectoryA"), -1);
  expect_in_order(calls, {"engine nal_init", "engine app_create", "twl TerminateProcess", "engine game::~game",
                          "win32 DestroyWindow", "engine nflShutdown", "engine unregister"});
  EXPECT_STREQ(host_root_path.c_str(), "\\tree\\");
  EXPECT_STREQ(host_data_path.c_str(), "\\tree\\data\\");
}

TEST_F(ShellRunTest, ARefusedVideoModeShutsDownWithoutPlaying) {
  twl_control_set_number("VideoDesiredW", 1280);
  twl_control_set_number("VideoDesiredH", 720);
  user_control_script_message_box(IDCANCEL);
  uint32_t ticks = app_stats.ticks;
  EXPECT_EQ(run("", 5), 0);
  EXPECT_EQ(app_stats.ticks, ticks);
  std::vector<std::string> calls = all_calls();
  EXPECT_EQ(find_call(calls, "engine app_create"), -1);
  EXPECT_EQ(find_call(calls, "engine efx_shutdown"), -1);  // never started
  expect_in_order(calls, {"win32 MessageBoxW", "twl TerminateProcess", "engine nglShutdown", "win32 DestroyWindow",
                          "engine nflShutdown", "engine unregister"});
  float width = 0;
  EXPECT_FALSE(twl_control_number("VideoW", &width)) << "the refused width " << width << " was stored";
}

// Without a device there is nothing to play on: start-up says so and stops
// before the game is made, and the run ends with a failure.
TEST_F(ShellRunTest, ADeviceThatCannotBeMadeStopsStartUp) {
  debug_capture capture;
  // Start-up installs the default hook table: the capture goes there too.
  auto saved_output = platform_default_hooks.message_output;
  platform_default_hooks.message_output = platform_hooks.message_output;
  d3d9_control_fail_create_device(true);
  uint32_t ticks = app_stats.ticks;
  int result = run("", 5);
  d3d9_control_fail_create_device(false);
  platform_default_hooks.message_output = saved_output;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(app_stats.ticks, ticks);
  EXPECT_TRUE(capture.contains("Unable to create the Direct3D device")) << capture.text();
  EXPECT_TRUE(capture.contains("The game cannot start")) << capture.text();
  std::vector<std::string> calls = all_calls();
  EXPECT_EQ(find_call(calls, "engine nglSetHeapSize"), -1);
  EXPECT_EQ(find_call(calls, "engine app_create"), -1);
  expect_in_order(calls, {"engine nglSetWindowAndInit", "engine nglShutdown", "win32 DestroyWindow",
                          "engine nflShutdown", "engine unregister"});
  EXPECT_EQ(d3d9_control_live_objects(), 0u);
  EXPECT_EQ(g_windows_app, nullptr);
}

// Pass by pass on the driven game clock: losing focus runs one tick with the
// sound paused, then every pass sleeps 250 ms without ticking; regaining
// focus resumes the sound before the next tick.
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    twl_control_reset();
    platform::game_clock_set_driven(true, 0);
    platform::game_clock_set_main_thread();
    write_boot_data(data);
    data.make_current();
    // The boot's "game" pack is read through the job queue and the file
    // library, as the entry starts them.
    ASSERT_TRUE(reading.start());
    entity_handle_table_init();
    app_test_start();
    ASSERT_NE(g_app, nullptr);
    window = create_render_window(nullptr);
    platform::call_log_clear();
  }
  void TearDown() override {
    app_test_stop();  // the app's end stops the resource system
    reading.stop();
    entity_handle_table_free();
    DestroyWindow(window);
    user_control_reset();
    platform::game_clock_set_driven(false);
    window_active = false;
  }
  std::vector<std::string> pauses() {
    std::vector<std::string> args;
    for (const platform::call_record& r : platform::call_log_snapshot())
      if (r.channel == "engine" && r.call == "pause_sound") args.push_back(r.args);
    return args;
  }
  data_root data;
  HWND window;
  main_loop_state state;
  pack_reading reading;
};

TEST_F(MainLoopTest, FocusLossTicksOnceThenSleeps) {
  ASSERT_TRUE(main_loop_pass(state));  // showing the window activated it
  EXPECT_TRUE(window_active);
  uint32_t ticks = app_stats.ticks;
  int64_t clock = platform::game_clock_now();

  ASSERT_TRUE(main_loop_pass(state));
  EXPECT_EQ(app_stats.ticks, ticks + 1);
  EXPECT_EQ(platform::game_clock_now(), clock);  // an active pass does not sleep

  user_control_activate(false, window);
  ASSERT_TRUE(main_loop_pass(state));
  EXPECT_FALSE(window_active);
  EXPECT_EQ(pauses(), std::vector<std::string>{"1"});
  EXPECT_EQ(app_stats.ticks, ticks + 2);  // the frame that sees the change still runs
  EXPECT_EQ(platform::game_clock_now(), clock + 250 * 10000);

  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(main_loop_pass(state));
  EXPECT_EQ(app_stats.ticks, ticks + 2);
  EXPECT_EQ(platform::game_clock_now(), clock + 4 * 250 * 10000);
  EXPECT_EQ(pauses(), std::vector<std::string>{"1"});

  user_control_activate(true, window);
  double simulated = app_stats.simulated_seconds;
  ASSERT_TRUE(main_loop_pass(state));
  EXPECT_EQ(pauses(), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(app_stats.ticks, ticks + 3);
  EXPECT_NEAR(app_stats.simulated_seconds - simulated, 0.05, 1e-6);  // a second of sleep, capped
}

// A fixed step moves the game clock on before each tick, so every frame is
// that much game time; frame n ends at n × step exactly (in counter ticks).
TEST_F(MainLoopTest, AFixedStepMakesEveryFrameThatMuchGameTime) {
  for (double step : {1.0 / 60.0, 1.0 / 30.0}) {
    SCOPED_TRACE(step);
    set_fixed_frame_step(step);
    int64_t start = platform::game_clock_now();
    double simulated = app_stats.simulated_seconds;
    uint32_t ticks = app_stats.ticks;
    for (int pass = 0; pass < 7; ++pass) ASSERT_TRUE(main_loop_pass(state));
    EXPECT_EQ(app_stats.ticks, ticks + 7);
    EXPECT_EQ(platform::game_clock_now() - start, static_cast<int64_t>(std::llround(7 * step * 1e7)));
    // The first tick's frame time starts at the app's construction or the
    // previous case's last tick; each is one step.
    EXPECT_NEAR(app_stats.simulated_seconds - simulated, 7 * step, 1e-5);
  }
  set_fixed_frame_step(0.0);
  int64_t still = platform::game_clock_now();
  ASSERT_TRUE(main_loop_pass(state));
  EXPECT_EQ(platform::game_clock_now(), still);  // no step: the clock is left alone
}

TEST_F(MainLoopTest, CloseAndQuitEndTheLoop) {
  ASSERT_TRUE(main_loop_pass(state));
  user_control_close(window);
  uint32_t ticks = app_stats.ticks;
  EXPECT_FALSE(main_loop_pass(state));
  EXPECT_EQ(app_stats.ticks, ticks);  // the pass that sees the close does not tick
  EXPECT_TRUE(g_game->quit_requested);
  EXPECT_FALSE(main_loop_pass(state));

  g_game->quit_requested = false;
  PostQuitMessage(0);
  EXPECT_FALSE(main_loop_pass(state));
  EXPECT_TRUE(g_game->quit_requested);
}

TEST_F(MainLoopTest, TheLoopStoresTheWholeTickTime) {
  ASSERT_TRUE(main_loop_pass(state));
  g_game->last_tick_seconds = 7.0f;
  ASSERT_TRUE(main_loop_pass(state));
  EXPECT_EQ(g_game->last_tick_seconds, 0.0f);
}

}  // namespace
