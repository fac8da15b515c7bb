#include "ai/slim/build/slim_builder_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/slim/build/slim_argument_converters.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_signature_table.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "fixtures/support/debug_capture.h"

namespace {

using slim::parser::base_builder;
using slim::parser::class_builder_count;
using slim::parser::class_builder_table;

// What the recording builder makes: the operation that made it and the
// objects its symbol-valued arguments built into, in position order.
struct recorded_object {
  std::string made_by;
  std::string symbol;
  std::vector<void*> arguments;
  std::vector<void*> members;
};

int32_t code_of(int group) {
  switch (group) {
    case slim::parser::class_group_command: return SLIM_BUILT_COMMAND;
    case slim::parser::class_group_sense: return SLIM_BUILT_SENSE;
    case slim::parser::class_group_state: return SLIM_BUILT_STATE;
    default: return SLIM_BUILT_FLOAT_OPTION_VAR;
  }
}

// A builder whose every operation records the call and makes a small object,
// reading its arguments the way a class's build operation does: from the last
// position to the first, building each symbol an argument names through the
// driver.
class recording_builder : public base_builder {
 public:
  using base_builder::base_builder;

  void report_built(slim_symbol& symbol) override { reported.push_back(symbol.name.c_str()); }
  slim_build_result build_variable(slim_symbol& symbol) override {
    return {make("variable", symbol), SLIM_BUILT_NONE};  // arrays carry no code of their own
  }
  void* build_machine(slim_symbol& symbol, const std::vector<void*>& members) override {
    recorded_object* machine = make("machine", symbol);
    machine->members = members;
    return machine;
  }
  void* build_rule(slim_symbol& symbol) override { return make("rule", symbol); }
  void register_machine(slim_symbol& symbol, void* machine) override {
    registered.push_back(symbol.name.c_str());
    registered_objects.push_back(machine);
  }
#define SLIM_CLASS_BUILDER(group, name)                                                     \
  slim_build_result build_##name(slim_symbol& symbol) override {                           \
    return {make(#name, symbol, true), code_of(slim::parser::class_group_##group)}; \
  }
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER

  // Calls of build operations, "operation symbol", in call order.
  std::vector<std::string> log;
  std::vector<std::string> reported;
  std::vector<std::string> registered;
  std::vector<void*> registered_objects;
  // Symbols whose next build makes nothing (as a failed allocation does).
  std::set<std::string> fail_once;

 private:
  recorded_object* make(const char* operation, slim_symbol& symbol, bool read_arguments = false) {
    EXPECT_EQ(current_symbol(), &symbol) << operation;
    std::vector<void*> arguments(symbol.values.size());
    if (read_arguments)
      for (size_t p = symbol.values.size(); p-- > 0;)
        if (symbol.values[p].kind == SLIM_SYMBOL) arguments[p] = build_symbol(symbol.values[p].symbol).object;
    if (fail_once.erase(symbol.name.c_str()) != 0) return nullptr;
    log.push_back(std::string(operation) + " " + symbol.name.c_str());
    objects_.push_back({operation, symbol.name.c_str(), arguments, {}});
    return &objects_.back();
  }
  std::deque<recorded_object> objects_;
};

recorded_object& object_of(const slim_symbol* symbol) {
  EXPECT_NE(symbol->built_object, nullptr) << symbol->name.c_str();
  return *static_cast<recorded_object*>(symbol->built_object);
}

parse_value text_value(const char* text) {
  parse_value v;
  v.text = text;
  v.kind = SLIM_STRING;
  return v;
}

parse_value symbol_value(slim_symbol* s) {
  parse_value v;
  v.text = s->name.c_str();
  v.set_symbol(s);
  return v;
}

// Fills a table the way the parser leaves it: class keywords in the root,
// each instance pointing at its matched signature.
class driver_table {
 public:
  driver_table() {
    for (const char* word : {"slim_state", "slim_metastate", "slim_flag_sense", "slim_container_command",
                             "slim_clear_target_command", "float_option_var", "float_option_var_3"})
      keywords_[word] = table.define(SYM_KEYWORD, word, slim_symbol{});
  }

