/*
 * Exercises the table of reference-counted strings and arrays through its public functions,
 * judging results mostly by entry index, reference count and live count. The fixture makes a fresh
 * table before each test and destroys it afterwards, so expected entry indexes start at 0 and
 * items left behind by one test do not reach the next. Owners are real script instances taken from
 * their pool; as locals of the test body they are destroyed before TearDown, so their items are
 * released while the table still exists. Reports are checked with a debug_capture scoped around
 * the calls under test.
 */
#include "script/vm/instances/script_ref_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// An instance as the owner of items: its kind-6 list is the owner's list.
struct owner_instance {
  // The pool hands out an untyped element, so the constructor body must call construct before
  // anything uses the instance.
  script_instance* instance = static_cast<script_instance*>(script_instance_pool.take());
  owner_instance() { instance->construct(0x1234, 0, 0); }
  // The order matters: the owned items go back to the table first, then the instance is torn down,
  // and its element returns to the pool last, after which a later owner may get the same address.
  ~owner_instance() {
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
  }
  // Copies the list in its own order, first node to last, so tests can compare order as well as
  // content. An instance without an owned list gives an empty vector.
  std::vector<script_ref_item*> items() const {
    std::vector<script_ref_item*> out;
    if (!instance->owned) return out;
    for (script_owned_node* n = instance->owned->kinds[script_owned_kind_ref_items].first; n; n = n->next)
      out.push_back(reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(n->object)));
    // Each node keeps its item's address as an integer, which is why the loop casts it back to a
    // pointer.
    return out;
  }
};

class script_ref_table_test : public ::testing::Test {
 protected:
  void SetUp() override { create_script_ref_table(); }
  void TearDown() override { destroy_script_ref_table(); }
};

// The item counts all 22 elements although the text is empty: a string gets its full room when it
// is created, not as text arrives.
TEST_F(script_ref_table_test, a_new_string_is_empty_and_counted_once) {
  char* text = create_script_string(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  script_ref_item* item = script_ref_item_of_text(text);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->count, script_string_elements);
  EXPECT_EQ(script_ref_count(item), 1);
  EXPECT_EQ(script_ref_entry_of(item), 0);
  EXPECT_EQ(script_ref_table_live(), 1u);
}

TEST_F(script_ref_table_test, appending_fits_or_is_refused_with_a_report) {
  struct append_case {
    size_t first, second;  // lengths of the two texts appended in turn
    size_t expected;       // length of the string afterwards
    bool reported;
  };
  // The lengths leave out the terminator, so 250 characters need 251 bytes. The limit works in
  // whole 12-byte elements and is tighter than the 264 bytes in the report: 251 characters need
  // 252 bytes, 252 / 12 + 1 = 22 elements, and that is already refused.
  const append_case cases[] = {
      {250, 0, 250, false},  // exactly fits: 251 / 12 + 1 = 21 elements free
      {251, 0, 0, true},     // one byte too long: refused, string stays empty
      {0, 0, 0, false},      // empty texts change nothing and say nothing
      {100, 100, 200, false},
      {200, 60, 200, true},  // the second would pass 264 bytes
      {11, 239, 250, false},
  };
  for (const append_case& c : cases) {
    // A new capture for each row keeps the report of a refused append from counting for the rows
    // after it.
    debug_capture capture;
    char* text = create_script_string(nullptr);
    std::string a(c.first, 'a'), b(c.second, 'b');
    EXPECT_EQ(script_string_append(text, a.c_str()), text);
    script_string_append(text, b.c_str());
    EXPECT_EQ(std::strlen(text), c.expected) << c.first << "+" << c.second;
    EXPECT_EQ(capture.contains("length exceeds max length of 264"), c.reported) << c.first << "+" << c.second;
    // Dropping the creation reference in each round is what lets the live count reach 0 after the
    // loop.
    script_ref_release_by_text(text);
  }
  EXPECT_EQ(script_ref_table_live(), 0u);
}

