/*
 * Sizes and decodes one instruction at a time without reading a word beyond the given code block.
 * script_decode splits the header, has script_operand_words measure the operands, and only then
 * reads them. The block walk repeats this, each length giving the next start.
 */
#include "script/executable/script_instruction.h"

uint32_t script_fixed_operand_words(uint32_t kind) {
  switch (kind) {
    case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 12:
    case 17: case 18: case 19: case 26: case 27: case 30: case 31: case 32: case 34: case 35:
      return 2;
    case 3: case 4: case 5: case 6: case 16: case 33:
      return 1;
    default:
      return 0;
  }
}

bool script_operand_words(uint32_t kind, const uint16_t* operands, uint32_t words_left, uint32_t* words) {
  uint32_t n = script_fixed_operand_words(kind);
  // Kinds 16 and 33 need one word here, so their count in operands[0] is read only when it lies
  // inside the block.
  if (n > words_left) return false;
  if (kind == script_kind_switch)
    n = static_cast<uint32_t>(operands[0]) + 2;
  else if (kind == script_kind_block)
    n = 1 + 2 * static_cast<uint32_t>(operands[0]);
  if (n > words_left) return false;
  *words = n;
  return true;
}

bool script_decode(const uint16_t* code, uint32_t code_words, uint32_t at, script_instruction* out) {
  // Also keeps code_words - at - 1 below from wrapping round.
  if (at >= code_words) return false;
  const script_header h = script_decode_header(code[at]);
  const uint16_t* w = code + at + 1;
  uint32_t n = 0;
  if (!script_operand_words(h.kind, w, code_words - at - 1, &n)) return false;
  script_instruction d{h, 0, nullptr, 0, 1 + n};
  switch (h.kind) {
    case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 12:
    case 17: case 18: case 19: case 26: case 27: case 30: case 31: case 34: case 35:
      d.operand = static_cast<uint32_t>(w[0]) << 16 | w[1];
      break;
    case 3: case 4: case 5: case 6:
      d.operand = w[0];
      break;
    case script_kind_local_member:
      d.operand = static_cast<uint32_t>(w[1]) << 16 | w[0];
      break;
    case script_kind_switch:
      d.operand = w[0];
      d.table = w + 1;
      // The default follows the n offsets: with words 2, 4, 8, 12 it is w[3], 12.
      d.trailing = w[1 + w[0]];
      break;
    case script_kind_block:
      d.operand = w[0];
      d.table = w + 1;
      break;
    default:
      break;
  }
  *out = d;
  return true;
}

bool script_mark_instruction_starts(const uint16_t* code, uint32_t code_words, uint8_t* starts) {
  for (uint32_t i = 0; i < code_words; ++i) starts[i] = 0;
  uint32_t at = 0;
  while (at < code_words) {
    script_instruction d;
    if (!script_decode(code, code_words, at, &d)) return false;
    starts[at] = 1;
    // A length is at least 1, the header, so the walk moves on each time and ends.
    at += d.length_words;
  }
  return true;
}
