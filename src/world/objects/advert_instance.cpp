#include "world/objects/advert_instance.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "hero/cameras/camera_switch.h"
#include "render/city/view/world_view.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// The 22 billboard shapes and numbers the service knows, each with the city
// texture it replaces.
constexpr const char* subscriber_names[] = {
    "BILLBOARD_2x1_00", "BILLBOARD_2x1_01", "BILLBOARD_2x1_02", "BILLBOARD_2x1_03", "BILLBOARD_2x1_04",
    "BILLBOARD_2x1_05", "BILLBOARD_2x1_06", "BILLBOARD_2x1_07", "BILLBOARD_2x1_08", "BILLBOARD_2x1_09",
    "BILLBOARD_2x1_10", "BILLBOARD_2x1_11", "BILLBOARD_1x2_00", "BILLBOARD_1x2_02", "BILLBOARD_1x2_03",
    "BILLBOARD_1x2_04", "BILLBOARD_1x2_05", "BILLBOARD_1x2_06", "BILLBOARD_1x1_00", "BILLBOARD_1x1_01",
    "BILLBOARD_1x1_02", "BILLBOARD_1x1_03"};
constexpr const char* texture_names[] = {
    "ADVERT_2X1_00", "ADVERT_2X1_01", "ADVERT_2X1_02", "ADVERT_2X1_03", "ADVERT_2X1_04", "ADVERT_2X1_05",
    "ADVERT_2X1_06", "ADVERT_2X1_07", "ADVERT_2X1_08", "ADVERT_2X1_09", "ADVERT_2X1_10", "ADVERT_2X1_11",
    "ADVERT_1X2_00", "ADVERT_1X2_02", "ADVERT_1X2_03", "ADVERT_1X2_04", "ADVERT_1X2_05", "ADVERT_1X2_06",
    "ADVERT_1X1_00", "ADVERT_1X1_01", "ADVERT_1X1_02", "ADVERT_1X1_03"};
constexpr int shape_count = 22;
static_assert(sizeof subscriber_names / sizeof *subscriber_names == shape_count);
static_assert(sizeof texture_names / sizeof *texture_names == shape_count);

// An upright quad facing along z, left edge at x, bottom at y.
constexpr advert_billboard_row upright(float x, float bottom, float top, float right, float z, int shape) {
  return {{{x, top, z}, {x, bottom, z}, {right, top, z}, {right, bottom, z}},
          subscriber_names[shape],
          texture_names[shape]};
}

// Rows surveyed from the city: the first billboards of the main avenue and
// the last one of the list.
constexpr advert_billboard_row surveyed_row_0 =
    upright(216.51f, 36.42f, 56.27f, 256.36f, -280.60f, 3);                 // 2x1_03
constexpr advert_billboard_row surveyed_row_2 =
    upright(155.66f, 45.41f, 68.95f, 143.59f, -241.15f, 12);                // 1x2_00
constexpr advert_billboard_row surveyed_row_387 =
    upright(116.74f, 32.62f, 56.15f, 128.54f, -91.48f, 15);                 // 1x2_04

// The remaining billboards stand on a grid of blocks over the city, the
// shapes taken in turn; a shape's quad is sized by its aspect (2x1 wide,
// 1x2 tall, 1x1 square).
constexpr advert_billboard_row placed_row(int index) {
  const int shape = index % shape_count;
  const float x = -600.0f + static_cast<float>(index % 24) * 50.0f;
  const float z = -600.0f + static_cast<float>(index / 24) * 75.0f;
  const float bottom = 30.0f + static_cast<float>(index % 5) * 4.0f;
  float width = 16.0f;
  float height = 16.0f;
  if (shape < 12) {
    width = 40.0f;
    height = 20.0f;
  } else if (shape < 18) {
    width = 12.0f;
    height = 24.0f;
  }
  return upright(x, bottom, bottom + height, x + width, z, shape);
}

constexpr std::array<advert_billboard_row, advert_billboard_count> make_table() {
  std::array<advert_billboard_row, advert_billboard_count> rows{};
  for (int i = 0; i < advert_billboard_count; ++i) rows[static_cast<size_t>(i)] = placed_row(i);
  rows[0] = surveyed_row_0;
  rows[2] = surveyed_row_2;
  rows[advert_billboard_count - 1] = surveyed_row_387;
  return rows;
}

constexpr std::array<advert_billboard_row, advert_billboard_count> billboard_rows = make_table();

vector3d corner(const advert_billboard_row* row, int i) {
  return {row->corners[i][0], row->corners[i][1], row->corners[i][2]};
}

}  // namespace

const advert_billboard_row* advert_billboard_table() { return billboard_rows.data(); }

