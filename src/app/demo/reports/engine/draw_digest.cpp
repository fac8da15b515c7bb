#include "app/demo/reports/engine/draw_digest.h"

#include <cstdio>
#include <cstring>

#include "d3d9/d3d9_control.h"

namespace {

constexpr uint64_t fnv_start = 14695981039346656037ull;

struct fnv64 {
  uint64_t h;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void word(uint32_t v) { bytes(&v, sizeof v); }
  void present(const void* p) { word(p != nullptr ? 1u : 0u); }
  // A zero byte leaves only the multiply, so a run of zero words is one
  // multiply by the prime's power: the same hash as byte by byte, at a
  // fraction of the cost on constant images that are mostly unused
  // registers.
  void floats(const float* v, size_t n) {
    size_t i = 0;
    while (i < n) {
      uint32_t w;
      std::memcpy(&w, v + i, 4);
      if (w != 0) {
        word(w);
        ++i;
        continue;
      }
      size_t run = 0;
      for (uint32_t q[4]; i + 4 <= n; i += 4, run += 4) {  // four words at a time while all are zero
        std::memcpy(q, v + i, sizeof q);
        if ((q[0] | q[1] | q[2] | q[3]) != 0) break;
      }
      while (i < n && (std::memcpy(&w, v + i, 4), w == 0)) ++run, ++i;
      h *= prime_power(run * 4);
    }
  }
  static uint64_t prime_power(size_t e) {
    uint64_t result = 1, base = 1099511628211ull;
    for (; e != 0; e >>= 1, base *= base)
      if (e & 1) result *= base;
    return result;
  }
};

// A constant image is shared by the draws between which none changed: its
// registers are folded once, where it first appears, and after that only
// its ordinal among the images seen in the frame.
struct image_cache {
  const d3d9_constant_image* last = nullptr;
  uint32_t ordinal = 0;
};

void fold_image(fnv64& f, const std::shared_ptr<const d3d9_constant_image>& image, image_cache& cache) {
  if (image == nullptr) {
    f.word(0);
    return;
  }
  if (image.get() == cache.last) {
    f.word(cache.ordinal);
    return;
  }
  cache.last = image.get();
  f.word(++cache.ordinal);
  f.floats(image->data(), image->size());
}

uint64_t g_digest = fnv_start;
uint32_t g_frames = 0;
uint64_t g_draws = 0;
uint32_t g_last_present = 0;

}  // namespace

namespace {

uint64_t fold_draws(uint64_t digest, const std::vector<d3d9_draw_snapshot>& draws) {
  fnv64 f{digest};
  image_cache vs, ps;
  f.word(static_cast<uint32_t>(draws.size()));
  for (const d3d9_draw_snapshot& d : draws) {
    f.word(static_cast<uint32_t>(d.primitive));
    f.word((d.indexed ? 1u : 0u) | (d.user_pointer ? 2u : 0u));
    f.word(d.primitives), f.word(d.start), f.word(d.vertices);
    f.word(d.vertex_shader_id), f.word(d.pixel_shader_id);
    f.present(d.declaration);
    for (int s = 0; s < 16; ++s) {
      f.present(d.streams[s]);
      if (d.streams[s] != nullptr) f.word(d.stream_offsets[s]), f.word(d.stream_strides[s]);
    }
    f.present(d.indices);
    for (IDirect3DBaseTexture9* t : d.textures) f.present(t);
    for (IDirect3DSurface9* t : d.targets) f.present(t);
    f.present(d.depth);
    f.word(d.viewport.X), f.word(d.viewport.Y), f.word(d.viewport.Width), f.word(d.viewport.Height);
    f.bytes(&d.viewport.MinZ, sizeof(float)), f.bytes(&d.viewport.MaxZ, sizeof(float));
    f.bytes(&d.scissor, sizeof d.scissor);
    f.word(static_cast<uint32_t>(d.state_changes.size()));
    for (const auto& [state, value] : d.state_changes) f.word(state), f.word(value);
    f.word(static_cast<uint32_t>(d.user_vertices.size()));
    f.bytes(d.user_vertices.data(), d.user_vertices.size());
    fold_image(f, d.vs_constants, vs);
    fold_image(f, d.ps_constants, ps);
  }
  return f.h;
}

}  // namespace

uint64_t draw_digest_fold(uint64_t digest, const d3d9_frame_log& frame) { return fold_draws(digest, frame.draws); }

void draw_digest_frame() {
  const uint32_t presents = d3d9_control_presents();
  if (presents == 0 || presents == g_last_present || g_frames >= draw_digest_frame_limit) return;
  g_last_present = presents;
  // Only the draws: the frame's calls are never written out for it.
  const std::vector<d3d9_draw_snapshot>& draws = d3d9_control_last_draws();
  g_digest = fold_draws(g_digest, draws);
  g_draws += draws.size();
  ++g_frames;
}

uint64_t draw_digest_value() { return g_digest; }
uint32_t draw_digest_frames() { return g_frames; }

int draw_digest_line(char* out, size_t size) {
  const int n = snprintf(out, size, "draw digest: 0x%016llx over %u presented frames, %llu draws",
                         static_cast<unsigned long long>(g_digest), g_frames, static_cast<unsigned long long>(g_draws));
  return n < 0 ? 0 : n;
}

void draw_digest_reset() {
  g_digest = fnv_start;
  g_frames = 0;
  g_draws = 0;
  g_last_present = 0;
}
