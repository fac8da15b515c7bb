#include "script/executable/script_instruction.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/scripts/writers/script_assembler.h"
#include "fixtures/scripts/writers/script_builder.h"
#include "script/executable/script_opcodes.h"

TEST(ScriptInstruction, HeaderBytesFromTheEncodingExample) {
  // 0x15 0x9C: one slot, kind 5, opcode 28 (push); bit 15 is not read.
  const uint8_t bytes[2] = {0x15, 0x9C};
  uint16_t word;
  std::memcpy(&word, bytes, 2);
  const script_header h = script_decode_header(word);
  EXPECT_EQ(h.value_bytes, 4);
  EXPECT_EQ(h.kind, script_kind_local);
  EXPECT_EQ(h.opcode, script_op_push);
  EXPECT_EQ(script_encode_header(script_op_push, 5, 1), 0x1C15);
}

TEST(ScriptInstruction, OperandsFromTheEncodingExamples) {
  script_instruction d;
  // Kind 1, words 0x3F80 0x0000: the num 1.0.
  const uint16_t num[] = {script_encode_header(script_op_push, 1, 1), 0x3F80, 0x0000};
  ASSERT_TRUE(script_decode(num, 3, 0, &d));
  float f;
  std::memcpy(&f, &d.operand, 4);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(d.length_words, 3u);
  // Kind 5, word 0xFFF8: the slot 8 bytes below the top.
  const uint16_t local[] = {0x9C15, 0xFFF8};
  ASSERT_TRUE(script_decode(local, 2, 0, &d));
  EXPECT_EQ(d.short_operand(), -8);
  // Kind 16 with n = 2: four words behind the header; the offsets count from
  // the word after the default.
  const uint16_t table[] = {script_encode_header(script_op_switch, 16, 0), 2, 4, 8, 12, 0};
  ASSERT_TRUE(script_decode(table, 6, 0, &d));
  EXPECT_EQ(d.length_words, 5u);
  EXPECT_EQ(d.length_bytes(), 10u);
  EXPECT_EQ(d.table_count(), 2u);
  EXPECT_EQ(d.table, table + 2);
  EXPECT_EQ(d.table[1], 8);
  EXPECT_EQ(d.trailing, 12);
  // Kind 33 with n = 3: seven words, twelve bytes of values (a vector3d).
  const uint16_t block[] = {script_encode_header(script_op_push_block, 33, 3), 3, 0x3F80, 0, 0x4000, 0, 0x4040, 0};
  ASSERT_TRUE(script_decode(block, 8, 0, &d));
  EXPECT_EQ(d.length_words, 8u);
  EXPECT_EQ(d.table_count(), 3u);
  EXPECT_EQ(d.table, block + 2);
  // A 32-bit operand, high half first: 0x00010002 is stored as 1 then 2.
  const uint16_t word[] = {script_encode_header(script_op_push, 11, 1), 1, 2};
  ASSERT_TRUE(script_decode(word, 3, 0, &d));
  EXPECT_EQ(d.operand, 0x00010002u);
}

TEST(ScriptInstruction, EveryKindDecodesItsWords) {
  // kind, operand words behind the header (with word 0 = 2 for the tables).
  for (uint32_t kind = 0; kind < script_kind_count; ++kind) {
    uint32_t expected = 0;
    switch (kind) {
      case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 12: case 17: case 18: case 19:
      case 26: case 27: case 30: case 31: case 32: case 34: case 35: expected = 2; break;
      case 3: case 4: case 5: case 6: expected = 1; break;
      case 16: expected = 4; break;
      case 33: expected = 5; break;
      default: expected = 0;
    }
    const uint16_t code[] = {script_encode_header(script_op_add, kind, 0), 2, 0xABCD, 3, 4, 5, 6, 7};
    script_instruction d;
    ASSERT_TRUE(script_decode(code, 8, 0, &d)) << kind;
    EXPECT_EQ(d.length_words, 1 + expected) << kind;
    EXPECT_EQ(d.header.kind, kind);
    // The fixtures' encoder agrees on every length.
    EXPECT_EQ(script_code_operand_words(kind, 2), expected) << kind;
    // Too short by one word: refused.
    EXPECT_EQ(script_decode(code, expected, 0, &d), false) << kind;
    ASSERT_TRUE(script_decode(code, 8, 0, &d));
    if (kind == script_kind_local_member)
      EXPECT_EQ(d.operand, 0xABCD0002u);  // stack offset low, member offset high
    else if (expected == 2)
      EXPECT_EQ(d.operand, 0x0002ABCDu) << kind;
    else if (expected == 1 || kind == 16 || kind == 33)
      EXPECT_EQ(d.operand, 2u) << kind;
    else
      EXPECT_EQ(d.operand, 0u) << kind;
  }
}

