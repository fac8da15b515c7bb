#include "script/library/script_mutex_natives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/vm_pools.h"

namespace {

std::unique_ptr<script_library_function> body(const char* name) {
  for (const script_core_native& native : script_mutex_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

uint32_t word_of(const script_mutex* m) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)); }

// Calls a one-slot mutex native on `m`; the stack must end as it began.
void call_on(const char* name, uint32_t m) {
  auto native = body(name);
  ASSERT_NE(native, nullptr) << name;
  native_test_thread t;
  t.word(0x5A5A5A5A).word(m);
  EXPECT_TRUE(t.call(native.get()));
  EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
}

TEST(ScriptMutexNatives, LocksCountAndAnUnlockAtZeroIsIgnored) {
  // The shared mutex, which every value of it names; the steps leave it free.
  script_mutex& m = *script_global_data_mutex();
  struct step {
    const char* native;
    uint32_t count;  // after the step
  };
  const step steps[] = {{"slf__mutex__lock__t", 1},   {"slf__mutex__lock__t", 2},   {"slf__mutex__unlock__t", 1},
                        {"slf__mutex__unlock__t", 0}, {"slf__mutex__unlock__t", 0}, {"slf__mutex__lock__t", 1},
                        {"slf__mutex__unlock__t", 0}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.native);
    call_on(s.native, word_of(&m));
    EXPECT_EQ(m.count, s.count);
    EXPECT_EQ(m.owner != 0, s.count != 0) << "held means owned, free means no owner";
  }
  // A null mutex is ignored by both.
  call_on("slf__mutex__lock__t", 0);
  call_on("slf__mutex__unlock__t", 0);
}

// Kind 9 of an instance, newest first.
std::vector<uint32_t> owned_mutexes(const script_instance* instance) {
  std::vector<uint32_t> out;
  if (instance->owned == nullptr) return out;
  for (const script_owned_node* node = instance->owned->kinds[script_owned_kind_mutexes].first; node != nullptr;
       node = node->next)
    out.push_back(node->object);
  return out;
}

// create_mutex records a zeroed mutex for the calling instance;
// destroy_mutex takes the record back and frees it, locked or not (the
// sanitizer build sees a leak or a double free otherwise). A thread of no
// instance gets no mutex.
TEST(ScriptMutexNatives, CreateRecordsAZeroedMutexAndDestroyFreesEvenALockedOne) {
  vm_pools_setup();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x9, 0, 0);
  auto create = body("slf__create_mutex__t");
  ASSERT_NE(create, nullptr);
  uint32_t made[2] = {};
  for (uint32_t& m : made) {
    native_test_thread t;
    t.thread.instance = instance;
    EXPECT_TRUE(t.call(create.get()));
    m = t.words().at(0);
    ASSERT_NE(script_mutex_from_word(m), nullptr);
    EXPECT_EQ(script_mutex_from_word(m)->owner, 0u);
    EXPECT_EQ(script_mutex_from_word(m)->count, 0u);
  }
  EXPECT_EQ(owned_mutexes(instance), (std::vector<uint32_t>{made[1], made[0]}));
  call_on("slf__mutex__lock__t", made[0]);
  {
    auto destroy = body("slf__destroy_mutex__mutex__t");
    native_test_thread t;
    t.thread.instance = instance;
    t.word(made[0]);
    EXPECT_TRUE(t.call(destroy.get()));
    EXPECT_TRUE(t.words().empty());
  }
  EXPECT_EQ(owned_mutexes(instance), std::vector<uint32_t>{made[1]});
  call_on("slf__destroy_mutex__mutex__t", 0);
  instance->release_owned();  // frees the one left
  script_instance_pool.give_back(instance);

  native_test_thread orphan;
  EXPECT_TRUE(orphan.call(create.get()));
  EXPECT_EQ(orphan.words(), std::vector<uint32_t>{0});
}

