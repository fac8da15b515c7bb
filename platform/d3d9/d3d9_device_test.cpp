/*
 * Exercises the device through the Direct3D interface and checks the results on two sides: what
 * the getters and locked memory answer, and what the d3d9_control functions recorded. Each fixture
 * test works on device_, whose back buffer is 64 by 32, so a pixel's index is row * 64 + column.
 * Calls gather in the current frame's log and counts until Present moves them to the last frame,
 * which is why many tests clear the log first and read it at set points. Objects a test creates or
 * fetches carry a reference it must release, and several checks rest on the count that Release
 * returns.
 */
#include "d3d9/d3d9_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "d3d9/d3d9_test_device.h"

namespace {

using D3D9Device = d3d9_test::device_test;

// The value starts as a recognisable number, so a getter that answered D3D_OK without writing its
// output would fail the caller's comparison instead of passing on leftover memory.
DWORD render_state(IDirect3DDevice9* device, DWORD state) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value), D3D_OK);
  return value;
}

// Samplers run from 0 to 15 and types from 0 to 13. Outside those ranges the expectation here
// would fail and the caller would be handed the starting number.
DWORD sampler_state(IDirect3DDevice9* device, DWORD sampler, DWORD type) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), &value), D3D_OK);
  return value;
}

// The Direct3D 9 defaults, as a new or reset device holds them.
void expect_defaults(IDirect3DDevice9* device) {
  // The values are spelled as numbers to pin the enumerators as well as the defaults.
  // D3DRS_ZENABLE is expected at 1, which holds only for a device with an automatic depth surface,
  // so this helper does not fit one made without it. State 255 is the last slot of the 256 the
  // device keeps and has to read as 0.
  const std::pair<DWORD, DWORD> states[] = {
      {D3DRS_ZENABLE, 1},           {D3DRS_FILLMODE, 3},         {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_ALPHATESTENABLE, 0},   {D3DRS_SRCBLEND, 2},         {D3DRS_DESTBLEND, 1},
      {D3DRS_CULLMODE, 3},          {D3DRS_ZFUNC, 4},            {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, 8},         {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_STENCILENABLE, 0},
      {D3DRS_STENCILFAIL, 1},       {D3DRS_STENCILZFAIL, 1},     {D3DRS_STENCILPASS, 1},
      {D3DRS_STENCILFUNC, 8},       {D3DRS_STENCILMASK, 0xFFFFFFFF}, {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
      {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_BLENDOP, 1},         {D3DRS_SCISSORTESTENABLE, 0},
      {D3DRS_SLOPESCALEDEPTHBIAS, 0}, {D3DRS_DEPTHBIAS, 0},      {D3DRS_SRCBLENDALPHA, 2},
      {D3DRS_DESTBLENDALPHA, 1},    {D3DRS_BLENDOPALPHA, 1},     {D3DRS_SEPARATEALPHABLENDENABLE, 0},
      {255, 0},
  };
  for (const auto& [state, value] : states) EXPECT_EQ(render_state(device, state), value) << "state " << state;
  // Both ends of the 16 samplers stand for the rest: a fill that stopped one short would show at
  // 15.
  for (DWORD s : {0u, 15u}) {
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_ADDRESSU), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_ADDRESSV), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_ADDRESSW), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_MAGFILTER), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_MINFILTER), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_MIPFILTER), 0u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_MAXANISOTROPY), 1u);
    EXPECT_EQ(sampler_state(device, s, D3DSAMP_BORDERCOLOR), 0u);
  }
  for (DWORD stage = 0; stage < 16; ++stage) {
    // An invalid non-null pointer goes in, so the null that is expected can come only from the
    // getter writing it. The pointer is compared and is not dereferenced.
    IDirect3DBaseTexture9* t = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    EXPECT_EQ(device->GetTexture(stage, &t), D3D_OK);
    EXPECT_EQ(t, nullptr);
  }
  IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  EXPECT_EQ(device->GetVertexShader(&vs), D3D_OK);
  EXPECT_EQ(vs, nullptr);
  IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
  // Offset and stride start at 9 for the same reason: an unbound stream must write zeroes, not
  // leave the outputs alone.
  UINT offset = 9, stride = 9;
  EXPECT_EQ(device->GetStreamSource(0, &vb, &offset, &stride), D3D_OK);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(stride, 0u);
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* target = nullptr;
  // A failed ASSERT leaves this helper only, and the calling test goes on. Both getters add a
  // reference to the same surface, so both have to be released, or a later Reset would be refused
  // because the back buffer is still held.
  ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
  EXPECT_EQ(target, back);
  back->Release();
  target->Release();
  // The variable still holds the address released above, so the null check shows that a failing
  // getter clears its output too.
  EXPECT_EQ(device->GetRenderTarget(1, &target), D3DERR_NOTFOUND);
  EXPECT_EQ(target, nullptr);
}

TEST_F(D3D9Device, ANewDeviceHoldsTheDefaults) {
  expect_defaults(device_);
  D3DVIEWPORT9 v{};
  ASSERT_EQ(device_->GetViewport(&v), D3D_OK);
  // With no SetViewport yet, the viewport covers the whole back buffer and the full depth range.
  EXPECT_EQ(v.Width, 64u);
  EXPECT_EQ(v.Height, 32u);
  EXPECT_EQ(v.MaxZ, 1.0f);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
  D3DSURFACE_DESC desc{};
  depth->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_D24S8);
  EXPECT_EQ(desc.Width, 64u);
  depth->Release();
}

TEST_F(D3D9Device, WithoutAnAutomaticDepthSurfaceTheDepthTestStartsOff) {
  IDirect3DDevice9* other = nullptr;
  // A different size and no automatic depth surface set this second device apart from the
  // fixture's, which stays alive beside it.
  D3DPRESENT_PARAMETERS p = parameters(16, 16);
  p.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other), D3D_OK);
  EXPECT_EQ(render_state(other, D3DRS_ZENABLE), 0u);
  // As with the textures, a non-null start proves that the not-found answer also writes null.
  IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_EQ(other->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
  // The control functions follow the most recently made device that is still alive. Once this
  // one's last reference goes, they have to fall back to the fixture's device and not keep a
  // dangling pointer.
  EXPECT_EQ(d3d9_control_device(), other);
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(d3d9_control_device(), device_);  // the one still alive
}

