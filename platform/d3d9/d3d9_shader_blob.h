// Shader byte code as this engine makes it: the shader-model-3 token frame
// (version token 0xFFFE0300 for vertex, 0xFFFF0300 for pixel shaders, end
// token 0x0000FFFF), a constant-table comment ("CTAB") naming the
// constants, and a comment tagged "NATV" holding the native program id that
// a software device may run. The device reads a blob to its end token.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3d9_blob {

constexpr uint32_t vertex_version = 0xFFFE0300u;
constexpr uint32_t pixel_version = 0xFFFF0300u;
constexpr uint32_t end_token = 0x0000FFFFu;

// The one native program the stand-in device runs: a draw with a pixel shader
// of this id fills the viewport of target 0 with the top level of the 2-D
// texture on stage 0, sampled nearest (the renderer's full-screen copies).
// A8R8G8B8 and X8R8G8B8 only; other draws put no pixels anywhere.
constexpr uint32_t native_copy_program = 0x59504F43u;  // "COPY"

// A constant of the table: its name, register set (0 bool, 1 int, 2 float,
// 3 sampler), first register and register count.
struct constant {
  std::string name;
  uint16_t register_set;
  uint16_t register_index;
  uint16_t register_count;
};

// A blob for the given version token with the constants and program id.
std::vector<uint32_t> make(uint32_t version, uint32_t program_id, const std::vector<constant>& constants = {});

// What a blob holds, or ok false when it is malformed (no version token,
// a comment running past the end, no end token within `max_words`).
struct parsed {
  bool ok;
  uint32_t version;
  uint32_t program_id;  // 0 when the blob has no "NATV" comment
  size_t words;         // to and including the end token
  std::vector<constant> constants;
};
parsed parse(const uint32_t* words, size_t max_words = 1u << 20);

}  // namespace d3d9_blob
