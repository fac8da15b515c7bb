// Segments against an 80,000-triangle terrain mesh: ours (collision mesh
// blocks with their embedded trees, the mesh segment test, both faces hit)
// against Bullet's btBvhTriangleMeshShape over the same triangles, ray cast
// two-sided, in the same run. The terrain is eight blocks of 10,000
// triangles (a block's index positions are 16-bit); each segment is tested
// against every block, as a query over the eight meshes would. Without Bullet
// the reference benchmark reports a skip.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/mesh_block_writer.h"
#include "physics/collision/static_world/mesh_collision.h"
#include "physics/collision_geometry.h"

#ifdef BENCH_HAVE_BULLET
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace {

// 25 rows of quads per tile, so a block gets 200 * 25 * 2 = 10,000 triangles. quads_z must stay a
// multiple of tiles: the division in terrain() drops a remainder, and segments would still be
// drawn over the missing rows.
constexpr int quads_x = 200, quads_z = 200, tiles = 8;
constexpr float cell = 2.0f;
constexpr int segment_count = 4096;

// Stays within 3.5 of zero, so segments running from y = 15 to y = -15 start above the surface and
// end below it.
float height(int i, int k) { return 3.0f * std::sin(i * 0.21f) * std::cos(k * 0.17f) + 0.5f * std::sin(i * 1.3f + k); }
vector3d corner(int i, int k) { return vector3d(i * cell, height(i, k), k * cell); }

struct terrain {
  // Owns the bytes that the entries of meshes point into, so a buffer must live as long as its
  // mesh.
  std::vector<std::unique_ptr<fixture_buffer>> blocks;
  std::vector<std::unique_ptr<cg_mesh>> meshes;
  // Per slant (0: vertical probes; 20: up to 20 units aside), the segments.
  std::vector<vector3d> starts[2], ends[2];
  size_t triangles = 0;
#ifdef BENCH_HAVE_BULLET
  // 32-bit indices, because addTriangle here shares no vertices: 80,000 triangles make 240,000 of
  // them. Declared before the shape, which keeps a pointer to it and so must be destroyed first.
  btTriangleMesh reference_mesh{true, false};
  std::unique_ptr<btBvhTriangleMeshShape> reference;
#endif

  terrain() {
    const int per_tile = quads_z / tiles;
    for (int t = 0; t < tiles; ++t) {
      mesh_block_desc d;
      for (int i = 0; i < quads_x; ++i)
        for (int k = t * per_tile; k < (t + 1) * per_tile; ++k) {
          // The quad is split along b-c, and both halves wind the same way, with (b - a) x (c - a)
          // pointing down. Probes from above therefore meet the back of that winding.
          const vector3d a = corner(i, k), b = corner(i + 1, k), c = corner(i, k + 1), e = corner(i + 1, k + 1);
          d.triangles.push_back({a, b, c});
          d.triangles.push_back({b, e, c});
#ifdef BENCH_HAVE_BULLET
          reference_mesh.addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
          reference_mesh.addTriangle(btVector3(b.x, b.y, b.z), btVector3(e.x, e.y, e.z), btVector3(c.x, c.y, c.z));
#endif
        }
      triangles += d.triangles.size();
      blocks.push_back(std::make_unique<fixture_buffer>(mesh_block_write(d), 16));
      auto* block = reinterpret_cast<collision_mesh_block*>(blocks.back()->data());
      auto mesh = std::make_unique<cg_mesh>();
      // The check reads the block as written, so it comes before the fix-up changes it in place. A
      // block that fails leaves its mesh without one.
      if (blocks.back()->size() != 0 && collision_mesh_block_check(block, blocks.back()->size(), nullptr)) {
        collision_mesh_block_fix_up(block);
        mesh->mesh = block;
      }
      meshes.push_back(std::move(mesh));
    }
#ifdef BENCH_HAVE_BULLET
    // Builds the tree in the constructor, so every triangle must have been added by now.
    reference = std::make_unique<btBvhTriangleMeshShape>(&reference_mesh, true);
#endif
    std::mt19937 rng(80);
    std::uniform_real_distribution<float> x(0, quads_x * cell), z(0, quads_z * cell), dx(-20, 20);
    for (int s = 0; s < segment_count; ++s) {
      // Both slants share the start point. A slanted segment can leave the terrain: from x = 395
      // with ox = 20 it is at 405 when y = 0, past the edge at 400, so hit_share may be below 1.
      const float px = x(rng), pz = z(rng), ox = dx(rng), oz = dx(rng);
      starts[0].push_back(vector3d(px, 15, pz));
      ends[0].push_back(vector3d(px, -15, pz));
      starts[1].push_back(vector3d(px, 15, pz));
      ends[1].push_back(vector3d(px + ox, -15, pz + oz));
    }
  }
};

terrain& world() {
  // Built on the first call, which both benchmarks make before their timed loops.
  static terrain t;
  return t;
}

void segments_ruvade(benchmark::State& state) {
  terrain& t = world();
  const auto& starts = t.starts[state.range(0) != 0];
  const auto& ends = t.ends[state.range(0) != 0];
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const size_t s = i++ % segment_count;
    vector3d p, n, best_p;
    float best = 3.4e38f;
    // Blocks are not ordered along the segment, so a hit in one doesn't end the search; the
    // nearest is kept by squared distance.
    for (const auto& m : t.meshes)
      if (segment_mesh_test(starts[s], ends[s], m.get(), p, n)) {
        const float d = (p.x - starts[s].x) * (p.x - starts[s].x) + (p.y - starts[s].y) * (p.y - starts[s].y) +
                        (p.z - starts[s].z) * (p.z - starts[s].z);
        if (d < best) best = d, best_p = p;
      }
    // Counts a segment once however many blocks it hits, as the Bullet loop does.
    hits += best < 3.4e38f;
    benchmark::DoNotOptimize(best_p);
  }
  state.counters["hit_share"] = double(hits) / double(i);
  state.counters["triangles"] = double(t.triangles);
  state.SetItemsProcessed(static_cast<int64_t>(i));
}

