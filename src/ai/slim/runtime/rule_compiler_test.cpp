#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/rule_reference_tree.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace slim;

// Numbers names in the order a condition first uses them; names in
// `unknown` are refused, as a machine without such a sense refuses them.
struct name_table {
  std::vector<std::string> names;
  std::vector<std::string> unknown;
  uint32_t limit = 1000;

  static bool lookup(void* context, const char* name, uint32_t length, uint32_t* number) {
    auto& t = *static_cast<name_table*>(context);
    const std::string text(name, length);
    for (const std::string& u : t.unknown)
      if (u == text) return false;
    for (uint32_t i = 0; i < t.names.size(); ++i)
      if (t.names[i] == text) {
        *number = i;
        return true;
      }
    if (t.names.size() >= t.limit) return false;
    *number = static_cast<uint32_t>(t.names.size());
    t.names.push_back(text);
    return true;
  }
};

std::vector<uint8_t> compile(const char* text) {
  name_table names;
  std::vector<uint8_t> code;
  EXPECT_TRUE(compile_sense_expression(text, code, name_table::lookup, &names));
  return code;
}

struct bytes_case {
  const char* text;
  std::vector<uint8_t> code;
};

TEST(rule_compiler, conditions_compile_to_their_bytes) {
  const bytes_case cases[] = {
      {"", {}},
      {"a", {0x00}},
      {"a & b", {0x00, 0xF0, 0x01, 0x00, 0x00}},
      {"a | b & c", {0x00, 0xF2, 0x01, 0x00, 0x00, 0xF0, 0x02, 0x00, 0x00}},
      {"!(a | b)", {0xF5, 0x00, 0xF2, 0x01, 0x00, 0x00, 0xFB}},
      {"a & (b | c)", {0x00, 0xF6, 0x00, 0x06, 0x01, 0xF2, 0x02, 0x00, 0x00, 0xFC}},
      {"(a", {0xF4, 0x00, 0xFA}},
      // An or's skip stops at the next and of its level; an and's runs to
      // the close of its group.
      {"a | b | c & d", {0x00, 0xF2, 0x01, 0x00, 0x04, 0xF2, 0x02, 0x00, 0x00, 0xF0, 0x03, 0x00, 0x00}},
      {"(a & b) | c", {0xF4, 0x00, 0xF0, 0x01, 0x00, 0x00, 0xFA, 0xF2, 0x02, 0x00, 0x00}},
      {"!a & !b", {0xEF, 0x00, 0xF1, 0x01, 0x00, 0x00}},
      {"!!a", {0xEF, 0x00}},  // one pending not, however many are written
      {"a | !(b)", {0x00, 0xF9, 0x00, 0x02, 0x01, 0xFF}},
      // A sense named twice keeps its one number.
      {"a & b | a", {0x00, 0xF0, 0x01, 0x00, 0x04, 0xF2, 0x00, 0x00, 0x00}},
      {"  a\t&\r\nb,", {0x00, 0xF0, 0x01, 0x00, 0x00}},
  };
  for (const bytes_case& c : cases) EXPECT_EQ(compile(c.text), c.code) << c.text;
}

TEST(rule_compiler, skip_offsets_are_big_endian) {
  // An and whose skip passes over 300 bytes of or operands.
  std::string text = "a & (b";
  for (int i = 0; i < 75; ++i) text += " | s" + std::to_string(i);
  text += ")";
  const std::vector<uint8_t> code = compile(text.c_str());
  ASSERT_EQ(code[1], 0xF6);
  const uint32_t skip = (code[2] << 8) | code[3];
  EXPECT_EQ(skip, code.size() - 4);
  EXPECT_GT(skip, 255u);
}

struct refused_case {
  std::string text;
  const char* why;
};

TEST(rule_compiler, conditions_outside_the_format_compile_to_false_with_a_report) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "(";
  deep += "a";
  std::string ninety_nine;
  for (int i = 0; i < 99; ++i) ninety_nine += "(";
  ninety_nine += "a";
  const refused_case cases[] = {
      {"a & ghost", "ghost"},
      {"a) & b", "')' closes no group"},
      {deep, "nest more than 99"},
  };
  for (const refused_case& c : cases) {
    debug_capture capture;
    name_table names;
    names.unknown = {"ghost"};
    std::vector<uint8_t> code;
    EXPECT_FALSE(compile_sense_expression(c.text.c_str(), code, name_table::lookup, &names, "r1")) << c.text;
    EXPECT_EQ(code, std::vector<uint8_t>{rule_op_false}) << c.text;
    EXPECT_TRUE(capture.contains(c.why)) << capture.text();
    EXPECT_TRUE(capture.contains("\"r1\"")) << capture.text();
  }
  // 99 levels still compile.
  EXPECT_EQ(compile(ninety_nine.c_str()).size(), 99u + 1 + 99);
}

TEST(rule_compiler, a_sense_numbered_233_is_refused) {
  name_table names;
  for (int i = 0; i < 233; ++i) names.names.push_back("s" + std::to_string(i));
  std::vector<uint8_t> code;
  names.limit = 10000;
  debug_capture capture;
  EXPECT_TRUE(compile_sense_expression("s232", code, name_table::lookup, &names));
  EXPECT_EQ(code, std::vector<uint8_t>{232});
  EXPECT_FALSE(compile_sense_expression("s0 & extra", code, name_table::lookup, &names));
  EXPECT_EQ(code, std::vector<uint8_t>{rule_op_false});
  EXPECT_EQ(capture.count(), 1u);
}

