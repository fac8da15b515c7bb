#pragma once
// The renderer's texture object (68 bytes, also the layout of textures in
// pack data): created at run time (frame buffers, render targets, the 1 x 1
// built-ins), loaded from "TEX" records of merged packages, bound to sampler
// stages with the sampler states of a set of map flags.

#include <cstdint>

#include "core/strings/named_hash.h"

struct IDirect3DBaseTexture9;
struct IDirect3DSurface9;

enum : uint32_t {
  ngl_texture_animated = 0x1,
  ngl_texture_cube = 0x2,
  ngl_texture_volume = 0x4,
  ngl_texture_created = 0x20,
  ngl_texture_render_target = 0x40,
  ngl_texture_surface_only = 0x80,
  ngl_texture_with_depth = 0x100,
  // Measured in the 640 × 480 virtual screen (the frame buffers).
  ngl_texture_screen_target = 0x200,
  ngl_texture_default_pool = 0x1000,
  ngl_texture_readable_depth = 0x2000,
  ngl_texture_depth_stencil = 0x4000,
  ngl_texture_system_memory = 0x100000,
};

struct nglTexture {
  void* pack;                       // the package of a loaded texture; null when created
  int32_t last_frame;               // -1 until bound
  named_hash name;                  // "created" for run-time textures
  uint32_t flags;
  IDirect3DBaseTexture9* d3d_texture;  // first word of the device descriptor
  uint32_t width;
  uint32_t height;
  uint32_t depth;   // 6 for cube textures, 1 for 2-D
  uint32_t levels;
  uint32_t format;  // a Direct3D format or a four-character code
  uint32_t usage;   // 0x1 render target, 0x2 depth stencil, 0x8 default pool, 0x10 system memory
  uint32_t kind;    // 3 2-D, 4 volume, 5 cube
  IDirect3DSurface9* surface;  // render-target or depth surface, or level 0 of a render-target texture
  nglTexture* depth_texture;   // companion depth texture, or null
  uint32_t frame_count;
  nglTexture** frames;
};
static_assert(sizeof(nglTexture) == 68, "the texture object is 68 bytes");
static_assert(__builtin_offsetof(nglTexture, d3d_texture) == 20);
static_assert(__builtin_offsetof(nglTexture, surface) == 52);

// Creates a texture at run time: flags as above (0x40 render target, 0x80
// surface only, 0x100 with a companion depth texture, 0x1000 default pool,
// 0x2000 the readable depth format for the companion, 0x4000 depth stencil),
// a Direct3D format, size and level count. Null when the device refuses.
nglTexture* nglCreateTexture(uint32_t flags, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t levels);
// Releases the device objects and the frame array of an animated texture
// and, for created textures, the object. Nothing for null.
void nglDestroyTexture(nglTexture* texture);

// The stamp of the picture a texture last took from outside (an
// advertising billboard's): another stamp means another picture to load.
// It is kept beside the texture, not in it (the 68 bytes are also the
// layout of textures in pack data), and forgotten when the texture is
// destroyed or unloaded. False (stamp untouched) for a texture that has
// taken no picture.
bool nglGetTextureStamp(const nglTexture* texture, uint32_t* stamp);
void nglSetTextureStamp(const nglTexture* texture, uint32_t stamp);

// Bytes of one mip level of a format (a Direct3D number or a four-character
// code) at a size; 0 for a format the renderer does not know. A size too
// large for 32 bits gives 0xFFFFFFFF.
uint32_t nglSurfaceByteSize(uint32_t format, uint32_t width, uint32_t height);
// The same without the 32-bit limit (the load's checks add levels up).
uint64_t ngl_surface_bytes(uint32_t format, uint32_t width, uint32_t height);

// The device descriptor as it lies inside the texture object (from
// d3d_texture to kind): the texture code fills it and creates from it.
struct texture_desc {
  IDirect3DBaseTexture9* texture;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t levels;
  uint32_t format;
  uint32_t usage;
  uint32_t kind;
};
static_assert(sizeof(texture_desc) == 32);
static_assert(__builtin_offsetof(nglTexture, kind) - __builtin_offsetof(nglTexture, d3d_texture) ==
              __builtin_offsetof(texture_desc, kind));
inline texture_desc* nglTextureDesc(nglTexture* texture) {
  return reinterpret_cast<texture_desc*>(&texture->d3d_texture);
}

