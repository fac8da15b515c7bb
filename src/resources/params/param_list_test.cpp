#include "resources/params/param_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/game_data/param_list_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_test_blocks.h"

namespace {

using param_test::block_counters;
using param_test::test_block;

uint32_t h(const char* s) { return compute_string_hash(s); }

std::vector<uint32_t> names_of(const param_list& list) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < list.size(); ++i) out.push_back(list.entries->data[i]->name);
  return out;
}

TEST(ParamList, AnEmptyListAnswersTheDefaults) {
  param_list list;
  bool found = true;
  EXPECT_EQ(list.get_float(h("x"), 4.5f, &found), 4.5f);
  EXPECT_FALSE(found);
  EXPECT_EQ(list.get_int(h("x"), -3, nullptr), -3);
  const char* fallback = "fallback";
  EXPECT_EQ(list.get_string(h("x"), fallback, nullptr), fallback);  // the default text itself
  EXPECT_STREQ(list.get_string_plain(h("x")), "");
  EXPECT_FALSE(list.has(h("x")));
  EXPECT_EQ(list.get_kind(h("x")), 9u);
  vector3d fallback_v(1, 2, 3), out;
  list.get_vector3d(&out, h("x"), &fallback_v, nullptr);
  EXPECT_EQ(out.y, 2.0f);
  uint32_t hash = 0;
  EXPECT_EQ(*list.get_hash(&hash, h("x"), 0x55u, nullptr), 0x55u);
  list.clear();  // never had a vector: nothing
  EXPECT_EQ(list.entries, nullptr);
}

TEST(ParamList, SettersInsertInUnsignedOrder) {
  struct {
    std::vector<uint32_t> set;
    std::vector<uint32_t> stored;
  } cases[] = {
      {{30, 10, 20}, {10, 20, 30}},
      {{5, 1, 3}, {1, 3, 5}},
      {{0x80000000u, 0x7FFFFFFFu}, {0x7FFFFFFFu, 0x80000000u}},
      {{0xFFFFFFFFu, 0, 0x80000000u, 1}, {0, 1, 0x80000000u, 0xFFFFFFFFu}},
      {{7, 7, 3, 7}, {3, 7}},
  };
  for (const auto& c : cases) {
    param_list list;
    for (uint32_t n : c.set) list.set_int(n, static_cast<int32_t>(n));
    EXPECT_EQ(names_of(list), c.stored);
    for (uint32_t n : c.stored) EXPECT_EQ(list.get_int(n, -1, nullptr), static_cast<int32_t>(n));
    EXPECT_EQ(list.owned, 1);
  }
}

TEST(ParamList, SortedInsertionOverManyNames) {
  // Names from a small generator, with repeats and both ends of the
  // unsigned range, inserted in generator order.
  param_list list;
  std::vector<uint32_t> names = {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    names.push_back(x % 7 == 0 ? names[x % names.size()] : x);
  }
  for (uint32_t n : names) list.set_int(n, static_cast<int32_t>(n ^ 0x5A5A5A5Au));
  std::vector<uint32_t> unique = names;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(names_of(list), unique);
  for (uint32_t n : names) EXPECT_EQ(list.get_int(n, 0, nullptr), static_cast<int32_t>(n ^ 0x5A5A5A5Au));
}

TEST(ParamList, SettingAnExistingNameUpdatesItInPlace) {
  param_list list;
  list.set_float(h("speed"), 2.0f);
  bool found = false;
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, &found), 2.0f);
  EXPECT_TRUE(found);
  const param_base* stored = list.entries->data[0];
  list.set_float(h("speed"), 3.0f);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.entries->data[0], stored);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 3.0f);

  // No kind conversion on reading: an int read as a float is 0.0, found.
  list.set_int(h("count"), 4);
  found = false;
  EXPECT_EQ(list.get_float(h("count"), 7.0f, &found), 0.0f);
  EXPECT_TRUE(found);
  EXPECT_EQ(list.get_int(h("count"), 0, nullptr), 4);
  EXPECT_EQ(list.get_kind(h("count")), static_cast<uint32_t>(PARAM_INT));
}

TEST(ParamList, SettingANameHeldWithAnotherKindChangesNothingAndReports) {
  param_list list;
  list.set_int(h("n"), 5);
  debug_capture capture;
  list.set_float(h("n"), 2.0f);
  list.set_string(h("n"), "text");
  EXPECT_EQ(capture.count(), 2u);
  EXPECT_TRUE(capture.contains("kind 1"));
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.get_kind(h("n")), static_cast<uint32_t>(PARAM_INT));
  EXPECT_EQ(list.get_int(h("n"), 0, nullptr), 5);
}

