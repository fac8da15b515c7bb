// The device's resources: reference counting, textures with CPU levels,
// surfaces, buffers, declarations and shaders.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <map>
#include <mutex>
#include <new>

#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_objects.h"

namespace d3d9_impl {

// These counters and the objects behind them rise and fall together: constructors of counted
// objects raise them and destructors lower them. An object starts with one program reference and a
// hold on its device; Release gives up the hold at zero, and the object is deleted once the
// device's bindings are gone too. Textures and surfaces keep their pixels in level_memory, whose
// blocks come from a shared cache and whose first zeroing is put off. Lock calls check the range,
// write out a pending fill, then hand out a pointer into that memory.
std::atomic<long> live_objects{0};
// Indexed by the D3DPOOL value, so the pools 0 to 3 have a slot; code that counts checks the range
// first.
std::atomic<long> live_by_pool[4];

// The one table the size computations rest on. For compressed formats the last number is per 4 × 4
// block: DXT1 spends 8 bytes on 16 pixels, DXT5 spends 16. The switch runs on the plain number so
// that codes needing a cast can stand beside the enumerators.
format_info format_of(D3DFORMAT format) {
  switch (static_cast<uint32_t>(format)) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
      return {true, false, false, 4};
    case D3DFMT_R8G8B8:
      return {true, false, false, 3};
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
      return {true, false, false, 2};
    case D3DFMT_A8:
    case D3DFMT_L8:
      return {true, false, false, 1};
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      return {true, false, false, 8};
    case D3DFMT_A32B32G32R32F:
      return {true, false, false, 16};
    case D3DFMT_DXT1:
      return {true, true, false, 8};
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return {true, true, false, 16};
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case static_cast<uint32_t>(D3DFMT_DF16):
      return {true, false, true, 2};
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case static_cast<uint32_t>(D3DFMT_INTZ):
    case static_cast<uint32_t>(D3DFMT_RAWZ):
    case static_cast<uint32_t>(D3DFMT_DF24):
      return {true, false, true, 4};
    case D3DFMT_INDEX16:
      return {true, false, false, 2};
    case D3DFMT_INDEX32:
      return {true, false, false, 4};
    // An unknown format has 0 bytes, so row_bytes and resource_bytes also give 0 for it. A size of
    // 0 is no error by itself: check `known`.
    default:
      return {false, false, false, 0};
  }
}

// Rows are packed with no padding. Compressed widths round up to whole blocks: DXT1 at width 10 is
// (10 + 3) / 4 = 3 blocks, 24 bytes; A8R8G8B8 at width 10 is 40 bytes.
uint32_t row_bytes(D3DFORMAT format, uint32_t width) {
  format_info f = format_of(format);
  return f.compressed ? ((width + 3) / 4) * f.bytes : width * f.bytes;
}

// Counts rows of blocks for compressed formats, so a level 2 pixels high still has one row.
// Multiply it by row_bytes, never by the height in pixels.
uint32_t row_count(D3DFORMAT format, uint32_t height) {
  return format_of(format).compressed ? (height + 3) / 4 : height;
}

// The longest side decides the count, as the shorter ones stay at 1 while it goes on halving: 256
// × 64 gives 9 levels, 5 × 1 gives 3 (5, 2, 1). A side of 0 counts as already finished.
uint32_t full_chain(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t levels = 1;
  while (width > 1 || height > 1 || depth > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    depth = depth > 1 ? depth / 2 : 1;
    ++levels;
  }
  return levels;
}

// Must halve the sides just as the texture_core constructor does, or the figure no longer matches
// what is allocated. A8R8G8B8 at 4 × 4 with 3 levels is 64 + 16 + 4 = 84 bytes, and 504 with six
// faces.
uint64_t resource_bytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                        uint32_t faces) {
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels; ++l) {
    // Widened before multiplying, so that row size times rows times depth is worked out in 64
    // bits.
    total += static_cast<uint64_t>(row_bytes(format, width)) * row_count(format, height) * depth;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    depth = depth > 1 ? depth / 2 : 1;
  }
  return total * faces;
}

