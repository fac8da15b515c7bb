/*
 * Builds the facade set on the test device and checks the grid's bytes, the window indices written
 * per style, the parameters copied into the quad materials and the refusal when no vertex buffer
 * can be made. The fixture's resource hook answers lookups from a map keyed by name hash, so a
 * test registers its meshes and effect first, then calls building_quad_set_create and reads
 * g_building_quad_set. The set and its refusal are global state that outlives a test, so SetUp and
 * TearDown both release them. The fixture owns the materials and meshes the set points into and
 * keeps them until after that release.
 */
#include "render/scene_nodes/quad_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/platform_hooks.h"
#include "core/strings/named_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_test_device.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/ngl.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "resources/apk/apk_format.h"

namespace {

// A style mesh built in the test: each section's material an effect
// material with the named parameters, each parameter with its own value.
struct test_material {
  // The material points at the data of params, and each record's value points into values. Growing
  // params after that would leave the material with an old address.
  nglFXMaterial material{};
  std::vector<nglFXParam> params;
  std::vector<std::unique_ptr<float[]>> values;
};

// The mesh points at slots and each slot at an entry of sections, so neither vector may grow once
// they are linked.
struct test_mesh {
  nglMesh mesh{};
  std::vector<nglMeshSection> sections;
  std::vector<nglMeshSectionSlot> slots;
};

struct quad_set_test : d3d9_test::device_test {
  // The two hooks are plain function pointers without a context argument, so they reach the
  // running fixture through this pointer.
  static quad_set_test* current;
  // Name hash to resource. The effect and the meshes share one map, since lookup ignores the tag.
  std::map<uint32_t, void*> resources;
  std::vector<std::unique_ptr<test_material>> materials;
  std::vector<std::unique_ptr<test_mesh>> meshes;
  nglFXEffect effect{};
  std::vector<std::string> messages;
  void (*saved_output)(const char*) = nullptr;

  // device_ is read only after the base's SetUp has run. The closing release clears a set or a
  // refusal left over from earlier in the process.
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    nglDevice = device_;
    current = this;
    nglSetResourceHook(&lookup);
    saved_output = platform_hooks.message_output;
    platform_hooks.message_output = &capture;
    building_quad_set_release();
  }
  // The set goes first, while nglDevice is still current, and the base's TearDown comes last. The
  // other way round, the grid's buffer would be given back after the device's own teardown.
  void TearDown() override {
    building_quad_set_release();
    platform_hooks.message_output = saved_output;
    nglSetResourceHook(nullptr);
    nglDevice = nullptr;
    current = nullptr;
    d3d9_test::device_test::TearDown();
  }
  // An unregistered name gives null, which is how a style comes to have no top or mid mesh in
  // these tests.
  static void lookup(void** handle, uint32_t name_hash, uint32_t tag, void**) {
    auto it = current->resources.find(name_hash);
    *handle = it != current->resources.end() ? it->second : nullptr;
    (void)tag;
  }
  static void capture(const char* text) { current->messages.push_back(text); }