  slim_symbol* instance(int32_t kind, const char* name, const char* keyword, std::vector<parse_value> values = {}) {
    slim_symbol s;
    s.signature = keywords_.at(keyword);
    s.values = std::move(values);
    if (s.values.empty()) s.values.push_back(text_value(name));
    return table.define(kind, name, std::move(s));
  }
  slim_symbol* rule(const char* name, slim_symbol* from, slim_symbol* to) {
    slim_symbol s;
    s.values = {text_value(name), symbol_value(from)};
    if (to != nullptr) s.values.push_back(symbol_value(to));
    return table.define(SYM_RULE, name, std::move(s));
  }
  slim_symbol* machine(const char* name, std::vector<slim_symbol*> members) {
    slim_symbol s;
    s.members = std::move(members);
    return table.define(SYM_MACHINE, name, std::move(s));
  }

  symbol_table table;

 private:
  std::map<std::string, slim_symbol*> keywords_;
};

TEST(slim_builder_driver, class_maps_follow_the_class_name_table) {
  // The table's order is the signature table's groups in the builder's
  // order: commands, senses, value constructors (by internal name), states.
  slim_table<slim_signature_row> signatures = slim_signature_table();
  const int builder_group_of[] = {slim::parser::class_group_state, slim::parser::class_group_value_constructor,
                                  slim::parser::class_group_sense, slim::parser::class_group_command};
  std::vector<std::string> expected[slim::parser::slim_class_group_count];
  for (size_t i = 0; i < signatures.count; ++i)
    expected[builder_group_of[signatures.rows[i].group]].push_back(signatures.rows[i].internal_name);
  size_t at = 0;
  for (int group = 0; group < slim::parser::slim_class_group_count; ++group)
    for (const std::string& name : expected[group]) {
      ASSERT_LT(at, class_builder_count);
      EXPECT_EQ(class_builder_table()[at].group, group) << at;
      EXPECT_EQ(class_builder_table()[at].name, name) << at;
      ++at;
    }
  EXPECT_EQ(at, class_builder_count);

  symbol_table table;
  recording_builder builder(table);
  EXPECT_EQ(builder.class_count(slim::parser::class_group_command), 90u);
  EXPECT_EQ(builder.class_count(slim::parser::class_group_sense), 59u);
  EXPECT_EQ(builder.class_count(slim::parser::class_group_value_constructor), 14u);
  EXPECT_EQ(builder.class_count(slim::parser::class_group_state), 2u);

  struct {
    slim::parser::slim_class_group group;
    const char* name;
    bool found;
  } const cases[] = {
      {slim::parser::class_group_command, "set_maneuver_target", true},
      {slim::parser::class_group_state, "slim_metastate", true},
      {slim::parser::class_group_value_constructor, "float_option_var_3", true},
      {slim::parser::class_group_value_constructor, "string_hash", true},
      {slim::parser::class_group_state, "Slim_State", false},        // exact case
      {slim::parser::class_group_command, "slim_flag_sense", false},  // a sense, asked as a command
      {slim::parser::class_group_sense, "slim::slim_flag_sense", false},
  };
  for (const auto& c : cases) EXPECT_EQ(builder.find_build_operation(c.group, c.name) != nullptr, c.found) << c.name;
}

TEST(slim_builder_driver, each_kind_reaches_its_operation_and_is_cached) {
  driver_table t;
  slim_symbol* idle = t.instance(SYM_STATE, "idle", "slim_state");
  struct {
    slim_symbol* symbol;
    const char* logged;  // nullptr: nothing is built for this kind
    int32_t code;
  } const cases[] = {
      {idle, "slim_state idle", SLIM_BUILT_STATE},
      {t.instance(SYM_STATE, "group", "slim_metastate"), "slim_metastate group", SLIM_BUILT_STATE},
      {t.instance(SYM_SENSE, "busy", "slim_flag_sense"), "slim_flag_sense busy", SLIM_BUILT_SENSE},
      {t.instance(SYM_COMMAND, "clear", "slim_clear_target_command"), "slim_clear_target_command clear",
       SLIM_BUILT_COMMAND},
      // An overload is found by its own name, not by the word it shares.
      {t.instance(SYM_VALUE_OBJECT, "speed", "float_option_var_3"), "float_option_var_3 speed",
       SLIM_BUILT_FLOAT_OPTION_VAR},
      {t.rule("rested", idle, nullptr), "rule rested", SLIM_BUILT_RULE},
      {t.table.define(SYM_VARIABLE, "list", slim_symbol{}), "variable list", SLIM_BUILT_NONE},
      {t.machine("guard", {}), "machine guard", SLIM_BUILT_MACHINE},
      {t.table.define(SYM_ENUM_VALUE, "AI_TARGET_SELF", slim_symbol{}), nullptr, SLIM_BUILT_NONE},
      {t.table.define(SYM_FUNCTION, "slim::slim_commands::fn", slim_symbol{}), nullptr, SLIM_BUILT_NONE},
      {t.table.define(SYM_TYPE, "float", slim_symbol{}), nullptr, SLIM_BUILT_NONE},
      {t.table.lookup_kind(SYM_KEYWORD, "slim_state"), nullptr, SLIM_BUILT_NONE},
  };
  recording_builder builder(t.table);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol->name.c_str());
    builder.log.clear();
    slim_build_result first = builder.build_symbol(*c.symbol);
    EXPECT_EQ(first.type, c.code);
    EXPECT_EQ(builder.current_symbol(), nullptr);
    if (c.logged == nullptr) {
      EXPECT_EQ(first.object, nullptr);
      EXPECT_TRUE(builder.log.empty());
      EXPECT_EQ(c.symbol->built_object, nullptr);
      continue;
    }
    ASSERT_EQ(builder.log, std::vector<std::string>{c.logged});
    EXPECT_EQ(c.symbol->built_object, first.object);
    EXPECT_EQ(c.symbol->built_kind, c.code);
    // Asked again: the cached object and code, reported, nothing made.
    builder.reported.clear();
    slim_build_result again = builder.build_symbol(static_cast<void*>(c.symbol));
    EXPECT_EQ(again.object, first.object);
    EXPECT_EQ(again.type, c.code);
    EXPECT_EQ(builder.log.size(), 1u);
    EXPECT_EQ(builder.reported, std::vector<std::string>{c.symbol->name.c_str()});
  }
  EXPECT_EQ(builder.build_symbol(static_cast<void*>(nullptr)).object, nullptr);
}

