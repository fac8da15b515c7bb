// Every body the game installs, called with a wrong word in each of its
// str, dynamic_array and script instance arguments in turn (the other
// arguments zero): the word is never followed. Where the body reads the
// argument, the thread faults; nothing crashes, and the body takes exactly
// its arguments.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/native_symbols.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/support/debug_capture.h"
#include "natives/missions/script/game_natives.h"
#include "natives/native_call_test_support.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_test_support.h"
#include "script/calls/script_calls.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

enum class taken { str, array, instance };

// The argument kind of a type word, false for one the frame does not check.
bool kind_of(const std::string& type, taken* kind) {
  if (type == "str") *kind = taken::str;
  else if (type == "dynamic_array") *kind = taken::array;
  else if (type == "mission_district_instance_base") *kind = taken::instance;
  else return false;
  return true;
}

uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class NativeArgumentCheck : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    create_script_ref_table();
    vm_pools_setup();
    stray_page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(stray_page, MAP_FAILED);
    script_ref_item* freed = create_script_array(nullptr);
    freed_array = word_of(freed);
    script_ref_release(freed);
    char* made = concat_script_strings(nullptr, "not an instance", nullptr);
    text = word_of(made);
    text_item = word_of(script_ref_item_of_text(made));
  }
  void TearDown() override {
    munmap(stray_page, 4096);
    destroy_script_ref_table();
    world_fixture::TearDown();
  }

  struct wrong_word {
    const char* what;
    uint32_t word;
  };
  // The wrong words for an argument of each kind.
  std::vector<wrong_word> wrong_words(taken kind) const {
    const wrong_word number{"a number", 7};
    const wrong_word stray{"a stray address", word_of(stray_page)};
    switch (kind) {
      case taken::str:
        return {number, stray};
      case taken::array:
        return {number, {"a freed array", freed_array}, {"a string", text}, {"a string's item", text_item}, stray};
      case taken::instance:
        return {number, {"a string", text}, stray};
    }
    return {};
  }

  // Calls every body with each wrong word in each checked argument; answers
  // the calls that read the word (the thread faulted) and the calls made.
  void sweep(std::span<const script_core_native> natives, uint32_t* faulted, uint32_t* calls) {
    constexpr uint32_t marker = 0x5A5A5A5A;
    for (const script_core_native& entry : natives) {
      const native_symbol* symbol = native_symbol_find(entry.name);
      ASSERT_NE(symbol, nullptr) << entry.name;
      uint32_t offset = symbol->object_bytes;
      for (const std::string& type : symbol->types) {
        const uint32_t at = offset;
        offset += native_type_bytes(type);
        taken kind;
        if (!kind_of(type, &kind)) continue;
        for (const wrong_word& wrong : wrong_words(kind)) {
          SCOPED_TRACE(std::string(entry.name) + " with " + wrong.what + " at byte " + std::to_string(at));
          std::unique_ptr<script_library_function> body(entry.make(nullptr));
          native_test_thread t;
          t.word(marker);
          for (uint32_t i = 0; i < symbol->argument_bytes / 4; ++i) t.word(i * 4 == at ? wrong.word : 0);
          if (optional_count(entry.name) > 0) t.num(optional_count(entry.name));
          debug_capture capture;
          t.call(body.get());
          ++*calls;
          const std::vector<uint32_t> words = t.words();
          ASSERT_FALSE(words.empty());
          EXPECT_EQ(words[0], marker) << "took more than its arguments";
          if (vm_thread_faulted(&t.thread)) {
            ++*faulted;
            EXPECT_TRUE(capture.contains("script fault")) << capture.text();
          }
        }
      }
    }
  }
  // The count slot a body with optional arguments takes after its fixed
  // ones (0: the body takes none).
  static float optional_count(const char* name) {
    static const struct {
      const char* name;
      float count;
    } counts[] = {
        {"slf__widget_3d__set_text_debug__num__str__t", 2},
        {"slf__add_mission_objective_debug__str__t", 1},
        {"slf__add_3d_dialog_text_debug__str__t", 1},
        {"slf__add_3d_objective_text_debug__str__t", 1},
    };
    for (const auto& c : counts)
      if (std::string(name) == c.name) return c.count;
    return 0;
  }

  void* stray_page = nullptr;
  uint32_t freed_array = 0;
  uint32_t text = 0;
  uint32_t text_item = 0;
};

TEST_F(NativeArgumentCheck, CoreNativesFaultOnWrongReferenceWords) {
  uint32_t faulted = 0, calls = 0;
  sweep(script_core_natives(), &faulted, &calls);
  EXPECT_GT(calls, 0u);
  EXPECT_EQ(faulted, calls) << "every core native reads its reference arguments";
}

TEST_F(NativeArgumentCheck, GameNativesFaultOnWrongReferenceWords) {
  uint32_t faulted = 0, calls = 0;
  sweep(game_natives(), &faulted, &calls);
  // Bodies that find no entity, service or world before they reach the
  // argument leave it unread; a stray page or a small number followed would
  // have crashed the sweep.
  EXPECT_GT(faulted, calls / 2);
}

