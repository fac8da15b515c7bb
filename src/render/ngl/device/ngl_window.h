#pragma once
// The renderer's own window, for hosts that give it none: class "NGL", a
// visible overlapped window "NGL", sized and centred to the video mode when
// windowed, with the window procedure that marks the window inactive on a
// cancel-mode message in full screen (presents are skipped meanwhile) and
// clears the mark when the application is activated. When the renderer owns
// the window the present pumps its messages.

#include <cstdint>

#include "win32/win_types.h"

// What the window procedure needs of the device and the present, installed
// by them; a hook left null does nothing (windowed is then assumed).
// Whether the stored presentation parameters are windowed.
typedef bool (*ngl_window_windowed_hook)();
// Activation in full screen: switch the stored parameters to windowed.
typedef void (*ngl_window_make_windowed_hook)();
// A paint while windowed and inactive: present the last frame again.
typedef void (*ngl_window_paint_hook)();
void ngl_window_set_mode_hooks(ngl_window_windowed_hook windowed, ngl_window_make_windowed_hook make_windowed);
void ngl_window_set_paint_hook(ngl_window_paint_hook paint);

// The window the device presents to: `host` when the host gave one,
// otherwise the renderer's own, made on the first call and, when windowed,
// fitted to width × height (ngl_window_fit). Null when it cannot be made.
HWND ngl_window_ensure(HWND host, uint32_t width, uint32_t height);
// Windowed only: restores the remembered placement when there is one, else
// sizes the window so that its client area is width × height and centres
// it on the primary screen.
void ngl_window_fit(uint32_t width, uint32_t height);
// The renderer's own window, or null (none made, or closed since).
HWND ngl_window_owned();

// The present skips the device's Present while this is set.
bool ngl_window_inactive();
// Drains the messages of the renderer's own window, when it has one.
void ngl_window_pump();

// Shut-down: destroys the renderer's window and its class, and forgets the
// mark and the placement.
void ngl_window_destroy();

// The window procedure (exposed for tests).
LRESULT CALLBACK ngl_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