// One machine: a sense, a state with two commands that both take the same
// default value object, a second state, and a rule between the states. The
// value object is built once, before its first user, and both users hold it;
// the rule's states are built before the rule.
TEST(slim_builder_driver, builds_depth_first_and_each_symbol_once) {
  driver_table t;
  t.table.enter_scope("slim");
  t.table.enter_scope("slim_clear_target_command");
  slim_symbol* fallback = t.instance(SYM_VALUE_OBJECT, "float_option_var", "float_option_var");
  t.table.restore_scope_depth(1);
  t.table.enter_scope("guard");
  slim_symbol* busy = t.instance(SYM_SENSE, "busy", "slim_flag_sense");
  slim_symbol* idle = t.instance(SYM_STATE, "idle", "slim_state");
  slim_symbol* first = t.instance(SYM_COMMAND, "first", "slim_clear_target_command",
                                  {text_value("first"), symbol_value(fallback)});
  slim_symbol* second = t.instance(SYM_COMMAND, "second", "slim_clear_target_command",
                                   {text_value("second"), symbol_value(fallback), symbol_value(idle)});
  slim_symbol* run = t.instance(SYM_STATE, "run", "slim_state");
  slim_symbol* rule = t.rule("busy", run, idle);
  t.table.leave_scope();
  slim_symbol* guard = t.machine("guard", {busy, idle, first, second, run, rule});

  recording_builder builder(t.table);
  build_slim_symbol_table(t.table, builder);
  EXPECT_EQ(builder.log, (std::vector<std::string>{"slim_flag_sense busy", "slim_state idle",
                                                   "float_option_var float_option_var",
                                                   "slim_clear_target_command first",
                                                   "slim_clear_target_command second", "slim_state run", "rule busy",
                                                   "machine guard"}));
  EXPECT_EQ(builder.registered, std::vector<std::string>{"guard"});
  EXPECT_EQ(object_of(first).arguments[1], fallback->built_object);
  EXPECT_EQ(object_of(second).arguments[1], fallback->built_object);
  EXPECT_EQ(object_of(second).arguments[2], idle->built_object);
  EXPECT_EQ(object_of(guard).members,
            (std::vector<void*>{busy->built_object, idle->built_object, first->built_object, second->built_object,
                                run->built_object, rule->built_object, nullptr}));
  EXPECT_EQ(builder.registered_objects, std::vector<void*>{guard->built_object});
}