TEST_F(script_ref_table_test, concatenation_joins_two_texts_either_null) {
  owner_instance owner;
  char* ab = concat_script_strings(owner.instance, "left ", "right");
  EXPECT_STREQ(ab, "left right");
  // These two strings have no owner, so they must not show up in the list checked below; they stay
  // live until TearDown.
  char* a = concat_script_strings(nullptr, "only", nullptr);
  EXPECT_STREQ(a, "only");
  char* none = concat_script_strings(nullptr, nullptr, nullptr);
  EXPECT_STREQ(none, "");
  EXPECT_EQ(owner.items(), std::vector<script_ref_item*>{script_ref_item_of_text(ab)})
      << "only the owned string stands in the owner's list";
}

// The first string takes entry 0 and the second entry 1. The added reference brings the first to
// 2, so it takes two releases to free entry 0, while entry 1 stays live throughout.
TEST_F(script_ref_table_test, the_last_release_frees_the_entry_for_the_next_take) {
  char* first = create_script_string(nullptr);
  char* second = create_script_string(nullptr);
  script_ref_item* item = script_ref_item_of_text(first);
  script_ref_add_by_text(first);
  EXPECT_EQ(script_ref_count(item), 2);
  script_ref_release_by_text(first);
  EXPECT_EQ(script_ref_count(item), 1);
  script_ref_release_by_text(first);
  EXPECT_EQ(script_ref_entry_of(item), -1);
  // Reading the item after its last release is valid because the item object stays with its table
  // entry; just the element storage is gone.
  EXPECT_EQ(item->elements, nullptr) << "storage is freed";
  // A second, stray release of a freed item changes nothing.
  script_ref_release(item);
  EXPECT_EQ(script_ref_table_live(), 1u);
  script_ref_item* array = create_script_array(nullptr);
  EXPECT_EQ(array, item) << "entry 0 is the lowest free one again";
  EXPECT_EQ(script_ref_entry_of(array), 0);
  EXPECT_NE(script_ref_item_of_text(second), nullptr);
}

// An entry's kind is what it was last taken for: a freed string's entry
// taken again by an array holds an array, and the other way round.
TEST_F(script_ref_table_test, an_entry_is_of_the_kind_it_was_last_taken_for) {
  script_ref_item* string_item = script_ref_item_of_text(create_script_string(nullptr));
  script_ref_item* array = create_script_array(nullptr);
  // The address of this local serves as a pointer that belongs to no entry, which must give none
  // just as null does.
  int here = 0;
  const struct {
    const script_ref_item* item;
    script_ref_kind kind;
  } rows[] = {{string_item, script_ref_kind::string},
              {array, script_ref_kind::array},
              {nullptr, script_ref_kind::none},
              {reinterpret_cast<const script_ref_item*>(&here), script_ref_kind::none}};
  for (const auto& r : rows) EXPECT_EQ(script_ref_kind_of(r.item), r.kind);

  script_ref_release(string_item);
  EXPECT_EQ(script_ref_kind_of(string_item), script_ref_kind::none);
  ASSERT_EQ(create_script_array(nullptr), string_item) << "the lowest free entry again";
  EXPECT_EQ(script_ref_kind_of(string_item), script_ref_kind::array);
  // Entry 0 is held by the new array at this point, so freeing entry 1 makes it the lowest free
  // one and the string below must land there.
  script_ref_release(array);
  char* text = create_script_string(nullptr);
  ASSERT_EQ(script_ref_item_of_text(text), array);
  EXPECT_EQ(script_ref_kind_of(array), script_ref_kind::string);
}