TEST(ParamList, EveryListSetterStoresItsKind) {
  param_list list;
  list.set_float(1, 1.5f);
  list.set_int(2, -2);
  list.set_hash(3, 0xABCDu);
  list.set_vector3d(4, vector3d(1, 2, 3));
  list.set_float_variance(5, {4.0f, 0.5f});
  list.set_string(6, "six");
  list.set_entity(7, 0x8007u);
  const uint32_t kinds[] = {PARAM_FLOAT, PARAM_INT,    PARAM_HASH,  PARAM_VECTOR3D,
                            PARAM_FLOAT_VARIANCE, PARAM_STRING, PARAM_ENTITY};
  for (uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(list.get_kind(n), kinds[n - 1]);
  uint32_t word = 0;
  vector3d v;
  float_variance fv{};
  EXPECT_EQ(list.get_float_plain(1), 1.5f);
  EXPECT_EQ(list.get_int_plain(2), -2);
  EXPECT_EQ(*list.get_hash_plain(&word, 3), 0xABCDu);
  EXPECT_EQ(list.get_vector3d_plain(&v, 4)->z, 3.0f);
  EXPECT_EQ(list.get_float_variance_plain(&fv, 5)->variance, 0.5f);
  EXPECT_STREQ(list.get_string_plain(6), "six");
  EXPECT_EQ(*list.get_entity_plain(&word, 7), 0x8007u);
  EXPECT_EQ(list.get_class_plain(1), nullptr);
}

TEST(ParamList, TheCacheNeverOutlivesTheEntries) {
  param_list list;
  list.set_float(h("speed"), 2.0f);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 2.0f);
  EXPECT_NE(list.cache, nullptr);
  list.set_float(h("accel"), 1.0f);  // may move the entries
  EXPECT_EQ(list.cache, nullptr);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 2.0f);
  list.clear();
  EXPECT_EQ(list.cache, nullptr);
  EXPECT_NE(list.entries, nullptr);  // the vector stays, empty
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.get_float(h("speed"), 9.0f, nullptr), 9.0f);
  list.set_float(h("speed"), 5.0f);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 5.0f);
  list.release();
  EXPECT_EQ(list.cache, nullptr);
  EXPECT_EQ(list.entries, nullptr);
  EXPECT_EQ(list.get_float(h("speed"), 9.0f, nullptr), 9.0f);
}

// A reader may keep what it read while the write count stands still: every
// write moves it, and reads (which fill the cache) never do.
TEST(ParamList, EveryWriteMovesTheChangeCountAndNoReadDoes) {
  param_list other;
  other.set_int(h("speed"), 7);
  struct row {
    const char* what;
    void (*write)(param_list&, const param_list&);
  } rows[] = {
      {"insert", [](param_list& l, const param_list&) { l.set_int(h("new"), 1); }},
      {"update", [](param_list& l, const param_list&) { l.set_int(h("speed"), 3); }},
      {"same value", [](param_list& l, const param_list&) { l.set_int(h("speed"), 2); }},
      {"string", [](param_list& l, const param_list&) { l.set_string(h("name"), "x"); }},
      {"merge", [](param_list& l, const param_list& o) { l.copy_from(o); }},
      {"clear", [](param_list& l, const param_list&) { l.clear(); }},
      {"release", [](param_list& l, const param_list&) { l.release(); }},
      {"reset", [](param_list& l, const param_list&) { l.reset(); }},
  };
  for (const row& r : rows) {
    param_list list;
    list.set_int(h("speed"), 2);
    const uint32_t before = list.change_count();
    EXPECT_EQ(list.get_int(h("speed"), 0, nullptr), 2);
    EXPECT_FALSE(list.has(h("absent")));
    EXPECT_EQ(list.change_count(), before) << r.what << ": a read";
    r.write(list, other);
    EXPECT_NE(list.change_count(), before) << r.what;
  }
  param_texts_frame_purge();
}

