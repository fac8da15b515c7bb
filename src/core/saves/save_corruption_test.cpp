// Damaged save files: every truncation and every single-byte overwrite of a
// small save, seeded overwrites of a full-sized one, and wrong length words.
// A read must load exactly the file or refuse it with a report, write nothing
// past the capacity it was given, and change no file on disk: a damaged slot
// never costs another slot its save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/saves/save_file.h"
#include "core/saves/saves_test_support.h"
#include "core/saves/storage.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/support/seeded_noise.h"

namespace {


constexpr uint32_t capacity = save_writer::max_payload + 4;

// An image of `capacity` bytes between guard bands.
struct fenced_image {
  static constexpr uint8_t guard = 0x5A;
  static constexpr size_t band = 64;
  fenced_image() : bytes(capacity + 2 * band, guard) {}
  uint8_t* data() { return bytes.data() + band; }
  bool fences_intact() const {
    for (size_t i = 0; i < band; ++i) {
      if (bytes[i] != guard || bytes[band + capacity + i] != guard) return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
};

class SaveCorruption : public user_folder_test {
 protected:
  std::string path_of(uint32_t slot) {
    char path[save_path_capacity];
    EXPECT_TRUE(save_file_path(slot, path, sizeof path));
    return path;
  }

  // Reads the bytes as slot 1's file; checks what every outcome must hold.
  save_read_result read_as_file(const std::vector<uint8_t>& bytes, uint32_t* length) {
    EXPECT_TRUE(save_writer::write(host("Save 2"), bytes));
    fenced_image image;
    debug_capture capture;
    const save_read_result result = save_file_read(path_of(1).c_str(), image.data(), capacity, length);
    EXPECT_TRUE(image.fences_intact());
    EXPECT_EQ(save_writer::read(host("Save 2")), bytes) << "a read changes no file";
    if (result == save_read_result::loaded) {
      EXPECT_EQ(*length + 4, bytes.size());
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.data()));
    } else {
      EXPECT_EQ(result, save_read_result::corrupt);
      EXPECT_EQ(*length, 0u);
      EXPECT_TRUE(capture.contains("is damaged")) << debug_capture::text();
      uint32_t word;
      memcpy(&word, image.data(), 4);
      EXPECT_EQ(word, 0u) << "no length word left to trust";
    }
    return result;
  }
};

TEST_F(SaveCorruption, EveryTruncationIsRefused) {
  save_writer w;
  w.pattern(40, 3);
  const std::vector<uint8_t> file = w.file();
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    uint32_t payload = 99;
    EXPECT_EQ(read_as_file(w.short_file(static_cast<uint32_t>(length)), &payload), save_read_result::corrupt);
  }
  uint32_t payload = 0;
  EXPECT_EQ(read_as_file(file, &payload), save_read_result::loaded);
  EXPECT_EQ(payload, 40u);
}

// The format has no check of its payload: a damaged payload byte loads as
// it is, while any damage to the length word is refused.
TEST_F(SaveCorruption, EverySingleByteOverwrite) {
  save_writer w;
  w.pattern(40, 5);
  const std::vector<uint8_t> file = w.file();
  seeded_word_noise noise(31);
  for (size_t at = 0; at < file.size(); ++at) {
    const uint8_t values[] = {static_cast<uint8_t>(file[at] ^ 0xFF), static_cast<uint8_t>(file[at] ^ 0x01),
                              static_cast<uint8_t>(noise.next() | 1)};
    for (uint8_t v : values) {
      if (v == file[at]) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(v));
      std::vector<uint8_t> bad = file;
      bad[at] = v;
      uint32_t payload = 99;
      EXPECT_EQ(read_as_file(bad, &payload), at < 4 ? save_read_result::corrupt : save_read_result::loaded);
    }
  }
}

