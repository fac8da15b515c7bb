// D3DX helpers of the Direct3D 9 stand-in: saving a texture to a file and
// making one from file bytes in memory. Only the PNG form (8-bit RGBA with
// stored deflate blocks, what our encoder in d3dx/d3dx_png.h writes) is
// written and read.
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

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59)

// The largest picture the loader takes: its bytes and its edge in texels.
// Pictures come from outside the game (the advertising service), so the
// loader is bounded before it reads anything.
constexpr UINT d3dx_max_file_bytes = 16u << 20;
constexpr UINT d3dx_max_file_edge = 2048;

// A managed A8R8G8B8 2-D texture with the full mip chain (each level a 2 x 2
// box filter of the one above) from a PNG image held in memory. Null
// arguments answer D3DERR_INVALIDCALL; bytes past the limits above, cut
// short, damaged or of any other form answer D3DXERR_INVALIDDATA and leave
// *texture null; a device that will not make the texture answers its error.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);
// Why the calling thread's last D3DXCreateTextureFromFileInMemory failed
// ("" after a success), for the caller's report.
const char* d3dx_last_create_error();