// The in-place write of a float takes the same value, kind and write
// count as set_float, whether the name holds a float, another kind or
// nothing (and in a list that never held anything).
TEST(ParamList, WriteFloatEndsAsSetFloatDoes) {
  debug_capture quiet;
  struct row {
    const char* what;
    void (*fill)(param_list&);
  } rows[] = {
      {"never held", [](param_list&) {}},
      {"emptied", [](param_list& l) { l.clear(); }},
      {"absent", [](param_list& l) { l.set_int(h("other"), 1); }},
      {"a float", [](param_list& l) { l.set_float(h("speed"), 2.0f); }},
      {"an int", [](param_list& l) { l.set_int(h("speed"), 4); }},
      {"a string", [](param_list& l) { l.set_string(h("speed"), "x"); }},
  };
  for (const row& r : rows) {
    param_list by_set, by_write;
    r.fill(by_set);
    r.fill(by_write);
    const uint32_t set_before = by_set.change_count();
    const uint32_t write_before = by_write.change_count();
    by_set.set_float(h("speed"), 3.5f);
    by_write.write_float(h("speed"), 3.5f);
    EXPECT_EQ(by_write.change_count() - write_before, by_set.change_count() - set_before) << r.what;
    EXPECT_EQ(by_write.get_kind(h("speed")), by_set.get_kind(h("speed"))) << r.what;
    EXPECT_EQ(by_write.get_float(h("speed"), -1.0f, nullptr), by_set.get_float(h("speed"), -1.0f, nullptr)) << r.what;
    EXPECT_EQ(by_write.get_int(h("speed"), -1, nullptr), by_set.get_int(h("speed"), -1, nullptr)) << r.what;
    EXPECT_EQ(names_of(by_write), names_of(by_set)) << r.what;
  }
  param_texts_frame_purge();
}

TEST(ParamList, HeldReadsAndWriteAnswerAsTheLockedOnesDo) {
  debug_capture quiet;
  struct row {
    const char* what;
    void (*fill)(param_list&);
  } rows[] = {
      {"never held", [](param_list&) {}},
      {"emptied", [](param_list& l) { l.clear(); }},
      {"absent", [](param_list& l) { l.set_int(h("other"), 1); }},
      {"a float", [](param_list& l) { l.set_float(h("speed"), 2.5f); }},
      {"an int", [](param_list& l) { l.set_int(h("speed"), 4); }},
      {"a string", [](param_list& l) { l.set_string(h("speed"), "x"); }},
  };
  for (const row& r : rows) {
    param_list by_write, by_held;
    r.fill(by_write);
    r.fill(by_held);
    recursive_lock_enter(&by_held.lock);
    EXPECT_EQ(by_held.get_float_held(h("speed"), -1.0f), by_held.get_float(h("speed"), -1.0f, nullptr)) << r.what;
    EXPECT_EQ(by_held.get_int_held(h("speed"), -1), by_held.get_int(h("speed"), -1, nullptr)) << r.what;
    const uint32_t write_before = by_write.change_count();
    const uint32_t held_before = by_held.change_count();
    by_write.write_float(h("speed"), 3.5f);
    by_held.write_float_held(h("speed"), 3.5f);
    recursive_lock_release(&by_held.lock);
    EXPECT_EQ(by_held.change_count() - held_before, by_write.change_count() - write_before) << r.what;
    EXPECT_EQ(by_held.get_kind(h("speed")), by_write.get_kind(h("speed"))) << r.what;
    EXPECT_EQ(by_held.get_float(h("speed"), -1.0f, nullptr), by_write.get_float(h("speed"), -1.0f, nullptr)) << r.what;
    EXPECT_EQ(names_of(by_held), names_of(by_write)) << r.what;
  }
  param_texts_frame_purge();
}