namespace {

// 256 MiB of idle blocks at most; blocks in use by textures are not counted here.
constexpr size_t level_cache_limit = 256u << 20;

// Idle blocks by exact size. `bytes` is the sum of the keys in `blocks`, and both change only
// under `lock`. A multimap because many blocks of one size may wait at once.
struct level_cache {
  std::mutex lock;
  std::multimap<size_t, void*> blocks;
  size_t bytes = 0;
};

// Never destroyed: textures held by statics may give their blocks back
// while the program exits.
level_cache& cache() {
  static level_cache* c = new level_cache;
  return *c;
}

}  // namespace

// The block's contents are undefined, whether it comes from malloc or still holds an earlier
// texture's pixels. make_level marks its levels fill_zeroes for that reason.
void* level_block_take(size_t bytes) {
  // level_block_give rounds 0 up in the same way, so an empty request is filed and found under the
  // same size.
  if (bytes == 0) bytes = 1;
  {
    level_cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.blocks.find(bytes);
    if (it != c.blocks.end()) {
      void* block = it->second;
      c.blocks.erase(it);
      c.bytes -= bytes;
      return block;
    }
  }
  void* block = std::malloc(bytes);
  // The vector that uses this through level_allocator expects an exception on failure, not a null
  // pointer.
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// `bytes` must be the size the block was taken with: it becomes the key under which the next
// level_block_take finds it, and a larger number would hand out a block that is too short.
void level_block_give(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes == 0) bytes = 1;
  level_cache& c = cache();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    // Nothing is evicted to make room. A block that would pass the limit is freed instead, after
    // the lock is let go.
    if (c.bytes + bytes <= level_cache_limit) {
      c.blocks.emplace(bytes, block);
      c.bytes += bytes;
      return;
    }
  }
  std::free(block);
}

level_memory make_level(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth) {
  level_memory m{};
  m.width = width;
  m.height = height;
  m.depth = depth;
  m.pitch = row_bytes(format, width);
  m.slice_pitch = m.pitch * row_count(format, height);
  // level_allocator's empty construct leaves these bytes unwritten, so the resize costs no
  // clearing.
  m.bytes.resize(static_cast<size_t>(m.slice_pitch) * depth);
  // Stands in for the zeroes until touch writes them. Without this mark a reader would see
  // whatever the block held before.
  m.fill_size = fill_zeroes;
  m.locked = false;
  return m;
}

// ---------------------------------------------------------------- counting

object_core::object_core(device_impl* device, D3DPOOL pool, bool counted, bool pooled)
    : device_(device), pool_(pool), counted_(counted), pooled_(pooled) {
  // Uncounted objects (levels of a texture, implicit surfaces) take no hold on the device here and
  // are not enrolled; the destructor returns early on the same flag, which keeps both sides even.
  if (!counted_) return;
  ++live_objects;
  if (pooled_ && pool_ >= 0 && pool_ < 4) ++live_by_pool[pool_];
  if (device_) {
    // Matches the program count starting at 1: the hold is given back when that count reaches 0.
    device_->hold();
    // The derived part of the object is not built yet at this point, so a virtual call through
    // this pointer would not reach the derived class.
    device_->enrol(this);
  }
}

object_core::~object_core() {
  if (!counted_) return;
  if (device_) device_->withdraw(this);
  // Only an object whose making failed half way still has the program's
  // count here: the hold on the device goes with it.
  if (device_ && external_.load() > 0) device_->drop();
  if (pooled_ && pool_ >= 0 && pool_ < 4) --live_by_pool[pool_];
  --live_objects;
}

// Only the step from 0 to 1 takes a hold on the device. It happens when the program gets back an
// object that only a binding kept alive, or first asks for an implicit surface.
ULONG object_core::add_ref() {
  ULONG n = ++external_;
  if (n == 1 && device_) device_->hold();
  return n;
}

