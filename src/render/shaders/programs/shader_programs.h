// The embedded program set: the byte code of the engine's own shaders,
// written at build time by tools/shaders from one layout row per program and
// compiled in. Code that creates a shader takes its words from here; the
// first look-up registers the set's words with the device as the extent its
// blobs may be read in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct shader_program {
  const char* name;
  bool pixel;
  uint32_t first_word;  // in the set's word array
  uint32_t word_count;  // to and including the end token
};

// A constant of a program's table as the set declares it: register set
// (2 float, 3 sampler), first register and register count.
struct shader_register_row {
  const char* program;
  const char* constant;
  uint16_t register_set;
  uint16_t first;
  uint16_t count;
};

// The written data (shader_program_data.cpp, generated).
namespace shader_programs_data {
extern const uint32_t words[];
extern const size_t word_count;
extern const shader_program programs[];
extern const size_t program_count;
extern const shader_register_row registers[];
extern const size_t register_count;
}  // namespace shader_programs_data

// Every program of the set, and the one of that name (exact case) or null.
std::span<const shader_program> shader_program_set();
const shader_program* shader_program_find(const char* name);
// The program's words, inside the registered extent.
const uint32_t* shader_program_code(const shader_program& program);
// Every constant of every program's table, program by program.
std::span<const shader_register_row> shader_program_registers();
