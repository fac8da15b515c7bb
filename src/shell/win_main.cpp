#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/slim/ai_flag_dictionary.h"
#include "anim/nal.h"
#include "audio/game_sound.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "app/app.h"
#include "app/game/game.h"
#include "core/base/process_flags.h"
#include "core/debug/host_file.h"
#include "core/debug/platform_hooks.h"
#include "core/files/nfl.h"
#include "core/memory/heap.h"
#include "core/options/ini_file.h"
#include "core/time/hires_timer.h"
#include "crt/crt.h"
#include "entity/handles/entity_handle.h"
#include "shell/command_line.h"
#include "shell/fpu_control.h"
#include "shell/render_window.h"
#include "shell/shell.h"
#include "shell/video_mode.h"
#include "render/ngl/ngl.h"
#include "twl/twl.h"
#include "win32/windows.h"
#include "world/effects/particles/efx.h"
#include "world/objects/renderer_resource_lookup.h"

HINSTANCE instance_handle = nullptr;
bool window_active = false;
std::atomic<bool> video_mode_confirm_pending{true};
int present_interval = 2;
float screen_aspect = 0.75f;
windows_app* g_windows_app = nullptr;

namespace {

// What start-up has brought up, so that the ordered teardown undoes exactly
// that, whether it follows the loop or a refused video mode.
struct started_services {
  bool fpu_changed = false;
  uint16_t saved_fpu_word = 0;
  bool jobs = false;
  void* file_library_block = nullptr;
  bool file_library = false;
  bool renderer = false;
  bool effects = false;
  bool entity_handles = false;
};

double frame_step_seconds = 0.0;
uint64_t stepped_frames = 0;

// A read still under way when a stepped frame begins would complete in a
// frame that depends on the machine; the frame waits for it (real seconds,
// bounded, so a stuck device cannot hang the run).
constexpr uint32_t stepped_read_wait_ms = 10000;

void advance_fixed_step() {
  if (frame_step_seconds <= 0.0 || !platform::game_clock_is_driven()) return;
  nfl_wait_until_quiet(stepped_read_wait_ms);
  auto end_of = [](uint64_t frame) {
    return static_cast<int64_t>(
        std::llround(static_cast<double>(frame) * frame_step_seconds * platform::game_clock_frequency));
  };
  ++stepped_frames;
  platform::game_clock_advance_ticks(end_of(stepped_frames) - end_of(stepped_frames - 1));
}

}  // namespace

void set_fixed_frame_step(double seconds) {
  frame_step_seconds = seconds > 0.0 ? seconds : 0.0;
  stepped_frames = 0;
}

double fixed_frame_step() { return frame_step_seconds; }

bool main_loop_pass(main_loop_state& state) {
  if (g_game->quit_requested) return false;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      g_game->quit_requested = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (g_game->quit_requested) break;
  }
  if (g_game->quit_requested) return false;
  if (window_active) {
    if (!state.sound_running) {
      pause_sound(0);
      state.sound_running = true;
    }
    advance_fixed_step();
    hires_timer pass_timer;
    g_app->tick();
    g_game->last_tick_seconds = pass_timer.elapsed_seconds();
  } else {
    // The frame that sees the loss of focus is still processed; after it
    // the game sleeps until it is active again.
    if (state.sound_running) {
      pause_sound(1);
      state.sound_running = false;
      advance_fixed_step();
      g_app->tick();
    }
    Sleep(250);
  }
  return true;
}

void main_loop() {
  main_loop_state state;
  while (main_loop_pass(state)) {
  }
}

namespace {

void teardown(started_services& started) {
  if (g_app != nullptr) {
    delete g_app;
    g_app = nullptr;
  }
  if (started.entity_handles) entity_handle_table_free();
  if (started.effects) efx_shutdown();
  if (started.renderer) nglShutdown();
  if (g_windows_app != nullptr) {
    if (g_windows_app->window != nullptr) DestroyWindow(g_windows_app->window);
    delete g_windows_app;
    g_windows_app = nullptr;
  }
  if (started.file_library) {
    nflShutdown();
    heap_free(started.file_library_block);
  }
  if (started.jobs) app_unregister_job_types();
  if (started.fpu_changed) x87_set_control_word(started.saved_fpu_word);
}

// The folder of the executable with its trailing backslash.
void executable_folder(char* folder, DWORD capacity) {
  DWORD length = GetModuleFileNameA(nullptr, folder, capacity);
  if (length >= capacity) length = capacity - 1;
  folder[length] = '\0';
  char* last = strrchr(folder, '\\');
  if (last != nullptr) last[1] = '\0';
}

void start_companion_program(const mString& root) {
  mString program(root, "\\vo_zozavov.exe");
  char empty_command_line[1] = {'\0'};
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // Nobody waits for it or checks that it started.
  CreateProcessA(program.c_str(), empty_command_line, nullptr, nullptr, FALSE, CREATE_BREAKAWAY_FROM_JOB, nullptr,
                 root.c_str(), &startup, &process);
}

}  // namespace

