#include "d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/test_working_folder.h"
#include "d3d9/d3d9_test_device.h"
#include "d3dx/d3dx_control.h"
#include "d3dx/d3dx_png.h"
#include "d3dx/d3dx_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::d3dx_test::cpu_texture;

// Each test runs in a fresh folder of its own, the current folder while it runs.
class D3dxSave : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test writes files when the folder
  // could not be made. Clearing the record lets a test expect exact counts from zero.
  void SetUp() override {
    ASSERT_FALSE(working_.path().empty());
    folder_ = working_.path();
    d3dx_control_clear();
  }
  // Clears again so that a later test in the same process does not count the saves made here.
  void TearDown() override { d3dx_control_clear(); }
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string, so a caller comparing two reads must first know that the file exists.
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // As a member it is built before SetUp runs and lasts until after TearDown, so the relative
  // names hold for the whole test.
  platform::test_working_folder working_{"ruvade_d3dx"};
  fs::path folder_;
};

// The alphas run from 0x00 to 0xFF and the channels differ within the first pixels, so a save that
// drops alpha, multiplies by it or swaps red and blue cannot pass.
const std::vector<uint32_t> three_by_two = {0xFF102030, 0x80405060, 0x00708090,
                                            0x12345678, 0xFFFFFFFF, 0x01000000};

// Rows are 3 words wide but stored 5 words apart, so the pitch is 20 bytes with 12 bytes of
// pixels. A writer that took rows as tightly packed would put the filler word 0xA5A5A5A5 in the
// second row.
TEST_F(D3dxSave, WritesLevelZeroAsRgbaPngSkippingTheRowPadding) {
  cpu_texture texture(3, 2, D3DFMT_A8R8G8B8, three_by_two, /*pitch_words=*/5);
  ASSERT_EQ(D3DXSaveTextureToFileA("shot.png", D3DXIFF_PNG, &texture, nullptr), D3D_OK);
  // Each successful lock must be paired with an unlock, and the save needs just one of each.
  EXPECT_EQ(texture.locks, 1);
  EXPECT_EQ(texture.unlocks, 1);
  d3dx_png_image image;
  std::string error;
  ASSERT_TRUE(d3dx_control_read_png("shot.png", &image, &error)) << error;
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.pixels, three_by_two);
  auto files = d3dx_control_saved_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "shot.png");
  EXPECT_EQ(files[0].host_path, "shot.png");
  EXPECT_EQ(files[0].width, 3u);
  EXPECT_EQ(files[0].result, D3D_OK);
}

// The top byte of an X8 pixel carries no alpha, so whatever is stored there must come back as
// 0xFF: 0x00708090 is read as 0xFF708090.
TEST_F(D3dxSave, X8TexturesAreWrittenOpaque) {
  cpu_texture texture(3, 2, D3DFMT_X8R8G8B8, three_by_two);
  ASSERT_EQ(D3DXSaveTextureToFileA("x8.png", D3DXIFF_PNG, &texture, nullptr), D3D_OK);
  d3dx_png_image image;
  ASSERT_TRUE(d3dx_control_read_png("x8.png", &image, nullptr));
  for (size_t i = 0; i < three_by_two.size(); ++i) EXPECT_EQ(image.pixels[i], three_by_two[i] | 0xFF000000u);
}

// Each row spoils one thing about a call that would otherwise save, so a refusal can be laid to
// that one cause.
TEST_F(D3dxSave, RefusesFormatsAndKindsItDoesNotWrite) {
  cpu_texture argb(3, 2, D3DFMT_A8R8G8B8, three_by_two);
  cpu_texture r5g6b5(3, 2, D3DFMT_R5G6B5, three_by_two);
  cpu_texture cube(3, 2, D3DFMT_A8R8G8B8, three_by_two);
  cube.type = D3DRTYPE_CUBETEXTURE;
  cpu_texture locked_out(3, 2, D3DFMT_A8R8G8B8, three_by_two);
  locked_out.refuse_lock = true;
  const struct {
    const char* what;
    D3DXIMAGE_FILEFORMAT format;
    IDirect3DBaseTexture9* texture;
  } cases[] = {
      {"bmp", D3DXIFF_BMP, &argb},          {"dds", D3DXIFF_DDS, &argb},
      {"16-bit pixels", D3DXIFF_PNG, &r5g6b5}, {"cube", D3DXIFF_PNG, &cube},
      {"no texture", D3DXIFF_PNG, nullptr}, {"lock refused", D3DXIFF_PNG, &locked_out},
  };
  // All rows use the same file name, so a single check afterwards shows that none of them left a
  // file.
  for (const auto& c : cases) {
    EXPECT_EQ(D3DXSaveTextureToFileA("refused.png", c.format, c.texture, nullptr), D3DERR_INVALIDCALL) << c.what;
  }
  EXPECT_FALSE(fs::exists("refused.png"));
  // Refused calls are recorded as well, one entry for each row.
  EXPECT_EQ(d3dx_control_saved_files().size(), std::size(cases));
}