TEST_F(D3D9Device, GetAnswersWhatTheDeviceHolds) {
  // D3DCULL_NONE is 1 while the default is 3, so the read back cannot pass by finding the default.
  ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  EXPECT_EQ(render_state(device_, D3DRS_CULLMODE), 1u);
  // 255 is the last state kept, so 256 is the first one refused.
  EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->SetSamplerState(7, D3DSAMP_MAXANISOTROPY, 4), D3D_OK);
  EXPECT_EQ(sampler_state(device_, 7, D3DSAMP_MAXANISOTROPY), 4u);
  // The sampler and the type are each tried one past their end, 16 and 14, with the other argument
  // valid, so each check is proved separately.
  EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MINFILTER, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 2), D3DERR_INVALIDCALL);

  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  // Stream 2, offset 32 and stride 24 all differ, so a getter that mixed up its outputs or its
  // slot would be caught.
  ASSERT_EQ(device_->SetStreamSource(2, vb, 32, 24), D3D_OK);
  IDirect3DVertexBuffer9* got = nullptr;
  UINT offset = 0, stride = 0;
  ASSERT_EQ(device_->GetStreamSource(2, &got, &offset, &stride), D3D_OK);
  EXPECT_EQ(got, vb);
  EXPECT_EQ(offset, 32u);
  EXPECT_EQ(stride, 24u);
  // Creation gave one reference and the getter a second, so one remains after this release. The
  // binding to stream 2 is not part of the number, which means the device holds bound objects by a
  // separate count.
  EXPECT_EQ(got->Release(), 1u);  // Get added a reference, as Direct3D does
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetIndices(ib), D3D_OK);
  IDirect3DIndexBuffer9* got_ib = nullptr;
  ASSERT_EQ(device_->GetIndices(&got_ib), D3D_OK);
  EXPECT_EQ(got_ib, ib);
  got_ib->Release();

  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::pixel_version, 7);
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device_->CreatePixelShader(blob.data(), &ps), D3D_OK);
  ASSERT_EQ(device_->SetPixelShader(ps), D3D_OK);
  IDirect3DPixelShader9* got_ps = nullptr;
  ASSERT_EQ(device_->GetPixelShader(&got_ps), D3D_OK);
  EXPECT_EQ(got_ps, ps);
  got_ps->Release();

  // The depth bounds are powers of two or sums of them, so they survive as floats exactly and can
  // be compared with equality.
  D3DVIEWPORT9 v{8, 4, 16, 16, 0.25f, 0.75f};
  ASSERT_EQ(device_->SetViewport(&v), D3D_OK);
  D3DVIEWPORT9 back{};
  device_->GetViewport(&back);
  EXPECT_EQ(back.X, 8u);
  EXPECT_EQ(back.MinZ, 0.25f);
  // The left edge at 60 plus a width of 16 ends at 76, past the 64 columns of the target, so the
  // call is refused.
  D3DVIEWPORT9 too_wide{60, 0, 16, 16, 0.0f, 1.0f};
  EXPECT_EQ(device_->SetViewport(&too_wide), D3DERR_INVALIDCALL);
  RECT scissor{1, 2, 3, 4}, got_scissor{};
  ASSERT_EQ(device_->SetScissorRect(&scissor), D3D_OK);
  device_->GetScissorRect(&got_scissor);
  EXPECT_EQ(got_scissor.bottom, 4);

  // A new first target resets the viewport to its size.
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  // The viewport was 8, 4, 16, 16 until here. Binding the 8 by 8 target must replace both its size
  // and its origin, or the old rectangle would reach outside the new target.
  ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
  device_->GetViewport(&back);
  EXPECT_EQ(back.Width, 8u);
  EXPECT_EQ(back.X, 0u);
  EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetDepthStencilSurface(target), D3DERR_INVALIDCALL);  // not a depth surface
  // Null is a valid depth surface and unbinds the current one, unlike the first render target,
  // which may not be null.
  ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);

  // The buffers, the shader and the target are still bound when the test lets go of them. The
  // device's own hold keeps them alive until the bindings are replaced or released.
  vb->Release();
  ib->Release();
  ps->Release();
  target->Release();
}

TEST_F(D3D9Device, ConstantRangesAreChecked) {
  // Room for 256 registers of four floats, the largest range accepted below. Ranges that would
  // read past it must be refused before the data is touched.
  float data[4 * 256] = {1.0f};
  // Each row is one range and its expected answer. Vertex registers end at 255 and pixel registers
  // at 223. A start equal to the register count passes when the count is 0, because nothing is
  // written. In the last row 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so a check that simply added
  // the two would let it through.
  struct row {
    bool pixel;
    UINT start;
    UINT count;
    HRESULT result;
  } rows[] = {
      {false, 0, 256, D3D_OK},           {false, 255, 1, D3D_OK},          {false, 255, 2, D3DERR_INVALIDCALL},
      {false, 256, 0, D3D_OK},           {false, 300, 1, D3DERR_INVALIDCALL}, {true, 0, 224, D3D_OK},
      {true, 223, 1, D3D_OK},            {true, 223, 2, D3DERR_INVALIDCALL}, {true, 224, 1, D3DERR_INVALIDCALL},
      {true, 1, 0xFFFFFFFFu, D3DERR_INVALIDCALL},
  };
  for (const row& r : rows) {
    HRESULT got = r.pixel ? device_->SetPixelShaderConstantF(r.start, data, r.count)
                          : device_->SetVertexShaderConstantF(r.start, data, r.count);
    EXPECT_EQ(got, r.result) << (r.pixel ? "pixel " : "vertex ") << r.start << " + " << r.count;
  }
  // The range is valid here, so the refusal comes from the null data alone.
  EXPECT_EQ(device_->SetVertexShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
}

// Clear writes the targets' and the depth surface's memory inside the
// viewport, and inside the scissor rectangle when the scissor test is on.
TEST_F(D3D9Device, ClearHonoursTheViewportAndTheScissor) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  // All three flags can be given together because the fixture's depth surface is D24S8 and has
  // stencil bits.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030u, 1.0f, 0),
            D3D_OK);
  std::vector<uint32_t> pixels = d3d9_control_read_pixels(back);
  // An empty result would make front() and back() below undefined, so the size stops the test
  // first.
  ASSERT_EQ(pixels.size(), 64u * 32u);
  EXPECT_EQ(pixels.front(), 0xFF102030u);
  EXPECT_EQ(pixels.back(), 0xFF102030u);

  // Left 8 and width 16 cover columns 8 to 23, and top 4 and height 8 cover rows 4 to 11. The
  // first two checks below are the opposite corners inside. The other three are the neighbours
  // just outside: column 7, row 12 and column 24.
  D3DVIEWPORT9 v{8, 4, 16, 8, 0.0f, 1.0f};
  device_->SetViewport(&v);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  pixels = d3d9_control_read_pixels(back);
  EXPECT_EQ(pixels[4 * 64 + 8], 0xFFFF0000u);
  EXPECT_EQ(pixels[11 * 64 + 23], 0xFFFF0000u);
  EXPECT_EQ(pixels[4 * 64 + 7], 0xFF102030u);
  EXPECT_EQ(pixels[12 * 64 + 8], 0xFF102030u);
  EXPECT_EQ(pixels[4 * 64 + 24], 0xFF102030u);

  // The scissor counts only while its test is on.
  RECT scissor{10, 5, 12, 6};
  // Right and bottom are exclusive, so this rectangle is only columns 10 and 11 of row 5.
  device_->SetScissorRect(&scissor);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  pixels = d3d9_control_read_pixels(back);
  // Pixel (8, 4) lies in the viewport but outside the scissor, so its turning green shows the
  // rectangle was ignored.
  EXPECT_EQ(pixels[4 * 64 + 8], 0xFF00FF00u);
  device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  pixels = d3d9_control_read_pixels(back);
  // Both scissored pixels turn blue, while column 12 and rows 4 and 6 keep the green of the clear
  // before.
  EXPECT_EQ(pixels[5 * 64 + 10], 0xFF0000FFu);
  EXPECT_EQ(pixels[5 * 64 + 11], 0xFF0000FFu);
  EXPECT_EQ(pixels[5 * 64 + 12], 0xFF00FF00u);
  EXPECT_EQ(pixels[4 * 64 + 10], 0xFF00FF00u);
  EXPECT_EQ(pixels[6 * 64 + 10], 0xFF00FF00u);

  // Rectangles are cut to the same area.
  device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  // The rectangle ends before column 9 and row 5 and the viewport starts at column 8 and row 4, so
  // they share exactly one pixel, (8, 4). Row 3 keeps the first clear's colour because it is
  // outside the viewport, and column 9 keeps green because it is outside the rectangle.
  D3DRECT rect{0, 0, 9, 5};
  device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  pixels = d3d9_control_read_pixels(back);
  EXPECT_EQ(pixels[4 * 64 + 8], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[3 * 64 + 8], 0xFF102030u);
  EXPECT_EQ(pixels[4 * 64 + 9], 0xFF00FF00u);
  // A rectangle count without an array is refused rather than read as a clear of everything.
  EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);

  // Depth without a depth surface is refused.
  device_->SetDepthStencilSurface(nullptr);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  back->Release();
}

