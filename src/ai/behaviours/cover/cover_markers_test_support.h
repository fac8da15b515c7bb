#pragma once
// Cover markers for the cover tests: each one placed at a point, facing
// along a direction (its z axis, the side the enemy is expected on), with a
// cover kind, and listed in the process-wide cover marker list in the order
// placed. A marker leaves the list when it is destroyed.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/paths/ai_cover_marker.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

namespace cover_test {

class marker_field {
 public:
  ~marker_field() { clear(); }

  // A marker at `at` facing along the horizontal direction `facing`.
  ai_cover_marker* place(const vector3d& at, const vector3d& facing = vector3d(0.0f, 0.0f, 1.0f),
                         int32_t kind = 0) {
    auto m = std::make_unique<ai_cover_marker>(string_hash(0x7C000000u + next_id++), 0u);
    matrix4x4 po;
    po.set_from_facing_up_v4(facing, vector3d(0.0f, 1.0f, 0.0f), vector4(at.x, at.y, at.z, 1.0f));
    m->set_abs_po(po);
    m->set_cover_kind(kind);
    cover_marker_list& list = ai_cover_markers();
    {
      recursive_rw_write_guard held(&list.lock);
      list.append(m.get());
    }
    markers.push_back(std::move(m));
    return markers.back().get();
  }
  // `count` markers in a row along +x from `first`, `step` apart, all
  // facing +z.
  void place_row(const vector3d& first, float step, int count) {
    for (int i = 0; i < count; ++i) place(vector3d(first.x + step * static_cast<float>(i), first.y, first.z));
  }
  // Destroys one marker (it leaves the list).
  void remove(ai_cover_marker* m) {
    for (auto it = markers.begin(); it != markers.end(); ++it)
      if (it->get() == m) {
        markers.erase(it);
        return;
      }
  }
  void clear() { markers.clear(); }

  std::vector<std::unique_ptr<ai_cover_marker>> markers;

 private:
  uint32_t next_id = 1;
};

}  // namespace cover_test
