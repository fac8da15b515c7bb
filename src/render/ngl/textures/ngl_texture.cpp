/*
 * Creates, locks, measures, binds and destroys Direct3D 9 textures and the surfaces that go with
 * them. Creation flags become usage bits, the usage bits choose the memory pool, and the filled
 * description goes to the device, which writes its object back through it. Binding records the
 * current frame number in the texture, and destruction reads that number to decide whether the
 * device must first let go of its bindings. A separate locked table holds one stamp per texture
 * address and is cleared of an address when its texture is destroyed.
 */
#include "render/ngl/textures/ngl_texture.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/shaders/kinds/render_body_functions.h"

// Decides in surface_create between a depth-stencil surface and a render target, so a depth format
// absent from here would be requested as a colour target.
bool is_depth_format(uint32_t format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
      return true;
    default:
      return format == static_cast<uint32_t>(D3DFMT_DF24) || format == static_cast<uint32_t>(D3DFMT_DF16) ||
             format == static_cast<uint32_t>(D3DFMT_INTZ) || format == static_cast<uint32_t>(D3DFMT_RAWZ);
  }
}

// Leftover vertices are dropped: 7 vertices make 2 listed triangles, but 5 in a strip or fan. The
// guards for strips and fans keep the unsigned subtraction from wrapping on 0 or 1 vertices. An
// unknown type counts as 0.
uint32_t primitive_count(uint32_t type, uint32_t vertices) {
  switch (type) {
    case D3DPT_POINTLIST:
      return vertices;
    case D3DPT_LINELIST:
      return vertices / 2;
    case D3DPT_LINESTRIP:
      return vertices > 0 ? vertices - 1 : 0;
    case D3DPT_TRIANGLELIST:
      return vertices / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return vertices > 1 ? vertices - 2 : 0;
    default:
      return 0;
  }
}

// When both pool flags are given, system memory wins. The render-target bit is kept beside either
// pool bit, and the depth-stencil bit is added on its own at the end.
uint32_t texture_usage_from_flags(uint32_t flags) {
  const bool target = (flags & texture_create_render_target) != 0;
  uint32_t usage = 0;
  if (flags & texture_create_system_memory)
    usage = texture_usage_system_memory | (target ? uint32_t(texture_usage_render_target) : 0u);
  else if (flags & texture_create_default_pool)
    usage = texture_usage_default_pool | (target ? uint32_t(texture_usage_render_target) : 0u);
  else if (target)
    usage = texture_usage_render_target;
  if (flags & texture_create_depth_stencil) usage |= texture_usage_depth_stencil;
  return usage;
}

// Describes a plain 2-D texture. Cube and volume callers must set depth and kind after this call,
// since it overwrites both. The old texture pointer is dropped without a release, so the
// description must not own one.
void texture_desc_init(texture_desc* desc, uint32_t width, uint32_t height, uint32_t format, uint32_t levels,
                       uint32_t creation_flags) {
  desc->texture = nullptr;
  desc->width = width;
  desc->height = height;
  desc->depth = 1;
  desc->levels = levels;
  desc->format = format;
  desc->usage = texture_usage_from_flags(creation_flags);
  desc->kind = D3DRTYPE_TEXTURE;
}

namespace {

// Direct3D 9 accepts render targets and depth-stencil textures just in the default pool, so those
// bits are tested first: system memory together with render target still gives the default pool.
// With none of the bits set, the runtime-managed pool is used.
D3DPOOL pool_of(uint32_t usage) {
  if (usage & (texture_usage_render_target | texture_usage_depth_stencil | texture_usage_default_pool))
    return D3DPOOL_DEFAULT;
  if (usage & texture_usage_system_memory) return D3DPOOL_SYSTEMMEM;
  return D3DPOOL_MANAGED;
}

}  // namespace

