#pragma once
// The renderer's entry points that the process start-up, the frame tick and
// the shut-down call.
//
// TODO(render): the device, its presentation settings, the buffers, scenes
// and present. For now the settings are kept and nothing is drawn.

#include <cstdint>

#include "win32/win_types.h"

struct IDirect3D9;
struct IDirect3DDevice9;

// The renderer's process-wide slots; null until the renderer creates them.
// The process shut-down releases the device and the object and destroys the
// window when they are present.
extern IDirect3DDevice9* ngl_d3d_device;
extern IDirect3D9* ngl_d3d;
extern HWND ngl_window;

// Resource lookup the game installs; consulted first by the renderer's own
// resource lookup: (out handle, name hash, tag, out slot).
typedef void (*ngl_resource_callback)(void** handle, uint32_t name_hash, uint32_t tag, void** slot);

void nglSetWindowed(bool windowed);
void nglSetVideoMode(int width, int height, int widescreen);
// Stores the window, creates the device, then runs the init list.
void nglInit(HWND window);
// kind 0 render-list memory, 1 index buffers, 2 vertex buffers, 3 aligned block.
void nglSetBufferSize(int kind, uint32_t size, int flag_a, int flag_b);
void nglSetResourceCallback(ngl_resource_callback callback);
// Mode 0-6; returns the previous mode.
int nglSetPresentInterval(int mode);
bool nglIsWidescreen();
void nglPresent();
void nglShutdown();

// What the renderer has been told, for the start-up's own checks and tests.
struct ngl_settings {
  bool windowed;
  int width;
  int height;
  int widescreen;
  int present_interval;
  uint32_t buffer_size[4];
  ngl_resource_callback resource_callback;
  uint32_t presents;
};
const ngl_settings& ngl_current_settings();
