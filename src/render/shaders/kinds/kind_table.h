#pragma once
// The programs each shader kind makes at start-up: one row per shader of the
// frame spine, the 22 material kinds from qn_phat to qn_bush and then PUV,
// QNSimple, QNTranslucent and PCUV. A kind's init creates the row's vertex
// programs and then its pixel programs, in the row's order, one handle
// each; the registers and constants of every program are those its blob
// declares (the program set's register table).

#include <span>
#include <string>
#include <vector>

struct shader_kind_row {
  const char* kind;  // the shader's registry name
  std::span<const char* const> vertex_programs;
  std::span<const char* const> pixel_programs;
  // qn_phat: after its own pixel programs, the variants of every set.
  bool phat_variants = false;
};

// The phat pixel-shader variants: 17 sets of 21, set s (1-17) and variant v
// (0-20) at index (s − 1) × 21 + v.
inline constexpr int phat_variant_sets = 17;
inline constexpr int phat_variants_per_set = 21;
inline constexpr int phat_variant_count = phat_variant_sets * phat_variants_per_set;
std::string phat_variant_program(int set, int variant);

// Every row, in the order of the shader ids from qn_phat (22) down to PCUV
// (26) after it: the material kinds, then the four simple shaders.
std::span<const shader_kind_row> shader_kind_table();
// The row of that kind name (exact case), or null.
const shader_kind_row* shader_kind_find(const char* kind);
// The row's programs of one stage in creation order; qn_phat's pixel list
// ends with its 357 variants.
std::vector<std::string> shader_kind_programs(const shader_kind_row& row, bool pixel);
