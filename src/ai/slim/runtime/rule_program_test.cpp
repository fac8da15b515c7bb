#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/rule_program.h"
#include "ai/slim/runtime/slim_machine_test_support.h"

namespace {

using namespace slim;

struct outcome {
  bool result = false;
  std::vector<uint32_t> read;
};

outcome by_bytes(const std::vector<uint8_t>& code, uint32_t values) {
  outcome o;
  o.result = run_rule_code(code.data(), static_cast<uint32_t>(code.size()), [&](uint32_t n) {
    o.read.push_back(n);
    return ((values >> (n & 31)) & 1) != 0;
  });
  return o;
}

outcome by_program(const rule_program& program, uint32_t values) {
  outcome o;
  o.result = run_rule_program(program, [&](uint32_t n) {
    o.read.push_back(n);
    return ((values >> (n & 31)) & 1) != 0;
  });
  return o;
}

std::string hex(const std::vector<uint8_t>& code) {
  std::string s;
  char b[4];
  for (uint8_t c : code) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  return s;
}

// Every assignment of the first `senses` senses gives the same answer and
// the same reads, in the same order, by program as by bytes.
void expect_same_as_bytes(const std::vector<uint8_t>& code, uint32_t senses) {
  rule_program program;
  ASSERT_TRUE(decode_rule_code(code.data(), static_cast<uint32_t>(code.size()), program)) << hex(code);
  ASSERT_TRUE(program.decoded);
  for (uint32_t values = 0; values < (1u << senses); ++values) {
    const outcome bytes = by_bytes(code, values);
    const outcome decoded = by_program(program, values);
    ASSERT_EQ(decoded.result, bytes.result) << hex(code) << "values " << values;
    ASSERT_EQ(decoded.read, bytes.read) << hex(code) << "values " << values;
  }
}

std::vector<uint8_t> compile(const std::string& text) {
  std::vector<uint8_t> code;
  auto lookup = [](void*, const char* name, uint32_t length, uint32_t* number) {
    if (length != 1 || name[0] < 'a' || name[0] > 'l') return false;
    *number = static_cast<uint32_t>(name[0] - 'a');
    return true;
  };
  EXPECT_TRUE(compile_sense_expression(text.c_str(), code, lookup, nullptr)) << text;
  return code;
}

TEST(rule_program, decodes_conditions_to_the_reads_and_answers_of_their_bytes) {
  const char* texts[] = {"",
                         "a",
                         "!a",
                         "a & b",
                         "a | b & c",
                         "a & b | c",
                         "!(a | b)",
                         "a & (b | c)",
                         "!a & !(b | c) | d",
                         "(a | !(b & c)) & (d | e) | !f",
                         "a b",  // a read that the next one overwrites
                         "((a))",
                         "(a | (b & (c | !(d & e)))) & f"};
  for (const char* text : texts) expect_same_as_bytes(compile(text), 6);
}

// Random conditions as behaviour texts write them, on random assignments of
// twelve senses.
TEST(rule_program, agrees_with_the_bytes_on_random_conditions) {
  std::mt19937 rng(204);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    int open = 0;
    const int operands = 1 + pick(12);
    for (int k = 0; k < operands; ++k) {
      if (k > 0) text += pick(2) ? " & " : " | ";
      if (pick(4) == 0) text += "!";
      if (open < 4 && pick(4) == 0) {
        text += "(";
        ++open;
      }
      text += static_cast<char>('a' + pick(12));
      if (open > 0 && pick(3) == 0) {
        text += ")";
        --open;
      }
    }
    const std::vector<uint8_t> code = compile(text);
    rule_program program;
    ASSERT_TRUE(decode_rule_code(code.data(), static_cast<uint32_t>(code.size()), program)) << text;
    for (int v = 0; v < 16; ++v) {
      const uint32_t values = rng() & 0xFFF;
      const outcome bytes = by_bytes(code, values);
      const outcome decoded = by_program(program, values);
      ASSERT_EQ(decoded.result, bytes.result) << text << " values " << values;
      ASSERT_EQ(decoded.read, bytes.read) << text << " values " << values;
    }
  }
}

// Code no compiler writes, read as the byte evaluator reads it: constants,
// no-ops, truncated instructions, skips past the end or into the middle of
// an instruction, closes with no group open, sense numbers at and above the
// opcodes.
TEST(rule_program, agrees_with_the_bytes_on_arbitrary_code) {
  std::mt19937 rng(0xE9);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> code(rng() % 16);
    for (uint8_t& b : code) {
      const uint32_t r = rng() % 8;
      // Mostly opcodes and small sense numbers, so groups and skips are
      // common; now and then any byte (as a skip's offset, a large skip).
      b = static_cast<uint8_t>(r < 4 ? rule_op_first + rng() % 23 : r < 7 ? rng() % 4 : rng());
    }
    expect_same_as_bytes(code, 4);
    if (HasFatalFailure()) return;
  }
}

TEST(rule_program, a_full_group_stack_ends_as_the_bytes_do) {
  std::vector<uint8_t> deep(150, rule_op_open);
  deep.push_back(0x00);
  expect_same_as_bytes(deep, 1);
  std::vector<uint8_t> full(100, rule_op_open);
  // a; an or-group skipping one byte; false; or b
  for (uint8_t b : {0x00, 0xF8, 0x00, 0x01, 0xEA, 0xF2, 0x01, 0x00, 0x00}) full.push_back(b);
  expect_same_as_bytes(full, 2);
}

// Code with more decision points than a program holds stays undecoded;
// the rule then runs its bytes.
TEST(rule_program, code_beyond_the_step_limit_stays_undecoded) {
  std::vector<uint8_t> code;
  for (uint32_t i = 0; i < rule_program::max_steps; ++i) code.push_back(static_cast<uint8_t>(i % 200));
  rule_program program;
  EXPECT_TRUE(decode_rule_code(code.data(), static_cast<uint32_t>(code.size()), program));
  EXPECT_EQ(program.ways.size(), 2 * rule_program::max_steps);
  code.push_back(0x00);
  EXPECT_FALSE(decode_rule_code(code.data(), static_cast<uint32_t>(code.size()), program));
  EXPECT_FALSE(program.decoded);
}

// A machine's rules run their programs, and a condition too long for one
// runs its bytes, with the same answer either way.
TEST(rule_program, rules_run_decoded_or_as_bytes) {
  std::string long_text = "p";
  for (uint32_t i = 0; i < rule_program::max_steps; ++i) long_text += " | p";
  long_text += " | q";
  struct rule_case {
    std::string condition;
    bool decoded;
  };
  const rule_case cases[] = {{"!p & q", true}, {long_text, false}};
  for (const rule_case& c : cases) {
    slim_test::frame_scope frame;
    slim_test::machine_kit kit("m");
    kit.sense("p");
    kit.sense("q")->value = true;
    slim_state* a = kit.unplaced_state("a");
    slim_state* b = kit.unplaced_state("b");
    kit.rule("a_b", a, b, c.condition.c_str());
    kit.place(a);
    kit.place(b);
    slim_machine* m = kit.prepare();
    ASSERT_EQ(a->rules_for(m).rules.size(), 1u);
    EXPECT_EQ(a->rules_for(m).rules[0]->program.decoded, c.decoded);
    slim_test::test_runner r;
    r.run(m);
    r.step(0.1f, 0);
    r.frame_update(0.1f);
    EXPECT_EQ(r.current_state, b) << c.decoded;
  }
}

}  // namespace
