// Test support: behaviour machines written as text. The text is parsed with
// the system's vocabulary and built by a small builder that makes the
// runtime's states, metastates and rules, and stands a recording sense in
// for every sense class and a recording command for every command class
// (slim_skip_rules_command sets the runner's skip count), so tests can write
// the machine they mean and watch what ran. The game's loads build with the
// real builder (ai/slim/build/slim_real_builder.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/slim/build/slim_builder_driver.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"

namespace slim_test {

// What one text built: the machines in definition order, every object, and
// the recording senses and commands by name.
class text_machines {
 public:
  // Declarations the texts rely on (the enumerations behaviour files
  // declare for themselves).
  static constexpr const char* prelude =
      "enum eAITargetType { AI_TARGET_SELF = -2, AI_TARGET_HERO, AI_TARGET_ATTACK, AI_TARGET_COUNT = 24 };\n"
      "enum eStateASGType { ASG_STATE_TYPE_HUB = -2, ASG_STATE_TYPE_DONT_CARE, ASG_STATE_TYPE_BIPED_IDLE,\n"
      "  ASG_STATE_TYPE_COMBAT, ASG_STATE_TYPE_SYNC_ANIM };\n";

  slim::slim_machine* machine(const char* name) const {
    for (slim::slim_machine* m : machines)
      if (m->name == name) return m;
    return nullptr;
  }
  recording_sense* sense(const char* name) const { return find<recording_sense>(senses, name); }
  recording_command* command(const char* name) const { return find<recording_command>(commands, name); }
  slim::slim_state* state(const char* name) const { return find<slim::slim_state>(states, name); }

  std::vector<slim::slim_machine*> machines;
  std::vector<std::unique_ptr<slim::slim_base>> objects;
  std::vector<std::unique_ptr<slim::slim_machine>> machine_records;
  std::vector<std::vector<slim::slim_base*>> member_arrays;
  std::vector<slim::slim_base*> senses, commands, states;

 private:
  template <typename T>
  static T* find(const std::vector<slim::slim_base*>& list, const char* name) {
    for (slim::slim_base* b : list)
      if (b->name == name) return static_cast<T*>(b);
    return nullptr;
  }
};

class text_builder : public slim::parser::base_builder {
 public:
  text_builder(symbol_table& table, text_machines& out) : base_builder(table), out_(out) {}

  slim_build_result build_variable(slim_symbol&) override { return {}; }

  void* build_machine(slim_symbol& symbol, const std::vector<void*>& members) override {
    auto record = std::make_unique<slim::slim_machine>();
    record->name = symbol.name;
    record->name_hash = string_hash(symbol.name.c_str());
    std::vector<slim::slim_base*> array;
    for (void* m : members) array.push_back(static_cast<slim::slim_base*>(m));
    array.push_back(nullptr);
    out_.member_arrays.push_back(std::move(array));
    record->members = out_.member_arrays.back().data();
    out_.machines.push_back(record.get());
    out_.machine_records.push_back(std::move(record));
    return out_.machines.back();
  }

  // slim_rule( "condition", &from, &to ), to optional: the states are built
  // first.
  void* build_rule(slim_symbol& symbol) override {
    const auto& v = symbol.values;
    auto state_at = [&](size_t i) -> void* {
      if (i >= v.size() || v[i].kind != SLIM_SYMBOL || v[i].symbol == nullptr) return nullptr;
      return build_symbol(*v[i].symbol).object;
    };
    auto* from = static_cast<slim::slim_from_state*>(state_at(1));
    auto* to = static_cast<slim::slim_base*>(state_at(2));
    slim::slim_state* to_state = to != nullptr && to->kind_code == slim::SLIM_KIND_STATE ? static_cast<slim::slim_state*>(to) : nullptr;
    return keep(std::make_unique<slim::slim_rule>(v[0].text.c_str(), from, to_state, v[0].text));
  }

  void register_machine(slim_symbol&, void* machine) override {
    slim::register_machine(static_cast<slim::slim_machine*>(machine));
  }

#define SLIM_CLASS_BUILDER(group, name) \
  slim_build_result build_##name(slim_symbol& symbol) override { return build_##group(#name, symbol); }
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER

 private:
  static std::string text_at(const slim_symbol& s, size_t i) {
    return i < s.values.size() && s.values[i].kind == SLIM_STRING ? s.values[i].text.c_str() : "";
  }
  static int32_t int_at(const slim_symbol& s, size_t i, int32_t otherwise) {
    if (i >= s.values.size()) return otherwise;
    const parse_value& v = s.values[i];
    if (v.kind == SLIM_INT || v.kind == SLIM_INT8 || v.kind == SLIM_UINT || v.kind == SLIM_ENUM || v.kind == SLIM_BOOL)
      return static_cast<int32_t>(v.data);
    return otherwise;
  }
  std::string object_name(const slim_symbol& s) {
    const std::string t = text_at(s, 0);
    return t.empty() ? s.name.c_str() : t;
  }
  template <typename T>
  T* keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    out_.objects.push_back(std::move(object));
    return raw;
  }

  slim_build_result build_state(const char* cls, slim_symbol& s) {
    const std::string name = s.name.c_str();
    if (std::string(cls) == "slim_metastate")
      return {keep(std::make_unique<slim::slim_metastate>(name.c_str(), static_cast<int8_t>(int_at(s, 1, 0)))),
              SLIM_BUILT_STATE};
    auto* state = keep(std::make_unique<slim::slim_state>(name.c_str(), int_at(s, 1, slim::ASG_STATE_TYPE_DONT_CARE),
                                                          int_at(s, 2, 0) != 0, int_at(s, 3, 0) != 0));
    out_.states.push_back(state);
    return {state, SLIM_BUILT_STATE};
  }
  slim_build_result build_sense(const char*, slim_symbol& s) {
    auto* sense = keep(std::make_unique<recording_sense>(object_name(s).c_str()));
    out_.senses.push_back(sense);
    return {sense, SLIM_BUILT_SENSE};
  }
  slim_build_result build_command(const char* cls, slim_symbol& s) {
    auto* command = keep(std::make_unique<recording_command>(object_name(s).c_str(), static_cast<uint32_t>(int_at(s, 1, 0))));
    if (std::string(cls) == "slim_skip_rules_command") {
      const uint32_t count = static_cast<uint32_t>(int_at(s, 2, 0));
      command->action = [count](slim::slim_generic_controller* c, float, uint32_t) {
        if (c != nullptr) test_runner::of(c)->skip_rules = count;
      };
    }
    out_.commands.push_back(command);
    return {command, SLIM_BUILT_COMMAND};
  }
  slim_build_result build_value_constructor(const char*, slim_symbol&) { return {}; }

  text_machines& out_;
};

// Parses the text (after the prelude) and builds its machines; each is
// registered in the loaded-machine list and prepared. A rule reads the
// states it names when it is parsed, so they are declared before it (the
// machine then lists them with "&name;" where their commands follow).
inline std::unique_ptr<text_machines> build_text_machines(const std::string& text) {
  auto out = std::make_unique<text_machines>();
  symbol_table table;
  register_predeclared(table, slim_function_table(), slim_constant_table());
  slim_diagnostics diagnostics;
  { slim_parser prelude(table, text_machines::prelude, -1, "prelude", &diagnostics); }
  { slim_parser parser(table, text.c_str(), static_cast<int32_t>(text.size()), "test.slim", &diagnostics); }
  text_builder builder(table, *out);
  builder.build_all_machines();
  for (slim::slim_machine* m : out->machines) slim::prepare_machine(m);
  return out;
}

}  // namespace slim_test
