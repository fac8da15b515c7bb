#include "d3dx/d3dx_png.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::d3dx::adler32;
using platform::d3dx::crc32;
using platform::d3dx::png_decode_rgba;
using platform::d3dx::png_encode_rgba;
using platform::d3dx::png_rgba;

TEST(Png, ChecksumsMatchTheirPublishedCheckValues) {
  const char* digits = "123456789";
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
  const char* word = "Wikipedia";
  EXPECT_EQ(adler32(reinterpret_cast<const uint8_t*>(word), 9), 0x11E60398u);
  // Long runs of 0xFF are where a missing modulo shows.
  std::vector<uint8_t> ones(100000, 0xFF);
  uint32_t a = 1, b = 0;
  for (uint8_t byte : ones) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(ones.data(), ones.size()), (b << 16) | a);
}

// One pixel R 0x11, G 0x22, B 0x33, A 0x44, byte for byte.
const uint8_t one_pixel_png[] = {
    0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
    // IHDR: 1 x 1, 8 bits, RGBA, deflate, filter 0, no interlace
    0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R', 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00,
    0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89,
    // IDAT: zlib header, one final stored block of 5 bytes (filter byte + pixel), Adler-32
    0x00, 0x00, 0x00, 0x10, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0x11, 0x22, 0x33,
    0x44, 0x01, 0x59, 0x00, 0xAB, 0x48, 0xCF, 0xFD, 0xF5,
    // IEND
    0x00, 0x00, 0x00, 0x00, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

TEST(Png, OnePixelImageIsWrittenByteForByte) {
  const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x44};
  std::vector<uint8_t> png = png_encode_rgba(pixel, 1, 1);
  ASSERT_EQ(png.size(), sizeof one_pixel_png);
  EXPECT_EQ(memcmp(png.data(), one_pixel_png, sizeof one_pixel_png), 0);
}

TEST(Png, ImagesLargerThanOneStoredBlockRoundTrip) {
  // 200 x 100: 80,100 bytes of rows, two stored blocks.
  const uint32_t w = 200, h = 100;
  std::vector<uint8_t> rgba(w * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 800);
  std::vector<uint8_t> png = png_encode_rgba(rgba.data(), w, h);
  png_rgba image;
  std::string error;
  ASSERT_TRUE(png_decode_rgba(png.data(), png.size(), &image, &error)) << error;
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  EXPECT_EQ(image.rgba, rgba);
}

TEST(Png, ReaderRefusesEveryTruncationAndEveryFlippedByte) {
  const uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> png = png_encode_rgba(pixels, 2, 2);
  png_rgba image;
  std::string error;
  ASSERT_TRUE(png_decode_rgba(png.data(), png.size(), &image, &error)) << error;
  for (size_t n = 0; n < png.size(); ++n) {
    std::vector<uint8_t> cut(png.begin(), png.begin() + n);
    EXPECT_FALSE(png_decode_rgba(cut.data(), cut.size(), &image, &error)) << "cut at " << n;
  }
  // Every byte is covered by the signature, a length, a CRC or the Adler-32.
  for (size_t i = 0; i < png.size(); ++i) {
    std::vector<uint8_t> damaged = png;
    damaged[i] ^= 0x10;
    EXPECT_FALSE(png_decode_rgba(damaged.data(), damaged.size(), &image, &error)) << "flipped byte " << i;
  }
}

TEST(Png, WriterRefusesEmptyImages) {
  const uint8_t pixel[4] = {};
  EXPECT_TRUE(png_encode_rgba(pixel, 0, 1).empty());
  EXPECT_TRUE(png_encode_rgba(pixel, 1, 0).empty());
}

}  // namespace
