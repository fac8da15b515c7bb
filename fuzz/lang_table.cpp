// Text tables (.LANG): the input is a table's mashed bytes, fixed up by the
// real reader; every text it hands out lies inside the input and ends there.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "resources/text/localized_string_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  localized_string_table* t = localized_string_table_fixup(buf.data(), buf.size());
  if (t == nullptr) return 0;
  const uint8_t* begin = buf.data();
  const uint8_t* end = begin + buf.size();
  auto inside = [&](const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    return b >= begin && b + n <= end;
  };
  if (!inside(t, sizeof(localized_string_table))) __builtin_trap();
  const int32_t n = static_cast<int32_t>(t->size());
  for (int32_t i = -1; i <= n && i < 4096; ++i) {
    const char* s = t->get_string_by_index(i);
    if (s == nullptr) __builtin_trap();
    if (*s != 0 && !inside(s, std::strlen(s) + 1)) __builtin_trap();
  }
  for (int32_t id : {0, 1, -1, 0x7FFFFFFF}) {
    const char* s = t->get_string_by_id(id);
    if (s == nullptr) __builtin_trap();
  }
  t->release_members();
  return 0;
}