  // Registered under the hash of the lower-case spelling, while the effect's own name keeps its
  // capital. A test that skips this call gets quad materials with a null effect.
  void add_effect() {
    effect.name = named_hash("Building_quad");
    resources[compute_string_hash("building_quad")] = &effect;
  }
  // A material named `name` (null: only a hash) with one parameter per name.
  nglMaterial* material(const char* name, const std::vector<const char*>& params) {
    auto m = std::make_unique<test_material>();
    if (name != nullptr)
      m->material.name = named_hash(name);
    else
      m->material.name = named_hash(string_hash(0x1234ABCDu));
    m->material.shader = &ngl_fx_shader;
    // Sized once before the loop, so the record addresses and the data() pointer taken below stay
    // valid.
    m->params.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      // Minus one marks a value nobody wrote. The expected indices are zero or more, so an
      // untouched parameter can be told from one set to 0.
      m->values.emplace_back(new float[4]{-1, -1, -1, -1});
      nglFXParam& p = m->params[i];
      // Zeroing leaves name_text null, so a parameter can be matched only by its hash.
      std::memset(&p, 0, sizeof(p));
      p.name_hash = compute_string_hash(params[i]);
      p.value = m->values.back().get();
      p.value_size = 16;
    }
    m->material.parameter_count = static_cast<uint32_t>(m->params.size());
    m->material.parameters = m->params.data();
    materials.push_back(std::move(m));
    // The cast gives the pointer type a mesh section holds, and fx() turns it back. The address is
    // that of the heap object, so it survives later growth of the materials list.
    return reinterpret_cast<nglMaterial*>(&materials.back()->material);
  }
  nglFXMaterial* fx(nglMaterial* m) { return reinterpret_cast<nglFXMaterial*>(m); }
  // Registering a name again replaces its map entry, while the older mesh stays alive in meshes
  // until the fixture ends.
  nglMesh* mesh(const char* name, const std::vector<nglMaterial*>& section_materials) {
    auto m = std::make_unique<test_mesh>();
    m->sections.resize(section_materials.size());
    m->slots.resize(section_materials.size());
    for (size_t i = 0; i < section_materials.size(); ++i) {
      std::memset(&m->sections[i], 0, sizeof(nglMeshSection));
      m->sections[i].material = section_materials[i];
      m->slots[i] = {0, &m->sections[i]};
    }
    m->mesh.section_count = static_cast<uint32_t>(m->slots.size());
    m->mesh.sections = m->slots.data();
    resources[compute_string_hash(name)] = &m->mesh;
    meshes.push_back(std::move(m));
    return &meshes.back()->mesh;
  }
  static const float* value(const nglFXMaterial* m, uint32_t i) {
    return static_cast<const float*>(m->parameters[i].value);
  }
  // Needs a created set, so the tests first assert that the global is not null.
  const building_style_slot& slot(int style) { return g_building_quad_set->styles[style]; }
};
quad_set_test* quad_set_test::current = nullptr;

// Compares exactly, which is sound because the indices are small whole numbers. The two zero
// checks also catch a mesh parameter that still holds part of its -1 filling.
void expect_index(const float* v, float x, float y, const char* what) {
  EXPECT_EQ(v[0], x) << what;
  EXPECT_EQ(v[1], y) << what;
  EXPECT_EQ(v[2], 0.0f) << what;
  EXPECT_EQ(v[3], 0.0f) << what;
}

