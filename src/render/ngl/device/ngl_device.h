#pragma once
// The renderer's Direct3D 9 device and what is made with it: video mode,
// presentation parameters, the frame buffers, the frame's heaps (the frame
// arena, the dynamic index and vertex buffers, the general block), the
// built-in declarations and shaders of the blit paths, the readable-depth
// probe, the device reset after a loss, and the renderer's timer.

#include <cstdint>

#include "win32/win_types.h"

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexBuffer9;
struct _D3DPRESENT_PARAMETERS_;
struct nglTexture;
struct nglVertexFormat;
struct nglVertexShaderObject;
struct nglPixelShaderObject;

// The device every setter reads at the moment of its call, and the
// Direct3D object it came from (the process shut-down releases both when
// they are still there).
extern IDirect3DDevice9* nglDevice;
extern IDirect3D9* ngl_d3d;
// The window the device presents into (the host's or the fallback window).
extern HWND ngl_window;

struct ngl_video_mode {
  uint32_t width;
  uint32_t height;
  uint8_t fifty_hertz;
  uint8_t widescreen;
  uint32_t mode_id;  // 0 none set; 6 set by nglSetVideoMode
};
extern ngl_video_mode nglVideoMode;

void nglSetWindowed(bool windowed);
bool ngl_is_windowed();
HWND nglGetWindow();
void nglSetVideoMode(uint32_t width, uint32_t height, bool widescreen);
void nglSelectVideoModeEntry(uint32_t entry_id);
bool nglIsWidescreen();

// Stores the host's window and runs the renderer's start-up (device
// creation included); false when the device cannot be created.
bool nglSetWindowAndInit(HWND window);

// The device creation of the renderer's start-up (Direct3D object, mode,
// window, presentation parameters, device, default heaps, caps, samplers,
// built-in declarations and shaders, cache reset, timer, frame buffers).
// False, with a message, when there is no device afterwards.
bool ngl_device_create();
// The presentation parameters the device was made with and is reset with.
_D3DPRESENT_PARAMETERS_* ngl_present_parameters();
// Fills them from the video mode, the windowed flag and the window
// ("VideoVSync" 0 → immediate interval; "VideoHz" in full screen only).
void ngliFillPresentParameters();
// The capabilities read when the device was made.
struct _D3DCAPS9;
const _D3DCAPS9& ngl_device_caps();
// The readable depth format the frame buffers found (0 when none).
uint32_t ngl_readable_depth_format();

// The frame buffers: front, depth copy (when a readable depth format
// exists), back with its depth, LDR2 and HDR2.
void ngliCreateFrameBuffers();
void ngliReleaseFrameBuffers();
// The three 1 × 1 textures "nglwhite", "nglblack" and "nglinvisible"
// (0 white, 1 black, 2 invisible).
void ngliCreateBuiltinTextures();
void ngliReleaseBuiltinTextures();
nglTexture* ngl_builtin_texture(int index);

// Heaps: 0 frame arena (bytes, alignment 8), 1 two dynamic index buffers
// (indices), 2 two dynamic vertex buffers (bytes), 3 the general block
// (bytes, alignment 128). During a frame the frame is sorted (and, with
// send, sent) first and a fresh frame opened after.
void nglSetHeapSize(uint32_t type, uint32_t size, bool send);
uint32_t nglGetHeapSize(uint32_t type);
void nglCreateDefaultHeaps();
void nglReleaseHeaps();
void* ngl_general_block();
// The frame arena's block (render_list_alloc hands it out).
void* ngl_frame_arena_base();
uint32_t ngl_frame_arena_size();
// The double-buffered dynamic geometry of the frame (toggled at send).
IDirect3DIndexBuffer9* ngl_dynamic_index_buffer();
IDirect3DVertexBuffer9* ngl_dynamic_vertex_buffer();
void ngl_toggle_dynamic_buffers();

nglTexture* nglGetBackBuffer();
nglTexture* nglGetFrontBuffer();
// The main depth buffer (the back buffer's depth texture) and the readable
// depth copy (null when the device has no readable depth format).
nglTexture* nglGetMainDepthBuffer();
nglTexture* nglGetDepthCopyTexture();
// The two spare screen-sized targets of the post-processing.
nglTexture* ngl_back_buffer_ldr2();
nglTexture* ngl_back_buffer_hdr2();

// Full-target copies through the built-in blit shaders.
void nglCopyTextureToSurface(IDirect3DSurface9* surface, nglTexture* texture);
void nglCopyDepthToTexture(IDirect3DSurface9* depth_copy_surface, nglTexture* depth_texture);
// Rebuilds the mip chain of a render-target texture from its top level.
void ngl_rebuild_mip_chain(nglTexture* texture);

// ngliUnbindAll and the present counter + 2.
void nglUnbindDeviceState();
// The present counter (raised by each present, and by 2 on unbinding).
uint32_t ngl_present_counter();
void ngl_count_present();
// Back to 0: the renderer's start-up, before the device exists.
void ngl_reset_present_counter();

// Present with the device-lost path: on device-lost, 100 ms sleep, then a
// reset when the device answers not-reset.
void ngl_device_present();
// The reset after a loss: frame buffers and default-pool resources released
// and re-created through the game's hooks.
bool ngl_device_reset();
// The game's hooks around a reset (release before, restore after).
typedef void (*ngl_lost_device_hook)();
void nglSetLostDeviceHooks(ngl_lost_device_hook release, ngl_lost_device_hook restore);

// The built-in vertex formats: position-colour (16), position-uv (20),
// position-colour-uv (24), position-4uv (44).
const nglVertexFormat* ngl_builtin_format(int index);
enum : int {
  ngl_format_position_colour = 0,
  ngl_format_position_uv = 1,
  ngl_format_position_colour_uv = 2,
  ngl_format_position_4uv = 3,
  ngl_builtin_format_count = 4,
};
// The built-in shaders (ngl_builtin_shaders.h names them).
const nglVertexShaderObject* ngl_builtin_vertex_shader(int index);
const nglPixelShaderObject* ngl_builtin_pixel_shader(int index);

// Releases the device objects of the frame and the device (shut-down).
void ngl_device_release();
