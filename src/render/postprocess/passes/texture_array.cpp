/*
 * Creates, shares and releases the texture and surface pairs that passes read and render into.
 * Creation fills a description, makes the texture, obtains a surface and records in two flags what
 * the entry must give back; texture_entry::release() acts on those flags. Copies between arrays
 * borrow the pointers without the flags, so the entry that made a resource must outlive its
 * borrowers. The position of an entry in its array is also the texture stage it is bound to.
 */
#include "render/postprocess/passes/texture_array.h"

#include <cstring>

#include "crt/crt.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_state_cache.h"

// ---- entries ----------------------------------------------------------------

texture_entry::texture_entry()
    : desc{}, surface(nullptr), restore_index(0), restore_surface(nullptr), owns_surface(0), owns_texture(0) {}

texture_entry::~texture_entry() { release(); }

// The copy takes no reference, and release() has left both flags at 0, so this entry will never
// release what it borrows. The other entry must not be this one: it would be emptied before it was
// read.
void texture_entry::assign(const texture_entry& other) {
  release();
  desc = other.desc;
  surface = other.surface;
}

// Surface and texture are released separately because a level-0 surface from GetSurfaceLevel
// carries its own reference. Borrowed pointers are just dropped, and with the flags cleared a
// second call does nothing.
void texture_entry::release() {
  if (owns_surface && surface != nullptr) surface->Release();
  if (owns_texture) texture_desc_release(&desc);
  desc = {};
  surface = nullptr;
  restore_index = 0;
  restore_surface = nullptr;
  owns_surface = 0;
  owns_texture = 0;
}

// Looks at no ownership flag, so the caller must hold the reference being given up.
void texture_desc_release(texture_desc* desc) {
  if (desc->texture != nullptr) desc->texture->Release();
  desc->texture = nullptr;
}

// ---- arrays -----------------------------------------------------------------

TextureArray::TextureArray() : count(0) {}

TextureArray::~TextureArray() = default;

bool TextureArray::add(const texture_desc& desc) {
  if (count >= capacity) return false;
  texture_entry& entry = entries[count++];
  // A slot past count may still hold something, since copy_from can lower count without releasing
  // the entries beyond it.
  entry.release();
  entry.desc = desc;
  return true;
}

bool TextureArray::add_with_surface(const texture_entry& other) {
  if (count >= capacity) return false;
  entries[count++].assign(other);
  return true;
}

void TextureArray::copy_from(const TextureArray& other) {
  // Assigning entries to themselves would release and empty them.
  if (&other == this) return;
  count = other.count < capacity ? other.count : capacity;
  for (uint32_t i = 0; i < count; ++i) entries[i].assign(other.entries[i]);
}

void TextureArray::clear() {
  for (uint32_t i = 0; i < count; ++i) entries[i].release();
  count = 0;
}

void TextureArray::bind_textures() const {
  for (uint32_t i = 0; i < count; ++i) nglSetD3DTexture(i, entries[i].desc.texture);
}

// Goes by the present count, so unbind before the array is emptied or shrunk, or the later stages
// keep their textures.
void TextureArray::unbind_textures() const {
  for (uint32_t i = 0; i < count; ++i) nglClearTextureStage(i);
}

MipmapTextureArray::MipmapTextureArray() : width(0), height(0) {}

MipmapTextureArray::~MipmapTextureArray() { clear(); }

namespace {

// This is also the length of a full mip chain: 8 has 4 bits, for the levels 8, 4, 2 and 1.
uint32_t bit_length(uint32_t value) {
  uint32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

uint32_t round_up_to_power_of_two(uint32_t value) {
  if (value == 0 || (value & (value - 1)) == 0) return value;
  const uint32_t bits = bit_length(value);
  // A value that is no power of two lies below 1 << bits: 300 has 9 bits and becomes 512. Above
  // 0x80000000 the shift would be by 32, which is undefined, so the result stays at the top bit.
  return bits >= 32 ? 0x80000000u : 1u << bits;
}

}  // namespace

// The memory pointer is tested for null and not used otherwise. A 300 x 100 request with levels 0
// becomes 512 x 128 and gets 10 entries, the last 1 x 1.
uint32_t MipmapTextureArray::create(void* memory, uint32_t w, uint32_t h, uint32_t levels, uint32_t surface_format,
                                    uint32_t texture_format, uint32_t flags) {
  clear();
  w = round_up_to_power_of_two(w);
  h = round_up_to_power_of_two(h);
  if (levels == 0) levels = bit_length(w > h ? w : h);
  if (levels > capacity) levels = capacity;
  width = w;
  height = h;
  uint32_t made = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    if (count >= capacity) break;
    texture_entry& entry = entries[count];
    const uint32_t done = texture_entry_create_optional(memory != nullptr, &entry, w, h, 1, surface_format,
                                                        texture_format, flags);
    if (done == 0) return 0;
    // Counted after success, so a level that failed is not part of the array.
    ++count;
    made += done;
    w = w > 1 ? w >> 1 : 1;
    h = h > 1 ? h >> 1 : 1;
  }
  return made;
}

