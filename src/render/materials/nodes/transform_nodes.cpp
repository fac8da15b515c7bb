/*
 * Moves, scales and turns a draw's object or texture matrix in place, and picks its texture from
 * image lists. A keyed node loads its base and then its keys; apply samples them at the phase and
 * passes the result to translate, cowbell_matrix_scale or cowbell_matrix_rotate. The UV animations
 * do the same to a uv_animation_record, but from its time in seconds. The two array classes pass
 * post_unmash, release and apply on to their children, which work one after another on the same
 * matrix or record.
 */
#include "render/materials/nodes/transform_nodes.h"

#include <cmath>

#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "render/materials/key_curves.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/mash/mash_object.h"

namespace {

template <class T>
void read_keys(mash_vector<T>& keys, mash_info& info, void* owner, uint32_t section) {
  keys.unmash_count(info, owner, section);
  keys.unmash(info, owner, section);
}

void translate(matrix4x4& m, const vector4& v) { matrix4x4_translate(m, v); }

// Whatever each child took outside the pack, then the vector itself.
template <class T>
void release_children(mash_ptr_vector<T>& children) {
  // Both the array and single entries may be null. The children are released before the clear
  // because the loop still needs the vector's count and pointers.
  if (children.data != nullptr)
    for (uint32_t i = 0; i < children.count; ++i)
      if (children.data[i] != nullptr) children.data[i]->release_members();
  children.clear();
}

template <class T>
void read_children(mash_ptr_vector<T>& children, mash_info& info, void* owner, uint32_t section) {
  children.unmash_count(info, owner, section);
  children.unmash(info, owner, section);
}

}  // namespace

// Multiplying the columns puts the scale after the matrix, so the translation row is scaled as
// well: an x offset of 3 with s.x = 2 becomes 6.
void cowbell_matrix_scale(matrix4x4& m, const vector4& s) {
  const float f[4] = {s.x, s.y, s.z, s.w};
  for (auto& row : m.m)
    for (int j = 0; j < 4; ++j) row[j] *= f[j];
}

void cowbell_matrix_rotate(matrix4x4& m, const float (&axis)[3], float angle) {
  vector4 r[3];
  rotation_about_axis(r, vector4(axis[0], axis[1], axis[2], 0.0f), angle);
  for (auto& row : m.m) {
    // The old x, y and z are copied because row[0] is overwritten while the next two sums still
    // need it. The loop includes the translation row, so an object that was already moved swings
    // around the origin.
    const float x = row[0], y = row[1], z = row[2];
    row[0] = x * r[0].x + y * r[1].x + z * r[2].x;
    row[1] = x * r[0].y + y * r[1].y + z * r[2].y;
    row[2] = x * r[0].z + y * r[1].z + z * r[2].z;
    row[3] = 0.0f;
  }
}

vector4 cowbell_sample_vector_keys(const mash_vector<vector3d>& keys, float phase, const vector4& fallback) {
  // The fallback is set first and stays in v when the sampler has no keys to read.
  vector4 v = fallback;
  cubic_loop_sample_vector(v, keys, static_cast<int32_t>(keys.count), phase);
  return v;
}

void CowbellPosition::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellPosition::apply(CowbellState& state) const {
  translate(state.object_matrix, cowbell_sample_vector_keys(keys, phase(state), vector4(0, 0, 0, 0)));
}

void CowbellScale::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellScale::apply(CowbellState& state) const {
  // Without keys the scale (1, 1, 1, 0) keeps x, y and z but still clears the matrix's fourth
  // column.
  cowbell_matrix_scale(state.object_matrix, cowbell_sample_vector_keys(keys, phase(state), vector4(1, 1, 1, 0)));
}

void CowbellTexcoordScale::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellTexcoordScale::apply(CowbellState& state) const {
  cowbell_matrix_scale(state.texture_transform,
                       cowbell_sample_vector_keys(keys, phase(state), vector4(1, 1, 1, 0)));
}

void CowbellTexcoordPath::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellTexcoordPath::apply(CowbellState& state) const {
  translate(state.texture_transform, cowbell_sample_vector_keys(keys, phase(state), vector4(0, 0, 0, 0)));
}

void CowbellSpin::apply(CowbellState& state) const {
  // Phase 0.25 is a quarter turn. A full turn looks the same as none, so the rotation passes from
  // one cycle to the next without a jump.
  cowbell_matrix_rotate(state.object_matrix, axis, phase(state) * two_pi);
}