#ifdef BENCH_HAVE_BULLET
struct nearest_hit : btTriangleRaycastCallback {
  // Flags of 0 leave back-face filtering off, which makes the cast two-sided.
  nearest_hit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, 0) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
    if (fraction < m_hitFraction) m_hitFraction = fraction;
    hit = true;
    // Bullet takes the returned fraction as its new cutoff, so farther triangles are rejected
    // afterwards.
    return m_hitFraction;
  }
  bool hit = false;
};
#endif

void segments_bullet(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  terrain& t = world();
  const auto& starts = t.starts[state.range(0) != 0];
  const auto& ends = t.ends[state.range(0) != 0];
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const size_t s = i++ % segment_count;
    const btVector3 from(starts[s].x, starts[s].y, starts[s].z), to(ends[s].x, ends[s].y, ends[s].z);
    // Made anew for each segment, since the callback carries the cutoff and the hit flag.
    nearest_hit cb(from, to);
    t.reference->performRaycast(&cb, from, to);
    hits += cb.hit;
    benchmark::DoNotOptimize(cb.m_hitFraction);
  }
  state.counters["hit_share"] = double(hits) / double(i);
  state.SetItemsProcessed(static_cast<int64_t>(i));
#else
  state.SkipWithError("skipped: built without Bullet (REFERENCE_BULLET off or libbullet-dev:i386 not found)");
#endif
}

}  // namespace

// The argument only selects the segment set, zero or non-zero; the 20 units themselves are set in
// terrain().
BENCHMARK(segments_ruvade)->Name("mesh_segments/ruvade")->Arg(0)->Arg(20);
BENCHMARK(segments_bullet)->Name("mesh_segments/bullet")->Arg(0)->Arg(20);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"bullet"}); }
