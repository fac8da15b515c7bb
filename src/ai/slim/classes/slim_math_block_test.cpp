#include "ai/slim/classes/slim_math_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/slim/runtime/controller_test_support.h"
#include "fixtures/support/debug_capture.h"

namespace {

using namespace slim;
using slim_test::slim_actor;

uint32_t h(const char* s) { return compute_string_hash(s); }

class math_block : public slim_test::slim_world {
 protected:
  // The text compiled and evaluated on the actor's node; NAN stands for a
  // text that compiles to nothing.
  static float value_of(const char* text, ai_root_inode* node) {
    slim_math_expression e(text);
    if (e.empty()) return NAN;
    return e.evaluate(node);
  }
  // The postfix list as symbols and operands, space-separated.
  static std::string postfix(const char* text) {
    slim_math_expression e(text);
    std::string out;
    for (const slim_math_block* b = e.first; b != nullptr; b = b->next) {
      if (!out.empty()) out += ' ';
      out += b->to_string().c_str();
    }
    return out;
  }
};

TEST_F(math_block, expressions_follow_precedence_associativity_and_the_sign_rules) {
  slim_actor s("thug");
  s.basic->set_float_param(h("speed"), 4.5f);
  s.basic->set_float_param(h("speed_2"), 10.0f);
  struct row {
    const char* text;
    float value;
  };
  const row rows[] = {
      {"2 + 3 * 4", 14.0f},
      {"(2 + 3) * 4", 20.0f},
      {"2 ^ 3 ^ 2", 512.0f},
      {"8 / 4 / 2", 1.0f},
      {"8 - 4 - 2", 2.0f},
      {"-3 + 5", 2.0f},
      {"2 * -3", -6.0f},
      {"2*-3", -6.0f},
      // The sign is lost at the space.
      {"- 3", 3.0f},
      {"speed * 2", 9.0f},
      {"SPEED * 2", 9.0f},
      {"speed_2 - speed", 5.5f},
      {"absent + 1", 1.0f},
      {"1.5e2", 150.0f},
      {".5 * 4", 2.0f},
      // A token that starts with a digit is a number however it goes on.
      {"2x", 2.0f},
      {"2 - (3 - 1)", 0.0f},
      {"2 ^ 0.5 * 2", 2.0f * std::sqrt(2.0f)},
      {"\t1\n+\r2 ", 3.0f},
      // A minus right after "(" subtracts from 0.
      {"(-3)", -3.0f},
      {"4 * (-3)", -12.0f},
      {"2 * (-speed + 1)", -7.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_FLOAT_EQ(value_of(r.text, s.basic), r.value);
  }
}

TEST_F(math_block, the_unary_minus_turns_a_name_into_a_number_reading_minus_zero) {
  slim_actor s("thug");
  s.basic->set_float_param(h("speed"), 4.5f);
  const float v = value_of("-speed", s.basic);
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(std::signbit(v));
}

TEST_F(math_block, each_operation_rounds_to_float) {
  slim_actor s("thug");
  // 16777217 is no float: the sum rounds back before the subtraction.
  EXPECT_EQ(value_of("16777216 + 1 - 16777216", s.basic), 0.0f);
  // IEEE results are kept.
  EXPECT_TRUE(std::isinf(value_of("1 / 0", s.basic)));
  EXPECT_TRUE(std::isnan(value_of("(0 - 8) ^ 0.5", s.basic)));
}

TEST_F(math_block, the_list_is_postfix_with_its_operand_texts) {
  EXPECT_EQ(postfix("a + b * c"), "a b c * +");
  EXPECT_EQ(postfix("2 ^ 3 ^ 2"), "2.000 3.000 2.000 ^ ^");
  EXPECT_EQ(postfix("(Speed - 1) / 2"), "speed 1.000 - 2.000 /");
}

TEST_F(math_block, blank_and_malformed_texts_are_refused_or_read_safely) {
  slim_actor s("thug");
  EXPECT_EQ(slim_math_block::parse(""), nullptr);
  EXPECT_EQ(slim_math_block::parse(" \t\r\n"), nullptr);
  EXPECT_EQ(slim_math_block::parse(nullptr), nullptr);

  // A ")" without its "(" is not read; an unclosed "(" adds nothing.
  EXPECT_FLOAT_EQ(value_of("1 + 2) * 3", s.basic), 7.0f);
  EXPECT_FLOAT_EQ(value_of("(2 + 3", s.basic), 5.0f);
  EXPECT_FLOAT_EQ(value_of("((2 + 3) * 4", s.basic), 20.0f);
  // Operators short of operands read 0.0 for them.
  EXPECT_FLOAT_EQ(value_of("5 *", s.basic), 0.0f);
  EXPECT_FLOAT_EQ(value_of("+", s.basic), 0.0f);
  EXPECT_FLOAT_EQ(value_of("* 5", s.basic), 0.0f);

  const std::string name99(99, 'a');
  const std::string name100(100, 'a');
  s.basic->set_float_param(h(name99.c_str()), 3.0f);
  EXPECT_FLOAT_EQ(value_of((name99 + " + 1").c_str(), s.basic), 4.0f);
  std::string ops100;
  for (int i = 0; i < 100; ++i) ops100 += "(";
  std::string ops101 = ops100 + "(";
  EXPECT_FLOAT_EQ(value_of((ops100 + "1").c_str(), s.basic), 1.0f);
  // A right-associative chain keeps every "^" and every value pending.
  std::string powers99 = "1";
  for (int i = 0; i < 99; ++i) powers99 += " ^ 1";
  EXPECT_FLOAT_EQ(value_of(powers99.c_str(), s.basic), 1.0f);
  std::string values100, values101;
  for (int i = 0; i < 100; ++i) values100 += "1 ";
  values101 = values100 + "1";

  const std::string refused[] = {name100 + " + 1", ops101 + "1", powers99 + " ^ 1", values101};
  for (const std::string& text : refused) {
    SCOPED_TRACE(text.substr(0, 20));
    debug_capture capture;
    EXPECT_EQ(slim_math_block::parse(text.c_str()), nullptr);
    EXPECT_NE(capture.text().find("is not used"), std::string::npos) << capture.text();
  }
  EXPECT_FLOAT_EQ(value_of(values100.c_str(), s.basic), 1.0f);
}

}  // namespace