// Locks one whole level for reading and writing and returns its first byte; the caller has to
// unlock the same level afterwards. The face counts for cube textures alone. Null means that
// nothing was locked, and pitch then keeps its old value.
void* texture_lock_level(const texture_desc* desc, uint32_t face, uint32_t level, int32_t* pitch) {
  if (desc == nullptr || desc->texture == nullptr) {
    debug_printf("texture_lock_level: no texture to lock\n");
    return nullptr;
  }
  switch (desc->kind) {
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: {
      D3DLOCKED_RECT locked{};
      const HRESULT result =
          desc->kind == D3DRTYPE_TEXTURE
              ? static_cast<IDirect3DTexture9*>(desc->texture)->LockRect(level, &locked, nullptr, 0)
              : static_cast<IDirect3DCubeTexture9*>(desc->texture)
                    ->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, 0);
      if (result != D3D_OK) return nullptr;
      if (pitch != nullptr) *pitch = locked.Pitch;
      return locked.pBits;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
      D3DLOCKED_BOX locked{};
      if (static_cast<IDirect3DVolumeTexture9*>(desc->texture)->LockBox(level, &locked, nullptr, 0) != D3D_OK)
        return nullptr;
      return locked.pBits;
    }
    default:
      debug_printf("texture_lock_level: a texture of kind %u has no levels to lock\n", desc->kind);
      return nullptr;
  }
}

bool texture_create(texture_desc* desc) {
  // Cleared before the device check, so each failure path leaves a null pointer and not a stale
  // one.
  desc->texture = nullptr;
  if (nglDevice == nullptr) return false;
  const D3DPOOL pool = pool_of(desc->usage);
  // The two pool bits are private markers already used up by pool_of; the device must not see
  // them. What remains is passed on as Direct3D usage.
  const DWORD usage = desc->usage & ~(texture_usage_default_pool | texture_usage_system_memory);
  const D3DFORMAT format = static_cast<D3DFORMAT>(desc->format);
  // Starting from a failure code makes an unknown kind, which calls nothing, end as a failed
  // creation.
  HRESULT result = D3DERR_INVALIDCALL;
  switch (desc->kind) {
    case D3DRTYPE_TEXTURE: {
      IDirect3DTexture9* made = nullptr;
      result = nglDevice->CreateTexture(desc->width, desc->height, desc->levels, usage, format, pool, &made, nullptr);
      desc->texture = made;
      break;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
      IDirect3DVolumeTexture9* made = nullptr;
      result = nglDevice->CreateVolumeTexture(desc->width, desc->height, desc->depth, desc->levels, usage, format,
                                              pool, &made, nullptr);
      desc->texture = made;
      break;
    }
    case D3DRTYPE_CUBETEXTURE: {
      IDirect3DCubeTexture9* made = nullptr;
      // Cube faces are square, so width serves as the edge and the height is ignored.
      result = nglDevice->CreateCubeTexture(desc->width, desc->levels, usage, format, pool, &made, nullptr);
      desc->texture = made;
      break;
    }
    default:
      break;
  }
  if (result != D3D_OK) desc->texture = nullptr;
  return desc->texture != nullptr;
}

// Makes a surface with no texture around it, single-sampled and not lockable. Direct3D 9 has
// separate calls for depth and colour surfaces, hence the test of the format. On success the
// caller owns the reference in out.
bool surface_create(const texture_desc* desc, IDirect3DSurface9** out) {
  *out = nullptr;
  if (nglDevice == nullptr) return false;
  const D3DFORMAT format = static_cast<D3DFORMAT>(desc->format);
  HRESULT result = is_depth_format(desc->format)
                       ? nglDevice->CreateDepthStencilSurface(desc->width, desc->height, format, D3DMULTISAMPLE_NONE,
                                                              0, FALSE, out, nullptr)
                       : nglDevice->CreateRenderTarget(desc->width, desc->height, format, D3DMULTISAMPLE_NONE, 0,
                                                       FALSE, out, nullptr);
  if (result != D3D_OK) *out = nullptr;
  return *out != nullptr;
}

namespace {

// Level 0 of a 2-D or cube texture as a counted surface reference.
IDirect3DSurface9* level_zero_surface(const nglTexture* texture) {
  // Stays null for a volume texture and when the device call fails, so callers can store the
  // result without a check.
  IDirect3DSurface9* surface = nullptr;
  if (texture->d3d_texture == nullptr) return nullptr;
  if (texture->kind == D3DRTYPE_TEXTURE)
    static_cast<IDirect3DTexture9*>(texture->d3d_texture)->GetSurfaceLevel(0, &surface);
  else if (texture->kind == D3DRTYPE_CUBETEXTURE)
    static_cast<IDirect3DCubeTexture9*>(texture->d3d_texture)
        ->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &surface);
  return surface;
}

const named_hash& created_name() {
  static const named_hash name("created");
  return name;
}

}  // namespace

