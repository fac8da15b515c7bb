#pragma once
// Wall retrofits: copies of one mesh placed on a building wall's grid of
// 5 x 5 cells, at listed cells (WallRetrofitSimple), along a whole row
// (WallRetrofitRow) or up a whole column (WallRetrofitColumn). Each copy is
// its own mesh instance in the current scene's lists, lit by the building's
// environment, with a light band record of (-1, -1) so its lighting takes no
// horizon-map layer.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/pack_format.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_virtual_base.h"

struct environment_state;
struct nglMesh;

// A wall as the building keeps it.
struct wall_retrofit_wall {
  uint32_t unused[4];
  float origin[4];
  float first_axis[4];   // along the columns
  float second_axis[4];  // along the rows
  float column_count;    // cells along the first axis
  float row_count;       // cells along the second axis
};
static_assert(sizeof(wall_retrofit_wall) == 72);

inline constexpr float wall_retrofit_cell_size = 5.0f;
// No wall holds more cells in a row or column than this; a longer row,
// column or cell list is refused.
inline constexpr uint32_t wall_retrofit_cell_cap = 1024;

struct wall_retrofit_cell {
  float row, column;
};
static_assert(sizeof(wall_retrofit_cell) == 8);

class WallRetrofit : public mash_virtual_base {
  MASH_CLASS(WallRetrofit, "WallRetrofit", mash_virtual_base)

 public:
  WallRetrofit() = default;
  // Adds one instance per cell; the base places nothing.
  virtual void apply(const matrix4x4& building, const wall_retrofit_wall& wall, environment_state* environment) const;
};

class WallRetrofitMesh : public WallRetrofit {
  MASH_CLASS(WallRetrofitMesh, "WallRetrofitMesh", WallRetrofit)

 public:
  WallRetrofitMesh() = default;
  // Resolves the mesh by its name; an unknown name leaves it null.
  void post_unmash() override;
  void release_members() override { mesh = nullptr; }

  uint32_t mesh_name;
  nglMesh* mesh;
};

class WallRetrofitRow : public WallRetrofitMesh {
  MASH_CLASS(WallRetrofitRow, "WallRetrofitRow", WallRetrofitMesh)

 public:
  WallRetrofitRow() = default;
  void apply(const matrix4x4& building, const wall_retrofit_wall& wall, environment_state* environment) const override;

  float row;
};

class WallRetrofitColumn : public WallRetrofitMesh {
  MASH_CLASS(WallRetrofitColumn, "WallRetrofitColumn", WallRetrofitMesh)

 public:
  WallRetrofitColumn() = default;
  void apply(const matrix4x4& building, const wall_retrofit_wall& wall, environment_state* environment) const override;

  float column;
};

class WallRetrofitSimple : public WallRetrofitMesh {
  MASH_CLASS(WallRetrofitSimple, "WallRetrofitSimple", WallRetrofitMesh)

 public:
  WallRetrofitSimple() : cells{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  void apply(const matrix4x4& building, const wall_retrofit_wall& wall, environment_state* environment) const override;

  mash_record_vector<wall_retrofit_cell> cells;
};

// fmod(x, n) in double, plus n when negative: cell 0 lands at n - 0.5 once
// the half-cell is taken off.
float wall_retrofit_wrap(float x, float n);
// The copy's instance matrix for cell (row, column).
matrix4x4 wall_retrofit_matrix(const matrix4x4& building, const wall_retrofit_wall& wall, float row, float column);
// One copy of the retrofit's mesh at (row, column); false when nothing was
// added (no mesh, or the render-list memory ran out).
bool wall_retrofit_place(const WallRetrofitMesh& retrofit, const matrix4x4& building, const wall_retrofit_wall& wall,
                         environment_state* environment, float row, float column);

void bind_wall_retrofit_mash_classes();
