// Test support for classes built from behaviour text: a text after the
// runtime's enumerations (and an optional prelude of the declarations that
// behaviour files make for themselves), parsed into a fresh table and built
// with the real builder; its objects found by name; what was built freed at
// the end.
#pragma once

#include <cstring>
#include <string>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"

namespace slim_build_test {

// Behaviour files declare the range modes, which several class defaults
// name, for themselves.
inline constexpr const char* within_range_enum =
    "enum eWithinRange { WITHIN_RANGE_3D, WITHIN_RANGE_HORIZ_ONLY, WITHIN_RANGE_VERT_ONLY };\n";

// Declarations wrapped in one machine.
inline std::string in_machine(const std::string& declarations, const char* name = "m") {
  return std::string("SLIM_MACHINE( ") + name + " )\n" + declarations + "END_SLIM_MACHINE( " + name + " )\n";
}

class built_text {
 public:
  built_text(const std::string& body, const char* file, const std::string& prelude = std::string()) {
    slim::forget_loaded_machines();
    register_predeclared(table, slim_function_table(), slim_constant_table());
    std::string text;
    for (const slim_text_enum& e : slim_runtime_enums()) text += slim_text_print(e);
    text += prelude;
    text += body;
    slim_parser parser(table, text.c_str(), static_cast<int32_t>(text.size()), file, &diagnostics);
    slim::parser::real_builder builder(table);
    builder.build_all_machines();
  }
  ~built_text() {
    slim::forget_loaded_machines();
    slim_release_built_objects();
  }
  built_text(const built_text&) = delete;
  built_text& operator=(const built_text&) = delete;

  // The latest command or sense so named, or null.
  slim::slim_base* object(const char* name) const {
    slim::slim_base* found = nullptr;
    for (slim_symbol* s : table.symbols())
      if ((s->kind == SYM_COMMAND || s->kind == SYM_SENSE) && named(s, name))
        found = static_cast<slim::slim_base*>(s->built_object);
    return found;
  }
  // The latest declaration of that kind (SYM_COMMAND, SYM_SENSE) and name, as
  // T; null when none was built or it is no T.
  template <class T>
  T* object(int32_t kind, const char* name) const {
    slim::slim_base* found = nullptr;
    for (slim_symbol* s : table.symbols())
      if (s->kind == kind && named(s, name)) found = static_cast<slim::slim_base*>(s->built_object);
    return dynamic_cast<T*>(found);
  }
  template <class T>
  T* command(const char* name) const {
    return object<T>(SYM_COMMAND, name);
  }

  debug_capture capture;
  symbol_table table;
  slim_diagnostics diagnostics;

 private:
  static bool named(const slim_symbol* s, const char* name) {
    return s->name.c_str() != nullptr && std::strcmp(s->name.c_str(), name) == 0;
  }
};

}  // namespace slim_build_test
