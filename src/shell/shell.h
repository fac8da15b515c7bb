#pragma once
// Process-wide state of the Windows shell: the entry, the window and the
// main loop. pack_mode and processor_count live in core/base/process_flags.h
// because every area reads them.

#include <atomic>

#include "core/base/singleton.h"
#include "win32/win_types.h"

// The module handle given to WinMain.
extern HINSTANCE instance_handle;
// True while the application is active (WM_ACTIVATEAPP).
extern bool window_active;
// Cleared as soon as the user has answered the video-mode question; read by
// the confirmation thread after its wait, so it is shared between threads.
extern std::atomic<bool> video_mode_confirm_pending;
// Presentation-interval mode handed to the renderer at start-up.
extern int present_interval;
// Height / width of the output: 0.5625 when widescreen, else 0.75.
extern float screen_aspect;

// The shell's singleton: holds the game window once it exists.
class windows_app : public singleton {
 public:
  windows_app() : window(nullptr) {}
  ~windows_app() override = default;

  HWND window;
};

extern windows_app* g_windows_app;

// The Windows entry: start-up, the main loop and shut-down; 0 on every path.
int WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command);

// The main loop: pumps the window's messages and runs one app tick per
// active pass until the game's quit request is set. While inactive, one tick
// runs on the change (with the sound paused) and every pass sleeps 250 ms.
struct main_loop_state {
  bool sound_running = true;
};
// One pass; false when the loop is to end.
bool main_loop_pass(main_loop_state& state);
void main_loop();

// A headless run's fixed frame step: with a step above 0 and the game clock
// driven, every pass that ticks first moves the game clock on by one step
// (frame n ends at n × step seconds, rounded to the counter's ticks, so no
// error adds up), and N frames are N steps of game time however fast the
// machine is. Before each such frame the file library's reads under way are
// waited for (in real time), so a read ends in the same frame on any
// machine. 0 (the default) leaves the clock alone.
void set_fixed_frame_step(double seconds);
double fixed_frame_step();

// The pack-mode work step. Nothing to build in this program: answers 42,
// which nobody reads.
int build_packs(const char* command_line);

// Stops pad rumble, shuts the advertising client down, releases the
// renderer's Direct3D device and object and destroys its window when they
// are present, and ends the process through the porting library. Should that
// call return, the caller's ordered teardown follows.
void platform_shutdown();