// Runs code over a sense assignment, recording which senses it read.
bool run(const std::vector<uint8_t>& code, uint32_t values, std::vector<uint32_t>* read = nullptr) {
  return run_rule_code(code.data(), static_cast<uint32_t>(code.size()), [&](uint32_t n) {
    if (read != nullptr) read->push_back(n);
    return ((values >> n) & 1) != 0;
  });
}

TEST(rule_evaluator, short_circuits_as_an_and_of_or_terms) {
  struct eval_case {
    const char* text;
    uint32_t values;  // bit n = sense n (a = 0, b = 1, c = 2)
    bool result;
    std::vector<uint32_t> read;
  };
  const eval_case cases[] = {
      {"", 0, false, {}},
      {"a | b & c", 0b001, false, {0, 2}},
      {"a | b & c", 0b101, true, {0, 2}},
      {"a & b | c", 0b000, false, {0}},
      {"a & b | c", 0b101, true, {0, 1, 2}},
      {"!(a | b)", 0b010, false, {0, 1}},
      {"!(a | b)", 0b000, true, {0, 1}},
      {"a & (b | c)", 0b110, false, {0}},
      {"a & (b | c)", 0b011, true, {0, 1}},
      {"!a & !(b | c)", 0b000, true, {0, 1, 2}},
      {"!a & !(b | c)", 0b100, false, {0, 1, 2}},
  };
  for (const eval_case& c : cases) {
    std::vector<uint32_t> read;
    EXPECT_EQ(run(compile(c.text), c.values, &read), c.result) << c.text << " " << c.values;
    EXPECT_EQ(read, c.read) << c.text << " " << c.values;
  }
}

TEST(rule_evaluator, honours_constants_and_survives_bad_code) {
  struct code_case {
    std::vector<uint8_t> code;
    bool result;
  };
  const code_case cases[] = {
      {{0xEB}, true},
      {{0xED, 0xE9, 0xEC}, true},
      {{0xEB, 0xEA}, false},
      {{0xEB, 0xEE}, false},
      {{0xEB, 0xF0}, true},              // truncated and: what is known stands
      {{0xEB, 0xF8, 0xFF, 0xFF}, true},  // a skip past the end ends the code
      {{0xFC}, false},                   // a close with no group open
      {{0xEB, 0xFE}, true},
  };
  for (const code_case& c : cases) EXPECT_EQ(run(c.code, 0), c.result);
  // More open groups than the stack holds: false, no overrun.
  std::vector<uint8_t> deep(150, rule_op_open);
  deep.push_back(rule_op_true);
  EXPECT_FALSE(run(deep, 0));
  // A group skipped with the stack full needs no room.
  std::vector<uint8_t> full(100, rule_op_open);
  full.insert(full.end(), {0xEB, 0xF8, 0x00, 0x01, 0xEA});  // true; or-group skipping one byte; false
  EXPECT_TRUE(run(full, 0));
}

// Random well-formed conditions over up to 12 senses.
std::string random_condition(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto operand = [&]() -> std::string {
    std::string s = pick(4) == 0 ? "!" : "";
    if (depth < 3 && pick(4) == 0) return s + "(" + random_condition(rng, depth + 1) + ")";
    return s + static_cast<char>('a' + pick(12));
  };
  std::string text = operand();
  const int more = pick(5);
  for (int i = 0; i < more; ++i) text += (pick(2) ? " & " : " | ") + operand();
  return text;
}

TEST(rule_evaluator, agrees_with_the_tree_reading_on_random_conditions) {
  std::mt19937 rng(65);
  for (int i = 0; i < 10000; ++i) {
    const std::string text = random_condition(rng, 0);
    name_table names;
    std::vector<uint8_t> code;
    ASSERT_TRUE(compile_sense_expression(text.c_str(), code, name_table::lookup, &names));
    const auto tree = parse_rule_tree(text.c_str(), name_table::lookup, &names);
    ASSERT_NE(tree, nullptr) << text;
    const uint32_t values = rng() & 0xFFF;
    std::vector<uint32_t> by_code, by_tree;
    const bool code_result = run(code, values, &by_code);
    auto read = [&](uint32_t n) {
      by_tree.push_back(n);
      return ((values >> n) & 1) != 0;
    };
    ASSERT_EQ(code_result, tree->evaluate(read)) << text << " values " << values;
    ASSERT_EQ(by_code, by_tree) << text << " values " << values;
  }
}

// Arbitrary strings over the condition alphabet: whatever compiles and
// reads as a tree gives the tree's answer, and the rest runs safely.
TEST(rule_evaluator, any_text_compiles_to_code_that_runs_safely) {
  std::mt19937 rng(6502);
  static const char alphabet[] = "abc()!&| ";
  for (int i = 0; i < 10000; ++i) {
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int k = 0; k < length; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    name_table names;
    std::vector<uint8_t> code;
    debug_capture quiet;
    const bool compiled = compile_sense_expression(text.c_str(), code, name_table::lookup, &names);
    const uint32_t values = rng() & 7;
    const bool by_code = run(code, values);
    if (!compiled) {
      ASSERT_EQ(code, std::vector<uint8_t>{rule_op_false}) << text;
      continue;
    }
    const auto tree = parse_rule_tree(text.c_str(), name_table::lookup, &names);
    if (!tree) continue;
    auto read = [&](uint32_t n) { return ((values >> n) & 1) != 0; };
    ASSERT_EQ(by_code, tree->evaluate(read)) << text << " values " << values;
  }
}

}  // namespace
