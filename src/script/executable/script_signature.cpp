/*
 * Turns a signature text into a packed word of argument type codes by cutting the text between the
 * parentheses at commas and matching each piece's hash against a table of known type names. The
 * table is built once, by the first signature that reaches it, and only read afterwards. A
 * separate lookup gives the stack bytes of a type code.
 */
#include "script/executable/script_signature.h"

#include <cstring>
#include <string>

#include "core/strings/string_hash.h"

namespace {

constexpr uint32_t rows = 8;
constexpr uint32_t row_entries = 10;

// A row's index plus one is its type code, so the row order must match script_argument_type; a
// zero hash ends a row.
struct type_table {
  uint32_t hashes[rows][row_entries] = {};
  type_table() {
    static const char* const names[rows][row_entries] = {
        {"num"},
        {"vector3d"},
        {"entity"},
        {"str"},
        {"uint"},
        {"string_hash"},
        {"num[]", "vector3d[]", "entity[]", "str[]", "uint[]", "string_hash[]"},
        {"cpu_combat_movement"},
    };
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t e = 0; e < row_entries && names[r][e] != nullptr; ++e) hashes[r][e] = compute_string_hash(names[r][e]);
  }
};

const type_table& table() {
  static const type_table t;
  return t;
}

bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

uint32_t script_argument_stack_size(uint32_t type_code) {
  static const uint32_t sizes[9] = {0, 4, 12, 4, 4, 4, 4, 4, 4};
  return type_code < 9 ? sizes[type_code] : 0;
}

uint32_t script_signature_type_code(const char* text, uint32_t* result) {
  if (result == nullptr || text == nullptr || text[0] == '\0') return 0;
  *result = 0;
  const char* open = std::strchr(text, '(');
  if (open == nullptr) return 0;
  const size_t last = std::strlen(text) - 1;
  const size_t after = static_cast<size_t>(open - text) + 1;
  // With "activate()" both are 9: nothing lies between the parentheses.
  if (last <= after) return 0;
  const std::string inner = trimmed(std::string(text + after, last - after));
  const type_table& t = table();
  size_t start = 0;
  // Eight four-bit fields fill the word; a ninth argument would need a shift
  // of 32, so the walk stops at the eighth.
  for (uint32_t i = 0; i < 8 && start <= inner.size(); ++i) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    const uint32_t h = compute_string_hash(trimmed(inner.substr(start, comma - start)).c_str());
    bool found = false;
    // An entity as third argument matches row 2, so 3 << 8 goes in.
    for (uint32_t r = 0; r < rows && !found; ++r)
      for (uint32_t e = 0; e < row_entries && t.hashes[r][e] != 0; ++e)
        if (t.hashes[r][e] == h) {
          *result |= (r + 1) << (4 * i);
          found = true;
          break;
        }
    // After the last piece this is inner.size() + 1, which ends the loop.
    start = comma + 1;
  }
  return *result;
}
