#include "hero/progression/progression_messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/meters_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

namespace {

struct loaded_messages {
  fixture_buffer buffer;
  resource_entry entry{};
  progression_messages* object = nullptr;

  explicit loaded_messages(const std::vector<uint8_t>& bytes) : buffer(bytes) {
    entry.name = compute_string_hash("global");
    entry.type = progression_messages_type;
    entry.size = static_cast<uint32_t>(buffer.size());
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    object = unmash_resource<progression_messages>(&entry);
  }
  ~loaded_messages() {
    if (object != nullptr) release_resource<progression_messages>(&entry);
  }
};

// Laid out by hand: the header; the root at 16 (word, extent, count,
// slots, capacity, owns byte 1); two slots at 40; the first record at 48
// (28 bytes) and "hi" behind it at 76; the second at 80 with an empty
// name; the data padded to 112. The prefix stream: the count, then per
// record its name's length and an absent condition.
TEST(MetersWriter, ProgressionMessagesAsLaidOutByHand) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(112);
  b.u32(0);
  b.zeros(20);
  b.u8(1);
  b.zeros(3);
  b.zeros(8);
  b.zeros(28);
  b.raw("hi", 3);
  b.zeros(1);
  b.zeros(28);
  b.zeros(112 - 108);
  b.u32(2);
  b.u32(2);
  b.u8(0);
  b.zeros(3);
  b.u32(0);
  b.u8(0);
  EXPECT_EQ(progression_messages_image({"hi", ""}), b.bytes);
}

TEST(ProgressionMessages, LoadAndReleaseKeepTheNamesCounted) {
  const uint32_t live = mString::live_count();
  {
    loaded_messages list(progression_messages_image({"first", "second", "third"}));
    ASSERT_NE(list.object, nullptr);
    ASSERT_EQ(list.object->count, 3u);
    EXPECT_STREQ(list.object->data[1]->name.c_str(), "second");
    EXPECT_EQ(list.object->data[2]->condition, nullptr);
    EXPECT_EQ(mString::live_count(), live + 3);
  }
  EXPECT_EQ(mString::live_count(), live);
}

// The condition tree's reader is not built: a list that carries one is
// refused by name rather than walked wrongly.
TEST(ProgressionMessages, AConditionTreeIsRefused) {
  std::vector<uint8_t> bytes = progression_messages_image({"only"});
  bytes.back() = 0xAF;  // the last prefix byte: the record's presence byte
  debug_capture capture;
  loaded_messages list(bytes);
  EXPECT_EQ(list.object, nullptr);
  EXPECT_TRUE(capture.contains("condition tree")) << capture.text();
}

TEST(ProgressionMessages, ATruncatedListIsRefused) {
  const std::vector<uint8_t> good = progression_messages_image({"first", "second"});
  byte_writer cut{std::vector<uint8_t>(good.begin(), good.begin() + 60)};
  debug_capture capture;
  loaded_messages list(cut.bytes);
  EXPECT_EQ(list.object, nullptr);
  EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
}

// The tracker: one step per call, none while the dialog shows, none past
// the end, and a condition that fails holds the list where it is.
TEST(ProgressionMessages, TheTrackerStepsOncePerCallWhileTheDialogIsFree) {
  loaded_messages list(progression_messages_image({"a", "b", "c"}));
  ASSERT_NE(list.object, nullptr);
  // The hooks are plain functions, so what they answer lives in statics: set
  // here, so a second run in one process starts from the same answers.
  static bool dialog_free, holds;
  static int asked;
  dialog_free = false;
  holds = true;
  asked = 0;
  scoped_install<hero_hud_services> dialog{hero_hud, [] {
                                              hero_hud_services s = hero_hud();
                                              s.dialog_free = [] { return dialog_free; };
                                              return s;
                                            }()};
  scoped_install<hero_world_services> conditions{hero_world, [] {
                                                   hero_world_services s = hero_world();
                                                   s.condition_holds = [](const void*) {
                                                     ++asked;
                                                     return holds;
                                                   };
                                                   return s;
                                                 }()};
  progression_message_tracker tracker;
  tracker.advance();  // nothing loaded
  EXPECT_EQ(tracker.next, 0u);
  tracker.messages = list.object;
  tracker.advance();
  EXPECT_EQ(tracker.next, 0u) << "the dialog shows";
  dialog_free = true;
  tracker.advance();
  EXPECT_EQ(tracker.next, 1u);
  tracker.advance();
  EXPECT_EQ(tracker.next, 2u);
  // A condition that does not hold keeps the list at its message.
  int condition_word = 0;
  list.object->data[2]->condition = &condition_word;
  holds = false;
  tracker.advance();
  EXPECT_EQ(tracker.next, 2u);
  EXPECT_EQ(asked, 1);
  holds = true;
  tracker.advance();
  tracker.advance();
  EXPECT_EQ(tracker.next, 3u) << "no step past the last message";
  list.object->data[2]->condition = nullptr;
  dialog_free = false;
}

}  // namespace