// Filling entries 0 to 511 uses up the initial size without growth. The next item adds 32 entries,
// 512 + 32 = 544, and takes index 512, the first of the new ones.
TEST_F(script_ref_table_test, the_513th_item_grows_the_table_by_two_blocks) {
  std::vector<script_ref_item*> items;
  for (int i = 0; i < 512; ++i) items.push_back(create_script_array(nullptr));
  EXPECT_EQ(script_ref_table_entries(), 512u);
  script_ref_item* extra = create_script_array(nullptr);
  EXPECT_EQ(script_ref_table_entries(), 544u);
  EXPECT_EQ(script_ref_entry_of(extra), 512);
  EXPECT_EQ(script_ref_entry_of(items[511]), 511) << "items made before the growth keep their entries";
  for (script_ref_item* item : items) script_ref_release(item);
  script_ref_release(extra);
  EXPECT_EQ(script_ref_table_live(), 0u);
}

// Stores the address of the text in the first bytes of the element and leaves the rest zero. No
// reference is added, so the array takes over the one the caller holds. The write has no thread to
// fault, so the index must lie within the array's count.
void set_text_element(script_ref_item* array, uint32_t index, const char* text) {
  script_ref_element element{};
  std::memcpy(element.bytes, &text, sizeof(text));
  script_array_write(nullptr, array, index, element);
}

TEST_F(script_ref_table_test, a_string_array_releases_its_strings_with_it) {
  script_ref_item* array = create_script_array(nullptr);
  script_array_resize(array, 2);
  char* s0 = concat_script_strings(nullptr, "zero", nullptr);
  char* s1 = concat_script_strings(nullptr, "one", nullptr);
  set_text_element(array, 0, s0);
  set_text_element(array, 1, s1);
  // With two references on the array, the first release just lowers its count and leaves the
  // strings alone: the array and two strings make 3 live entries. The second release frees the
  // array and drops the single reference of each string.
  script_ref_add_by_item(array);
  script_ref_release_string_array(array);
  EXPECT_EQ(script_ref_table_live(), 3u) << "one reference still holds the array";
  script_ref_release_string_array(array);
  EXPECT_EQ(script_ref_table_live(), 0u);
}

TEST_F(script_ref_table_test, a_release_leaves_the_owner_list_unless_the_owner_releases_it_whole) {
  owner_instance owner;
  script_ref_item* a = create_script_array(owner.instance);
  script_ref_item* b = create_script_array(owner.instance);
  script_ref_item* c = create_script_array(owner.instance);
  EXPECT_EQ(owner.items(), (std::vector<script_ref_item*>{c, b, a})) << "the newest first";
  script_ref_release(a);
  EXPECT_EQ(owner.items(), (std::vector<script_ref_item*>{c, b}));
  // The owner's whole release: each item loses the owner's reference, and the
  // hook leaves the list to the owner, which frees its nodes.
  script_ref_add_by_item(c);
  // Before this call b has one reference and c has two, so b is freed and c goes down to 1. The
  // destructor of owner calls release_owned again later, when owned is already null.
  owner.instance->release_owned();
  EXPECT_EQ(owner.instance->owned, nullptr);
  EXPECT_EQ(script_ref_entry_of(b), -1);
  EXPECT_EQ(script_ref_count(c), 1) << "another holder keeps c";
  EXPECT_EQ(script_owned_release_hook_of(script_owned_kind_ref_items), &release_owned_script_items);
}

TEST_F(script_ref_table_test, an_item_that_outlives_its_owner_forgets_it) {
  script_ref_item* kept;
  {
    owner_instance owner;
    kept = create_script_array(owner.instance);
    // The second reference is what lets the item survive: the owner's destructor drops one,
    // leaving 1.
    script_ref_add_by_item(kept);
  }
  // The owner is back in its pool; a new instance may take its element.
  owner_instance next;
  script_ref_item* mine = create_script_array(next.instance);
  // Were the item still tied to its former owner, this last release could unlink it from the list
  // of an instance that now sits at the same address.
  script_ref_release(kept);
  EXPECT_EQ(script_ref_entry_of(kept), -1);
  EXPECT_EQ(next.items(), std::vector<script_ref_item*>{mine}) << "the last release edits no other list";
}