TEST_F(D3D9Device, ClearWritesDepthAndStencilInTheirFormat) {
  IDirect3DSurface9* depth = nullptr;
  // A lockable 16-bit format lets the test read the stored depth through LockRect.
  ASSERT_EQ(device_->CreateDepthStencilSurface(4, 4, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                               nullptr),
            D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no stencil bits
  // The viewport is larger than this 4 by 4 surface, so the clear also has to stop at the
  // surface's own edges.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(depth->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Four pixels of two bytes give a pitch of 8 with no padding, which is why index 15 below is the
  // last pixel of the last row.
  EXPECT_EQ(locked.Pitch, 8);
  // 0.5 * 65535 is 32767.5, and the stored value is rounded up to 32768, not cut off.
  EXPECT_EQ(static_cast<uint16_t*>(locked.pBits)[15], 32768u);
  depth->UnlockRect();
  depth->Release();

  // Depth and stencil share a word: each clear keeps the other's bits.
  IDirect3DSurface9* packed = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &packed, nullptr),
            D3D_OK);
  device_->SetDepthStencilSurface(packed);
  // The test goes to the implementation's memory because D24S8 is not a lockable format.
  d3d9_impl::level_memory& m = static_cast<d3d9_impl::surface_impl*>(packed)->memory();
  // A whole-surface clear is written out when the memory is read.
  auto word = [&](int i) {
    // This has to run before each read, since every clear may leave a new value waiting that the
    // bytes do not show yet.
    d3d9_impl::touch(m);
    return reinterpret_cast<const uint32_t*>(m.bytes.data())[i];
  };
  // Depth takes the upper 24 bits and stencil the lower 8: 1.0 becomes 0xFFFFFF and 0x5A follows
  // it.
  device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0x5A);
  EXPECT_EQ(word(0), 0xFFFFFF5Au);
  // A depth of 0.0 is passed without its flag and must be ignored, so the upper bits stay
  // 0xFFFFFF.
  device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, 0x01);
  EXPECT_EQ(word(15), 0xFFFFFF01u);
  // Now the stencil argument 0xFF is the one without a flag. Depth drops to 0 and the 0x01 written
  // before stays.
  device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0xFF);
  EXPECT_EQ(word(5), 0x00000001u);
  packed->Release();
}

TEST_F(D3D9Device, PresentKeepsTheLastFramesAndClosesTheFramesLog) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Clear, SetRenderState and Present itself make three: the present is logged in the frame it
  // closes, and the next frame starts empty.
  EXPECT_EQ(d3d9_control_last_frame().calls.size(), 3u);
  EXPECT_TRUE(d3d9_control_current_frame().calls.empty());
  // The hash is copied out because the first frame itself will have left the short list of kept
  // frames by the time it is compared.
  uint64_t black = d3d9_control_presented().back().hash;
  for (uint32_t colour : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u, 0xFFFFFFFFu}) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
  // One present before the loop and five in it make six, and only the newest four are kept,
  // numbered 3 to 6. Index 2 is therefore frame 5, the second black one, whose hash must match
  // frame 1, and index 1 is frame 4, which is red.
  const std::vector<d3d9_presented_frame>& frames = d3d9_control_presented();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames.front().number, 3u);
  EXPECT_EQ(frames.back().number, 6u);
  EXPECT_EQ(d3d9_control_presents(), 6u);
  EXPECT_EQ(frames.back().width, 64u);
  EXPECT_EQ(frames.back().height, 32u);
  EXPECT_EQ(frames.back().pixels[100], 0xFFFFFFFFu);
  EXPECT_EQ(frames[2].hash, black);
  EXPECT_NE(frames[1].hash, black);
  // Inside a scene there is no present.
  device_->BeginScene();
  // The scene stays open after the refused Present and the refused second BeginScene, so the one
  // EndScene below closes it and the next has nothing to close.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  device_->EndScene();
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
}

// Reset gives way only when the program holds nothing in video memory; then
// every state is back at its default.
TEST_F(D3D9Device, ResetRefusesWhileVideoMemoryIsHeldThenRestoresTheDefaults) {
  // The default pool stands for video memory, which a reset cannot carry over. The managed texture
  // next to it may stay held across the reset.
  IDirect3DTexture9* target = texture(16, 16, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  IDirect3DTexture9* managed = texture(16, 16, 0, D3DPOOL_MANAGED);
  IDirect3DSurface9* level = nullptr;
  target->GetSurfaceLevel(0, &level);
  device_->SetRenderTarget(0, level);
  // The surface stays bound as the render target after this, but the program's claim on it is
  // gone. What still blocks the first Reset is the reference to the texture.
  level->Release();
  device_->SetTexture(0, managed);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  float one[4] = {1, 1, 1, 1};
  // Register 5 starts at float 20, the index read back after the reset.
  device_->SetVertexShaderConstantF(5, one, 1);

  D3DPRESENT_PARAMETERS p = parameters(32, 16);
  EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(render_state(device_, D3DRS_CULLMODE), 1u);  // a refused reset changes nothing
  // The back buffer held by the program blocks it too.
  EXPECT_EQ(target->Release(), 0u);
  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, 0, &back);
  EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
  back->Release();

  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  // The device has a back buffer of its own again at this point, and it does not show up in this
  // count.
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_DEFAULT), 0u);  // the bound target went with the binding
  expect_defaults(device_);
  // The register set to ones before the reset has to read 0, and there is no getter for it in use
  // here, so the test asks the implementation.
  EXPECT_EQ(static_cast<d3d9_impl::device_impl*>(device_)->constant(false, 20), 0.0f);
  D3DVIEWPORT9 v{};
  device_->GetViewport(&v);
  EXPECT_EQ(v.Width, 32u);
  EXPECT_EQ(v.Height, 16u);
  ASSERT_EQ(device_->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  back->Release();
  // The test held the one reference, so 0 says the reset neither added one nor left one behind.
  EXPECT_EQ(managed->Release(), 0u);  // the managed texture was unbound, not lost
}

