/*
 * Calls the fakir natives on a script thread of their own and checks the fakir's group afterwards
 * through its node count and its first node. The fixture builds one fakir from an entity image
 * before each test and releases it afterwards, before the world is torn down. Single members,
 * refused targets and arrays each have a test, and a table of cases counts the reports.
 */
#include "natives/player/fakir_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/entity_image.h"
#include "entity/kinds/fakir.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Searches the group's list by the text of the name and makes the native without an owning class.
// An unknown name gives null, which the caller has to check.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : fakir_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

class FakirNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    // The world is set up before the fakir is created in it; TearDown goes the other way round.
    world_fixture::SetUp();
    entity_image_contents c;
    c.class_name = "fakir";
    c.object_size = sizeof(fakir);
    c.id = 0xFA1;
    // Kept in a member, so the image the fakir was created from lasts as long as the fakir does.
    image_ = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_base* e = create_entity_from_image(0, &(*image_)[0], image_->size(), nullptr, nullptr, 0);
    // Confirms the kind before the cast below. A failure leaves SetUp early with fakir_ still
    // null, which is why TearDown tests it.
    ASSERT_TRUE(e != nullptr && e->is_fakir());
    fakir_ = static_cast<fakir*>(e);
  }
  void TearDown() override {
    if (fakir_ != nullptr) fakir_->release_members();
    world_fixture::TearDown();
  }
  // The member call (target, member); the stack after it holds only the
  // marker below the arguments.
  void call(const char* name, uint32_t target, uint32_t member) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    t.word(0x5A5A5A5A).word(target).word(member);
    EXPECT_TRUE(t.call(native.get()));
    // Three words go in and two are arguments. A native that popped too much or pushed an answer
    // would not leave exactly the marker.
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  }

  std::unique_ptr<fixture_buffer> image_;
  fakir* fakir_ = nullptr;
};

TEST_F(FakirNatives, ScriptsAddAndRemoveMembers) {
  entity a(string_hash("a"), 0), b(string_hash("b"), 0);
  call("slf__entity__add_fakir_entity__entity__t", fakir_->handle, a.handle);
  call("slf__entity__add_fakir_entity__entity__t", fakir_->handle, b.handle);
  EXPECT_EQ(fakir_->node_count(), 2u);
  call("slf__entity__remove_fakir_entity__entity__t", fakir_->handle, a.handle);
  ASSERT_EQ(fakir_->node_count(), 1u);
  // New members go in at the head, so b was first before the removal as well; it is the count
  // falling from 2 to 1 that shows a is gone.
  EXPECT_EQ(fakir_->nodes->handle, b.handle);
}

// Only a fakir takes members; a plain entity as the target is refused with a
// report, a gone one silently.
TEST_F(FakirNatives, ATargetThatIsNotAFakirIsRefused) {
  entity plain(string_hash("plain"), 0), m(string_hash("m"), 0);
  // Must exist before the calls, so that it catches what they print.
  debug_capture capture;
  call("slf__entity__add_fakir_entity__entity__t", plain.handle, m.handle);
  call("slf__entity__add_fakir_entity__entity__t", 0xDEAD, m.handle);
  call("slf__entity__remove_fakir_entity__entity__t", plain.handle, m.handle);
  // The fixture's fakir was never the target, so its group must still be empty.
  EXPECT_EQ(fakir_->node_count(), 0u);
  EXPECT_TRUE(capture.contains("add_fakir_entity: the target is not a fakir"));
  EXPECT_TRUE(capture.contains("remove_fakir_entity: the target is not a fakir"));
}

// The array forms take the elements in order; a dead element is passed
// over as the entity form passes it, and a null array changes nothing.
TEST_F(FakirNatives, ArraysAddAndRemoveTheirElementsInOrder) {
  // Declared first and so destroyed last, after the array has been released at the end of the
  // test.
  script_ref_table_scope table;
  entity a(string_hash("a"), 0), b(string_hash("b"), 0), c(string_hash("c"), 0);
  script_ref_item* members = create_script_array(nullptr);
  ASSERT_NE(members, nullptr);
  const uint32_t handles[] = {a.handle, 0xDEAD, b.handle, c.handle};
  // The array gets its length first, as the writes below go by index into elements that must
  // exist.
  script_array_resize(members, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    // Zeroed first, so that any bytes beyond the four of the handle hold a known value.
    script_ref_element element{};
    std::memcpy(element.bytes, &handles[i], 4);
    script_array_write(nullptr, members, i, element);
  }
  // The native takes the array as one script word holding its address, so the address has to fit
  // in 32 bits.
  const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(members));
  call("slf__entity__add_fakir_array__dynamic_array__t", fakir_->handle, word);
  // Four elements go in and three nodes come out, as 0xDEAD names no entity. The two after it are
  // still added.
  ASSERT_EQ(fakir_->node_count(), 3u);
  EXPECT_EQ(fakir_->nodes->handle, c.handle) << "each added at the head: the last element first";

  // Cut to its first two elements, a and the dead handle. The removal then takes out a alone: 3 -
  // 1 = 2, leaving c and b.
  script_array_resize(members, 2);
  call("slf__entity__remove_fakir_array__dynamic_array__t", fakir_->handle, word);
  ASSERT_EQ(fakir_->node_count(), 2u);
  call("slf__entity__add_fakir_array__dynamic_array__t", fakir_->handle, 0);
  EXPECT_EQ(fakir_->node_count(), 2u);
  // Gives back the reference held since the array was created, once the last call that uses its
  // address is done.
  script_ref_release(members);
}

// A gone object does nothing; an entity that is no fakir is reported once
// and left alone; a null array changes nothing.
constexpr const char* no_fakir_rows = R"(
entity__add_fakir_entity__entity | dead actor0 | one_actor | none | diagnostics=0 | 1
entity__add_fakir_entity__entity | actor0 actor1 | two_actors | none | diagnostics=1 | 1
entity__remove_fakir_entity__entity | actor0 actor1 | two_actors | none | diagnostics=1 | 1
entity__add_fakir_array__dynamic_array | actor0 null | one_actor | none | diagnostics=1 | 1
entity__remove_fakir_array__dynamic_array | dead null | empty | none | diagnostics=0 | 1
)";

// The two array rows both pass null and differ in the target: an actor gives one report, a dead
// handle none. The report therefore depends on the target, not on the array.
TEST(FakirNativeRows, WhatIsNoFakirIsReportedAndLeftAlone) { native_case_run_table(no_fakir_rows, fakir_natives()); }

}  // namespace
