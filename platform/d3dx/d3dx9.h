// D3DX helpers of the Direct3D 9 stand-in: saving a texture to a file.
// Only the PNG form is written, with our own encoder (d3dx/d3dx_png.h).
#pragma once

#include "d3d9/d3d9.h"

typedef enum _D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

// Writes level 0 of a 2-D A8R8G8B8 or X8R8G8B8 texture as an RGBA PNG (X8
// gives opaque alpha). The name is a Windows path ('\\' separators) taken
// relative to the current folder; names that would leave it (absolute,
// drive-qualified, climbing out with "..", or through a symbolic link) are
// refused, as is an unknown file format or texture kind (D3DERR_INVALIDCALL).
// A file that cannot be written answers E_FAIL. The palette is not used.
HRESULT D3DXSaveTextureToFileA(const char* name, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const void* palette);