TEST_F(quad_set_test, GridHoldsTwentyColumnsOfSixtyOneQuadsInOneManagedBuffer) {
  building_quad_set_create();
  ASSERT_NE(g_building_quad_set, nullptr);
  IDirect3DVertexBuffer9* grid = g_building_quad_set->grid;
  ASSERT_NE(grid, nullptr);
  D3DVERTEXBUFFER_DESC desc{};
  ASSERT_EQ(grid->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 29280u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(desc.Usage, 0u);
  void* data = nullptr;
  ASSERT_EQ(grid->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* bytes = static_cast<const uint8_t*>(data);
  struct vertex_case {
    uint32_t index;
    uint8_t x, y, u, v;
  };
  // Quad (x, y) starts at vertex 6 × (61x + y): 360 is quad 60 of column 0, 366 the first quad of
  // column 1, and 7319 the last vertex of quad (19, 60). The first six rows give the corner order
  // of one quad. The top quad has its own v range, 119 to 8, where quad 0 runs from 247 to 136.
  const vertex_case cases[] = {
      {0, 0, 0, 16, 247},     {1, 0, 1, 16, 136},     {2, 1, 1, 239, 136},   {3, 1, 1, 239, 136},
      {4, 1, 0, 239, 247},    {5, 0, 0, 16, 247},     {360, 0, 60, 16, 119}, {361, 0, 61, 16, 8},
      {364, 1, 60, 239, 119}, {366, 1, 0, 16, 247},   {7318, 20, 60, 239, 119},
      {7319, 19, 60, 16, 119},
  };
  for (const vertex_case& c : cases) {
    const uint8_t* v = bytes + 4 * c.index;
    EXPECT_EQ(v[0], c.x) << "vertex " << c.index;
    EXPECT_EQ(v[1], c.y) << "vertex " << c.index;
    EXPECT_EQ(v[2], c.u) << "vertex " << c.index;
    EXPECT_EQ(v[3], c.v) << "vertex " << c.index;
  }
  grid->Unlock();
  const nglVertexFormat& format = g_building_quad_set->grid_format;
  EXPECT_EQ(format.stride, 4u);
  EXPECT_NE(format.declaration, nullptr);
  EXPECT_EQ(format.elements[0].Type, D3DDECLTYPE_UBYTE4);
  EXPECT_EQ(format.elements[0].Usage, D3DDECLUSAGE_POSITION);
  EXPECT_EQ(format.elements[1].Stream, 0xFF);  // the end marker
}

// The expected x is style % 8. With row = style / 8, the top mesh gets y = 2 × row, the mid mesh 2
// × row + 1 and the quad material plain row. Style 63 has row 7, hence 14, 15 and 7.
TEST_F(quad_set_test, WindowIndicesOfStylesNineAndSixtyThree) {
  add_effect();
  struct style_case {
    int style;
    float x, top_y, mid_y, quad_y;
  };
  const style_case cases[] = {{9, 1, 2, 3, 1}, {63, 7, 14, 15, 7}, {0, 0, 0, 1, 0}};
  std::vector<nglMaterial*> tops, mids;
  for (const style_case& c : cases) {
    char name[16];
    tops.push_back(material("top_window", {"winTexWindowsIdx"}));
    // The index parameter comes second here, so finding it by position instead of by name would
    // fail.
    mids.push_back(material("mid_window", {"other", "winTexWindowsIdx"}));
    // Two digits of style followed by 000, so style 9 looks up "top_09000".
    std::snprintf(name, sizeof(name), "top_%02d000", c.style);
    mesh(name, {tops.back()});
    std::snprintf(name, sizeof(name), "mid_%02d000", c.style);
    mesh(name, {mids.back()});
  }
  building_quad_set_create();
  ASSERT_NE(g_building_quad_set, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const style_case& c = cases[i];
    SCOPED_TRACE(c.style);
    expect_index(value(fx(tops[i]), 0), c.x, c.top_y, "top mesh");
    expect_index(value(fx(mids[i]), 1), c.x, c.mid_y, "mid mesh");
    EXPECT_EQ(value(fx(mids[i]), 0)[0], -1.0f) << "a parameter of another name is left alone";
    const nglFXMaterial* quad = slot(c.style).quad_material;
    ASSERT_NE(quad, nullptr);
    // Neither "other" nor the mid mesh's own index parameter is copied, so the added window index
    // is the only record.
    ASSERT_EQ(quad->parameter_count, 1u);
    const nglFXParam& index = quad->parameters[0];
    EXPECT_EQ(index.name_hash, compute_string_hash("winTexWindowsIdx"));
    EXPECT_EQ(index.name_text, nullptr);
    EXPECT_EQ(index.semantic_hash, 4u);
    EXPECT_EQ(index.value_size, 16u);
    expect_index(static_cast<const float*>(index.value), c.x, c.quad_y, "quad material");
    EXPECT_EQ(quad->shader, &ngl_fx_shader);
    EXPECT_EQ(quad->effect, &effect);
    EXPECT_EQ(slot(c.style).effect, &effect);
    // The quad section draws quad (0, 0) of the grid with the grid's format.
    const nglMeshSection* section = slot(c.style).quad_section;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->material, reinterpret_cast<const nglMaterial*>(quad));
    EXPECT_EQ(section->vertex_buffer, g_building_quad_set->grid);
    EXPECT_EQ(section->vertex_format, &g_building_quad_set->grid_format);
    EXPECT_EQ(section->vertex_count, 6u);
    EXPECT_EQ(section->vertex_stride, 4u);
    EXPECT_EQ(section->index_count, 0u);
    EXPECT_EQ(section->primitive_type, static_cast<uint32_t>(D3DPT_TRIANGLELIST));
    const nglMesh* quad_mesh = slot(c.style).quad_mesh;
    ASSERT_NE(quad_mesh, nullptr);
    ASSERT_EQ(quad_mesh->section_count, 1u);
    EXPECT_EQ(quad_mesh->sections[0].section, section);
    EXPECT_EQ(quad_mesh->sphere.w, 1.0e30f);
    EXPECT_EQ(quad_mesh->sphere.y, 0.5f);
  }
  // A style without a mid mesh keeps only its mesh pointers.
  EXPECT_EQ(slot(1).quad_material, nullptr);
  // Null even though the effect is registered, because style 1 has no mid mesh.
  EXPECT_EQ(slot(1).effect, nullptr);
  EXPECT_EQ(slot(1).mid_mesh, nullptr);
}

// Which mid-mesh sections the main and window parameters come from.
TEST_F(quad_set_test, MainAndGlassMaterialsAreChosenByName) {
  struct selection_case {
    const char* first;
    const char* second;
    const char* third;
    int main, window;  // sections
  };
  // Each section's parameters have values of their own, so comparing value addresses below tells
  // which section a copy came from.
  const selection_case cases[] = {
      {"bld_glass", "bld_main", "trim", 1, 0},  // the names replace the first and last sections
      {"wall", "trim", "frame", 0, 2},           // neither word: first and last
      {nullptr, nullptr, nullptr, 0, 2},         // no text: the hash text carries neither
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const selection_case& c = cases[i];
    SCOPED_TRACE(i);
    // The previous case's set has to go, or slot(2) could still describe the previous sections.
    building_quad_set_release();
    const char* names[3] = {c.first, c.second, c.third};
    std::vector<nglMaterial*> sections;
    for (const char* name : names) sections.push_back(material(name, {"macroScale", "ReflectionTexture"}));
    char mesh_name[16];
    std::snprintf(mesh_name, sizeof(mesh_name), "mid_%02d000", 2);
    mesh(mesh_name, sections);
    building_quad_set_create();
    ASSERT_NE(g_building_quad_set, nullptr);
    const nglFXMaterial* quad = slot(2).quad_material;
    ASSERT_NE(quad, nullptr);
    // Both source materials carry both names, yet one copy of each is expected: macroScale from
    // the main section and ReflectionTexture from the window section. The window index is the
    // third record.
    ASSERT_EQ(quad->parameter_count, 3u);
    EXPECT_EQ(quad->parameters[0].name_hash, compute_string_hash("macroScale"));
    EXPECT_EQ(quad->parameters[0].value, fx(sections[c.main])->parameters[0].value);
    EXPECT_EQ(quad->parameters[1].name_hash, compute_string_hash("ReflectionTexture"));
    EXPECT_EQ(quad->parameters[1].value, fx(sections[c.window])->parameters[1].value);
  }
}

// The leading "g" of a colour name becomes "main" or "window" depending on its source, while
// macroScale and ReflectionTexture keep their names. Names that do not belong to a source are
// dropped, such as macroTexture in the glass, and a repeated name is copied each time it occurs.
TEST_F(quad_set_test, ParametersAreCopiedRenamedInSourceOrder) {
  nglMaterial* main = material("tower_main", {"gDirtyDiffuseColor", "macroScale", "unrelated", "macroScale",
                                              "gCleanSpecularColor", "ReflectionTexture"});
  nglMaterial* glass = material("tower_glass", {"gCleanReflectColor", "macroTexture", "ReflectionTexture"});
  mesh("mid_05000", {main, glass});
  building_quad_set_create();
  ASSERT_NE(g_building_quad_set, nullptr);
  const nglFXMaterial* quad = slot(5).quad_material;
  ASSERT_NE(quad, nullptr);
  const char* want[] = {"mainDirtyDiffuseColor",   "macroScale",        "macroScale", "mainCleanSpecularColor",
                        "windowCleanReflectColor", "ReflectionTexture", "winTexWindowsIdx"};
  // Skips main's records 2 and 5 and the glass's record 1, leaving six copies. The window index
  // follows them at position 6.
  const nglFXParam* sources[] = {&fx(main)->parameters[0],  &fx(main)->parameters[1],  &fx(main)->parameters[3],
                                 &fx(main)->parameters[4],  &fx(glass)->parameters[0], &fx(glass)->parameters[2]};
  ASSERT_EQ(quad->parameter_count, std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(quad->parameters[i].name_hash, compute_string_hash(want[i])) << i;
    EXPECT_EQ(quad->parameters[i].name_text, nullptr) << i;
  }
  // The value addresses are equal, so a later write through the mesh's material is also seen by
  // the quad material.
  for (size_t i = 0; i < std::size(sources); ++i) {
    EXPECT_EQ(quad->parameters[i].value, sources[i]->value) << "a copy shares its source's value " << i;
    EXPECT_EQ(quad->parameters[i].value_size, sources[i]->value_size) << i;
  }
  EXPECT_NE(quad->parameters[6].value, nullptr);
}

TEST_F(quad_set_test, MainWithoutMappedNamesLeavesTheWindowParametersFirst) {
  nglMaterial* main = material("block_main", {"unrelated"});
  nglMaterial* glass = material("block_glass", {"gDirtySpecularColor"});
  mesh("mid_07000", {main, glass});
  building_quad_set_create();
  ASSERT_NE(g_building_quad_set, nullptr);
  const nglFXMaterial* quad = slot(7).quad_material;
  // One window copy and the index. The main source added nothing, so the window's copy starts at
  // record 0 with no gap.
  ASSERT_EQ(quad->parameter_count, 2u);
  EXPECT_EQ(quad->parameters[0].name_hash, compute_string_hash("windowDirtySpecularColor"));
  EXPECT_EQ(quad->parameters[1].name_hash, compute_string_hash("winTexWindowsIdx"));
  EXPECT_EQ(quad->effect, nullptr) << "no effect resource: the materials hold none";
}

// Names repeated within the sources can carry more copies than the quad
// material's records: the copies stop at 25 so the window index still fits.
TEST_F(quad_set_test, CopiesStopAtTwentyFiveAndTheWindowIndexStaysLast) {
  // 20 main and 10 window parameters make 30 copies for 25 places. Main fills records 0 to 19, the
  // window gets 20 to 24, five are dropped and the index takes 25.
  std::vector<const char*> many(20, "macroScale");
  nglMaterial* main = material("big_main", many);
  nglMaterial* glass = material("big_glass", std::vector<const char*>(10, "ReflectionTexture"));
  mesh("mid_03000", {main, glass});
  mesh("mid_04000", {main, glass});
  building_quad_set_create();
  ASSERT_NE(g_building_quad_set, nullptr);
  for (int style : {3, 4}) {
    const nglFXMaterial* quad = slot(style).quad_material;
    ASSERT_EQ(quad->parameter_count, 26u);
    EXPECT_EQ(quad->parameters[19].name_hash, compute_string_hash("macroScale"));
    EXPECT_EQ(quad->parameters[24].name_hash, compute_string_hash("ReflectionTexture"));
    EXPECT_EQ(quad->parameters[25].name_hash, compute_string_hash("winTexWindowsIdx"));
    // Style 3 gives x = 3 and y = 0, which tells the remainder from the quotient. Styles 9 and 63
    // cannot, as both parts are equal there.
    expect_index(value(quad, 25), static_cast<float>(style), 0, "window index");
  }
  // One message per overfull style, not one for the whole set.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("style 3 carries 5 parameters more"), std::string::npos) << messages[0];
}

// A null device makes the buffer creation fail. The registered mid mesh shows that the refusal
// holds even when a style has something to build.
TEST_F(quad_set_test, NoVertexBufferMakesNoSetAndIsReportedOnce) {
  mesh("mid_00000", {material("a_main", {"macroScale"})});
  nglDevice = nullptr;
  building_quad_set_create();
  building_quad_set_create();
  EXPECT_EQ(g_building_quad_set, nullptr);
  EXPECT_TRUE(building_quad_set_refused());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("vertex buffer"), std::string::npos);
  // With the device back a creation could succeed, so a set that is still null shows that the
  // refusal was remembered. TearDown's release clears it for the next test.
  nglDevice = device_;
  building_quad_set_create();
  EXPECT_EQ(g_building_quad_set, nullptr) << "a refusal is not tried again every frame";
}

}  // namespace
