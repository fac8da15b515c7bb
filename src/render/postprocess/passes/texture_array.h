#pragma once
// Small sets of render-target textures that post-process passes read from
// and write to. An entry pairs a texture (what a later pass samples) with
// the surface a pass renders into; an array of up to sixteen entries serves
// as a pass's source (its textures go to stages 0, 1, ... in order) or its
// destination (its first surface becomes render target 0, or, for a
// down-sampling pass, each surface in turn).
//
// How an entry's texture shows what was rendered into its surface: when
// the surface is in the texture's own format (the chain's case) the entry
// is made a render-target texture in the default pool and its surface is
// the texture's level-0 surface, so a pass that writes the surface is seen
// by the next pass that samples the texture with no copy. A surface of
// another format, or a depth format, is a separate surface beside the
// texture and is not seen through it.

#include <cstdint>

#include "render/ngl/textures/ngl_texture.h"

struct IDirect3DSurface9;

struct texture_entry {
  texture_desc desc;           // copied as one block
  IDirect3DSurface9* surface;  // what a pass renders into
  // Used while the entry is a render target: the target index and surface
  // to put back after the pass (zero before the entry is bound).
  uint32_t restore_index;
  IDirect3DSurface9* restore_surface;
  uint8_t owns_surface;        // the entry holds its own reference to the surface
  // The entry made its texture (texture_entry_create) and releases it too;
  // in the padding after the ownership byte.
  uint8_t owns_texture;

  texture_entry();
  // Releases what the entry owns.
  ~texture_entry();
  texture_entry(const texture_entry&) = delete;
  texture_entry& operator=(const texture_entry&) = delete;

  // Takes the other entry's description and surface (never its ownership).
  void assign(const texture_entry& other);
  // Releases what the entry owns (the surface it holds a reference to, and
  // the texture it made), then clears it.
  void release();
};
static_assert(sizeof(texture_entry) == 48);
static_assert(__builtin_offsetof(texture_entry, surface) == 32);
static_assert(__builtin_offsetof(texture_entry, owns_surface) == 44);
static_assert(__builtin_offsetof(texture_entry, owns_texture) == 45);

class TextureArray {
 public:
  static constexpr uint32_t capacity = 16;

  TextureArray();
  virtual ~TextureArray();
  TextureArray(const TextureArray&) = delete;
  TextureArray& operator=(const TextureArray&) = delete;

  // Copies the description only; false (nothing changes) when full.
  bool add(const texture_desc& desc);
  // Copies the description and the surface; false when full.
  bool add_with_surface(const texture_entry& entry);
  // Takes the other array's count and each entry's description and surface.
  void copy_from(const TextureArray& other);
  // Empties the array (owned surfaces are released).
  void clear();

  // Stage i takes entry i's texture through the texture cache.
  void bind_textures() const;
  // Stage i is set to null on the device and in the texture cache.
  void unbind_textures() const;

  uint32_t count;
  texture_entry entries[capacity];
};
static_assert(sizeof(TextureArray) == 4 + 4 + 16 * 48);

// A mip chain kept as separate entries: entry k is level k, half the width
// and height of level k - 1 (at least 1).
class MipmapTextureArray : public TextureArray {
 public:
  MipmapTextureArray();
  ~MipmapTextureArray() override;

  // Rounds width and height up to powers of two, takes as many levels as
  // the larger has bits when levels is 0, and makes one entry per level
  // (texture_entry_create_optional with the create switch "memory is not
  // null"), halving down to 1. What the array held before is released
  // first. The number of entries done, 0 at the first failure (what was
  // made stays, and the destructor releases it).
  uint32_t create(void* memory, uint32_t width, uint32_t height, uint32_t levels, uint32_t surface_format,
                  uint32_t texture_format, uint32_t flags);

  uint32_t width;
  uint32_t height;
};

// One of the renderer's frame buffers in a single entry that does not own
// its surface (the frame buffer's level-0 surface).
class BackbufferTextureArray : public TextureArray {
 public:
  BackbufferTextureArray() = default;
  explicit BackbufferTextureArray(nglTexture* frame_buffer) { wrap(frame_buffer); }
  // Empties the array and, for a texture, takes it as its one entry.
  void wrap(nglTexture* frame_buffer);
};

// Fills the entry's description (width, height, depth 1, levels, the
// texture format, the usage of the creation flags, kind 2-D), creates the
// texture, then the surface passes render into: in the surface format, or
// the texture's when it is 0 (a depth-stencil surface for a depth format).
// The entry owns the texture and the surface. False, leaving the entry
// without a texture, when the texture cannot be made.
bool texture_entry_create(texture_entry* entry, uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t surface_format, uint32_t texture_format, uint32_t flags);
// With the switch 0 only the description is filled (1); otherwise as
// texture_entry_create: 1 when done, 0 when the texture cannot be made.
uint32_t texture_entry_create_optional(uint32_t create, texture_entry* entry, uint32_t width, uint32_t height,
                                       uint32_t levels, uint32_t surface_format, uint32_t texture_format,
                                       uint32_t flags);
// Binds the entry's surface as render target 0 (keeping the current one),
// clears the target only to the colour and puts the kept target back.
void clear_render_target(texture_entry* entry, uint32_t colour);
// The chain's noise texture: one level of 256 x 256 A8R8G8B8 texels, every
// byte rand() * 255 / 32767 in memory order. False when it cannot be made.
bool create_noise_texture(texture_desc* desc);
// Releases a description's texture and nulls it.
void texture_desc_release(texture_desc* desc);