// Gives back the device hold on the step from 1 to 0, whether or not the object dies: one that is
// still bound lives on without holding its device, which avoids a cycle between the two.
ULONG object_core::release() {
  if (external_.load() == 0) return 0;  // released once too often: ignored
  ULONG n = --external_;
  if (n == 0) {
    // Copied first, since destroy_if_unused may delete this object and its fields with it.
    device_impl* device = device_;
    destroy_if_unused();
    // Must come after the deletion: the destructor still calls withdraw on the device, and this
    // drop may be the last thing keeping the device alive.
    if (device) device->drop();
  }
  return n;
}

void object_core::bind() { ++internal_; }

// No device hold is dropped here, as holds go with the program's count. Callers must not touch the
// object afterwards, since the last unbind may have deleted it.
void object_core::unbind() {
  if (internal_.load() == 0) return;
  if (--internal_ == 0) destroy_if_unused();
}

void object_core::destroy_if_unused() {
  if (external_.load() == 0 && internal_.load() == 0) delete this;
}

// ---------------------------------------------------------------- textures

texture_core::texture_core(device_impl* device, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                           uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t faces)
    : object_core(device, pool, true, true),
      type_(type),
      format_(format),
      usage_(usage),
      levels_(levels),
      faces_(faces) {
  // Levels lie face by face, so the index is face × levels + level: with 3 levels, face 2 level 1
  // is entry 7. The vector does not grow after this constructor, so references to its entries hold
  // for the texture's life.
  memory_.reserve(static_cast<size_t>(faces) * levels);
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t w = width, h = height, d = depth;
    for (uint32_t l = 0; l < levels; ++l) {
      memory_.push_back(make_level(format, w, h, d));
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      d = d > 1 ? d / 2 : 1;
    }
  }
  surfaces_.assign(memory_.size(), nullptr);
}

// The texture owns its level surfaces outright, whatever the program did with them. They are
// uncounted, so deleting them changes no live count and no device hold.
texture_core::~texture_core() {
  for (surface_impl* s : surfaces_) delete s;
}

// The same level gives the same surface object each time, and no reference is added here. The
// caller that passes it on to the program must do that, as surface_out does.
surface_impl* texture_core::surface(uint32_t f, uint32_t level) {
  if (f >= faces_ || level >= levels_) return nullptr;
  surface_impl*& s = surfaces_[f * levels_ + level];
  if (!s) s = new surface_impl(this, f, level);
  return s;
}

// Does not check `level`; callers compare it with levels() first.
D3DSURFACE_DESC texture_core::level_desc(uint32_t level) const {
  const level_memory& m = memory_[level];
  D3DSURFACE_DESC d{};
  d.Format = format_;
  d.Type = D3DRTYPE_SURFACE;
  d.Usage = usage_;
  d.Pool = pool_;
  d.MultiSampleType = D3DMULTISAMPLE_NONE;
  d.Width = m.width;
  d.Height = m.height;
  return d;
}

bool texture_core::lockable() const {
  // Default-pool textures live in video memory: only dynamic ones map.
  return pool_ != D3DPOOL_DEFAULT || (usage_ & D3DUSAGE_DYNAMIC) != 0;
}

// Locks a whole level at a time: a second lock fails until unlock, even for a rectangle elsewhere.
// The rectangle only moves the returned pointer, and `flags` are logged but change nothing.
HRESULT texture_core::lock(uint32_t f, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (device_ && device_->note(call::LockRect)) {
    device_->log(call::LockRect, "%p, %u, %u, 0x%x", face(), f, level, flags);
  }
  if (!locked || f >= faces_ || level >= levels_ || !lockable()) return D3DERR_INVALIDCALL;
  level_memory& m = memory_[f * levels_ + level];
  if (m.locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    // With left not negative and right beyond it, right cannot be negative either, so the casts to
    // unsigned below keep their value; the same goes for top and bottom.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > m.width || static_cast<uint32_t>(rect->bottom) > m.height)
      return D3DERR_INVALIDCALL;
    uint32_t x = static_cast<uint32_t>(rect->left), y = static_cast<uint32_t>(rect->top);
    format_info info = format_of(format_);
    // Compressed offsets count in blocks. For DXT5 at width 16 the pitch is 64, so left 8, top 4
    // gives 1 × 64 + 2 × 16 = 96.
    offset = info.compressed ? static_cast<size_t>(y / 4) * m.pitch + (x / 4) * info.bytes
                             : static_cast<size_t>(y) * m.pitch + x * info.bytes;
  }
  m.locked = true;
  locked->Pitch = static_cast<INT>(m.pitch);
  // Writes a pending fill before the program gets the pointer. Later it would overwrite what the
  // program stored; left out, the program would read stale bytes.
  touch(m);
  locked->pBits = m.bytes.data() + offset;
  return D3D_OK;
}

