/*
 * Checks the payload's size formula, writer and reader against one small sample of 302 bytes. The
 * sample is built by the writer; one test compares it with literal offsets, and others have the
 * reader find its parts or refuse damaged copies. Because each test, and each damage case, builds
 * its own sample, no change carries over.
 */
#include "core/saves/save_payload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t w;
  // Offsets such as 263, where the mission block begins, are not multiples of four, so the word is
  // copied out instead of being read through a pointer.
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t w) { std::memcpy(bytes.data() + at, &w, 4); }

// A payload with every part: a 23-byte achievement record (three numbers),
// 8 bytes of script variables, and blocks of 3, 20, 5 and 2 bytes.
struct sample {
  std::vector<uint8_t> bytes;
  static constexpr uint32_t achievement_size = 23;
  static constexpr uint32_t script_size = 8;
  // The calls follow the payload's order, and each returned pointer is used up before the next
  // call, which may move the vector.
  sample() {
    save_slot_header slot = save_slot_header_make(1);
    // Must equal the size passed to raw below, as the payload holds no other record of it.
    slot.script_data_size = script_size;
    slot.valid = 1;
    save_slot_header game = save_slot_header_make(-1);
    save_payload_writer w(&bytes);
    uint8_t* record = w.begin(slot, game, achievement_size);
    // Rising values show a shifted record, while each later part has a fill value of its own.
    for (uint32_t i = 0; i < achievement_size; ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
    std::memset(w.raw(script_size), 0x5C, script_size);
    std::memset(w.block(3), 0x11, 3);
    std::memset(w.block(20), 0x22, 20);
    std::memset(w.block(5), 0x33, 5);
    std::memset(w.block(2), 0x44, 2);
  }
  // Where the script variables start: 112 + H.
  static constexpr uint32_t script_at = 112 + save_payload_achievement_area(achievement_size);
};

TEST(SavePayload, TheAchievementAreaFollowsTheFormula) {
  // The four sizes cover both sides of the rounding: 138 drops to 136 and 115 to 112, while 348
  // and 116 are multiples of four already.
  EXPECT_EQ(save_payload_achievement_area(23), 136u);
  EXPECT_EQ(save_payload_achievement_area(233), 348u);
  EXPECT_EQ(save_payload_achievement_area(0), 112u);
  EXPECT_EQ(save_payload_achievement_area(1), 116u);
}

// The layout byte by byte, as the format gives it.
TEST(SavePayload, TheWriterLaysThePartsOutAtTheirOffsets) {
  sample s;
  const std::vector<uint8_t>& b = s.bytes;
  // The script variables start at 248, and 8 + 7 + 24 + 9 + 6 bytes follow, 302 in all.
  ASSERT_EQ(b.size(), sample::script_at + 8 + (4 + 3) + (4 + 20) + (4 + 5) + (4 + 2));
  EXPECT_EQ(b.size(), save_payload_size(23, 8, 3, 5, 2));
  EXPECT_EQ(word_at(b, 0), 1u);      // the slot header's slot
  EXPECT_EQ(word_at(b, 104), 1u);    // its valid word
  EXPECT_EQ(word_at(b, 108), 136u);  // H
  EXPECT_EQ(word_at(b, 112), 95u);   // the game header, made from scratch
  EXPECT_EQ(word_at(b, 220), 23u);   // A
  EXPECT_EQ(b[224], 0xA0);
  EXPECT_EQ(b[224 + 22], 0xA0 + 22);
  // With 23 record bytes the padding is the single byte at 247.
  for (uint32_t at = 224 + 23; at < sample::script_at; ++at) EXPECT_EQ(b[at], 0) << at;
  EXPECT_EQ(b[sample::script_at], 0x5C);
  // Steps over the length words at 256, 263, 287 and 296, adding each block's word and bytes in
  // turn.
  size_t at = sample::script_at + 8;
  EXPECT_EQ(word_at(b, at), 3u);
  at += 4 + 3;
  EXPECT_EQ(word_at(b, at), 20u);
  at += 4 + 20;
  EXPECT_EQ(word_at(b, at), 5u);
  at += 4 + 5;
  EXPECT_EQ(word_at(b, at), 2u);
  EXPECT_EQ(b.back(), 0x44);
}

TEST(SavePayload, TheReaderFindsEveryPart) {
  sample s;
  save_payload_view v;
  const char* reason = nullptr;
  ASSERT_TRUE(save_payload_read(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), &v, &reason)) << reason;
  EXPECT_EQ(v.slot_header.slot, 1u);
  EXPECT_EQ(v.game_header.slot, 95u);
  EXPECT_EQ(v.achievements.size, 23u);
  // Comparing addresses proves that the span points into the payload and is no copy.
  EXPECT_EQ(v.achievements.data, s.bytes.data() + 224);
  EXPECT_EQ(v.script_vars.size, 8u);
  EXPECT_EQ(v.script_vars.data, s.bytes.data() + sample::script_at);
  EXPECT_EQ(v.quest_givers.size, 3u);
  EXPECT_EQ(v.mission.size, 20u);
  EXPECT_EQ(v.rpg.size, 5u);
  EXPECT_EQ(v.progression.size, 2u);
  EXPECT_EQ(v.progression.data[0], 0x44);
}

