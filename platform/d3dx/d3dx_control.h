// Test control of the D3DX stand-in: the files it was asked to write, an
// injectable failure, and a reader for the PNG files it writes. Inert unless used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx/d3dx9.h"

struct d3dx_saved_file {
  std::string name;       // as the caller gave it (Windows form)
  std::string host_path;  // where it went; empty when refused before mapping
  UINT width;             // of the level written (0 when nothing was)
  UINT height;
  HRESULT result;
};
// Every D3DXSaveTextureToFileA call since the last clear, in order.
std::vector<d3dx_saved_file> d3dx_control_saved_files();
void d3dx_control_clear();
// The next save answers `result` without writing (S_OK: no fault).
void d3dx_control_fail_next_save(HRESULT result);

struct d3dx_png_image {
  UINT width = 0;
  UINT height = 0;
  std::vector<uint32_t> pixels;  // A8R8G8B8, row by row, as the device keeps them
};
// Reads an 8-bit RGBA PNG whose image data is zlib with stored blocks (what
// the stand-in writes): every chunk CRC and the Adler-32 are checked. False
// with a reason for anything else or any damage.
bool d3dx_control_read_png(const std::string& host_path, d3dx_png_image* image, std::string* error);