void BackbufferTextureArray::wrap(nglTexture* frame_buffer) {
  clear();
  if (frame_buffer == nullptr) return;
  texture_entry& entry = entries[count++];
  // Texture and surface are both borrowed from the frame buffer, which must outlive this entry's
  // use.
  entry.desc = *nglTextureDesc(frame_buffer);
  entry.surface = frame_buffer->surface;
  entry.owns_surface = 0;
}

// ---- creation -----------------------------------------------------------------

bool texture_entry_create(texture_entry* entry, uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t surface_format, uint32_t texture_format, uint32_t flags) {
  entry->release();
  texture_desc_init(&entry->desc, width, height, texture_format, levels, flags);
  // A pass renders into the surface and a later pass samples the texture:
  // with the surface in the texture's own format the two are one, the
  // texture being a render target whose level 0 is the surface.
  const uint32_t target_format = surface_format != 0 ? surface_format : texture_format;
  const bool tied = target_format == texture_format && !is_depth_format(texture_format);
  // D3D9 accepts render-target textures in the default pool only, so the two flags go together.
  if (tied) entry->desc.usage |= texture_usage_render_target | texture_usage_default_pool;
  if (!texture_create(&entry->desc)) {
    entry->desc.texture = nullptr;
    return false;
  }
  // Set before the surface is obtained, so the texture is released later even if no surface comes
  // of it.
  entry->owns_texture = 1;
  if (tied) {
    static_cast<IDirect3DTexture9*>(entry->desc.texture)->GetSurfaceLevel(0, &entry->surface);
  } else {
    texture_desc surface_desc = entry->desc;
    surface_desc.format = target_format;
    surface_create(&surface_desc, &entry->surface);
  }
  // The result speaks for the texture alone; without a surface, the pointer is null and nothing is
  // owned.
  entry->owns_surface = entry->surface != nullptr ? 1 : 0;
  return true;
}

uint32_t texture_entry_create_optional(uint32_t create, texture_entry* entry, uint32_t width, uint32_t height,
                                       uint32_t levels, uint32_t surface_format, uint32_t texture_format,
                                       uint32_t flags) {
  // Counts as done, so a mip chain can be laid out with sizes and no resources.
  if (create == 0) {
    entry->release();
    texture_desc_init(&entry->desc, width, height, texture_format, levels, flags);
    return 1;
  }
  return texture_entry_create(entry, width, height, levels, surface_format, texture_format, flags) ? 1 : 0;
}

void clear_render_target(texture_entry* entry, uint32_t colour) {
  if (nglDevice == nullptr || entry == nullptr || entry->surface == nullptr) return;
  IDirect3DSurface9* kept = nglGetRenderTarget(0);
  nglSetRenderTarget(0, entry->surface, false);
  // With the target flag alone, depth and stencil keep their contents and the depth value passed
  // is ignored.
  nglDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.0f, 0);
  if (kept != nullptr) nglSetRenderTarget(0, kept, true);
}

bool create_noise_texture(texture_desc* desc) {
  constexpr uint32_t size = 256;
  texture_desc_init(desc, size, size, D3DFMT_A8R8G8B8, 1, 0);
  if (!texture_create(desc)) return false;
  auto* texture = static_cast<IDirect3DTexture9*>(desc->texture);
  D3DLOCKED_RECT locked{};
  if (texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return true;  // made, left unfilled
  auto* rows = static_cast<uint8_t*>(locked.pBits);
  for (uint32_t y = 0; y < size; ++y) {
    // Steps by the pitch, as a locked row may be longer than its 1024 bytes of texels.
    uint8_t* row = rows + y * static_cast<uint32_t>(locked.Pitch);
    // Scales 0..32767 to 0..255, rounding down: 16384 gives 127, and 255 needs the full 32767. The
    // fill draws 262144 numbers, which moves the shared rand() sequence on for later callers.
    for (uint32_t x = 0; x < size * 4; ++x) row[x] = static_cast<uint8_t>(rand() * 255 / 32767);
  }
  texture->UnlockRect(0);
  return true;
}