// A text of the executable is a linked string operand: it lies in the
// executable's loaded image, between its record and the end of its code
// block, which is why the text check may take it there without a probe.
// Such a text is taken by a thread of the executable; a word outside the
// image is still checked the long way.
void texts_of_an_executable_are_taken() {
  script_machine machine;
  register_script_library();
  machine.load_master_vars();
  std::string error;
  script_executable* exe = machine.load_source(
      "executable texts\nobject main global size=8\nfunction main() args=4 ctor\n  push.1 str \"first\"\n"
      "  adjust_stack short -4\n  push.1 str \"the second text, longer than two blocks of 16\"\n"
      "  adjust_stack short -4\n  return\n"
      "globals main\n",
      &error);
  ASSERT_NE(exe, nullptr) << error;
  ASSERT_GE(exe->strings.size(), 2u);
  script_object* object = script_find_object(string_hash("main").value, "texts");
  ASSERT_NE(object, nullptr);
  const auto begin = reinterpret_cast<uintptr_t>(exe);
  const auto end = reinterpret_cast<uintptr_t>(exe->code) + exe->code_size;
  native_test_thread t;
  t.thread.instance = object->global_instance;
  for (uint32_t i = 0; i < exe->strings.size(); ++i) {
    const char* text = exe->strings[i]->c_str();
    SCOPED_TRACE(text);
    EXPECT_GE(reinterpret_cast<uintptr_t>(text), begin);
    EXPECT_LT(reinterpret_cast<uintptr_t>(text) + std::strlen(text), end);
    // From each of its bytes on, across the 16-byte blocks the check reads.
    for (const char* from = text; from <= text + std::strlen(text); ++from) {
      t.word(word_of(from));
      EXPECT_EQ(script_native_str(&t.thread.stack, script_native_pop_arguments(&t.thread.stack, 4), 0), from);
    }
  }
  EXPECT_FALSE(vm_thread_faulted(&t.thread));
  void* stray = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(stray, MAP_FAILED);
  t.word(word_of(stray));
  debug_capture capture;
  EXPECT_EQ(script_native_str(&t.thread.stack, script_native_pop_arguments(&t.thread.stack, 4), 0), nullptr);
  EXPECT_TRUE(vm_thread_faulted(&t.thread));
  munmap(stray, 4096);
}

TEST(NativeArgumentScripts, TextsOfTheExecutableLieInItsImageAndAreTaken) {
  destroy_script_library();
  texts_of_an_executable_are_taken();
  destroy_script_library();
}

// Damaged executables seen taking the game down: each pushes a number (or a
// stray word) where the native takes a text or an array. The thread faults
// at the call, the instruction after it never runs, and the game goes on.
TEST(NativeArgumentScripts, DamagedExecutablesFaultTheirThreadAtTheNativeCall) {
  entity_test::world_start();
  destroy_script_library();
  std::vector<std::pair<std::string, script_native_factory>> before;
  for (const script_core_native& n : game_natives()) {
    before.emplace_back(n.name, script_native_installed(n.name));
    script_native_install(n.name, n.make);
  }
  const struct {
    const char* what;
    const char* pushes;
    const char* native;
  } rows[] = {
      {"find_entity", "push.1 word 7\n", "find_entity__str"},
      {"set_teams_hate", "push.1 word 7\n  push.1 word 9\n", "set_teams_hate__str__str"},
      {"create_sound_response", "push.1 word 7\n", "create_sound_response__str"},
      {"load_bank", "push.1 word 0x4000\n", "load_bank__str"},
      {"pop_ai_base_machine_immediately", "push.1 word 0\n  push.1 word 7\n",
       "entity__pop_ai_base_machine_immediately__str"},
      {"dvx_find_entities_in_radius",
       "push.1 num 3.0\n  push.1 num 0.0\n  push.1 num 0.0\n  push.1 num 0.0\n  push.1 num 10.0\n  push.1 num 0.0\n",
       "dvx_find_entities_in_radius__dynamic_array__vector3d__num__num"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    {
      script_machine machine;
      register_script_library();
      machine.load_master_vars();
      const std::string source = std::string("executable damaged\nobject main global size=8\nfunction main() args=4 ctor\n"
                                             "  return\nfunction go() args=4\n  ") +
                                 r.pushes + "  call_named " + r.native +
                                 "\n  push.1 num 1.0\n  pop_store.1 objvar main 4\n  return\nglobals main\n";
      std::string error;
      ASSERT_NE(machine.load_source(source, &error), nullptr) << error;
      script_object* object = script_find_object(string_hash("main").value, "damaged");
      ASSERT_NE(object, nullptr);
      script_instance* instance = object->global_instance;
      debug_capture capture;
      vm_thread* thread = machine.start(instance, "go()");
      ASSERT_NE(thread, nullptr);
      script_machine::run_to_end(instance, thread);
      EXPECT_TRUE(capture.contains("script fault")) << capture.text();
      EXPECT_TRUE(capture.contains("which is no")) << capture.text();
      EXPECT_TRUE(capture.contains("executable 'damaged'")) << capture.text();
      float reached = 0.0f;
      std::memcpy(&reached, instance->member(4, 4), 4);
      EXPECT_EQ(reached, 0.0f) << "the thread went on past the call";
    }
    destroy_script_library();
  }
  for (const auto& [name, factory] : before) script_native_install(name.c_str(), factory);
  entity_test::world_stop();
}

}  // namespace