// A state defined in one machine and listed in another with `&` (the parser
// puts the same symbol in both member lists) is one object in both arrays.
// Machines are built and registered in definition order: a nested machine is
// defined (at its end) before the machine around it.
TEST(slim_builder_driver, shared_state_is_one_object_and_machines_register_in_definition_order) {
  driver_table t;
  t.table.enter_scope("patrol");
  slim_symbol* walk = t.instance(SYM_STATE, "walk", "slim_state");
  t.table.enter_scope("look");
  slim_symbol* turn = t.instance(SYM_STATE, "turn", "slim_state");
  t.table.leave_scope();
  slim_symbol* look = t.machine("look", {turn});
  t.table.leave_scope();
  slim_symbol* patrol = t.machine("patrol", {walk, look});
  t.table.enter_scope("guard");
  slim_symbol* stand = t.instance(SYM_STATE, "stand", "slim_state");
  t.table.leave_scope();
  slim_symbol* guard = t.machine("guard", {stand, walk});

  recording_builder builder(t.table);
  builder.build_all_machines();
  EXPECT_EQ(builder.registered, (std::vector<std::string>{"look", "patrol", "guard"}));
  EXPECT_EQ(builder.log, (std::vector<std::string>{"slim_state turn", "machine look", "slim_state walk",
                                                   "machine patrol", "slim_state stand", "machine guard"}));
  EXPECT_EQ(object_of(patrol).members, (std::vector<void*>{walk->built_object, look->built_object, nullptr}));
  EXPECT_EQ(object_of(guard).members, (std::vector<void*>{stand->built_object, walk->built_object, nullptr}));
  // The nested machine and the shared state were met again, not rebuilt.
  EXPECT_EQ(builder.reported, (std::vector<std::string>{"look", "walk"}));
}

