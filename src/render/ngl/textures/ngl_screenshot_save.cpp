// Kept apart from nglScreenshot, which needs the device: saving a texture
// needs only the texture.
#include <string>

#include "d3dx/d3dx9.h"
#include "render/ngl/textures/ngl_screenshot.h"
#include "render/ngl/textures/ngl_texture.h"

HRESULT nglSaveTexturePng(nglTexture* texture, const char* name) {
  if (!texture || !texture->d3d_texture || !name) return D3DERR_INVALIDCALL;
  // No fixed buffer: a long name is saved whole, never cut or overrun.
  std::string file = std::string(name) + ".png";
  for (char& c : file) {
    if (c == '/') c = '\\';
  }
  return D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_PNG, texture->d3d_texture, nullptr);
}
