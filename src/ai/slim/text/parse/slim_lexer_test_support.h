// Reads a whole text through the token and literal readers the way the
// parser would: string literals after a quote, groups after brackets,
// statements after "=", casts and constant expressions from parenthesised
// groups, number literals, or-chains after a named constant, skipped pragma
// lines. Shared by the fuzz target and the seeded stress test. Returns false
// when a reader broke an invariant: a read that did not move on, a position
// past the end, or a cursor stack or nesting count not as they were found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/slim/text/parse/slim_arguments.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_lexer.h"
#include "ai/slim/text/parse/symbol_table.h"

// The constants the texts below may name.
inline void slim_define_test_constants(symbol_table& t) {
  const struct {
    const char* name;
    int32_t value;
  } rows[] = {{"ai_target::TARGET_LOS", 0x40}, {"ai_target::TARGET_ALIVE", 0x10}, {"B", 5}, {"::AI_TARGET_SELF", -2}};
  for (const auto& r : rows) {
    slim_symbol s;
    s.value = r.value;
    t.define(SYM_ENUM_VALUE, r.name, s);
  }
}

// A value reader of literals, casts and named constants, standing in for
// the parser's.
inline void slim_test_read_value(slim_reader& reader, const slim_buffer& token, parse_value& out,
                                 const symbol_table& table) {
  switch (token_class(token.view())) {
    case slim_token_number:
      out.text.assign(token.text, static_cast<int>(token.length));
      parse_number_literal(out);
      break;
    case slim_token_quote: {
      auto literal = std::make_unique<slim_buffer>();
      reader.read_string_literal(*literal);
      out.text.assign(literal->text, static_cast<int>(literal->length));
      out.kind = SLIM_STRING;
      break;
    }
    case slim_token_open_paren:
      read_cast(reader, out, [&table](slim_reader& r, const slim_buffer& t, parse_value& v) {
        slim_test_read_value(r, t, v, table);
      });
      break;
    case slim_token_identifier:
      if (const slim_symbol* s = table.lookup_kind(SYM_ENUM_VALUE, token.view())) {
        out.text.assign(token.text, static_cast<int>(token.length));
        out.data = static_cast<uint32_t>(s->value);
        out.kind = SLIM_ENUM;
        read_constant_or_chain(reader, out, table);
      }
      break;
    default:
      break;
  }
}

inline bool slim_read_all(const char* text, size_t size, const symbol_table& table) {
  slim_diagnostics diagnostics;
  slim_reader reader(&diagnostics, "fuzz.slim");
  reader.push_text(text, static_cast<int32_t>(size));
  static slim_buffer token, group;
  uint32_t last_position = 0;
  for (;;) {
    reader.read_token(token);
    if (token.empty()) break;
    switch (token_class(token.view())) {
      case slim_token_quote:
        reader.read_string_literal(group);
        break;
      case slim_token_open_paren: {
        reader.read_bracketed_text(group);
        (void)evaluate_constant_expression(reader, group.view(), &table);
        {
          // The same group as an argument list (a copy: the list reader
          // holds it as a cursor while `group` is reused below).
          std::string arguments(group.view());
          std::vector<parse_value> values;
          parse_argument_list(reader, arguments, values,
                              [&table](slim_reader& r, const slim_buffer& t, parse_value& v) {
                                slim_test_read_value(r, t, v, table);
                              });
        }
        int32_t kind = cast_kind(group.view());
        reader.peek_token(token);
        if (token_class(token.view()) == slim_token_number) {
          reader.read_token(token);
          parse_value v;
          v.text.assign(token.text, static_cast<int>(token.length));
          parse_number_literal(v);
          convert_value(v, kind);
        }
        break;
      }
      case slim_token_open_bracket:
        reader.read_square_bracketed_text(group);
        break;
      case slim_token_equals:
        reader.read_statement_text(group);
        break;
      case slim_token_number: {
        uint32_t d;
        int32_t k;
        parse_number_literal(token.view(), d, k);
        break;
      }
      case slim_token_identifier: {
        if (token.view() == "pragma") {
          reader.skip_line();
          break;
        }
        if (const slim_symbol* s = table.lookup_kind(SYM_ENUM_VALUE, token.view())) {
          parse_value v;
          v.text.assign(token.text, static_cast<int>(token.length));
          v.data = static_cast<uint32_t>(s->value);
          v.kind = SLIM_ENUM;
          read_constant_or_chain(reader, v, table);
        }
        break;
      }
      default:
        break;
    }
    if (reader.depth() != 1 || reader.nesting() != 0) return false;
    if (reader.top().position <= last_position || reader.top().position > reader.top().length) return false;
    last_position = reader.top().position;
  }
  return reader.depth() == 1 && reader.nesting() == 0 && table.scope_depth() == 1;
}
