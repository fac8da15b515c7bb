/*
 * Builds the machines of a symbol table into runtime objects, depth first. Requests go through
 * build_symbol, which returns the object cached on the symbol or dispatches on the symbol's kind;
 * members and named arguments come back through the same function. The building_ stack is shared
 * by these nested calls and stops a symbol from building itself. During a load, machines are built
 * only if the driver is installed and a factory is set.
 */
#include "ai/slim/build/slim_builder_driver.h"

#include <algorithm>
#include <iterator>

#include "ai/slim/build/slim_text_pool.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "core/debug/debug.h"

namespace slim::parser {

namespace {

// The constructor expands the same list into operations, so index i means the same class in both
// arrays.
constexpr class_builder_entry class_builders[] = {
#define SLIM_CLASS_BUILDER(group, name) {class_group_##group, #name},
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER
};
static_assert(std::size(class_builders) == class_builder_count);

// Gives the %s in the debug messages an empty text when c_str() is null.
const char* name_of(const slim_symbol& symbol) {
  const char* text = symbol.name.c_str();
  return text != nullptr ? text : "";
}

}  // namespace

const class_builder_entry* class_builder_table() { return class_builders; }

base_builder::base_builder(symbol_table& table) : table_(table) {
  // These point to virtual functions, so a call through them reaches the derived builder's
  // override.
  static constexpr build_operation operations[] = {
#define SLIM_CLASS_BUILDER(group, name) &base_builder::build_##name,
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER
  };
  static_assert(std::size(operations) == class_builder_count);
  for (size_t i = 0; i < class_builder_count; ++i)
    classes_[class_builders[i].group].emplace(class_builders[i].name, operations[i]);
  // Converters that use this context come back to this builder and its cache. The stored address
  // stays right because the builder cannot be copied.
  context_.builder = this;
  context_.texts = &slim_text_pool::process();
}

base_builder::~base_builder() = default;

void base_builder::report_built(slim_symbol&) {}

void base_builder::register_machine(slim_symbol&, void*) {}

void base_builder::build_all_machines() {
  // Building a machine defines nothing, but walk by index all the same: the
  // list is the table's and the build operations may reach the table.
  const std::vector<slim_symbol*>& symbols = table_.symbols();
  for (size_t i = 0; i < symbols.size(); ++i) {
    slim_symbol& symbol = *symbols[i];
    // Registration relies on definition order: a nested machine is defined before the one around
    // it, so it is built and registered here before the outer machine asks for it as a member.
    if (symbol.kind != SYM_MACHINE || symbol.built_object != nullptr) continue;
    slim_build_result built = build_symbol(symbol);
    if (built.object != nullptr) register_machine(symbol, built.object);
  }
}

base_builder::build_operation base_builder::find_build_operation(slim_class_group group,
                                                                 std::string_view class_name) const {
  // The check must come before the indexing, since classes_ has no map for group 4 or above.
  if (group >= slim_class_group_count) return nullptr;
  auto found = classes_[group].find(class_name);
  return found != classes_[group].end() ? found->second : nullptr;
}

slim_build_result base_builder::build_symbol(void* symbol) {
  if (symbol == nullptr) return {};
  return build_symbol(*static_cast<slim_symbol*>(symbol));
}

slim_build_result base_builder::build_symbol(slim_symbol& symbol) {
  if (symbol.built_object != nullptr) {
    report_built(symbol);
    return {symbol.built_object, symbol.built_kind};
  }
  // Texts only name symbols defined before them, so a symbol cannot name
  // itself through its arguments; a table that does anyway (one filled by
  // other means) gets nothing for the inner request instead of an endless
  // descent.
  if (std::find(building_.begin(), building_.end(), &symbol) != building_.end()) {
    debug_printf("slim: '%s' names itself through its own arguments; the inner reference builds nothing\n",
                 name_of(symbol));
    return {};
  }
  // The push comes before dispatch so that nested requests can see this symbol. If A names B and B
  // names A, the stack holds A and B when A is asked for again; that request returns nothing, B
  // finishes, then A.
  building_.push_back(&symbol);
  slim_build_result built = dispatch(symbol);
  building_.pop_back();
  // Only the object decides whether to cache: an array has the code SLIM_BUILT_NONE yet is cached,
  // while a null rule with the code SLIM_BUILT_RULE is not.
  if (built.object != nullptr) {
    symbol.built_object = built.object;
    symbol.built_kind = built.type;
  }
  return built;
}

slim_build_result base_builder::dispatch(slim_symbol& symbol) {
  switch (symbol.kind) {
    // Class operations start with their arguments possibly unbuilt and request them through
    // build_symbol themselves; rules, machines and variables have theirs built first.
    case SYM_COMMAND: return build_by_class(class_group_command, symbol);
    case SYM_SENSE: return build_by_class(class_group_sense, symbol);
    case SYM_VALUE_OBJECT: return build_by_class(class_group_value_constructor, symbol);
    case SYM_STATE: return build_by_class(class_group_state, symbol);
    case SYM_RULE: return build_rule_states(symbol);
    case SYM_MACHINE: return build_machine_members(symbol);
    case SYM_VARIABLE:
      build_named_values(symbol, 0);
      return build_variable(symbol);
    default: return {};  // keywords, named constants, functions, types
  }
}

slim_build_result base_builder::build_by_class(slim_class_group group, slim_symbol& symbol) {
  // The name comes from the matched signature, so an overload such as float_option_var_3 finds its
  // own operation.
  const char* class_name = symbol.signature != nullptr ? symbol.signature->name.c_str() : nullptr;
  build_operation operation = class_name != nullptr ? find_build_operation(group, class_name) : nullptr;
  if (operation == nullptr) {
    debug_printf("slim: '%s' is of no class the builder knows (%s); nothing is built for it\n", name_of(symbol),
                 class_name != nullptr ? class_name : "no class");
    return {};
  }
  return (this->*operation)(symbol);
}

slim_build_result base_builder::build_rule_states(slim_symbol& symbol) {
  // The state the rule leaves from and the one it goes to, when named.
  for (size_t p = 1; p <= 2 && p < symbol.values.size(); ++p)
    if (symbol.values[p].kind == SLIM_SYMBOL && symbol.values[p].symbol != nullptr)
      build_symbol(*symbol.values[p].symbol);
  return {build_rule(symbol), SLIM_BUILT_RULE};
}

slim_build_result base_builder::build_machine_members(slim_symbol& symbol) {
  std::vector<void*> members;
  members.reserve(symbol.members.size() + 1);
  for (slim_symbol* member : symbol.members)
    members.push_back(member != nullptr ? build_symbol(*member).object : nullptr);
  members.push_back(nullptr);
  return {build_machine(symbol, members), SLIM_BUILT_MACHINE};
}

void base_builder::build_named_values(slim_symbol& symbol, size_t first) {
  for (size_t p = first; p < symbol.values.size(); ++p)
    if (symbol.values[p].kind == SLIM_SYMBOL && symbol.values[p].symbol != nullptr)
      build_symbol(*symbol.values[p].symbol);
}

}  // namespace slim::parser

void build_slim_symbol_table(symbol_table& table, slim::parser::base_builder& builder) {
  if (&builder.table() != &table) {
    debug_printf("slim: a builder made for another symbol table was asked to build this one; nothing is built\n");
    return;
  }
  builder.build_all_machines();
}

namespace {

slim_builder_factory builder_factory = nullptr;

// One builder per file: it is made over the table after that file's parse,
// builds the machines no earlier builder made, and goes; what it built stays.
void build_new_machines(symbol_table& table) {
  // Machines skipped here stay unbuilt in the table, and a later call with a factory set builds
  // them, since the walk covers the whole table.
  if (builder_factory == nullptr) return;
  std::unique_ptr<slim::parser::base_builder> builder = builder_factory(table);
  if (builder) build_slim_symbol_table(table, *builder);
}

}  // namespace

void set_slim_builder_factory(slim_builder_factory factory) { builder_factory = factory; }

// The factory is read at each call, so it may be set before or after this.
void install_slim_builder_driver() { set_slim_machine_builder(&build_new_machines); }
