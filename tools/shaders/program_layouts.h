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

// Every program, in the order the set holds them.
const std::vector<program_layout>& program_layouts();

}  // namespace shader_programs_layout
