// Our movie file: a little-endian header of 11 words, the sound-track ids,
// then each frame as raw planes (Y, Cr, Cb, and alpha when the header says
// so). The chroma planes are half the picture size, rounded up. The writer
// is tools/fixtures/movies/movie_writer.h.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t movie_file_magic = 0x564D5652;  // "RVMV"
constexpr uint32_t movie_file_version = 1;

struct movie_file_header {
  uint32_t magic;
  uint32_t version;
  uint32_t width;
  uint32_t height;
  uint32_t frame_count;
  uint32_t rate;        // frames per rate_div seconds
  uint32_t rate_div;
  uint32_t track_count;  // sound-track ids that follow
  uint32_t buffer_count;  // frame buffers the movie wants
  uint32_t has_alpha;
  uint32_t reserved;
};
static_assert(sizeof(movie_file_header) == 44);

constexpr uint32_t movie_chroma_size(uint32_t n) { return (n + 1) / 2; }

// Bytes of one frame's planes.
constexpr uint64_t movie_frame_bytes(uint32_t width, uint32_t height, bool alpha) {
  const uint64_t y = uint64_t(width) * height;
  const uint64_t c = uint64_t(movie_chroma_size(width)) * movie_chroma_size(height);
  return y + 2 * c + (alpha ? y : 0);
}

}  // namespace platform
