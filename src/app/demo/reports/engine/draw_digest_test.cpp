/*
 * Checks the draw digest by folding small hand-built logs from the same seed and comparing the
 * results. One builder supplies the base log; each case edits a new log from that builder and
 * expects the digest to stay equal or to differ. No device or renderer is involved.
 */
#include "app/demo/reports/engine/draw_digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "d3d9/d3d9_control.h"

namespace {

d3d9_frame_log two_draws() {
  d3d9_frame_log log{};
  auto constants = std::make_shared<d3d9_constant_image>(256 * 4, 0.5f);
  for (int i = 0; i < 2; ++i) {
    d3d9_draw_snapshot d{};
    d.primitive = D3DPT_TRIANGLELIST;
    // The draws must differ (2 and 3 primitives, programs 0x100 and 0x101), or swapping them below
    // would change nothing.
    d.primitives = 2 + i;
    d.vertices = 6;
    d.vertex_shader_id = 0x100 + i;
    d.vs_constants = constants;  // shared, as between draws that changed none
    d.state_changes = {{7, 1}};
    log.draws.push_back(d);
  }
  return log;
}

TEST(DrawDigest, EqualFramesAgreeAndAnyDrawnDifferenceParts) {
  const d3d9_frame_log base = two_draws();
  const uint64_t want = draw_digest_fold(0, base);
  // The second log allocates its own constant image while the first is still alive, so equality
  // also shows that the image's address stays out of the digest.
  EXPECT_EQ(draw_digest_fold(0, two_draws()), want);

  // Object addresses count only as present or absent.
  d3d9_frame_log moved = two_draws();
  // These only lend two distinct non-null addresses; no texture object lies behind them.
  alignas(16) static uint8_t a[16], b[16];
  for (auto& d : moved.draws) d.textures[0] = reinterpret_cast<IDirect3DBaseTexture9*>(a);
  d3d9_frame_log moved_again = two_draws();
  for (auto& d : moved_again.draws) d.textures[0] = reinterpret_cast<IDirect3DBaseTexture9*>(b);
  EXPECT_EQ(draw_digest_fold(0, moved), draw_digest_fold(0, moved_again));
  EXPECT_NE(draw_digest_fold(0, moved), want);

  struct change {
    const char* what;
    void (*apply)(d3d9_frame_log&);
  };
  const change changes[] = {
      {"one constant bit of the second draw",
       [](d3d9_frame_log& l) {
         // Both draws share one image, so the edit goes into a copy and leaves the first draw's
         // constants alone.
         auto image = std::make_shared<d3d9_constant_image>(*l.draws[1].vs_constants);
         uint32_t bits;
         std::memcpy(&bits, &(*image)[17], 4);
         // Flips the lowest mantissa bit: 0.5f, 0x3F000000, becomes 0x3F000001.
         bits ^= 1;
         std::memcpy(&(*image)[17], &bits, 4);
         l.draws[1].vs_constants = image;
       }},
      // The same registers in a fresh image: a change of image counts.
      {"the image not shared", [](d3d9_frame_log& l) {
         l.draws[1].vs_constants = std::make_shared<d3d9_constant_image>(*l.draws[1].vs_constants);
       }},
      {"a render state's value", [](d3d9_frame_log& l) { l.draws[0].state_changes[0].second = 2; }},
      {"the draw order", [](d3d9_frame_log& l) { std::swap(l.draws[0], l.draws[1]); }},
      {"a program", [](d3d9_frame_log& l) { l.draws[1].pixel_shader_id = 9; }},
      {"a draw fewer", [](d3d9_frame_log& l) { l.draws.pop_back(); }},
  };
  for (const change& c : changes) {
    // A new log per row keeps the changes from adding up.
    d3d9_frame_log l = two_draws();
    c.apply(l);
    EXPECT_NE(draw_digest_fold(0, l), want) << c.what;
  }
}

}  // namespace
