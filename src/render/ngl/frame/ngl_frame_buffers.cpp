// The renderer's frame buffers (the off-screen back buffer every scene draws
// into by default, the copy of the last frame, two spare screen-sized
// targets and the readable depth copy) and its three 1 × 1 textures.
#include <cstring>

#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// All five stay null until ngliCreateFrameBuffers runs, and one that could not be created stays
// null, so whoever reads them through the getters has to expect null.
nglTexture* front_buffer = nullptr;
nglTexture* back_buffer = nullptr;
nglTexture* back_buffer_ldr2 = nullptr;
nglTexture* back_buffer_hdr2 = nullptr;
nglTexture* depth_copy = nullptr;
uint32_t readable_depth_format = 0;

// The order matters: the first format the device takes is used.
const D3DFORMAT readable_depth_formats[] = {D3DFMT_INTZ, D3DFMT_RAWZ, D3DFMT_DF24, D3DFMT_DF16};

// Answers 0 both without a Direct3D object and when the adapter accepts none of the formats;
// ngliCreateFrameBuffers reads 0 as "no readable depth".
uint32_t probe_readable_depth_format() {
  if (ngl_d3d == nullptr) return 0;
  for (D3DFORMAT format : readable_depth_formats)
    if (ngl_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_TEXTURE, format) == D3D_OK)
      return static_cast<uint32_t>(format);
  return 0;
}

// The size is read from nglVideoMode at the call, so a changed video mode reaches these targets
// only when they are created again. A null name leaves the texture's name as nglCreateTexture made
// it.
nglTexture* screen_target(const char* name, uint32_t flags, uint32_t format) {
  nglTexture* texture = nglCreateTexture(flags | ngl_texture_screen_target, format, nglVideoMode.width,
                                         nglVideoMode.height, 1, 1);
  if (texture != nullptr && name != nullptr) texture->name = named_hash(name);
  return texture;
}

// Takes the pointer by reference so that the static behind it is cleared too and the getters
// answer null after a release.
void destroy(nglTexture*& texture) {
  nglDestroyTexture(texture);
  texture = nullptr;
}

struct builtin_texture {
  const char* name;
  uint32_t pixel;
};
// The pixels are alpha, red, green, blue from the top byte down: black is opaque (alpha 0xFF),
// while the invisible one has alpha 0 as well as no colour.
constexpr builtin_texture builtin_textures[3] = {
    {"nglwhite", 0xFFFFFFFFu}, {"nglblack", 0xFF000000u}, {"nglinvisible", 0x00000000u}};
nglTexture* builtin[3] = {};

}  // namespace

// Holds the result of the last ngliCreateFrameBuffers and is 0 before the first; releasing the
// buffers does not clear it.
uint32_t ngl_readable_depth_format() { return readable_depth_format; }

void ngliCreateFrameBuffers() {
  front_buffer = screen_target("nglFrontBuffer", ngl_texture_render_target, D3DFMT_A8R8G8B8);
  // Probed before the back buffer is made, because the result decides whether that buffer asks for
  // readable depth and whether a depth copy exists at all.
  readable_depth_format = probe_readable_depth_format();
  const bool readable = readable_depth_format != 0;
  if (readable) depth_copy = screen_target(nullptr, ngl_texture_render_target, D3DFMT_R32F);
  back_buffer = screen_target("nglBackBuffer",
                              ngl_texture_render_target | ngl_texture_with_depth |
                                  (readable ? uint32_t(ngl_texture_readable_depth) : 0u),
                              D3DFMT_A8R8G8B8);
  back_buffer_ldr2 =
      screen_target("nglBackBufferLDR2", ngl_texture_render_target | ngl_texture_with_depth, D3DFMT_A8R8G8B8);
  back_buffer_hdr2 =
      screen_target("nglBackBufferHDR2", ngl_texture_render_target | ngl_texture_with_depth, D3DFMT_A8R8G8B8);
  // The back buffer is also every new scene's default colour target and
  // result texture (the scene code reads it through nglGetBackBuffer).
  if (nglDevice == nullptr || back_buffer == nullptr || back_buffer->surface == nullptr) return;
  // Clear works on whatever is bound, so the colour and depth surfaces go in first. The buffer
  // then starts at transparent black, farthest depth (1.0) and stencil 0.
  nglSetRenderTarget(0, back_buffer->surface, false);
  nglTexture* depth = back_buffer->depth_texture;
  nglDevice->SetDepthStencilSurface(depth != nullptr ? depth->surface : nullptr);
  nglDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

void ngliReleaseFrameBuffers() {
  if (nglDevice != nullptr) {
    // The device holds what it binds: it lets go of the frame buffers before
    // they are released, so that a reset finds nothing of them alive.
    nglUnbindDeviceState();
    IDirect3DSurface9* own = nullptr;
    // Direct3D 9 does not accept null for target 0, so the device's own back buffer replaces ours
    // there; targets 1 to 3 and the depth surface can simply be emptied.
    if (nglDevice->GetBackBuffer(0, 0, 0, &own) == D3D_OK && own != nullptr) {
      nglSetRenderTarget(0, own, true);
    }
    for (DWORD index = 1; index < 4; ++index) nglDevice->SetRenderTarget(index, nullptr);
    nglDevice->SetDepthStencilSurface(nullptr);
  }
  destroy(front_buffer);
  destroy(back_buffer);
  destroy(back_buffer_hdr2);
  destroy(back_buffer_ldr2);
  destroy(depth_copy);
}

nglTexture* nglGetBackBuffer() { return back_buffer; }
nglTexture* nglGetFrontBuffer() { return front_buffer; }
// The depth texture belongs to the back buffer and comes and goes with it, so there is no separate
// pointer to keep in step.
nglTexture* nglGetMainDepthBuffer() { return back_buffer != nullptr ? back_buffer->depth_texture : nullptr; }
nglTexture* nglGetDepthCopyTexture() { return depth_copy; }
nglTexture* ngl_back_buffer_ldr2() { return back_buffer_ldr2; }
nglTexture* ngl_back_buffer_hdr2() { return back_buffer_hdr2; }

void ngliCreateBuiltinTextures() {
  for (int i = 0; i < 3; ++i) {
    // A slot already filled is kept, so a repeated call makes just the textures that are still
    // missing.
    if (builtin[i] != nullptr) continue;
    nglTexture* texture = nglCreateTexture(0, D3DFMT_A8R8G8B8, 1, 1, 1, 1);
    if (texture == nullptr) continue;
    texture->name = named_hash(builtin_textures[i].name);
    auto* d3d = static_cast<IDirect3DTexture9*>(texture->d3d_texture);
    D3DLOCKED_RECT locked = {};
    if (d3d != nullptr && d3d->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
      // With a single pixel the row pitch plays no part: four bytes at the start are the whole
      // image.
      std::memcpy(locked.pBits, &builtin_textures[i].pixel, sizeof(uint32_t));
      d3d->UnlockRect(0);
    }
    builtin[i] = texture;
  }
}

// Goes on to the frame buffers, so this one call gives up both groups.
void ngliReleaseBuiltinTextures() {
  for (nglTexture*& texture : builtin) destroy(texture);
  ngliReleaseFrameBuffers();
}

// An index outside 0 to 2 answers null, the same as a texture that was not created.
nglTexture* ngl_builtin_texture(int index) { return index >= 0 && index < 3 ? builtin[index] : nullptr; }