HRESULT texture_core::unlock(uint32_t f, uint32_t level) {
  if (device_ && device_->note(call::UnlockRect)) {
    device_->log(call::UnlockRect, "%p, %u, %u", face(), f, level);
  }
  if (f >= faces_ || level >= levels_) return D3DERR_INVALIDCALL;
  level_memory& m = memory_[f * levels_ + level];
  if (!m.locked) return D3DERR_INVALIDCALL;
  m.locked = false;
  return D3D_OK;
}

// GetType picks the class to cast to, and the cast goes down through that kind's own interface.
// The detour is needed because the interface and texture_core are separate bases, and a cast to
// the class adjusts the pointer between them.
texture_core* texture_of(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
      return static_cast<texture_impl*>(static_cast<IDirect3DTexture9*>(texture));
    case D3DRTYPE_CUBETEXTURE:
      return static_cast<cube_texture_impl*>(static_cast<IDirect3DCubeTexture9*>(texture));
    case D3DRTYPE_VOLUMETEXTURE:
      return static_cast<volume_texture_impl*>(static_cast<IDirect3DVolumeTexture9*>(texture));
    default:
      return nullptr;
  }
}

namespace {

// Gives the caller a reference to the device that it must release. On an object without a device
// `out` is set to null and the call fails.
HRESULT device_of(device_impl* device, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = device;
  if (!device) return D3DERR_INVALIDCALL;
  device->AddRef();
  return D3D_OK;
}

// The AddRef on a texture's level counts on the texture, so a program that keeps only the surface
// keeps the whole texture alive.
HRESULT surface_out(surface_impl* surface, IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = surface;
  if (!surface) return D3DERR_INVALIDCALL;
  surface->AddRef();
  return D3D_OK;
}

}  // namespace

HRESULT texture_impl::GetDevice(IDirect3DDevice9** out) { return device_of(device_, out); }

HRESULT texture_impl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= levels()) return D3DERR_INVALIDCALL;
  *desc = level_desc(level);
  return D3D_OK;
}

HRESULT texture_impl::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
  if (device_ && device_->note(call::GetSurfaceLevel)) {
    device_->log(call::GetSurfaceLevel, "%p, %u", face(), level);
  }
  if (out) *out = nullptr;
  return surface_out(surface(0, level), out);
}

HRESULT texture_impl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return lock(0, level, locked, rect, flags);
}

HRESULT texture_impl::UnlockRect(UINT level) { return unlock(0, level); }

// Accepts any rectangle, null included, and keeps nothing of it beyond the call's note and log.
HRESULT texture_impl::AddDirtyRect(const RECT* rect) {
  if (device_ && device_->note(call::AddDirtyRect)) {
    device_->log(call::AddDirtyRect, "%p, %s", face(), rect ? "rect" : "null");
  }
  return D3D_OK;
}

HRESULT cube_texture_impl::GetDevice(IDirect3DDevice9** out) { return device_of(device_, out); }

HRESULT cube_texture_impl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= levels()) return D3DERR_INVALIDCALL;
  *desc = level_desc(level);
  return D3D_OK;
}

HRESULT cube_texture_impl::GetCubeMapSurface(D3DCUBEMAP_FACES face_index, UINT level, IDirect3DSurface9** out) {
  if (device_ && device_->note(call::GetCubeMapSurface)) {
    device_->log(call::GetCubeMapSurface, "%p, %d, %u", face(), static_cast<int>(face_index),
                 level);
  }
  if (out) *out = nullptr;
  // A negative face turns into a very large unsigned number, so the single upper check in
  // surface() refuses it as well.
  return surface_out(surface(static_cast<uint32_t>(face_index), level), out);
}

