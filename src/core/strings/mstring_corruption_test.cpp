// Damaged string streams: a run of length-prefixed strings read through one
// cursor, cut at every length and overwritten at every byte. Each string
// either lies wholly inside the stream with its terminator, or is refused
// with the cursor left where it was; the stream is a block of exactly its
// size, so any read past it is caught by the sanitizer build.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/mstring.h"
#include "fixtures/packs/byte_writer.h"

namespace {

const char* const texts[] = {"alpha", "", "b", "city streets", "xyz"};

std::vector<uint8_t> valid_stream() {
  byte_writer w;
  for (const char* t : texts) {
    const uint32_t n = static_cast<uint32_t>(strlen(t));
    w.u32(n);
    if (n == 0) continue;
    w.raw(t, n + 1);
    w.zeros((4 - (n + 1) % 4) % 4);
  }
  return w.bytes;
}

// Reads strings until one is refused or the stream ends; returns how many were read.
size_t read_all(std::vector<uint8_t>& stream, std::vector<std::string>* out) {
  // A block of exactly the stream's size.
  std::unique_ptr<uint8_t[]> block(new uint8_t[stream.size() == 0 ? 1 : stream.size()]);
  if (!stream.empty()) memcpy(block.get(), stream.data(), stream.size());
  const uint32_t size = static_cast<uint32_t>(stream.size());
  uint32_t cursor = 0;
  size_t read = 0;
  for (size_t i = 0; i < std::size(texts) + 2; ++i) {
    mString s(mString::in_place_tag{});
    const uint32_t before = cursor;
    if (!s.unmash_from(block.get(), size, cursor, block.get(), size, cursor)) {
      EXPECT_EQ(cursor, before) << "a refused string leaves the cursor";
      EXPECT_EQ(s.length(), 0);
      EXPECT_STREQ(s.c_str(), "");
      break;
    }
    EXPECT_GT(cursor, before);
    if (s.length() > 0) {
      const uint8_t* text = reinterpret_cast<const uint8_t*>(s.c_str());
      EXPECT_GE(text, block.get());
      EXPECT_LE(text + s.length() + 1, block.get() + size);
      EXPECT_EQ(text[s.length()], 0);
    }
    if (out != nullptr) out->push_back(s.c_str());
    ++read;
  }
  return read;
}

TEST(MStringCorruption, TheValidStreamReadsBack) {
  std::vector<uint8_t> stream = valid_stream();
  std::vector<std::string> got;
  EXPECT_EQ(read_all(stream, &got), std::size(texts));
  ASSERT_EQ(got.size(), std::size(texts));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], texts[i]);
}

TEST(MStringCorruption, EveryTruncationStopsCleanly) {
  const std::vector<uint8_t> stream = valid_stream();
  for (size_t length = 0; length < stream.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + length);
    std::vector<std::string> got;
    EXPECT_LT(read_all(cut, &got), std::size(texts));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], texts[i]);
  }
}

TEST(MStringCorruption, EverySingleByteAndWordOverwrite) {
  const std::vector<uint8_t> stream = valid_stream();
  for (size_t at = 0; at < stream.size(); ++at) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(stream[at] ^ 0x04)}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(v));
      std::vector<uint8_t> bad = stream;
      bad[at] = v;
      read_all(bad, nullptr);
    }
    if (at + 4 > stream.size()) continue;
    for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(stream.size() - at)}) {
      SCOPED_TRACE("word " + std::to_string(at) + " = " + std::to_string(v));
      std::vector<uint8_t> bad = stream;
      memcpy(bad.data() + at, &v, 4);
      read_all(bad, nullptr);
    }
  }
}

}  // namespace