// The builder of a later file builds that file's machines only: the earlier
// file's machine keeps its object and is neither rebuilt nor registered again,
// while a state of it that the new machine lists is reused.
TEST(slim_builder_driver, machine_of_an_earlier_file_is_not_rebuilt) {
  driver_table t;
  t.table.register_file("first.slim");
  t.table.enter_scope("guard");
  slim_symbol* idle = t.instance(SYM_STATE, "idle", "slim_state");
  t.table.leave_scope();
  slim_symbol* guard = t.machine("guard", {idle});
  {
    recording_builder builder(t.table);
    build_slim_symbol_table(t.table, builder);
    EXPECT_EQ(builder.registered, std::vector<std::string>{"guard"});
  }
  void* guard_object = guard->built_object;
  ASSERT_NE(guard_object, nullptr);

  t.table.register_file("second.slim");
  t.table.enter_scope("sentry");
  slim_symbol* watch = t.instance(SYM_STATE, "watch", "slim_state");
  t.table.leave_scope();
  slim_symbol* sentry = t.machine("sentry", {watch, idle});
  recording_builder later(t.table);
  build_slim_symbol_table(t.table, later);
  EXPECT_EQ(later.log, (std::vector<std::string>{"slim_state watch", "machine sentry"}));
  EXPECT_EQ(later.registered, std::vector<std::string>{"sentry"});
  EXPECT_EQ(guard->built_object, guard_object);
  EXPECT_EQ(object_of(sentry).members, (std::vector<void*>{watch->built_object, idle->built_object, nullptr}));
}

// A build that makes nothing leaves the symbol unbuilt: its place in the
// machine's member array is null (ending the array there for readers), and
// the next request tries again.
TEST(slim_builder_driver, failed_build_is_not_cached) {
  driver_table t;
  slim_symbol* idle = t.instance(SYM_STATE, "idle", "slim_state");
  slim_symbol* run = t.instance(SYM_STATE, "run", "slim_state");
  slim_symbol* guard = t.machine("guard", {idle, run});
  recording_builder builder(t.table);
  builder.fail_once.insert("idle");
  builder.build_all_machines();
  EXPECT_EQ(idle->built_object, nullptr);
  EXPECT_EQ(idle->built_kind, symbol_built_nothing);
  EXPECT_EQ(object_of(guard).members, (std::vector<void*>{nullptr, run->built_object, nullptr}));
  slim_build_result retry = builder.build_symbol(*idle);
  EXPECT_NE(retry.object, nullptr);
  EXPECT_EQ(idle->built_object, retry.object);
  EXPECT_EQ(builder.log.back(), "slim_state idle");
}

TEST(slim_builder_driver, symbol_of_no_known_class_builds_nothing) {
  driver_table t;
  slim_symbol* stray = t.table.define(SYM_COMMAND, "stray", slim_symbol{});  // no matched signature
  slim_symbol* word = t.table.define(SYM_KEYWORD, "slim_not_a_class", slim_symbol{});
  slim_symbol odd;
  odd.signature = word;
  slim_symbol* unknown = t.table.define(SYM_SENSE, "odd", std::move(odd));
  // A state class word given to a command is looked up among the commands.
  slim_symbol* crossed = t.instance(SYM_COMMAND, "crossed", "slim_state");
  recording_builder builder(t.table);
  debug_capture capture;
  for (slim_symbol* s : {stray, unknown, crossed}) {
    slim_build_result built = builder.build_symbol(*s);
    EXPECT_EQ(built.object, nullptr) << s->name.c_str();
    EXPECT_EQ(built.type, SLIM_BUILT_NONE) << s->name.c_str();
  }
  EXPECT_TRUE(builder.log.empty());
  EXPECT_NE(capture.text().find("'odd' is of no class the builder knows (slim_not_a_class)"), std::string::npos)
      << capture.text();
}

// Texts cannot make a symbol name itself, but a table filled otherwise can:
// the inner request gets nothing instead of recursing without end.
TEST(slim_builder_driver, symbol_naming_itself_builds_once_without_recursing) {
  driver_table t;
  slim_symbol* loop = t.instance(SYM_COMMAND, "loop", "slim_container_command");
  loop->values.push_back(symbol_value(loop));
  recording_builder builder(t.table);
  debug_capture capture;
  slim_build_result built = builder.build_symbol(*loop);
  ASSERT_NE(built.object, nullptr);
  EXPECT_EQ(object_of(loop).arguments[1], nullptr);
  EXPECT_EQ(builder.log, std::vector<std::string>{"slim_container_command loop"});
  EXPECT_NE(capture.text().find("'loop' names itself"), std::string::npos) << capture.text();
}

