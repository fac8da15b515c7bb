// The builder that makes the behaviour runtime's objects: one build slot per
// class word of the class-name table, over the argument converters. A slot
// reads the declaration's arguments by fixed position, the last position
// first, each with the converter of the argument kind the class gives that
// position, and then runs the class's constructor with the values in
// position order. So a class is built by writing its constructor with one
// parameter per text position, of the C++ type its argument kind converts to
// (slim_argument_type, slim_argument_converters.h): the name as
// `const mString&`, the enumeration kinds and "ARG_INT" as int32_t (or
// uint32_t), the option variables by const reference, the object kinds as
// pointers; and by listing the class with its kinds in the slot table
// (slim_real_builder.cpp).
//
// A slot whose argument no converter row takes (an argument left out that
// has no default, a value of the wrong sort) builds nothing: what it
// converted so far is released, the slot answers {null, its code} and the
// declaration stays unbuilt, which ends its machine's member array there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/slim/build/slim_argument_converters.h"
#include "ai/slim/build/slim_builder_driver.h"

class symbol_table;
struct slim_symbol;

namespace slim {
struct slim_machine;
class slim_command;
}  // namespace slim

namespace slim::parser {

class real_builder : public base_builder {
 public:
  explicit real_builder(symbol_table& table);
  ~real_builder() override;

  // Arrays: every element is converted with the element type's row chosen
  // by the first element, into one block of count elements (pointers for an
  // array of pointers); the code is always SLIM_BUILT_NONE. The element
  // count is recorded (slim_array_element_count).
  slim_build_result build_variable(slim_symbol& symbol) override;
  // A slim_machine over the built members: name, its hash, the null-ended
  // member array.
  void* build_machine(slim_symbol& symbol, const std::vector<void*>& members) override;
  // slim_rule( "name", &from, &to, "condition" ); with fewer arguments, or a
  // condition that is not a string, the condition is argument 0 (the form
  // slim_rule( "condition", &from [, &to] )). A to-state that is not a
  // symbol gives none.
  void* build_rule(slim_symbol& symbol) override;
  // Appends each new machine to the loaded-machine list.
  void register_machine(slim_symbol& symbol, void* machine) override;

#define SLIM_CLASS_BUILDER(group, name) slim_build_result build_##name(slim_symbol& symbol) override;
#include "ai/slim/build/slim_class_builders.inc"
#undef SLIM_CLASS_BUILDER

  const slim_argument_converters& converters() const { return converters_; }

  // The value at a position (an empty value past the end), as slots read it.
  static const parse_value& argument_at(const slim_symbol& symbol, size_t position);

 private:
  // The build slot pattern: positions 0.. read with Kinds, the constructor
  // run with them in position order and then `extra`.
  template <class T, slim_argument_kind... Kinds, class... Extra>
  slim_build_result build_object(slim_symbol& symbol, int32_t code, const Extra&... extra);
  template <class T, slim_argument_kind... Kinds, size_t... I, class... Extra>
  slim_build_result build_positions(slim_symbol& symbol, int32_t code, std::index_sequence<I...>,
                                    const Extra&... extra);
  template <class T, class... Args>
  slim_build_result make_object(int32_t code, const Args&... args);
  template <slim_argument_kind K>
  bool read_argument(const slim_symbol& symbol, size_t position, slim_argument_type<K>& out);

  slim_build_result build_stand_in_command(slim_symbol& symbol, const char* class_word);
  slim_build_result build_stand_in_sense(slim_symbol& symbol, const char* class_word);

  slim_argument_converters converters_;
};

// The builder the load makes for each parsed file.
std::unique_ptr<base_builder> make_real_builder(symbol_table& table);
// Start-up: every main package load builds with the real builder.
void install_real_builder();

// The number of elements of an array the builder made; 0 for anything else.
uint32_t slim_array_element_count(const void* array);
// A count a class reads beside an array, never more than the array holds
// (and never below 0).
int32_t clamp_to_array_count(const void* array, int32_t count);

// The commands that name a machine by text (run a sub-machine, set the
// current machine for a type) look it up when built; machines of later
// files, and later machines of the same file, are not there yet. Once every
// machine is prepared the names are looked up again.
void resolve_named_machines();

}  // namespace slim::parser
