#include "d3d9/d3d9_shader_blob.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_test_device.h"

namespace {

using d3d9_blob::constant;

TEST(D3D9ShaderBlob, MakeAndParseRoundTrip) {
  std::vector<constant> constants = {{"WorldViewProj", 2, 0, 4}, {"diffuse_map", 3, 1, 1}, {"", 1, 7, 2}};
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::vertex_version, 0x1234, constants);
  EXPECT_EQ(blob.front(), d3d9_blob::vertex_version);
  EXPECT_EQ(blob.back(), d3d9_blob::end_token);
  d3d9_blob::parsed p = d3d9_blob::parse(blob.data(), blob.size());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.version, d3d9_blob::vertex_version);
  EXPECT_EQ(p.program_id, 0x1234u);
  EXPECT_EQ(p.words, blob.size());
  ASSERT_EQ(p.constants.size(), 3u);
  EXPECT_EQ(p.constants[0].name, "WorldViewProj");
  EXPECT_EQ(p.constants[0].register_set, 2);
  EXPECT_EQ(p.constants[0].register_count, 4);
  EXPECT_EQ(p.constants[1].name, "diffuse_map");
  EXPECT_EQ(p.constants[1].register_index, 1);
  EXPECT_EQ(p.constants[2].name, "");
  EXPECT_EQ(p.constants[2].register_index, 7);
}

// The byte layout, written out by hand: a version, the table comment with
// one float4's entry, the native comment with its family and two parameter
// words, and the end token.
TEST(D3D9ShaderBlob, TheLayoutOfAOneConstantBlob) {
  std::vector<uint32_t> blob =
      d3d9_blob::make(d3d9_blob::pixel_version, d3d9_blob::native_program{9, {0x11, 0x22}}, {d3d9_blob::float4("tint", 3)});
  std::vector<uint32_t> expected = {
      0xFFFF0300u,
      0x0007FFFEu, 0x42415443u /* CTAB */, 1, 0x00030002u, 0x00040001u,
      0x04010302u /* vector, float, 1 row, 4 columns */, 1 /* element */, 0x746E6974u /* tint */,
      0x0004FFFEu, 0x5654414Eu /* NATV */, 9, 0x11, 0x22,
      0x0000FFFFu,
  };
  EXPECT_EQ(blob, expected);
  // The end token is found however much memory follows it.
  blob.push_back(0xDEADBEEFu);
  d3d9_blob::parsed p = d3d9_blob::parse(blob.data());
  EXPECT_EQ(p.words, expected.size());
  EXPECT_EQ(p.program_id, 9u);
  EXPECT_EQ(p.native_parameters, (std::vector<uint32_t>{0x11, 0x22}));
}

// Each declared form comes back as written: arrays, row-major matrices (four
// registers an element), scalars and both sampler kinds.
TEST(D3D9ShaderBlob, TypedConstantsComeBackAsDeclared) {
  using d3d9_blob::value_class;
  using d3d9_blob::value_type;
  struct row {
    constant made;
    uint16_t set, first, registers;
    value_class klass;
    value_type type;
    uint8_t rows, columns;
    uint16_t elements;
  } const rows[] = {
      {d3d9_blob::float4("light_colours", 12, 8), 2, 12, 8, value_class::vector, value_type::floating, 1, 4, 8},
      {d3d9_blob::float4x4("worldViewProj", 0), 2, 0, 4, value_class::matrix_rows, value_type::floating, 4, 4, 1},
      {d3d9_blob::float4x4("bones", 20, 3), 2, 20, 12, value_class::matrix_rows, value_type::floating, 4, 4, 3},
      {d3d9_blob::float1("opacity", 5), 2, 5, 1, value_class::scalar, value_type::floating, 1, 1, 1},
      {d3d9_blob::sampler2d("diffuse_map", 2), 3, 2, 1, value_class::object, value_type::sampler_2d, 1, 1, 1},
      {d3d9_blob::sampler_cube("env_map", 7), 3, 7, 1, value_class::object, value_type::sampler_cube, 1, 1, 1},
  };
  std::vector<constant> table;
  for (const row& r : rows) {
    EXPECT_EQ(r.made.register_set, r.set) << r.made.name;
    EXPECT_EQ(r.made.register_index, r.first) << r.made.name;
    EXPECT_EQ(r.made.register_count, r.registers) << r.made.name;
    EXPECT_EQ(r.made.klass, r.klass) << r.made.name;
    EXPECT_EQ(r.made.type, r.type) << r.made.name;
    EXPECT_EQ(r.made.rows, r.rows) << r.made.name;
    EXPECT_EQ(r.made.columns, r.columns) << r.made.name;
    EXPECT_EQ(r.made.elements, r.elements) << r.made.name;
    table.push_back(r.made);
  }
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::vertex_version, {0x51, {1, 2, 3}}, table);
  d3d9_blob::parsed p = d3d9_blob::parse(blob.data(), blob.size());
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.constants, table);
  EXPECT_EQ(p.native_parameters, (std::vector<uint32_t>{1, 2, 3}));
}