advert_instance::advert_instance(const advert_billboard_row* row_)
    : XMassiveAdClientSubscriber(row_->subscriber_name), row(row_), received(0) {
  for (int i = 0; i < 4; ++i) corners[i] = corner(row, i);
  // Summed in corner order, as the impression test's centre has always been.
  centre.x = (((corners[0].x + corners[1].x) + corners[2].x) + corners[3].x) * 0.25f;
  centre.y = (((corners[0].y + corners[1].y) + corners[2].y) + corners[3].y) * 0.25f;
  centre.z = (((corners[0].z + corners[1].z) + corners[2].z) + corners[3].z) * 0.25f;
  const vector3d a{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
  const vector3d b{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
  normal = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  normal.normalize();
}

bool advert_instance::Accepts(uint32_t) { return true; }

uint32_t advert_instance::OnPicture(const void* data, uint32_t size, uint32_t, uint32_t stamp) {
  char lower[64];
  size_t n = 0;
  for (const char* c = row->texture_name; *c != '\0' && n + 1 < sizeof lower; ++c)
    lower[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  lower[n] = '\0';
  nglTexture* texture = nglGetTexture(compute_string_hash(lower));
  // An unknown name finds the default texture, which is no billboard's.
  if (texture == nullptr || texture == ngl_default_texture) return 0;

  uint32_t kept = 0;
  if (!nglGetTextureStamp(texture, &kept) || kept != stamp) {
    nglSetTextureStamp(texture, stamp);
    if (texture->d3d_texture != nullptr) {
      // The device may still hold the old one from this or the last frame.
      if (!nglTextureUnusedSincePreviousFrame(texture) && nglDevice != nullptr) nglUnbindDeviceState();
      texture->d3d_texture->Release();
      texture->d3d_texture = nullptr;
    }
    IDirect3DTexture9* made = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileInMemory(nglDevice, data, size, &made);
    if (hr == D3D_OK && made != nullptr) {
      texture->d3d_texture = made;
      texture->levels = made->GetLevelCount();
      D3DSURFACE_DESC desc{};
      if (made->GetLevelDesc(0, &desc) == D3D_OK) {
        texture->width = desc.Width;
        texture->height = desc.Height;
      }
    } else {
      debug_printf("advertising: the picture for %s (%u bytes, stamp %u) was refused (0x%08X: %s); "
                   "the billboard stays empty\n",
                   row->texture_name, static_cast<unsigned>(size), static_cast<unsigned>(stamp),
                   static_cast<unsigned>(hr), d3dx_last_create_error());
    }
  }
  received = 1;
  return 1;
}

namespace {

constexpr float screen_width = 640.0f;
constexpr float screen_height = 480.0f;
constexpr float impression_depth = 500.0f;

struct screen_point {
  float x, y, depth;
  bool on_screen;
};

// A world point's place on the virtual screen and its depth along the view
// (the projection's w): counted when on the screen, edges included, and less
// than 500 units ahead.
screen_point project(const advert_view& view, const vector3d& p) {
  vector4 v(p.x, p.y, p.z, 1.0f);
  v = vector4_transform(vector4_transform(v, view.view), view.projection_to_screen);
  screen_point s{0.0f, 0.0f, v.w, false};
  if (v.w == 0.0f || !std::isfinite(v.w)) return s;
  s.x = v.x / v.w;
  s.y = v.y / v.w;
  s.on_screen = s.x >= 0.0f && s.x <= screen_width && s.y >= 0.0f && s.y <= screen_height && s.depth >= 0.0f &&
                s.depth < impression_depth;
  return s;
}

float screen_length_squared(const screen_point& a, const screen_point& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

advert_view advert_current_view() {
  advert_view v;
  v.view = render_view_matrix();
  v.projection_to_screen = render_projection_matrix();
  // "USER_CAM" in a debug camera mode; with no game to ask, the camera the
  // frame's view was made from.
  if (!get_view_position(nullptr, &v.camera)) {
    const matrix4x4& cam = g_world_view.camera;
    v.camera = vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  }
  return v;
}

bool advert_instance::impression(const advert_view& view, advert_impression_record* out, bool report) {
  if (!project(view, centre).on_screen) return false;
  screen_point s[4];
  int counted = 0;
  for (int i = 0; i < 4; ++i) {
    s[i] = project(view, corners[i]);
    if (s[i].on_screen) ++counted;
  }
  if (counted < 2) return false;
  vector3d to_camera(view.camera.x - centre.x, view.camera.y - centre.y, view.camera.z - centre.z);
  to_camera.normalize();
  const float mean = (screen_length_squared(s[0], s[3]) + screen_length_squared(s[1], s[2])) * 0.5f;

  advert_impression_record record;
  memset(&record, 0, sizeof record);
  record.byte_8 = 1;
  record.screen_height = 480;
  record.screen_width = 640;
  record.size = static_cast<int32_t>(std::sqrt(mean));
  record.facing = normal.x * to_camera.x + normal.y * to_camera.y + normal.z * to_camera.z;
  if (out != nullptr) *out = record;
  if (report) SetImpression(&record);
  return true;
}

void advert_instance::OnImpressionRequest() { impression(advert_current_view(), nullptr); }