// Every payload cut short is refused, whichever part the cut falls in.
TEST(SavePayload, EveryTruncationIsRefused) {
  sample s;
  for (uint32_t size = 0; size < s.bytes.size(); ++size) {
    // Copied to a vector of exactly this size, so the bytes cut off do not lie just behind the
    // end. Size 0 may give a null pointer, which the reader must refuse as well.
    std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + size);
    save_payload_view v;
    const char* reason = nullptr;
    EXPECT_FALSE(save_payload_read(cut.data(), size, &v, &reason)) << size;
    EXPECT_NE(reason, nullptr) << size;
  }
}

TEST(SavePayload, DamagedLengthWordsAreRefusedWithTheirReason) {
  const uint32_t quest_at = sample::script_at + 8;
  const uint32_t mission_at = quest_at + 4 + 3;
  // Each damage is a plain function applied to an intact sample. The expected text tells which
  // check refused it, so a case cannot pass because some other check happened to fail.
  struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    const char* reason;
  } cases[] = {
      {"H does not agree with A", [](std::vector<uint8_t>& b) { put_word(b, 108, 140); },
       "the achievement area does not match"},
      {"A claims more than the area", [](std::vector<uint8_t>& b) { put_word(b, 220, 5000); },
       "the achievement area does not match"},
      {"A near the top of the range", [](std::vector<uint8_t>& b) { put_word(b, 220, 0xFFFFFFF0u); },
       "the achievement area does not match"},
      {"H and A agree but run past the end",
       [](std::vector<uint8_t>& b) {
         // Both words must change together: the area for 100000 is 100112, so the agreement check
         // passes and the record is refused because only 78 bytes are left after offset 224.
         put_word(b, 220, 100000);
         put_word(b, 108, save_payload_achievement_area(100000));
       },
       "the achievement record runs past its end"},
      {"the script size runs past the end", [](std::vector<uint8_t>& b) { put_word(b, 100, 0x7FFFFFFF); },
       "the script variables run past its end"},
      {"a block length of all ones",
       [](std::vector<uint8_t>& b) { put_word(b, sample::script_at + 8, 0xFFFFFFFFu); },
       "the quest-giver data runs past its end"},
      {"a mission block of 19 bytes",
       [](std::vector<uint8_t>& b) {
         // This is the mission block's length word at 263. Nineteen bytes still fit in the
         // payload, so the bounds check passes and the fixed size has to refuse them.
         put_word(b, sample::script_at + 8 + 7, 19);
       },
       "the mission block is not 20 bytes"},
      {"a byte after the last part", [](std::vector<uint8_t>& b) { b.push_back(0); },
       "bytes follow the hero progression data"},
      {"a slot name without its end", [](std::vector<uint8_t>& b) { std::memset(b.data() + 13, 'n', 16); },
       "a header's texts do not end"},
  };
  (void)mission_at;
  for (const auto& c : cases) {
    sample s;
    c.damage(s.bytes);
    save_payload_view v;
    // A marker that survives only if the reader leaves the view alone on failure.
    v.quest_givers.size = 12345;
    const char* reason = nullptr;
    EXPECT_FALSE(save_payload_read(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), &v, &reason)) << c.what;
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
    // A refused payload hands nothing out.
    EXPECT_EQ(v.quest_givers.size, 12345u) << c.what;
  }
}

TEST(SavePayload, ASizeThatCannotBeHeldIsSaidSo) {
  // The first size is stopped by the limit on the achievement record, the second by the 64-bit
  // total.
  EXPECT_EQ(save_payload_size(0xFFFFFFF0u, 0, 0, 0, 0), UINT32_MAX);
  EXPECT_EQ(save_payload_size(0, 0xFFFFFFF0u, 0, 0, 0), UINT32_MAX);
  // A record of 8 bytes makes an area of 120, since 123 rounds down. The empty blocks still cost
  // their four-byte words, and the mission block takes 24, which gives 268.
  EXPECT_EQ(save_payload_size(8, 0, 0, 0, 0), 112u + 120u + 4u + 24u + 4u + 4u);
}

}  // namespace