TEST(ParamList, MergingAppendsIntoAnEmptyListAndUpdatesAFilledOne) {
  param_list source;
  source.set_float(30, 3.0f);
  source.set_string(10, "ten");
  source.set_int(20, 2);

  param_list empty;
  empty.copy_from(source);
  EXPECT_EQ(names_of(empty), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_STREQ(empty.get_string_plain(10), "ten");
  EXPECT_NE(empty.get_string_plain(10), source.get_string_plain(10));  // copies, not shared

  param_list holding;
  holding.set_int(20, 99);
  const param_base* kept = holding.entries->data[0];
  holding.copy_from(source);
  EXPECT_EQ(names_of(holding), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(holding.get_int_plain(20), 2);
  EXPECT_EQ(holding.entries->data[1], kept);  // updated where it stood

  param_list none;
  holding.copy_from(none);  // a source without entries changes nothing
  holding.copy_from(holding);
  EXPECT_EQ(holding.size(), 3u);
  param_texts_frame_purge();
}

// Two threads merging two lists into each other, over and over: with the
// source's lock always taken first they would soon each hold one lock and
// wait for the other's.
TEST(ParamList, OppositeMergesOnTwoThreadsFinish) {
  param_list a, b;
  for (uint32_t n = 0; n < 48; ++n) {
    a.set_int(n * 2, static_cast<int32_t>(n));
    b.set_int(n * 2 + 1, static_cast<int32_t>(n));
  }
  std::atomic<int> done{0};
  auto merge = [&done](param_list* into, param_list* from) {
    for (int i = 0; i < 1500; ++i) into->copy_from(*from);
    done.fetch_add(1);
  };
  std::thread one(merge, &a, &b);
  std::thread two(merge, &b, &a);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.load() < 2) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "opposite merges are deadlocked\n");
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  one.join();
  two.join();
  EXPECT_EQ(a.size(), 96u);
  EXPECT_EQ(b.size(), 96u);
}

// A reader on a worker holds a text handed out by the getter while the
// main thread replaces it: the text stays whole until the frame's purge.
TEST(ParamList, AStringReadOnAnotherThreadStaysWholeWhileItIsReplaced) {
  param_list list;
  const std::string long_text(200, 'L');
  list.set_string(1, long_text.c_str());
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const char* t = list.get_string(1, "", nullptr);
      // Hold the characters for a while, as a caller comparing them would.
      const size_t n = std::strlen(t);
      if (!(n == 200 && std::string(t, n) == long_text) && std::strcmp(t, "s") != 0) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 4000; ++i) list.set_string(1, (i & 1) ? long_text.c_str() : "s");
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(param_texts_retired(), 4000u);
  param_texts_frame_purge();
}

// Float reads on a worker while the main thread inserts names in front of
// them: every insertion moves the slots and growing frees the old array, so
// a read that is not inside the list's lock sees a freed or shifted slot.
TEST(ParamList, FloatReadsOnAnotherThreadStayWholeWhileNamesAreInserted) {
  param_list list;
  const uint32_t last = 0xFFFFFF00u;  // every later name sorts in front of it
  list.set_float(last, 2.5f);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      bool found = false;
      // The fixed name from the cache, then one just inserted or still
      // absent (its search runs while the array moves).
      if (list.get_float(last, 0.0f, &found) != 2.5f || !found) wrong.fetch_add(1);
      const uint32_t probe = 16 * (i % 3000 + 1) + (i / 7) % 6;
      const float v = list.get_float(probe, -1.0f, &found);
      if (found ? v != static_cast<float>(probe) : v != -1.0f) wrong.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  // Six rounds of 3,000 names, each name in front of all the others of its
  // round: the array is moved 18,000 times and regrown as it fills.
  for (uint32_t round = 0; round < 6; ++round)
    for (uint32_t n = 3000; n >= 1; --n) list.set_float(16 * n + round, static_cast<float>(16 * n + round));
  while (reads.load() < 1000) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(list.size(), 18001u);
}

