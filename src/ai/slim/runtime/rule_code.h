// Rule conditions as byte code. A condition ("a & !(b | c)") is compiled
// once per state it applies to into bytes read left to right with one
// boolean and a stack of saved values for groups; the skip distances the
// compiler fills in make the evaluation stop as soon as the enclosing group
// is decided, so senses after the deciding one are never run. An or binds
// tighter than an and: a condition is an and of or-terms.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/slim/runtime/slim_machine.h"

namespace slim {

// Opcodes; a byte below rule_op_first is a sense number.
enum rule_op : uint8_t {
  rule_op_first = 0xE9,
  rule_op_nop = 0xE9,
  rule_op_false = 0xEA,
  rule_op_true = 0xEB,
  rule_op_nop2 = 0xEC,
  rule_op_true2 = 0xED,
  rule_op_false2 = 0xEE,
  rule_op_not = 0xEF,
  rule_op_and = 0xF0,
  rule_op_and_not = 0xF1,
  rule_op_or = 0xF2,
  rule_op_or_not = 0xF3,
  rule_op_open = 0xF4,
  rule_op_open_not = 0xF5,
  rule_op_open_and = 0xF6,
  rule_op_open_and_not = 0xF7,
  rule_op_open_or = 0xF8,
  rule_op_open_or_not = 0xF9,
  rule_op_close = 0xFA,
  rule_op_close_not = 0xFB,
  rule_op_close_and = 0xFC,
  rule_op_close_and_not = 0xFD,
  rule_op_close_or = 0xFE,
  rule_op_close_or_not = 0xFF,
};

// Sense numbers of one list stay below the first opcode.
inline constexpr uint32_t rule_max_senses = rule_op_first;
// Groups one condition may nest.
inline constexpr uint32_t rule_max_depth = 99;
// Saved values the evaluator keeps for open groups.
inline constexpr uint32_t rule_group_stack = 100;

// Finds (or appends, from the machine's senses) the number of a sense named
// in a condition. Answers false when no sense of that name exists or the
// list is full.
using rule_sense_lookup = bool (*)(void* context, const char* name, uint32_t length, uint32_t* number);

// Compiles the text into code. On a condition the format cannot hold (an
// unknown sense, a ')' with no group open, more than 99 nested groups, a
// 234th sense in the list) the code is the single constant false and the
// error goes to the debug reporter; the answer is then false.
bool compile_sense_expression(const char* text, std::vector<uint8_t>& code, rule_sense_lookup lookup,
                              void* context, const char* rule_name = "");
// Compiles a rule's condition for its compiled record, naming senses
// through the record's sense list (appending from the machine's senses),
// and decodes the code into the program the rule runs.
bool compile_sense_expression(slim_compiled_rule& record);
// Fills the skip distances of freshly compiled code.
void link_rule_code(std::vector<uint8_t>& code);

// Member linking of a machine: the pointer of each state, metastate and
// rule to its own entry, the three command vectors of each state and the
// position of the first rule. Each kind is linked along its chain from its
// first entry: a rule or state continues the chain when it follows the one
// before directly or after that one's run of commands, a metastate after a
// run of states; anything else ends it. A state already linked (shared with
// a machine linked before) keeps its vectors.
void index_machine_members(slim_machine& machine);
// The sense lists and every state's compiled rules.
void index_machine_rules(slim_machine& machine);

// What closing a group leaves, by close opcode (0xFA..0xFF), saved value and
// group value.
inline constexpr bool rule_close_result[6][2][2] = {
    {{false, true}, {false, true}},  // plain: the group's value
    {{true, false}, {true, false}},  // negated
    {{false, false}, {false, true}},  // and: saved and value
    {{false, false}, {true, false}},  // and not
    {{false, true}, {true, true}},   // or
    {{true, false}, {true, true}},   // or not
};

// Runs code; read(n) gives sense n, and only when its value is needed. A
// group stack overrun, a truncated instruction or a skip past the end ends
// the run with what is known: the stack overrun gives false, the others the
// value so far. The decision whether to read or skip is data (a select of
// the next position), not a jump, so with a cheap read the walk needs no
// branch on the senses' values.
template <typename Read>
bool run_rule_code(const uint8_t* code, uint32_t size, Read&& read) {
  bool acc = false;
  // One spare slot: a skipped group writes its level's value without
  // taking it (branch-free), also when the stack is full.
  bool stack[rule_group_stack + 1];
  uint32_t top = 0;
  uint32_t pc = 0;
  while (pc < size) {
    const uint32_t op = code[pc];
    if (op < rule_op_first) {
      acc = read(op);
      ++pc;
      continue;
    }
    if ((op & 0xFC) == rule_op_and) {  // and, and not, or, or not
      if (pc + 4 > size) return acc;
      const bool take = acc == (op < rule_op_or);
      const uint32_t n = code[pc + 1];
      const uint32_t skip = pc + 4 + ((static_cast<uint32_t>(code[pc + 2]) << 8) | code[pc + 3]);
      if (take) acc = read(n) != ((op & 1) != 0);
      pc = take ? pc + 4 : skip;
      continue;
    }
    if (op >= rule_op_close) {
      const bool v = top > 0 && stack[top - 1];
      top -= top > 0;
      acc = rule_close_result[op - rule_op_close][v][acc];
      ++pc;
      continue;
    }
    if (op >= rule_op_open_and) {  // and / or groups
      if (pc + 3 > size) return acc;
      const bool take = acc == (op < rule_op_open_or);
      if (take && top == rule_group_stack) return false;
      const uint32_t skip = pc + 3 + ((static_cast<uint32_t>(code[pc + 1]) << 8) | code[pc + 2]);
      stack[top] = acc;
      top += take;
      acc = acc && !take;
      pc = take ? pc + 3 : skip;
      continue;
    }
    switch (op) {
      case rule_op_open:
      case rule_op_open_not:
        if (top == rule_group_stack) return false;
        stack[top++] = acc;
        acc = false;
        ++pc;
        break;
      case rule_op_not:
        if (pc + 2 > size) return acc;
        acc = !read(code[pc + 1]);
        pc += 2;
        break;
      case rule_op_false:
      case rule_op_false2: acc = false; ++pc; break;
      case rule_op_true:
      case rule_op_true2: acc = true; ++pc; break;
      default: ++pc; break;  // the two no-ops
    }
  }
  return acc;
}

}  // namespace slim
