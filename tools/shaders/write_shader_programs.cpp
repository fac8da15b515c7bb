// Writes the embedded program set: write_shader_programs <output folder>.
//
// Under the folder, render/shaders/programs/ gets
//   shader_program_data.cpp: every program's blob in one word array (the
//     extent the set registers with the device), the programs by name, stage
//     and place, and the register table (program, constant, set, first
//     register, count) the tests read;
//   shader_program_registers.h: per staging block, a constant per
//     register the block's body uploads to.
// Both come from the layout rows of program_layouts.cpp.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_shader_blob.h"
#include "shaders/program_layouts.h"

namespace {

using shader_programs_layout::program_layout;

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "write_shader_programs: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

std::string data_source(const std::vector<program_layout>& layouts) {
  std::string words, programs, registers;
  size_t at = 0, register_rows = 0;
  for (const program_layout& p : layouts) {
    const std::vector<uint32_t> blob =
        d3d9_blob::make(p.pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version,
                        d3d9_blob::native_program{compute_string_hash(p.name.c_str()), p.parameters}, p.constants);
    words += format("    // %s\n   ", p.name.c_str());
    for (size_t i = 0; i < blob.size(); ++i) words += format(" 0x%08Xu,%s", blob[i], i % 8 == 7 ? "\n   " : "");
    words += "\n";
    programs += format("    {\"%s\", %s, %zu, %zu},\n", p.name.c_str(), p.pixel ? "true" : "false", at, blob.size());
    at += blob.size();
    for (const d3d9_blob::constant& c : p.constants) {
      registers += format("    {\"%s\", \"%s\", %u, %u, %u},\n", p.name.c_str(), c.name.c_str(), c.register_set,
                          c.register_index, c.register_count);
      ++register_rows;
    }
  }
  std::string out =
      "// Written by tools/shaders/write_shader_programs from its layout rows; not edited by hand.\n"
      "#include \"render/shaders/programs/shader_programs.h\"\n\n"
      "namespace shader_programs_data {\n\n";
  out += format("alignas(16) const uint32_t words[%zu] = {\n", at) + words + "};\n";
  out += format("const size_t word_count = %zu;\n\n", at);
  out += format("const shader_program programs[%zu] = {\n", layouts.size()) + programs + "};\n";
  out += format("const size_t program_count = %zu;\n\n", layouts.size());
  out += format("const shader_register_row registers[%zu] = {\n", register_rows) + registers + "};\n";
  out += format("const size_t register_count = %zu;\n\n", register_rows);
  out += "}  // namespace shader_programs_data\n";
  return out;
}

std::string registers_header(const std::vector<program_layout>& layouts) {
  std::string out =
      "// Written by tools/shaders/write_shader_programs from its layout rows; not edited by hand.\n"
      "// The registers of each staging block: float constants by their first\n"
      "// register (a float4x4 takes four, row r in first + r), samplers by stage.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace shader_registers {\n";
  for (const program_layout& p : layouts) {
    if (p.block.empty()) continue;
    out += format("\nnamespace %s {\n", p.block.c_str());
    for (const d3d9_blob::constant& c : p.constants)
      out += format("constexpr uint16_t %s = %u;%s\n", c.name.c_str(), c.register_index,
                    c.register_count > 1 ? format("  // %u registers", c.register_count).c_str() : "");
    out += format("}  // namespace %s\n", p.block.c_str());
  }
  out += "\n}  // namespace shader_registers\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_shader_programs <output folder>\n");
    return 2;
  }
  const std::vector<program_layout>& layouts = shader_programs_layout::program_layouts();
  const std::string folder = std::string(argv[1]) + "/render/shaders/programs/";
  if (!write_file(folder + "shader_program_data.cpp", data_source(layouts))) return 1;
  if (!write_file(folder + "shader_program_registers.h", registers_header(layouts))) return 1;
  return 0;
}
