#pragma once
// Effects ("FX", version 1): loaded in place from pack data, they describe
// how a family of materials is drawn: techniques of passes, each pass a
// vertex and a pixel shader with its render states and the bindings of
// effect parameters to registers and sampler stages; and named, typed
// parameters whose values live in the effect's value storage. Effect
// materials name an effect and a technique and carry parameter values that
// are copied over the effect's before its nodes draw.
//
// Every record below is a 32-bit layout that pack data is fixed up into;
// words the renderer fills at run time are marked.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/strings/named_hash.h"

struct nglTexture;
struct nglScene;
struct nglMeshInstance;
struct nglMeshSection;
class nglShader;
class nglRenderNode;
struct nglFXLightVariants;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

// A binding of one parameter to shader registers or a sampler stage.
struct nglFXBinding {
  int32_t parameter;      // 0: index into the effect's parameters
  uint32_t reg;           // 4: first register, or the sampler stage
  uint32_t register_kind; // 8: 3 = texture sampler
  uint32_t source;        // 12: value source (run time, below)
  uint32_t offset;        // 16: bytes from the source's base (run time)
  uint32_t register_count;// 20
};
static_assert(sizeof(nglFXBinding) == 24);

// Value sources the load classifies bindings by; the pass start provides
// each base.
enum : uint32_t {
  ngl_fx_source_values = 1,     // the effect's value storage
  ngl_fx_source_scene = 2,      // the current scene's data (type 22, from byte 800)
  ngl_fx_source_table = 3,      // a renderer table (type 16)
  ngl_fx_source_table2 = 6,     // a second renderer table
  ngl_fx_source_textures = 7,   // the texture table (and every sampler binding)
};

constexpr uint32_t ngl_fx_register_sampler = 3;

// One shader of a pass: byte code, the device shader made at load, its
// bindings.
struct nglFXShaderSlot {
  const uint32_t* code;   // null: the slot is empty
  void* device_shader;    // run time: IDirect3DVertexShader9 or IDirect3DPixelShader9
  uint32_t binding_count;
  nglFXBinding* bindings;
};
static_assert(sizeof(nglFXShaderSlot) == 16);

enum : int {
  ngl_fx_slot_vertex = 0,
  ngl_fx_slot_vertex2 = 1,
  ngl_fx_slot_pixel = 2,
  ngl_fx_slot_pixel2 = 3,
};

struct nglFXProgramBlock {
  nglFXShaderSlot slots[4];  // vertex, second vertex, pixel, second pixel
  uint32_t alpha_test_mark;  // 64: run time, set when the pass tests alpha
  uint32_t spare;            // 68
};
static_assert(sizeof(nglFXProgramBlock) == 72);

// A pass: its render states, then the program block.
struct nglFXPass {
  uint32_t words0[2];            // 0
  uint32_t alpha_blend_enable;   // 8
  uint32_t blend[4];             // 12: the blend setter's enable, source, destination, operation
  uint32_t alpha_test_enable;    // 28
  uint32_t alpha_function;       // 32
  uint32_t alpha_reference;      // 36
  uint32_t words40[3];           // 40
  uint32_t cull;                 // 52: 3 -> cull mode 2, 2 -> 3, else 1 (none)
  uint32_t fill_mode;            // 56
  uint32_t shade_mode;           // 60
  uint32_t word64;               // 64
  uint32_t depth_test_enable;    // 68
  uint32_t depth_function;       // 72
  uint32_t depth_write;          // 76
  uint32_t stencil_enable;       // 80
  uint32_t stencil_pass;         // 84
  uint32_t stencil_fail;         // 88
  uint32_t stencil_depth_fail;   // 92
  uint32_t stencil_function;     // 96
  uint32_t stencil_mask;         // 100
  uint32_t stencil_reference;    // 104
  uint32_t stencil_write_mask;   // 108
  uint32_t point_sprite_enable;  // 112
  float point_size;              // 116
  float point_size_min;          // 120
  float point_size_max;          // 124
  uint32_t words128[5];          // 128
  nglFXProgramBlock program;     // 148
  nglFXProgramBlock* in_use;     // 220: run time, normally &program
  uint32_t words224[3];          // 224
};
static_assert(sizeof(nglFXPass) == 236);
static_assert(__builtin_offsetof(nglFXPass, cull) == 52);
static_assert(__builtin_offsetof(nglFXPass, point_sprite_enable) == 112);
static_assert(__builtin_offsetof(nglFXPass, program) == 148);
static_assert(__builtin_offsetof(nglFXPass, in_use) == 220);