HRESULT cube_texture_impl::LockRect(D3DCUBEMAP_FACES face_index, UINT level, D3DLOCKED_RECT* locked,
                                    const RECT* rect, DWORD flags) {
  return lock(static_cast<uint32_t>(face_index), level, locked, rect, flags);
}

HRESULT cube_texture_impl::UnlockRect(D3DCUBEMAP_FACES face_index, UINT level) {
  return unlock(static_cast<uint32_t>(face_index), level);
}

HRESULT volume_texture_impl::GetDevice(IDirect3DDevice9** out) { return device_of(device_, out); }

// The box version of texture_core::lock, with the same one lock per level. `box` is untyped in the
// interface and is read as a D3DBOX.
HRESULT volume_texture_impl::LockBox(UINT level, D3DLOCKED_BOX* locked, const void* box, DWORD flags) {
  if (device_ && device_->note(call::LockBox)) {
    device_->log(call::LockBox, "%p, %u, 0x%x", face(), level, flags);
  }
  if (!locked || level >= levels() || !lockable()) return D3DERR_INVALIDCALL;
  // Needs `this->` because the parameter `level` hides the method of that name.
  level_memory& m = this->level(0, level);
  if (m.locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (box) {
    const D3DBOX* b = static_cast<const D3DBOX*>(box);
    if (b->Left >= b->Right || b->Top >= b->Bottom || b->Front >= b->Back || b->Right > m.width ||
        b->Bottom > m.height || b->Back > m.depth)
      return D3DERR_INVALIDCALL;
    // Whole slices, then rows, then pixels. In an 8 × 8 × 4 A8R8G8B8 level (row 32, slice 256) a
    // box at Left 2, Top 1, Front 1 starts at 256 + 32 + 8 = 296.
    offset = static_cast<size_t>(b->Front) * m.slice_pitch + static_cast<size_t>(b->Top) * m.pitch +
             row_bytes(format(), b->Left);
  }
  m.locked = true;
  locked->RowPitch = static_cast<INT>(m.pitch);
  locked->SlicePitch = static_cast<INT>(m.slice_pitch);
  touch(m);
  locked->pBits = m.bytes.data() + offset;
  return D3D_OK;
}

HRESULT volume_texture_impl::UnlockBox(UINT level) {
  if (device_ && device_->note(call::UnlockBox)) {
    device_->log(call::UnlockBox, "%p, %u", face(), level);
  }
  if (level >= levels()) return D3DERR_INVALIDCALL;
  level_memory& m = this->level(0, level);
  if (!m.locked) return D3DERR_INVALIDCALL;
  m.locked = false;
  return D3D_OK;
}

// ---------------------------------------------------------------- surfaces

surface_impl::surface_impl(device_impl* device, owner kind, D3DFORMAT format, DWORD usage, uint32_t width,
                           uint32_t height, bool lockable)
    : object_core(device, D3DPOOL_DEFAULT, kind == owner::own, kind == owner::own),
      kind_(kind),
      format_(format),
      usage_(usage),
      lockable_(lockable) {
  own_ = make_level(format, width, height, 1);
  if (kind_ == owner::implicit) external_ = 0;  // the device holds it; the program may
}

surface_impl::surface_impl(texture_core* container, uint32_t face, uint32_t level)
    : object_core(container->device(), container->pool(), false, false),
      kind_(owner::texture_level),
      format_(container->format()),
      usage_(container->usage()),
      lockable_(container->lockable()),
      container_(container),
      face_(face),
      level_(level) {
  // Stays 0 for good: add_ref and release go to the container, so this object's own count never
  // decides its life.
  external_ = 0;
}

surface_impl::~surface_impl() = default;

// Forwarding both counts is what lets the texture delete its surfaces freely: it dies only when
// nothing holds or binds any of them.
ULONG surface_impl::add_ref() {
  if (kind_ == owner::texture_level) return container_->add_ref();
  return object_core::add_ref();
}

ULONG surface_impl::release() {
  if (kind_ == owner::texture_level) return container_->release();
  if (kind_ == owner::implicit) {
    // Never freed here: the device frees it at its end or when Reset makes
    // a new one.
    if (external_.load() == 0) return 0;
    ULONG n = --external_;
    // Pairs with the hold object_core::add_ref took on the step from 0 to 1.
    if (n == 0 && device_) device_->drop();
    return n;
  }
  return object_core::release();
}

// Bindings of implicit surfaces are not counted at all. Counting them would let the last unbind
// delete a surface that the device frees itself.
void surface_impl::bind() {
  if (kind_ == owner::texture_level) container_->bind();
  else if (kind_ == owner::own) object_core::bind();
}

void surface_impl::unbind() {
  if (kind_ == owner::texture_level) container_->unbind();
  else if (kind_ == owner::own) object_core::unbind();
}

ULONG surface_impl::held() const {
  return kind_ == owner::texture_level ? container_->held() : external_.load();
}

// Deletes whatever the counts say, and as the surface is uncounted the destructor drops no device
// hold. The pointer is dead after this call.
void surface_impl::free_implicit() { delete this; }

// The caller gets the raw level, possibly with a fill still pending: call touch before using its
// bytes. For a texture's level the reference is valid as long as the texture lives.
level_memory& surface_impl::memory() {
  return kind_ == owner::texture_level ? container_->level(face_, level_) : own_;
}

HRESULT surface_impl::GetDevice(IDirect3DDevice9** out) { return device_of(device_, out); }

HRESULT surface_impl::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  const level_memory& m = memory();
  *desc = D3DSURFACE_DESC{};
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = m.width;
  desc->Height = m.height;
  return D3D_OK;
}