void CowbellTexcoordSpin::apply(CowbellState& state) const {
  cowbell_matrix_rotate(state.texture_transform, axis, phase(state) * two_pi);
}

void CowbellOscillate::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellAxis::unmash(info, owner, section);
  read_keys(keys, info, this, section);
}
void CowbellOscillate::release_members() { keys.release(); }
void CowbellOscillate::apply(CowbellState& state) const {
  float angle = 0.0f;
  cubic_loop_sample_float(angle, keys, static_cast<int32_t>(keys.count), phase(state));
  // The curve already holds radians, so unlike in the spin nodes it is not multiplied by two_pi.
  cowbell_matrix_rotate(state.object_matrix, axis, angle);
}

void CowbellTexcoordScroll::apply(CowbellState& state) const {
  // With direction (2, 0, 0), phase 0.75 moves u by 1.5. On a repeating texture a whole-number
  // direction hides the jump at the end of the cycle.
  const float p = phase(state);
  translate(state.texture_transform, vector4(p * direction[0], p * direction[1], p * direction[2], 0.0f));
}

// Protects the casts and divisions in apply: each value becomes an int32 of at least 1, so no
// divisor is 0. The upper limit is 2^31, the first value an int32 cannot hold. A fraction such as
// 2.5 passes and counts as 2.
bool CowbellTexcoordAnimation::valid() const {
  // Compared as floats so a NaN or a huge value is refused too.
  return columns >= 1.0f && rows >= 1.0f && pages >= 1.0f && columns < 2147483648.0f && rows < 2147483648.0f &&
         pages < 2147483648.0f;
}

void CowbellTexcoordAnimation::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  read_keys(frames, info, this, section);
  // Reported once here at load; apply repeats the test silently for each draw. The frames are read
  // before the test, so a refused node is released like any other.
  if (!valid())
    debug_printf("cowbell: texture sheet animation with %g columns, %g rows and %g pages refused (each must be "
                 "at least 1); the node does nothing\n",
                 columns, rows, pages);
}
void CowbellTexcoordAnimation::release_members() { frames.release(); }
void CowbellTexcoordAnimation::apply(CowbellState& state) const {
  if (!valid()) return;
  const float p = phase(state);
  // Listed frame numbers take precedence over frame_count. Without a list, 8 frames at phase 0.8
  // give trunc(6.4) = 6; the product is taken in double so that a phase just below 1 does not
  // round up to frame 8.
  int32_t frame;
  if (frames.count != 0 && frames.data != nullptr)
    frame = static_cast<int32_t>(frames.data[cowbell_table_index(p, frames.count)]);
  else
    frame = static_cast<int32_t>(std::trunc(static_cast<double>(static_cast<float>(frame_count)) * p));
  const int32_t c = static_cast<int32_t>(columns), r = static_cast<int32_t>(rows), pg = static_cast<int32_t>(pages);
  // Frames run along a row, then down the rows, then through the pages. With 4 columns, 2 rows and
  // 2 pages, frame 9 is column 1, row 0, page 1, and frame 17 wraps round to column 1, row 0, page
  // 0.
  const int32_t u = frame % c, v = (frame / c) % r, w = (frame / c / r) % pg;
  // The move is in whole cells and must come before the scale: column 2 with cell_width 0.25 gives
  // (x + 2) * 0.25, an offset of 0.5. Scaling first would shift by two whole textures.
  translate(state.texture_transform,
            vector4(static_cast<float>(u), static_cast<float>(v), static_cast<float>(w), 0.0f));
  cowbell_matrix_scale(state.texture_transform, vector4(cell_width, cell_height, cell_depth, 0.0f));
}

void MatrixAdjustmentArray::unmash(mash_info& info, void* owner, uint32_t section) {
  MatrixAdjustment::unmash(info, owner, section);
  read_children(children, info, this, section);
}
void MatrixAdjustmentArray::post_unmash() { children.post_unmash_elements(); }
void MatrixAdjustmentArray::release_members() { release_children(children); }
matrix4x4& MatrixAdjustmentArray::apply(matrix4x4& m) const {
  if (children.data == nullptr) return m;
  // Children edit m itself, so each works on what the one before it left, and the reference they
  // return is not needed.
  for (uint32_t i = 0; i < children.count; ++i)
    if (const MatrixAdjustment* child = children.data[i]) child->apply(m);
  return m;
}