enum : uint32_t {
  ngl_fx_technique_translucent = 0x1,
  ngl_fx_technique_refract = 0x20,  // the effect has a parameter of type 104
};

struct nglFXTechnique {
  uint32_t technique_flags;  // 0: computed at load
  uint32_t word4;  // not read; what it holds is not known
  uint32_t name_hash;        // 8
  uint32_t pass_count;       // 12
  nglFXPass* passes;         // 16
  uint32_t words20[2];  // not read; what they hold is not known
};
static_assert(sizeof(nglFXTechnique) == 28);

struct nglFXParam {
  const char* name_text;     // 0
  uint32_t name_hash;        // 4
  uint32_t word8;  // not read; what it holds is not known
  uint32_t semantic_hash;    // 12
  nglFXParam* anim_link;     // 16: run time, the animated-texture list
  nglFXParam* level_link;    // 20: run time, the scene- or node-level list
  uint32_t parameter_type;   // 24
  void* value;               // 28: into the effect's value storage
  uint32_t value_size;       // 32: bytes
  uint32_t words36[2];  // not read; what they hold is not known
};
static_assert(sizeof(nglFXParam) == 44);
static_assert(__builtin_offsetof(nglFXParam, parameter_type) == 24);

enum : uint32_t {
  ngl_fx_halves = 0x10,           // technique 0 and technique count / 2 share a name
  ngl_fx_param_subset = 0x40,     // has "ParamSubset"
  ngl_fx_compressed = 0x80,       // also "DECOMP_POS_SCALE"
  ngl_fx_skinned = 0x100,         // also "BoneArrayWorld"
};

struct nglFXEffect {
  uint32_t effect_flags;         // 0
  named_hash name;               // 4: text, 8: hash (the registry key)
  uint32_t technique_count;      // 12
  nglFXTechnique* techniques;    // 16
  uint32_t parameter_count;      // 20
  nglFXParam* parameters;        // 24
  uint32_t word28;  // not read; what it holds is not known
  void* values;                  // 32
  void* last_material;           // 36: run time
  nglScene* last_scene;          // 40: run time
  uint32_t run_word;             // 44: run time
  int32_t last_frame;            // 48: run time
  nglFXParam* scene_params;      // 52: run time
  nglFXParam* node_params;       // 56: run time
  uint32_t word60;  // not read; what it holds is not known
  nglFXParam* anim_params;       // 64: run time
  nglFXLightVariants* variants;  // 68: run time
};
static_assert(sizeof(nglFXEffect) == 72);
static_assert(__builtin_offsetof(nglFXEffect, values) == 32);
static_assert(__builtin_offsetof(nglFXEffect, variants) == 68);