// Null comes back when the record itself cannot be allocated. If the device refuses the texture or
// surface, the record is still returned with those pointers null, so callers that need the device
// object must check for it. Release the result through nglDestroyTexture.
nglTexture* nglCreateTexture(uint32_t flags, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t levels) {
  void* block = aligned_alloc(sizeof(nglTexture), 8, 0);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(nglTexture));
  // Constructed in place in aligned memory, which is why destruction calls the destructor by hand
  // and then aligned_free.
  auto* texture = new (block) nglTexture{};
  texture->name = created_name();
  texture->flags = flags;
  // -1 stands for a texture that has not been bound yet; see nglTextureUnusedSincePreviousFrame.
  texture->last_frame = -1;

  uint32_t creation = 0;
  if (flags & ngl_texture_system_memory) creation |= texture_create_system_memory;
  if (flags & ngl_texture_default_pool) creation |= texture_create_default_pool;
  if (flags & (ngl_texture_render_target | ngl_texture_surface_only)) creation |= texture_create_render_target;
  // The description is a view of the record's own fields: what texture_create writes through it is
  // read below as the record's d3d_texture.
  texture_desc* desc = nglTextureDesc(texture);

  if ((flags & ngl_texture_surface_only) && (flags & ngl_texture_depth_stencil)) {
    // A depth-stencil texture whose level 0 is the surface the scenes bind.
    texture_desc_init(desc, width, height, format, 1,
                      (creation & ~texture_create_render_target) | texture_create_depth_stencil);
    texture_create(desc);
    texture->surface = level_zero_surface(texture);
    texture->flags |= ngl_texture_created;
    return texture;
  }
  if (flags & ngl_texture_surface_only) {
    texture_desc_init(desc, width, height, format, 1, creation);
    // Here the record holds a surface and no texture, so d3d_texture stays null.
    surface_create(desc, &texture->surface);
    // Made at run time like the others, so that its destruction frees it
    // (the companion depth surfaces are of this kind).
    texture->flags |= ngl_texture_created;
  } else {
    if (flags & ngl_texture_cube) {
      // Width is passed for both sides. Depth, here the 6 faces, and kind follow the init call
      // because it resets them to 1 and 2-D.
      texture_desc_init(desc, width, width, format, levels, creation);
      desc->depth = 6;
      desc->kind = D3DRTYPE_CUBETEXTURE;
    } else if (flags & ngl_texture_volume) {
      texture_desc_init(desc, width, height, format, levels, creation);
      desc->depth = depth;
      desc->kind = D3DRTYPE_VOLUMETEXTURE;
    } else {
      texture_desc_init(desc, width, height, format, levels, creation);
    }
    texture_create(desc);
    texture->flags |= ngl_texture_created;
    // The record now holds two references, one to the texture and one to its level 0 (the positive
    // X face for a cube), and destruction releases both.
    if (flags & ngl_texture_render_target) texture->surface = level_zero_surface(texture);
  }
  if (flags & ngl_texture_with_depth) {
    // The companion inherits these bits alone and gets its own kind added. It has the same width
    // and height but a single level, and it belongs to this texture, which destroys it.
    const uint32_t carried = flags & (0x10 | ngl_texture_screen_target);
    texture->depth_texture =
        (flags & ngl_texture_readable_depth)
            ? nglCreateTexture(carried | ngl_texture_surface_only | ngl_texture_depth_stencil,
                               ngl_readable_depth_format(), width, height, 1, 1)
            : nglCreateTexture(carried | ngl_texture_surface_only, D3DFMT_D24S8, width, height, 1, 1);
  }
  texture->last_frame = -1;
  return texture;
}

bool nglTextureUnusedSincePreviousFrame(const nglTexture* texture) {
  // With the counter at 10, a last use in frame 8 gives 9 < 10 and counts as unused; a use in
  // frame 9 or 10 does not. The 64-bit casts keep -1 from turning into a huge unsigned number.
  return static_cast<int64_t>(texture->last_frame) + 1 < static_cast<int64_t>(ngl_present_counter());
}

namespace {

// Kept outside the texture record and keyed by its address. The lock covers each lookup and change
// of the map, not the textures themselves.
struct texture_stamps {
  std::mutex lock;
  std::map<const nglTexture*, uint32_t> stamps;
};

texture_stamps& stamp_store() {
  // Made on first use and not deleted, so a texture destroyed while the program exits still finds
  // the table.
  static texture_stamps* s = new texture_stamps;
  return *s;
}

// Erasing an address without a stamp does nothing, so the caller need not know whether one was
// set.
void forget_texture_stamp(const nglTexture* texture) {
  texture_stamps& s = stamp_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stamps.erase(texture);
}

}  // namespace