TEST_F(SaveCorruption, SampledOverwritesOfAFullSave) {
  save_writer w;
  w.pattern(save_writer::max_payload, 9);
  const std::vector<uint8_t> file = w.file();
  seeded_word_noise noise(32);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = file;
    const uint32_t at = round % 10 == 0 ? noise.below(4) : noise.below(static_cast<uint32_t>(bad.size()));
    bad[at] ^= static_cast<uint8_t>(1 + noise.below(255));
    SCOPED_TRACE("byte " + std::to_string(at));
    uint32_t payload = 99;
    EXPECT_EQ(read_as_file(bad, &payload), at < 4 ? save_read_result::corrupt : save_read_result::loaded);
    if (testing::Test::HasFailure()) break;
  }
}

TEST_F(SaveCorruption, LengthWordsThatDoNotMatch) {
  save_writer w;
  w.pattern(40, 2);
  const uint32_t words[] = {0, 39, 41, 44, 36, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, capacity,
                            capacity - 4, 40 + 0x10000, 40u << 24};
  for (uint32_t word : words) {
    SCOPED_TRACE(word);
    uint32_t payload = 99;
    EXPECT_EQ(read_as_file(w.file_with_length(word), &payload), save_read_result::corrupt);
  }
  // A file far larger than any slot, whose size seen in 32 bits would look
  // like a match for its length word. Refused as damaged, or as unreadable
  // where the host cannot tell the size of so large a file.
  std::vector<uint8_t> head = w.file_with_length(4);
  ASSERT_TRUE(save_writer::write(host("Save 2"), head));
  std::filesystem::resize_file(host("Save 2"), (uint64_t(1) << 32) + 8);
  fenced_image image;
  debug_capture capture;
  uint32_t payload = 99;
  const save_read_result result = save_file_read(path_of(1).c_str(), image.data(), capacity, &payload);
  EXPECT_TRUE(result == save_read_result::corrupt || result == save_read_result::failed);
  EXPECT_EQ(payload, 0u);
  EXPECT_TRUE(image.fences_intact());
  EXPECT_TRUE(capture.contains(result == save_read_result::corrupt ? "is damaged" : "cannot"))
      << debug_capture::text();
}

// Through the storage service: a slot whose file is damaged in any of these
// ways is listed as corrupt and loads nothing; the good slot beside it still
// loads, and saving to it afterwards still works. No file is lost.
TEST_F(SaveCorruption, ADamagedSlotCostsNoOtherSlotItsSave) {
  soap::storage_pc s;
  s.init(4, 10, save_writer::max_payload);
  save_writer good;
  good.pattern(300, 4);
  ASSERT_TRUE(s.set_save_data(good.payload.data(), 300));
  ASSERT_TRUE(s.request_save(0, 0));
  const std::vector<uint8_t> good_file = save_writer::read(host("Save 1"));

  save_writer w;
  w.pattern(64, 8);
  const std::vector<uint8_t> file = w.file();
  seeded_word_noise noise(33);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bad;
    switch (round % 3) {
      case 0: bad = w.short_file(noise.below(static_cast<uint32_t>(file.size()))); break;
      case 1: bad = w.file_with_length(64 + 1 + noise.below(1000)); break;
      default:
        bad = file;
        bad[noise.below(4)] ^= static_cast<uint8_t>(1 + noise.below(255));
        break;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(save_writer::write(host("Save 2"), bad));
    debug_capture capture;
    ASSERT_TRUE(s.request_enumerate(0));
    EXPECT_EQ(s.get_slot_info(0, 0)->state, save_slot_used);
    EXPECT_EQ(s.get_slot_info(0, 1)->state, save_slot_corrupt);
    ASSERT_TRUE(s.request_load(0, 1));
    EXPECT_EQ(s.get_payload_length(), 0u);
    EXPECT_EQ(save_writer::read(host("Save 2")), bad);
    EXPECT_EQ(save_writer::read(host("Save 1")), good_file);

    ASSERT_TRUE(s.request_load(0, 0));
    ASSERT_EQ(s.get_payload_length(), 300u);
    EXPECT_TRUE(std::equal(good.payload.bytes.begin(), good.payload.bytes.end(), s.get_payload()));
    ASSERT_TRUE(s.request_save(0, 0));
    EXPECT_EQ(save_writer::read(host("Save 1")), good_file);
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