// Readers of every plain kind on three threads while the main thread
// rewrites the values in place (which readers do not wait for), inserts
// names in front of them (which moves the slots and regrows the array) and
// now and then clears the list. A read that used what it saw while a write
// overlapped it would return a vector whose three parts differ, or a value
// that was never written.
TEST(ParamList, ReadsOnOtherThreadsNeverSeeAHalfWrittenValue) {
  const uint32_t vec = 0xFFFFFF10u, num = 0xFFFFFF20u, tag = 0xFFFFFF30u;  // behind every inserted name
  constexpr int32_t rounds = 200000;
  param_list list;
  const auto fill = [&](int32_t k) {
    const float f = static_cast<float>(k);
    list.set_vector3d(vec, vector3d(f, f, f));
    list.set_int(num, k);
    list.set_hash(tag, 0x1000u + static_cast<uint32_t>(k));
  };
  fill(0);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> reads{0};
  const auto reader = [&] {
    while (!stop.load(std::memory_order_relaxed)) {
      bool found = false;
      vector3d v;
      list.get_vector3d(&v, vec, nullptr, &found);
      if (found ? !(v.x == v.y && v.y == v.z && v.x >= 0.0f && v.x < rounds) : v.x != 0.0f) wrong.fetch_add(1);
      vector3d copied(-1.0f, -2.0f, -3.0f);
      if (list.read_if_kind(vec, PARAM_VECTOR3D, [&](const param_base& p) { copied = p.get_vector3d(); }) &&
          !(copied.x == copied.y && copied.y == copied.z))
        wrong.fetch_add(1);
      const int32_t n = list.get_int(num, -1, &found);
      if (found ? n < 0 || n >= rounds : n != -1) wrong.fetch_add(1);
      uint32_t t = 0;
      list.get_hash(&t, tag, 7u, &found);
      if (found ? t < 0x1000u || t >= 0x1000u + rounds : t != 7u) wrong.fetch_add(1);
      const uint32_t kind = list.get_kind(num);
      if (kind != PARAM_INT && kind != PARAM_ABSENT) wrong.fetch_add(1);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  };
  std::thread a(reader), b(reader), c(reader);
  while (reads.load() == 0) std::this_thread::yield();
  // Round after round until the readers have read a good many times over:
  // each round rewrites the three values, inserts a name in front of them,
  // and every 64th empties the list (which destroys the values).
  for (int32_t k = 1; k < rounds && (k < 2000 || reads.load() < 20000); ++k) {
    fill(k);
    list.set_float(static_cast<uint32_t>(rounds - k), 1.0f);
    if (k % 64 == 0) list.clear();
  }
  stop.store(true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A thread that holds the list's lock may be in the middle of a write: a
// read on another thread waits for it instead of reading past it.
TEST(ParamList, AReadWaitsForTheThreadThatHoldsTheLock) {
  param_list list;
  list.set_float(1, 1.0f);
  EXPECT_EQ(list.get_float(1, 0.0f, nullptr), 1.0f);  // the reader's path is warm
  recursive_lock_enter(&list.lock);
  std::atomic<bool> done{false};
  float seen = 0.0f;
  std::thread reader([&] {
    seen = list.get_float(1, 0.0f, nullptr);
    done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  static_cast<param_float*>(list.find(1))->value = 2.0f;
  list.note_change();
  recursive_lock_release(&list.lock);
  reader.join();
  EXPECT_EQ(seen, 2.0f);
}

// More threads at once than there are readers' slots: every read still
// answers (the threads without one take the lock), and the slots come back
// as the threads end.
TEST(ParamList, ThreadsBeyondTheReadersSlotsStillReadAndSlotsComeBack) {
  param_list list;
  list.set_int(5, 55);
  constexpr int count = 80;
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  const auto all_arrive = [&](int total) {
    std::unique_lock<std::mutex> hold(m);
    ++arrived;
    cv.notify_all();
    cv.wait(hold, [&] { return arrived >= total; });
  };
  std::atomic<int> wrong{0};
  std::atomic<int> without_slot{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&] {
      all_arrive(count);  // every thread alive before any reads
      if (list.get_int(5, 0, nullptr) != 55 || !list.has(5)) wrong.fetch_add(1);
      if (param_read_slot_mine() == nullptr) without_slot.fetch_add(1);
      all_arrive(2 * count);  // and none ends before all have read
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(without_slot.load(), 0);
  bool slot_again = false;
  std::thread later([&] { slot_again = param_read_slot_mine() != nullptr; });
  later.join();
  EXPECT_TRUE(slot_again);
}

// ---- loading ----------------------------------------------------------

struct loaded {
  fixture_buffer buffer;
  mash_info info;
  param_list* list;
  explicit loaded(const std::vector<uint8_t>& bytes)
      : buffer(bytes), info(2, buffer.data(), buffer.size(), true), list(nullptr) {
    list = reinterpret_cast<param_list*>(info.take(0, 8, 32));
    if (list != nullptr) list->unmash(info, nullptr, 0);
  }
};

void classes_registered() {
  bind_param_mash_classes();
  register_mash_classes();
  test_block::register_class();
}

std::vector<uint8_t> image_of(const param_list_desc& desc) {
  mash_writer w;
  param_list_write(w, desc);
  return w.finish(16);
}

// A list whose vector was made at run time keeps it through the reset its
// owner's load step runs, so the release still frees it; a loaded list's
// flag is cleared (the loaded test above).
TEST(ParamList, AResetListMadeAtRunTimeStillOwnsItsVector) {
  param_list list;
  list.set_int(h("made"), 1);
  ASSERT_NE(list.entries, nullptr);
  ASSERT_EQ(list.owned, 1);
  list.reset();
  EXPECT_EQ(list.owned, 1);
  EXPECT_EQ(list.get_int_plain(h("made")), 1);
  list.release();
  EXPECT_EQ(list.entries, nullptr);
}

TEST(ParamList, LoadsEveryKindInPlace) {
  classes_registered();
  block_counters::reset();
  param_list_desc desc;
  desc.values = {
      param_desc::of_float(h("f"), 0.25f),
      param_desc::of_int(h("i"), -7),
      param_desc::of_hash(h("hash"), h("walk")),
      param_desc::of_vector3d(h("v"), 1, 2, 3),
      param_desc::of_variance(h("fv"), 2.0f, 0.5f),
      param_desc::of_string(h("s"), "some text"),
      param_desc::of_block(h("block"), test_block::hash, 8,
                           [](mash_writer& w, size_t at) { w.m.patch_u32(at + 4, 1234); }),
      param_desc::of_class(h("no block"), false),
      param_desc::of_entity(h("e"), 0x18005u),
      param_desc::of_pointer(h("p"), 0),
  };
  loaded l(image_of(desc));
  ASSERT_TRUE(l.info.ok());
  ASSERT_NE(l.list->entries, nullptr);
  l.list->reset();
  EXPECT_EQ(l.list->owned, 0);
  EXPECT_EQ(l.list->lock.owner, 0u);
  EXPECT_EQ(block_counters::posts, 1);  // the block's own set-up ran

  EXPECT_EQ(l.list->size(), 10u);
  EXPECT_EQ(l.list->get_float_plain(h("f")), 0.25f);
  EXPECT_EQ(l.list->get_int_plain(h("i")), -7);
  uint32_t word = 0;
  EXPECT_EQ(*l.list->get_hash_plain(&word, h("hash")), h("walk"));
  vector3d v;
  EXPECT_EQ(l.list->get_vector3d_plain(&v, h("v"))->y, 2.0f);
  float_variance fv{};
  EXPECT_EQ(l.list->get_float_variance_plain(&fv, h("fv"))->base, 2.0f);
  EXPECT_STREQ(l.list->get_string_plain(h("s")), "some text");
  auto* block = static_cast<test_block*>(l.list->get_class_plain(h("block")));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->word, 1234u);
  bool found = false;
  EXPECT_EQ(l.list->get_class(h("no block"), block, &found), nullptr);  // present, without a block
  EXPECT_TRUE(found);
  EXPECT_EQ(*l.list->get_entity_plain(&word, h("e")), 0x18005u);
  EXPECT_EQ(l.list->get_kind(h("p")), static_cast<uint32_t>(PARAM_POINTER));

  // Run-time changes land beside the loaded values; release frees only
  // them and releases the loaded ones where they lie.
  l.list->set_int(h("added"), 5);
  l.list->set_string(h("s"), "replaced");
  EXPECT_EQ(l.list->size(), 11u);
  l.list->release();
  EXPECT_EQ(l.list->entries, nullptr);
  EXPECT_EQ(block_counters::releases, 1);
  EXPECT_EQ(block_counters::destroyed, 0);  // the block lies in pack data
  param_texts_frame_purge();
}

TEST(ParamList, WithoutTheMarkerTheListIsEmpty) {
  mash_writer w;
  w.place(8, 32);
  w.presence(false);
  fixture_buffer buffer(w.finish(16));
  buffer.set_u32(16, 0xDEADBEEF);  // a stale entries word is not trusted
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* list = reinterpret_cast<param_list*>(info.take(0, 8, 32));
  list->unmash(info, nullptr, 0);
  list->reset();
  EXPECT_TRUE(info.ok());
  EXPECT_EQ(list->entries, nullptr);
  EXPECT_EQ(list->get_int(h("x"), 2, nullptr), 2);
}

TEST(ParamList, AListThatBreaksItsRulesIsRefusedWithOneReport) {
  classes_registered();
  auto two = [](uint32_t first, uint32_t second) {
    param_list_desc d;
    d.raw = true;
    d.values = {param_desc::of_int(first, 1), param_desc::of_int(second, 2)};
    return d;
  };
  param_list_desc repeated = two(10, 10);
  param_list_desc repeated_apart = two(10, 20);
  repeated_apart.values.push_back(param_desc::of_int(10, 3));
  param_list_desc wrong_kind = two(10, 20);
  wrong_kind.values[1].kind_word = PARAM_FLOAT;
  param_list_desc no_such_kind = two(10, 20);
  no_such_kind.values[0].kind_word = 9;
  param_list_desc more_claimed = two(10, 20);
  more_claimed.count = 3;
  param_list_desc huge_count = two(10, 20);
  huge_count.count = 0x40000000u;

  struct {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"repeated name", image_of(repeated)},
      {"repeated name out of order", image_of(repeated_apart)},
      {"wrong kind word", image_of(wrong_kind)},
      {"kind 9", image_of(no_such_kind)},
      {"count past the values", image_of(more_claimed)},
      {"count past 32 bits of bytes", image_of(huge_count)},
  };
  for (const auto& c : cases) {
    debug_capture capture;
    loaded l(c.image);
    EXPECT_FALSE(l.info.ok()) << c.what;
    EXPECT_EQ(l.list->entries, nullptr) << c.what;
    EXPECT_EQ(capture.count(), 1u) << c.what << ": " << capture.text();
    EXPECT_EQ(l.list->get_int(10, -1, nullptr), -1) << c.what;  // never searched
  }

  // Truncated anywhere: refused, never read past the bytes.
  param_list_desc good = two(10, 20);
  good.values.push_back(param_desc::of_string(30, "a text long enough to cut"));
  const std::vector<uint8_t> whole = image_of(good);
  {
    loaded l(whole);
    ASSERT_TRUE(l.info.ok());
  }
  for (size_t cut = 16 + 32; cut < whole.size(); cut += 3) {
    std::vector<uint8_t> bytes = whole;
    // Both streams shrink: the header's end of the data stream moves with a
    // cut inside it.
    bytes.resize(cut);
    uint32_t data_end;
    std::memcpy(&data_end, bytes.data() + 8, 4);
    if (data_end > cut) {
      data_end = static_cast<uint32_t>(cut);
      std::memcpy(bytes.data() + 8, &data_end, 4);
    }
    debug_capture capture;
    loaded l(bytes);
    EXPECT_FALSE(l.info.ok()) << cut;
    if (l.list != nullptr) {
      EXPECT_EQ(l.list->entries, nullptr) << cut;
    }
    EXPECT_LE(capture.count(), 1u) << cut;
  }
}

TEST(ParamList, ALoadedListOutOfOrderIsSortedOnceAfterLoading) {
  classes_registered();
  // Names compared as unsigned numbers: 0x80000000 goes after 0x7FFFFFFF.
  param_list_desc d;
  d.raw = true;
  d.values = {param_desc::of_int(30, 1), param_desc::of_int(0x80000000u, 2), param_desc::of_int(10, 3),
              param_desc::of_int(0x7FFFFFFFu, 4)};
  debug_capture capture;
  loaded l(image_of(d));
  ASSERT_TRUE(l.info.ok());
  l.list->reset();
  EXPECT_EQ(capture.count(), 0u) << capture.text();
  EXPECT_EQ(names_of(*l.list), (std::vector<uint32_t>{10, 30, 0x7FFFFFFFu, 0x80000000u}));
  EXPECT_EQ(l.list->get_int(10, -1, nullptr), 3);
  EXPECT_EQ(l.list->get_int(0x80000000u, -1, nullptr), 2);
  EXPECT_EQ(l.list->get_int(0x7FFFFFFFu, -1, nullptr), 4);
  // A value set after loading lands in order among them.
  l.list->set_int(20, 5);
  EXPECT_EQ(names_of(*l.list), (std::vector<uint32_t>{10, 20, 30, 0x7FFFFFFFu, 0x80000000u}));
  l.list->release();
}

TEST(ParamList, AClassValueHoldsABlockOnlyBehindTheMarker0xAF) {
  classes_registered();
  // Whatever the marker, its byte is used up: the value after it loads.
  for (uint8_t marker : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0xAE}, uint8_t{0xFF}}) {
    param_list_desc d;
    param_desc c = param_desc::of_class(10, false);
    c.block_marker = marker;
    d.values = {c, param_desc::of_int(20, 7)};
    loaded l(image_of(d));
    ASSERT_TRUE(l.info.ok()) << int(marker);
    l.list->reset();
    bool found = false;
    EXPECT_EQ(l.list->get_class(10, nullptr, &found), nullptr) << int(marker);
    EXPECT_TRUE(found);
    EXPECT_EQ(l.list->get_int(20, -1, nullptr), 7) << int(marker);
    l.list->release();
  }
}

}  // namespace