TEST_F(D3dxSave, WindowsNamesMapIntoTheCurrentFolderAndNeverOutOfIt) {
  // A sibling whose name begins with the working folder's full path: a check that only compared
  // leading characters would take "/tmp/x_outside" for something inside "/tmp/x".
  const std::string outside = folder_.string() + "_outside";
  std::string outside_windows = outside;  // "/tmp/x" as the engine would name it: "\\tmp\\x"
  for (char& c : outside_windows) c = c == '/' ? '\\' : c;
  fs::create_directory("Shots");
  fs::create_directory(outside);
  // The name "away" lies inside the folder while its target does not, so the check has to follow
  // links and not just tidy the dots out of the path.
  fs::create_directory_symlink(outside, "away");
  std::ofstream(outside + "/victim.png") << "keep";
  fs::create_symlink(outside + "/victim.png", "link.png");
  cpu_texture texture(3, 2, D3DFMT_A8R8G8B8, three_by_two);
  const struct {
    std::string name;
    HRESULT result;
    const char* host;  // where it lands when written
  } cases[] = {
      {"Shots\\a.png", D3D_OK, "Shots/a.png"},
      {"shots\\b.png", D3D_OK, "Shots/b.png"},  // folders match without case
      {"Shots\\..\\c.png", D3D_OK, "c.png"},
      {"C:d.png", D3D_OK, "d.png"},  // drive-relative: the current folder
      {outside_windows + "\\e.png", D3DERR_INVALIDCALL, nullptr},         // absolute
      {"C:" + outside_windows + "\\f.png", D3DERR_INVALIDCALL, nullptr},  // drive-absolute
      {"..\\" + outside.substr(outside.rfind('/') + 1) + "\\g.png", D3DERR_INVALIDCALL, nullptr},
      {"Shots\\..\\..\\h.png", D3DERR_INVALIDCALL, nullptr},
      {"away\\i.png", D3DERR_INVALIDCALL, nullptr},  // a folder linked outside
      {"link.png", E_FAIL, nullptr},               // a file linked outside is not followed
      {"missing\\j.png", E_FAIL, nullptr},
      {"", D3DERR_INVALIDCALL, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D3DXSaveTextureToFileA(c.name.c_str(), D3DXIFF_PNG, &texture, nullptr), c.result) << c.name;
    // Reading through the exact host path also shows where the file landed: "shots\\b.png" must be
    // found in the existing "Shots" folder.
    if (c.host) {
      d3dx_png_image image;
      std::string error;
      EXPECT_TRUE(d3dx_control_read_png(c.host, &image, &error)) << c.name << ": " << error;
    }
  }
  // Nothing reached the folder outside, and the file linked there is untouched.
  std::vector<std::string> outside_files;
  for (const auto& entry : fs::directory_iterator(outside)) outside_files.push_back(entry.path().filename());
  EXPECT_EQ(outside_files, std::vector<std::string>{"victim.png"});
  EXPECT_EQ(slurp(outside + "/victim.png"), "keep");
  // "Shots\\..\\..\\h.png" goes down one folder and up two, so it would have ended in the parent
  // folder.
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "h.png"));
  // This folder lies beside the working folder, not in it, so the test removes it itself.
  fs::remove_all(outside);
}

