// Parses a whole text the way a load would, after a text declaring the
// target types, into a fresh table with the system's vocabulary, and checks
// what every parse must leave behind: the scope stack back at the root, the
// reader's cursors and nesting unwound, every symbol of a kind 0-10 with a
// scope, and every machine member a symbol of the table. Shared by the fuzz
// target and the seeded stress test; false when a check fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"

inline bool slim_parse_checked(const char* text, size_t size) {
  static const char targets[] =
      "enum eAITargetType { AI_TARGET_SELF = -2, AI_TARGET_HERO, AI_TARGET_ATTACK, AI_TARGET_COUNT = 24 };";
  symbol_table table;
  register_predeclared(table, slim_function_table(), slim_constant_table());
  slim_diagnostics diagnostics;
  { slim_parser first(table, targets, -1, "targets", &diagnostics); }
  const int32_t length = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
  {
    slim_parser parser(table, text, length, "input", &diagnostics);
    if (parser.reader().depth() != 0 || parser.reader().nesting() != 0) return false;
  }
  if (table.scope_depth() != 1 || &table.current_scope() != &table.root()) return false;
  std::unordered_set<const slim_symbol*> known(table.symbols().begin(), table.symbols().end());
  for (const slim_symbol* s : table.symbols()) {
    if (s->kind < 0 || s->kind >= symbol_kind_count || !s->scope) return false;
    for (const slim_symbol* m : s->members)
      if (!m || !known.count(m)) return false;
    for (const parse_value& v : s->values)
      if (v.kind == SLIM_SYMBOL && v.symbol && !known.count(v.symbol)) return false;
  }
  return true;
}