TEST(ScriptInstruction, KindThirtyTakesTheWordsTheLinkerWrites) {
  // The linker writes a 32-bit value into two words behind a kind-30 header;
  // the next instruction starts behind them for every reader of the code.
  const uint16_t code[] = {script_encode_header(script_op_push, 30, 1), 0x1234, 0x5678,
                           script_encode_header(script_op_yield, 0, 0)};
  uint8_t starts[4];
  ASSERT_TRUE(script_mark_instruction_starts(code, 4, starts));
  EXPECT_EQ(starts[0], 1);
  EXPECT_EQ(starts[1], 0);
  EXPECT_EQ(starts[2], 0);
  EXPECT_EQ(starts[3], 1);
}

TEST(ScriptInstruction, OpcodeOutsideTheRangeDecodesAsNoOperation) {
  const uint16_t code[] = {script_encode_header(0, 0, 0), script_encode_header(108, 0, 0), 0xFFFF};
  script_instruction d;
  ASSERT_TRUE(script_decode(code, 3, 0, &d));
  EXPECT_EQ(d.header.opcode, 0);
  ASSERT_TRUE(script_decode(code, 3, 1, &d));
  EXPECT_EQ(d.header.opcode, 108);
  ASSERT_TRUE(script_decode(code, 3, 2, &d));  // 0xFFFF: opcode 127, kind 63, three slots
  EXPECT_EQ(d.header.opcode, 127);
  EXPECT_EQ(d.header.kind, 63);
  EXPECT_EQ(d.header.value_bytes, 12);
}

TEST(ScriptInstruction, AssemblerMnemonicsAreTheOpcodes) {
  const struct {
    const char* name;
    uint32_t op;
  } names[] = {{"add", script_op_add},
               {"jump_if_false", script_op_jump_if_false},
               {"push", script_op_push},
               {"switch", script_op_switch},
               {"yield", script_op_yield},
               {"call_method", script_op_call_method},
               {"push_word_98", script_op_push_word_98},
               {"new_string_array", script_op_new_string_array}};
  for (const auto& n : names) {
    EXPECT_EQ(script_mnemonic_opcode(n.name), n.op) << n.name;
    EXPECT_STREQ(script_opcode_mnemonic(n.op), n.name);
  }
  for (uint32_t op = 1; op <= script_opcode_max; ++op) EXPECT_NE(script_opcode_mnemonic(op), nullptr) << op;
  EXPECT_EQ(script_opcode_mnemonic(0), nullptr);
  EXPECT_EQ(script_opcode_mnemonic(108), nullptr);
}

TEST(ScriptInstruction, AssembledJumpsCountFromTheInstructionEnd) {
  script_builder b;
  std::string error;
  ASSERT_TRUE(script_assemble(R"asm(
object o
function f()
top:
  push.1 num 0.0
  jump_if_false @done
  jump @top
  switch @done @done default @done
done:
  return
)asm", b, &error)) << error;
  script_image_map map;
  ASSERT_FALSE(b.build(&map).empty()) << b.error();
  const std::vector<uint8_t> image = b.build(&map);
  const auto* code = reinterpret_cast<const uint16_t*>(&image[map.code]);
  const uint32_t words = static_cast<uint32_t>(b.code().size());
  const uint32_t done = map.labels.at("done");
  script_instruction d;
  uint32_t at = 3;  // behind the push
  ASSERT_TRUE(script_decode(code, words, at, &d));
  EXPECT_EQ(d.header.opcode, script_op_jump_if_false);
  EXPECT_EQ(static_cast<int32_t>(at * 2 + d.length_bytes()) + d.short_operand(), static_cast<int32_t>(done));
  at += d.length_words;
  ASSERT_TRUE(script_decode(code, words, at, &d));
  EXPECT_EQ(static_cast<int32_t>(at * 2 + d.length_bytes()) + d.short_operand(), 0);
  at += d.length_words;
  ASSERT_TRUE(script_decode(code, words, at, &d));
  ASSERT_EQ(d.header.kind, script_kind_switch);
  const uint32_t end = at * 2 + d.length_bytes();
  EXPECT_EQ(end + d.table[0], done);
  EXPECT_EQ(end + d.table[1], done);
  EXPECT_EQ(end + d.trailing, done);
}

TEST(ScriptInstruction, SwitchTargetsMayNotLieBehind) {
  // The table's offsets are unsigned: a target before the table cannot be written.
  script_builder b;
  ASSERT_TRUE(script_assemble("object o\nfunction f()\ntop:\n  switch @top default @top\n", b));
  EXPECT_TRUE(b.build().empty());
  EXPECT_NE(b.error().find("behind"), std::string::npos) << b.error();
}
