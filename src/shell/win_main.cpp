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
#include "app/start_list.h"
#include "core/base/process_flags.h"
#include "core/base/start_steps.h"
#include "core/debug/debug.h"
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

namespace {

// What the steps of start-up hand each other.
struct shell_start_state {
  const char* command_line = nullptr;
  HINSTANCE instance = nullptr;
  int twl_result = 0;
  char exe_folder[MAX_PATH] = {};
  mString root_folder;
  mString data_folder;
  bool fpu_changed = false;
  uint16_t saved_fpu_word = 0;
  void* file_library_block = nullptr;
  bool renderer = false;
  bool effects = false;
  video_mode_outcome video = video_mode_outcome::started;
};
shell_start_state* shell_state = nullptr;

bool start_porting_library() {
  parse_command_line(const_cast<char*>(shell_state->command_line));
  shell_state->twl_result = Tolvo::Win::Init();
  if (shell_state->twl_result == Tolvo::Win::init_success) return true;
  Tolvo::Win::ShowErrorMessage(shell_state->twl_result);
  return false;
}

void read_system_and_folders() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  processor_count = static_cast<uint8_t>(system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1);

  char* exe_folder = shell_state->exe_folder;
  executable_folder(exe_folder, sizeof(shell_state->exe_folder));
  if (!pack_mode) {
    SetCurrentDirectoryA(exe_folder);
    mString game_root(mString(exe_folder), "..\\..\\");
    SetEnvironmentVariableA("KE_GAME_ROOT_DOS", game_root.c_str());
    mString entry("KE_GAME_ROOT_DOS=", game_root);
    _putenv(entry.c_str());
  }
}

// The x87 settings hold for the whole run; the word found at start-up goes
// back at the very end.
void start_fpu() {
  _controlfp(_PC_24, _MCW_PC);
  shell_state->fpu_changed = fpu_enforce_control_word(&shell_state->saved_fpu_word);
}
void stop_fpu() {
  if (shell_state->fpu_changed) x87_set_control_word(shell_state->saved_fpu_word);
  shell_state->fpu_changed = false;
}

void create_windows_app() {
  instance_handle = shell_state->instance;
  g_windows_app = new windows_app();
}
// After the window it holds has been destroyed.
void delete_windows_app() {
  delete g_windows_app;
  g_windows_app = nullptr;
}

void set_folders_and_load_ini() {
  // Pack mode works from the tree the caller names in KE_GAME_ROOT_DOS; a
  // missing variable leaves an empty root rather than reading through null.
  mString& root_folder = shell_state->root_folder;
  mString& data_folder = shell_state->data_folder;
  if (pack_mode) {
    const char* inherited_root = getenv("KE_GAME_ROOT_DOS");
    root_folder = inherited_root != nullptr ? inherited_root : "";
    data_folder = mString(root_folder, "image\\pc\\");
  } else {
    root_folder = shell_state->exe_folder;
    data_folder = shell_state->exe_folder;
  }
  host_root_path = data_folder;
  host_data_path = data_folder;
  ini_load_file("game_shared.ini");
  if (pack_mode) {
    host_root_path = root_folder;
    host_data_path = mString(root_folder, "data\\");
  }
}

void create_window() {
  g_windows_app->window = create_render_window(instance_handle);
  start_companion_program(shell_state->root_folder);
}
void destroy_window() {
  if (g_windows_app != nullptr && g_windows_app->window != nullptr) DestroyWindow(g_windows_app->window);
}

void install_platform_hooks() { set_platform_hooks(&platform_default_hooks); }

void start_file_library() {
  nflInitParams file_params = {pack_mode ? 1024u : 128u, 64, 64, 3, 1};
  uint32_t file_block_size = nflInit(&file_params);
  shell_state->file_library_block = heap_alloc(file_block_size);
  nfl_start(shell_state->file_library_block);
}
void stop_file_library() {
  if (shell_state->file_library_block == nullptr) return;
  nflShutdown();
  heap_free(shell_state->file_library_block);
  shell_state->file_library_block = nullptr;
}

void seed_random() { srand(static_cast<unsigned>(_time32(nullptr))); }

// The video mode and the renderer's device; a pack-mode run makes neither.
// A mode that is refused or finds no device shuts the renderer again itself,
// so start-up's unwinding goes on from the steps before it.
bool start_video_mode() {
  if (pack_mode) return true;
  shell_state->renderer = true;
  shell_state->video = video_mode_start(g_windows_app->window);
  if (shell_state->video == video_mode_outcome::started) return true;
  nglShutdown();
  shell_state->renderer = false;
  return false;
}
void stop_renderer() {
  if (!shell_state->renderer) return;
  nglShutdown();
  shell_state->renderer = false;
}

