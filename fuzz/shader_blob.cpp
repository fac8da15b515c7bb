// Shader byte code as the Direct3D 9 stand-in reads it: the input's words
// (at most its length, nothing readable behind it) are parsed to the end
// token. An accepted blob ends inside the input on the end token, and a
// blob made again from what was read reads back the same.
#include <cstdint>
#include <cstring>

#include "d3d9/d3d9_shader_blob.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t words = size / 4;
  fuzz_buffer buffer(data, words * 4, 4);
  const uint32_t* input = reinterpret_cast<const uint32_t*>(buffer.data());
  d3d9_blob::parsed p = d3d9_blob::parse(words ? input : nullptr, words);
  if (!p.ok) return 0;
  if (p.words < 2 || p.words > words || input[p.words - 1] != d3d9_blob::end_token || input[0] != p.version)
    __builtin_trap();
  std::vector<uint32_t> again = d3d9_blob::make(p.version, {p.program_id, p.native_parameters}, p.constants);
  d3d9_blob::parsed q = d3d9_blob::parse(again.data(), again.size());
  if (!q.ok || q.words != again.size() || q.program_id != p.program_id ||
      q.native_parameters != p.native_parameters || q.constants != p.constants)
    __builtin_trap();
  return 0;
}