// False means the texture has no stamp, and the output is left alone. A null output just asks
// whether there is one.
bool nglGetTextureStamp(const nglTexture* texture, uint32_t* stamp) {
  texture_stamps& s = stamp_store();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto it = s.stamps.find(texture);
  if (it == s.stamps.end()) return false;
  if (stamp != nullptr) *stamp = it->second;
  return true;
}

void nglSetTextureStamp(const nglTexture* texture, uint32_t stamp) {
  if (texture == nullptr) return;
  texture_stamps& s = stamp_store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stamps[texture] = stamp;
}

// Releases what the record owns and accepts null. A record made by nglCreateTexture is freed too
// and must not be touched afterwards; one from elsewhere keeps its memory, with its released parts
// cleared.
void nglDestroyTexture(nglTexture* texture) {
  if (texture == nullptr) return;
  // A texture made later at this address has taken no picture.
  forget_texture_stamp(texture);
  // The device may still draw from a texture bound in this or the last frame.
  if (!nglTextureUnusedSincePreviousFrame(texture) && nglDevice != nullptr) nglUnbindDeviceState();
  if (texture->depth_texture != nullptr) {
    // The companion is a full texture record, so it goes through the same steps, including its own
    // check for recent use.
    nglDestroyTexture(texture->depth_texture);
    texture->depth_texture = nullptr;
  }
  // Only a loaded animated texture has a frame array, made by its load.
  if (texture->frames != nullptr) heap_free(texture->frames);
  texture->frames = nullptr;
  texture->frame_count = 0;
  // The surface goes before the texture: a level's surface keeps its texture alive, so the
  // texture's count could not reach 0 while this reference was held.
  if (texture->surface != nullptr) {
    texture->surface->Release();
    texture->surface = nullptr;
  }
  if (texture->d3d_texture != nullptr && texture->d3d_texture->Release() == 0) texture->d3d_texture = nullptr;
  if (texture->flags & ngl_texture_created) {
    texture->~nglTexture();
    aligned_free(texture);
  }
}

