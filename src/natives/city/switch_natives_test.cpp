/*
 * Checks the switch natives on one entity from creation through every flag, the state and the
 * settings, then runs a table of calls on entities without a switch. Flags are compared as whole
 * words, so a setter that touched a neighbouring bit would fail. The main test runs in sequence:
 * the interface must be created before its fields can be read, and some later checks build on the
 * flags left by earlier ones.
 */
#include "natives/city/switch_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "interfaces/switch_obj_interface.h"
#include "natives/native_call_test_support.h"

namespace {

// A text argument travels as the address of its characters, so the text must outlive the call; the
// literals used here do.
uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }

class SwitchNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    lever = std::make_unique<entity>(string_hash("LEVER"), 0u);
  }
  void TearDown() override {
    // The entity was made after the world was set up, so it goes before the world is torn down.
    lever.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(switch_natives(), name, args);
  }
  // Looks the interface up afresh and does not create it, so call it after the create native.
  switch_obj_interface* the_switch() {
    return static_cast<switch_obj_interface*>(entity_get_interface(lever.get(), interface_type_switch_obj));
  }
  std::unique_ptr<entity> lever;
};

TEST_F(SwitchNatives, CreateThenSetEachFlagStateAndSetting) {
  const uint32_t e = lever->handle;
  // Without an interface the setters make none and the state reads off.
  call("slf__entity__switch_set_enabled__num__t", {e, float_word(0.0f)});
  // Rules out a setter that quietly creates the interface it was asked to change.
  EXPECT_FALSE(interface_table_has_switch(lever.get()));
  EXPECT_EQ(call("slf__entity__switch_get_state__t", {e}), std::vector<uint32_t>{float_word(0.0f)});

  call("slf__entity__create_switch_obj_interface__t", {e});
  switch_obj_interface* s = the_switch();
  ASSERT_NE(s, nullptr);
  // A new switch starts enabled (0x20) and web targetable (0x04), which together make 0x24.
  EXPECT_EQ(s->switch_flags, 0x24u);

  // Pairs each one-flag setter with its bit as a literal, so a changed flag constant or a setter
  // bound to the wrong flag fails here.
  const struct {
    const char* name;
    uint32_t bit;
  } flags[] = {
      {"slf__entity__switch_set_single_use__num__t", 0x08}, {"slf__entity__switch_set_enabled__num__t", 0x20},
      {"slf__entity__switch_set_web_targetable__num__t", 0x04},
      {"slf__entity__switch_set_web_target_only__num__t", 0x40}, {"slf__entity__switch_set_alarm__num__t", 0x02},
      {"slf__entity__switch_set_ignore_hero__num__t", 0x10},
  };
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    // Starting from zero makes the whole word equal the one bit under test.
    s->switch_flags = 0;
    call(f.name, {e, float_word(1.0f)});
    EXPECT_EQ(s->switch_flags, f.bit);
    call(f.name, {e, float_word(0.0001f)});  // not above the switch threshold: off
    EXPECT_EQ(s->switch_flags, 0u);
  }

  // Starts with the enabled bit to show that it survives. No-use adds 0x01 and single-use 0x08, so
  // 0x20 becomes 0x29.
  s->switch_flags = 0x20;
  call("slf__entity__switch_set_no_use__t", {e});
  EXPECT_EQ(s->switch_flags, 0x29u);
  call("slf__entity__switch_set_usable__t", {e});
  // Only 0x01 is cleared; single-use stays set, which leaves 0x28.
  EXPECT_EQ(s->switch_flags, 0x28u);

  // The state is checked both in the field and through the getter, so the two natives must agree
  // that 1 means on.
  call("slf__entity__switch_set_state__num__t", {e, float_word(1.0f)});
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(call("slf__entity__switch_get_state__t", {e}), std::vector<uint32_t>{float_word(1.0f)});
  call("slf__entity__switch_set_flick_animation__str__t", {e, text_word("PULL_LEVER")});
  EXPECT_EQ(s->flick_animation, string_hash("PULL_LEVER").value);
  call("slf__entity__switch_set_radius_mod__num__t", {e, float_word(4.5f)});
  // An exact comparison works because 4.5 has an exact float form and is stored unchanged.
  EXPECT_EQ(s->radius_mod, 4.5f);
}

// A gone entity or one without a switch interface: nothing changes and the
// state reads 0.
constexpr const char* no_switch_rows = R"(
entity__create_switch_obj_interface | dead | empty | none | - | 1
entity__switch_set_no_use | actor0 | one_actor | none | - | 1
entity__switch_set_usable | dead | empty | none | - | 1
entity__switch_set_single_use__num | actor0 num 1 | one_actor | none | - | 1
entity__switch_set_enabled__num | actor0 num 0.0001 | one_actor | none | - | 1
entity__switch_set_state__num | dead num 1 | empty | none | - | 1
entity__switch_get_state | actor0 | one_actor | num 0 | - | 1
entity__switch_get_state | dead | empty | num 0 | - | 1
entity__switch_set_web_targetable__num | actor0 num 1 | one_actor | none | - | 1
entity__switch_set_web_target_only__num | dead num 1 | empty | none | - | 1
entity__switch_set_alarm__num | actor0 num 1 | one_actor | none | - | 1
entity__switch_set_ignore_hero__num | actor0 num 1 | one_actor | none | - | 1
entity__switch_set_flick_animation__str | actor0 str flick | one_actor | none | - | 1
entity__switch_set_radius_mod__num | dead num 2 | empty | none | - | 1
)";

// The rows cover both ways the lookup fails, a handle with no live entity and an actor that has no
// switch. They name the natives without the prefix and suffix used in the calls above.
TEST(SwitchNativeRows, WithoutASwitchNothingChangesAndTheStateIsZero) {
  native_case_run_table(no_switch_rows, switch_natives());
}

}  // namespace
