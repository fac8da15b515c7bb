/*
 * Checks the packed type codes, the zero answer for null and empty input, and the stack bytes of
 * each type code.
 */
#include "script/executable/script_signature.h"

#include <gtest/gtest.h>

TEST(ScriptSignature, TypeCodes) {
  const struct {
    const char* text;
    // Read from the lowest hex digit up: 0x321 is num 1, vector3d 2, entity 3.
    uint32_t code;
  } cases[] = {
      {"f(num,vector3d,entity)", 0x321},
      {"activate()", 0},
      {"g(num[],cpu_combat_movement)", 0x87},
      {"h(num,thing,str)", 0x401},       // an unknown word leaves its nibble 0
      {"h( num , uint\t)", 0x51},         // blanks around the pieces
      {"no_parenthesis", 0},
      {"f(a)", 0},
      {"f(num)", 1},
      {"f(string_hash,str[])", 0x76},
      // Nine arguments: the ninth has no bits and is ignored.
      {"f(num,num,num,num,num,num,num,num,entity)", 0x11111111},
      {"f(num,num,num,num,num,num,num,entity,entity,entity)", 0x31111111},
  };
  for (const auto& c : cases) {
    // A nonzero start shows that the word is cleared before codes go in, even when the answer is
    // 0.
    uint32_t result = 0xDEAD;
    EXPECT_EQ(script_signature_type_code(c.text, &result), c.code) << c.text;
    EXPECT_EQ(result, c.code) << c.text;
  }
}

TEST(ScriptSignature, NullResultAndEmptyTextGiveZero) {
  uint32_t result = 7;
  EXPECT_EQ(script_signature_type_code("f(num)", nullptr), 0u);
  EXPECT_EQ(script_signature_type_code("", &result), 0u);
  // Empty text returns before the word is cleared, so the 7 stays.
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(script_signature_type_code(nullptr, &result), 0u);
}

TEST(ScriptSignature, StackSizes) {
  const uint32_t sizes[9] = {0, 4, 12, 4, 4, 4, 4, 4, 4};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(script_argument_stack_size(i), sizes[i]);
  // 9 is the first code past the table.
  EXPECT_EQ(script_argument_stack_size(9), 0u);
}
