/*
 * Exercises nglSaveTexturePng with textures held in memory and no device. Checks look at both the
 * name handed to the writer and the file that results, because the function changes the first and
 * leaves the second to the writer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_working_folder.h"
#include "d3dx/d3dx_control.h"
#include "d3dx/d3dx_test_support.h"
#include "render/ngl/textures/ngl_screenshot.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

namespace fs = std::filesystem;

struct ngl_screenshot_save_test : ::testing::Test {
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so nothing is written without a working
    // folder.
    ASSERT_FALSE(working.path().empty());
    d3dx_control_clear();
  }
  void TearDown() override { d3dx_control_clear(); }
  platform::test_working_folder working{"ruvade_shot"};
};

TEST_F(ngl_screenshot_save_test, saves_the_texture_as_png_with_the_suffix_and_backslashes) {
  // Alphas of 0xFF, 0x80 and 0 and unequal channels reveal lost alpha or swapped colours.
  platform::d3dx_test::cpu_texture pixels(2, 2, D3DFMT_A8R8G8B8, {0xFF336699, 0xFF000000, 0x80FFFFFF, 0x00123456});
  nglTexture texture{};
  texture.d3d_texture = &pixels;
  fs::create_directories("shots/day one");

  const struct {
    const char* name;
    const char* passed;  // what the writer is given
    const char* file;    // where it lands
  } cases[] = {
      {"plain", "plain.png", "plain.png"},
      {"shots/day one/noon", "shots\\day one\\noon.png", "shots/day one/noon.png"},
      {"shots\\mixed/dusk", "shots\\mixed\\dusk.png", nullptr},  // no such folder
  };
  for (const auto& c : cases) {
    HRESULT result = nglSaveTexturePng(&texture, c.name);
    EXPECT_EQ(result == D3D_OK, c.file != nullptr) << c.name;
    // Checked for the failing case too: the name is recorded even when no file can be written.
    EXPECT_EQ(d3dx_control_saved_files().back().name, c.passed);
    if (!c.file) continue;
    d3dx_png_image image;
    std::string error;
    ASSERT_TRUE(d3dx_control_read_png(c.file, &image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF336699, 0xFF000000, 0x80FFFFFF, 0x00123456}));
  }
}

TEST_F(ngl_screenshot_save_test, a_name_that_leaves_the_folder_is_refused_by_the_writer_not_rewritten) {
  platform::d3dx_test::cpu_texture pixels(1, 1, D3DFMT_A8R8G8B8, {0xFFFFFFFF});
  nglTexture texture{};
  texture.d3d_texture = &pixels;
  EXPECT_EQ(nglSaveTexturePng(&texture, "../escape"), D3DERR_INVALIDCALL);
  // Only the slash is converted; the leading dots reach the writer, whose error comes back
  // unchanged.
  EXPECT_EQ(d3dx_control_saved_files().back().name, "..\\escape.png");
  EXPECT_FALSE(fs::exists(working.path().parent_path() / "escape.png"));
}

TEST_F(ngl_screenshot_save_test, a_missing_texture_is_an_invalid_call) {
  nglTexture empty{};
  EXPECT_EQ(nglSaveTexturePng(nullptr, "x"), D3DERR_INVALIDCALL);
  EXPECT_EQ(nglSaveTexturePng(&empty, "x"), D3DERR_INVALIDCALL);
  // The guard returns before the writer is called, so nothing is recorded.
  EXPECT_TRUE(d3dx_control_saved_files().empty());
}

}  // namespace
