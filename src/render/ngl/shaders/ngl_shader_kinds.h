#pragma once
// Every shader class the renderer starts with, and the one start-up list
// that links them: the screen-quad and simple shaders (PCUV, PUV, QNSimple,
// QNTranslucent), the 22 material kinds of the qn3Shader template, the
// effect shader, the empty shader, the morph geometry shader and the start-up
// functions beside them.

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "render/ngl/shaders/ngl_fx_shader.h"  // the effect shader, linked here with the others
#include "render/ngl/shaders/ngl_geometryshader.h"  // the morph geometry shader, likewise
#include "render/ngl/shaders/ngl_shader.h"

struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct nglVertexFormat;

// The four shaders that are not material kinds. Their nodes are placed by
// their own sort records through nglListAddNode.
class PCUVShader final : public nglShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
};
class PUVShader final : public nglShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
};
class QNSimpleShader final : public nglShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
};
class QNTranslucentShader final : public nglShader {
 public:
  void init() override;
  const named_hash* get_name() override;
  void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;
};

// How a material kind decides that a node blends.
enum class qn_translucency : uint8_t {
  alpha_or_blend,  // the instance's alpha below 1, or the kind's blend word is 1
  decal,           // the alpha not exactly 1, or the decal settings say so
  decal_settings,  // word 2 of the decal's shadow settings record
  road,            // word 9 is 1
  none,
};
// The kind's opaque sort key.
enum class qn_opaque_key : uint8_t { standard, phat, road, sky, citylod, buildinglod, roadlod };
// Which sections the kind culls against the scene's frustum before it makes
// a node: none, the small ones (radius below 30, cull-exempt word 0), or
// every one.
enum class qn_cull : uint8_t { never, small, always };
// The per-node material animation state the kind builds, if any.
enum class qn_context : uint8_t { none, phat, babyphat, retrofit };
// The two draws a kind's node reaches from its render entry.
enum class qn_node_draw : uint8_t { material_body, shadow_depth };

struct qn_kind_traits {
  const char* name;
  qn_translucency translucency;
  uint8_t blend_word;  // the material word of alpha_or_blend
  qn_opaque_key key;
  bool late_lists;  // list mode 5 (and 6) reach the late lists
  qn_cull cull;
  qn_context context;
  // What the node draws after setting the fill mode: its material body in
  // the other scenes, its shadow-depth draw while a shadow scene is sent.
  // A kind without one sets only the fill mode there.
  bool material_body = true;
  bool shadow_depth = true;
};

struct material_animation_context;

// The fields every material kind's node has after the shader node's.
class qn_kind_node : public nglShaderNode {
 public:
  union {
    const void* palette_entry = nullptr;  // qn_retrofit: its 48-byte entry of the material's palette
    uint8_t translucent;                  // the other kinds: 1 when the node blends
  };
  material_animation_context* context = nullptr;  // the kinds that keep one
};
static_assert(sizeof(qn_kind_node) == 32, "a material kind's node is 32 bytes");

// The kinds' two draws, reached from their nodes' render entry; each call
// leaves its record in qn_kind_last_draw. The shadow-depth draw runs the
// caster's body (null for a kind with a body of its own elsewhere) with the
// kind's depth program.
// The far-city kinds (qn_roadlod, qn_buildinglod, qn_citylod), the sky
// (qnsky) and the bush (qn_bush, both draws) run their bodies of
// render/scene_nodes; the phat family (qn_phat, qn_phatnormal, qn_babyphat,
// qn_babyphatnormal) runs render/shaders/kinds/phat_draw.h, the character
// kinds (qn_phatquellan, qn_phatchar, qn_phatcharnormal) character_draw.h,
// the four palette kinds palette_draw.h, qn_decal and qn_decalchar
// decal_draw.h, qn_road road_draw.h, qn_retrofit retrofit_draw.h.
void qn_kind_material_body(const qn_kind_traits& kind, qn_kind_node& node);
struct qn_shadow_body;
void qn_kind_shadow_depth_draw(const qn_kind_traits& kind, qn_kind_node& node, const qn_shadow_body* body,
                               IDirect3DVertexShader9* depth_vs);
// The depth-shadow kind's alpha-tested program, null before its init.
IDirect3DPixelShader9* qn_depth_shadow_opacity_ps();
struct qn_kind_draw_record {
  const char* kind = nullptr;  // the kind's name
  qn_node_draw draw = qn_node_draw::material_body;
  const qn_kind_node* node = nullptr;
  uint32_t calls = 0;  // every call of either draw since the process began
};
extern qn_kind_draw_record qn_kind_last_draw;

// Sections this small (radius below it) are culled by the kinds that cull.
inline constexpr float qn_small_section_radius = 30.0f;