// Each damage makes a well-made blob one its readers refuse; the rest of
// the blob stays as it was.
TEST(D3D9ShaderBlob, DamagedVariantsAreRefused) {
  const std::vector<uint32_t> good =
      d3d9_blob::make(d3d9_blob::pixel_version, 4, {d3d9_blob::float4("a", 0), d3d9_blob::sampler2d("bb", 1)});
  ASSERT_TRUE(d3d9_blob::parse(good.data(), good.size()).ok);
  struct row {
    const char* what;
    d3d9_blob::damage how;
    size_t size_change;
  } const rows[] = {{"no end token", d3d9_blob::damage::no_end_token, 1},
                    {"bad version", d3d9_blob::damage::bad_version, 0},
                    {"truncated table", d3d9_blob::damage::truncated_table, 1}};
  for (const row& r : rows) {
    std::vector<uint32_t> blob = d3d9_blob::damaged(good, r.how);
    EXPECT_EQ(blob.size(), good.size() - r.size_change) << r.what;
    EXPECT_NE(blob, good) << r.what;
    // Room after it, so a reader that runs on finds zeros, not the end.
    std::vector<uint32_t> room = blob;
    room.resize(blob.size() + 64, 0);
    EXPECT_FALSE(d3d9_blob::parse(room.data(), room.size()).ok) << r.what;
  }
  // Only the version word differs for a bad version; the table's entry
  // count is kept when it is cut short.
  std::vector<uint32_t> bad_version = d3d9_blob::damaged(good, d3d9_blob::damage::bad_version);
  EXPECT_EQ(bad_version[0], 0xFFFF0400u);
  EXPECT_TRUE(std::equal(good.begin() + 1, good.end(), bad_version.begin() + 1));
  std::vector<uint32_t> cut = d3d9_blob::damaged(good, d3d9_blob::damage::truncated_table);
  EXPECT_EQ(cut[3], 2u);
  EXPECT_EQ(cut.back(), d3d9_blob::end_token);
}

TEST(D3D9ShaderBlob, MalformedBlobsAreRefused) {
  std::vector<uint32_t> good = d3d9_blob::make(d3d9_blob::vertex_version, 1, {{"a", 2, 0, 1}});
  struct row {
    const char* what;
    std::vector<uint32_t> words;
  } rows[] = {
      {"no version", {0x12345678u, d3d9_blob::end_token}},
      {"version 4", {0xFFFE0400u, d3d9_blob::end_token}},
      {"no end token", std::vector<uint32_t>(good.begin(), good.end() - 1)},
      {"a comment past the end", {d3d9_blob::vertex_version, 0x0010FFFEu, 0, 0}},
      {"an instruction past the end", {d3d9_blob::vertex_version, 0x05000001u, 0, 0}},
      {"a table entry past its comment", {d3d9_blob::vertex_version, 0x0003FFFEu, 0x42415443u, 1, 0x00020000u,
                                          d3d9_blob::end_token}},
      {"a name past its comment", {d3d9_blob::vertex_version, 0x0004FFFEu, 0x42415443u, 1, 0, 0x00400001u,
                                   d3d9_blob::end_token}},
      {"empty", {}},
  };
  for (const row& r : rows) {
    d3d9_blob::parsed p = d3d9_blob::parse(r.words.data(), r.words.size());
    EXPECT_FALSE(p.ok) << r.what;
  }
  EXPECT_FALSE(d3d9_blob::parse(nullptr).ok);
  // Foreign instructions are stepped over by their length.
  std::vector<uint32_t> foreign = {d3d9_blob::pixel_version, 0x02000001u, 1, 2, 0x0000FFFEu, d3d9_blob::end_token};
  d3d9_blob::parsed p = d3d9_blob::parse(foreign.data(), foreign.size());
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.program_id, 0u);
  EXPECT_EQ(p.words, 6u);
}

using D3D9Shaders = d3d9_test::device_test;