// The FX form of a material: the material head (name, shader), then the
// effect, the technique and the material's own parameter values, whose
// link word points at the effect's parameter of the same name.
struct nglFXMaterial {
  named_hash name;               // 0
  nglShader* shader;             // 8
  uint32_t word12;  // not read; what it holds is not known
  uint32_t effect_hash;          // 16: run time, copied from the effect
  uint32_t word20;  // not read; what it holds is not known
  nglFXEffect* effect;           // 24: resolved from the pack
  named_hash technique;          // 28: text, 32: hash
  nglFXEffect* linked;           // 36: run time
  uint32_t technique_index;      // 40: run time
  uint32_t parameter_count;      // 44
  nglFXParam* parameters;        // 48: level_link is the link to the effect's parameter
  nglFXParam* anim_params;       // 52: run time
  void* owned;                   // 56: run time, freed by material_release
};
static_assert(sizeof(nglFXMaterial) == 60);
static_assert(__builtin_offsetof(nglFXMaterial, effect) == 24);
static_assert(__builtin_offsetof(nglFXMaterial, technique_index) == 40);

// Per technique, the Shader List's bucket of nodes.
struct nglFXBucket {
  nglRenderNode* first;
  uint32_t count;
};

// Made for every effect at load: its point-light variants, the Shader
// List's buckets and queue link, its draw priority.
struct nglFXLightVariants {
  nglFXEffect* effect;
  nglFXEffect* variants[3];    // for 0, 2 and 4 point lights; null when none
  nglFXBucket* buckets;        // technique_count entries
  nglFXLightVariants* next;    // the Shader List's queue
  int32_t draw_priority;
  uint32_t queued;             // non-zero: in this frame's queue
};
static_assert(sizeof(nglFXLightVariants) == 32);

// Lookups.
nglFXParam* nglFXFindParam(nglFXEffect* effect, const named_hash& name);
nglFXTechnique* nglFXFindTechnique(nglFXEffect* effect, const named_hash& name);

// Values, stored into the parameter's value.
void nglFXSetFloatParam(nglFXParam* param, float value);
void nglFXSetIntParam(nglFXParam* param, uint32_t value);
void nglFXSetVectorParam(nglFXParam* param, float x, float y, float z, float w);
void nglFXSetMatrixParam(nglFXParam* param, const matrix4x4& value);
// The default texture when null.
void nglFXSetTextureParam(nglFXParam* param, nglTexture* texture);

// Every pass drawn is bracketed by these.
void nglFXBeginPass(nglFXEffect* effect, nglFXPass* pass);
void nglFXEndPass(nglFXEffect* effect, nglFXPass* pass);

// ---- parameter values -------------------------------------------------------

// The value of a texture parameter (and of the sampler bindings that read
// it): the texture, then the sampler states the pass binds it with. A
// parameter of type 14 holds, in place of the texture, the index of the
// parameter whose texture it shows (-1: none, the default texture).
struct nglFXTextureValue {
  nglTexture* texture;     // 0
  uint8_t address_u;       // 4: Direct3D texture address modes
  uint8_t address_v;       // 5
  uint8_t address_w;       // 6
  uint8_t spare7;
  uint8_t min_filter;      // 8: Direct3D texture filters
  uint8_t mag_filter;      // 9
  uint8_t mip_filter;      // 10
  uint8_t spare11;
  uint32_t max_anisotropy; // 12
};
static_assert(sizeof(nglFXTextureValue) == 16);

enum : uint32_t {
  ngl_fx_type_int = 1,
  ngl_fx_type_texture_reference = 14,
  ngl_fx_type_matrix = 15,       // typed at load by its value's matrix kind
  ngl_fx_type_bone_array = 16,
  ngl_fx_type_scene_data = 22,
  ngl_fx_type_refract = 104,
};

// The room a parameter's value has: its size rounded up to 16 bytes (a
// whole number of shader registers).
constexpr uint32_t ngl_fx_value_room(uint32_t value_size) { return (value_size + 15u) & ~15u; }

// The renderer tables bindings of sources 3 and 6 read: the effect bone
// palette (4 x 3 matrices, one register a row) and a second table. Each is
// as large as the vertex-shader register file.
constexpr uint32_t ngl_fx_table_registers = 256;
// The palette is ngl_fx_bone_array and its matrix count ngl_fx_bone_count,
// filled by nglFXComputeBonePalette (ngl_mesh.h).
extern float ngl_fx_second_table[ngl_fx_table_registers * 4];
// Bindings of type 22 read the scene from this byte on.
constexpr uint32_t ngl_fx_scene_data_offset = 800;

