/*
 * Calls the weapon name native on actors with and without weapons and checks how many strings land
 * in a script array. The fixture sets up the world first and the script reference table second,
 * makes the array once both exist, and takes them down in reverse. Calls within a test share that
 * array, so its count carries over from one call to the next.
 */
#include "natives/city/combat/weapon_name_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/weapons/ai_weapon_entry.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

class WeaponNameNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    create_script_ref_table();
    array = create_script_array(nullptr);
  }
  void TearDown() override {
    destroy_script_ref_table();
    world_fixture::TearDown();
  }
  // The array travels as a 32-bit word, so its address must fit in one. The native reports through
  // the array alone, hence the empty result expected here.
  void call(uint32_t handle) {
    EXPECT_TRUE(call_listed_native(weapon_name_natives(), "slf__entity__get_weapon_names__dynamic_array__t",
                                   {handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array))})
                    .empty());
  }
  script_ref_item* array = nullptr;
};

// The memset comes after construction, so every field other than the two set below is zero.
ai_weapon_entry* entry(uint32_t hand, uint32_t category) {
  auto* e = new ai_weapon_entry();
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->hand = hand;
  e->category = category;
  return e;
}

// One empty script string for each weapon in both hands' lists; an actor
// without a weapon module, or no actor, appends nothing.
TEST_F(WeaponNameNatives, EachWeaponGivesOneEmptyScriptString) {
  ai_test::ai_actor body("armed");
  call(body.handle);
  EXPECT_EQ(array->count, 0u);
  auto* module = new ai_weapon_inode();
  module->add_entry(entry(0, 0), true);
  module->add_entry(entry(0, 3), true);
  module->add_entry(entry(1, 2), true);
  body.core->add_inode(module);
  call(body.handle);
  ASSERT_EQ(array->count, 3u);
  const char* text;
  // The element stores a pointer as raw bytes; memcpy reads it without assuming alignment or type.
  std::memcpy(&text, array->elements[2].bytes, sizeof text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_NE(script_ref_item_of_text(text), nullptr);
  call(0xDEADu);
  EXPECT_EQ(array->count, 3u);
}

}  // namespace
