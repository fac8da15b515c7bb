// Behaviour-script text through the token and literal readers, read as the
// parser would read it (ai/slim/text/parse/slim_lexer_test_support.h), and then
// through the whole parser (ai/slim/text/parse/slim_parser_test_support.h). The
// readers must stay inside the input, end, and leave the cursor stack and
// the nesting count as they found them; the parse must leave the scope stack
// at the root and only symbols of the eleven kinds.
#include <cstdint>
#include <cstdlib>

#include "ai/slim/text/parse/slim_lexer_test_support.h"
#include "ai/slim/text/parse/slim_parser_test_support.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), true);
  (void)ready;
  static symbol_table* table = [] {
    auto* t = new symbol_table();
    slim_define_test_constants(*t);
    return t;
  }();
  fuzz_buffer text(data, size);
  const char* bytes = reinterpret_cast<const char*>(text.data());
  if (!slim_read_all(bytes, text.size(), *table)) std::abort();
  if (!slim_parse_checked(bytes, text.size())) std::abort();
  return 0;
}