// Where the shaders' byte code comes from: render_game_services'
// program_code, by program name (null: no such program), whose default is
// this, the embedded program set. The tests hand in damaged blobs there.
const uint32_t* ngl_embedded_program_code(const char* program);
// One pixel program of the set into a handle, kept when already made. A
// blob the device refuses leaves the handle null and is reported; the
// start-up's release (ngl_release_start_up_device_objects) covers it.
void ngl_create_pixel_program(IDirect3DPixelShader9** handle, const char* program);

// One material kind: its shader (one static instance) and its node.
template <const qn_kind_traits& Kind>
struct qn3Shader {
  class Shader final : public nglShader {
   public:
    void init() override;
    const named_hash* get_name() override;
    void create_node(nglMeshInstance* instance, nglMeshSection* section, nglMaterial* material) override;

    // The kind's device shaders, one per program of its kind-table row in
    // the row's order (empty until init has run with a device).
    static std::vector<IDirect3DVertexShader9*> vertex_shaders;
    static std::vector<IDirect3DPixelShader9*> pixel_shaders;
  };

  class Node final : public qn_kind_node {
   public:
    void render() override;
  };
};

// The bright-filter kind's screen programs (its vertex shader and four
// pixel shaders), made by its init: the pause-menu blur and the zoom-map
// effect draw with them.
struct qn_bright_filter_programs {
  IDirect3DVertexShader9* screen_vs;
  IDirect3DPixelShader9* copy_ps;
  IDirect3DPixelShader9* horizontal_blur_ps;
  IDirect3DPixelShader9* vertical_blur_ps;
  IDirect3DPixelShader9* tint_ps;
};
extern qn_bright_filter_programs qn_bright_filter_shaders;

extern PCUVShader ngl_pcuv_shader;
extern PUVShader ngl_puv_shader;
extern QNSimpleShader ngl_qn_simple_shader;
extern QNTranslucentShader ngl_qn_translucent_shader;

// The distant crowd's programs (local_to_screen at c0-c3, diffuse_sampler
// at s0) and its 24-byte vertex (FLOAT3 position, colour, FLOAT2 texture
// coordinate), made by their start-up entry; null before it.
struct ngl_distant_crowd_programs {
  IDirect3DVertexShader9* vertex;
  IDirect3DPixelShader9* pixel;
};
ngl_distant_crowd_programs ngl_distant_crowd_shaders();
extern nglVertexFormat distant_crowd_vertex_format;

// The vertex format PCUV users build their sections with (SHORT4 position,
// colour, SHORT2 texture coordinate; 16 bytes), made by PCUVShader's init.
extern nglVertexFormat pcuv_vertex_format;

// The shader modules' statics, set up once by ngl_shader_modules_init: the
// scene-parameter slot the material kinds read, four instance-data slots,
// and the city level-of-detail render's two tables of rotation frames
// (+90°, 0°, −90°, 180° about the vertical axis, −90° about x).
extern uint32_t ngl_material_kind_scene_param;
constexpr uint32_t ngl_instance_slot_none = 64;  // past the presence mask: never present
struct ngl_shader_instance_slots {
  uint32_t effect_override;
  uint32_t technique_override;  // a name hash
  uint32_t texture_animation;
  uint32_t draw_ranges;  // pairs {start, count} ended by a negative start
  // The tint (a pointer to four floats) and the emissive multiplier (a
  // float's bits) the simple shaders read. Their owner installs its
  // parameter numbers here; ngl_instance_slot_none (the default) reads as
  // absent.
  uint32_t colour = ngl_instance_slot_none;
  uint32_t emissive = ngl_instance_slot_none;
};
extern ngl_shader_instance_slots ngl_shader_instance_slot;
constexpr int ngl_rotation_frame_count = 5;
extern matrix4x4 ngl_lod_rotation_frames[2][ngl_rotation_frame_count];

// Links the 35 start-up entries in their construction order (the walk runs
// them in reverse) and sets up the statics above; later calls do nothing.
void ngl_shader_modules_init();
// The entries in their construction order, for the start-up's checks.
int ngl_start_up_entry_count();
tlInitList* ngl_start_up_entry(int index);
// The device shaders a kind-table row's shader made, in the row's order
// (empty for an unknown name; empty or null before init ran with a device).
struct ngl_kind_shaders {
  std::span<IDirect3DVertexShader9* const> vertex;
  std::span<IDirect3DPixelShader9* const> pixel;
};
ngl_kind_shaders ngl_kind_shader_handles(const char* kind);
// Releases every device object the start-up walk made (shaders, the PCUV
// declaration) and clears their handles.
void ngl_release_start_up_device_objects();