// The argument converters build the symbols arguments name through the
// builder they are given: the driver, whose cache makes every converted
// reference the same object.
TEST(slim_builder_driver, converters_build_named_symbols_through_the_driver) {
  driver_table t;
  slim_symbol* idle = t.instance(SYM_STATE, "idle", "slim_state");
  recording_builder builder(t.table);
  slim_argument_converters converters;
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_TRUE(converters.convert_argument(SLIM_ARG_STATE, symbol_value(idle), builder.conversion_context(), &first));
  ASSERT_TRUE(
      converters.convert_argument(SLIM_ARG_FROM_STATE, symbol_value(idle), builder.conversion_context(), &second));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, idle->built_object);
  EXPECT_EQ(builder.log, std::vector<std::string>{"slim_state idle"});
}

TEST(slim_builder_driver, builder_of_another_table_builds_nothing) {
  driver_table t;
  slim_symbol* guard = t.machine("guard", {});
  symbol_table other;
  recording_builder builder(other);
  debug_capture capture;
  build_slim_symbol_table(t.table, builder);
  EXPECT_EQ(guard->built_object, nullptr);
  EXPECT_TRUE(builder.log.empty());
  EXPECT_FALSE(capture.text().empty());
}

// The load's path: each parsed file's machines go through the installed
// driver with a builder made for that file, in definition order, and a later
// file's builder leaves the earlier file's machines alone.
std::vector<std::string> machines_built_by_load;
int builders_made = 0;

class load_builder : public recording_builder {
 public:
  using recording_builder::recording_builder;
  void register_machine(slim_symbol& symbol, void* machine) override {
    recording_builder::register_machine(symbol, machine);
    machines_built_by_load.push_back(std::to_string(builders_made) + " " + symbol.name.c_str());
  }
};

std::unique_ptr<base_builder> make_load_builder(symbol_table& table) {
  ++builders_made;
  return std::make_unique<load_builder>(table);
}

TEST(slim_builder_driver, the_load_builds_each_files_new_machines_through_the_installed_factory) {
  debug_capture capture;
  machines_built_by_load.clear();
  builders_made = 0;
  install_slim_builder_driver();
  set_slim_builder_factory(&make_load_builder);
  symbol_table::create();
  const std::string first = "SLIM_MACHINE( guard )\n  slim_state idle( \"idle_anim\" );\nEND_SLIM_MACHINE( guard )\n";
  const std::string second =
      "SLIM_MACHINE( sentry )\n  slim_state watch( \"w\" );\nEND_SLIM_MACHINE( sentry )\n"
      "SLIM_MACHINE( patrol )\n  slim_state walk( \"k\" );\nEND_SLIM_MACHINE( patrol )\n";
  slim_load_text(first.c_str(), static_cast<uint32_t>(first.size()), "guard.slim");
  slim_load_text(second.c_str(), static_cast<uint32_t>(second.size()), "sentry.slim");
  // A file read again is not parsed, and builds nothing new.
  slim_load_text(first.c_str(), static_cast<uint32_t>(first.size()), "GUARD.SLIM");
  EXPECT_EQ(machines_built_by_load, (std::vector<std::string>{"1 guard", "2 sentry", "2 patrol"}));
  EXPECT_EQ(builders_made, 2);
  // Without a factory the machines stay symbols.
  set_slim_builder_factory(nullptr);
  const std::string third = "SLIM_MACHINE( lone )\nEND_SLIM_MACHINE( lone )\n";
  slim_load_text(third.c_str(), static_cast<uint32_t>(third.size()), "lone.slim");
  slim_symbol* lone = symbol_table::current()->lookup_kind(SYM_MACHINE, "lone");
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->built_object, nullptr);
  symbol_table::destroy();
  set_slim_machine_builder(nullptr);
}

}  // namespace