TEST_F(script_ref_table_test, array_elements_are_bounds_checked) {
  vm_thread thread{};
  script_ref_item* array = create_script_array(nullptr);
  script_array_resize(array, 3);
  script_ref_element value{};
  std::memset(value.bytes, 7, sizeof(value.bytes));
  script_array_write(&thread, array, 2, value);
  // Byte 11 is the last of the 12, so this shows that the whole element was copied.
  EXPECT_EQ(script_array_read(&thread, array, 2).bytes[11], 7);
  // Checked before the bad accesses, so the fault seen further down can come from them alone.
  EXPECT_FALSE(vm_thread_faulted(&thread));
  {
    debug_capture capture;
    // Index 3 equals the count and is therefore the first one out of range.
    script_array_write(&thread, array, 3, value);
    script_ref_element past = script_array_read(&thread, array, 100);
    for (uint8_t byte : past.bytes) EXPECT_EQ(byte, 0);
    EXPECT_TRUE(capture.contains("script fault"));
  }
  EXPECT_TRUE(vm_thread_faulted(&thread));
  EXPECT_EQ(array->count, 3u) << "a bad write does not grow the array";
  script_array_resize(array, 1);
  EXPECT_EQ(array->count, 1u);
  script_array_resize(array, 2);
  EXPECT_EQ(script_array_read(&thread, array, 1).bytes[11], 0) << "grown elements are zero";
}

TEST_F(script_ref_table_test, tracking_lists_add_and_drop_references_of_an_argument_block) {
  script_ref_item* array = create_script_array(nullptr);
  script_ref_item* values = create_script_array(nullptr);
  char* text = concat_script_strings(nullptr, "arg", nullptr);
  alignas(4) uint8_t block[16] = {};
  // Copying 4 bytes takes a whole pointer because these addresses are 4 bytes wide, the size of
  // one argument slot.
  std::memcpy(block + 0, &array, 4);
  std::memcpy(block + 4, &text, 4);
  std::memcpy(block + 8, &values, 4);
  script_function function{};
  function.signature_hash = 0xABCD0123u;
  function.argument_bytes = sizeof(block);
  // The slot at 12 ends exactly at the block's 16 bytes and holds zero, so it adds nothing to
  // track. The entry at 14 would need bytes up to 18 and brings the bad-offset report.
  for (uint32_t e : {script_tracking_entry(0, 0), script_tracking_entry(4, 1), script_tracking_entry(8, 4),
                     script_tracking_entry(12, 2), script_tracking_entry(14, 0)})
    function.tracking.push_back(e);
  vm_thread thread{};
  thread.stack.base = block;
  {
    debug_capture capture;
    track_script_refs(&function, &thread, true, true);
    EXPECT_TRUE(capture.contains("bad offset trying to add tracking info for ref-counted item in '0xabcd0123'"));
  }
  // One reference from creation and one from the walk make 2.
  EXPECT_EQ(script_ref_count(array), 2);
  EXPECT_EQ(script_ref_count(script_ref_item_of_text(text)), 2);
  EXPECT_EQ(script_ref_count(values), 2);
  // The thread holds them now, each with its release mode.
  ASSERT_EQ(thread.tracked.count, 3);
  EXPECT_EQ(thread.tracked.first->item, array);
  EXPECT_EQ(thread.tracked.last->item, values);
  EXPECT_EQ(thread.tracked.last->flags, vm_tracked_holds_reference | vm_tracked_value_array);
  // The items leave the thread's list before the walks below free them, so the list does not go on
  // naming dead items.
  vm_thread_untrack_item(&thread, array);
  vm_thread_untrack_item(&thread, script_ref_item_of_text(text));
  vm_thread_untrack_item(&thread, values);
  {
    debug_capture capture;
    // Each walk drops one reference per item held in the block, so two walks take the counts from
    // 2 to 0.
    untrack_script_refs(&function, block, sizeof(block));
    untrack_script_refs(&function, block, sizeof(block));
    EXPECT_TRUE(capture.contains("bad offset trying to remove reference"));
  }
  EXPECT_EQ(script_ref_table_live(), 0u);
}

}  // namespace
