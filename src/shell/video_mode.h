#pragma once
// The video mode at start-up: the configured mode, a desired mode left by the
// launcher, and the user's confirmation of a changed mode.

#include "win32/win_types.h"

struct video_mode {
  double width;
  double height;
  bool changed;     // a desired mode differed from the configured one
  bool widescreen;  // width / height > 1.3666666666666665
};

// Widescreen threshold on width / height (strictly greater).
constexpr double widescreen_ratio = 1.3666666666666665;
bool is_widescreen(double width, double height);

// Reads "VideoDesiredW"/"VideoDesiredH" (0 by default) and "VideoW"/"VideoH"
// (800 x 600). Both desired values non-zero and either differing from the
// current ones: the desired mode is used and counts as changed. Both desired
// values are written back as 0 either way.
video_mode video_mode_read();

// Sets the renderer's windowed flag from "Windowed", gives it the mode and
// has it create its device on the window; a changed mode is then put to the
// user (with the 15 s confirmation thread). Start-up goes on only when it
// answers started: without a device there is nothing to play on (the
// renderer has said why), and a refused mode has run the process shut-down.
enum class video_mode_outcome { started, refused, no_device };
video_mode_outcome video_mode_start(HWND window);

// Thread procedure (_beginthread, no argument): after 15 s, a question still
// unanswered starts the launcher and shuts the process down.
void video_mode_confirm_thread(void* unused);

// Wait of the confirmation thread.
constexpr unsigned video_mode_confirm_timeout_ms = 15000;
