#include "d3d9/d3d9_shader_blob.h"

#include <gtest/gtest.h>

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

// The byte layout, written out by hand: a version, the table comment, the
// native comment and the end token.
TEST(D3D9ShaderBlob, TheLayoutOfAOneConstantBlob) {
  std::vector<uint32_t> blob = d3d9_blob::make(d3d9_blob::pixel_version, 9, {{"tint", 2, 3, 1}});
  std::vector<uint32_t> expected = {
      0xFFFF0300u,
      0x0005FFFEu, 0x42415443u /* CTAB */, 1, 0x00030002u, 0x00040001u, 0x746E6974u /* tint */,
      0x0002FFFEu, 0x5654414Eu /* NATV */, 9,
      0x0000FFFFu,
  };
  EXPECT_EQ(blob, expected);
  // The end token is found however much memory follows it.
  blob.push_back(0xDEADBEEFu);
  EXPECT_EQ(d3d9_blob::parse(blob.data()).words, expected.size());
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
  // The comment claims 256 words the blob does not have; the parse stops at
  // the 1 << 20 words it may read, so give it a buffer that large.
  std::vector<uint32_t> padded(broken, broken + 6);
  padded.resize(1u << 20, 0);
  EXPECT_EQ(device_->CreatePixelShader(padded.data(), &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(ps, nullptr);
  EXPECT_EQ(device_->CreatePixelShader(nullptr, &ps), D3DERR_INVALIDCALL);
  EXPECT_EQ(vs->Release(), 0u);
}

}  // namespace