void CowbellIFL::unmash(mash_info& info, void* owner, uint32_t section) {
  CowbellBasic::unmash(info, owner, section);
  unmash_record_vector(frames, info, section);
}
// apply reads each frame's texture pointer, so the list is resolved here, after loading.
// release_members makes the matching call with false.
void CowbellIFL::post_unmash() { ifl_frame_list_resolve(frames, true); }
void CowbellIFL::release_members() { ifl_frame_list_resolve(frames, false); }
void CowbellIFL::apply(CowbellState& state) const {
  if (frames.count == 0 || frames.data == nullptr) return;
  // The product in double stays below the count for any phase below 1.
  const double x = std::trunc(static_cast<double>(phase(state)) * static_cast<double>(frames.count));
  // Five frames at phase 0.5 give trunc(2.5) = 2. The modulo brings a phase of exactly 1 back to
  // frame 0 instead of reading past the end.
  const uint32_t index = static_cast<uint32_t>(static_cast<uint64_t>(x) % frames.count);
  // A null entry keeps the texture the draw already had.
  if (const ifl_frame* frame = frames.data[index]) state.diffuse_texture = static_cast<nglTexture*>(frame->texture);
}

void UVScroll::apply(uv_animation_record& record) const {
  translate(record.texture, vector4(speed_u * record.time, speed_v * record.time, 0.0f, 0.0f));
}

// isfinite also refuses a NaN, which the test against 0 lets through. A negative period passes and
// plays the path backwards.
bool UVPath::valid() const { return period != 0.0f && std::isfinite(period); }
void UVPath::unmash(mash_info& info, void* owner, uint32_t section) {
  UVAnimation::unmash(info, owner, section);
  read_keys(u_keys, info, this, section);
  read_keys(v_keys, info, this, section);
  if (!valid()) debug_printf("uv path: period %g refused (it must be finite and not 0); the path does nothing\n", period);
}
void UVPath::release_members() {
  u_keys.release();
  v_keys.release();
}
void UVPath::apply(uv_animation_record& record) const {
  if (!valid()) return;
  // Not wrapped here: the looping samplers wrap the phase.
  const float p = static_cast<float>(static_cast<double>(record.time) / static_cast<double>(period));
  // Both curves share the phase but may have different numbers of keys. An empty one leaves its 0,
  // so the texture does not move along that axis.
  float u = 0.0f, v = 0.0f;
  cubic_loop_sample_float(u, u_keys, static_cast<int32_t>(u_keys.count), p);
  cubic_loop_sample_float(v, v_keys, static_cast<int32_t>(v_keys.count), p);
  translate(record.texture, vector4(u, v, 0.0f, 0.0f));
}

void UVAnimationArray::unmash(mash_info& info, void* owner, uint32_t section) {
  UVAnimation::unmash(info, owner, section);
  read_children(children, info, this, section);
}
void UVAnimationArray::post_unmash() { children.post_unmash_elements(); }
void UVAnimationArray::release_members() { release_children(children); }
void UVAnimationArray::apply(uv_animation_record& record) const {
  if (children.data == nullptr) return;
  // UVScroll and UVPath change only the record's matrix, so the children after them see the same
  // time and add their move to the earlier ones.
  for (uint32_t i = 0; i < children.count; ++i)
    if (const UVAnimation* child = children.data[i]) child->apply(record);
}

// The classes have to be bound before an image that holds these nodes is loaded, the same order
// cowbell_loaded keeps.
void bind_cowbell_transform_mash_classes() {
  mash_bind_class<CowbellIFL>();
  mash_bind_class<UVScroll>();
  mash_bind_class<UVPath>();
  mash_bind_class<UVAnimationArray>();
  mash_bind_class<CowbellPosition>();
  mash_bind_class<CowbellScale>();
  mash_bind_class<CowbellTexcoordScale>();
  mash_bind_class<CowbellTexcoordPath>();
  mash_bind_class<CowbellSpin>();
  mash_bind_class<CowbellTexcoordSpin>();
  mash_bind_class<CowbellOscillate>();
  mash_bind_class<CowbellTexcoordScroll>();
  mash_bind_class<CowbellTexcoordAnimation>();
  mash_bind_class<MatrixAdjustmentArray>();
}
