// Loading rule lists: the hand-written record bytes, the writer's output
// over every kind, and damaged lists.
#include "anim/als/rules/als_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/als/rules/als_rule_classes.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_rule_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/mash_class_table.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

using namespace als;

// Loaded rules are pointers into `buffer`, so a rule_list is usable only until the next read()
// replaces the buffer or the test ends.
class RuleList : public ::testing::Test {
 protected:
  // Loading looks classes up by hash, so both steps come before any read().
  void SetUp() override {
    bind_rule_mash_classes();
    register_mash_classes();
  }

  // Reads a list of `count` rules from headerless bytes; the buffer stays
  // alive with the fixture.
  bool read(const std::vector<uint8_t>& bytes, uint32_t count, rule_list& list) {
    buffer = std::make_unique<fixture_buffer>(bytes);
    info = std::make_unique<mash_info>(2, buffer->data(), buffer->size(), false);
    // The non-null junk gives the nullptr checks on empty and refused lists their force: they pass
    // only if unmash_rule_list itself clears the pointer.
    list.rules = reinterpret_cast<transition_rule_base**>(0x1234);  // the image's pointer word is not read
    list.count = count;
    return unmash_rule_list(list, *info, nullptr, 0);
  }

  // The writer starts from an empty stream, so the slot array lies at offset 0 and the tests can
  // count offsets from there.
  std::vector<uint8_t> written(const std::vector<als_rule_desc>& rules) {
    mash_writer w(false);
    als_write_rule_list(w, rules);
    return w.m.bytes;  // a rule list has nothing in the prefix stream
  }

  // Declared before `info` so that it outlives it: members are destroyed in reverse order, and the
  // reader works on these bytes.
  std::unique_ptr<fixture_buffer> buffer;
  std::unique_ptr<mash_info> info;
};

TEST_F(RuleList, HandWrittenBytesLoadInPlace) {
  // Two rules: kind 0 (number_compare_equal_rule: var 3, const 0.5) and kind
  // 20 (bounded_number_rule: var 7, low 1, high 2).
  byte_writer b;
  // Both kind words come first, at offsets 0 and 4; the records follow at 8 and 20, each opening
  // with its class hash.
  b.u32(0);
  b.u32(20);
  b.u32(compute_string_hash("als::number_compare_equal_rule"));
  b.u32(3);
  b.f32(0.5f);
  b.u32(compute_string_hash("als::bounded_number_rule"));
  b.u32(7);
  b.f32(1.0f);
  b.f32(2.0f);
  ASSERT_EQ(b.bytes.size(), 8u + 12u + 16u);

  // The writer lays down the same bytes.
  std::vector<uint8_t> w = written({{0, {3u, 0.5f}}, {20, {7u, 1.0f, 2.0f}}});
  EXPECT_EQ(w, b.bytes);

  rule_list list;
  ASSERT_TRUE(read(b.bytes, 2, list));
  // The cursor stops at 8 + 12 + 16 = 36, so the loader consumed the whole image and nothing
  // beyond it.
  EXPECT_EQ(info->cursor[0], 36u);
  ASSERT_EQ(list.count, 2u);
  // The pointer array occupies the very bytes that held the kind numbers.
  ASSERT_EQ(reinterpret_cast<uint8_t*>(list.rules), buffer->data());
  // dynamic_cast works through the class table at offset 0, so its success shows that the hash
  // word there was replaced, not merely recognised.
  auto* equal = dynamic_cast<number_compare_equal_rule*>(list.rules[0]);
  ASSERT_NE(equal, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(equal), buffer->data() + 8);
  EXPECT_EQ(equal->operand, 3u);
  EXPECT_EQ(equal->value, 0.5f);
  auto* bounded = dynamic_cast<bounded_number_rule*>(list.rules[1]);
  ASSERT_NE(bounded, nullptr);
  EXPECT_EQ(bounded->operand, 7u);
  EXPECT_EQ(bounded->low, 1.0f);
  EXPECT_EQ(bounded->high, 2.0f);
}

TEST_F(RuleList, AListInsideItsOwnersRecord) {
  // An owner record {rule list, word}, then the list where the walk reaches it.
  mash_writer w(false);
  // The 12 bytes are the rules pointer at 0, the count at 4 and the owner's own word at 8.
  size_t record = w.place(4, 12);
  w.m.patch_u32(record + 8, 0x5EEDu);
  als_write_rule_list_at(w, record, {{16, {156u, 0xABCDu}}});
  buffer = std::make_unique<fixture_buffer>(w.m.bytes);
  info = std::make_unique<mash_info>(2, buffer->data(), buffer->size(), false);
  // Taking the owner first moves the cursor to 12, where the slot array starts. One slot ends at
  // 16 and the 12-byte hash_equal_rule at 28, the end of the data.
  auto* list = reinterpret_cast<rule_list*>(info->take(0, 4, 12));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 1u);
  ASSERT_TRUE(unmash_rule_list(*list, *info, nullptr, 0));
  auto* rule = dynamic_cast<hash_equal_rule*>(list->rules[0]);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->hash, 0xABCDu);
  EXPECT_EQ(info->cursor[0], info->size[0]);
}

