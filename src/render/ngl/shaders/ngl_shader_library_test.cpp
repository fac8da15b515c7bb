/*
 * Gives shader byte code to the shader manager on the test device and checks what the installed
 * library makes of it. One test loads the programs, releases the library and compares counts of
 * live device objects; the other cuts or relabels a blob and expects no shader and a logged
 * message.
 */
#include "render/ngl/shaders/ngl_shader_library.h"

#include <gtest/gtest.h>

#include "fixtures/support/debug_capture.h"
#include "render/postprocess/postprocess_test_support.h"

namespace {

using ngl_shader_library_test = postprocess_device_test;

TEST_F(ngl_shader_library_test, pack_byte_code_becomes_device_shaders_that_go_with_the_library) {
  const size_t before = d3d9_control_live_objects();
  load_programs();
  IDirect3DPixelShader9* bloom = pixel_shader("bloom");
  ASSERT_NE(bloom, nullptr);
  EXPECT_EQ(d3d9_control_shader_program(bloom), postprocess_shader_writer::program_base + 0x200u + 13u);
  EXPECT_GT(d3d9_control_live_objects(), before);
  // The device still lives here, so the count can fall back to its start only if the manager
  // released its shaders itself.
  ngliReleaseShaderLibrary();
  EXPECT_EQ(d3d9_control_live_objects(), before);
  EXPECT_EQ(pixel_shader("bloom"), nullptr);
  // The release also reset the renderer's services, so they are put back for whatever runs next.
  ngliInstallShaderLibrary();
}

TEST_F(ngl_shader_library_test, damaged_byte_code_makes_no_shader_and_says_so) {
  std::vector<uint32_t> words = d3d9_blob::make(d3d9_blob::pixel_version, 7);
  const uint32_t hash = 0x1234u;
  struct damage {
    size_t keep_words;  // the resource's size, cut before the end token
    uint32_t first;     // the version word
  };
  const damage cases[] = {{words.size() - 1, d3d9_blob::pixel_version},  // no end token within the size
                          {1, d3d9_blob::pixel_version},
                          {words.size(), d3d9_blob::vertex_version}};  // a vertex blob as a pixel shader
  for (const damage& d : cases) {
    std::vector<uint32_t> copy = words;
    copy[0] = d.first;
    // A fresh capture each pass, so an earlier case's message cannot satisfy this one.
    debug_capture capture;
    g_shader_manager.create_pixel_shader(hash, reinterpret_cast<const uint8_t*>(copy.data()),
                                         static_cast<uint32_t>(d.keep_words * 4));
    EXPECT_EQ(g_shader_manager.find_pixel_shader(hash), nullptr);
    EXPECT_NE(capture.text().find("damaged"), std::string::npos);
  }
  // The same hash, refused three times above, now takes the whole blob: a failed creation does not
  // block its key.
  g_shader_manager.create_pixel_shader(hash, reinterpret_cast<const uint8_t*>(words.data()),
                                       static_cast<uint32_t>(words.size() * 4));
  EXPECT_NE(g_shader_manager.find_pixel_shader(hash), nullptr);
}

}  // namespace
