/*
 * Calls both trigger list natives by script name and reads the array they fill. Each test starts
 * with two elements already in the array, which shows whether a call emptied it or left it alone.
 * A live trigger, a trigger of the wrong kind and a handle that finds no trigger are told apart by
 * the count afterwards.
 */
#include "natives/city/search/trigger_list_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/trigger.h"

namespace {

class TriggerListNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    create_script_ref_table();
    array = create_script_array(nullptr);
    script_array_resize(array, 2);  // what a script had in it before
  }
  void TearDown() override {
    destroy_script_ref_table();
    world_fixture::TearDown();
  }
  // Both natives take the same two words, the trigger's handle and the array's address, and push
  // no result.
  void call(const char* name, uint32_t handle) {
    EXPECT_TRUE(call_listed_native(trigger_list_natives(), name,
                                   {handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array))})
                    .empty());
  }
  // T must be the type the native appended, since the bytes are copied without a check.
  template <class T>
  T element(uint32_t i) const {
    T value;
    std::memcpy(&value, array->elements[i].bytes, sizeof value);
    return value;
  }
  script_ref_item* array = nullptr;
};

constexpr const char* inside = "slf__trigger__get_triggered_entity_list__dynamic_array__t";
constexpr const char* frame = "slf__trigger__get_box_trigger_frame__dynamic_array__t";

TEST_F(TriggerListNatives, TheEntitiesInsideComeInTheirOrderOfEntry) {
  trigger t(string_hash("list_trigger"));
  call(inside, 0xDEADu);
  EXPECT_EQ(array->count, 2u) << "a gone trigger leaves the array alone";
  call(inside, t.handle);
  EXPECT_EQ(array->count, 0u) << "emptied, and nobody inside";
  // The larger number goes in first, so a list sorted by handle would fail. The native copies the
  // numbers without looking the entities up, so they need not belong to live ones.
  t.add_occupant(41);
  t.add_occupant(17);
  call(inside, t.handle);
  ASSERT_EQ(array->count, 2u);
  EXPECT_EQ(element<uint32_t>(0), 41u);
  EXPECT_EQ(element<uint32_t>(1), 17u);
}

TEST_F(TriggerListNatives, ABoxTriggerGivesItsHalfAxesAndAnyOtherAnEmptyArray) {
  box_trigger box(string_hash("frame_box"), vector3d(0, 0, 0));
  // Three different lengths on three different axes make a swapped order show: the second vector
  // must carry the 3 and the third the 4.
  box.set_frame_axes(vector3d(2, 0, 0), vector3d(0, 3, 0), vector3d(0, 0, 4));
  call(frame, box.handle);
  ASSERT_EQ(array->count, 3u);
  const vector3d second = element<vector3d>(1);
  EXPECT_FLOAT_EQ(second.y, 3.0f);
  EXPECT_FLOAT_EQ(element<vector3d>(2).z, 4.0f);
  // The array still holds the box's three vectors here, so a count of 0 proves it was emptied.
  trigger plain(string_hash("plain_trigger"));
  call(frame, plain.handle);
  EXPECT_EQ(array->count, 0u);
  // One element is put back first; otherwise the array would already be empty and the check would
  // prove nothing.
  script_array_resize(array, 1);
  call(frame, 0xDEADu);
  EXPECT_EQ(array->count, 0u) << "emptied even for a gone trigger";
}

}  // namespace
