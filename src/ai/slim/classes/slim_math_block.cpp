/*
 * Turns infix arithmetic text into a linked postfix list and runs that list on a small value
 * stack. parse sends operands straight to the output and holds operators on a stack until
 * precedence or a bracket releases them. While emitting, it also simulates the depth that evaluate
 * will need. The caller owns the returned list and must pass its head to release. Named variables
 * are read from the node at each evaluation, so one list gives fresh results as they change.
 */
#include "ai/slim/classes/slim_math_block.h"

#include <cmath>
#include <cstdlib>

#include "core/debug/debug.h"

namespace slim {

namespace {

// The bracket codes continue after slim_math_power (5) and live only on parse's operator stack; no
// node is ever made with them.
constexpr uint32_t open_paren = 6;
constexpr uint32_t close_paren = 7;

uint32_t operator_of(char c) {
  switch (c) {
    case '+': return slim_math_add;
    case '-': return slim_math_subtract;
    case '*': return slim_math_multiply;
    case '/': return slim_math_divide;
    case '^': return slim_math_power;
    case '(': return open_paren;
    case ')': return close_paren;
    default: return 0;
  }
}

// The terminating zero counts as a separator, so the last token is flushed by the same code as the
// others before the loop ends.
bool is_separator(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// "(" on the stack counts 0, below every operator.
int precedence(uint32_t op) {
  switch (op) {
    case slim_math_add:
    case slim_math_subtract: return 1;
    case slim_math_multiply:
    case slim_math_divide: return 2;
    case slim_math_power: return 3;
    default: return 0;
  }
}

// What was read last; it decides whether a "-" is a sign, a subtraction from 0 or an ordinary
// subtraction.
enum class previous { start, operand, op, open, close };

// The output list under construction; released whole when the text is
// refused.
struct output_list {
  slim_math_block* first = nullptr;
  slim_math_block* last = nullptr;

  void append(slim_math_block* b) {
    if (last != nullptr) last->next = b;
    else first = b;
    last = b;
  }
  slim_math_block* refuse() {
    slim_math_block::release(first);
    first = last = nullptr;
    return nullptr;
  }
};

}  // namespace

mString slim_math_block::to_string() const {
  switch (operation) {
    case slim_math_add: return mString("+");
    case slim_math_subtract: return mString("-");
    case slim_math_multiply: return mString("*");
    case slim_math_divide: return mString("/");
    case slim_math_power: return mString("^");
    default: return mString("");
  }
}

mString slim_math_block_float::to_string() const { return operand.to_string(); }

void slim_math_block::release(slim_math_block* first) {
  while (first != nullptr) {
    // The link must be read before the delete; a node does not release its successor.
    slim_math_block* next = first->next;
    delete first;
    first = next;
  }
}

slim_math_block* slim_math_block::parse(const char* text) {
  if (text == nullptr) return nullptr;
  char token[slim_math_token_length + 1];
  uint32_t token_length = 0;
  bool token_is_number = false;
  double sign = 1.0;
  uint32_t stack[slim_math_stack_depth];
  uint32_t depth = 0;
  previous prev = previous::start;
  output_list out;
  // The depth the evaluator will reach, so that no list it is given can
  // overflow its fixed stack.
  uint32_t values = 0;
  uint32_t most_values = 0;
  // An operator takes two values and leaves one. With fewer than two, evaluate fills in 0.0 and
  // still leaves one, hence the 1.
  auto emit_operator = [&](uint32_t op) {
    out.append(new slim_math_block(op));
    values = values >= 2 ? values - 1 : 1;
  };

  for (const char* p = text;; ++p) {
    const char c = *p;
    const uint32_t op = operator_of(c);
    if (!is_separator(c) && op == 0) {
      if (token_length == slim_math_token_length) {
        debug_printf("slim: expression \"%s\" has a token longer than %u characters; it is not used\n", text,
                     slim_math_token_length);
        return out.refuse();
      }
      // Only the first character decides, unless a sign has already marked the token as a number.
      if (token_length == 0 && (c == '.' || (c >= '0' && c <= '9'))) token_is_number = true;
      token[token_length++] = c;
      continue;
    }
    if (token_length > 0) {
      token[token_length] = '\0';
      if (token_is_number) {
        out.append(new slim_math_block_float(float_option_var(static_cast<float>(std::atof(token) * sign))));
      } else {
        out.append(new slim_math_block_float(float_option_var(token)));
      }
      // The peak is taken at operands, because an operator can raise the count only from 0 to 1.
      if (++values > most_values) most_values = values;
      token_length = 0;
      prev = previous::operand;
    }
    // Cleared at each separator or operator, so a sign reaches only a token that starts at the
    // very next character.
    token_is_number = false;
    sign = 1.0;
    if (c == '\0') break;
    if (op == 0) continue;

    if (op == slim_math_subtract && (prev == previous::start || prev == previous::op)) {
      // A unary minus negates only a number written right after it.
      sign = -1.0;
      token_is_number = true;
      continue;
    }
    if (op == slim_math_subtract && prev == previous::open) {
      // A minus opening a bracket subtracts from 0, so "4 * (-3)" is -12
      // rather than a minus taking the 4 as its left side.
      out.append(new slim_math_block_float(float_option_var(0.0f)));
      if (++values > most_values) most_values = values;
      prev = previous::operand;
    }
    if (op == open_paren) {
      if (depth == slim_math_stack_depth) {
        debug_printf("slim: expression \"%s\" has more than %u pending operators; it is not used\n", text,
                     slim_math_stack_depth);
        return out.refuse();
      }
      stack[depth++] = op;
      prev = previous::open;
      continue;
    }
    if (op == close_paren) {
      // Afterwards stack[open - 1] is the matching "(". For a stack of "( + *", open is 1: "*" and
      // "+" are emitted in that order, then the bracket is dropped.
      uint32_t open = depth;
      while (open > 0 && stack[open - 1] != open_paren) --open;
      // A ")" without its "(" is not read at all.
      if (open == 0) continue;
      while (depth > open) emit_operator(stack[--depth]);
      --depth;
      prev = previous::close;
      continue;
    }
    const int p_new = precedence(op);
    while (depth > 0) {
      const int p_top = precedence(stack[depth - 1]);
      // Equal precedence pops for left-associative operators: "8 - 4 - 2" becomes 8 4 - 2 -. "^"
      // pops only something higher, so "2 ^ 3 ^ 2" becomes 2 3 2 ^ ^, which is 512. A "(" ranks 0
      // and stops the loop.
      if (op == slim_math_power ? p_top > p_new : p_top >= p_new) {
        emit_operator(stack[--depth]);
      } else {
        break;
      }
    }
    if (depth == slim_math_stack_depth) {
      debug_printf("slim: expression \"%s\" has more than %u pending operators; it is not used\n", text,
                   slim_math_stack_depth);
      return out.refuse();
    }
    stack[depth++] = op;
    prev = previous::op;
  }
  while (depth > 0) {
    // An unclosed "(" adds nothing.
    const uint32_t op = stack[--depth];
    if (op != open_paren) emit_operator(op);
  }
  if (most_values > slim_math_stack_depth) {
    debug_printf("slim: expression \"%s\" holds more than %u pending values; it is not used\n", text,
                 slim_math_stack_depth);
    return out.refuse();
  }
  return out.first;
}

float slim_math_block::evaluate(const slim_math_block* first, ai_root_inode* node) {
  float stack[slim_math_stack_depth];
  uint32_t depth = 0;
  for (const slim_math_block* b = first; b != nullptr; b = b->next) {
    if (b->operation == slim_math_operand) {
      // parse never makes a list deeper than the stack; a hand-made one
      // keeps its last values.
      if (depth == slim_math_stack_depth) continue;
      stack[depth++] = static_cast<const slim_math_block_float*>(b)->operand.get_from_node(node);
      continue;
    }
    // The right side was pushed last, so it comes off first. For "5 -" the 5 becomes the right
    // side and the missing left side reads 0.0, giving -5.
    const double rhs = depth > 0 ? stack[--depth] : 0.0;
    const double lhs = depth > 0 ? stack[--depth] : 0.0;
    double r = 0.0;
    switch (b->operation) {
      case slim_math_add: r = lhs + rhs; break;
      case slim_math_subtract: r = lhs - rhs; break;
      case slim_math_multiply: r = lhs * rhs; break;
      case slim_math_divide: r = lhs / rhs; break;
      case slim_math_power: r = std::pow(lhs, rhs); break;
      default: r = 0.0; break;
    }
    // Work is done in double, but each result is narrowed to float before the next operator sees
    // it.
    stack[depth++] = static_cast<float>(r);
  }
  // Operands with no operator between them stay on the stack, and the bottom one is the answer: "1
  // 2" gives 1.
  return depth > 0 ? stack[0] : 0.0f;
}

}  // namespace slim