TEST_F(D3D9Shaders, ShadersAreMadeFromTheirBlobsToTheEndToken) {
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::vertex_version, 42, {{"m", 2, 0, 4}});
  blob.push_back(0x77777777u);  // not part of the shader
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(blob.data(), &vs), D3D_OK);
  EXPECT_EQ(d3d9_control_shader_program(vs), 42u);
  UINT size = 0;
  ASSERT_EQ(vs->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, (blob.size() - 1) * 4);
  std::vector<uint32_t> back(size / 4);
  ASSERT_EQ(vs->GetFunction(back.data(), &size), D3D_OK);
  EXPECT_EQ(back.back(), d3d9_blob::end_token);

  // A vertex blob is no pixel shader; a malformed one leaves the handle null.
  IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  EXPECT_EQ(device_->CreatePixelShader(blob.data(), &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
  uint32_t broken[] = {d3d9_blob::pixel_version, 0x0100FFFEu, d3d9_blob::end_token, 0, 0, 0};
  ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  // The comment claims 256 words the blob does not have; from a foreign
  // pointer the parse stops at the 64 KiB it may read, so give it that much.
  std::vector<uint32_t> padded(broken, broken + 6);
  padded.resize(d3d9_blob::foreign_read_limit_words, 0);
  EXPECT_EQ(device_->CreatePixelShader(padded.data(), &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
  EXPECT_EQ(device_->CreatePixelShader(nullptr, &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(vs->Release(), 0u);
}

// A blob with `filler` words of native parameters before its end token,
// followed by `after` zero words.
std::vector<uint32_t> long_blob(size_t filler, size_t after) {
  std::vector<uint32_t> words =
      d3d9_blob::make(d3d9_blob::vertex_version, {77, std::vector<uint32_t>(filler, 5)}, {d3d9_blob::float4("c", 0)});
  words.resize(words.size() + after, 0);
  return words;
}

// From a foreign pointer at most 64 KiB are read: an end token in the last
// readable word is found, one word further is not. Inside a registered
// extent the blob is read to its end, however long, and never past the
// extent.
TEST_F(D3D9Shaders, FarBlobsNeedARegisteredExtent) {
  const size_t limit = d3d9_blob::foreign_read_limit_words;
  const size_t frame = d3d9_blob::make(d3d9_blob::vertex_version, {77, {}}, {d3d9_blob::float4("c", 0)}).size();
  std::vector<uint32_t> fits = long_blob(limit - frame, 0);
  ASSERT_EQ(fits.size(), limit);
  std::vector<uint32_t> too_long = long_blob(limit - frame + 1, 0);
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(fits.data(), &vs), D3D_OK);
  EXPECT_EQ(d3d9_control_shader_info(vs)->native_parameters.size(), limit - frame);
  vs->Release();
  vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  EXPECT_EQ(device_->CreateVertexShader(too_long.data(), &vs), D3DERR_INVALIDCALL);
  EXPECT_EQ(vs, nullptr);

  // Registered, the longer blob is made; a blob of the same extent whose end
  // token is missing is refused at the extent's end.
  static std::vector<uint32_t> program_set = [] {
    std::vector<uint32_t> words = long_blob(3 * d3d9_blob::foreign_read_limit_words / 2, 0);
    std::vector<uint32_t> tail = d3d9_blob::damaged(d3d9_blob::make(d3d9_blob::pixel_version, 78, {}),
                                                    d3d9_blob::damage::no_end_token);
    words.insert(words.end(), tail.begin(), tail.end());
    return words;
  }();
  d3d9_blob::register_extent(program_set.data(), program_set.size());
  const size_t tail_at = program_set.size() - 7;  // the pixel blob without its end token
  EXPECT_EQ(d3d9_blob::readable_words(program_set.data()), program_set.size());
  EXPECT_EQ(d3d9_blob::readable_words(program_set.data() + tail_at), 7u);
  EXPECT_EQ(d3d9_blob::readable_words(too_long.data()), limit);
  ASSERT_EQ(device_->CreateVertexShader(program_set.data(), &vs), D3D_OK);
  EXPECT_EQ(d3d9_control_shader_program(vs), 77u);
  EXPECT_EQ(vs->Release(), 0u);
  IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  EXPECT_EQ(device_->CreatePixelShader(reinterpret_cast<const DWORD*>(program_set.data() + tail_at), &ps),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
}

// A shader keeps what it was made from; the live counts follow each stage.
TEST_F(D3D9Shaders, ShadersKeepTheirTablesAndPrograms) {
  const size_t vertex_before = d3d9_control_live_shaders(false), pixel_before = d3d9_control_live_shaders(true);
  const std::vector<constant> table = {d3d9_blob::float4x4("worldViewProj", 0), d3d9_blob::sampler_cube("sky", 3)};
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::pixel_version, {0x90, {4, 5}}, table);
  IDirect3DPixelShader9* shaders[3] = {};
  for (IDirect3DPixelShader9*& ps : shaders) ASSERT_EQ(device_->CreatePixelShader(blob.data(), &ps), D3D_OK);
  EXPECT_EQ(d3d9_control_live_shaders(true), pixel_before + 3);
  EXPECT_EQ(d3d9_control_live_shaders(false), vertex_before);
  auto info = d3d9_control_shader_info(shaders[1]);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->version, d3d9_blob::pixel_version);
  EXPECT_EQ(info->program_id, 0x90u);
  EXPECT_EQ(info->native_parameters, (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(info->constants, table);
  ASSERT_NE(info->find("sky"), nullptr);
  EXPECT_EQ(info->find("sky")->type, d3d9_blob::value_type::sampler_cube);
  EXPECT_EQ(info->find("Sky"), nullptr);
  EXPECT_EQ(d3d9_control_bound_shader(true), nullptr);
  device_->SetPixelShader(shaders[2]);
  EXPECT_EQ(d3d9_control_bound_shader(true), d3d9_control_shader_info(shaders[2]));
  device_->SetPixelShader(nullptr);
  for (IDirect3DPixelShader9* ps : shaders) ps->Release();
  EXPECT_EQ(d3d9_control_live_shaders(true), pixel_before);
  // The table outlives its shader for whoever still holds it.
  EXPECT_EQ(info->constants.size(), 2u);
}

}  // namespace
