#include "script/library/script_native_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <sys/mman.h>

#include "fixtures/support/debug_capture.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/script_controller.h"

namespace {

// A member native taking up to two optional arguments, a num and then a
// vector3d, over a marker word: the count slot, the arguments the count
// names and the object go; a bad count faults once and moves nothing.
TEST(ScriptNativeFrame, OptionalCountsAreBoundedByTheMaximumAndTheStack) {
  const uint8_t slots[] = {1, 3};
  const struct {
    float count;
    uint32_t pushed_slots;  // argument slots pushed between the object and the count
    bool marker;            // a word under the object
    bool ok;
  } rows[] = {
      {0.0f, 0, true, true},
      {1.0f, 1, true, true},
      {2.0f, 4, true, true},
      {1.9f, 1, true, true},   // truncated to 1
      {-0.5f, 0, true, true},  // truncated to 0
      {-1.0f, 0, true, false},
      {3.0f, 4, true, false},  // one above the maximum
      {2.0f, 1, false, false},  // more than the stack holds above its base
      {std::numeric_limits<float>::quiet_NaN(), 0, true, false},
      {1e10f, 0, true, false},
  };
  for (const auto& r : rows) {
    native_test_thread t;
    if (r.marker) t.word(0x5A5A5A5A);
    t.word(0x0B1EC7);
    for (uint32_t i = 0; i < r.pushed_slots; ++i) t.num(10.0f + i);
    t.num(r.count);
    const uint32_t depth = script_stack_depth(&t.thread.stack);
    debug_capture capture;
    int32_t count = -7;
    const uint8_t* at = script_native_pop_optional(&t.thread.stack, 4, slots, &count);
    SCOPED_TRACE(r.count);
    if (r.ok) {
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(count, static_cast<int32_t>(r.count));
      EXPECT_EQ(script_native_word(at, 0), 0x0B1EC7u);
      EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
      EXPECT_EQ(capture.count(), 0u);
      if (count >= 1) {
        EXPECT_EQ(script_native_num(at, 4), 10.0f);
      }
    } else {
      EXPECT_EQ(at, nullptr);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(script_stack_depth(&t.thread.stack), depth) << "a refused count touches nothing";
      EXPECT_TRUE(vm_thread_faulted(&t.thread));
      EXPECT_EQ(capture.count(), 1u);
    }
  }
}

// The waiting state's place is taken after the stack grew: it is the top as
// the call found it in the new block. State and stack beyond 1,024 bytes
// fault, and the stack keeps its block and top.
TEST(ScriptNativeFrame, WaitingStateIsPlacedAfterGrowthAndBoundedAt1024Bytes) {
  {
    native_test_thread t(128);
    for (int i = 0; i < 31; ++i) t.word(i);
    t.num(2.5f);  // the argument, at 124
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(&t.thread.stack, 8, 4, &state);
    ASSERT_NE(at, nullptr);
    EXPECT_GE(t.thread.stack.capacity, 136);
    EXPECT_EQ(state, t.thread.stack.base + 128);
    EXPECT_EQ(at, t.thread.stack.base + 124);
    EXPECT_EQ(script_native_num(at, 0), 2.5f);
    script_slot_write(state + 4, 1.0f);  // inside the block: the sanitizer build checks it
  }
  const struct {
    uint32_t depth, state;
    bool ok;
  } rows[] = {{1016, 8, true}, {1016, 12, false}, {1020, 4, true}, {1024, 4, false}, {512, 512, true}, {512, 516, false}};
  for (const auto& r : rows) {
    native_test_thread t(1024);
    for (uint32_t i = 0; i < r.depth / 4; ++i) t.word(i);
    const uint8_t* top = t.thread.stack.top;
    debug_capture capture;
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(&t.thread.stack, r.state, 4, &state);
    SCOPED_TRACE(testing::Message() << r.depth << " + " << r.state);
    EXPECT_EQ(at != nullptr, r.ok);
    EXPECT_EQ(vm_thread_faulted(&t.thread), !r.ok);
    if (!r.ok) {
      EXPECT_EQ(t.thread.stack.top, top);
      EXPECT_EQ(capture.count(), 1u);
    }
  }
}

TEST(ScriptNativeFrame, ColourChannelsBecomeBytesInEachForm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float channel;
    uint8_t immediate, limited, twice;
  } rows[] = {
      {-0.5f, 0, 0, 0},     {-0.001f, 0, 0, 0},  {0.0f, 0, 0, 0},     {0.5f, 127, 127, 127},
      {1.0f / 255.0f, 1, 1, 1}, {0.999f, 254, 254, 254}, {1.0f, 255, 255, 255}, {1.5f, 255, 255, 255},
      {inf, 255, 255, 255}, {-inf, 0, 0, 0},      {nan, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.channel);
    EXPECT_EQ(script_colour_byte(r.channel), r.immediate);
    EXPECT_EQ(script_colour_byte_limited(r.channel), r.limited);
    EXPECT_EQ(script_colour_byte_double(r.channel), r.twice);
  }
  for (uint32_t b : {0u, 1u, 128u, 255u}) {
    const float c = script_colour_channel(static_cast<uint8_t>(b));
    EXPECT_EQ(c, static_cast<float>(b) / 255.0f);
    EXPECT_EQ(script_colour_byte_double(c), b) << "a byte comes back through its channel";
  }
}