// A lost device: the next Present fails, the device answers lost k times and
// then "not reset" until a Reset succeeds.
TEST_F(D3D9Device, LossInjection) {
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  // The argument is how many times TestCooperativeLevel will answer lost before it changes to not
  // reset.
  d3d9_control_lose_device(2);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);  // lost only at the present
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // Presenting again on a lost device fails the same way and uses up none of the two answers.
  // Failed presents are not counted as frames either.
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(d3d9_control_presents(), 0u);
  D3DPRESENT_PARAMETERS p = parameters(64, 32);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  // This refused Reset lies between the two lost answers and does not use one up: the next line
  // still gets the second.
  EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);  // too early
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The not-reset answer repeats for as long as no Reset succeeds, so asking does not bring the
  // device back.
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Creating a default-pool texture still works in this state, and holding it makes Reset fail for
  // the usual reason. The device must then still say not reset, so that the program can release it
  // and try again.
  IDirect3DTexture9* held = texture(4, 4, 0, D3DPOOL_DEFAULT);
  EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  held->Release();
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(d3d9_control_presents(), 1u);
}

TEST_F(D3D9Device, TheCallLogNamesCallsAndCountsThem) {
  d3d9_control_clear_log();
  device_->SetRenderState(D3DRS_ZENABLE, 1);
  device_->SetRenderState(D3DRS_ZFUNC, 4);
  device_->SetSamplerState(2, D3DSAMP_MAGFILTER, 2);
  const d3d9_frame_log& log = d3d9_control_current_frame();
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[0].name, "SetRenderState");
  // The arguments are logged as numbers, not names: 7 is D3DRS_ZENABLE, and in the sampler call
  // below 5 is D3DSAMP_MAGFILTER.
  EXPECT_EQ(log.calls[0].args, "7, 1");
  EXPECT_EQ(log.calls[2].name, "SetSamplerState");
  EXPECT_EQ(log.calls[2].args, "2, 5, 2");
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 2u);
  // A name that is no logged call answers 0 instead of failing, so a misspelt name in a test looks
  // like a call that was not made.
  EXPECT_EQ(d3d9_control_count("Nothing"), 0u);
  uint64_t total = d3d9_control_total_calls();
  // Without the log only the counts are kept.
  d3d9_control_set_logging(false);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  EXPECT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 3u);
  // The total runs on independently of logging, so the call made with the log off still adds one.
  EXPECT_EQ(d3d9_control_total_calls(), total + 1);
  d3d9_control_set_logging(true);
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(d3d9_control_count("SetRenderState"), 0u);
  // Three calls logged before logging went off plus the Present. The call made while it was off is
  // in the counts but not here.
  EXPECT_EQ(d3d9_control_last_frame().calls.size(), 4u);  // ... and the present
}

TEST_F(D3D9Device, CallsFromAnotherThreadAreViolations) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  void* data = nullptr;
  // Locked on the device's thread, so the lock itself is no violation and only the worker's own
  // device call can be recorded.
  ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  std::thread worker([&] {
    std::memset(data, 7, 64);  // writing locked memory is fine
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  });
  // The join comes before Unlock because the worker writes through the locked pointer, which must
  // not be used after the unlock.
  worker.join();
  vb->Unlock();
  // Exactly one entry, the name of the offending call: neither the worker's writes nor the main
  // thread's calls add to it.
  ASSERT_EQ(d3d9_control_current_frame().violations, std::vector<std::string>{"SetRenderState"});
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  // Violations travel with their frame: Present moves them to the last one and the next starts
  // without any.
  EXPECT_EQ(d3d9_control_last_frame().violations.size(), 1u);
  EXPECT_TRUE(d3d9_control_current_frame().violations.empty());
  vb->Release();
}

TEST_F(D3D9Device, PerformanceMarkersAreKeptPerThreadAndCountedAtThePresent) {
  D3DPERF_BeginEvent(0, u"frame");
  std::thread worker([] {
    // The returned level counts the events already open on the calling thread. It is 0 here
    // although the main thread has "frame" open.
    EXPECT_EQ(D3DPERF_BeginEvent(0, u"job"), 0);  // a thread of its own nesting
    EXPECT_EQ(d3d9_control_open_events(), std::vector<std::string>{"job"});
  });
  worker.join();
  D3DPERF_BeginEvent(0, u"scene");
  // The worker ended with "job" still open, and this thread's list does not contain it.
  EXPECT_EQ(d3d9_control_open_events(), (std::vector<std::string>{"frame", "scene"}));
  D3DPERF_EndEvent();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  // "scene" was closed and "frame" was not, so one event is open when the frame is presented. The
  // closing call comes after, and the next frame reports none.
  EXPECT_EQ(d3d9_control_last_frame().open_events_at_present, 1);
  EXPECT_EQ(d3d9_control_count("D3DPERF_BeginEvent"), 0u);
  EXPECT_EQ(d3d9_control_last_frame().calls[0].name, "D3DPERF_BeginEvent");
  EXPECT_EQ(d3d9_control_last_frame().calls[0].args, "frame");
  // Two begins, one end and the present, all from the device's thread.
  EXPECT_EQ(d3d9_control_last_frame().calls.size(), 4u);  // the worker's marker is not the device's
  D3DPERF_EndEvent();
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(d3d9_control_last_frame().open_events_at_present, 0);
}