// Descriptor usage bits; 0x8 and 0x10 choose the pool and are not passed to
// the device.
enum : uint32_t {
  texture_usage_render_target = 0x1,
  texture_usage_depth_stencil = 0x2,
  texture_usage_default_pool = 0x8,
  texture_usage_system_memory = 0x10,
};
// Creation flags the descriptor fillers take: 0x1 system memory, 0x2 render
// target, 0x4 default pool, 0x8 depth stencil.
enum : uint32_t {
  texture_create_system_memory = 0x1,
  texture_create_render_target = 0x2,
  texture_create_default_pool = 0x4,
  texture_create_depth_stencil = 0x8,
};

// The Direct3D depth formats and the four-character readable ones.
bool is_depth_format(uint32_t format);
// Primitives drawn from n vertices of a Direct3D primitive type.
uint32_t primitive_count(uint32_t type, uint32_t vertices);
// The usage word of a set of creation flags.
uint32_t texture_usage_from_flags(uint32_t creation_flags);
// A 2-D descriptor: depth 1, kind 3, the usage of the creation flags.
void texture_desc_init(texture_desc* desc, uint32_t width, uint32_t height, uint32_t format, uint32_t levels,
                       uint32_t creation_flags);
// Creates the descriptor's device texture by kind (3 2-D, 4 volume, 5
// cube) in the pool its usage selects; true when a texture exists after.
bool texture_create(texture_desc* desc);
// A depth-stencil surface for a depth format, else a render-target surface.
bool surface_create(const texture_desc* desc, IDirect3DSurface9** out);
// Locks one whole level (of one face, for a cube) of the descriptor's
// texture and answers its bits: kind 3 and 5 write the row pitch to pitch
// when it is given, kind 4 (a volume) writes none. Null, nothing locked,
// for any other kind, no texture, or a lock the device refuses. The caller
// unlocks through the texture.
void* texture_lock_level(const texture_desc* desc, uint32_t face, uint32_t level, int32_t* pitch);

// last_frame + 1 < the frame (present) counter.
bool nglTextureUnusedSincePreviousFrame(const nglTexture* texture);

// The "TEX" resource type (version 3): the load and unload of its package
// entries (the texture registry is made on first use). The record is the entry's "IMG"
// data, its texels the entry's "PHYS" data. A record that is truncated, of
// a format the renderer does not know, or whose levels need more bytes than
// its texels hold makes no texture: lookups of its name give the default.
// An animated record is followed by frame_count name hashes, its frames,
// found first in the same package and then among the loaded textures.
struct apk_directory;
struct apk_entry;
void ngl_texture_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
void ngl_texture_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
// The loaded texture record of an entry: its "IMG" data when 4-aligned and
// at least 68 bytes, else null.
nglTexture* ngl_texture_record(apk_directory* dir, apk_entry* entry, uint8_t** sections);

// The texture lookups fall back on when a name is unknown ("ngl_default"
// once the built-in resources are loaded; null before).
extern nglTexture* ngl_default_texture;

// The frame an animated texture shows: quad and effect render bodies set it
// before binding (the instance's texture-animation value, else the scene's
// animation counter). Unsigned, so no frame picks a negative index.
extern uint32_t ngl_texture_animation_frame;

// Binds a texture to a sampler stage with the sampler states its map flags
// ask for: bits 0-1 the filter (0 point, 1 linear with point mips, 2 linear
// with linear mips, 3 anisotropic with linear mips), 0x10 clamp U, 0x20
// clamp V, 0x40 clamp W (volume textures). An animated texture binds its
// current frame; one without frames binds the default texture. Stamps the
// texture's last frame. False when nothing could be bound.
bool nglBindTexture(uint32_t stage, nglTexture* texture, uint32_t map_flags, uint32_t anisotropy);
// A volume texture's binding: the texture, the three address modes, then
// the filters, each through the caches.
void nglBindVolumeTexture(uint32_t stage, texture_desc* desc, uint32_t address_u, uint32_t address_v,
                          uint32_t address_w, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter,
                          uint32_t anisotropy);
// Sampler states 1, 2 and 3 (address U, V, W), each only when it changes.
void nglSetSamplerAddressUVW(uint32_t stage, uint32_t address_u, uint32_t address_v, uint32_t address_w);