// Holds the loader's kind table, the class registry and the fixture writer against each other, so
// a kind added or moved in just one of them fails here.
TEST_F(RuleList, EveryKindSelectsItsClassWithTheWritersRecordSize) {
  for (uint32_t kind = 0; kind < rule_kind_count; ++kind) {
    SCOPED_TRACE(kind);
    const char* name = als_rule_kind_class_name(kind);
    ASSERT_NE(name, nullptr);
    uint32_t hash = compute_string_hash(name);
    EXPECT_EQ(rule_kind_class_hash(kind), hash);
    const mash_class_info* listed = mash_class_info_find(hash);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->size, als_rule_kind_size(kind));

    // A one-rule list of the kind loads to an object of its class that
    // answers the record's size.
    std::vector<uint32_t> words;
    // Word 0 of a record is the class hash, so filling starts at 1. A 12-byte record gets the
    // fields 101 and 102, and the distinct values show that `operand` is the first of them.
    for (uint32_t i = 1; i < als_rule_kind_size(kind) / 4; ++i) words.push_back(100 + i);
    als_rule_desc desc(kind, {});
    desc.fields = words;
    rule_list list;
    ASSERT_TRUE(read(written({desc}), 1, list));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.rules[0]->get_class_hash(), hash);
    EXPECT_EQ(list.rules[0]->get_size(), als_rule_kind_size(kind));
    EXPECT_EQ(list.rules[0]->operand, 101u);
    EXPECT_EQ(info->cursor[0], 4u + als_rule_kind_size(kind));
    // Its chain of bases is the listed one, up to mash_virtual_base.
    uint32_t chain = 0;
    // The walk starts at the class's base, not the class itself. That matches derives_from, which
    // is false for an object's own class, while is_a is true for it.
    for (const mash_class_info* base = mash_class_info_base(listed); base; base = mash_class_info_base(base)) {
      EXPECT_TRUE(list.rules[0]->derives_from(base->hash)) << base->name;
      EXPECT_TRUE(list.rules[0]->is_a(base->hash)) << base->name;
      ++chain;
    }
    // At the least, transition_rule_base and mash_virtual_base stand above a kind's class.
    EXPECT_GE(chain, 2u);
    EXPECT_TRUE(list.rules[0]->derives_from(mash_virtual_base::mash_class_hash));
    EXPECT_FALSE(list.rules[0]->derives_from(hash));
    EXPECT_TRUE(list.rules[0]->is_a(hash));
  }
  EXPECT_EQ(rule_kind_class_hash(77), 0u);
  EXPECT_EQ(als_rule_kind_class_name(77), nullptr);
}

TEST_F(RuleList, TheTenBasesAreRegisteredAndAnswerFalse) {
  const char* bases[] = {"als::transition_rule_base",
                         "als::constant_number_compare_rule",
                         "als::vector_component_constant_number_compare_rule",
                         "als::class_constant_number_compare_rule",
                         "als::class_vector_component_constant_number_compare_rule",
                         "als::class_hash_compare_rule",
                         "als::class_bounded_number_rule",
                         "als::class_vector_component_bounded_number_rule",
                         "als::class_param_compare_rule",
                         "als::class_vector_component_param_compare_rule"};
  // transition_rule_base::evaluate ignores its context, so null pointers will do as long as the
  // other bases do not read it either.
  rule_context context{nullptr, nullptr, 0};
  for (const char* name : bases) {
    SCOPED_TRACE(name);
    const mash_class_info* listed = mash_class_info_find(compute_string_hash(name));
    ASSERT_NE(listed, nullptr);
    // Any kind whose class derives from the base would be read with it; read
    // the base's own record through the root kind's reader directly.
    std::vector<uint8_t> bytes(listed->size, 0);
    uint32_t h = listed->hash;
    // Only the hash word is set; the fields stay zero.
    std::memcpy(bytes.data(), &h, 4);
    fixture_buffer buf(bytes);
    mash_info in(2, buf.data(), buf.size(), false);
    // Asking for the root class while the record names a derived one shows that the reader accepts
    // any descendant of the class it is given.
    mash_virtual_base* object = mash_read_object(in, transition_rule_base::mash_class_hash, nullptr, 0);
    ASSERT_NE(object, nullptr);
    // Zero fields: a concrete rule over them would hold (0 == 0); the bases
    // never do.
    EXPECT_FALSE(static_cast<transition_rule_base*>(object)->evaluate(context));
  }
}

TEST_F(RuleList, EmptyListHasNoArrayAndReadsNothing) {
  rule_list list;
  // Bytes are supplied so that a cursor of 0 means none were taken, not that none were there.
  ASSERT_TRUE(read({1, 2, 3, 4}, 0, list));
  EXPECT_EQ(list.rules, nullptr);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(info->cursor[0], 0u);
}

