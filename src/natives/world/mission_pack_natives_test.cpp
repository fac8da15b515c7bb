#include "natives/world/mission_pack_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "natives/missions/script/game_natives.h"
#include "natives/native_call_test_support.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/peds/mission_memory_test_support.h"

namespace {

constexpr uint32_t marker = 0x5A5A5A5A;

class MissionPackNatives : public mission_memory_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    for (const char* name : {"mp_alpha", "mp_beta", long_name}) add_pack(name);
    start_partitions();
    // The streaming step advances the manager, as the game installs it.
    pack_streaming_services streaming = pack_streaming();
    streaming.mission_memory_advance = mission_memory_advance;
    pack_streaming.install(streaming);
  }

  std::unique_ptr<script_library_function> make(const char* name) {
    for (const script_core_native& e : mission_pack_natives())
      if (std::string(e.name) == name) return std::unique_ptr<script_library_function>(e.make(nullptr));
    return nullptr;
  }
  float pushed(const char* pack) {
    const std::vector<uint32_t> out = call_listed_native(mission_pack_natives(), "slf__is_pack_pushed__str__num__t",
                                                         {text_word(pack), float_word(1)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  // One wait on a thread of its own, a call and a streaming step a frame.
  struct wait {
    std::unique_ptr<script_library_function> native;
    native_test_thread thread;
    bool done = false;
    bool frame() {
      if (!done) done = thread.call(native.get());
      return done;
    }
  };
  std::unique_ptr<wait> start(const char* name, const char* pack) {
    auto w = std::make_unique<wait>();
    w->native = make(name);
    w->thread.word(marker).str(pack);
    return w;
  }
  void step() {
    nflUpdate();
    pack_streaming_step(0.016f, 0.002f);
  }
  template <typename F>
  int frames_until(wait& w, F also, int limit = 2000) {
    for (int frame = 1; frame <= limit; ++frame) {
      also();
      if (w.frame()) return frame;
      step();
    }
    return -1;
  }
  bool held(const char* pack) { return manager.is_pack_held(pack); }

  static constexpr const char* long_name = "mp_a_pack_name_of_thirty_two_chr";
};

TEST_F(MissionPackNatives, APushWaitsForTheLoadUnderWayThenForItsOwnAndCountsAsPushedAtOnce) {
  ASSERT_TRUE(manager.load_pack("mp_alpha", -1, 3));  // someone else's load in flight
  auto w = start("slf__push_pack__str__t", "mp_beta");
  EXPECT_FALSE(w->frame());
  EXPECT_EQ(pushed("mp_beta"), 1.0f);  // pending from the first call on
  EXPECT_EQ(manager.in_flight, 1);     // its own load has not started
  bool alpha_first = false;
  const int frames = frames_until(*w, [&] { alpha_first = alpha_first || (held("mp_alpha") && !held("mp_beta")); });
  ASSERT_GT(frames, 0);
  EXPECT_TRUE(alpha_first);
  EXPECT_TRUE(held("mp_beta"));
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_EQ(pushed("mp_beta"), 1.0f);  // now as the loaded pack of partition 3
  EXPECT_TRUE(manager.pending_push.empty());
  EXPECT_TRUE(manager.pending_waiters.empty()) << "the started push holds no waiter";
  EXPECT_EQ(w->thread.words(), std::vector<uint32_t>{marker});
}

TEST_F(MissionPackNatives, APopCountsAsNotPushedAtOnceAndUnloadsThePack) {
  manager.push_pack("m", "mp_alpha", 1);
  ASSERT_TRUE(pump_until([this] { return held("mp_alpha") && manager.in_flight == 0; }));
  auto w = start("slf__pop_pack__str__t", "mp_alpha");
  EXPECT_FALSE(w->frame());
  EXPECT_TRUE(held("mp_alpha"));
  EXPECT_EQ(pushed("mp_alpha"), 0.0f);
  ASSERT_GT(frames_until(*w, [] {}), 0);
  EXPECT_FALSE(held("mp_alpha"));
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_EQ(pushed("mp_alpha"), 0.0f);
  EXPECT_TRUE(manager.pending_pop.empty());
}

// Nothing asked for means nothing to wait on: a pop of a pack no partition
// holds, and a push the manager refuses, finish on the frame after they
// start, the count untouched.
TEST_F(MissionPackNatives, ARefusedPushOrAnEmptyPopFinishesOnceNothingIsInFlight) {
  const struct {
    const char* native;
    const char* pack;
  } rows[] = {
      {"slf__pop_pack__str__t", "mp_beta"},
      {"slf__push_pack__str__t", "mp_missing"},
      {"slf__push_pack__str__t", long_name},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.native) + " " + r.pack);
    auto w = start(r.native, r.pack);
    EXPECT_EQ(frames_until(*w, [] {}), 3);
    EXPECT_EQ(manager.in_flight, 0);
    EXPECT_FALSE(held(r.pack));
    EXPECT_EQ(pushed(r.pack), 0.0f);
  }
}

// A thread killed while it waits to start its push or pop takes its pending
// mark along: is_pack_pushed answers from the partition again. A mark that
// another waiting thread also made stays while that thread waits.
TEST_F(MissionPackNatives, AThreadKilledBeforeItsPushOrPopStartsLeavesNoPendingMark) {
  install_natives_thread_ending();
  ASSERT_TRUE(manager.load_pack("mp_alpha", -1, 3));  // someone else's load in flight
  auto push_killed = start("slf__push_pack__str__t", "mp_beta");
  auto pop_killed = start("slf__pop_pack__str__t", "mp_alpha");
  auto pop_kept = start("slf__pop_pack__str__t", "mp_alpha");
  for (wait* w : {push_killed.get(), pop_killed.get(), pop_kept.get()}) EXPECT_FALSE(w->frame());
  EXPECT_EQ(pushed("mp_beta"), 1.0f);
  EXPECT_EQ(pushed("mp_alpha"), 0.0f);
  // As the machine's teardown of a killed thread.
  vm_thread_end().thread_ending(&push_killed->thread.thread);
  vm_thread_end().thread_ending(&pop_killed->thread.thread);
  EXPECT_EQ(pushed("mp_beta"), 0.0f) << "never loaded, and no longer pending";
  EXPECT_TRUE(manager.pending_push.empty());
  ASSERT_TRUE(pump_until([this] { return held("mp_alpha") && manager.in_flight == 0; }));
  EXPECT_EQ(pushed("mp_alpha"), 0.0f) << "the kept wait's mark stands";
  vm_thread_end().thread_ending(&pop_kept->thread.thread);
  EXPECT_EQ(pushed("mp_alpha"), 1.0f) << "loaded, and no wait holds a mark";
  EXPECT_TRUE(manager.pending_pop.empty());
  EXPECT_TRUE(manager.pending_waiters.empty());
  EXPECT_FALSE(held("mp_beta")) << "a killed push never starts";
  remove_natives_thread_ending();
}

TEST(MissionPackNativesWithoutAManager, EachFinishesAtOnceAndNothingIsPushed) {
  ASSERT_EQ(g_mission_memory_manager, nullptr);
  for (const char* name : {"slf__push_pack__str__t", "slf__pop_pack__str__t"})
    EXPECT_TRUE(call_listed_native(mission_pack_natives(), name, {text_word("mp_alpha")}).empty()) << name;
  for (float count : {1.0f, 3.0e9f}) {
    const std::vector<uint32_t> out = call_listed_native(mission_pack_natives(), "slf__is_pack_pushed__str__num__t",
                                                         {text_word("mp_alpha"), float_word(count)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(word_float(out[0]), 0.0f) << count;
  }
}

}  // namespace
