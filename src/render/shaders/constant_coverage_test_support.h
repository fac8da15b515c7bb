// The coverage check of a draw's float constants: every register that the
// bound vertex and pixel programs declare must be uploaded between the
// clearing of the device's call log and the draw, unless the carry-over
// list below names it. A register nobody uploads holds whatever the previous
// draw left, which is only right where the list says why.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9_control.h"
#include "render/shaders/programs/shader_programs.h"

// Registers of a program that a draw leaves as the previous draw set them.
struct carried_constants {
  const char* program;
  uint16_t first, count;
  // Only while a shadow-map scene is sent.
  bool shadow_pass_only;
  const char* why;
};

inline constexpr carried_constants constant_carry_over[] = {
    // The cut-out texture-coordinate transforms of the depth programs: no
    // shadow body sets them (the palette kinds' cut-out also samples
    // whatever stage 0 holds; opaque casters ignore the coordinate).
    {"shadow_skinned_vs", 196, 1, true, "UVScaleOffset"},
    {"shadow_rigid_vs", 4, 1, true, "UVScaleOffset"},
    {"shadow_rigid_zw_vs", 4, 1, true, "UVScaleOffset"},
    {"shadow_rigid_texmatrix_vs", 0, 4, true, "textureMatrix"},
    {"shadow_decalchar_vs", 200, 4, true, "texcoord0Matrix, ignored by the opaque program"},
    // qn_decal draws its depth through its main program with the opacity
    // program and no texture: only its position (compressed_to_screen,
    // c36-c39) is the shadow pass's; the rest is the colour path's.
    {"qn_decal_vs", 0, 36, true, "the colour path's constants"},
    {"qn_decal_vs", 40, 9, true, "the colour path's constants"},
    // The bush's two shadow texture matrices and its fog normal.
    {"qn_bush_vs", 28, 8, false, "lightWorldViewProj, lightWorldViewProj2"},
    {"qn_bush_vs", 38, 1, false, "fog_normal"},
    // The bush's shadow draw runs its ordinary vertex program and sets only
    // its position (screenMatrix, c20-c23); the sway, lighting and fog
    // registers are the ordinary pass's and do not reach the depth.
    {"qn_bush_vs", 0, 20, true, "the colour path's constants"},
    {"qn_bush_vs", 24, 4, true, "localMatrix, the colour path's"},
    {"qn_bush_vs", 36, 10, true, "the colour path's constants and the sway"},
};

// The name in the program set of a bound program, "?" when none matches.
inline std::string constant_coverage_program_name(uint32_t program_id) {
  for (const shader_program& p : shader_program_set())
    if (compute_string_hash(p.name) == program_id) return p.name;
  return "?";
}

inline bool constant_carried_over(const std::string& program, uint32_t reg, bool shadow_pass) {
  for (const carried_constants& c : constant_carry_over)
    if (program == c.program && reg >= c.first && reg < c.first + c.count && (shadow_pass || !c.shadow_pass_only))
      return true;
  return false;
}

// The declared float registers of the first draw since the log was cleared
// that no upload before it wrote and the carry-over list does not name, as
// "program cN (constant)". A bone palette (the constant "world") counts only
// its first `palette_registers` registers, those the section's bones index.
// A missing draw is reported as such.
inline std::vector<std::string> unwritten_constants(bool shadow_pass, uint32_t palette_registers = 0) {
  std::vector<std::string> out;
  const d3d9_frame_log& log = d3d9_control_current_frame();
  if (log.draws.empty()) return {"no draw"};
  std::vector<bool> written[2] = {std::vector<bool>(256), std::vector<bool>(256)};
  for (const d3d9_call& call : log.calls) {
    if (call.name.rfind("Draw", 0) == 0) break;
    const bool pixel = call.name == "SetPixelShaderConstantF";
    if (!pixel && call.name != "SetVertexShaderConstantF") continue;
    unsigned start = 0, count = 0;
    if (std::sscanf(call.args.c_str(), "%u, %u", &start, &count) != 2) continue;
    for (unsigned r = start; r < start + count && r < 256; ++r) written[pixel][r] = true;
  }
  const d3d9_draw_snapshot& draw = log.draws.front();
  for (const bool pixel : {false, true}) {
    const auto& info = pixel ? draw.pixel_shader : draw.vertex_shader;
    if (!info) continue;
    const std::string program = constant_coverage_program_name(pixel ? draw.pixel_shader_id : draw.vertex_shader_id);
    for (const d3d9_blob::constant& c : info->constants) {
      if (c.register_set != d3d9_blob::set_float) continue;
      const uint32_t count = c.name == "world" ? std::min<uint32_t>(c.register_count, palette_registers)
                                               : c.register_count;
      for (uint32_t r = c.register_index; r < c.register_index + count; ++r)
        if (r >= 256 || (!written[pixel][r] && !constant_carried_over(program, r, shadow_pass)))
          out.push_back(program + " c" + std::to_string(r) + " (" + c.name + ")");
    }
  }
  return out;
}
