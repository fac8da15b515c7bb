#include "natives/frame/native_thread_end.h"

#include <gtest/gtest.h>

#include "natives/ai/ai_locomotion_natives.h"
#include "natives/missions/cut_scene_natives.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

int g_ended = 0;
void count_ending(const vm_thread*) { ++g_ended; }

// The natives are installed again when a game starts over: each release
// must still run once per ending thread, and the listener must never call
// itself round a circle of releases.
TEST(NativeThreadEnd, InstallingTheReleasesTwiceRunsEachOnce) {
  g_ended = 0;
  for (int round = 0; round < 2; ++round) {
    install_cut_scene_thread_hook();
    native_thread_end_add(&count_ending);
    install_locomotion_suspension_release_hook();
  }
  vm_thread t{};
  t.id = 4321;
  vm_thread_end().thread_ending(&t);
  EXPECT_EQ(g_ended, 1);

  // A test that put the machine's service back gets the listener again.
  vm_thread_end.reset();
  native_thread_end_add(&count_ending);
  vm_thread_end().thread_ending(&t);
  EXPECT_EQ(g_ended, 2);
  vm_thread_end.reset();
}

}  // namespace
