// A condition read into a tree and evaluated by walking it: the plain
// reading of what the byte code means (an and of or-terms, left to right,
// stopping once a node is decided). It checks the compiler and measures it;
// the runtime never uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/slim/runtime/rule_code.h"

namespace slim {

struct rule_tree_node {
  enum kind_type : uint8_t { sense, negate, all_of, any_of };
  kind_type kind = sense;
  uint8_t number = 0;  // sense
  std::vector<std::unique_ptr<rule_tree_node>> children;

  template <typename Read>
  bool evaluate(Read& read) const {
    switch (kind) {
      case sense: return read(number);
      case negate: return !children[0]->evaluate(read);
      case all_of:
        for (const auto& c : children)
          if (!c->evaluate(read)) return false;
        return true;
      default:
        for (const auto& c : children)
          if (c->evaluate(read)) return true;
        return false;
    }
  }
};

// Reads a well-formed condition (names, "!", "&", "|", balanced
// parentheses); null for an empty or malformed one.
std::unique_ptr<rule_tree_node> parse_rule_tree(const char* text, rule_sense_lookup lookup, void* context);

}  // namespace slim
