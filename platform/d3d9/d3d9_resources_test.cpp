/*
 * Exercises Direct3D 9 resources through their public interfaces: how long they live, which
 * creations are refused, how their memory is locked and copied, and how vertex declarations are
 * read. The tests share one fixture, which supplies the device and a texture helper. What Release
 * answers is only half the evidence; the control functions count the objects really alive, which
 * shows the holds that bindings and child surfaces keep. Out pointers are often preset to the
 * invalid value 1, so a null afterwards proves that the refused call cleared them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_test_device.h"

namespace {

using D3D9Resources = d3d9_test::device_test;

TEST_F(D3D9Resources, ReleaseAnswersTheCountLeftAndObjectsHoldTheirDevice) {
  IDirect3DTexture9* t = texture(4, 4, 0, D3DPOOL_MANAGED);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), 1u);
  // The texture starts with one reference, so AddRef answers 2 and the Release after it 1: both
  // report the count after the change.
  EXPECT_EQ(t->AddRef(), 2u);
  EXPECT_EQ(t->Release(), 1u);
  // While the texture lives its device does, whatever the program releases first.
  EXPECT_EQ(device_->Release(), 1u);
  // GetDevice adds a reference for its caller. The texture's hold was the only one left, so the
  // count goes to 2 and the Release below answers 1 again.
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(t->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner->Release(), 1u);
  EXPECT_EQ(t->Release(), 0u);  // the device goes with it
  // The fixture releases device_ in TearDown, and this device is already destroyed, so the pointer
  // must not stay behind.
  device_ = nullptr;
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), 0u);
  EXPECT_EQ(d3d9_control_live_objects(), 1u);  // the Direct3D object
}

TEST_F(D3D9Resources, ASurfaceKeepsItsTextureAlive) {
  // Zero levels asks for the full chain: 8, 4, 2 and 1 pixels wide, four levels.
  IDirect3DTexture9* t = texture(8, 8, 0, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 0);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(2, &level), D3D_OK);
  // Texture and level surface answer from one shared count. The program's texture reference goes
  // and the surface's remains; releasing the surface then answers 0 and frees the whole texture.
  EXPECT_EQ(t->Release(), 1u);  // the surface still holds it
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), 1u);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
  // Level 2 halves the width twice: 8, 4, 2.
  EXPECT_EQ(desc.Width, 2u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(level->Release(), 0u);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), 0u);
  IDirect3DSurface9* none = reinterpret_cast<IDirect3DSurface9*>(1);
  IDirect3DTexture9* u = texture(8, 8, 0, D3DPOOL_MANAGED);
  // This texture has level 0 only, so level 1 is the first index out of range.
  EXPECT_EQ(u->GetSurfaceLevel(1, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  u->Release();
}

TEST_F(D3D9Resources, ABoundObjectOutlivesTheProgramsLastReference) {
  IDirect3DTexture9* t = texture(4, 4, 0, D3DPOOL_DEFAULT);
  ASSERT_EQ(device_->SetTexture(3, t), D3D_OK);
  // A binding keeps the object alive without showing in the public count, so Release can answer 0
  // for an object that still exists.
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_DEFAULT), 1u);  // the device still binds it
  IDirect3DBaseTexture9* bound = nullptr;
  // The getter hands out a new public reference, raising the count from 0 to 1. It has to be
  // released again, or unbinding below would not free the texture.
  ASSERT_EQ(device_->GetTexture(3, &bound), D3D_OK);
  EXPECT_EQ(bound, t);
  EXPECT_EQ(bound->Release(), 0u);
  ASSERT_EQ(device_->SetTexture(3, nullptr), D3D_OK);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_DEFAULT), 0u);
}

TEST_F(D3D9Resources, TheDevicesEndFreesWhatOnlyItBinds) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vb, 0, 16), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
  // Both public references are given up while the objects are bound, which leaves the device as
  // their only holder.
  vb->Release();
  target->Release();
  EXPECT_EQ(d3d9_control_live_objects(), 4u);  // Direct3D, device, buffer, target
  // TearDown releases the device and finds nothing left.
}

// Texture creation follows Windows' rules for pools, usages and formats.
TEST_F(D3D9Resources, TextureCreationRules) {
  // One creation of a 16 × 16 texture and the answer expected for it. Zero levels means the full
  // chain.
  struct row {
    DWORD usage;
    D3DPOOL pool;
    D3DFORMAT format;
    UINT levels;
    HRESULT result;
  } rows[] = {
      {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, 1, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 1, D3DERR_INVALIDCALL},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_SYSTEMMEM, D3DFMT_A8R8G8B8, 1, D3DERR_INVALIDCALL},
      {D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DFMT_D24S8, 1, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DPOOL_MANAGED, D3DFMT_D24S8, 1, D3DERR_INVALIDCALL},
      {D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, 1, D3DERR_INVALIDCALL},
      {0, D3DPOOL_MANAGED, D3DFMT_D24S8, 1, D3DERR_INVALIDCALL},
      {D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 1, D3DERR_INVALIDCALL},
      {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3DFMT_A8R8G8B8, 1, D3D_OK},
      {0, D3DPOOL_MANAGED, D3DFMT_DXT1, 0, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DFMT_DXT5, 1, D3DERR_INVALIDCALL},
      {0, D3DPOOL_MANAGED, static_cast<D3DFORMAT>(12345), 1, D3DERR_INVALIDCALL},
      {0, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 6, D3DERR_INVALIDCALL},  // 16 × 16 has 5 levels
      {D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DFMT_INTZ, 1, D3DERR_INVALIDCALL},  // not offered
  };
  for (const row& r : rows) {
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device_->CreateTexture(16, 16, r.levels, r.usage, r.format, r.pool, &t, nullptr), r.result)
        << "usage 0x" << std::hex << r.usage << " pool " << r.pool << " format " << r.format;
    // Only a successful creation leaves something to release; a refused one must have overwritten
    // the preset pointer with null.
    if (r.result == D3D_OK) {
      ASSERT_NE(t, nullptr);
      t->Release();
    } else {
      EXPECT_EQ(t, nullptr);
    }
  }
  // More than the stand-in's video memory is refused, not attempted.
  IDirect3DCubeTexture9* huge = reinterpret_cast<IDirect3DCubeTexture9*>(1);
  // The top level takes 4096 × 4096 × 16 bytes, 256 MiB a face and 1.5 GiB for six. The full chain
  // brings it to 2,147,483,616 bytes, just under 2 GiB, so the size still fits in 32 bits.
  EXPECT_EQ(device_->CreateCubeTexture(4096, 0, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &huge, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(huge, nullptr);
  IDirect3DVertexBuffer9* long_buffer = nullptr;
  // This length is 16 bytes short of 4 GiB, so rounding it up or adding to it in 32 bits could
  // wrap to a small size and let the creation through.
  EXPECT_EQ(device_->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, D3DPOOL_MANAGED, &long_buffer, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  // The table above expects INTZ to be refused while it is not offered, so it is offered only
  // after those rows have run.
  d3d9_control_set_depth_formats({D3DFMT_INTZ});
  IDirect3DTexture9* depth = texture(16, 16, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DFMT_INTZ);
  ASSERT_NE(depth, nullptr);
  depth->Release();
}

TEST_F(D3D9Resources, LocksGiveTheLevelsMemoryAtItsNaturalPitch) {
  IDirect3DTexture9* t = texture(16, 8, 0, D3DPOOL_MANAGED, D3DFMT_A8R8G8B8, 2);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(t->LockRect(1, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 32);  // 8 pixels of 4 bytes
  EXPECT_EQ(t->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  // Level 1 of a 16 × 8 texture is 8 × 4 pixels, so four rows of 32 bytes fill it exactly.
  std::memset(locked.pBits, 0xAB, 32 * 4);
  // Kept for the partial lock below, which is expected to point into the same memory as this one.
  void* bits = locked.pBits;
  ASSERT_EQ(t->UnlockRect(1), D3D_OK);
  EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL);
  RECT part{2, 1, 4, 3};
  ASSERT_EQ(t->LockRect(1, &locked, &part, 0), D3D_OK);
  // The rectangle starts at x 2, y 1: one row of 32 bytes plus two pixels of 4 bytes, 40 bytes in.
  EXPECT_EQ(locked.pBits, static_cast<uint8_t*>(bits) + 32 + 8);
  t->UnlockRect(1);
  // Right and bottom are exclusive, so 8 would be the last valid right edge on this level; 9
  // reaches one pixel too far. The refused lock leaves nothing to unlock.
  RECT outside{0, 0, 9, 1};
  EXPECT_EQ(t->LockRect(1, &locked, &outside, 0), D3DERR_INVALIDCALL);
  t->Release();

  IDirect3DTexture9* dxt = texture(16, 8, 0, D3DPOOL_MANAGED, D3DFMT_DXT1);
  ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 32);  // four blocks of 8 bytes
  dxt->UnlockRect(0);
  dxt->Release();

  // Video memory maps only when dynamic.
  IDirect3DTexture9* fixed = texture(4, 4, 0, D3DPOOL_DEFAULT);
  EXPECT_EQ(fixed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  fixed->Release();
  IDirect3DTexture9* dynamic = texture(4, 4, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT);
  EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
  dynamic->UnlockRect(0);
  dynamic->Release();
}

TEST_F(D3D9Resources, CubeAndVolumeTextures) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(cube->GetLevelCount(), 4u);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &locked, nullptr, 0), D3D_OK);
  // Level 1 of an 8-pixel face is 4 pixels wide, at 4 bytes each.
  EXPECT_EQ(locked.Pitch, 16);
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 1);
  IDirect3DSurface9* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face), D3D_OK);
  // A face holds its cube as a level surface holds its texture, through the shared count.
  EXPECT_EQ(cube->Release(), 1u);
  EXPECT_EQ(face->Release(), 0u);

  IDirect3DVolumeTexture9* volume = nullptr;
  ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
  EXPECT_EQ(box.RowPitch, 16);
  // A slice is four rows of 16 bytes.
  EXPECT_EQ(box.SlicePitch, 64);
  volume->UnlockBox(0);
  EXPECT_EQ(volume->Release(), 0u);
}

TEST_F(D3D9Resources, BuffersLockWithinTheirLength) {
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);  // size 0: all of it
  std::memset(data, 1, 64);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  // Bytes 60 to 67 would run past the 64 there are. The refused lock clears the pointer left by
  // the earlier one and does not count as a lock, so the Unlock after it is refused too.
  EXPECT_EQ(ib->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(ib->Unlock(), D3DERR_INVALIDCALL);
  D3DINDEXBUFFER_DESC desc{};
  ASSERT_EQ(ib->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 64u);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  ib->Release();
  IDirect3DIndexBuffer9* wrong = nullptr;
  EXPECT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &wrong, nullptr), D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_RENDERTARGET, 0, D3DPOOL_DEFAULT, &vb, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(vb, nullptr);
}

TEST_F(D3D9Resources, UpdateTextureGoesFromSystemMemoryToVideoMemory) {
  IDirect3DTexture9* staging = texture(8, 8, 0, D3DPOOL_SYSTEMMEM, D3DFMT_A8R8G8B8, 2);
  IDirect3DTexture9* shown = texture(4, 4, 0, D3DPOOL_DEFAULT);  // the staging's second level's size
  IDirect3DTexture9* managed = texture(4, 4, 0, D3DPOOL_MANAGED);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(staging->LockRect(1, &locked, nullptr, 0), D3D_OK);
  // Writes the 16 pixels as one run, which relies on a pitch of exactly 16 bytes for the 4-pixel
  // rows. Each pixel carries its index in the low byte, so the last reads back as 0xFF00000F.
  for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u + i;
  staging->UnlockRect(1);
  // The sizes differ at the top, 8 × 8 against 4 × 4, so the copy has to start from the source
  // level that matches the destination.
  EXPECT_EQ(device_->UpdateTexture(staging, shown), D3D_OK);
  std::vector<uint32_t> pixels = d3d9_control_read_texture(shown, 0);
  ASSERT_EQ(pixels.size(), 16u);
  EXPECT_EQ(pixels[15], 0xFF00000Fu);
  // The source must be in system memory and the destination in the default pool. These three calls
  // break the first rule, the second, and then both by swapping the textures.
  EXPECT_EQ(device_->UpdateTexture(managed, shown), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->UpdateTexture(staging, managed), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->UpdateTexture(shown, staging), D3DERR_INVALIDCALL);
  staging->Release();
  shown->Release();
  managed->Release();
}

TEST_F(D3D9Resources, DeclarationsAreReadToTheirEndMarker) {
  D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END(),
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},  // past the end
  };
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  UINT count = 0;
  // With a null array the call only reports the count: two elements and the marker, with nothing
  // from behind the marker.
  ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  D3DVERTEXELEMENT9 back[MAXD3DDECLLENGTH + 1];
  ASSERT_EQ(declaration->GetDeclaration(back, &count), D3D_OK);
  EXPECT_EQ(back[1].Offset, 12);
  // Stream 0xFF is what identifies the end marker, so the marker is copied back along with the
  // elements.
  EXPECT_EQ(back[2].Stream, 0xFF);
  EXPECT_EQ(declaration->Release(), 0u);

  // 64 elements and the marker are accepted; a 65th element is not.
  std::vector<D3DVERTEXELEMENT9> many(66, D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0});
  // Indices 0 to 63 are the 64 elements, and the marker follows at 64.
  many[64] = D3DVERTEXELEMENT9 D3DDECL_END();
  ASSERT_EQ(device_->CreateVertexDeclaration(many.data(), &declaration), D3D_OK);
  declaration->Release();
  // Turning the old marker back into an element and moving the marker to index 65 makes 65
  // elements, one over the limit.
  many[64] = many[0];
  many[65] = D3DVERTEXELEMENT9 D3DDECL_END();
  declaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
  EXPECT_EQ(device_->CreateVertexDeclaration(many.data(), &declaration), D3DERR_INVALIDCALL);
  EXPECT_EQ(declaration, nullptr);
  // Streams run from 0 to 15, so 16 is the first number out of range.
  D3DVERTEXELEMENT9 bad_stream[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  EXPECT_EQ(device_->CreateVertexDeclaration(bad_stream, &declaration), D3DERR_INVALIDCALL);
}

}  // namespace
