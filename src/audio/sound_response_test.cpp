#include "audio/sound_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/sound_test_support.h"
#include "wwise/wwise_control.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

bool kit_has_object(uint32_t object) {
  const std::vector<AkGameObjectID> objects = wwise_control_game_objects();
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

class SoundResponse : public testing::Test {
 protected:
  void SetUp() override { sound_test_start(index); }
  void TearDown() override { sound_test_stop(); }
  sound_test_index index{{sound_test_entry("event", "boom", 0x11)}};
};

// The object a response registered at its first post goes with the
// response; an object it was given belongs to someone else and stays.
TEST_F(SoundResponse, ClearingReleasesOnlyTheObjectTheResponseRegistered) {
  sound_response own(h("boom"), 0);
  own.post();
  const uint32_t object = own.object;
  ASSERT_TRUE(kit_has_object(object));
  ASSERT_TRUE(sound_register_game_object(300));
  sound_response given(h("boom"), 300);
  given.post();
  own.clear();
  given.clear();
  EXPECT_FALSE(kit_has_object(object));
  EXPECT_TRUE(kit_has_object(300));
  EXPECT_EQ(own.object, 0u);
  // Cleared again (an owner's release after a clear), nothing more goes.
  platform::call_log_clear();
  own.release();
  EXPECT_TRUE(platform::call_log_calls("wwise").empty());
}

// A handle names its response only while it lives: once freed it names
// nothing, also after its record holds a newer response; 0 and made-up
// numbers never name one.
TEST_F(SoundResponse, AHandleNamesItsResponseOnlyWhileItLives) {
  const uint32_t in_use = sound_response_handles_in_use();
  const uint32_t first = sound_response_handle_make(sound_response(h("boom"), 0));
  ASSERT_NE(first, 0u);
  sound_response* record = sound_response_from_handle(first);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->event, h("boom"));
  record->post();
  const uint32_t object = record->object;
  EXPECT_TRUE(sound_response_handle_free(first));
  EXPECT_FALSE(sound_response_handle_free(first));
  EXPECT_EQ(sound_response_from_handle(first), nullptr);
  EXPECT_FALSE(kit_has_object(object));
  // Cycle through every record until the first one is taken again.
  uint32_t reused = 0;
  for (uint32_t i = 0; i <= sound_response_handle_capacity && reused == 0; ++i) {
    const uint32_t next = sound_response_handle_make(sound_response(h("other"), 300));
    ASSERT_NE(next, 0u);
    ASSERT_NE(next, first);
    if (sound_response_from_handle(next) == record)
      reused = next;
    else
      sound_response_handle_free(next);
  }
  ASSERT_NE(reused, 0u);
  EXPECT_EQ(sound_response_from_handle(first), nullptr);
  EXPECT_FALSE(sound_response_handle_free(first));
  EXPECT_EQ(sound_response_from_handle(reused)->event, h("other"));
  for (uint32_t made_up : {0u, 1u, 0x12345678u, 0x80000001u, 0xFFFFFFFFu})
    EXPECT_EQ(sound_response_from_handle(made_up), nullptr) << made_up;
  EXPECT_TRUE(sound_response_handle_free(reused));
  EXPECT_EQ(sound_response_handles_in_use(), in_use);
}

TEST_F(SoundResponse, AFullTableMakesNoHandle) {
  std::vector<uint32_t> made;
  for (uint32_t handle; (handle = sound_response_handle_make(sound_response())) != 0;) made.push_back(handle);
  EXPECT_EQ(sound_response_handles_in_use(), sound_response_handle_capacity);
  for (uint32_t handle : made) sound_response_handle_free(handle);
  const uint32_t again = sound_response_handle_make(sound_response());
  EXPECT_NE(again, 0u);
  sound_response_handle_free(again);
}

}  // namespace
