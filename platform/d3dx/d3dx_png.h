// PNG of 8-bit RGBA images, written without compression: the image data is
// a zlib stream of stored deflate blocks, so any reader takes it and the
// writer needs no compressor. The reader takes the same form back (it is for
// tests and checks every CRC and the Adler-32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::d3dx {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// `rgba` holds width × height pixels of four bytes (R, G, B, A), row by row.
std::vector<uint8_t> png_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height);

struct png_rgba {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};
// False with a reason for anything the writer would not have made, or damage.
bool png_decode_rgba(const uint8_t* data, size_t size, png_rgba* image, std::string* error);

}  // namespace platform::d3dx