TEST_F(RuleList, KindOutsideTheTableRefusesTheList) {
  // 77 is the first number past the table; 0xFFFFFFFF would slip through if kinds were compared as
  // signed numbers.
  for (uint32_t kind : {77u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    // The writer has no class name for such a kind, so the hash and size are set by hand. The
    // record itself is well formed, leaving the kind number as the only reason to refuse it.
    als_rule_desc bad(kind, {1u, 2u});
    bad.class_hash = compute_string_hash("als::number_compare_equal_rule");
    bad.size = 12;
    debug_capture capture;
    rule_list list;
    // The bad kind sits in the second slot, behind a valid one, so checking only the first slot
    // would not be enough.
    EXPECT_FALSE(read(written({{0, {1u, 0.5f}}, bad}), 2, list));
    EXPECT_EQ(list.rules, nullptr);
    EXPECT_EQ(list.count, 0u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "kind %u", kind);
    EXPECT_TRUE(capture.contains(expected)) << capture.text();
    // The walk that holds the list stops too.
    EXPECT_FALSE(info->ok());
  }
}

TEST_F(RuleList, DamagedListsAreRefused) {
  std::vector<uint8_t> good = written({{0, {3u, 0.5f}}, {20, {7u, 1.0f, 2.0f}}});
  struct damaged {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t count;
  };
  // Offset 8 is the first record's hash word, just past the two slots.
  std::vector<uint8_t> wrong_class = good;
  uint32_t other = compute_string_hash("als::hash_equal_rule");  // 12 bytes, as the kind's class
  std::memcpy(wrong_class.data() + 8, &other, 4);
  std::vector<uint8_t> unknown_class = good;
  uint32_t none = compute_string_hash("als::no_such_rule");
  std::memcpy(unknown_class.data() + 8, &none, 4);
  // In order: 6 bytes end inside the 8-byte slot array; 32 bytes leave the second rule 12 of its
  // 16; 40 slots need 160 bytes of 36; and 0x40000001 slots of 4 bytes come to 0x100000004, which
  // wraps to 4 in 32 bits and would look small enough.
  const damaged cases[] = {
      {"kind words cut short", std::vector<uint8_t>(good.begin(), good.begin() + 6), 2},
      {"second rule cut short", std::vector<uint8_t>(good.begin(), good.end() - 4), 2},
      {"count beyond the data", good, 40},
      {"count whose array cannot exist", good, 0x40000001u},
      {"rule of another class than its kind", wrong_class, 2},
      {"rule of no known class", unknown_class, 2},
  };
  for (const damaged& d : cases) {
    SCOPED_TRACE(d.what);
    // A fresh capture for each case makes the count below prove that this refusal was reported.
    debug_capture capture;
    rule_list list;
    EXPECT_FALSE(read(d.bytes, d.count, list));
    EXPECT_EQ(list.rules, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_FALSE(info->ok());
    EXPECT_GT(capture.count(), 0u);
  }
}

TEST(RuleCompare, OperatorsBoundsAndNaN) {
  const float nan = std::nanf("");
  struct row {
    uint32_t op;
    float a, b;
    bool holds;
  };
  // Codes 6 and 0xFFFFFFFF lie outside the operators and fail even for equal operands. The last
  // row has two neighbouring but distinct floats, so a comparison with a tolerance would fail it.
  const row rows[] = {
      {0, 1, 1, true},    {0, 1, 2, false},  {1, 1, 2, true},  {1, 1, 1, false},   {2, 2, 1, true},
      {2, 1, 1, false},   {3, 1, 2, true},   {3, 1, 1, false}, {4, 1, 1, true},    {4, 0, 1, false},
      {5, 1, 1, true},    {5, 2, 1, false},  {6, 1, 1, false}, {6, 1, 2, false},   {0xFFFFFFFF, 1, 1, false},
      {0, nan, nan, false}, {1, nan, 1, true}, {2, nan, 1, false}, {3, 1, nan, false}, {4, nan, 1, false},
      {5, nan, 1, false}, {0, 0.5f, 0.5000001f, false},
  };
  for (const row& r : rows) EXPECT_EQ(als_compare(r.op, r.a, r.b), r.holds) << r.op << " " << r.a << " " << r.b;

  struct range {
    float x;
    bool in, out;
  };
  // Against the bounds 1 and 2, the ends pass both tests and NaN passes neither, so one test
  // cannot stand in for the negation of the other.
  const range ranges[] = {{1, true, true}, {2, true, true}, {1.5f, true, false}, {0.5f, false, true},
                          {3, false, true}, {nan, false, false}};
  for (const range& r : ranges) {
    EXPECT_EQ(als_in_bounds(r.x, 1, 2), r.in) << r.x;
    EXPECT_EQ(als_out_of_bounds(r.x, 1, 2), r.out) << r.x;
  }
  // Reversed bounds: never inside, always outside.
  EXPECT_FALSE(als_in_bounds(1.5f, 2, 1));
  // With low 2 and high 1, 1.5 <= 2 already holds, so the value counts as outside.
  EXPECT_TRUE(als_out_of_bounds(1.5f, 2, 1));
}

}  // namespace
