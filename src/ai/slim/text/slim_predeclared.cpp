#include "ai/slim/text/slim_predeclared.h"

#include <string>

void register_native_functions(symbol_table& table, slim_table<slim_function_row> rows) {
  for (size_t i = 0; i < rows.count; ++i) {
    const slim_function_row& r = rows.rows[i];
    if (!r.name) continue;
    slim_symbol s;
    s.address = r.address;
    table.define(SYM_FUNCTION, r.name, std::move(s));
  }
}

void register_enum_constants(symbol_table& table, slim_table<slim_constant_row> rows) {
  for (size_t i = 0; i < rows.count; ++i) {
    const slim_constant_row& r = rows.rows[i];
    if (!r.name) continue;
    slim_symbol s;
    s.value = r.value;
    table.define(SYM_ENUM_VALUE, r.name, std::move(s));
  }
}

slim_symbol* register_type(symbol_table& table, const char* type_name, int32_t literal_kind,
                           slim_parse_handler declaration) {
  if (!type_name) return nullptr;
  std::string name = has_scope_operator(type_name) ? std::string(type_name) : std::string("::") + type_name;
  // A name registered before keeps its symbol (and handler); define hands
  // that one back.
  slim_symbol s;
  s.handler = declaration;
  slim_symbol* type = table.define(SYM_TYPE, name, std::move(s));
  if (!type) return nullptr;
  parse_value kind;
  kind.text = slim_literal_kind_name(literal_kind);
  kind.data = static_cast<uint32_t>(literal_kind);
  kind.kind = SLIM_ENUM;
  type->values.push_back(kind);
  return type;
}

void register_predeclared(symbol_table& table, slim_table<slim_function_row> functions,
                          slim_table<slim_constant_row> constants) {
  register_native_functions(table, functions);
  register_enum_constants(table, constants);
}

void install_slim_predeclared_vocabulary() {
  symbol_table::set_predeclared(
      [](symbol_table& table) { register_predeclared(table, slim_function_table(), slim_constant_table()); });
}
