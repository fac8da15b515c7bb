// Writes the embedded program set: write_shader_programs <output folder>.
//
// Under the folder, render/shaders/programs/ gets
//   shader_program_data.cpp: every program's blob in one word array (the
//     extent the set registers with the device), the programs by name, stage
//     and place, and the register table (program, constant, set, first
//     register, count) the tests read;
//   shader_program_registers.h: per staging block, a constant per
//     register the block's body uploads to.
// and render/shaders/phat/ gets
//   phat_variant_records.cpp: the phat set's group and variant tables and
//     one record per pair with the registers its program's table gives the
//     named constants (-1 for those it lacks).
// All come from the layout rows of program_layouts.cpp.
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_shader_blob.h"
#include "shaders/program_layouts.h"

namespace {

using shader_programs_layout::program_layout;

// Writes the text as one whole file, replacing what was there. Binary mode keeps each newline a
// single byte on every platform. The folder must already exist, since fopen creates only the file.
bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "write_shader_programs: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may only fail to reach the disk at this point.
  return std::fclose(f) == 0 && ok;
}

// The attribute lets GCC and Clang check the arguments against the pattern. It sits on a separate
// declaration because GCC does not accept it on a function definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  // One call yields at most 511 characters and cuts the rest, so callers format single rows here
  // and join the long accumulated texts with plain string addition.
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Builds the three tables side by side in one pass over the layouts, then puts them together,
// because each array's declared size is known only after the loop.
std::string data_source(const std::vector<program_layout>& layouts) {
  std::string words, programs, registers;
  size_t at = 0, register_rows = 0;
  for (const program_layout& p : layouts) {
    // The native family is the hash of the same name the program row prints, so renaming a layout
    // changes both the row and the family its blob carries.
    const std::vector<uint32_t> blob =
        d3d9_blob::make(p.pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version,
                        d3d9_blob::native_program{compute_string_hash(p.name.c_str()), p.parameters}, p.constants);
    words += format("    // %s\n   ", p.name.c_str());
    // Breaks the line after every eighth word: a blob of 10 words gives a row of eight and a row
    // of two.
    for (size_t i = 0; i < blob.size(); ++i) words += format(" 0x%08Xu,%s", blob[i], i % 8 == 7 ? "\n   " : "");
    words += "\n";
    // The row must be written before the offset advances, as it records where this blob starts.
    // With blobs of 40 and 52 words the rows hold 0, 40 and 40, 52, and the array ends at 92
    // words.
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

// Emits one namespace per layout that names a block, with float and sampler constants alike, as
// the register set is not looked at here.
std::string registers_header(const std::vector<program_layout>& layouts) {
  std::string out =
      "// Written by tools/shaders/write_shader_programs from its layout rows; not edited by hand.\n"
      "// The registers of each staging block: float constants by their first\n"
      "// register (a float4x4 takes four, row r in first + r), samplers by stage.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace shader_registers {\n";
  for (const program_layout& p : layouts) {
    if (p.block.empty()) continue;
    out += format("\nnamespace %s {\n", p.block.c_str());
    // The temporary string behind the count remark lives until the end of this whole statement, so
    // its c_str() pointer stays valid while the outer call reads it.
    for (const d3d9_blob::constant& c : p.constants)
      out += format("constexpr uint16_t %s = %u;%s\n", c.name.c_str(), c.register_index,
                    c.register_count > 1 ? format("  // %u registers", c.register_count).c_str() : "");
    out += format("}  // namespace %s\n", p.block.c_str());
  }
  out += "\n}  // namespace shader_registers\n";
  return out;
}

// The phat records' constants, in record order.
const char* const phat_record_constants[] = {
    "ambient_direction", "light_position", "light_direction", "light_color", "light_falloff", "rim_lighting",
    "normal_mad", "local_to_world_x", "local_to_world_y", "local_to_world_z", "diffuse_matrix", "eye",
    "effects_mul", "effects_add", "opacity_mad", "fresnel", "forcecolor", "fog_color", "depthfog_color",
    "depthfog_control", "exposure", "horizon_sun_color", "horizon_sun_angles", "horizon_sun_direction",
    "horizon_sky_color", "horizon_sky_direction", "horizon_bounce_direction", "horizon_bounce_angles",
    "horizon_bounce_ratio", "horizon_night_color", "shadow_distance", "diffuseIrradiance"};

// Returns a pointer into the given vector, valid only while that vector is unchanged, or null when
// no name matches.
const program_layout* find_layout(const std::vector<program_layout>& layouts, const std::string& name) {
  for (const program_layout& p : layouts)
    if (p.name == name) return &p;
  return nullptr;
}

// Empty when a pair's program is missing from the layouts.
std::string phat_records_source(const std::vector<program_layout>& layouts) {
  using shader_programs_layout::phat_groups;
  using shader_programs_layout::phat_variants;
  std::string out =
      "// Written by tools/shaders/write_shader_programs from its layout rows; not edited by hand.\n"
      "#include \"render/shaders/phat/phat_shader_table.h\"\n\n"
      "const phat_group_caps_row phat_group_caps[phat_group_count] = {\n";
  for (const auto& g : phat_groups)
    out += format("    {%u, %u, %u, %u, %u, %u, %u},\n", g.diffuse, g.opacity, g.specularity, g.specular_exponent,
                  g.emissiveness, g.normal, g.environment);
  out += "};\n\nconst phat_variant_key phat_variant_keys[phat_lighting_variants] = {\n";
  for (const auto& v : phat_variants) out += format("    {%u, %u, %u, %u},\n", v.horizon, v.lights, v.gobo, v.shadow_maps);
  out += "};\n\nconst char* const phat_constant_names[phat_constant_count] = {\n";
  // The names come from the same array that drives the register columns below, so column i of
  // every record belongs to name i.
  for (const char* name : phat_record_constants) out += format("    \"%s\",\n", name);
  out += "};\n\nconst phat_variant_record phat_variant_records[phat_pair_count] = {\n";
  // Runs in step with the loops as (group - 1) * 21 + variant: group 1, variant 0 is 0; group 2,
  // variant 3 is 24; group 17, variant 20 is 356. Changing the loop order changes which shader
  // each record points to.
  int index = 0;
  for (int group = 1; group <= 17; ++group)
    for (int variant = 0; variant < 21; ++variant, ++index) {
      const std::string name = shader_programs_layout::phat_program_name(group, variant);
      const program_layout* p = find_layout(layouts, name);
      if (p == nullptr) {
        std::fprintf(stderr, "write_shader_programs: no program %s\n", name.c_str());
        // Real output always starts with the header text, so an empty string can only mean
        // failure; main tests for it before writing.
        return {};
      }
      out += format("    // %s\n    {&phat_pixel_shaders[%d], %u, {", name.c_str(), index, phat_variants[variant].lights);
      for (size_t i = 0; i < std::size(phat_record_constants); ++i) {
        // Stays -1 unless a float constant has this name; a sampler of the same name does not
        // count. If a name occurred twice, the last one would win.
        int reg = -1;
        for (const d3d9_blob::constant& c : p->constants)
          if (c.register_set == d3d9_blob::set_float && c.name == phat_record_constants[i]) reg = c.register_index;
        out += format("%s%d", i == 0 ? "" : ", ", reg);
      }
      out += "}},\n";
    }
  out += "};\n";
  return out;
}

}  // namespace

// Returns 2 for wrong usage and 1 when a step fails. The files are written in turn, so a later
// failure leaves the earlier ones already replaced.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_shader_programs <output folder>\n");
    return 2;
  }
  const std::vector<program_layout>& layouts = shader_programs_layout::program_layouts();
  const std::string folder = std::string(argv[1]) + "/render/shaders/programs/";
  if (!write_file(folder + "shader_program_data.cpp", data_source(layouts))) return 1;
  if (!write_file(folder + "shader_program_registers.h", registers_header(layouts))) return 1;
  const std::string records = phat_records_source(layouts);
  if (records.empty()) return 1;
  if (!write_file(std::string(argv[1]) + "/render/shaders/phat/phat_variant_records.cpp", records)) return 1;
  return 0;
}
