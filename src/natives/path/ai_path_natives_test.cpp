#include "natives/path/ai_path_natives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/pathfinding/ai_path.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_fault.h"

namespace {

uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
uint32_t address_word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The calling thread's instance, whose member variables hold the scripts'
// path variables: destroy_ai_path writes only where the caller's variables
// are.
uint32_t g_variables[4];
script_instance g_caller{};

std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
  g_caller.variables.data = reinterpret_cast<uint8_t*>(g_variables);
  g_caller.variables.size = sizeof g_variables;
  return call_listed_native(ai_path_natives(), name, std::span<const uint32_t>(args), &g_caller);
}

struct request {
  uint32_t actor;
  vector3d start, goal;
  uint32_t reserved;
};
std::vector<request> g_requests;
// A route of one region, enough for the path to have points to give.
bool one_region_route(ai_path& path, uint32_t actor, const vector3d& start, const vector3d& goal, uint32_t reserved,
                      uint32_t) {
  g_requests.push_back({actor, start, goal, reserved});
  path.region_route.push_back(nullptr);
  return true;
}

class AiPathNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_requests.clear();
    saved = compute_path_handler;
    compute_path_handler = &one_region_route;
  }
  void TearDown() override {
    compute_path_handler = saved;
    world_fixture::TearDown();
  }
  compute_path_fn saved = nullptr;
};

// A path is made live and asked for a route between the two points (flag 1);
// destroying it through its variable frees it and nulls the variable.
TEST_F(AiPathNatives, AScriptPathIsMadeAskedAndDestroyed) {
  const uint32_t before = ai_path_registry_count();
  uint32_t& variable = g_variables[0];
  variable = call("slf__create_ai_path__t", {}).at(0);
  ASSERT_NE(variable, 0u);
  EXPECT_EQ(ai_path_registry_count(), before + 1);
  const uint32_t value = variable;
  EXPECT_EQ(word_float(call("slf__ai_path__has_more_points__t", {value}).at(0)), 0.0f) << "nothing asked yet";
  const std::vector<uint32_t> found = call("slf__ai_path__find_path_from_points__vector3d__vector3d__t",
                                           {value, num_word(1), num_word(0), num_word(2), num_word(5), num_word(0),
                                            num_word(6)});
  EXPECT_EQ(word_float(found.at(0)), 1.0f);
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].start.z, 2.0f);
  EXPECT_EQ(g_requests[0].goal.x, 5.0f);
  EXPECT_EQ(g_requests[0].reserved, 1u);
  EXPECT_EQ(word_float(call("slf__ai_path__has_more_points__t", {value}).at(0)), 1.0f);

  call("slf__destroy_ai_path__ai_path__t", {address_word(&variable)});
  EXPECT_EQ(variable, 0u);
  EXPECT_EQ(ai_path_registry_count(), before);
}

// The value a script kept past the destroy (or any word that is no live
// path) is no path: it reads as empty and is never asked or freed again.
TEST_F(AiPathNatives, AStaleValueIsNoPath) {
  uint32_t& variable = g_variables[0];
  variable = call("slf__create_ai_path__t", {}).at(0);
  const uint32_t stale = variable;
  call("slf__destroy_ai_path__ai_path__t", {address_word(&variable)});
  const uint32_t before = ai_path_registry_count();
  for (uint32_t value : {stale, 0u, 0x1234u}) {
    EXPECT_EQ(word_float(call("slf__ai_path__has_more_points__t", {value}).at(0)), 0.0f);
    EXPECT_EQ(word_float(call("slf__ai_path__find_path_from_points__vector3d__vector3d__t",
                              {value, 0, 0, 0, 0, 0, 0})
                             .at(0)),
              0.0f);
    const std::vector<uint32_t> next = call("slf__ai_path__get_next_point__t", {value});
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(word_float(next[0]) + word_float(next[1]) + word_float(next[2]), 0.0f);
    uint32_t& held = g_variables[3];
    held = value;
    call("slf__destroy_ai_path__ai_path__t", {address_word(&held)});
    EXPECT_EQ(held, 0u);
  }
  EXPECT_TRUE(g_requests.empty());
  EXPECT_EQ(ai_path_registry_count(), before);
  call("slf__destroy_ai_path__ai_path__t", {0u});  // no variable at all
}

// The variable's address must name a variable of the calling thread: one of
// the game's own memory, a number, or a place that runs past the variables'
// end faults the thread, and nothing is freed or written there.
TEST_F(AiPathNatives, AVariableOutsideTheCallersVariablesFaultsTheThread) {
  const uint32_t path = call("slf__create_ai_path__t", {}).at(0);
  const uint32_t before = ai_path_registry_count();
  uint32_t elsewhere = path;
  const uint8_t* const end = reinterpret_cast<const uint8_t*>(g_variables) + sizeof g_variables;
  const struct {
    const char* what;
    uint32_t word;
  } rows[] = {{"outside the variables", address_word(&elsewhere)},
              {"a number", 0x3F800000u},
              {"running past the variables' end", address_word(end - 2)}};
  std::unique_ptr<script_library_function> destroy;
  for (const script_core_native& e : ai_path_natives())
    if (std::string(e.name) == "slf__destroy_ai_path__ai_path__t") destroy.reset(e.make(nullptr));
  ASSERT_NE(destroy, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    native_test_thread t;
    t.thread.instance = &g_caller;
    t.word(0x5A5A5A5Au).word(r.word);
    debug_capture capture;
    t.call(destroy.get());
    EXPECT_TRUE(vm_thread_faulted(&t.thread));
    EXPECT_TRUE(capture.contains("which is no variable the thread reaches")) << capture.text();
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5Au});
  }
  EXPECT_EQ(elsewhere, path) << "nothing written outside the caller's variables";
  EXPECT_EQ(ai_path_registry_count(), before);
  g_variables[1] = path;
  call("slf__destroy_ai_path__ai_path__t", {address_word(&g_variables[1])});
  EXPECT_EQ(g_variables[1], 0u);
  EXPECT_EQ(ai_path_registry_count(), before - 1);
}

const char* const rows = R"(
ai_path__has_more_points | word 0 | empty | num 0 | - | 1
ai_path__get_next_point | word 0 | empty | vec 0 0 0 | - | 1
ai_path__find_path_from_points__vector3d__vector3d | word 0 vec 0 0 0 vec 1 0 1 | empty | num 0 | - | 1
destroy_ai_path__ai_path | word 0 | empty | none | - | 1
find_closest_point_on_a_path_to_point__vector3d | vec 3 4 5 | empty | vec 3 4 5 | - | 1
)";

TEST(AiPathNativeRows, WithoutAPathEachNativeTakesItsArguments) { native_case_run_table(rows, ai_path_natives()); }

}  // namespace