namespace {

// The first character lands in the lowest byte, so D, X, T, 1 gives 0x31545844. The casts through
// uint8_t stop a negative char from spreading its sign bits over the others.
constexpr uint32_t four_cc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t round_up4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

// Computes the bytes of one level in 64 bits, so large sizes do not wrap. Uncompressed formats are
// rounded as a whole and not row by row: 3 × 3 texels of 2 bytes make 18, rounded to 20. An
// unknown format gives 0.
uint64_t ngl_surface_bytes(uint32_t format, uint32_t width, uint32_t height) {
  const uint64_t n = static_cast<uint64_t>(width) * height;
  switch (format) {
    case four_cc('D', 'X', 'T', '1'):
    case four_cc('D', 'X', 'T', '2'):
    case four_cc('D', 'X', 'T', '3'):
    case four_cc('D', 'X', 'T', '4'):
    case four_cc('D', 'X', 'T', '5'): {
      // Blocks of 4 x 4 texels, at least one block along each axis.
      const uint64_t across = width < 4 ? 1 : (static_cast<uint64_t>(width) + 3) / 4;
      const uint64_t down = height < 4 ? 1 : (static_cast<uint64_t>(height) + 3) / 4;
      // A 5 × 5 surface needs 2 × 2 blocks: 32 bytes at 8 per block, 64 at 16.
      return across * down * (format == four_cc('D', 'X', 'T', '1') ? 8 : 16);
    }
    case 20:
      // Three bytes per texel, rounded up to a multiple of 4 in one step: for 5 texels, 18 with
      // the low two bits cleared is 16, the round-up of 15.
      return ((n + 1) * 3) & ~uint64_t{3};
    case 21: case 22: case 31: case 32: case 33: case 34: case 35: case 62: case 63: case 64:
    case 67: case 71: case 75: case 77: case 79: case 82: case 83: case 112: case 114:
      return 4 * n;
    case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: case 60: case 61:
    case 70: case 73: case 80: case 81: case 111: case 117:
    case four_cc('R', 'G', 'B', 'G'):
    case four_cc('G', 'R', 'G', 'B'):
      return round_up4(2 * n);
    case 27: case 28: case 41: case 50: case 52:
      return round_up4(n);
    case 36: case 110: case 113: case 115:
      return 8 * n;
    case 116:
      return 16 * n;
    default:
      return 0;
  }
}

uint32_t nglSurfaceByteSize(uint32_t format, uint32_t width, uint32_t height) {
  const uint64_t bytes = ngl_surface_bytes(format, width, height);
  // Holds at the largest 32-bit value: 32768 × 32768 texels of 4 bytes make 2^32, which a plain
  // cast would turn into 0.
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// Stands in for an animated texture that has no usable frame. While it is null, nglBindTexture
// answers false in that case.
nglTexture* ngl_default_texture = nullptr;
// One counter drives all animated textures; each takes it modulo its own frame count, so it may
// grow past any of them.
uint32_t ngl_texture_animation_frame = 0;

namespace {

constexpr uint32_t sampler_address_w = 3;
constexpr uint32_t address_wrap = 1, address_clamp = 3;
constexpr uint32_t filter_point = 1;

}  // namespace

void nglSetSamplerAddressUVW(uint32_t stage, uint32_t address_u, uint32_t address_v, uint32_t address_w) {
  nglSetSamplerStateCached(stage, ngl_cached_state::address_u, address_u);
  nglSetSamplerStateCached(stage, ngl_cached_state::address_v, address_v);
  nglSetSamplerStateCached(stage, sampler_address_w, address_w);
}

// A null description still sets the sampler states and clears the stage's texture.
void nglBindVolumeTexture(uint32_t stage, texture_desc* desc, uint32_t address_u, uint32_t address_v,
                          uint32_t address_w, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter,
                          uint32_t anisotropy) {
  nglSetD3DTexture(stage, desc != nullptr ? desc->texture : nullptr);
  nglSetSamplerAddressUVW(stage, address_u, address_v, address_w);
  nglSetSamplerFilter(stage, min_filter, mag_filter, mip_filter, anisotropy);
}

// Resolves an animated texture to its current frame, marks the result as used, and sets texture
// and sampler states together. False means there was nothing to bind, and the stage keeps what it
// had.
bool nglBindTexture(uint32_t stage, nglTexture* texture, uint32_t map_flags, uint32_t anisotropy) {
  if (texture != nullptr && (texture->flags & ngl_texture_animated)) {
    // A loaded animated texture with no frames has nothing to show; nor has
    // a frame that is no loaded texture (never loaded, damaged, or gone with
    // its package).
    if (texture->frame_count == 0 || texture->frames == nullptr) {
      texture = ngl_default_texture;
    } else {
      // With 3 frames and the counter at 7, entry 1 is shown. The zero count was ruled out above,
      // so the remainder is defined.
      nglTexture* frame = texture->frames[ngl_texture_animation_frame % texture->frame_count];
      texture = ngl_record_claimed(frame) ? frame : ngl_default_texture;
    }
  }
  if (texture == nullptr) return false;
  // From here on texture is the frame being shown, so the use is recorded on that frame and its
  // package, not on the animated record that was passed in.
  texture->last_frame = static_cast<int32_t>(ngl_present_counter());
  if (texture->pack != nullptr) nglStampPackage(texture->pack);

  uint32_t min_mag = filter_point, mip = filter_point;
  // The low two bits choose the filter: 0 point throughout, 1 linear within a level, 2 linear
  // between levels as well, 3 anisotropic with linear between levels. Flags of 0x12 thus give
  // trilinear filtering, clamped in u and wrapped in v.
  switch (map_flags & 3) {
    case 1:
      min_mag = ngl_cached_state::filter_linear;
      break;
    case 2:
      min_mag = mip = ngl_cached_state::filter_linear;
      break;
    case 3:
      min_mag = ngl_cached_state::filter_anisotropic;
      mip = ngl_cached_state::filter_linear;
      break;
    default:
      break;
  }
  const uint32_t u = (map_flags & 0x10) ? address_clamp : address_wrap;
  const uint32_t v = (map_flags & 0x20) ? address_clamp : address_wrap;
  // Volume textures take their own path because they need a third address mode; bit 0x40 is not
  // looked at for the other kinds.
  if (texture->kind == D3DRTYPE_VOLUMETEXTURE) {
    const uint32_t w = (map_flags & 0x40) ? address_clamp : address_wrap;
    nglBindVolumeTexture(stage, nglTextureDesc(texture), u, v, w, min_mag, min_mag, mip, anisotropy);
    return true;
  }
  set_texture_with_sampler_states(stage, &texture->d3d_texture, u, v, min_mag, min_mag, mip, anisotropy);
  return true;
}
