// Test support for the sense and command classes: declarations written as
// behaviour text, parsed with the system's vocabulary and built by the real
// builder, so a test sees what each class's constructor was handed from the
// text and its defaults. The run time's enumerations and the range modes
// (which behaviour files declare for themselves) come first.
#pragma once

#include <cstring>
#include <string>

#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/slim_diagnostics.h"
#include "ai/slim/text/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/slim_tables.h"
#include "ai/slim/text/symbol_table.h"
#include "fixtures/slim_text_writer.h"

namespace slim_test {

class real_built_text {
 public:
  // `declarations` are the lines inside one machine.
  explicit real_built_text(const std::string& declarations) {
    slim::forget_loaded_machines();
    register_predeclared(table, slim_function_table(), slim_constant_table());
    std::string text;
    for (const slim_text_enum& e : slim_runtime_enums()) text += slim_text_print(e);
    text += "enum eWithinRange { WITHIN_RANGE_3D, WITHIN_RANGE_HORIZ_ONLY, WITHIN_RANGE_VERT_ONLY };\n";
    text += "SLIM_MACHINE( m )\n" + declarations + "END_SLIM_MACHINE( m )\n";
    slim_parser parser(table, text.c_str(), static_cast<int32_t>(text.size()), "classes", &diagnostics);
    slim::parser::real_builder builder(table);
    builder.build_all_machines();
  }
  ~real_built_text() {
    slim::forget_loaded_machines();
    slim_release_built_objects();
  }
  real_built_text(const real_built_text&) = delete;
  real_built_text& operator=(const real_built_text&) = delete;

  // The command declared under the name, as its class; null when none was
  // built or it is of another class.
  template <class T>
  T* command(const char* name) const {
    slim::slim_base* found = nullptr;
    for (slim_symbol* s : table.symbols())
      if (s->kind == SYM_COMMAND && s->name.c_str() != nullptr && std::strcmp(s->name.c_str(), name) == 0)
        found = static_cast<slim::slim_base*>(s->built_object);
    return dynamic_cast<T*>(found);
  }

  symbol_table table;
  slim_diagnostics diagnostics;
};

}  // namespace slim_test
