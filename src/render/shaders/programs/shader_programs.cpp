#include "render/shaders/programs/shader_programs.h"

#include <cstring>

#include "d3d9/d3d9_shader_blob.h"

namespace {

// Once, before any of the set's words reach a device: the device reads a
// registered blob to its end token and no further than the set's end.
void register_once() {
  static const bool registered = [] {
    d3d9_blob::register_extent(shader_programs_data::words, shader_programs_data::word_count);
    return true;
  }();
  (void)registered;
}

}  // namespace

std::span<const shader_program> shader_program_set() {
  register_once();
  return {shader_programs_data::programs, shader_programs_data::program_count};
}

const shader_program* shader_program_find(const char* name) {
  if (name == nullptr) return nullptr;
  for (const shader_program& p : shader_program_set())
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

const uint32_t* shader_program_code(const shader_program& program) {
  register_once();
  return shader_programs_data::words + program.first_word;
}

std::span<const shader_register_row> shader_program_registers() {
  return {shader_programs_data::registers, shader_programs_data::register_count};
}
