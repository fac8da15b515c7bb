// Arithmetic in behaviour texts: an expression text is compiled once, when
// its machine is built, into a postfix list of operands (a literal or a
// float variable by name) and operators, and the list is evaluated against
// an AI node each time its command or sense runs.
#pragma once

#include <cstdint>

#include "ai/slim/slim_option_vars.h"
#include "core/strings/mstring.h"

class ai_root_inode;

namespace slim {

enum slim_math_operation : uint32_t {
  slim_math_operand = 0,
  slim_math_add = 1,
  slim_math_subtract = 2,
  slim_math_multiply = 3,
  slim_math_divide = 4,
  slim_math_power = 5,
};

// The fixed depth of the compiler's operator stack and of the evaluator's
// value stack; a text needing more is refused when compiled.
inline constexpr uint32_t slim_math_stack_depth = 100;
// The longest token (a number or a variable name) a text may hold.
inline constexpr uint32_t slim_math_token_length = 99;

class slim_math_block {
 public:
  explicit slim_math_block(uint32_t op) : operation(op) {}
  virtual ~slim_math_block() = default;
  slim_math_block(const slim_math_block&) = delete;
  slim_math_block& operator=(const slim_math_block&) = delete;

  // The operator's symbol; empty for an operand or any other operation.
  virtual mString to_string() const;

  // The first node of a new postfix list, or null for an empty or blank
  // text. A malformed text the evaluator could not run safely (a token over
  // 99 characters, more than 100 pending operators or values) is refused
  // with a message and compiles to null too. A ")" without its "(" is
  // ignored, an unclosed "(" is dropped at the end, and a "-" right after
  // "(" subtracts from 0.
  static slim_math_block* parse(const char* text);
  // The value of a non-empty list on the node; an operator short of an
  // operand reads 0.0 for it.
  static float evaluate(const slim_math_block* first, ai_root_inode* node);
  // Releases every node of a list (null is fine).
  static void release(slim_math_block* first);

  slim_math_block* next = nullptr;
  uint32_t operation;
};

class slim_math_block_float : public slim_math_block {
 public:
  explicit slim_math_block_float(const float_option_var& value) : slim_math_block(slim_math_operand), operand(value) {}
  mString to_string() const override;

  float_option_var operand;
};

// The owner of one compiled expression: the list dies with its holder.
class slim_math_expression {
 public:
  slim_math_expression() = default;
  explicit slim_math_expression(const char* text) : first(slim_math_block::parse(text)) {}
  ~slim_math_expression() { slim_math_block::release(first); }
  slim_math_expression(const slim_math_expression&) = delete;
  slim_math_expression& operator=(const slim_math_expression&) = delete;

  bool empty() const { return first == nullptr; }
  // 0.0 for an empty expression.
  float evaluate(ai_root_inode* node) const { return first != nullptr ? slim_math_block::evaluate(first, node) : 0.0f; }

  slim_math_block* first = nullptr;
};

static_assert(sizeof(slim_math_block) == 12);
static_assert(sizeof(slim_math_block_float) == 28);
static_assert(sizeof(slim_math_expression) == 4);

}  // namespace slim
