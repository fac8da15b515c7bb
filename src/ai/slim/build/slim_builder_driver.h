// Turning the machine symbols a behaviour-script file left in the symbol
// table into runtime objects. The builder is an abstract factory with one
// build operation per slim class word; this part of it is the driver that
// every builder shares: it finds the operation for a symbol, builds each
// symbol once and caches the result on the symbol, so an object named in
// several places (a state listed by definition and by `&`, a default value
// object) is one object, and objects are made depth first (an argument that
// names another symbol builds that symbol through build_symbol before its
// user is made). One builder is made for each parsed file and destroyed
// after it built that file's new machines; what it built outlives it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/slim/build/slim_argument_converters.h"
#include "ai/slim/build/slim_build_result.h"

class symbol_table;
struct slim_symbol;

namespace slim::parser {

enum slim_class_group : uint8_t {
  class_group_command = 0,
  class_group_sense,
  class_group_value_constructor,
  class_group_state,
};
inline constexpr int slim_class_group_count = 4;

class base_builder : public slim_symbol_builder {
 public:
  using build_operation = slim_build_result (base_builder::*)(slim_symbol& symbol);

  // Fills the four class maps from the class-name table.
  explicit base_builder(symbol_table& table);
  ~base_builder() override;
  base_builder(const base_builder&) = delete;
  base_builder& operator=(const base_builder&) = delete;

  // Every machine symbol of the table, in definition order, that has no
  // built object yet: built, then handed to register_machine. Machines of
  // files an earlier builder handled are skipped.
  virtual void build_all_machines();
  // Run for a symbol that already has its object; nothing to do here.
  virtual void report_built(slim_symbol& symbol);
  // A variable or array declaration; every symbol its values name is built
  // before this runs.
  virtual slim_build_result build_variable(slim_symbol& symbol) = 0;
  // The machine object over its built members, in member order, ending with
  // null (a member that built nothing is null there too, ending the array
  // for every reader).
  virtual void* build_machine(slim_symbol& symbol, const std::vector<void*>& members) = 0;
  // A rule; the states it names are built before this runs.
  virtual void* build_rule(slim_symbol& symbol) = 0;
#define SLIM_CLASS_BUILDER(group, name) virtual slim_build_result build_##name(slim_symbol& symbol) = 0;
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER
  // The machine registry's entry for each machine build_all_machines makes,
  // in the order they are made (the real builder appends it to the
  // loaded-machine list).
  virtual void register_machine(slim_symbol& symbol, void* machine);

  // The one way anything is built: the cached result of a symbol built
  // before, else the build its kind calls for, cached when it made something
  // (a failed build is tried again at the next request).
  slim_build_result build_symbol(slim_symbol& symbol);
  // The same for the argument converters, which see symbols untyped.
  slim_build_result build_symbol(void* symbol) override;

  // The class's build operation in the map of its group: exact,
  // case-sensitive name (a value constructor's overload by its own name).
  build_operation find_build_operation(slim_class_group group, std::string_view class_name) const;
  size_t class_count(slim_class_group group) const { return classes_[group].size(); }

  symbol_table& table() const { return table_; }
  // What the build operations convert arguments with: this builder for
  // arguments naming symbols, and the process's text pool for the texts
  // built objects keep (the table holding the parsed texts dies after the
  // main package load).
  const slim_conversion_context& conversion_context() const { return context_; }
  // The symbol being built (innermost), null between builds.
  slim_symbol* current_symbol() const { return building_.empty() ? nullptr : building_.back(); }

 private:
  slim_build_result dispatch(slim_symbol& symbol);
  slim_build_result build_by_class(slim_class_group group, slim_symbol& symbol);
  slim_build_result build_machine_members(slim_symbol& symbol);
  slim_build_result build_rule_states(slim_symbol& symbol);
  void build_named_values(slim_symbol& symbol, size_t first);

  symbol_table& table_;
  std::map<std::string, build_operation, std::less<>> classes_[slim_class_group_count];
  slim_conversion_context context_;
  // The symbols whose builds are running, outermost first.
  std::vector<slim_symbol*> building_;
};

// The number of build operations of each group and in all, in the order of
// the class-name table.
inline constexpr size_t class_builder_count = 165;

// The class words of the class-name table in order, with their groups.
struct class_builder_entry {
  slim_class_group group;
  const char* name;
};
const class_builder_entry* class_builder_table();

}  // namespace slim::parser

// The load's one step after a file's parse: builds the file's new machines
// with the builder (made over this table for that file).
void build_slim_symbol_table(symbol_table& table, slim::parser::base_builder& builder);

// Makes the builder for one parsed file, over the load's table; null builds
// nothing. Start-up installs the real builder (slim_real_builder.h), whose
// build operations make the runtime's machines, senses and commands.
using slim_builder_factory = std::unique_ptr<slim::parser::base_builder> (*)(symbol_table& table);
void set_slim_builder_factory(slim_builder_factory factory);

// Start-up: every parsed file's new machines go through the driver, with a
// builder from the installed factory.
void install_slim_builder_driver();
