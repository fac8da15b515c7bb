#include "render/ngl/shaders/ngl_shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/math/matrix4x4.h"

#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

// A shader of the tests' own: a name, and answers the test sets.
class test_shader final : public nglShader {
 public:
  explicit test_shader(const char* text) : name(text) {}
  void init() override {}
  const named_hash* get_name() override { return &name; }
  void material_init(nglMaterial*) override { ++material_inits; }
  void material_release(nglMaterial*) override { ++material_releases; }
  bool accepts_material(nglMaterial*) override { return accept_material; }
  bool accepts_section(nglMeshSection*) override { return accept_section; }
  void section_init(nglMeshSection*, nglMesh*) override { ++section_inits; }

  named_hash name;
  bool accept_material = true;
  bool accept_section = true;
  int material_inits = 0;
  int material_releases = 0;
  int section_inits = 0;
};

// A registry of the test's own, seeded so its levels repeat. Each test
// clears it before its shaders go.
struct registry_test : ::testing::Test {
  nglSkipList registry = {0x2Du, 7, nullptr, 0};
};

TEST_F(registry_test, TheFirstShaderOfANameKeepsItAndFindsByHash) {
  test_shader first("lamp"), second("LAMP"), other("street");
  EXPECT_EQ(nglRegisterShader(&registry, &first), nullptr);
  // One entry: its level is 0 or 1 (capped at top_level + 1).
  EXPECT_GE(registry.top_level, 0);
  EXPECT_LE(registry.top_level, 1);
  // Names hash lower-cased: "LAMP" is the same key.
  EXPECT_EQ(nglRegisterShader(&registry, &second), &first);
  EXPECT_EQ(nglRegisterShader(&registry, &other), nullptr);
  EXPECT_EQ(nglFindShader(&registry, named_hash("Lamp")), &first);
  EXPECT_EQ(nglFindShader(&registry, named_hash("street")), &other);
  EXPECT_EQ(nglFindShader(&registry, named_hash("missing")), nullptr);
  nglShaderRegistryClear(&registry);
}

TEST_F(registry_test, RemovingWithAnotherObjectOfTheNameChangesNothing) {
  test_shader first("lamp"), second("lamp");
  nglRegisterShader(&registry, &first);
  EXPECT_FALSE(nglUnregisterShader(&registry, &second));
  EXPECT_EQ(nglFindShader(&registry, named_hash("lamp")), &first);
  EXPECT_TRUE(nglUnregisterShader(&registry, &first));
  EXPECT_FALSE(nglUnregisterShader(&registry, &first));
  EXPECT_EQ(nglFindShader(&registry, named_hash("lamp")), nullptr);
  nglShaderRegistryClear(&registry);
}

TEST_F(registry_test, ClearingEmptiesAndFreesTheHeader) {
  test_shader shaders[3] = {test_shader("a"), test_shader("b"), test_shader("c")};
  for (test_shader& s : shaders) nglRegisterShader(&registry, &s);
  nglShaderRegistryClear(&registry);
  EXPECT_EQ(registry.header, nullptr);
  EXPECT_EQ(registry.top_level, 0);
  for (test_shader& s : shaders) EXPECT_EQ(nglFindShader(&registry, s.name), nullptr);
}

TEST(NglShaderIds, RunFromZeroInCallOrderAndResetAtShutdown) {
  ngl_reset_shader_ids();
  EXPECT_EQ(nglNextShaderId(), 0u);
  EXPECT_EQ(nglNextShaderId(), 1u);
  // Geometry shaders count on their own.
  EXPECT_EQ(nglNextGeometryShaderId(), 0u);
  ngl_reset_shader_ids();
  EXPECT_EQ(nglNextShaderId(), 0u);
  ngl_reset_shader_ids();
}