int build_packs(const char* command_line) { return 42; }

int WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command) {
  parse_command_line(command_line);

  int twl_result = Tolvo::Win::Init();
  if (twl_result != Tolvo::Win::init_success) {
    Tolvo::Win::ShowErrorMessage(twl_result);
    // Nothing has started; the caller must still learn that the game did not.
    return 1;
  }

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  processor_count = static_cast<uint8_t>(system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1);

  char exe_folder[MAX_PATH];
  executable_folder(exe_folder, sizeof(exe_folder));
  if (!pack_mode) {
    SetCurrentDirectoryA(exe_folder);
    mString game_root(mString(exe_folder), "..\\..\\");
    SetEnvironmentVariableA("KE_GAME_ROOT_DOS", game_root.c_str());
    mString entry("KE_GAME_ROOT_DOS=", game_root);
    _putenv(entry.c_str());
  }

  started_services started;
  _controlfp(_PC_24, _MCW_PC);
  started.fpu_changed = fpu_enforce_control_word(&started.saved_fpu_word);

  instance_handle = instance;
  g_windows_app = new windows_app();

  // Pack mode works from the tree the caller names in KE_GAME_ROOT_DOS; a
  // missing variable leaves an empty root rather than reading through null.
  mString root_folder;
  mString data_folder;
  if (pack_mode) {
    const char* inherited_root = getenv("KE_GAME_ROOT_DOS");
    root_folder = inherited_root != nullptr ? inherited_root : "";
    data_folder = mString(root_folder, "image\\pc\\");
  } else {
    root_folder = exe_folder;
    data_folder = exe_folder;
  }
  host_root_path = data_folder;
  host_data_path = data_folder;
  ini_load_file("game_shared.ini");
  if (pack_mode) {
    host_root_path = root_folder;
    host_data_path = mString(root_folder, "data\\");
  }

  g_windows_app->window = create_render_window(instance_handle);
  start_companion_program(root_folder);
  set_platform_hooks(&platform_default_hooks);

  app_register_job_types();
  started.jobs = true;

  nflInitParams file_params = {pack_mode ? 1024u : 128u, 64, 64, 3, 1};
  uint32_t file_block_size = nflInit(&file_params);
  started.file_library_block = heap_alloc(file_block_size);
  nfl_start(started.file_library_block);
  started.file_library = true;

  srand(static_cast<unsigned>(_time32(nullptr)));

  if (!pack_mode) {
    started.renderer = true;
    switch (video_mode_start(g_windows_app->window)) {
      case video_mode_outcome::started:
        break;
      case video_mode_outcome::refused:
        // The user refused the new mode: the process has been told to end.
        teardown(started);
        return 0;
      case video_mode_outcome::no_device:
        teardown(started);
        return 1;
    }
    ShowCursor(FALSE);
    nglSetHeapSize(3, 16, true);
    efx_set_vertex_limit(16000);
    efx_set_index_limit(48000);
    efx_init();
    started.effects = true;
    nglSetResourceHook(renderer_resource_lookup);
    nglSetPresentInterval(present_interval);
    nglSetHeapSize(0, 0xc00000, true);
    nglSetHeapSize(1, 0x3fffe, true);
    nglSetHeapSize(2, 0x400000, true);
    screen_aspect = nglIsWidescreen() ? 0.5625f : 0.75f;
  }

  nal_init();
  entity_handle_table_init();
  started.entity_handles = true;
  app_create();

  if (pack_mode) {
    build_packs(command_line);
  } else if (g_app != nullptr && g_game != nullptr) {
    main_loop();
  }

  platform_shutdown();
  teardown(started);
  return 0;
}
