#include "script/calls/script_callback_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/support/debug_capture.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/script_instance_shadow.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"

namespace {

// The class's constructor and its frame callback record their argument; the
// nine-argument function can never be bound.
const char* const set_source = R"asm(
executable kit
native record 0 2
object grenade size=8
function grenade(num) args=8 ctor
  push.1 local -4
  call_native native record
  return
function frame_advance(num) args=8
  push.1 local -4
  call_native native record
  return
function detonate() args=4
  push.1 num 99
  call_native native record
  return
function eight(num,num,num,num,num,num,num,num) args=36
  return
function nine(num,num,num,num,num,num,num,num,num) args=40
  return
)asm";

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

class ScriptCallbackSet : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(scene.start(set_source, "kit"), ""); }
  void TearDown() override {
    set.clear();
    scene.stop();
  }
  bool start(const char* instance_name, float argument, bool rerun = false) {
    value = argument;
    return set.start_with_arguments("kit", "grenade(num)", 0, nullptr, instance_name, rerun, {{1, &value, 0}});
  }
  script_instance* instance() const { return script_instance_from_handle(set.instance_handle()); }

  script_test_scene scene;
  script_callback_set set;
  float value = 0;
};

// Without an owner entity or a name the instance is named from the
// process-wide counter: one more at each such start, whatever the class.
TEST_F(ScriptCallbackSet, UnnamedInstancesTakeTheCountersNextNumber) {
  ASSERT_TRUE(start(nullptr, 3.0f));
  script_instance* first = instance();
  ASSERT_NE(first, nullptr);
  uint32_t number = 0;
  char name[64];
  for (uint32_t k = 1; k < 1000 && number == 0; ++k) {
    std::snprintf(name, sizeof name, "0x%08x_grenade", k);
    if (first->name_hash == hash_of(name)) number = k;
  }
  ASSERT_NE(number, 0u) << "named 0x%08x_grenade from the counter";
  ASSERT_TRUE(start(nullptr, 4.0f));
  std::snprintf(name, sizeof name, "0x%08x_grenade", number + 1);
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(instance()->name_hash, hash_of(name));
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{3.0f, 4.0f})) << "each first thread ran at once";
}

TEST_F(ScriptCallbackSet, RegisteredFunctionsAreCalledAtOnceByTheirHash) {
  ASSERT_TRUE(start("g", 1.0f));
  EXPECT_TRUE(set.add_by_signature("frame_advance(num)"));
  EXPECT_TRUE(set.add_by_signature("detonate()"));
  EXPECT_FALSE(set.add_by_signature("missing(num)"));
  ASSERT_EQ(set.entries().size(), 2u);
  EXPECT_LT(set.entries()[0].signature_hash, set.entries()[1].signature_hash) << "kept in hash order";

  const float dt = 0.25f;
  EXPECT_TRUE(set.call(hash_of("frame_advance(num)"), {{1, &dt, 0}}));
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f, 0.25f})) << "ran before any frame";
  EXPECT_FALSE(set.call(hash_of("never_added()")));
  EXPECT_EQ(script_test_recorded_numbers().size(), 2u);
  EXPECT_TRUE(set.call(hash_of("detonate()")));
  EXPECT_EQ(script_test_recorded_numbers().back(), 99.0f);

  const int32_t at = set.find(hash_of("detonate()"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(set.entries()[at].signature_hash, hash_of("detonate()"));
  EXPECT_EQ(set.find(hash_of("never_added()")), -1);
  EXPECT_EQ(set.find(hash_of("detonate()")), at);
}

// A signature of more than eight arguments has no place in the packed kinds:
// binding it fails with one report, and eight still bind.
TEST_F(ScriptCallbackSet, ASignatureOfNineArgumentsIsNotBound) {
  ASSERT_TRUE(start("g", 1.0f));
  EXPECT_TRUE(set.add_by_signature("eight(num,num,num,num,num,num,num,num)"));
  debug_capture capture;
  EXPECT_FALSE(set.add_by_signature("nine(num,num,num,num,num,num,num,num,num)"));
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_EQ(set.entries().size(), 1u);
  script_callback_ref ref;
  EXPECT_FALSE(ref.bind("nine(num,num,num,num,num,num,num,num,num)", instance()));
  EXPECT_EQ(ref.function_index, -1);
  EXPECT_EQ(ref.kinds, 0u);
}

// The same name with the re-run flag clear reuses the instance without a new
// first thread; with it set the first thread runs again. (Another holder
// keeps the executable loaded: the set's own release at each start would
// otherwise unload it with its instances.)
TEST_F(ScriptCallbackSet, ANamedInstanceIsReusedAndRerunOnlyWhenAsked) {
  resource_key held;
  ASSERT_TRUE(acquire_script_executable_in("kit", &held, nullptr));
  ASSERT_TRUE(start("g", 1.0f));
  script_instance* first = instance();
  ASSERT_TRUE(start("g", 2.0f));
  EXPECT_EQ(instance(), first);
  EXPECT_EQ(script_test_recorded_numbers(), std::vector<float>{1.0f});
  ASSERT_TRUE(start("g", 3.0f, true));
  EXPECT_EQ(script_test_recorded_numbers(), (std::vector<float>{1.0f, 3.0f}));
  set.clear();
  release_script_executable_by_key(held, nullptr);
}

TEST_F(ScriptCallbackSet, StartsThatFindNothingLeaveTheSetClear) {
  ASSERT_TRUE(start("g", 1.0f));
  ASSERT_TRUE(set.add_by_signature("detonate()"));
  const resource_key key = script_executable_key("kit");
  EXPECT_FALSE(set.start_with_arguments("kit", "", 0, nullptr, "g", false));
  EXPECT_EQ(set.instance_handle(), 0u);
  EXPECT_TRUE(set.entries().empty());
  EXPECT_FALSE(set.call(hash_of("detonate()")));
  EXPECT_FALSE(g_script_manager->is_loaded(key)) << "the clear released the executable";
  EXPECT_FALSE(set.start_with_arguments("kit", "no_such_class(num)", 0, nullptr, "g", false));
  EXPECT_FALSE(g_script_manager->is_loaded(key)) << "released again when the class is missing";
  EXPECT_FALSE(set.start_with_arguments("no_such_kit", "grenade(num)", 0, nullptr, "g", false));
  EXPECT_EQ(set.owner_word(), 0u);
  script_callback_set never_started;
  never_started.clear();
  EXPECT_EQ(never_started.find(hash_of("detonate()")), -1);
}

}  // namespace
