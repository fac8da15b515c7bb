#include "natives/ai/random_attack_set_natives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/scripts/native_symbols.h"
#include "fixtures/support/debug_capture.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
template <class T>
uint32_t word_of(T* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Attack records (id, maximum, weight, rate, mark at fields 1, 2, 3, 5, 6)
// in a live array that a set's third word refers to. The sets are member
// variables of the calling thread's instance.
class RandomAttackSets : public ::testing::Test {
 protected:
  using record = std::array<float, 8>;
  static constexpr uint32_t most_sets = 16;
  void SetUp() override {
    create_script_ref_table();
    caller.variables.data = reinterpret_cast<uint8_t*>(set_words.data());
    caller.variables.size = static_cast<int32_t>(set_words.size() * 4);
  }
  void TearDown() override { destroy_script_ref_table(); }

  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(random_attack_set_natives(), name, std::span<const uint32_t>(args.begin(), args.size()),
                              &caller);
  }

  script_ref_item* array_of(const std::vector<uint32_t>& words) {
    script_ref_item* item = create_script_array(nullptr);
    script_array_resize(item, static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(item->elements[i].bytes, &words[i], 4);
    return item;
  }
  script_ref_item* numbers(const std::vector<float>& values) {
    std::vector<uint32_t> words;
    for (float v : values) words.push_back(num_word(v));
    return array_of(words);
  }
  // A set of attacks with the ids and weights given (maximum 10, rate 2).
  uint32_t make_set(const std::vector<std::pair<float, float>>& attacks) {
    std::vector<uint32_t> words;
    for (const auto& [id, weight] : attacks) {
      records.push_back(std::make_unique<record>(record{0, id, 10.0f, weight, 0, 2.0f, 0, 0}));
      words.push_back(word_of(records.back()->data()));
    }
    EXPECT_LT(sets_made, most_sets);
    uint32_t* set = &set_words[3 * sets_made++];
    set[2] = word_of(array_of(words));
    return word_of(set);
  }
  float request(uint32_t set, script_ref_item* excluded = nullptr, script_ref_item* a = nullptr,
                script_ref_item* b = nullptr) {
    const std::vector<uint32_t> out = call(
        "slf__random_attack_set___request_attack_index__random_attack_set__dynamic_array__dynamic_array__dynamic_array__t",
        {set, word_of(excluded), word_of(a), word_of(b)});
    return word_float(out.at(0));
  }
  static script_ref_item* pointer_of_set_array(uint32_t set) {
    return reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(reinterpret_cast<const uint32_t*>(set)[2]));
  }
  std::vector<std::unique_ptr<record>> records;
  std::vector<uint32_t> set_words = std::vector<uint32_t>(3 * most_sets, 0);
  uint32_t sets_made = 0;
  script_instance caller{};
};

TEST_F(RandomAttackSets, DrawsByWeightWithThePinnedGenerator) {
  const uint32_t set = make_set({{11, 1.0f}, {12, 0.0f}, {13, 3.0f}});
  // Weights 1 and 3: r = rand() / 32767 x 4 reaches attack 0 below 1, else
  // attack 2. The draws follow the C generator's own sequence.
  std::srand(7);
  std::vector<float> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(static_cast<float>(std::rand()) / 32767.0f * 4.0f <= 1.0f ? 0.0f : 2.0f);
  std::srand(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(request(set), expected[i]) << i;

  EXPECT_EQ(request(set, numbers({11, 12, 13})), -1.0f) << "all excluded";
  EXPECT_EQ(request(set, numbers({13, 11})), 1.0f) << "only a zero weight left: the first unmarked";
  const uint32_t flat = make_set({{1, 0.0f}, {2, 0.0f}, {3, 0.0f}});
  EXPECT_EQ(request(flat, numbers({1})), 1.0f) << "all weights 0: the first unmarked";
  EXPECT_EQ(request(flat, nullptr, numbers({0, 0, 5})), 2.0f) << "a bonus makes the only weight";
  EXPECT_EQ(request(flat, nullptr, numbers({0, 5}), numbers({0, 0, 0})), 1.0f)
      << "bonus arrays shorter or longer than the set add by index";
  EXPECT_EQ(request(make_set({})), -1.0f);
}

TEST_F(RandomAttackSets, RechargeUpToTheMaximum) {
  const uint32_t set = make_set({{1, 0.0f}, {2, 9.5f}});
  call("slf__random_attack_set___frame_advance__random_attack_set__num__t", {set, num_word(0.5f)});
  EXPECT_EQ((*records[0])[3], 1.0f);
  EXPECT_EQ((*records[1])[3], 10.0f) << "held at the maximum";
  script_ref_item* all = array_of({set, make_set({{3, 0.0f}})});
  call("slf__random_attack_set___frame_advance_array__dynamic_array__num__t", {word_of(all), num_word(1.0f)});
  EXPECT_EQ((*records[0])[3], 3.0f);
  EXPECT_EQ((*records[2])[3], 2.0f);
}

// A set whose array the table no longer holds is refused with a report and
// never written through.
TEST_F(RandomAttackSets, ASetWhoseArrayIsGoneIsRefused) {
  const uint32_t set = make_set({{1, 4.0f}});
  script_ref_item* attacks = pointer_of_set_array(set);
  script_ref_release(attacks);
  ASSERT_LT(script_ref_entry_of(attacks), 0);
  debug_capture capture;
  EXPECT_EQ(request(set), -1.0f);
  call("slf__random_attack_set___frame_advance__random_attack_set__num__t", {set, num_word(1.0f)});
  EXPECT_EQ((*records[0])[3], 4.0f);
  EXPECT_EQ(capture.count(), 2u);

  const uint32_t stray = make_set({});
  reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(stray))[2] = 0x1234u;
  EXPECT_EQ(request(stray), -1.0f) << "a word that is no array";
  const uint32_t on_a_string = make_set({});
  reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(on_a_string))[2] =
      word_of(script_ref_item_of_text(concat_script_strings(nullptr, "not attacks", nullptr)));
  EXPECT_EQ(request(on_a_string), -1.0f) << "a string's item is no array";
  EXPECT_EQ(request(0), -1.0f);
}

