// The layout of every program of the embedded program set: its name, its
// stage, the constants its table declares (type, register, count), its
// samplers with their stages, and the native family and parameters the
// device stand-in runs. The program-set writer emits the blobs, the register
// constants of each staging block and the register table from these rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/d3d9_shader_blob.h"

namespace shader_programs_layout {

struct program_layout {
  std::string name;   // also the native family, by its name hash
  bool pixel;
  // The staging block's name in the register constants; empty for programs
  // whose registers only the register table keeps.
  std::string block;
  std::vector<d3d9_blob::constant> constants;
  std::vector<uint32_t> parameters;
};

// The phat pixel-shader set's description: 17 material groups (1-17), the
// channels each samples, by 21 lighting variants (0-20); one program per
// pair, named by phat_program_name. The writer also emits these two tables
// and the per-pair register records from them, for the engine to read.
struct phat_group {
  uint8_t diffuse, opacity, specularity, specular_exponent, emissiveness, normal, environment;
};
struct phat_variant {
  uint8_t horizon, lights, gobo, shadow_maps;
};
extern const phat_group phat_groups[17];
extern const phat_variant phat_variants[21];
std::string phat_program_name(int group, int variant);

// Every program, in the order the set holds them.
const std::vector<program_layout>& program_layouts();

}  // namespace shader_programs_layout