// What each draw saw, and the render states changed since the draw before.
TEST_F(D3D9Device, EachDrawLeavesASnapshot) {
  // Three floats and two floats make a vertex of 20 bytes, the stride used throughout this test.
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                  {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  IDirect3DVertexBuffer9* vb = nullptr;
  // 160 bytes hold eight vertices, but the stream is bound 20 bytes in, which leaves vertices 0 to
  // 6.
  ASSERT_EQ(device_->CreateVertexBuffer(20 * 8, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  // 12 bytes are six 16-bit indices, exactly enough for two triangles of a list.
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  std::vector<uint32_t> vblob = d3d9_blob::make(d3d9_blob::vertex_version, 11);
  std::vector<uint32_t> pblob = d3d9_blob::make(d3d9_blob::pixel_version, 12);
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(vblob.data(), &vs), D3D_OK);
  ASSERT_EQ(device_->CreatePixelShader(pblob.data(), &ps), D3D_OK);
  IDirect3DTexture9* t = texture(4, 4, 0, D3DPOOL_MANAGED);

  // Without a declaration, or with a stream too short, nothing is drawn.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  device_->SetVertexDeclaration(declaration);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
  device_->SetStreamSource(0, vb, 20, 20);
  // Four triangles in a strip take 4 + 2 vertices, here 2 to 7. Vertex 7 would end at byte 20 + 8
  // * 20 = 180 of 160.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 4), D3DERR_INVALIDCALL);  // vertices 2-7 pass the end
  device_->SetVertexShader(vs);
  device_->SetPixelShader(ps);
  device_->SetTexture(1, t);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);  // the value it had
  device_->SetRenderState(D3DRS_ALPHAREF, 5);
  // Two changes of one state before a draw are to be reported once, with the last value.
  device_->SetRenderState(D3DRS_ALPHAREF, 84);
  // Clearing the log leaves the pending state changes in place: the draw below still reports those
  // made before it.
  d3d9_control_clear_log();
  // From vertex 1 the same six vertices end at byte 20 + 7 * 20 = 160, the exact end of the
  // buffer, so the draw is accepted.
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 4), D3D_OK);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // A refused draw leaves no snapshot and does not use up the state changes. The blend change just
  // made is still reported by the indexed draw that succeeds.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2), D3DERR_INVALIDCALL);  // no indices
  device_->SetIndices(ib);
  // Starting at index 1, two triangles need indices 1 to 6, and the buffer ends at 5.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 1, 2), D3DERR_INVALIDCALL);  // 7 indices
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 6, 0, 2), D3DERR_INVALIDCALL);  // vertex 8
  // A base of 1 puts the six vertices at 1 to 6, the last position that fits, and the indices
  // start at 0, so both limits are met exactly.
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 6, 0, 2), D3D_OK);

  const std::vector<d3d9_draw_snapshot>& draws = d3d9_control_current_frame().draws;
  ASSERT_EQ(draws.size(), 2u);
  // This and the one below refer into the vector, which a later draw can move when it grows. The
  // checks after the next draw therefore go through draws again.
  const d3d9_draw_snapshot& a = draws[0];
  EXPECT_EQ(a.primitive, D3DPT_TRIANGLESTRIP);
  EXPECT_FALSE(a.indexed);
  EXPECT_EQ(a.primitives, 4u);
  EXPECT_EQ(a.start, 1u);
  EXPECT_EQ(a.vertices, 6u);
  EXPECT_EQ(a.vertex_shader_id, 11u);
  EXPECT_EQ(a.pixel_shader_id, 12u);
  EXPECT_EQ(a.declaration, declaration);
  EXPECT_EQ(a.streams[0], vb);
  EXPECT_EQ(a.stream_offsets[0], 20u);
  EXPECT_EQ(a.stream_strides[0], 20u);
  EXPECT_EQ(a.textures[1], t);
  EXPECT_EQ(a.textures[0], nullptr);
  EXPECT_EQ(a.depth != nullptr, true);
  EXPECT_EQ(a.viewport.Width, 64u);
  // The depth function was set to the value it already had, so it is left out. A change is judged
  // by the value at the previous draw, not by whether the setter was called.
  EXPECT_EQ(a.state_changes, (std::vector<std::pair<uint32_t, uint32_t>>{{D3DRS_CULLMODE, 1}, {D3DRS_ALPHAREF, 84}}));
  const d3d9_draw_snapshot& b = draws[1];
  EXPECT_TRUE(b.indexed);
  EXPECT_EQ(b.indices, ib);
  EXPECT_EQ(b.vertices, 6u);
  EXPECT_EQ(b.state_changes, (std::vector<std::pair<uint32_t, uint32_t>>{{D3DRS_ALPHABLENDENABLE, 1}}));

  // A user-pointer draw reads its vertices, keeps them in its snapshot and
  // leaves the first stream unbound.
  float vertices[4 * 5 + 1] = {};
  // One float more than four vertices need. The snapshot must stop at 80 bytes and leave the last
  // one out.
  for (int i = 0; i < 21; ++i) vertices[i] = static_cast<float>(i);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, 20), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, 20), D3D_OK);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_TRUE(draws[2].user_pointer);
  // Two triangles in a strip take four vertices, and four times the stride of 20 gives the 80
  // bytes kept.
  EXPECT_EQ(draws[2].vertices, 4u);
  EXPECT_EQ(draws[2].stream_strides[0], 20u);
  EXPECT_TRUE(draws[2].state_changes.empty());
  ASSERT_EQ(draws[2].user_vertices.size(), 80u);
  EXPECT_EQ(std::memcmp(draws[2].user_vertices.data(), vertices, 80), 0);
  EXPECT_TRUE(draws[0].user_vertices.empty());
  IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
  UINT offset = 1, stride = 1;
  // Direct3D 9 leaves stream 0 unset after a user-pointer draw, so code that draws from a buffer
  // next has to bind it again.
  device_->GetStreamSource(0, &stream, &offset, &stride);
  EXPECT_EQ(stream, nullptr);

  // A frame's first draw reports what changed since the frame began.
  device_->Present(nullptr, nullptr, nullptr, nullptr);
  // Blending was already on when the frame was presented, so setting it again is no change, and
  // only the depth-write state is reported below.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, vertices, 20);
  EXPECT_EQ(d3d9_control_current_frame().draws[0].state_changes,
            (std::vector<std::pair<uint32_t, uint32_t>>{{D3DRS_ZWRITEENABLE, 0}}));

  declaration->Release();
  vb->Release();
  ib->Release();
  vs->Release();
  ps->Release();
  t->Release();
}

// The full-screen copy runs natively: stage 0's top level fills the viewport.
TEST_F(D3D9Device, TheNativeCopyProgramFillsTheViewportFromStageZero) {
  IDirect3DTexture9* frame = texture(8, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  IDirect3DSurface9* level = nullptr;
  frame->GetSurfaceLevel(0, &level);
  device_->SetRenderTarget(0, level);
  device_->SetDepthStencilSurface(nullptr);
  // The source is filled whole and then its left half turned red, so columns 0 to 3 differ from
  // columns 4 to 7 and a wrong horizontal mapping would show.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
  D3DRECT left{0, 0, 4, 4};
  device_->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  level->Release();

  IDirect3DSurface9* back = nullptr;
  device_->GetBackBuffer(0, 0, 0, &back);
  // Binding the back buffer also sets the viewport back to 64 by 32, the area the copy is to fill.
  device_->SetRenderTarget(0, back);
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                  {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  device_->CreateVertexDeclaration(elements, &declaration);
  device_->SetVertexDeclaration(declaration);
  std::vector<uint32_t> copy = d3d9_blob::make(d3d9_blob::pixel_version, d3d9_blob::native_copy_program);
  std::vector<uint32_t> other = d3d9_blob::make(d3d9_blob::pixel_version, 5);
  IDirect3DPixelShader9* copy_ps = nullptr;
  IDirect3DPixelShader9* other_ps = nullptr;
  device_->CreatePixelShader(copy.data(), &copy_ps);
  device_->CreatePixelShader(other.data(), &other_ps);
  device_->SetTexture(0, frame);
  // All positions are zero: the copy takes its area from the viewport, so the vertices only have
  // to be present.
  float quad[4 * 5] = {};
  device_->SetPixelShader(other_ps);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20);
  // The back buffer has not been written yet and reads as zeroes, and the draw with an ordinary
  // program leaves it so.
  EXPECT_EQ(d3d9_control_read_pixels(back)[0], 0u);  // any other program draws nothing
  device_->SetPixelShader(copy_ps);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20);
  std::vector<uint32_t> pixels = d3d9_control_read_pixels(back);
  // Each source pixel covers 64 / 8 = 8 columns, so columns 0 to 31 come from the red half and
  // column 32 is the first from the other.
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[31], 0xFFFF0000u);
  EXPECT_EQ(pixels[32], 0xFF336699u);
  EXPECT_EQ(pixels[31 * 64 + 63], 0xFF336699u);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The frame shown must equal what was read just before the present, with no change made between
  // the two.
  EXPECT_EQ(d3d9_control_presented().back().pixels, pixels);

  back->Release();
  frame->Release();
  declaration->Release();
  copy_ps->Release();
  other_ps->Release();
}

