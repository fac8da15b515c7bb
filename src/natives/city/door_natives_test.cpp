/*
 * Feeds the door natives a plain entity, and for the reads also handle 0, to check that they
 * ignore what is not a door. Reads must still push one zero, and the others must push nothing.
 */
#include "natives/city/door_natives.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "natives/native_call_test_support.h"

namespace {

// Anything that is not a door is left alone and reads as 0; every door
// function is listed.
TEST(DoorNatives, AnEntityThatIsNoDoorIsIgnoredAndReadsZero) {
  // The handle table has to exist before the entity, which is reached through its handle, and is
  // freed only after the entity is deleted.
  entity_handle_table_init();
  auto* e = new entity(string_hash("NOT_A_DOOR"), 0);
  for (const char* name : {"slf__is_door_locked__entity__t", "slf__is_door_allow_any_char__entity__t",
                           "slf__is_door_ignore_hero__entity__t", "slf__door_contains_hero__entity__t"}) {
    for (uint32_t handle : {e->handle, 0u}) {
      // Checking the size first matters: a read that pushed nothing would leave the script without
      // its answer.
      const std::vector<uint32_t> out = call_listed_native(door_natives(), name, {handle});
      ASSERT_EQ(out.size(), 1u) << name;
      EXPECT_EQ(word_float(out[0]), 0.0f) << name;
    }
  }
  for (const char* name : {"slf__force_door_opened__entity__t", "slf__force_door_closed__entity__t"})
    EXPECT_TRUE(call_listed_native(door_natives(), name, {e->handle}).empty()) << name;
  // Arguments are passed as raw 32-bit words, so numbers are written as their float bit patterns.
  const uint32_t one = 0x3F800000u;   // 1.0
  const uint32_t huge = 0x4F32D05Eu;  // 3.0e9, past the integers
  for (const char* name : {"slf__lock_door__entity__num__t", "slf__door_animation_completed__entity__num__t",
                           "slf__set_door_allow_any_char__entity__num__t", "slf__set_door_ignore_hero__entity__num__t",
                           "slf__make_door_always_camera_collide__entity__num__t"})
    for (uint32_t number : {one, huge})
      EXPECT_TRUE(call_listed_native(door_natives(), name, {e->handle, number}).empty()) << name;
  delete e;
  entity_handle_table_free();
}

}  // namespace
