// Rule conditions of behaviour machines: the input's text is compiled to
// rule byte code (names "a" to "p" are senses, any other name is unknown),
// then run over an assignment taken from the input, and the input's bytes
// are also run as code of their own. The compiler must answer code or the
// constant false for anything, and the evaluator must stay inside the code
// and its group stack whatever the bytes; a condition that compiles and that
// the tree reading accepts must give the same answer from its code.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/rule_reference_tree.h"
#include "fuzz_support.h"

namespace {

bool lookup(void*, const char* name, uint32_t length, uint32_t* number) {
  if (length != 1 || name[0] < 'a' || name[0] > 'p') return false;
  *number = static_cast<uint32_t>(name[0] - 'a');
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz_quiet(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t values = 0;
  for (size_t i = 0; i < size; ++i) values = values * 31 + data[i];
  auto read = [values](uint32_t n) { return n < 32 && ((values >> n) & 1) != 0; };
  std::vector<uint8_t> code;
  const bool compiled = slim::compile_sense_expression(text.c_str(), code, lookup, nullptr);
  const bool by_code = slim::run_rule_code(code.data(), static_cast<uint32_t>(code.size()), read);
  // The text stops at its first zero byte for both readers.
  if (auto tree = compiled ? slim::parse_rule_tree(text.c_str(), lookup, nullptr) : nullptr) {
    if (tree->evaluate(read) != by_code) std::abort();
  }
  slim::run_rule_code(data, static_cast<uint32_t>(size), read);
  return 0;
}