// Every draw keeps all float constants of both stages and the bound
// shaders' tables, so a test reads a constant by its name as the draw saw
// it; later changes make new images and leave the earlier draws' alone.
TEST_F(D3D9Device, DrawsKeepEveryFloatConstantAndTheBoundShaders) {
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  // The braces hold the program number and its native parameters, and the list holds the named
  // constants with their registers. "tint" sits in 255, the last vertex register, and "fog" in
  // 223, the last pixel register, so an image cut short would lose them.
  std::vector<uint32_t> vblob = d3d9_blob::make(
      d3d9_blob::vertex_version, {21, {7}}, {d3d9_blob::float4x4("worldViewProj", 0), d3d9_blob::float4("tint", 255)});
  std::vector<uint32_t> pblob = d3d9_blob::make(d3d9_blob::pixel_version, {22, {1, 2}},
                                                {d3d9_blob::float4("fog", 223), d3d9_blob::sampler2d("diffuse", 0)});
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(vblob.data(), &vs), D3D_OK);
  ASSERT_EQ(device_->CreatePixelShader(pblob.data(), &ps), D3D_OK);
  device_->SetVertexDeclaration(declaration);
  float matrix[16];
  // The values 1 to 16 make each float tell its position: index 15 must read 16.
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i + 1);
  const float tint[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  const float fog[4] = {9, 8, 7, 6};
  device_->SetVertexShaderConstantF(0, matrix, 4);
  device_->SetVertexShaderConstantF(255, tint, 1);
  device_->SetPixelShaderConstantF(223, fog, 1);
  const float points[3 * 2] = {};
  d3d9_control_clear_log();
  // The constants are already set here, so this draw shows they are kept even when no shader is
  // bound to name them.
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, 12), D3D_OK);  // no shaders yet
  device_->SetVertexShader(vs);
  device_->SetPixelShader(ps);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, 12), D3D_OK);
  const float other_tint[4] = {1, 1, 1, 0};
  device_->SetVertexShaderConstantF(255, other_tint, 1);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, 12), D3D_OK);

  const std::vector<d3d9_draw_snapshot>& draws = d3d9_control_current_frame().draws;
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].vertex_shader, nullptr);
  EXPECT_EQ(draws[0].pixel_shader, nullptr);
  // Names are looked up in the bound shader's table. With no shader there is none, and the answer
  // is empty although the registers hold the values.
  EXPECT_TRUE(d3d9_snapshot_constant(draws[0], false, "tint").empty());
  for (const d3d9_draw_snapshot& d : draws) {
    ASSERT_NE(d.vs_constants, nullptr);
    ASSERT_NE(d.ps_constants, nullptr);
    EXPECT_EQ(d.vs_constants->size(), 256u * 4);
    EXPECT_EQ(d.ps_constants->size(), 224u * 4);
    EXPECT_EQ((*d.vs_constants)[15], 16.0f);
    EXPECT_EQ((*d.ps_constants)[223 * 4 + 3], 6.0f);
  }
  // Nothing changed between the first two draws: one image serves both.
  EXPECT_EQ(draws[0].vs_constants, draws[1].vs_constants);
  // These compare the shared pointers, not the contents. Setting a vertex constant replaces the
  // vertex image alone, and the pixel image goes on being shared.
  EXPECT_NE(draws[1].vs_constants, draws[2].vs_constants);
  EXPECT_EQ(draws[1].ps_constants, draws[2].ps_constants);

  const d3d9_draw_snapshot& d = draws[1];
  ASSERT_NE(d.vertex_shader, nullptr);
  EXPECT_EQ(d.vertex_shader->program_id, 21u);
  EXPECT_EQ(d.vertex_shader->native_parameters, (std::vector<uint32_t>{7}));
  EXPECT_EQ(d.pixel_shader->native_parameters, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(d3d9_snapshot_constant(d, false, "worldViewProj"), std::vector<float>(matrix, matrix + 16));
  EXPECT_EQ(d3d9_snapshot_constant(d, false, "tint"), std::vector<float>(tint, tint + 4));
  // The second draw still answers the old tint above and the third the new one, so the later
  // change did not reach back into an earlier image.
  EXPECT_EQ(d3d9_snapshot_constant(draws[2], false, "tint"), std::vector<float>(other_tint, other_tint + 4));
  EXPECT_EQ(d3d9_snapshot_constant(d, true, "fog"), std::vector<float>(fog, fog + 4));
  // A sampler has no float registers, and a name is the shader's own stage.
  EXPECT_TRUE(d3d9_snapshot_constant(d, true, "diffuse").empty());
  EXPECT_TRUE(d3d9_snapshot_constant(d, true, "tint").empty());
  EXPECT_EQ(d.pixel_shader->find("diffuse")->type, d3d9_blob::value_type::sampler_2d);

  // A reset takes the constants back to 0.
  device_->SetVertexShader(nullptr);
  device_->SetPixelShader(nullptr);
  declaration->Release();
  vs->Release();
  ps->Release();
  D3DPRESENT_PARAMETERS p = parameters(64, 32);
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  // The earlier declaration was released and the reset took its binding, so a new one must be made
  // and bound before a draw is accepted.
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  device_->SetVertexDeclaration(declaration);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, points, 12), D3D_OK);
  const d3d9_draw_snapshot& after = d3d9_control_current_frame().draws.back();
  EXPECT_EQ((*after.vs_constants)[15], 0.0f);
  // The snapshot shares ownership of its image, so the constants of a draw made before the reset
  // remain readable after it.
  EXPECT_EQ((*draws[1].vs_constants)[15], 16.0f);
  declaration->Release();
}

}  // namespace

// A clear of a whole target is kept as its colour until something reads the
// memory: a read of the texture, of its surface, a partial clear over it and
// the presented frame all see the cleared pixels.
TEST_F(D3D9Device, AWholeClearIsSeenByEveryReaderOfTheMemory) {
  IDirect3DTexture9* target = texture(8, 8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  // The first reader here is the texture, although the clear went through its surface: both must
  // see the same memory.
  std::vector<uint32_t> read = d3d9_control_read_texture(target, 0);
  ASSERT_EQ(read.size(), 64u);
  EXPECT_EQ(read[0], 0xFF336699u);
  EXPECT_EQ(read[63], 0xFF336699u);

  // A partial clear writes over the kept colour, not over stale bytes.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
  // In this 8 by 8 target the corner is indices 0, 1, 8 and 9. Index 2 is just outside it and has
  // to show the black of the clear before.
  D3DRECT corner{0, 0, 2, 2};
  ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
  read = d3d9_control_read_pixels(level);
  ASSERT_EQ(read.size(), 64u);
  EXPECT_EQ(read[0], 0xFFFFFFFFu);
  EXPECT_EQ(read[9], 0xFFFFFFFFu);
  EXPECT_EQ(read[2], 0xFF000000u);
  EXPECT_EQ(read[63], 0xFF000000u);
  level->Release();

  // A presented frame of one cleared colour reads and hashes as if its
  // pixels had been copied.
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  // Reading puts the colour into the memory, so the first present copies real pixels. The second
  // clear is not read before its present, which takes the short way. Both frames have to come out
  // alike.
  const std::vector<uint32_t> expected = d3d9_control_read_pixels(back);  // written out here
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // kept as its colour
  const std::vector<d3d9_presented_frame>& frames = d3d9_control_presented();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.back().pixels, expected);
  // The pixels were compared with those read earlier, and the hash is compared with the frame
  // before, since that one went the other way.
  EXPECT_EQ(frames.back().hash, frames[frames.size() - 2].hash);
  back->Release();
  target->Release();
}