// The label of a node whose mesh has the given name (text null: hash only).
std::string describe(const char* text, uint32_t hash, int size = 64) {
  nglMesh mesh{};
  mesh.name.text = const_cast<char*>(text);
  mesh.name.hash = string_hash(hash);
  static nglMeshInstance instance;
  instance.mesh = &mesh;
  nglShaderNode node;
  node.instance = &instance;
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  int length = node.describe(buffer, size);
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

TEST(NglShaderNode, DescribeDropsOnlyTrailingDigits) {
  struct {
    const char* text;
    uint32_t hash;
    const char* label;
  } cases[] = {
      {"lamp2b12", 1, "nglShaderNode: lamp2b"},
      {"building_12", 1, "nglShaderNode: building_"},
      {"12", 1, "nglShaderNode: "},
      {"lamp", 1, "nglShaderNode: lamp"},
      {"named", 0, "nglShaderNode: NULL"},  // hash 0: no name, whatever the text
      // Without text the hash is printed, and loses its trailing digits too.
      {nullptr, 0xABCDEF01u, "nglShaderNode: 0xABCDEF"},
      {nullptr, 0x123456A0u, "nglShaderNode: 0x123456A"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.text, c.hash), c.label) << (c.text ? c.text : "(hash)");
  // A short buffer: what fits, less its trailing digits.
  EXPECT_EQ(describe("lamp2b12", 1, 23), "nglShaderNode: lamp2b");
  EXPECT_EQ(describe("lamp", 1, 1), "");
}

// No room means nothing written and a length of 0, as every node class
// answers: callers index the buffer with the length.
TEST(NglShaderNode, DescribeWithoutRoomWritesNothing) {
  nglShaderNode node;
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(node.describe(buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(node.describe(nullptr, 16), 0);
  EXPECT_EQ(node.describe(buffer, -1), 0);
}

TEST(NglShaderNode, NoMeshDescribesAsNullAndHasListTypeZero) {
  nglShaderNode node;
  char buffer[32];
  EXPECT_EQ(node.describe(buffer, sizeof buffer), 19);
  EXPECT_STREQ(buffer, "nglShaderNode: NULL");
  EXPECT_EQ(node.get_list_type(), 0u);
}

// Depth of the world centre in the given view, plus the radius: the key
// every translucent node sorts by, whatever list it goes to.
TEST(node_view_depth_key, TheCentreThroughWorldAndViewPlusTheRadius) {
  alignas(64) nglMeshInstance instance = {};
  instance.local_to_world.set_identity();
  instance.local_to_world.m[0][0] = 2.0f;  // the centre's x doubles
  instance.local_to_world.m[3][0] = 1.0f;
  instance.local_to_world.m[3][2] = 10.0f;
  nglMeshSection section = {};
  section.sphere = {3, 0, 2, 1.5f};  // world centre (7, 0, 12)
  matrix4x4 view;
  view.set_identity();
  view.m[3][2] = -3.0f;
  // The view's third column, position term included: 12 - 3 + 1.5.
  EXPECT_EQ(node_view_depth_key(&instance, &section, view), 10.5f);
  // A view looking along x: the depth comes from the x column of the world.
  matrix4x4 sideways;
  sideways.set_identity();
  sideways.m[0][2] = 1.0f, sideways.m[2][2] = 0.0f;
  EXPECT_EQ(node_view_depth_key(&instance, &section, sideways), 7.0f + 1.5f);
  EXPECT_EQ(node_view_depth_key(&instance, nullptr, view), 0.0f);
  EXPECT_EQ(node_view_depth_key(nullptr, &section, view), 0.0f);
}

// The byte places of the shader and node fields that data and callers
// reach by offset: the virtual table first, then the fields in order, four
// bytes each (a 32-bit build).
template <class Object, class Field>
int offset_in(const Object& object, const Field& field) {
  return static_cast<int>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&object));
}

TEST(NglShaderLayouts, FieldsFollowTheVirtualTableInOrder) {
  test_shader shader("layout");
  tlInitListFunction function(nullptr);
  nglShaderNode node;
  struct {
    const char* field;
    int offset;
    int expected;
  } const cases[] = {
      {"tlInitList::next", offset_in(shader, shader.next), 4},
      {"tlInitListFunction::function", offset_in(function, function.function), 8},
      {"nglShader::disabled", offset_in(shader, shader.disabled), 8},
      {"nglShader::id", offset_in(shader, shader.id), 12},
      {"nglRenderNode::next", offset_in(node, node.next), 4},
      {"nglRenderNode::key", offset_in(node, node.key), 8},
      {"nglShaderNode::instance", offset_in(node, node.instance), 12},
      {"nglShaderNode::section", offset_in(node, node.section), 16},
      {"nglShaderNode::material", offset_in(node, node.material), 20},
  };
  for (const auto& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
  EXPECT_EQ(sizeof(tlInitListFunction), 12u);
  // A fresh shader has neither a skip mark nor an id, a fresh node no key.
  EXPECT_EQ(shader.disabled, 0);
  EXPECT_EQ(shader.id, 0u);
  EXPECT_EQ(node.key, 0u);
  EXPECT_EQ(node.get_list_type(), 0u);
}

TEST(NglShader, BaseOperationsAcceptAndMakeNoMorphNode) {
  test_shader shader("plain");
  nglShader& base = shader;
  EXPECT_EQ(base.nglShader::create_morph_node(nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(base.nglShader::accepts_material(nullptr));
  EXPECT_TRUE(base.nglShader::accepts_section(nullptr));
  EXPECT_EQ(shader.disabled, 0);
  EXPECT_EQ(shader.id, 0u);
}

TEST(NglEmptyShader, InitNamesTheDefaultMaterialAndTakesNoId) {
  ngl_reset_shader_ids();
  ngl_empty_shader.init();
  EXPECT_EQ(ngl_default_material.name.hash.value, compute_string_hash("EmptyMaterial"));
  EXPECT_EQ(ngl_default_material.name.text, nullptr);
  EXPECT_EQ(ngl_default_material.shader, &ngl_empty_shader);
  EXPECT_EQ(ngl_empty_shader.get_name()->hash.value, compute_string_hash("nglEmpty"));
  EXPECT_EQ(ngl_empty_shader.get_name()->text, nullptr);
  EXPECT_EQ(nglNextShaderId(), 0u);  // the empty shader took none
  EXPECT_EQ(nglFindShader(ngl_shader_registry, named_hash("nglEmpty")), nullptr);
  ngl_reset_shader_ids();
}

// Binding against the renderer's own shader registry.
struct binding_test : ::testing::Test {
  test_shader shader{"binding_test_kind"};
  nglMaterial material;
  void SetUp() override {
    ngl_empty_shader.init();
    ASSERT_EQ(nglRegisterShader(ngl_shader_registry, &shader), nullptr);
    material.name = named_hash("binding_test_material");
    material.shader_hash = compute_string_hash("binding_test_kind");
  }
  void TearDown() override {
    ngl_material_unbind(&material);
    nglUnregisterShader(ngl_shader_registry, &shader);
  }
};

TEST_F(binding_test, AKnownShaderThatAcceptsIsBoundInitialisedAndRegistered) {
  ngl_material_bind(&material);
  EXPECT_EQ(material.shader, &shader);
  EXPECT_EQ(shader.material_inits, 1);
  EXPECT_EQ(ngl_find_material(material.name.hash.value), &material);
  ngl_material_unbind(&material);
  EXPECT_EQ(shader.material_releases, 1);
  EXPECT_EQ(ngl_find_material(material.name.hash.value), nullptr);
}

TEST_F(binding_test, AnUnknownOrRefusingShaderLeavesTheEmptyShader) {
  nglMaterial unknown;
  unknown.name = named_hash("binding_test_unknown");
  unknown.shader_hash = compute_string_hash("no_such_kind");
  ngl_material_bind(&unknown);
  EXPECT_EQ(unknown.shader, &ngl_empty_shader);
  ngl_material_unbind(&unknown);

  shader.accept_material = false;
  ngl_material_bind(&material);
  EXPECT_EQ(material.shader, &ngl_empty_shader);
  EXPECT_EQ(shader.material_inits, 0);
}

TEST_F(binding_test, SectionSetUpGivesTheDefaultMaterialAndHonoursARefusal) {
  nglMeshSection bare{};
  ngl_section_setup(&bare, nullptr);
  EXPECT_EQ(bare.material, &ngl_default_material);

  ngl_material_bind(&material);
  nglMeshSection first{}, second{};
  first.material = second.material = &material;
  ngl_section_setup(&first, nullptr);
  EXPECT_EQ(material.shader, &shader);
  EXPECT_EQ(shader.section_inits, 1);
  // A refused section moves its material, and so every section sharing it,
  // to the empty shader.
  shader.accept_section = false;
  ngl_section_setup(&second, nullptr);
  EXPECT_EQ(material.shader, &ngl_empty_shader);
  EXPECT_EQ(first.material->shader, &ngl_empty_shader);
  EXPECT_EQ(shader.section_inits, 1);
}

}  // namespace