// A value that names no live mutex (destroyed already, or a number a
// damaged script made up) is locked, unlocked and destroyed as none: the
// sanitizer build sees a double free or a wild write otherwise.
TEST(ScriptMutexNatives, AValueNamingNoLiveMutexActsAsNone) {
  vm_pools_setup();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x9, 0, 0);
  auto create = body("slf__create_mutex__t");
  native_test_thread t;
  t.thread.instance = instance;
  EXPECT_TRUE(t.call(create.get()));
  const uint32_t made = t.words().at(0);
  ASSERT_NE(made, 0u);
  call_on("slf__destroy_mutex__mutex__t", made);
  std::vector<uint8_t> block(16, 0xAB);
  const uint32_t made_up = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data()));
  for (uint32_t word : {made, made_up, 0x12345678u}) {
    call_on("slf__mutex__lock__t", word);
    call_on("slf__mutex__unlock__t", word);
    call_on("slf__destroy_mutex__mutex__t", word);
  }
  EXPECT_EQ(block, std::vector<uint8_t>(16, 0xAB));
  instance->release_owned();
  script_instance_pool.give_back(instance);
}

TEST(ScriptMutexNatives, TheGlobalMutexIsOneAndSurvivesADestroy) {
  native_test_thread a, b;
  auto get = body("slf__get_global_data_mutex__t");
  ASSERT_NE(get, nullptr);
  EXPECT_TRUE(a.call(get.get()));
  EXPECT_TRUE(b.call(get.get()));
  EXPECT_EQ(a.words(), b.words());
  EXPECT_EQ(a.words().at(0), word_of(script_global_data_mutex()));
  call_on("slf__destroy_mutex__mutex__t", a.words().at(0));
  call_on("slf__mutex__lock__t", a.words().at(0));
  EXPECT_EQ(script_global_data_mutex()->count, 1u);
  call_on("slf__mutex__unlock__t", a.words().at(0));
}

// The release of kind 9 is the machine's own and frees what an ending
// instance still recorded (a leak in the sanitizer build otherwise).
TEST(ScriptMutexNatives, TheInstancesReleaseFreesItsLeftMutexes) {
  EXPECT_EQ(script_owned_release_hook_of(script_owned_kind_mutexes), &script_release_mutexes);
  vm_pools_setup();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x9, 0, 0);
  auto create = body("slf__create_mutex__t");
  uint32_t made[2] = {};
  for (uint32_t& m : made) {
    native_test_thread t;
    t.thread.instance = instance;
    EXPECT_TRUE(t.call(create.get()));
    m = t.words().at(0);
  }
  script_owned_node nodes[3] = {};
  script_owned_list list{&nodes[0], &nodes[2], 3};
  nodes[0].object = made[0];
  nodes[1].object = 0;  // a null mutex is passed over
  nodes[2].object = made[1];
  call_on("slf__mutex__lock__t", made[1]);
  nodes[0].next = &nodes[1];
  nodes[1].next = &nodes[2];
  script_release_mutexes(nullptr, &list);
  script_release_mutexes(nullptr, nullptr);
  // Both are gone: the instance's own records of them free nothing again.
  instance->release_owned();
  script_instance_pool.give_back(instance);
}

// A script on the main thread holds the lock while a run-now thread on a
// worker takes and gives it back: the worker never waits, and the count
// comes back to the main thread's hold.
TEST(ScriptMutexNatives, AWorkerThreadNeverWaitsOnALockAScriptHolds) {
  script_mutex m{};
  script_mutex_lock(&m);
  auto worker = std::async(std::launch::async, [&m] {
    for (int i = 0; i < 1000; ++i) {
      script_mutex_lock(&m);
      script_mutex_unlock(&m);
    }
  });
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the worker waited";
  EXPECT_EQ(m.count, 1u);

  // Balanced locks from several threads at once leave the count where it was.
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&m] {
      for (int i = 0; i < 2000; ++i) {
        script_mutex_lock(&m);
        script_mutex_unlock(&m);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(m.count, 1u);
  script_mutex_unlock(&m);
  EXPECT_EQ(m.count, 0u);
  EXPECT_EQ(m.owner, 0u);
}

}  // namespace