namespace {
// Hands its variable arguments to the log's formatter through a va_list. As with printf, each
// argument must have the type its conversion expects, so strings go in as C strings. The 64-byte
// buffer limits a result to 63 characters.
std::string formatted(const char* format, ...) {
  char ours[64];
  va_list list;
  va_start(list, format);
  d3d9_impl::format_call_args(ours, sizeof ours, format, list);
  va_end(list);
  return ours;
}
}  // namespace

// The log writes its arguments as the C library would, and never past its
// buffer.
TEST(D3D9CallLog, ArgumentsAreWrittenAsPrintfWould) {
  EXPECT_EQ(formatted("%u, 0x%x, 0x%08x, %g, %u", 2u, 7u, 0xFF00u, 0.5, 0u), "2, 0x7, 0x0000ff00, 0.5, 0");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal,
  // and its negation would have a wider type than %d takes.
  EXPECT_EQ(formatted("%d, %d, %u", -2147483647 - 1, -5, 4294967295u), "-2147483648, -5, 4294967295");
  EXPECT_EQ(formatted("%s, %s", "0x1234abcd", "null"), "0x1234abcd, null");
  EXPECT_EQ(formatted("%s", ""), "");
  EXPECT_EQ(formatted("%u, %u, %u, %u, %g, %g", 0u, 1u, 640u, 480u, 0.0, 1.0), "0, 1, 640, 480, 0, 1");
  EXPECT_EQ(formatted("100%%"), "100%");
  // %g gives six significant digits: 123456 still fits, 1e7 changes to an exponent, and the sign
  // of a negative zero is kept.
  EXPECT_EQ(formatted("%g, %g, %g, %g, %g", -3.0, 0.25, 1e7, -0.0, 123456.0), "-3, 0.25, 1e+07, -0, 123456");
  int object = 0;
  char address[16];
  // Only the low 32 bits of the address are written, on 64-bit platforms too, and null becomes a
  // word. This is where %p departs from the C library.
  std::snprintf(address, sizeof address, "0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&object)));
  EXPECT_EQ(formatted("%p, %p", static_cast<const void*>(&object), static_cast<const void*>(nullptr)),
            std::string(address) + ", null");
  // The pieces come to 82 characters, and 63 are left beside the terminating zero.
  const std::string longest = formatted("%s%s%s%s", std::string(40, 'a').c_str(), std::string(40, 'b').c_str(),
                                        "c", "d");
  EXPECT_EQ(longest.size(), 63u);
}

// The log keeps a call's words and writes them out only when the frame is
// read: the text read back is what formatting at the call gave, for every
// kind of argument, after the arguments' own storage is gone.
TEST_F(D3D9Device, LoggedCallsReadBackAsTheyWereFormattedAtTheCall) {
  IDirect3DTexture9* t = texture(4, 4, 0, D3DPOOL_MANAGED);
  ASSERT_NE(t, nullptr);
  // SetTexture takes the base interface, and converting to a base can change the address. The
  // expected text has to use the same face of the object as the log does.
  const void* texture_face = static_cast<IDirect3DBaseTexture9*>(t);
  const void* none = nullptr;
  // Each row makes one call and carries the text that formatting its arguments at once gives. The
  // call is a plain function pointer, so the lambdas capture nothing and receive the device and
  // texture as parameters.
  struct row {
    const char* kinds;
    void (*call)(IDirect3DDevice9*, IDirect3DTexture9*);
    const char* name;
    std::string eager;
  };
  const row rows[] = {
      {"%u", [](IDirect3DDevice9* d, IDirect3DTexture9*) { d->SetRenderState(D3DRS_ZENABLE, 4294967295u); },
       "SetRenderState", formatted("%u, %u", 7u, 4294967295u)},
      {"%x %0Nx %g (a fraction)",
       [](IDirect3DDevice9* d, IDirect3DTexture9*) { d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF00u, 0.5f, 3); },
       "Clear", formatted("%u, 0x%x, 0x%08x, %g, %u", 0u, 1u, 0x00FF00u, 0.5, 3u)},
      {"%g (whole and not)",
       [](IDirect3DDevice9* d, IDirect3DTexture9*) {
         D3DVIEWPORT9 v{1, 2, 30, 20, 0.25f, 1.0f};
         d->SetViewport(&v);
       },
       "SetViewport", formatted("%u, %u, %u, %u, %g, %g", 1u, 2u, 30u, 20u, 0.25, 1.0)},
      {"%d",
       [](IDirect3DDevice9* d, IDirect3DTexture9*) {
         // A negative edge and the largest int show that the arguments are logged as given, with
         // their sign and without being cut to the target.
         RECT r{-3, 0, 40, 2147483647};
         d->SetScissorRect(&r);
       },
       "SetScissorRect", formatted("%d, %d, %d, %d", -3, 0, 40, 2147483647)},
      {"%p (an object)", [](IDirect3DDevice9* d, IDirect3DTexture9* tex) { d->SetTexture(2, tex); }, "SetTexture",
       formatted("%u, %p", 2u, texture_face)},
      {"%p (null)", [](IDirect3DDevice9* d, IDirect3DTexture9*) { d->SetTexture(2, nullptr); }, "SetTexture",
       formatted("%u, %p", 2u, none)},
      {"%s (a literal)",
       [](IDirect3DDevice9*, IDirect3DTexture9* tex) {
         RECT r{0, 0, 1, 1};
         tex->AddDirtyRect(&r);
       },
       "AddDirtyRect", formatted("%p, %s", texture_face, "rect")},
      {"%s (a text that does not live on)",
       [](IDirect3DDevice9*, IDirect3DTexture9*) {
         // The name is overwritten right after the event begins and destroyed before the log is
         // read, so the text can match only if the log took its own copy.
         std::u16string name(40, u'n');  // past any small-string buffer
         D3DPERF_BeginEvent(0, name.c_str());
         name.assign(40, u'x');
         D3DPERF_EndEvent();
       },
       "D3DPERF_BeginEvent", formatted("%s", std::string(40, 'n').c_str())},
      {"no arguments", [](IDirect3DDevice9* d, IDirect3DTexture9*) { d->BeginScene(), d->EndScene(); }, "BeginScene",
       formatted("%s", "")},
  };
  // The log is cleared for each row, so index 0 is that row's own call. Rows that make a second
  // call to tidy up, such as EndEvent or EndScene, leave it unchecked at index 1.
  for (const row& r : rows) {
    d3d9_control_clear_log();
    r.call(device_, t);
    const d3d9_frame_log& frame = d3d9_control_current_frame();
    ASSERT_FALSE(frame.calls.empty()) << r.kinds;
    EXPECT_EQ(frame.calls[0].name, r.name) << r.kinds;
    EXPECT_EQ(frame.calls[0].args, r.eager) << r.kinds;
  }

  // Read once, a frame's later calls are still written out when it is read
  // again, and the presented frame keeps its own.
  d3d9_control_clear_log();
  device_->SetRenderState(D3DRS_ZENABLE, 1);
  // This first read turns the call into text. The call added next must be written out by the
  // following read without repeating the first.
  EXPECT_EQ(d3d9_control_current_frame().calls.size(), 1u);
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  ASSERT_EQ(d3d9_control_current_frame().calls.size(), 2u);
  EXPECT_EQ(d3d9_control_current_frame().calls[1].args, "7, 0");
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, 2);
  // The new frame already has a call of its own when this is read, and it must not appear among
  // the two state calls and the present.
  const d3d9_frame_log& last = d3d9_control_last_frame();
  ASSERT_EQ(last.calls.size(), 3u);
  EXPECT_EQ(last.calls[2].name, "Present");
  ASSERT_EQ(d3d9_control_current_frame().calls.size(), 1u);
  EXPECT_EQ(d3d9_control_current_frame().calls[0].args, "7, 2");
  t->Release();
}

