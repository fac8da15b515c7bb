/*
 * Turns wall cells into mesh instances. Each apply walks its row, column or cell list and hands
 * one cell at a time to wall_retrofit_place, which allocates the lighting records, builds the
 * matrix and adds the mesh to the scene's lists. The mesh is looked up by name after loading, and
 * nothing is placed while it is null. A failed placement ends the walk but leaves the copies
 * already added. Positions are worked out in the wall's space, then carried through the building's
 * matrix.
 */
#include "render/materials/wall_retrofit.h"

#include <cmath>

#include "core/debug/debug.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/shaders/effect_node_parameter_setters.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/record_vector_unmash.h"

namespace {

// Marks slot id in the presence mask and stores the pointer itself as 32 bits, so what it points
// at must live as long as the block is read. The id has to be below 64 to fit the mask.
void put(mesh_instance_params* block, uint32_t id, const void* value) {
  block->present |= uint64_t{1} << id;
  block->values[id] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}

// A row or column count beyond the cap is bad wall data.
bool within_cap(float count, const char* what) {
  // Exactly 1024 passes, and so does a zero or negative count, for which the callers' loops place
  // nothing. NaN fails the comparison and is refused.
  if (count <= static_cast<float>(wall_retrofit_cell_cap)) return true;
  static bool reported = false;
  if (!reported)
    debug_printf("WallRetrofit: a wall of %g %s is more than %u cells; its retrofit is not placed.\n",
                 static_cast<double>(count), what, wall_retrofit_cell_cap);
  reported = true;
  return false;
}

}  // namespace

void WallRetrofit::apply(const matrix4x4&, const wall_retrofit_wall&, environment_state*) const {}

void WallRetrofitMesh::post_unmash() { mesh = nglGetMesh(mesh_name); }

void WallRetrofitRow::apply(const matrix4x4& building, const wall_retrofit_wall& wall,
                            environment_state* environment) const {
  if (mesh == nullptr || !within_cap(wall.column_count, "columns")) return;
  // Comparing as floats keeps the last partial cell of a fractional count: 2.5 columns give 0, 1
  // and 2.
  for (uint32_t c = 0; static_cast<float>(c) < wall.column_count; ++c)
    if (!wall_retrofit_place(*this, building, wall, environment, row, static_cast<float>(c))) return;
}

void WallRetrofitColumn::apply(const matrix4x4& building, const wall_retrofit_wall& wall,
                               environment_state* environment) const {
  if (mesh == nullptr || !within_cap(wall.row_count, "rows")) return;
  for (uint32_t r = 0; static_cast<float>(r) < wall.row_count; ++r)
    if (!wall_retrofit_place(*this, building, wall, environment, static_cast<float>(r), column)) return;
}

void WallRetrofitSimple::unmash(mash_info& info, void* owner, uint32_t section) {
  WallRetrofitMesh::unmash(info, owner, section);
  unmash_record_vector(cells, info, section);
  if (cells.count > wall_retrofit_cell_cap) {
    debug_printf("WallRetrofitSimple: %u cells is more than %u; the data is refused.\n", cells.count,
                 wall_retrofit_cell_cap);
    // Emptied before the failure is raised, so nothing later walks the refused entries.
    cells.count = 0;
    cells.data = nullptr;
    info.fail(mash_fault_bad_count);
  }
}

void WallRetrofitSimple::release_members() {
  WallRetrofitMesh::release_members();
  release_record_vector(cells, [](wall_retrofit_cell&) {});
}

void WallRetrofitSimple::apply(const matrix4x4& building, const wall_retrofit_wall& wall,
                               environment_state* environment) const {
  if (mesh == nullptr) return;
  // A null entry is skipped, while a failed placement ends the list.
  for (uint32_t i = 0; i < cells.count; ++i)
    if (cells.data[i] != nullptr &&
        !wall_retrofit_place(*this, building, wall, environment, cells.data[i]->row, cells.data[i]->column))
      return;
}

float wall_retrofit_wrap(float x, float n) {
  // fmod keeps the sign of x, so a negative remainder needs one addition of n: -0.5 in 3 becomes
  // 2.5. A zero n gives NaN.
  double r = std::fmod(static_cast<double>(x), static_cast<double>(n));
  if (r < 0.0) r += n;
  return static_cast<float>(r);
}

matrix4x4 wall_retrofit_matrix(const matrix4x4& building, const wall_retrofit_wall& wall, float row, float column) {
  // Rows count along the second axis, columns along the first. Column 1 of 3 gives u = 0.5, which
  // is 2.5 units along a unit axis.
  const float v = wall_retrofit_wrap(row - 0.5f, wall.row_count);
  const float u = wall_retrofit_wrap(column - 0.5f, wall.column_count);
  const float* a = wall.first_axis;
  const float* b = wall.second_axis;
  float p[3];
  for (int i = 0; i < 3; ++i) {
    const float au = a[i] * u, bv = b[i] * v;
    const float sum = au + bv;
    p[i] = wall.origin[i] + sum * wall_retrofit_cell_size;
  }
  // The cross product of the axes is the copy's third axis: x and y give z. Nothing is normalised,
  // so the length of the wall's axes scales the copy.
  const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float* rows[3] = {a, b, n};
  matrix4x4 m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      m.m[r][c] = rows[r][0] * building.m[0][c] + rows[r][1] * building.m[1][c] + rows[r][2] * building.m[2][c];
    m.m[r][3] = 0.0f;
  }
  // A position is a point, so unlike the axes it also takes the building's translation row.
  for (int c = 0; c < 4; ++c)
    m.m[3][c] = p[0] * building.m[0][c] + p[1] * building.m[1][c] + p[2] * building.m[2][c] + building.m[3][c];
  return m;
}

bool wall_retrofit_place(const WallRetrofitMesh& retrofit, const matrix4x4& building, const wall_retrofit_wall& wall,
                         environment_state* environment, float row, float column) {
  if (retrofit.mesh == nullptr) return false;
  ngl_shader_modules_init();
  mesh_params_register();
  mesh_instance_params* block = frame_ptr_list_alloc();
  auto* band = static_cast<fx_light_band_record*>(render_list_alloc(sizeof(fx_light_band_record), 4));
  if (block == nullptr || band == nullptr) {
    // The arena reports its own overflow; a copy without its records is
    // not added at all.
    return false;
  }
  put(block, mesh_param.lights, environment);
  *band = {-1, -1};
  // The block keeps the band's address, so the record comes from render-list memory and not from
  // the stack.
  put(block, fx_instance_params().light_band, band);
  nglListAddMesh(retrofit.mesh, wall_retrofit_matrix(building, wall, row, column), nullptr, instance_holder(block), 0);
  return true;
}

void bind_wall_retrofit_mash_classes() {
  mash_bind_class<WallRetrofitRow>();
  mash_bind_class<WallRetrofitColumn>();
  mash_bind_class<WallRetrofitSimple>();
}
