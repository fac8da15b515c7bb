#pragma once
// The shadow-depth draws of the material kinds that cast shadows: while a
// shadow-map scene is sent (shadow_pass_active), a caster's node draws its
// section once into the cascade's depth with a position-only vertex program,
// a constant or alpha-tested pixel program, clockwise culling and a small
// depth bias. The colour target of a shadow scene is never read, so only the
// depth and the alpha test matter.

#include <cstdint>
#include <string_view>

struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
class qn_kind_node;

// What a translucent node does for its cut-out.
enum class qn_shadow_cut : uint8_t {
  never,       // always drawn as an opaque caster
  textured,    // the material's opacity texture on stage 0, alpha tested
  untextured,  // alpha tested, with whatever stage 0 already holds
};

// Where a kind's depth program takes its transforms.
enum class qn_shadow_constants : uint8_t {
  compressed,       // c0-c3 texture rows, c4-c7 decompression x local x view-projection
  skinned,          // bone palette from c0, c192-c195 local x view-projection
  rigid,            // c0-c3 local x view-projection, c5 decompression
  rigid_texmatrix,  // c4-c7 local x view-projection, c8 decompression
  decal,            // c36-c39 decompression x local x view-projection, the main program
  decalchar,        // bone palette, c192-c195 local x view-projection, c196-c199 1/512 scale
};

struct qn_shadow_body {
  const char* kind;
  // The material word of the shadow mode and of the opacity texture; the
  // decal kinds read their mode from the settings record (word -1 here).
  int8_t shadow_word;
  int8_t opacity_word;
  qn_shadow_cut cut;
  qn_shadow_constants constants;
  uint8_t vertex_program;  // the depth program's index among the kind's vertex programs
};

inline constexpr qn_shadow_body qn_shadow_bodies[] = {
    {"qn_phat", 9, 11, qn_shadow_cut::never, qn_shadow_constants::compressed, 1},
    {"qn_babyphat", 7, 9, qn_shadow_cut::never, qn_shadow_constants::compressed, 1},
    {"qn_phatquellan", 8, 10, qn_shadow_cut::textured, qn_shadow_constants::skinned, 1},
    {"qn_phatchar", 9, 11, qn_shadow_cut::textured, qn_shadow_constants::skinned, 1},
    {"qn_phatcharnormal", 8, 10, qn_shadow_cut::textured, qn_shadow_constants::skinned, 1},
    {"qn_phatpalettechar", 9, 11, qn_shadow_cut::untextured, qn_shadow_constants::skinned, 1},
    {"qn_phatpalettecharnormal", 9, 11, qn_shadow_cut::untextured, qn_shadow_constants::skinned, 1},
    {"qn_phat_palette", 9, 11, qn_shadow_cut::untextured, qn_shadow_constants::rigid, 1},
    {"qn_phat_palette_normal", 9, 11, qn_shadow_cut::untextured, qn_shadow_constants::rigid, 1},
    {"qn_phatnormal", 9, 11, qn_shadow_cut::textured, qn_shadow_constants::rigid, 1},
    {"qn_babyphatnormal", 7, 9, qn_shadow_cut::textured, qn_shadow_constants::rigid_texmatrix, 1},
    {"qn_decal", -1, -1, qn_shadow_cut::never, qn_shadow_constants::decal, 0},
    {"qn_decalchar", -1, -1, qn_shadow_cut::never, qn_shadow_constants::decalchar, 1},
};

// The index of a kind's body, or -1 for a kind that casts no shadow this
// way (an index rather than a pointer so callers may branch on it at compile
// time in every build).
constexpr int qn_shadow_body_index(std::string_view kind) {
  int index = 0;
  for (const qn_shadow_body& body : qn_shadow_bodies) {
    if (kind == body.kind) return index;
    ++index;
  }
  return -1;
}

// The opaque casters' pixel program (1.0 in every channel), made with the
// device and released with it.
extern IDirect3DPixelShader9* shadow_opaque_ps;
void shadow_opaque_ps_create();
void shadow_opaque_ps_release();

// Decompression of a rigid compressed mesh: positions are stored in units of
// 0.001 below a bounding radius of 32, else 0.01.
inline float shadow_position_scale(float radius) { return radius < 32.0f ? 0.001f : 0.01f; }

// One caster's depth draw. A shadow mode other than 1 or 2 returns before
// touching any state. `depth_vs` is the kind's depth program, `opacity_ps`
// the depth-shadow kind's alpha-tested one.
void render_shadow_depth(const qn_shadow_body& body, const qn_kind_node& node, IDirect3DVertexShader9* depth_vs,
                         IDirect3DPixelShader9* opacity_ps);
