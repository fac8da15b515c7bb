// Shader byte code as this engine makes it: the shader-model-3 token frame
// (version token 0xFFFE0300 for vertex, 0xFFFF0300 for pixel shaders, end
// token 0x0000FFFF), a constant-table comment ("CTAB") naming the
// constants, and a comment tagged "NATV" holding the native program family
// that a software device may run and that family's parameter words.
//
// A device reads a blob to its end token. It knows how far it may read only
// for blobs inside an extent a program set registered (register_extent);
// from any other pointer it reads at most 64 KiB and refuses a blob that has
// no end token within them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d9_blob {

constexpr uint32_t vertex_version = 0xFFFE0300u;
constexpr uint32_t pixel_version = 0xFFFF0300u;
constexpr uint32_t end_token = 0x0000FFFFu;
// What a device reads from a pointer outside every registered extent.
constexpr size_t foreign_read_limit_words = 64 * 1024 / 4;

// The one native program the stand-in device runs: a draw with a pixel shader
// of this id fills the viewport of target 0 with the top level of the 2-D
// texture on stage 0, sampled nearest (the renderer's full-screen copies).
// A8R8G8B8 and X8R8G8B8 only; other draws put no pixels anywhere.
constexpr uint32_t native_copy_program = 0x59504F43u;  // "COPY"

// Register sets.
constexpr uint16_t set_bool = 0, set_int = 1, set_float = 2, set_sampler = 3;

// What a constant is, as its shader declares it.
enum class value_class : uint8_t { unknown, scalar, vector, matrix_rows, matrix_columns, object };
enum class value_type : uint8_t { unknown, boolean, integer, floating, sampler_2d, sampler_cube };

// A constant of the table: its name, register set, first register and
// register count; then its class and type, rows and columns of one element,
// and the element count (0 or 1: not an array).
struct constant {
  std::string name;
  uint16_t register_set;
  uint16_t register_index;
  uint16_t register_count;
  value_class klass = value_class::unknown;
  value_type type = value_type::unknown;
  uint8_t rows = 0;
  uint8_t columns = 0;
  uint16_t elements = 0;

  bool operator==(const constant&) const = default;
};

// The constants as shaders declare them. A float4x4 is row-major: row r of
// element e in register first + 4 e + r.
constant float4(const std::string& name, uint16_t first, uint16_t elements = 1);
constant float4x4(const std::string& name, uint16_t first, uint16_t elements = 1);
constant float1(const std::string& name, uint16_t first);
constant sampler2d(const std::string& name, uint16_t stage);
constant sampler_cube(const std::string& name, uint16_t stage);

// The native comment: the program family and its parameter words.
struct native_program {
  uint32_t family;
  std::vector<uint32_t> parameters;
};

// A blob for the given version token with the constants and program id.
std::vector<uint32_t> make(uint32_t version, uint32_t program_id, const std::vector<constant>& constants = {});
std::vector<uint32_t> make(uint32_t version, const native_program& native, const std::vector<constant>& constants);

// A well-made blob damaged as the tests of its readers need it.
enum class damage {
  no_end_token,     // the end token dropped
  bad_version,      // a version token of shader model 4
  truncated_table,  // the table comment cut short inside its last entry
};
std::vector<uint32_t> damaged(std::vector<uint32_t> blob, damage how);

// What a blob holds, or ok false when it is malformed (no version token,
// a comment running past the end, no end token within `max_words`).
struct parsed {
  bool ok;
  uint32_t version;
  uint32_t program_id;  // the native family; 0 when the blob has no "NATV" comment
  size_t words;         // to and including the end token
  std::vector<constant> constants;
  std::vector<uint32_t> native_parameters;
};
parsed parse(const uint32_t* words, size_t max_words = 1u << 20);

// The extents a device may read blobs from to their ends: a program set
// registers the words its blobs lie in once, before any is made into a
// shader. An extent stays registered for the process.
void register_extent(const uint32_t* words, size_t count);
// How many words a device may read from `words`: to the end of the
// registered extent holding it, else foreign_read_limit_words.
size_t readable_words(const uint32_t* words);

}  // namespace d3d9_blob
