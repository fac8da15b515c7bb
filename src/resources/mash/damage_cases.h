#pragma once
// Test support: damaged copies of a valid image, for the corruption tests of
// the loaders. Every damage is deterministic (the seed picks the sampled
// offsets and the random words), and each copy is handed out in a block that
// ends exactly where the image ends, so that under AddressSanitizer a read or
// write one byte past the image is reported.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crt/crt.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RUVADE_DAMAGE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RUVADE_DAMAGE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RUVADE_DAMAGE_POISON(p, n) ((void)(p), (void)(n))
#define RUVADE_DAMAGE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace damage {

// Bytes at a 16-aligned address with the rest of the last 16-byte granule
// made unreadable, so the image's end is the block's end.
class tight_buffer {
 public:
  explicit tight_buffer(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    rounded_ = (size_ + 15) / 16 * 16 + 16;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(16, rounded_));
    if (size_) std::memcpy(data_, bytes.data(), size_);
    std::memset(data_ + size_, 0xCD, rounded_ - size_);
    RUVADE_DAMAGE_POISON(data_ + size_, rounded_ - size_);
  }
  ~tight_buffer() {
    RUVADE_DAMAGE_UNPOISON(data_, rounded_);
    std::free(data_);
  }
  tight_buffer(const tight_buffer&) = delete;
  tight_buffer& operator=(const tight_buffer&) = delete;

  uint8_t* data() { return data_; }
  uint32_t size() const { return static_cast<uint32_t>(size_); }
  bool holds(const void* p, uint32_t bytes = 0) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    auto b = reinterpret_cast<uintptr_t>(data_);
    return a >= b && a - b <= size_ && bytes <= size_ - (a - b);
  }

 private:
  uint8_t* data_;
  size_t size_;
  size_t rounded_;
};

struct damaged {
  std::vector<uint8_t> bytes;
  std::string what;  // for failure messages
};

// How many offsets a pass visits: every one for an image of up to
// `all_up_to` bytes; else every one in [dense_from, dense_to) and `sample`
// others drawn with the seed (always with 0 and the last offset).
struct coverage {
  uint32_t all_up_to = 512;
  uint32_t sample = 300;
  uint32_t dense_from = 0;
  uint32_t dense_to = 0;
};

inline std::vector<uint32_t> offsets(uint32_t size, uint32_t seed, const coverage& cov) {
  std::vector<uint32_t> out;
  if (size <= cov.all_up_to) {
    for (uint32_t i = 0; i < size; ++i) out.push_back(i);
    return out;
  }
  for (uint32_t i = cov.dense_from; i < cov.dense_to && i < size; ++i) out.push_back(i);
  srand(seed);
  out.push_back(0);
  out.push_back(size - 1);
  for (uint32_t i = 0; i < cov.sample; ++i)
    out.push_back(static_cast<uint32_t>((static_cast<uint32_t>(rand()) << 15 | static_cast<uint32_t>(rand())) % size));
  return out;
}

// Calls fn(damaged) for: the image cut to shorter lengths; bytes inverted,
// zeroed, set to 0xFF and given one flipped bit; words (at any offset where 4
// bytes fit) overwritten with 0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, the
// image size, the size + 4 and a seeded random word.
template <class Fn>
void for_each(const std::vector<uint8_t>& image, uint32_t seed, Fn fn, const coverage& cov = {}) {
  const uint32_t size = static_cast<uint32_t>(image.size());
  damaged d;
  for (uint32_t cut : offsets(size, seed, cov)) {
    d.bytes.assign(image.begin(), image.begin() + cut);
    d.what = "cut to " + std::to_string(cut) + " bytes";
    fn(d);
  }
  for (uint32_t at : offsets(size, seed + 1, cov)) {
    const uint8_t values[4] = {static_cast<uint8_t>(~image[at]), 0x00, 0xFF,
                               static_cast<uint8_t>(image[at] ^ (1u << (at % 8)))};
    for (uint8_t v : values) {
      if (v == image[at]) continue;
      d.bytes = image;
      d.bytes[at] = v;
      d.what = "byte " + std::to_string(at) + " set to " + std::to_string(v);
      fn(d);
    }
  }
  if (size < 4) return;
  coverage words = cov;
  if (words.dense_to > size - 3) words.dense_to = size - 3;
  std::vector<uint32_t> at_words = offsets(size - 3, seed + 2, words);
  srand(seed ^ 0x5A5Au);
  for (uint32_t at : at_words) {
    const uint32_t values[7] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, size, size + 4,
                                static_cast<uint32_t>(rand()) << 17 ^ static_cast<uint32_t>(rand()) << 2 ^
                                    static_cast<uint32_t>(rand())};
    for (uint32_t v : values) {
      d.bytes = image;
      if (std::memcmp(&d.bytes[at], &v, 4) == 0) continue;
      std::memcpy(&d.bytes[at], &v, 4);
      d.what = "word " + std::to_string(at) + " set to " + std::to_string(v);
      fn(d);
    }
  }
}

}  // namespace damage
