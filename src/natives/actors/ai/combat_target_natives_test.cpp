/*
 * Runs the combat target natives by name on a test stack, then reads the combat target list to see
 * what changed. The fixture empties that shared list after each test, so records do not carry
 * over. A table of rows repeats the calls with a dead handle, where the arguments must go and
 * nothing else may happen.
 */
#include "natives/actors/ai/combat_target_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "script/library/script_native_test_support.h"

namespace {

class CombatTargetNatives : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    // The list is one shared instance that outlives the test, so it is emptied by hand.
    combat_target_list::instance().clear();
    world_fixture::TearDown();
  }
  // The call with its arguments; the stack after it holds only the marker
  // below them.
  void call(const char* name, uint32_t target, std::initializer_list<float> nums) {
    // An unknown name leaves this null, and the assertion then ends only this helper, not the test
    // that called it.
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : combat_target_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    // Popping a slot too many would take the marker; popping too few would leave a number above
    // it.
    t.word(0x5A5A5A5A).word(target);
    for (float f : nums) t.num(f);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  }
};

TEST_F(CombatTargetNatives, TheEntityMethodsSetTheRecordOfTheirEntity) {
  entity a(string_hash("a"), 0), b(string_hash("b"), 0);
  call("slf__entity__set_zlock_ranges__num__num__t", a.handle, {10.0f, 20.0f});
  // Found once and read after the later calls, which must therefore keep writing to this same
  // record.
  combat_target_record* r = combat_target_list_find(a.handle);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, 4) << "not an actor";
  EXPECT_FLOAT_EQ(r->near_range, 10.0f);
  EXPECT_FLOAT_EQ(r->far_range, 20.0f);
  call("slf__entity__zlock_ignore_los__num__t", a.handle, {0.0f});
  EXPECT_FALSE(r->ignore_line_of_sight);
  call("slf__entity__set_camera_priority_boost__num__t", a.handle, {0.75f});
  EXPECT_FLOAT_EQ(r->priority_boost, 0.75f);
  call("slf__entity__enable_zlock__num__t", a.handle, {0.0f});
  EXPECT_FLOAT_EQ(r->disabled_time, -1.0f);
  call("slf__entity__reset_zlock_ranges__t", a.handle, {});
  EXPECT_FLOAT_EQ(r->far_range, 400.0f);
  // No earlier call named b, so there is no record to find or change.
  call("slf__entity__enable_zlock__num__t", b.handle, {-1.0f});
  EXPECT_EQ(combat_target_list_find(b.handle), nullptr) << "disabling makes no record";
  call("slf__entity__set_zlock_ranges__num__num__t", 0xDEAD, {1.0f, 2.0f});
  // The one record is a's; neither b nor 0xDEAD added another.
  EXPECT_EQ(combat_target_list::instance().records.size(), 1u) << "a gone entity changes nothing";
}

TEST_F(CombatTargetNatives, AThreatPingOfAnyKindStartsTheCoolDown) {
  entity a(string_hash("a"), 0);
  // 1e30 lies outside the kinds, so the list is given -1.
  call("slf__trigger_threat_ping__entity__num__t", a.handle, {1e30f});
  EXPECT_FLOAT_EQ(combat_target_list::instance().ping_timer, 2.0f);
}

// A gone entity: each native takes its arguments and changes nothing.
constexpr const char* gone_rows = R"(
entity__set_zlock_ranges__num__num | dead num 10 num 20 | empty | none | - | 1
entity__reset_zlock_ranges | dead | empty | none | - | 1
entity__zlock_ignore_los__num | dead num 1 | empty | none | - | 1
entity__enable_zlock__num | dead num 1 | empty | none | - | 1
entity__set_camera_priority_boost__num | dead num 3 | empty | none | - | 1
trigger_threat_ping__entity__num | dead num 2 | empty | none | - | 1
)";

TEST(CombatTargetNativeRows, AGoneEntityTakesItsArguments) {
  // The rows name the natives without the slf__ prefix and the __t suffix.
  native_case_run_table(gone_rows, combat_target_natives());
}

}  // namespace