HRESULT surface_impl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // A level locked through its surface and one locked through the texture share the same `locked`
  // flag, so either side can refuse or unlock the other.
  if (kind_ == owner::texture_level) return container_->lock(face_, level_, locked, rect, flags);
  if (device_ && device_->note(call::LockRect)) {
    device_->log(call::LockRect, "%p, 0x%x", static_cast<IDirect3DSurface9*>(this), flags);
  }
  if (!locked || !lockable_ || own_.locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > own_.width || static_cast<uint32_t>(rect->bottom) > own_.height)
      return D3DERR_INVALIDCALL;
    offset = static_cast<size_t>(rect->top) * own_.pitch + row_bytes(format_, static_cast<uint32_t>(rect->left));
  }
  own_.locked = true;
  locked->Pitch = static_cast<INT>(own_.pitch);
  touch(own_);
  locked->pBits = own_.bytes.data() + offset;
  return D3D_OK;
}

HRESULT surface_impl::UnlockRect() {
  if (kind_ == owner::texture_level) return container_->unlock(face_, level_);
  if (device_ && device_->note(call::UnlockRect)) {
    device_->log(call::UnlockRect, "%p", static_cast<IDirect3DSurface9*>(this));
  }
  if (!own_.locked) return D3DERR_INVALIDCALL;
  own_.locked = false;
  return D3D_OK;
}

// ---------------------------------------------------------------- buffers

template <class Face, D3DRESOURCETYPE Type, class Desc>
buffer_impl<Face, Type, Desc>::buffer_impl(device_impl* device, UINT length, DWORD usage, D3DFORMAT format,
                                           DWORD fvf, D3DPOOL pool)
    : object_core(device, pool, true, true), usage_(usage), format_(format), fvf_(fvf), bytes_(length, 0) {}

template <class Face, D3DRESOURCETYPE Type, class Desc>
HRESULT buffer_impl<Face, Type, Desc>::GetDevice(IDirect3DDevice9** out) {
  return device_of(device_, out);
}

