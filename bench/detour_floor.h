// Detour's navmesh built from one of our generated floors, as a reference
// the pathfinding benchmarks measure against in the same run (opt-in:
// REFERENCE_DETOUR, librecast-dev:i386; bench/ only). One 3-vertex
// polygon per cell, in the cells' order, its links from the shared edges,
// so cell i of the floor is polygon i of the one tile.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/math/vector3d.h"
#include "fixtures/physics_data/qp_writer.h"

class detour_floor {
 public:
  explicit detour_floor(const qp_navmesh& m) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const qp_vec3& v : m.vertices) {
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    constexpr float cs = 0.05f, ch = 0.05f;
    std::vector<unsigned short> verts;
    for (const qp_vec3& v : m.vertices) {
      verts.push_back(static_cast<unsigned short>((v.x - lo[0]) / cs + 0.5f));
      verts.push_back(static_cast<unsigned short>((v.y - lo[1]) / ch + 0.5f));
      verts.push_back(static_cast<unsigned short>((v.z - lo[2]) / cs + 0.5f));
    }
    // Edge j of a polygon runs from its vertex j to j + 1; the neighbour
    // across it is the cell holding the same two vertices.
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> edge_owner;
    for (uint32_t i = 0; i < m.cells.size(); ++i)
      for (int j = 0; j < 3; ++j) edge_owner[{m.cells[i].vertex[j], m.cells[i].vertex[(j + 1) % 3]}] = i;
    // Detour winds its polygons the other way round from ours (clockwise
    // seen from above, which its funnel's left and right sides assume), so
    // each polygon takes the cell's vertices in reverse order.
    std::vector<unsigned short> polys;
    for (uint32_t i = 0; i < m.cells.size(); ++i) {
      const uint16_t v[3] = {m.cells[i].vertex[0], m.cells[i].vertex[2], m.cells[i].vertex[1]};
      for (int j = 0; j < 3; ++j) polys.push_back(v[j]);
      for (int j = 0; j < 3; ++j) {
        const auto across = edge_owner.find({v[j], v[(j + 1) % 3]});
        polys.push_back(across == edge_owner.end() ? 0xFFFF : static_cast<unsigned short>(across->second));
      }
    }
    std::vector<unsigned short> flags(m.cells.size(), 1);
    std::vector<unsigned char> areas(m.cells.size(), 0);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = static_cast<int>(m.vertices.size());
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = static_cast<int>(m.cells.size());
    params.nvp = 3;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.5f;
    for (int k = 0; k < 3; ++k) params.bmin[k] = lo[k], params.bmax[k] = hi[k] + 1.0f;
    params.cs = cs;
    params.ch = ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return;
    mesh_ = dtAllocNavMesh();
    if (dtStatusFailed(mesh_->init(data, size, DT_TILE_FREE_DATA))) return;
    query_ = dtAllocNavMeshQuery();
    if (dtStatusFailed(query_->init(mesh_, 4096))) return;
    base_ = mesh_->getPolyRefBase(mesh_->getTileAt(0, 0, 0));
    ok_ = true;
  }
  ~detour_floor() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
  }
  detour_floor(const detour_floor&) = delete;
  detour_floor& operator=(const detour_floor&) = delete;
  bool ok() const { return ok_; }

  // The polygons of the route from cell a at `from` to cell b at `to` (0
  // when none was found); they stay for straight_length.
  int search(uint32_t a, uint32_t b, const vector3d& from, const vector3d& to) {
    const float f[3] = {from.x, from.y, from.z}, t[3] = {to.x, to.y, to.z};
    count_ = 0;
    query_->findPath(base_ | static_cast<dtPolyRef>(a), base_ | static_cast<dtPolyRef>(b), f, t, &filter_, path_,
                     &count_, path_capacity);
    return count_;
  }

  // The length of the string-pulled path along the last search's polygons,
  // or -1 when it has none.
  double straight_length(const vector3d& from, const vector3d& to) {
    if (count_ <= 0) return -1.0;
    const float f[3] = {from.x, from.y, from.z}, t[3] = {to.x, to.y, to.z};
    int n = 0;
    if (dtStatusFailed(query_->findStraightPath(f, t, path_, count_, straight_, nullptr, nullptr, &n, path_capacity)) ||
        n <= 0)
      return -1.0;
    double length = 0.0;
    for (int i = 1; i < n; ++i) {
      const float* a = straight_ + 3 * (i - 1);
      const float* b = straight_ + 3 * i;
      length += std::sqrt(static_cast<double>((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                              (b[2] - a[2]) * (b[2] - a[2])));
    }
    return length;
  }

 private:
  static constexpr int path_capacity = 4096;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  dtQueryFilter filter_;
  dtPolyRef base_ = 0;
  dtPolyRef path_[path_capacity];
  float straight_[3 * path_capacity];
  int count_ = 0;
  bool ok_ = false;
};
