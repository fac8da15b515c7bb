// Rule byte code decoded, once when a rule is compiled, into the decisions
// it can take: one step per point where the code needs a sense, with where
// each of the sense's two values leads (the next step, or the answer). The
// groups, skips and constants of the code are all resolved when decoding, so
// running the program does no opcode dispatch, no operand decoding and keeps
// no group stack; it reads the same senses in the same order as running the
// bytes, and gives the same answer.
#pragma once

#include <cstdint>
#include <vector>

namespace slim {

struct rule_program {
  // Where a value leads: a step number, or one of the two answers.
  static constexpr uint32_t answer_false = 0xFE;
  static constexpr uint32_t answer_true = 0xFF;
  // Steps one program holds; code needing more runs as bytes.
  static constexpr uint32_t max_steps = answer_false;

  // A way: the step (or answer) a value leads to in the low byte, and the
  // sense that step reads in the high byte. A step's own sense comes with
  // the way that led to it, so the walk knows what to read as soon as it
  // knows where it is.
  static constexpr uint16_t way(uint32_t to, uint32_t sense) { return static_cast<uint16_t>(to | sense << 8); }
  // Two words per step: ways[2 * step] is its way for the sense being
  // false, the word after it that way xor the way for true.
  std::vector<uint16_t> ways;
  uint16_t start = way(answer_false, 0);
  // False when the code has more decisions than a program holds.
  bool decoded = false;
};

// Decodes code as the byte code evaluator reads it, including code it only
// survives (truncated instructions, skips past the end, a full group stack).
// Answers false, leaving an undecoded program, when the code has more
// decision points than a program holds.
bool decode_rule_code(const uint8_t* code, uint32_t size, rule_program& program);

// Runs a decoded program; read(n) gives sense n, and only when the code
// would read it. The value read picks the next way through a mask, not a
// branch, and the step's two words are fetched while its sense is read: the
// only branch on the senses' values is the one that ends the walk.
template <typename Read>
bool run_rule_program(const rule_program& program, Read&& read) {
  const uint16_t* ways = program.ways.data();
  // Where the walk is and what it reads there, in one register.
  uint32_t way = program.start;
  while ((way & 0xFF) < rule_program::answer_false) {
    const uint16_t* step = ways + 2 * (way & 0xFF);
    const uint32_t if_false = step[0];
    const uint32_t differ = step[1];
    way = if_false ^ (differ & (0u - static_cast<uint32_t>(read(way >> 8) ? 1 : 0)));
  }
  return (way & 0xFF) == rule_program::answer_true;
}

}  // namespace slim