TEST(ScriptNativeFrame, FlagsAreNonZeroAndThresholdsStrictlyAbove) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    bool flag, above;
  } rows[] = {{0.0f, false, false}, {-0.0f, false, false}, {-0.5f, true, false}, {0.0001f, true, false},
              {0.00011f, true, true}, {1.0f, true, true},  {nan, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(script_native_flag(r.value), r.flag);
    EXPECT_EQ(script_native_above(r.value, 0.0001f), r.above);
  }
}

// A str result is a new script string holding a copy, never the caller's
// text; no text gives the empty string.
TEST(ScriptNativeFrame, StrResultsAreNewScriptStrings) {
  create_script_ref_table();
  for (const char* text : {"abc", "", static_cast<const char*>(nullptr)}) {
    native_test_thread t;
    std::string source = text != nullptr ? text : "";
    script_native_push_str(&t.thread.stack, text != nullptr ? source.c_str() : nullptr);
    const std::vector<uint32_t> words = t.words();
    ASSERT_EQ(words.size(), 1u);
    const char* made = reinterpret_cast<const char*>(static_cast<uintptr_t>(words[0]));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, source.c_str());
    EXPECT_STREQ(made, source.c_str());
    EXPECT_NE(script_ref_item_of_text(made), nullptr);
    script_ref_release_by_text(made);
  }
  EXPECT_EQ(script_ref_table_live(), 0u);
}

// Each kind of object a native makes for a script has its own list: the
// release of one kind never reaches another's objects.
TEST(ScriptNativeFrame, OwnedObjectKindsAreDistinct) {
  const uint32_t kinds[] = {script_owned_kind_entity_trackers,      script_owned_kind_line_infos,
                            script_owned_kind_triggers,             script_owned_kind_referenced_entities,
                            script_owned_kind_sound_responses,      script_owned_kind_ref_items,
                            script_owned_kind_generic_event_callbacks, script_owned_kind_spectacle_slots,
                            script_owned_kind_mutexes,              script_owned_kind_widgets,
                            script_owned_kind_city_life_trackers,   script_owned_kind_fingers_of_god,
                            script_owned_kind_fight_groups,         script_owned_kind_obstacles};
  for (uint32_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(kinds[i], i + 1) << "kind at " << i;
    EXPECT_LT(kinds[i], script_owned_kinds);
  }
}

// A thread started for an entity's pack looks names up in that pack while
// the native runs; a thread started for none, or a repeated call, changes
// nothing.
TEST(ScriptNativeFrame, TheOwnerContextIsTheThreadsPackOnItsFirstCallOnly) {
  resource_pack_slot* const before = resource_context_current();
  resource_pack_slot pack;
  resource_pack_slot* const slot = &pack;
  const struct {
    uint32_t owner_word;
    uint32_t resumed;
    resource_pack_slot* during;
  } rows[] = {{0, 0, before},
              {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)), 0, slot},
              {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)), 1, before}};
  for (const auto& r : rows) {
    native_test_thread t;
    t.thread.owner_word = r.owner_word;
    t.thread.resumed = r.resumed;
    {
      const script_native_owner_context context(&t.thread.stack);
      EXPECT_EQ(resource_context_current(), r.during) << r.owner_word << " " << r.resumed;
    }
    EXPECT_EQ(resource_context_current(), before);
  }
}

// Only the game's free debug camera is guarded, and only a thread whose
// stamp is the holder's may move it; a NaN stamp is never the holder's.
TEST(ScriptNativeFrame, OnlyTheHoldersStampMovesTheDebugCamera) {
  static int camera, other;
  static float held;
  scoped_install<script_hero_services> game{script_hero, [] {
    script_hero_services s = script_hero();
    s.debug_camera_entity = []() -> const void* { return &camera; };
    s.debug_camera_held_stamp = [] { return held; };
    return s;
  }()};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const void* entity;
    float thread_stamp;
    float held_stamp;
    bool allowed;
  } rows[] = {{&other, 1.0f, 2.0f, true}, {nullptr, 1.0f, 2.0f, true}, {&camera, 2.0f, 2.0f, true},
              {&camera, 1.0f, 2.0f, false}, {&camera, 3.0f, 2.0f, false}, {&camera, nan, nan, false},
              {&camera, 0.0f, -0.0f, true}};
  for (const auto& r : rows) {
    native_test_thread t;
    t.thread.inherited_float = r.thread_stamp;
    held = r.held_stamp;
    EXPECT_EQ(script_native_debug_camera_allows(&t.thread.stack, r.entity), r.allowed)
        << r.thread_stamp << " " << r.held_stamp;
  }
}

