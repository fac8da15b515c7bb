#include "ai/slim/text/slim_signature_registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "ai/slim/build/slim_argument_kinds.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/slim_signature_table.h"

namespace {

slim_parse_handler handler_of(uint8_t group) {
  switch (group) {
    case slim_group_state: return slim_parser::state_instance;
    case slim_group_value_constructor: return slim_parser::value_constructor;
    case slim_group_sense: return slim_parser::sense_instance;
    default: return slim_parser::command_instance;
  }
}

}  // namespace

slim_symbol* register_signature(slim_parser& parser, const slim_signature_row& row) {
  symbol_table& table = parser.table();
  slim_symbol s;
  s.handler = handler_of(row.group);
  s.address = const_cast<slim_signature_row*>(&row);
  const int first_default = row.param_count - row.default_count;
  for (int p = 0; p < row.param_count; ++p) {
    parse_value v;
    if (p >= first_default && row.defaults) parser.read_default(row.internal_name, row.defaults[p - first_default], v);
    s.values.push_back(std::move(v));
  }
  if (row.group == slim_group_value_constructor && row.arg_kinds)
    for (int p = 0; p < row.param_count; ++p) s.accepted_kinds.push_back(arg_kind_mask(row.arg_kinds[p]));
  slim_symbol* placed = table.define(SYM_KEYWORD, row.internal_name, std::move(s));
  // A keyword defined before keeps its place (and its chain).
  if (!placed || placed->address != &row) return placed;
  if (std::strcmp(row.public_name, row.internal_name) != 0) {
    slim_symbol* head = table.root().find(SYM_KEYWORD, row.public_name);
    if (head && head != placed) {
      placed->signature = head->signature;
      head->signature = placed;
    }
  }
  return placed;
}

void register_class_signatures(slim_parser& parser) {
  symbol_table& table = parser.table();
  if (table.signatures_registered) return;
  table.signatures_registered = true;
  const std::vector<slim_scope*> saved = table.scope_stack();
  table.restore_scope_depth(1);
  const slim_table<slim_signature_row> rows = slim_signature_table();
  for (uint8_t group : {slim_group_state, slim_group_value_constructor, slim_group_sense, slim_group_command}) {
    table.enter_scope("slim");
    for (size_t i = 0; i < rows.count; ++i)
      if (rows.rows[i].group == group) register_signature(parser, rows.rows[i]);
    table.leave_scope();
  }
  const slim_table<slim_type_row> types = slim_type_table();
  for (size_t i = 0; i < types.count; ++i)
    register_type(table, types.rows[i].type_name, types.rows[i].literal_kind, slim_parser::declaration);
  table.restore_scope_stack(saved);

  std::vector<std::string> missing = parser.take_missing_default_names();
  if (!missing.empty()) {
    std::string names;
    for (size_t i = 0; i < missing.size() && i < 8; ++i) names += (i ? ", " : "") + missing[i];
    if (missing.size() > 8) names += ", ...";
    parser.reader().report(SLIM015_DEFAULT_NAMES_NOTHING,
                           "the class defaults are read here, before %u names they use are declared (%s); "
                           "those defaults stay empty",
                           static_cast<unsigned>(missing.size()), names.c_str());
  }
}