// Unlike texture levels, buffers may be locked several times at once; each lock needs its own
// Unlock. `size` is only checked, and 0 skips that check. The pointer stays good because bytes_ is
// never resized after the constructor.
template <class Face, D3DRESOURCETYPE Type, class Desc>
HRESULT buffer_impl<Face, Type, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (device_ && device_->note(call::Lock)) {
    device_->log(call::Lock, "%p, %u, %u, 0x%x", static_cast<Face*>(this), offset, size, flags);
  }
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  UINT length = this->length();
  if (offset > length) return D3DERR_INVALIDCALL;
  // Subtracting is sound since offset is at most length by now, while offset + size could wrap.
  // With length 100 and offset 40, size 60 passes and 61 fails.
  if (size != 0 && size > length - offset) return D3DERR_INVALIDCALL;
  ++locks_;
  *data = bytes_.data() + offset;
  return D3D_OK;
}

template <class Face, D3DRESOURCETYPE Type, class Desc>
HRESULT buffer_impl<Face, Type, Desc>::Unlock() {
  if (device_ && device_->note(call::Unlock)) {
    device_->log(call::Unlock, "%p", static_cast<Face*>(this));
  }
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  --locks_;
  return D3D_OK;
}

template <class Face, D3DRESOURCETYPE Type, class Desc>
HRESULT buffer_impl<Face, Type, Desc>::GetDesc(Desc* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = Desc{};
  desc->Format = format_;
  desc->Type = Type;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = length();
  // Must be `if constexpr`: the index buffer's description has no FVF field, so a plain `if` would
  // not compile for it.
  if constexpr (Type == D3DRTYPE_VERTEXBUFFER) desc->FVF = fvf_;
  return D3D_OK;
}

// The member definitions are visible only in this source file, so these lines provide the code
// that other files link to. A further kind of buffer needs its own line here.
template class buffer_impl<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER, D3DVERTEXBUFFER_DESC>;
template class buffer_impl<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER, D3DINDEXBUFFER_DESC>;

// ---------------------------------------------------------------- declarations and shaders

declaration_impl::declaration_impl(device_impl* device, std::vector<D3DVERTEXELEMENT9> elements)
    : object_core(device, D3DPOOL_DEFAULT, true, false), elements_(std::move(elements)) {}

// A null `elements` asks for the count alone. The count and the copy include the end marker, and
// the value passed in through `count` is not read.
HRESULT declaration_impl::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  // As the run time: the caller's array has room for a whole declaration.
  UINT n = static_cast<UINT>(elements_.size());
  if (elements) {
    std::memcpy(elements, elements_.data(), n * sizeof(D3DVERTEXELEMENT9));
  }
  *count = n;
  return D3D_OK;
}

// Index 0 counts vertex shaders and 1 pixel shaders, as chosen by shader_stage.
std::atomic<long> live_shaders[2];

template <class Face>
constexpr int shader_stage = std::is_same_v<Face, IDirect3DPixelShader9> ? 1 : 0;

// Shaders count as live objects but in no pool; the D3DPOOL_DEFAULT given to the base is not
// tallied.
template <class Face>
shader_impl<Face>::shader_impl(device_impl* device, std::vector<uint32_t> words,
                               std::shared_ptr<const d3d9_shader_info> info)
    : object_core(device, D3DPOOL_DEFAULT, true, false), words_(std::move(words)), info_(std::move(info)) {
  ++live_shaders[shader_stage<Face>];
}

template <class Face>
shader_impl<Face>::~shader_impl() {
  --live_shaders[shader_stage<Face>];
}

// Meant to be called twice: first with null `data` to learn the size, then with a buffer. Sizes
// are in bytes, so 100 words report 400. If the buffer is too small, the call fails and leaves
// `*size` as it was.
template <class Face>
HRESULT shader_impl<Face>::GetFunction(void* data, UINT* size) {
  if (!size) return D3DERR_INVALIDCALL;
  UINT bytes = static_cast<UINT>(words_.size() * sizeof(uint32_t));
  if (data) {
    if (*size < bytes) return D3DERR_INVALIDCALL;
    std::memcpy(data, words_.data(), bytes);
  }
  *size = bytes;
  return D3D_OK;
}

template class shader_impl<IDirect3DVertexShader9>;
template class shader_impl<IDirect3DPixelShader9>;

}  // namespace d3d9_impl