TEST_F(D3dxSave, AFailedSaveLeavesTheEarlierFileWhole) {
  cpu_texture first(3, 2, D3DFMT_A8R8G8B8, three_by_two);
  ASSERT_EQ(D3DXSaveTextureToFileA("same.png", D3DXIFF_PNG, &first, nullptr), D3D_OK);
  const std::string before = slurp("same.png");
  // The fault is used up by one save, which is why the same call succeeds further down.
  d3dx_control_fail_next_save(E_FAIL);
  // A different size and colour make a partial overwrite visible in the byte comparison.
  cpu_texture second(1, 1, D3DFMT_A8R8G8B8, {0xFF000000});
  EXPECT_EQ(D3DXSaveTextureToFileA("same.png", D3DXIFF_PNG, &second, nullptr), E_FAIL);
  EXPECT_EQ(slurp("same.png"), before);
  // A save that works replaces it whole.
  EXPECT_EQ(D3DXSaveTextureToFileA("same.png", D3DXIFF_PNG, &second, nullptr), D3D_OK);
  d3dx_png_image image;
  ASSERT_TRUE(d3dx_control_read_png("same.png", &image, nullptr));
  EXPECT_EQ(image.pixels, std::vector<uint32_t>{0xFF000000});
}

// With the device stand-in: a render target cannot be locked, yet it saves
// (the device's own read), showing what was cleared into it.
class D3dxDeviceSave : public d3d9_test::device_test {
 protected:
  // The override replaces the base set-up, so it has to call it first to have a device. The record
  // of saves is not cleared because these tests do not read it.
  void SetUp() override {
    device_test::SetUp();
    ASSERT_FALSE(working_.path().empty());
  }
  platform::test_working_folder working_{"ruvade_d3dx"};
};

TEST_F(D3dxDeviceSave, RenderTargetSavesWhatWasClearedIntoIt) {
  IDirect3DTexture9* target = texture(8, 4, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  ASSERT_NE(target, nullptr);
  IDirect3DSurface9* surface = nullptr;
  // The surface comes back with a reference of its own, released at the end separately from the
  // texture's.
  ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
  // Without a depth surface the clear concerns the colour target alone.
  ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
  EXPECT_EQ(D3DXSaveTextureToFileA("target.png", D3DXIFF_PNG, target, nullptr), D3D_OK);
  d3dx_png_image image;
  std::string error;
  ASSERT_TRUE(d3dx_control_read_png("target.png", &image, &error)) << error;
  EXPECT_EQ(image.width, 8u);
  EXPECT_EQ(image.height, 4u);
  // 8 x 4 gives 32 pixels, all of the cleared colour.
  EXPECT_EQ(image.pixels, std::vector<uint32_t>(32, 0xFF204060));
  device_->SetRenderTarget(0, nullptr);
  surface->Release();
  target->Release();
}

TEST_F(D3dxDeviceSave, ManagedTextureSavesItsLockedPixels) {
  IDirect3DTexture9* managed = texture(2, 2, 0, D3DPOOL_MANAGED, D3DFMT_X8R8G8B8);
  ASSERT_NE(managed, nullptr);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t pixels[4] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
  // Each row is 2 pixels of 4 bytes, so 8 bytes. Rows are placed by the pitch the lock reports,
  // which may be larger than that.
  for (int y = 0; y < 2; ++y) memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, pixels + y * 2, 8);
  managed->UnlockRect(0);
  EXPECT_EQ(D3DXSaveTextureToFileA("managed.png", D3DXIFF_PNG, managed, nullptr), D3D_OK);
  d3dx_png_image image;
  ASSERT_TRUE(d3dx_control_read_png("managed.png", &image, nullptr));
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}));
  managed->Release();
}


// Pictures from memory: what the loader makes of good bytes, and that bad
// bytes of every kind are refused with a reason and no texture.
using D3dxLoad = d3d9_test::device_test;

// `rgba` must hold width * height * 4 bytes, since the encoder gets only a pointer and cannot
// check it.
std::vector<uint8_t> png_of(UINT width, UINT height, const std::vector<uint8_t>& rgba) {
  return platform::d3dx::png_encode_rgba(rgba.data(), width, height);
}

