#include "shell/video_mode.h"

#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "crt/crt.h"
#include "shell/shell.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_record.h"
#include "twl/twl.h"
#include "win32/windows.h"

bool is_widescreen(double width, double height) { return width / height > widescreen_ratio; }

video_mode video_mode_read() {
  double desired_width = Tolvo::Win::GetConfigNumber("VideoDesiredW", 0.0f);
  double desired_height = Tolvo::Win::GetConfigNumber("VideoDesiredH", 0.0f);
  video_mode mode;
  mode.width = Tolvo::Win::GetConfigNumber("VideoW", 800.0f);
  mode.height = Tolvo::Win::GetConfigNumber("VideoH", 600.0f);
  mode.changed = false;
  if (desired_width != 0.0 && desired_height != 0.0 &&
      (desired_width != mode.width || desired_height != mode.height)) {
    mode.changed = true;
    mode.width = desired_width;
    mode.height = desired_height;
  }
  // The launcher's request is used once, whether it was taken or not.
  Tolvo::Win::SetConfigNumber("VideoDesiredW", 0.0f);
  Tolvo::Win::SetConfigNumber("VideoDesiredH", 0.0f);
  mode.widescreen = is_widescreen(mode.width, mode.height);
  return mode;
}

video_mode_outcome video_mode_start(HWND window) {
  nglSetWindowed(Tolvo::Win::GetConfigNumber("Windowed", 0.0f) != 0.0f);
  video_mode mode = video_mode_read();
  // The sizes come from a file the user may edit: one past the integers
  // holds the nearest end rather than wrapping to the lowest.
  const int32_t width = saturating_trunc(mode.width);
  const int32_t height = saturating_trunc(mode.height);
  nglSetVideoMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), mode.widescreen);
  // The game itself reads nothing back from the renderer's frame record, so
  // the process does not keep one; tests that check a frame's passes drive
  // them without the shell.
  ngl_set_recording(false);
  if (!nglSetWindowAndInit(window)) {
    debug_printf("The game cannot start: no Direct3D 9 device for the video mode %dx%d.\n", width, height);
    return video_mode_outcome::no_device;
  }
  if (!mode.changed) return video_mode_outcome::started;

  char16_t text[200];
  char16_t title[100];
  Tolvo::Win::GetLocalString("GameVideoModeChanged", text, 200);
  Tolvo::Win::GetTitle(title, 100);
  _beginthread(video_mode_confirm_thread, 0, nullptr);
  int answer = MessageBoxW(window, text, title, MB_OKCANCEL);
  video_mode_confirm_pending.store(false);
  if (answer != IDOK) {
    platform_shutdown();
    return video_mode_outcome::refused;
  }
  Tolvo::Win::SetConfigNumber("VideoW", static_cast<float>(mode.width));
  Tolvo::Win::SetConfigNumber("VideoH", static_cast<float>(mode.height));
  return video_mode_outcome::started;
}

void video_mode_confirm_thread(void*) {
  Sleep(video_mode_confirm_timeout_ms);
  if (!video_mode_confirm_pending.load()) return;
  Tolvo::Win::LaunchGameModule("Launcher");
  platform_shutdown();
}
