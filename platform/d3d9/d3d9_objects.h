// Inside the Direct3D 9 stand-in: the reference counting every object
// shares, the resource classes and the formats' sizes. Not for callers.
//
// Counting follows the Direct3D 9 run time. Each object has the count the
// program sees (AddRef/Release, which returns it) and a count of the
// device's own bindings (Set… calls). An object lives while either is above
// zero. While the program holds an object, the object holds its device, so
// a device outlives what the program still holds. Surfaces of a texture
// pass both counts to their texture; the device's implicit surfaces (back
// buffer, automatic depth surface) belong to the device and hold it while
// the program holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"

namespace d3d9_impl {

class device_impl;

// Bytes per pixel (or per 4 × 4 block for the compressed formats).
struct format_info {
  bool known;
  bool compressed;
  bool depth;
  uint32_t bytes;  // per pixel, or per block
};
format_info format_of(D3DFORMAT format);
// Row size in bytes and number of rows of one level.
uint32_t row_bytes(D3DFORMAT format, uint32_t width);
uint32_t row_count(D3DFORMAT format, uint32_t height);
// The number of levels of a full chain down to 1 × 1.
uint32_t full_chain(uint32_t width, uint32_t height, uint32_t depth = 1);
// The bytes of all levels and faces of a resource.
uint64_t resource_bytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                        uint32_t faces);
// More than this for one resource is more video memory than the stand-in
// pretends to have.
constexpr uint64_t max_resource_bytes = 512ull << 20;

// Every object of the stand-in counts in d3d9_control_live_objects.
extern std::atomic<long> live_objects;
// Resources by pool (textures, surfaces of their own, buffers).
extern std::atomic<long> live_by_pool[4];

class object_core {
 public:
  // `counted`: in the live counts and the device's registry (not the
  // surfaces of a texture, nor the device's implicit surfaces); `pooled`: in
  // the counts by pool too. The program holds the new object once.
  object_core(device_impl* device, D3DPOOL pool, bool counted, bool pooled);
  virtual ~object_core();
  object_core(const object_core&) = delete;
  object_core& operator=(const object_core&) = delete;

  // The program's count.
  virtual ULONG add_ref();
  virtual ULONG release();
  // The device's bindings.
  virtual void bind();
  virtual void unbind();
  // The program's count now (of the container for a texture's surface).
  virtual ULONG held() const { return external_.load(); }

  device_impl* device() const { return device_; }
  D3DPOOL pool() const { return pool_; }
  bool pooled() const { return pooled_; }

 protected:
  void destroy_if_unused();

  device_impl* device_;
  D3DPOOL pool_;
  bool counted_;
  bool pooled_;
  std::atomic<ULONG> external_{1};
  std::atomic<ULONG> internal_{0};
};

// The COM half of an object: AddRef and Release of the interface go to the
// core. `Face` is the interface class.
#define D3D9_COUNTED_FACE                              \
  ULONG AddRef() override { return this->add_ref(); } \
  ULONG Release() override { return this->release(); }

// Level memory is taken from a cache of blocks that released textures gave
// back, by exact size: a game loads and unloads packs of same-sized
// textures all the time, and fresh pages from the system cost more than the
// texels' copy. The cache holds a bounded number of bytes; the rest goes
// back to the system.
void* level_block_take(size_t bytes);
void level_block_give(void* block, size_t bytes);

template <class T>
struct level_allocator {
  using value_type = T;
  level_allocator() = default;
  template <class U>
  level_allocator(const level_allocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(level_block_take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { level_block_give(p, n * sizeof(T)); }
  // Made without a value: a new level's bytes are zeroed when first
  // touched (fill_zeroes), not as they are made.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
  }
  template <class U>
  bool operator==(const level_allocator<U>&) const {
    return true;
  }
};
using level_bytes = std::vector<uint8_t, level_allocator<uint8_t>>;

// One level (or one face's level) of CPU memory.
struct level_memory {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t pitch;        // natural row size
  uint32_t slice_pitch;  // pitch × rows
  level_bytes bytes;
  bool locked;
  // A clear of the whole level that the bytes do not hold yet: every pixel
  // is fill_pixel (fill_size bytes). Headless frames clear and present far
  // more than anything reads back, so the bytes are written only when
  // something reads or changes them (touch).
  uint8_t fill_pixel[16] = {};
  uint32_t fill_size = 0;  // 0: the bytes are current; fill_zeroes: all zero
};
// The fill_size of a level made and not yet written: its bytes are zeroed
// only once something reads or changes them (render targets made per frame
// and cleared whole are never zeroed).
constexpr uint32_t fill_zeroes = ~0u;
// Writes a pending fill into the bytes; every reader and writer of the bytes
// calls it first.
void touch(level_memory& m);
// Records a fill of the whole level, dropping what it held.
void fill_later(level_memory& m, const uint8_t* pixel, uint32_t bytes);
level_memory make_level(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);

class surface_impl;

// What the three texture kinds share.
class texture_core : public object_core {
 public:
  texture_core(device_impl* device, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage, D3DPOOL pool,
               uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t faces);
  ~texture_core() override;