// A new level's bytes are zeroed only when first read or changed, so memory
// a released one gave back never shows through: not to a read, a lock, a
// partial clear or a copy.
TEST_F(D3D9Device, ANewLevelReadsAsZeroesWhateverItsMemoryHeld) {
  auto dirty_target = [&] {
    IDirect3DSurface9* s = nullptr;
    // The surface is made lockable so that its bytes can be filled directly, and its size and
    // format match those made by the other lambda, so its memory is a candidate for reuse.
    EXPECT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
    std::memset(locked.pBits, 0xAB, static_cast<size_t>(locked.Pitch) * 16);
    s->UnlockRect();
    s->Release();  // its memory goes back to be taken by the next of its size
  };
  auto fresh = [&] {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr),
              D3D_OK);
    // The caller receives the only reference and has to release it.
    return s;
  };
  dirty_target();
  IDirect3DSurface9* read = fresh();
  EXPECT_EQ(d3d9_control_read_pixels(read), std::vector<uint32_t>(256, 0u));
  read->Release();

  dirty_target();
  IDirect3DSurface9* locked_one = fresh();
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(locked_one->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const uint8_t* bytes = static_cast<const uint8_t*>(locked.pBits);
  // Every byte is counted, padding between rows included, because a lock hands out the whole
  // pitch.
  EXPECT_EQ(std::count(bytes, bytes + static_cast<size_t>(locked.Pitch) * 16, 0), locked.Pitch * 16);
  locked_one->UnlockRect();
  locked_one->Release();

  dirty_target();
  IDirect3DSurface9* partly = fresh();
  ASSERT_EQ(device_->SetRenderTarget(0, partly), D3D_OK);
  D3DRECT corner{0, 0, 2, 2};
  ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  const std::vector<uint32_t> pixels = d3d9_control_read_pixels(partly);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(pixels[0], 0xFF102030u);
  EXPECT_EQ(pixels[17], 0xFF102030u);
  // The clear covers four of the 256 pixels, so 252 must still be zero. Zeroing has to come before
  // the partial write, or it would wipe the corner or leave the old bytes around it.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 252);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  // The back buffer replaces the surface as target first, so that the release below is not left
  // with a binding that keeps it alive.
  ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
  back->Release();
  partly->Release();
}

// The copy samples the source at each target pixel's place, whatever the
// ratio of the widths: halving and quartering (the down-sampling passes),
// other whole ratios, ratios that are not whole, and a viewport that starts
// inside the target.
TEST_F(D3D9Device, TheNativeCopySamplesTheSourceAtEveryRatio) {
  D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::pixel_version, d3d9_blob::native_copy_program);
  IDirect3DPixelShader9* copy = nullptr;
  ASSERT_EQ(device_->CreatePixelShader(blob.data(), &copy), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device_->CreateRenderTarget(48, 6, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
  // The source's size comes first, then the viewport on the target, whose top is fixed at 0.
  struct ratio {
    UINT source_width, source_height;
    DWORD x, width, height;
  };
  const ratio ratios[] = {
      {46, 6, 0, 23, 3},  // halving, with an odd count left over
      {96, 12, 2, 24, 6},  // quartering
      {30, 5, 1, 10, 5},   // a third
      {25, 4, 0, 10, 4},   // two and a half
      {7, 3, 3, 13, 6},    // growing
      {40, 6, 0, 20, 6},   // halving the whole row
  };
  for (const ratio& r : ratios) {
    IDirect3DTexture9* source = texture(r.source_width, r.source_height, 0, D3DPOOL_MANAGED);
    ASSERT_NE(source, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Each pixel holds its own row in the upper half and its column in the lower, so a wrong
    // sample tells where it came from, and none equals the white background. Rows are stepped by
    // the pitch, which need not equal the width in bytes.
    for (UINT y = 0; y < r.source_height; ++y)
      for (UINT x = 0; x < r.source_width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = y << 16 | x;
    source->UnlockRect(0);
    // Binding the target again widens the viewport to the whole 48 by 6. Without that, the clear
    // would be cut to the viewport of the previous round and leave its pixels behind.
    ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    D3DVIEWPORT9 viewport{r.x, 0, r.width, r.height, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    device_->SetVertexDeclaration(declaration);
    device_->SetPixelShader(copy);
    device_->SetTexture(0, source);
    const float quad[4 * 3] = {};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    const std::vector<uint32_t> pixels = d3d9_control_read_pixels(target);
    ASSERT_EQ(pixels.size(), 48u * 6);
    for (UINT y = 0; y < 6; ++y)
      for (UINT x = 0; x < 48; ++x) {
        uint32_t want = 0xFFFFFFFFu;
        // The source place is rounded down: for 25 into 10, column 3 takes 3 * 25 / 10 = 7. The
        // test for x >= r.x also keeps the unsigned subtraction from wrapping. Pixels outside the
        // viewport must still be white, which is why the whole target is walked.
        if (x >= r.x && x < r.x + r.width && y < r.height)
          want = (y * r.source_height / r.height) << 16 | ((x - r.x) * r.source_width / r.width);
        ASSERT_EQ(pixels[y * 48 + x], want) << r.source_width << " into " << r.width << " at " << x << ", " << y;
      }
    // The texture is unbound before its release, so each round's source can go before the next is
    // made.
    device_->SetTexture(0, nullptr);
    source->Release();
  }
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, 0, &back), D3D_OK);
  // The target, like the shader below, is taken off the device before the test gives up its
  // references, so nothing made here stays bound.
  ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
  back->Release();
  device_->SetPixelShader(nullptr);
  copy->Release();
  declaration->Release();
  target->Release();
}
