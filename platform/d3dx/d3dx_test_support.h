// For tests of code that saves textures: a 2-D texture with one CPU level of
// any pixels, pool and pitch, standing in for a device's texture where a test
// wants exact control (or before a device exists).
#pragma once

#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"

namespace platform::d3dx_test {

class cpu_texture final : public IDirect3DTexture9 {
 public:
  // `pixels` are width × height words, row by row; each row is stored with
  // `pitch_words` words (at least width) so a lock shows padding.
  cpu_texture(UINT width, UINT height, D3DFORMAT format, const std::vector<uint32_t>& pixels,
              UINT pitch_words = 0, D3DPOOL pool = D3DPOOL_MANAGED)
      : width_(width), height_(height), pitch_(pitch_words ? pitch_words : width), format_(format), pool_(pool) {
    bits_.assign(size_t{pitch_} * height_, 0xA5A5A5A5u);  // padding a reader must skip
    for (UINT y = 0; y < height_; ++y) memcpy(&bits_[size_t{y} * pitch_], &pixels[size_t{y} * width_], width_ * 4);
  }
  ~cpu_texture() = default;

  D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;  // a test may pose as another kind
  bool refuse_lock = false;
  int locks = 0;
  int unlocks = 0;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // owned by the test
  HRESULT GetDevice(IDirect3DDevice9** out) override { return D3DERR_INVALIDCALL; }
  D3DRESOURCETYPE GetType() override { return type; }
  DWORD GetLevelCount() override { return 1; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, 0, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
    return D3D_OK;
  }
  HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
    if (level != 0 || !locked || refuse_lock) return D3DERR_INVALIDCALL;
    ++locks;
    locked->Pitch = static_cast<INT>(pitch_ * 4);
    locked->pBits = bits_.data();
    return D3D_OK;
  }
  HRESULT UnlockRect(UINT level) override {
    ++unlocks;
    return level == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

 private:
  UINT width_, height_, pitch_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  std::vector<uint32_t> bits_;
  ULONG refs_ = 1;
};

}  // namespace platform::d3dx_test
