// Behaviour-script text parsed after the minimal set's types and built with
// the real builder, its machines registered and prepared, then forgotten and
// freed: whatever a text holds, the build must end, every member list must
// end with null and hold only machine objects, and preparing must not run
// past a list.
#include <cstdint>
#include <cstdlib>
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
#include "fixtures/ai_data/slim/slim_minimal_set.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), true);
  (void)ready;
  static const std::string types = [] {
    slim_text_file f;
    f.enums = slim_test_type_enums();
    return slim_text_print(f);
  }();
  fuzz_buffer text(data, size);
  {
    symbol_table table;
    register_predeclared(table, slim_function_table(), slim_constant_table());
    slim_diagnostics diagnostics;
    { slim_parser p(table, types.c_str(), static_cast<int32_t>(types.size()), "types", &diagnostics); }
    {
      slim_parser p(table, reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size()), "fuzz",
                    &diagnostics);
    }
    slim::parser::real_builder builder(table);
    builder.build_all_machines();
  }
  slim::prepare_all_machines();
  slim::parser::resolve_named_machines();
  for (slim::slim_machine* m = slim::first_loaded_machine(); m != nullptr; m = m->next) {
    if (m->members == nullptr) std::abort();
    for (slim::slim_base** p = m->members; *p != nullptr; ++p)
      if ((*p)->kind_code < slim::SLIM_KIND_SENSE || (*p)->kind_code > slim::SLIM_KIND_COMMAND) std::abort();
  }
  slim::forget_loaded_machines();
  slim_release_built_objects();
  return 0;
}
