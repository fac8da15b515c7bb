/*
 * Builds and frees what building facades are drawn with: one vertex grid shared by all styles, and
 * for each style a one-quad mesh with an effect material of its own. Creation fills the grid, then
 * takes each style's mid mesh and copies chosen parameters of its main and window materials into
 * the quad material under new names. The copies point at the sources' values, so those materials
 * must outlive the set. Release frees only what was allocated here and allows another attempt
 * after a failed creation.
 */
#include "render/scene_nodes/quad_set.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/named_hash.h"
#include "d3d9/d3d9.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "resources/apk/apk_format.h"

building_quad_set* g_building_quad_set = nullptr;

namespace {

// Set when the grid buffer or the set itself cannot be made, so that further create calls return
// at once instead of failing and logging again. Release clears it.
bool refused = false;

// A source parameter of the main or window material and the name its copy
// carries in the quad material (0: the source's own).
struct param_rename {
  const char* source;
  const char* target;
};
// Main and window materials use the same names for their colours, such as gCleanSpecularColor. The
// prefixes keep the two apart once both sit in one material.
constexpr param_rename main_renames[] = {
    {"macroTexture", nullptr},
    {"macroScale", nullptr},
    {"gCleanSpecularColor", "mainCleanSpecularColor"},
    {"gDirtySpecularColor", "mainDirtySpecularColor"},
    {"gCleanReflectColor", "mainCleanReflectColor"},
    {"gDirtyReflectColor", "mainDirtyReflectColor"},
    {"gCleanDiffuseColor", "mainCleanDiffuseColor"},
    {"gDirtyDiffuseColor", "mainDirtyDiffuseColor"},
};
constexpr param_rename window_renames[] = {
    {"ReflectionTexture", nullptr},
    {"gCleanSpecularColor", "windowCleanSpecularColor"},
    {"gDirtySpecularColor", "windowDirtySpecularColor"},
    {"gCleanReflectColor", "windowCleanReflectColor"},
    {"gDirtyReflectColor", "windowDirtyReflectColor"},
    {"gCleanDiffuseColor", "windowCleanDiffuseColor"},
    {"gDirtyDiffuseColor", "windowDirtyDiffuseColor"},
};
constexpr int main_count = sizeof(main_renames) / sizeof(main_renames[0]);
constexpr int window_count = sizeof(window_renames) / sizeof(window_renames[0]);

// The names as hashes, worked out once per process.
struct rename_hashes {
  // Each pair of arrays runs parallel to its table: entry i of the target renames entry i of the
  // source.
  uint32_t main_source[main_count], main_target[main_count];
  uint32_t window_source[window_count], window_target[window_count];
  uint32_t window_index;
};
const rename_hashes& hashes() {
  static const rename_hashes h = [] {
    rename_hashes out{};
    for (int i = 0; i < main_count; ++i) {
      out.main_source[i] = compute_string_hash(main_renames[i].source);
      // A hash of 0 tells copy_renamed to leave the name as it is.
      out.main_target[i] = main_renames[i].target ? compute_string_hash(main_renames[i].target) : 0;
    }
    for (int i = 0; i < window_count; ++i) {
      out.window_source[i] = compute_string_hash(window_renames[i].source);
      out.window_target[i] = window_renames[i].target ? compute_string_hash(window_renames[i].target) : 0;
    }
    out.window_index = compute_string_hash("winTexWindowsIdx");
    return out;
  }();
  return h;
}

// Each vertex is four bytes, which the shader receives as plain numbers from 0 to 255: grid x,
// grid y and two texture coordinates. The set's vertex format keeps a pointer to this array, so it
// needs static storage.
const D3DVERTEXELEMENT9 grid_elements[] = {
    {0, 0, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};

// Only effect materials carry parameters.
nglFXMaterial* as_fx(nglMaterial* material) {
  // The shader pointer is what identifies the type; the cast below is valid only after this test.
  if (material == nullptr || material->shader != &ngl_fx_shader) return nullptr;
  return reinterpret_cast<nglFXMaterial*>(material);
}

void write_window_index(nglMaterial* material, float x, float y, uint32_t index_hash) {
  nglFXMaterial* fx = as_fx(material);
  if (fx == nullptr || fx->parameters == nullptr) return;
  for (uint32_t i = 0; i < fx->parameter_count; ++i) {
    nglFXParam& param = fx->parameters[i];
    if (param.name_hash != index_hash) continue;
    // Four floats take 16 bytes, so a smaller value is reported and left untouched. The loop then
    // goes on, as it does after a write, and reaches every parameter with this hash.
    if (param.value == nullptr || param.value_size < 16) {
      debug_printf("Building quads: the window index of a material has no room for four floats (%u bytes)\n",
                   param.value_size);
      continue;
    }
    const float value[4] = {x, y, 0.0f, 0.0f};
    std::memcpy(param.value, value, sizeof(value));
  }
}

// Copies the parameters of `source` named in the table into out from *n
// on, renamed; returns how many matched beyond the room left.
uint32_t copy_renamed(nglMaterial* source, const uint32_t* from, const uint32_t* to, int rows, nglFXParam* out,
                      uint32_t* n, uint32_t room) {
  // A missing material or one of another shader adds nothing and counts as nothing dropped. Copies
  // come out in the source's parameter order, not the table's.
  nglFXMaterial* fx = as_fx(source);
  if (fx == nullptr || fx->parameters == nullptr) return 0;
  uint32_t dropped = 0;
  for (uint32_t i = 0; i < fx->parameter_count; ++i) {
    const nglFXParam& param = fx->parameters[i];
    int row = 0;
    while (row < rows && from[row] != param.name_hash) ++row;
    if (row == rows) continue;
    if (*n >= room) {
      ++dropped;
      continue;
    }
    nglFXParam& copy = out[*n];
    // A shallow copy: value still points into the source material, and release must not free it.
    std::memcpy(&copy, &param, sizeof(nglFXParam));
    if (to[row] != 0) {
      // The copy shares the value and storage; its name is only the hash.
      copy.name_text = nullptr;
      copy.name_hash = to[row];
    }
    ++*n;
  }
  return dropped;
}

void make_style(building_quad_set& set, int style, nglFXEffect* effect) {
  // The slot arrives zeroed. Every early return leaves quad_material null, which is how release
  // knows that the style owns nothing.
  const rename_hashes& h = hashes();
  building_style_slot& slot = set.styles[style];
  char name[24];  // room for any int, so no name is cut
  // Style 7 looks up "top_07000" and "mid_07000".
  std::snprintf(name, sizeof(name), "top_%02d000", style);
  slot.top_mesh = nglGetMesh(compute_string_hash(name));
  std::snprintf(name, sizeof(name), "mid_%02d000", style);
  slot.mid_mesh = nglGetMesh(compute_string_hash(name));
  if (slot.mid_mesh == nullptr) return;

  // All five blocks are requested before any is used, so a single check covers them and a failure
  // can hand back whichever ones succeeded.
  auto* material = static_cast<nglFXMaterial*>(heap_alloc(sizeof(nglFXMaterial)));
  auto* params = static_cast<nglFXParam*>(heap_alloc(sizeof(nglFXParam) * building_quad_param_room));
  auto* value = static_cast<float*>(heap_alloc(16));
  auto* section = static_cast<nglMeshSection*>(heap_alloc(sizeof(nglMeshSection)));
  // The mesh and its only section slot share one block, with the slot directly behind the mesh, so
  // freeing the mesh frees both.
  auto* mesh = static_cast<nglMesh*>(heap_alloc(sizeof(nglMesh) + sizeof(nglMeshSectionSlot)));
  if (!material || !params || !value || !section || !mesh) {
    // Dropping the mid mesh makes the facades draw the style with a fallback one.
    debug_printf("Building quads: no memory for the quad mesh of style %d\n", style);
    for (void* block : {static_cast<void*>(material), static_cast<void*>(params), static_cast<void*>(value),
                        static_cast<void*>(section), static_cast<void*>(mesh)})
      if (block != nullptr) heap_free(block);
    slot.mid_mesh = nullptr;
    return;
  }
  slot.effect = effect;
  material = new (material) nglFXMaterial();
  std::memset(params, 0, sizeof(nglFXParam) * building_quad_param_room);
  material->shader = &ngl_fx_shader;
  material->effect = effect;
  material->effect_hash = effect != nullptr ? effect->name.hash.value : 0;
  material->parameters = params;

  nglMesh* mid = slot.mid_mesh;
  nglMaterial* main = nullptr;
  nglMaterial* window = nullptr;
  if (mid->section_count > 0 && mid->sections != nullptr) {
    // Defaults for materials without telling names: the first section's is the main one, the last
    // section's the window one. With a single section both are the same.
    if (mid->sections[0].section) main = mid->sections[0].section->material;
    if (mid->sections[mid->section_count - 1].section)
      window = mid->sections[mid->section_count - 1].section->material;
  }

  // Style 19 has column 3 and band 2. Its top mesh's materials get the index (3, 4), its mid
  // mesh's (3, 5), and the quad material below gets (3, 2).
  const float column = static_cast<float>(style % 8);
  const int band = style / 8;
  nglMesh* meshes[2] = {slot.top_mesh, mid};
  for (int k = 0; k < 2; ++k) {
    nglMesh* mesh = meshes[k];
    if (mesh == nullptr || mesh->sections == nullptr) continue;
    for (uint32_t s = 0; s < mesh->section_count; ++s) {
      nglMeshSection* section = mesh->sections[s].section;
      if (section == nullptr || section->material == nullptr) continue;
      nglMaterial* mat = section->material;
      // Only the mid mesh decides which materials are main and window; a later match replaces an
      // earlier one.
      if (k == 1) {
        char hex[16];
        const char* text = mat->name.text;
        if (text == nullptr) {
          // The hexadecimal text can contain neither "main" nor "glass", so a nameless material
          // never replaces a default.
          std::snprintf(hex, sizeof(hex), "0x%08X", mat->name.hash.value);
          text = hex;
        }
        if (std::strstr(text, "main") != nullptr) main = mat;
        if (std::strstr(text, "glass") != nullptr) window = mat;
      }
      write_window_index(mat, column, static_cast<float>(2 * band + k), h.window_index);
    }
  }

  // One record stays for the window index, whatever the sources carry.
  const uint32_t room = building_quad_param_room - 1;
  uint32_t n = 0;
  uint32_t dropped = copy_renamed(main, h.main_source, h.main_target, main_count, params, &n, room);
  dropped += copy_renamed(window, h.window_source, h.window_target, window_count, params, &n, room);
  if (dropped != 0)
    debug_printf("Building quads: style %d carries %u parameters more than its quad material holds (%u); "
                 "they are left out\n",
                 style, dropped, room);

  // n is at most room, one less than the allocated records, so this record always fits; it is
  // still zeroed from the memset above.
  nglFXParam& index = params[n];
  index.name_hash = h.window_index;
  index.semantic_hash = 4;  // a value the effect's parameter setters leave as stored
  value[0] = column;
  value[1] = static_cast<float>(band);
  value[2] = value[3] = 0.0f;
  index.value = value;
  index.value_size = 16;
  // The window index must stay the last parameter: release finds the one value it has to free at
  // parameter_count - 1.
  material->parameter_count = n + 1;
  if (effect != nullptr) ngl_fx_material_link(material, effect);

  std::memset(section, 0, sizeof(nglMeshSection));
  section->material = reinterpret_cast<nglMaterial*>(material);
  section->vertex_format = &set.grid_format;
  section->vertex_buffer = set.grid;
  section->vertex_offset = 0;
  // Six vertices are the two triangles of one quad, drawn without indices.
  section->vertex_count = 6;
  section->vertex_stride = building_quad_vertex_bytes;
  section->index_count = 0;
  section->primitive_type = D3DPT_TRIANGLELIST;

  mesh = new (mesh) nglMesh();
  auto* slots = new (mesh + 1) nglMeshSectionSlot{0, section};
  mesh->section_count = 1;
  mesh->sections = slots;
  // The renderer's sphere test never rejects it: the effect places the quads.
  mesh->sphere = {0.0f, 0.5f, 0.0f, 1.0e30f};
  mesh->extents = {1.0e30f, 1.0e30f, 1.0e30f, 0.0f};

  // Stored only once everything is built, so a non-null quad_material means that the section, mesh
  // and parameters exist too.
  slot.quad_section = section;
  slot.quad_mesh = mesh;
  slot.quad_material = material;
}

}  // namespace

void building_quad_grid_write(uint8_t* out) {
  // Quads are stored column by column, 24 bytes each, so quad (x, y) starts at 24 *
  // (building_grid_rows * x + y) and out must hold all columns times rows of them. Positions up to
  // x + 1 and y + 1 have to fit in a byte.
  for (int x = 0; x < building_grid_columns; ++x) {
    for (int y = 0; y < building_grid_rows; ++y) {
      // The top quad takes the upper half of the texture.
      const bool top = y == building_grid_rows - 1;
      // v falls as the quad rises: from 119 to 8 on the top row and from 247 to 136 on the others,
      // a span of 111 in both halves.
      const uint8_t v0 = top ? 119 : 247, v1 = top ? 8 : 136;
      const uint8_t x0 = static_cast<uint8_t>(x), x1 = static_cast<uint8_t>(x + 1);
      const uint8_t y0 = static_cast<uint8_t>(y), y1 = static_cast<uint8_t>(y + 1);
      // Two triangles sharing the diagonal from (x0, y0) to (x1, y1), both wound the same way. The
      // texture's u runs from 16 on the left to 239 on the right.
      const uint8_t quad[24] = {x0, y0, 16,  v0, x0, y1, 16,  v1, x1, y1, 239, v1,
                                x1, y1, 239, v1, x1, y0, 239, v0, x0, y0, 16,  v0};
      std::memcpy(out + 24 * (building_grid_rows * x + y), quad, sizeof(quad));
    }
  }
}

bool building_quad_set_refused() { return refused; }

void building_quad_set_create() {
  // Calling this again while a set exists changes nothing.
  if (g_building_quad_set != nullptr || refused) return;
  hashes();
  IDirect3DVertexBuffer9* grid = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (nglDevice == nullptr ||
      nglDevice->CreateVertexBuffer(building_quad_grid_bytes, 0, 0, D3DPOOL_MANAGED, &grid, nullptr) != D3D_OK ||
      grid == nullptr) {
    debug_printf("Building quads: the quad grid's vertex buffer could not be made; building facades are not drawn\n");
    refused = true;
    return;
  }
  void* bytes = nullptr;
  if (grid->Lock(0, building_quad_grid_bytes, &bytes, 0) != D3D_OK || bytes == nullptr) {
    debug_printf("Building quads: the quad grid's vertex buffer could not be filled; building facades are not drawn\n");
    grid->Release();
    refused = true;
    return;
  }
  building_quad_grid_write(static_cast<uint8_t*>(bytes));
  grid->Unlock();
  nglDevice->CreateVertexDeclaration(grid_elements, &declaration);

  auto* set = static_cast<building_quad_set*>(heap_alloc(sizeof(building_quad_set)));
  if (set == nullptr) {
    debug_printf("Building quads: no memory for the quad set; building facades are not drawn\n");
    // The grid and the declaration belong to no set yet, so they have to be released here.
    if (declaration) declaration->Release();
    grid->Release();
    refused = true;
    return;
  }
  // Null pointers are what make_style's early returns and the tests in release depend on.
  std::memset(set, 0, sizeof(building_quad_set));
  set->grid = grid;
  set->grid_format = {building_quad_vertex_bytes, grid_elements, declaration};

  named_hash effect_name("Building_quad");
  nglFXEffect* effect = static_cast<nglFXEffect*>(nglGetResource(effect_name, apk_tag("FX")));
  for (int style = 0; style < building_style_count; ++style) make_style(*set, style, effect);
  // Published last, so the pointer never leads to a set whose styles are still being made.
  g_building_quad_set = set;
}

void building_quad_set_release() {
  // Cleared before the null check, because after a refusal there is no set and the function
  // returns just below.
  refused = false;
  building_quad_set* set = g_building_quad_set;
  if (set == nullptr) return;
  g_building_quad_set = nullptr;
  for (building_style_slot& slot : set->styles) {
    // The top and mid meshes were only looked up, so they are left alone; a style without a quad
    // material has nothing to free.
    if (slot.quad_material != nullptr) {
      nglFXParam* params = slot.quad_material->parameters;
      // Only the window index's value is owned; the copies share their sources'.
      heap_free(params[slot.quad_material->parameter_count - 1].value);
      heap_free(params);
      heap_free(slot.quad_material);
      heap_free(slot.quad_section);
      heap_free(slot.quad_mesh);
    }
  }
  if (set->grid_format.declaration) set->grid_format.declaration->Release();
  if (set->grid) set->grid->Release();
  heap_free(set);
}