  // The interface the program holds.
  virtual IDirect3DBaseTexture9* face() = 0;
  D3DRESOURCETYPE type() const { return type_; }
  D3DFORMAT format() const { return format_; }
  DWORD usage() const { return usage_; }
  uint32_t levels() const { return levels_; }
  uint32_t faces() const { return faces_; }
  level_memory& level(uint32_t f, uint32_t l) { return memory_[f * levels_ + l]; }
  // The surface of one face's level, made on first use; null past the end.
  surface_impl* surface(uint32_t f, uint32_t level);
  D3DSURFACE_DESC level_desc(uint32_t level) const;

  HRESULT lock(uint32_t f, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT unlock(uint32_t f, uint32_t level);
  bool lockable() const;

 private:
  D3DRESOURCETYPE type_;
  D3DFORMAT format_;
  DWORD usage_;
  uint32_t levels_;
  uint32_t faces_;
  std::vector<level_memory> memory_;
  std::vector<surface_impl*> surfaces_;
};

class texture_impl final : public IDirect3DTexture9, public texture_core {
 public:
  using texture_core::texture_core;
  D3D9_COUNTED_FACE
  IDirect3DBaseTexture9* face() override { return this; }
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return levels(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
};

class cube_texture_impl final : public IDirect3DCubeTexture9, public texture_core {
 public:
  using texture_core::texture_core;
  D3D9_COUNTED_FACE
  IDirect3DBaseTexture9* face() override { return this; }
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return levels(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** out) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

class volume_texture_impl final : public IDirect3DVolumeTexture9, public texture_core {
 public:
  using texture_core::texture_core;
  D3D9_COUNTED_FACE
  IDirect3DBaseTexture9* face() override { return this; }
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
  DWORD GetLevelCount() override { return levels(); }
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const void* box, DWORD flags) override;
  HRESULT UnlockBox(UINT level) override;
};

// The core of a texture interface (each kind is a texture_core).
texture_core* texture_of(IDirect3DBaseTexture9* texture);

// A surface: its own memory (render targets, depth surfaces, the implicit
// ones) or a level of a texture.
class surface_impl final : public IDirect3DSurface9, public object_core {
 public:
  enum class owner { own, texture_level, implicit };
  // Owning or implicit.
  surface_impl(device_impl* device, owner kind, D3DFORMAT format, DWORD usage, uint32_t width, uint32_t height,
               bool lockable);
  // A level of a texture.
  surface_impl(texture_core* container, uint32_t face, uint32_t level);
  ~surface_impl() override;

  ULONG add_ref() override;
  ULONG release() override;
  void bind() override;
  void unbind() override;
  ULONG held() const override;
  D3D9_COUNTED_FACE

  HRESULT GetDevice(IDirect3DDevice9** out) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  level_memory& memory();
  D3DFORMAT format() const { return format_; }
  DWORD usage() const { return usage_; }
  owner kind() const { return kind_; }
  texture_core* container() const { return container_; }
  // The device frees its implicit surfaces itself.
  void free_implicit();

 private:
  owner kind_;
  D3DFORMAT format_;
  DWORD usage_;
  bool lockable_;
  texture_core* container_ = nullptr;
  uint32_t face_ = 0;
  uint32_t level_ = 0;
  level_memory own_{};
};

template <class Face, D3DRESOURCETYPE Type, class Desc>
class buffer_impl final : public Face, public object_core {
 public:
  buffer_impl(device_impl* device, UINT length, DWORD usage, D3DFORMAT format, DWORD fvf, D3DPOOL pool);
  D3D9_COUNTED_FACE
  HRESULT GetDevice(IDirect3DDevice9** out) override;
  D3DRESOURCETYPE GetType() override { return Type; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(Desc* desc) override;

  UINT length() const { return static_cast<UINT>(bytes_.size()); }
  D3DFORMAT format() const { return format_; }
  const uint8_t* bytes() const { return bytes_.data(); }

 private:
  DWORD usage_;
  D3DFORMAT format_;
  DWORD fvf_;
  int locks_ = 0;
  std::vector<uint8_t> bytes_;
};
using vertex_buffer_impl = buffer_impl<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER, D3DVERTEXBUFFER_DESC>;
using index_buffer_impl = buffer_impl<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER, D3DINDEXBUFFER_DESC>;

class declaration_impl final : public IDirect3DVertexDeclaration9, public object_core {
 public:
  declaration_impl(device_impl* device, std::vector<D3DVERTEXELEMENT9> elements);
  D3D9_COUNTED_FACE
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // Elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;  // end marker included
};

template <class Face>
class shader_impl final : public Face, public object_core {
 public:
  shader_impl(device_impl* device, std::vector<uint32_t> words, std::shared_ptr<const d3d9_shader_info> info);
  ~shader_impl() override;
  D3D9_COUNTED_FACE
  HRESULT GetFunction(void* data, UINT* size) override;
  uint32_t program_id() const { return info_->program_id; }
  const std::shared_ptr<const d3d9_shader_info>& info() const { return info_; }

 private:
  std::vector<uint32_t> words_;
  std::shared_ptr<const d3d9_shader_info> info_;
};
// Vertex and pixel shaders alive now.
extern std::atomic<long> live_shaders[2];
using vertex_shader_impl = shader_impl<IDirect3DVertexShader9>;
using pixel_shader_impl = shader_impl<IDirect3DPixelShader9>;

}  // namespace d3d9_impl
