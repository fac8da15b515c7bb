/*
 * Checks the argument-kind table through its public functions: names are unique, rows follow kind
 * order, name lookup gives the right masks, and each literal kind takes the right parsed values.
 * The tests share no state. Masks and acceptance are checked by walking case tables, so a new case
 * is one more row.
 */
#include "ai/slim/build/slim_argument_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Mirrors accepted_mask, where literal kind k is bit k: kind 3 gives 8. The shift needs a kind
// from 0 to 31.
constexpr uint32_t bit(int32_t kind) { return 1u << kind; }

// The data is a raw 32-bit pattern, so negative integers arrive through a cast: -3 is stored as
// 0xFFFFFFFD.
parse_value value_of(int32_t kind, uint32_t data) {
  parse_value v;
  v.kind = kind;
  v.data = data;
  return v;
}

TEST(slim_argument_kinds, fifty_kinds_with_sixty_five_rows_in_kind_order) {
  std::set<std::string> names, elements;
  size_t enumeration_kinds = 0;
  for (uint32_t k = 0; k < slim_argument_kind_count; ++k) {
    const slim_argument_kind_info& info = slim_argument_kind_info_of(static_cast<slim_argument_kind>(k));
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_TRUE(elements.insert(info.element_name).second) << info.element_name;
    EXPECT_EQ(slim_argument_kind_from_name(info.name), static_cast<int32_t>(k));
    // This compares the whole mask, so a kind that takes ENUM and something else, such as
    // ARG_LOCATION_OPTION_VAR, is not counted.
    if (info.accepted_mask == bit(SLIM_ENUM)) ++enumeration_kinds;
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(enumeration_kinds, 26u);
  const slim_argument_row* rows = slim_argument_rows();
  // Equal neighbours are allowed because a kind with several literal kinds has several rows in a
  // run.
  for (size_t i = 1; i < slim_argument_row_count; ++i) EXPECT_LE(rows[i - 1].kind, rows[i].kind) << i;
  EXPECT_EQ(rows[slim_argument_row_count - 1].kind, SLIM_ARG_STRING_HASH_OPTION_VAR);
}

TEST(slim_argument_kinds, masks_hold_one_bit_per_row_and_need_the_exact_name) {
  struct expected {
    const char* name;
    uint32_t mask;
  };
  // A mask lists the kinds that have rows, not every value those rows take: ARG_S8 shows only the
  // INT8 bit, though an INT8 row also accepts an INT of 100.
  const expected cases[] = {
      {"ARG_FLOAT_OPTION_VAR",
       bit(SLIM_INT) | bit(SLIM_FLOAT) | bit(SLIM_ENUM) | bit(SLIM_BOOL) | bit(SLIM_STRING) | bit(SLIM_SYMBOL)},
      {"ARG_STRING_HASH", bit(SLIM_INT) | bit(SLIM_UINT) | bit(SLIM_ENUM) | bit(SLIM_STRING) | bit(SLIM_SYMBOL)},
      {"ARG_STRING_HASH_OPTION_VAR", bit(SLIM_INT) | bit(SLIM_STRING) | bit(SLIM_SYMBOL)},
      {"ARG_FLAG_OPTION_VAR", bit(SLIM_BOOL) | bit(SLIM_STRING) | bit(SLIM_SYMBOL)},
      {"ARG_LOCATION_OPTION_VAR", bit(SLIM_ENUM) | bit(SLIM_SYMBOL)},
      {"ARG_VECTOR3D_OPTION_VAR", bit(SLIM_STRING) | bit(SLIM_SYMBOL)},
      {"ARG_S8", bit(SLIM_INT8)},
      {"ARG_INT", bit(SLIM_INT)},
      {"ARG_VECTOR3D", bit(SLIM_VECTOR3D)},
      {"ARG_COMMAND_FN_PTR", bit(SLIM_PTR)},
      {"ARG_E_AI_TARGET_TYPE", bit(SLIM_ENUM)},
      {"ARG_P_CONST_CHAR", bit(SLIM_STRING)},
      {"ARG_SLIM_COMMANDS", bit(SLIM_SYMBOL)},
      {"arg_int", 0},  // names are matched exactly
      {"ARG_NOTHING", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const expected& c : cases) EXPECT_EQ(arg_kind_mask(c.name), c.mask) << (c.name ? c.name : "null");
}

// Widening is one-way: an INT row takes an ENUM, but an ENUM row refuses an INT.
TEST(slim_argument_kinds, rows_take_their_own_kind_and_the_widened_ones) {
  struct accept_case {
    int32_t row;
    int32_t kind;
    uint32_t data;
    bool taken;
  };
  // Cases sit on both sides of each limit. A row's own kind skips the range check, so INT8 data of
  // 200 is taken while an INT of 200 is refused.
  const accept_case cases[] = {
      {SLIM_INT, SLIM_INT, static_cast<uint32_t>(-3), true},
      {SLIM_INT, SLIM_ENUM, 5, true},
      {SLIM_INT, SLIM_UINT, 0x7FFFFFFF, true},
      {SLIM_INT, SLIM_UINT, 0x80000000, false},
      {SLIM_INT, SLIM_INT8, 5, false},
      {SLIM_INT, SLIM_FLOAT, 0x3FC00000, false},
      {SLIM_INT, SLIM_BOOL, 1, false},
      {SLIM_INT, SLIM_NO_VALUE, 0, false},
      {SLIM_INT8, SLIM_INT8, 200, true},
      {SLIM_INT8, SLIM_INT, 100, true},
      {SLIM_INT8, SLIM_INT, 200, false},
      {SLIM_INT8, SLIM_INT, static_cast<uint32_t>(-128), true},
      {SLIM_INT8, SLIM_INT, static_cast<uint32_t>(-129), false},
      {SLIM_INT8, SLIM_ENUM, 127, true},
      {SLIM_INT8, SLIM_ENUM, 128, false},
      {SLIM_INT8, SLIM_UINT, 127, true},
      {SLIM_INT8, SLIM_UINT, 128, false},
      {SLIM_UINT, SLIM_UINT, 0xFFFFFFFF, true},
      {SLIM_UINT, SLIM_ENUM, 0xFFFFFFFE, true},
      {SLIM_UINT, SLIM_INT, 0, true},
      {SLIM_UINT, SLIM_INT, static_cast<uint32_t>(-1), false},
      {SLIM_FLOAT, SLIM_INT, 3, false},
      {SLIM_ENUM, SLIM_INT, 3, false},
      {SLIM_ENUM, SLIM_BOOL, 1, false},
      {SLIM_STRING, SLIM_SYMBOL, 0, false},
      {SLIM_SYMBOL, SLIM_SYMBOL, 0, true},
  };
  for (const accept_case& c : cases)
    EXPECT_EQ(literal_accepts_kind(value_of(c.kind, c.data), c.row), c.taken)
        << "row " << c.row << " value kind " << c.kind << " data " << c.data;
}

}  // namespace