// The reference accessors answer what a good word names, null for a null
// word without a fault, and null with the thread faulted for a word that
// names nothing of its kind.
class ScriptNativeReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    create_script_ref_table();
    // A page of text bytes with no zero, then a page that cannot be read.
    pages = static_cast<uint8_t*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    std::memset(pages, 'x', 4096);
    ASSERT_EQ(mprotect(pages + 4096, 4096, PROT_NONE), 0);
    stray = pages + 4096;
  }
  void TearDown() override {
    munmap(pages, 8192);
    destroy_script_ref_table();
  }
  static uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  // The accessor's answer for one word, and whether the thread faulted.
  template <class read>
  std::pair<const void*, bool> take(uint32_t word, read accessor) {
    native_test_thread t;
    t.word(0x5A5A5A5Au).word(word);
    const uint8_t* at = script_native_pop_arguments(&t.thread.stack, 4);
    const void* got = accessor(&t.thread.stack, at, 0);
    return {got, vm_thread_faulted(&t.thread)};
  }
  uint8_t* pages = nullptr;
  uint8_t* stray = nullptr;
};

TEST_F(ScriptNativeReferences, StrArgumentsAreTableStringsOrReadableTexts) {
  char* joined = concat_script_strings(nullptr, "ab", "cd");
  static const char literal[] = "a text of the image";
  debug_capture capture;
  const struct {
    uint32_t word;
    const void* expected;
    bool faults;
  } rows[] = {
      {0, nullptr, false},
      {word_of(joined), joined, false},
      {word_of(literal), literal, false},
      {0x40400000u, nullptr, true},  // the num 3.0
      {16, nullptr, true},           // a small number
      {word_of(stray), nullptr, true},
      {word_of(stray) - 4, nullptr, true},  // text that runs into an unreadable page
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    const auto [got, faulted] = take(r.word, script_native_str);
    EXPECT_EQ(got, r.expected);
    EXPECT_EQ(faulted, r.faults);
  }
  EXPECT_NE(capture.text().find("which is no text"), std::string::npos);
}

TEST_F(ScriptNativeReferences, ArrayArgumentsAreLiveArraysOfTheTable) {
  script_ref_item* live = create_script_array(nullptr);
  char* text = concat_script_strings(nullptr, "x", nullptr);
  // Freed last, so no later item takes its entry.
  script_ref_item* freed = create_script_array(nullptr);
  script_ref_release(freed);
  debug_capture capture;
  const struct {
    uint32_t word;
    const void* expected;
    bool faults;
  } rows[] = {
      {0, nullptr, false},
      {word_of(live), live, false},
      {word_of(freed), nullptr, true},
      {word_of(text), nullptr, true},  // a string's text is no array
      {word_of(script_ref_item_of_text(text)), nullptr, true},  // nor is its item, live in the same table
      {0x3F800000u, nullptr, true},    // the num 1.0
      {word_of(stray), nullptr, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    const auto [got, faulted] = take(r.word, script_native_array);
    EXPECT_EQ(got, r.expected);
    EXPECT_EQ(faulted, r.faults);
  }
  EXPECT_NE(capture.text().find("which is no live array"), std::string::npos);
}

TEST_F(ScriptNativeReferences, InstanceArgumentsAreElementsOfTheInstancePool) {
  vm_pools_setup();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  char* text = concat_script_strings(nullptr, "x", nullptr);
  debug_capture capture;
  const struct {
    uint32_t word;
    const void* expected;
    bool faults;
  } rows[] = {
      {0, nullptr, false},
      {word_of(instance), instance, false},
      {word_of(instance) + 4, nullptr, true},  // inside an element, not one
      {word_of(text), nullptr, true},
      {0x3F800000u, nullptr, true},
      {word_of(stray), nullptr, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    const auto [got, faulted] = take(r.word, script_native_instance);
    EXPECT_EQ(got, r.expected);
    EXPECT_EQ(faulted, r.faults);
  }
  script_instance_pool.give_back(instance);
  EXPECT_NE(capture.text().find("which is no script instance"), std::string::npos);
}

}  // namespace
