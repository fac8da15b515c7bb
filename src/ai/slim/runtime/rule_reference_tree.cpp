/*
 * Parses a condition by recursive descent, with one cursor shared by all levels. A conjunction
 * reads disjunctions, a disjunction reads unaries, and a unary reads a name or returns to the
 * conjunction level inside parentheses. "|" therefore binds tighter than "&": "a & b | c" becomes
 * all_of(a, any_of(b, c)). A null from any level passes up unchanged and makes the whole parse
 * null.
 */
#include "ai/slim/runtime/rule_reference_tree.h"

#include <cstring>

namespace slim {

namespace {

struct tree_reader {
  const char* p;
  rule_sense_lookup lookup;
  void* context;
  bool bad = false;

  void skip_space() {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n') ++p;
  }

  // The caller has already parsed the first operand. With no separator behind it, that operand is
  // returned unwrapped, so a group node has at least two children.
  std::unique_ptr<rule_tree_node> group(rule_tree_node::kind_type kind, std::unique_ptr<rule_tree_node> first,
                                        char separator, std::unique_ptr<rule_tree_node> (tree_reader::*next)()) {
    if (!first) return nullptr;
    skip_space();
    if (*p != separator) return first;
    auto node = std::make_unique<rule_tree_node>();
    node->kind = kind;
    node->children.push_back(std::move(first));
    while (*p == separator) {
      ++p;
      auto operand = (this->*next)();
      if (!operand) return nullptr;
      node->children.push_back(std::move(operand));
      skip_space();
    }
    return node;
  }

  // and of or-terms
  std::unique_ptr<rule_tree_node> conjunction() {
    return group(rule_tree_node::all_of, disjunction(), '&', &tree_reader::disjunction);
  }
  std::unique_ptr<rule_tree_node> disjunction() {
    return group(rule_tree_node::any_of, unary(), '|', &tree_reader::unary);
  }
  std::unique_ptr<rule_tree_node> unary() {
    skip_space();
    // "!!a" gives one negate node over a, so it reads as not a.
    if (*p == '!') {
      // Negations in a row are one: the byte code keeps one pending not.
      do {
        ++p;
        skip_space();
      } while (*p == '!');
      auto inner = unary();
      if (!inner) return nullptr;
      auto node = std::make_unique<rule_tree_node>();
      node->kind = rule_tree_node::negate;
      node->children.push_back(std::move(inner));
      return node;
    }
    if (*p == '(') {
      ++p;
      auto inner = conjunction();
      skip_space();
      if (!inner || *p != ')') return nullptr;
      ++p;
      return inner;
    }
    const char* start = p;
    while (*p != '\0' && std::strchr("()!&| \t,\r\n", *p) == nullptr) ++p;
    uint32_t n = 0;
    // An empty name means an operand is missing, as after the "&" in "a &".
    if (p == start || !lookup(context, start, static_cast<uint32_t>(p - start), &n)) return nullptr;
    auto node = std::make_unique<rule_tree_node>();
    node->number = static_cast<uint8_t>(n);
    return node;
  }
};

}  // namespace

std::unique_ptr<rule_tree_node> parse_rule_tree(const char* text, rule_sense_lookup lookup, void* context) {
  tree_reader reader{text, lookup, context};
  auto root = reader.conjunction();
  reader.skip_space();
  // Text left over, as in "a b" or "a)", rejects the condition.
  if (*reader.p != '\0') return nullptr;
  return root;
}

}  // namespace slim