// Level `level` of a texture as A8R8G8B8 words, row by row.
std::vector<uint32_t> read_level(IDirect3DTexture9* t, UINT level) {
  // The checks here are the non-fatal kind because a fatal one cannot be used in a function that
  // returns a value.
  D3DSURFACE_DESC desc{};
  EXPECT_EQ(t->GetLevelDesc(level, &desc), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The result has no padding, so it compares directly with a literal list of pixels.
  std::vector<uint32_t> out(size_t{desc.Width} * desc.Height);
  for (UINT y = 0; y < desc.Height; ++y)
    memcpy(&out[size_t{y} * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
  t->UnlockRect(level);
  return out;
}

TEST_F(D3dxLoad, MakesAManagedTextureWithTheFullChainFromAPicture) {
  // 3 x 2 RGBA: red, green, blue / white, black, half grey at half alpha.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                     255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
  const std::vector<uint8_t> file = png_of(3, 2, rgba);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_, file.data(), static_cast<UINT>(file.size()), &t), D3D_OK);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(d3dx_last_create_error(), "");
  EXPECT_EQ(t->GetLevelCount(), 2u);  // 3 x 2, then 1 x 1
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 3u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(read_level(t, 0),
            (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0x80808080}));
  // The 1 x 1 level is the rounded mean of the top-left 2 x 2 block
  // (red, green, white, black: 128, 128, 64).
  EXPECT_EQ(read_level(t, 1), (std::vector<uint32_t>{0xFF808040}));
  // A count of zero shows that the caller held the only reference and the loader kept none.
  EXPECT_EQ(t->Release(), 0u);
}

TEST_F(D3dxLoad, RefusesBadPicturesWithAReasonAndNoTexture) {
  // The file is 86 bytes: signature 0 to 7, IHDR 8 to 32, IDAT 33 to 73 with its data from 41 to
  // 69, and IEND 74 to 85. The cuts and the damaged byte below are chosen from this layout.
  const std::vector<uint8_t> good = png_of(2, 2, std::vector<uint8_t>(16, 7));
  std::vector<uint8_t> bad_crc = good;
  bad_crc[45] ^= 0x01;  // inside the image data: the chunk's CRC no longer matches
  // Well formed and one pixel too wide, so only the edge limit can refuse it.
  const std::vector<uint8_t> wide =
      png_of(d3dx_max_file_edge + 1, 1, std::vector<uint8_t>((d3dx_max_file_edge + 1) * 4, 1));
  // Eight bytes, as long as a PNG signature, so it is refused for its content and not for being
  // short.
  const std::vector<uint8_t> not_png = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
  struct bad_case {
    const char* what;
    std::vector<uint8_t> bytes;
    UINT size;  // what the caller claims; the bytes' own size when 0
    const char* reason;
  };
  const bad_case cases[] = {
      {"empty", {}, 0, "signature"},
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), 0, "past the end"},
      {"cut inside the image data", std::vector<uint8_t>(good.begin(), good.begin() + 50), 0, "past the end"},
      {"cut before the end chunk", std::vector<uint8_t>(good.begin(), good.end() - 12), 0, "truncated"},
      {"damaged", bad_crc, 0, "CRC"},
      {"another form", not_png, 0, "signature"},
      {"wider than the limit", wide, 0, "above the limit"},
      // Refused on the claimed size alone: nothing past the buffer is read.
      {"more bytes than the limit", good, d3dx_max_file_bytes + 1, "above the limit"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the loader cleared it.
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(&device_);  // must come back null
    const UINT size = c.size != 0 ? c.size : static_cast<UINT>(c.bytes.size());
    // An empty vector may hand out a null pointer. The filler keeps the pointer valid, so the
    // empty case tests the size and not a null argument.
    const uint8_t filler = 0;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, c.bytes.empty() ? &filler : c.bytes.data(), size, &t),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(std::string(d3dx_last_create_error()).find(c.reason), std::string::npos) << d3dx_last_create_error();
  }
  // A null device or null result pointer is a fault of the call, not of the picture, and gets a
  // different code from the cases above.
  IDirect3DTexture9* t = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, good.data(), static_cast<UINT>(good.size()), &t),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_, good.data(), static_cast<UINT>(good.size()), nullptr),
            D3DERR_INVALIDCALL);
}

}  // namespace