void start_effects_and_heaps() {
  if (pack_mode) return;
  ShowCursor(FALSE);
  nglSetHeapSize(3, 16, true);
  efx_set_vertex_limit(16000);
  efx_set_index_limit(48000);
  efx_init();
  shell_state->effects = true;
  nglSetResourceHook(renderer_resource_lookup);
  nglSetPresentInterval(present_interval);
  nglSetHeapSize(0, 0xc00000, true);
  nglSetHeapSize(1, 0x3fffe, true);
  nglSetHeapSize(2, 0x400000, true);
  screen_aspect = nglIsWidescreen() ? 0.5625f : 0.75f;
}
void stop_effects() {
  if (!shell_state->effects) return;
  efx_shutdown();
  shell_state->effects = false;
}

void start_animation_library() { nal_init(); }

// The platform's part of the process's start-up, in its order, around the
// app's part (app/start_list.cpp: the app object, every library, the game).
// Shut-down runs the stops backwards, which gives its own order: the
// platform (pad, advertising, device, window) first, then the game, the
// libraries and the app, the entity handles, the effects, the renderer, the
// window, the shell's object, the file library, the job queue and the x87
// word. Some stops therefore stand as their own steps where shut-down needs
// them rather than beside the start they undo.
const start_step shell_platform_steps[] = {
    // No undo: the porting library ends with the process (TerminateProcess).
    checked_step<start_porting_library, nullptr>("porting library"),
    // No undo: values read into the shell's state (also folders and ini).
    start_only<read_system_and_folders>("system and folders"),
    step<start_fpu, stop_fpu>("x87 control word"),
    // Deleted in the core list, before the file library stops.
    start_only<create_windows_app>("shell object"),
    start_only<set_folders_and_load_ini>("folders and ini"),
    // Destroyed in the core list, after the renderer stops.
    start_only<create_window>("window"),
    // No undo: the hooks stand until the process ends.
    start_only<install_platform_hooks>("platform hooks"),
};
const start_step shell_core_steps[] = {
    step<app_register_job_types, app_unregister_job_types>("job types"),
    step<start_file_library, stop_file_library>("file library"),
    // No undo: a seed holds nothing.
    start_only<seed_random>("random seed"),
    // Halves of "shell object" and "window" in the platform list.
    stop_only<delete_windows_app>("shell object"),
    stop_only<destroy_window>("window"),
};
const start_step shell_subsystem_steps[] = {
    checked_step<start_video_mode, stop_renderer>("video mode"),
    step<start_effects_and_heaps, stop_effects>("effects"),
    // No undo: the animation library holds nothing to give back.
    start_only<start_animation_library>("animation library"),
    step<entity_handle_table_init, entity_handle_table_free>("entity handles"),
};
const start_step shell_end_steps[] = {
    // No start: the platform's shut-down (pad, advertising, device, window) stops first.
    stop_only<platform_shutdown>("platform"),
};
const start_list shell_start[] = {
    make_start_list("platform", shell_platform_steps),
    make_start_list("core", shell_core_steps),
    make_start_list("subsystems", shell_subsystem_steps),
};
const start_list shell_end = make_start_list("platform end", shell_end_steps);

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command) {
  shell_start_state state;
  state.command_line = command_line;
  state.instance = instance;
  shell_state = &state;

  start_runner runner;
  if (!runner.start(shell_start, sizeof(shell_start) / sizeof(shell_start[0]))) {
    shell_state = nullptr;
    // Nothing has started when the porting library fails; the caller must
    // still learn that the game did not. A refused video mode is the user's
    // choice to end; a missing device is a failure.
    if (state.twl_result != Tolvo::Win::init_success) return 1;
    return state.video == video_mode_outcome::no_device ? 1 : 0;
  }
  // A library that cannot start ends the process before the game is made:
  // what started is stopped and the run is a failure.
  if (!app_start_up(runner) || !runner.start(shell_end)) {
    runner.stop();
    shell_state = nullptr;
    debug_printf("start-up: the process ends before the game is made\n");
    return 1;
  }

  if (pack_mode) {
    build_packs(command_line);
  } else if (g_app != nullptr && g_game != nullptr) {
    main_loop();
  }

  runner.stop();
  shell_state = nullptr;
  return 0;
}
