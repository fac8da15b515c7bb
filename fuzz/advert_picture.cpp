// Advertising pictures: the input is a picture as the advertising client
// hands it over, made into a texture the way a billboard makes one. The PNG
// reader is run on it alone first (whatever it takes is the size its header
// names, four bytes a texel), then the whole texture is made on the stand-in
// device and its top level read back in full. A damaged picture is refused
// with a reason, never read past its end.
#include <cstdint>

#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "d3dx/d3dx_png.h"
#include "fuzz_support.h"

namespace {

IDirect3DDevice9* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  g_device = fuzz_create_device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  platform::d3dx::png_rgba image;
  std::string why;
  if (platform::d3dx::png_decode_rgba(buf.data(), buf.size(), &image, &why)) {
    if (image.rgba.size() != size_t{image.width} * image.height * 4) __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  IDirect3DTexture9* made = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileInMemory(g_device, buf.data(), buf.size(), &made);
  if (hr != D3D_OK) {
    if (made != nullptr || *d3dx_last_create_error() == '\0') __builtin_trap();
    return 0;
  }
  if (made == nullptr) __builtin_trap();
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT rect{};
  if (made->GetLevelDesc(0, &desc) == D3D_OK && made->LockRect(0, &rect, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    const auto* row = static_cast<const uint8_t*>(rect.pBits);
    volatile uint32_t sum = 0;
    for (UINT y = 0; y < desc.Height; ++y, row += rect.Pitch)
      for (UINT x = 0; x < desc.Width; ++x) sum = sum + reinterpret_cast<const uint32_t*>(row)[x];
    made->UnlockRect(0);
  }
  made->Release();
  return 0;
}