// A set word is followed only into the calling thread's variables: a word
// that lies anywhere else (a set of the game's own memory, a number, a set
// whose words run past the variables' end) faults the thread and nothing is
// read or written through it, in each native and in each element of an
// array of sets.
TEST_F(RandomAttackSets, ASetOutsideTheCallersVariablesFaultsTheThread) {
  const uint32_t good = make_set({{1, 1.0f}});
  std::array<uint32_t, 3> elsewhere{0, 0, set_words[2]};
  const uint32_t last = word_of(&set_words.back());
  const struct {
    const char* what;
    uint32_t word;
  } rows[] = {{"outside the variables", word_of(elsewhere.data())}, {"a number", 0x3F800000u},
              {"running past the variables' end", last}};
  const char* const one =
      "slf__random_attack_set___request_attack_index__random_attack_set__dynamic_array__dynamic_array__dynamic_array__t";
  const char* const each = "slf__random_attack_set___frame_advance_array__dynamic_array__num__t";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (const bool in_array : {false, true}) {
      std::unique_ptr<script_library_function> native;
      for (const script_core_native& e : random_attack_set_natives())
        if (std::string(e.name) == (in_array ? each : one)) native.reset(e.make(nullptr));
      ASSERT_NE(native, nullptr);
      native_test_thread t;
      t.thread.instance = &caller;
      t.word(0x5A5A5A5Au);
      if (in_array) {
        t.word(word_of(array_of({good, r.word, good}))).num(1.0f);
      } else {
        t.word(r.word).word(0).word(0).word(0);
      }
      debug_capture capture;
      t.call(native.get());
      EXPECT_TRUE(vm_thread_faulted(&t.thread));
      EXPECT_TRUE(capture.contains("which is no variable the thread reaches")) << capture.text();
      EXPECT_EQ(t.words().at(0), 0x5A5A5A5Au);
      EXPECT_EQ(t.words().size(), in_array ? 1u : 2u);
    }
  }
  EXPECT_EQ((*records[0])[3], 1.0f + 3 * 2.0f) << "only the good set before each bad one was recharged";
}

// The names carry a native word that begins with "_": the symbol table
// reads them as a set (or array) and their listed arguments, no more.
TEST(RandomAttackSetSymbols, TheNativeWordKeepsItsLeadingUnderscore) {
  const struct {
    const char* name;
    uint32_t bytes;
  } rows[] = {
      {"slf__random_attack_set___frame_advance__random_attack_set__num__t", 8},
      {"slf__random_attack_set___frame_advance_array__dynamic_array__num__t", 8},
      {"slf__random_attack_set___request_attack_index__random_attack_set__dynamic_array__dynamic_array__dynamic_array__t",
       16},
  };
  for (const auto& r : rows) {
    const native_symbol* s = native_symbol_find(r.name);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->argument_bytes, r.bytes) << r.name;
    EXPECT_EQ(s->object_bytes, 0u) << r.name;
  }
}

}  // namespace