// Writes the scene-level parameters from the scene's camera, target,
// clock and matrices.
void nglFXRefreshSceneParams(nglFXEffect* effect, nglScene* scene);
// The start of the effect's use for a node: the first use in a frame
// forgets the last scene and material; a scene other than the last one
// refreshes the scene-level parameters.
void ngl_fx_prepare_effect(nglFXEffect* effect, nglScene* scene);

// The blend states of an effect pass: blending on with the factors and the
// operation when enabled, else off.
void ngl_fx_set_blend_state(uint32_t enable, uint32_t source, uint32_t dest, uint32_t op);

// ---- effect materials -------------------------------------------------------

// Binding: no owned block; the effect's name hash and the technique chosen
// (by name; else the number its text spells; else 0); parameters linked.
void ngl_fx_material_init(nglFXMaterial* material);
// Links every material parameter to the effect's parameter of its name (or
// to the empty parameter) and chooses the technique again.
void ngl_fx_material_link(nglFXMaterial* material, nglFXEffect* effect);
// Copies each material value over its linked parameter's, rounded up to 16
// bytes and never past the room of either.
void ngl_fx_material_apply(nglFXMaterial* material);
// Frees the owned block and the links into it.
void ngl_fx_material_release(nglFXMaterial* material);
// The parameter unmatched material parameters link to: room for the
// largest value a material copies.
constexpr uint32_t ngl_fx_empty_param_room = 256;
nglFXParam* ngl_fx_empty_param();

// ---- the effect resource ------------------------------------------------------

// Registry key: the effect's name hash, its third word.
struct ngl_fx_effect_key {
  static uint32_t of(const void* object) { return static_cast<const uint32_t*>(object)[2]; }
};
// The registered effect of that name hash, or null.
nglFXEffect* ngl_fx_find_effect(uint32_t name_hash);

// The bytes an effect was loaded from: every record, value and program of
// it must lie inside one of these ranges.
struct ngl_fx_extent {
  const uint8_t* begin;
  const uint8_t* end;
};
// Checks and sets up an effect lying in the given ranges (steps of the
// load: device shaders, bindings, typed matrices, level lists, technique
// and effect flags, light variants, registration). False, with a message
// and nothing made, when the effect is damaged.
bool ngl_fx_load_effect(nglFXEffect* effect, const ngl_fx_extent* extents, int extent_count);
// Out of the registry, its light-variant record freed, its device shaders
// released.
void ngl_fx_unload_effect(nglFXEffect* effect);
// The shut-down's step for effects whose pack was never unloaded: their
// device shaders released and every effect forgotten, without reading an
// effect (its pack memory may be given back already); a later unload of
// one of them does nothing.
void ngl_fx_release_unreleased_effects();
// Whether the effect went through ngl_fx_load_effect and is not unloaded.
// Never reads the address.
bool ngl_fx_effect_loaded(const nglFXEffect* effect);
// The "FX" version 1 handler of merged packages; registered by the start-up
// walk, removed at shut-down.
void ngl_fx_register_resource_type();
void ngl_fx_unregister_resource_type();

// ---- light variants and draw priority -----------------------------------------

// The record every loaded effect gets: variants looked up now, by name
// (effects loaded later are not picked up), a bucket per technique.
nglFXLightVariants* ngl_fx_make_light_variants(nglFXEffect* effect);
void ngl_fx_free_light_variants(nglFXEffect* effect);
// Every record still made (the shut-down: effects whose packs were never
// unloaded); the effects themselves are not read.
void ngl_fx_free_all_light_variants();
// By the effect's name (its text, else its hash as "0x%08X").
int32_t ngl_fx_draw_priority(const nglFXEffect* effect);
