/*
 * Folds colour operations into one affine colour matrix, layer by layer. RGB layers hand compose a
 * channel scale and an offset; luma and chroma layers build a 3x3 map in YUV, which compose_yuv
 * turns into an RGB map through the two conversion matrices. Add, Subtract and Blend write the
 * offset row directly instead. AdjustmentArray runs its loaded layers in stored order on the same
 * matrix, and the order matters because each layer works on the result of those before it.
 */
#include "render/materials/adjustment_layers.h"

#include <cmath>

#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"

namespace {

matrix4x4 rows3(const float (&m)[3][3]) {
  matrix4x4 out;
  // The index test comes before the read, so m is not read past its three rows and columns.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = r < 3 && c < 3 ? m[r][c] : 0.0f;
  return out;
}

using m3 = double[3][3];

void product(const m3& a, const m3& b, m3& out) {
  // Built in a temporary so that out may be one of the inputs, as in compose_yuv, where l is both
  // a factor and the result.
  m3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = t[r][c];
}

void widen(const matrix4x4& m, m3& out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = m.m[r][c];
}

// C followed by (L, t): each colour row through L, the offset row through L
// plus t; every rebuilt row's fourth element is 0. In double, stored f32.
void compose(matrix4x4& c, const float (&l)[3][3], const float (&t)[3]) {
  for (int r = 0; r < 4; ++r) {
    // Each new element needs the row's three old ones, so the row is finished here before it is
    // written back.
    double out[3];
    for (int k = 0; k < 3; ++k) {
      out[k] = static_cast<double>(c.m[r][0]) * l[0][k] + static_cast<double>(c.m[r][1]) * l[1][k] +
               static_cast<double>(c.m[r][2]) * l[2][k];
      if (r == 3) out[k] += t[k];
    }
    for (int k = 0; k < 3; ++k) c.m[r][k] = static_cast<float>(out[k]);
    c.m[r][3] = 0.0f;
  }
}

// A map D of (Y, U, V) with the YUV offset d, as the RGB layer
// L = P x D x Q, t = d x Q.
void compose_yuv(matrix4x4& c, const m3& d, const double (&offset)[3]) {
  m3 p, q, l;
  widen(adjustment_rgb_to_yuv, p);
  widen(adjustment_yuv_to_rgb, q);
  product(p, d, l);
  product(l, q, l);
  float lf[3][3], tf[3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) lf[r][k] = static_cast<float>(l[r][k]);
  // The offset is in YUV and goes through Q alone. Q's first row is (1, 1, 1), so a luma offset of
  // -0.5 becomes -0.5 on each channel.
  for (int k = 0; k < 3; ++k)
    tf[k] = static_cast<float>(offset[0] * q[0][k] + offset[1] * q[1][k] + offset[2] * q[2][k]);
  compose(c, lf, tf);
}

void compose_yuv_diagonal(matrix4x4& c, double y, double u, double v, const double (&offset)[3]) {
  const m3 d = {{y, 0, 0}, {0, u, 0}, {0, 0, v}};
  compose_yuv(c, d, offset);
}

// The colour in YUV (c x P), in double.
void to_yuv(const adjustment_colour& colour, double (&out)[3]) {
  const matrix4x4& p = adjustment_rgb_to_yuv;
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<double>(colour.r) * p.m[0][k] + static_cast<double>(colour.g) * p.m[1][k] +
             static_cast<double>(colour.b) * p.m[2][k];
}

void compose_rgb_diagonal(matrix4x4& c, float r, float g, float b, const float (&t)[3]) {
  const float l[3][3] = {{r, 0, 0}, {0, g, 0}, {0, 0, b}};
  compose(c, l, t);
}

}  // namespace

// Row r, g or b holds what that channel adds to Y, U and V. The U and V columns each sum to 0, so
// a grey has no chroma.
const matrix4x4 adjustment_rgb_to_yuv =
    rows3({{0.299f, -0.147f, 0.615f}, {0.587f, -0.289f, -0.515f}, {0.114f, 0.436f, -0.1f}});
const matrix4x4 adjustment_yuv_to_rgb = rows3({{1.0f, 1.0f, 1.0f}, {0.0f, -0.395f, 2.032f}, {1.14f, -0.581f, 0.0f}});

void AdjustmentSaturation::apply(matrix4x4& c) const {
  // At 0 only the luma is left: the red row becomes (0.299, 0.299, 0.299).
  compose_yuv_diagonal(c, 1.0, saturation, saturation, {0, 0, 0});
}

void AdjustmentValue::apply(matrix4x4& c) const { compose_yuv_diagonal(c, value, 1.0, 1.0, {0, 0, 0}); }

void AdjustmentBrightness::apply(matrix4x4& c) const {
  compose_yuv_diagonal(c, 1.0, 1.0, 1.0, {static_cast<double>(brightness) - 1.0, 0, 0});
}

void AdjustmentContrast::apply(matrix4x4& c) const {
  // The offset keeps luma 0.5 fixed. Contrast 2 gives offset -0.5, so 0.5 stays 0.5 and 0.75 goes
  // to 1.0.
  compose_yuv_diagonal(c, contrast, 1.0, 1.0, {0.5 * (1.0 - contrast), 0, 0});
}

void AdjustmentHue::apply(matrix4x4& c) const {
  // Pi as the float holds it, the product and the division in double.
  const float a = static_cast<float>(static_cast<double>(angle) * static_cast<double>(3.1415927410125732f) / 180.0);
  vector4 rows[3];
  rotation_about_axis(rows, vector4(1.0f, 0.0f, 0.0f, 0.0f), a);
  // The axis is the first coordinate, which is Y here, so the turn mixes only U and V. At 90
  // degrees (U, V) goes to (-V, U).
  const m3 d = {{rows[0].x, rows[0].y, rows[0].z}, {rows[1].x, rows[1].y, rows[1].z}, {rows[2].x, rows[2].y, rows[2].z}};
  compose_yuv(c, d, {0, 0, 0});
}

void AdjustmentInvert::apply(matrix4x4& c) const { compose_rgb_diagonal(c, -1.0f, -1.0f, -1.0f, {1.0f, 1.0f, 1.0f}); }

// Nothing is clamped: pure red has luma 0.299, which becomes 0.701, and with its chroma kept its
// red channel comes out near 1.4.
void AdjustmentInvertLuma::apply(matrix4x4& c) const { compose_yuv_diagonal(c, -1.0, 1.0, 1.0, {1.0, 0, 0}); }

void AdjustmentDuotone::apply(matrix4x4& c) const {
  // With dark 0.1 and light 0.9 a channel at 0.25 becomes 0.25 x 0.8 + 0.1 = 0.3.
  compose_rgb_diagonal(c, light.r - dark.r, light.g - dark.g, light.b - dark.b, {dark.r, dark.g, dark.b});
}

void AdjustmentMultiply::apply(matrix4x4& c) const {
  compose_rgb_diagonal(c, colour.r, colour.g, colour.b, {0.0f, 0.0f, 0.0f});
}

void AdjustmentAdd::apply(matrix4x4& c) const {
  c.m[3][0] += colour.r;
  c.m[3][1] += colour.g;
  c.m[3][2] += colour.b;
}

void AdjustmentSubtract::apply(matrix4x4& c) const {
  c.m[3][0] -= colour.r;
  c.m[3][1] -= colour.g;
  c.m[3][2] -= colour.b;
}

void AdjustmentSet::apply(matrix4x4& c) const {
  compose_rgb_diagonal(c, 0.0f, 0.0f, 0.0f, {colour.r, colour.g, colour.b});
}

void AdjustmentColorize::apply(matrix4x4& c) const {
  double yuv[3];
  to_yuv(colour, yuv);
  // Only the colour's U and V are used, its luma is not. (0.1, 0.2, 0.3) has U 0.0583 and V
  // -0.0715.
  compose_yuv_diagonal(c, 1.0, 0.0, 0.0, {0.0, yuv[1], yuv[2]});
}

void AdjustmentBlend::apply(matrix4x4& c) const {
  const double keep = 1.0 - static_cast<double>(amount);
  const float target[4] = {colour.r, colour.g, colour.b, 0.0f};
  // Amount 0 keeps the row and 1 replaces it. At 0.4 a fourth element of 1 becomes 0.6, as its
  // target is 0.
  for (int k = 0; k < 4; ++k)
    c.m[3][k] = static_cast<float>(static_cast<double>(c.m[3][k]) * keep + static_cast<double>(target[k]) * amount);
}

void AdjustmentComplement::apply(matrix4x4& c) const {
  double yuv[3];
  to_yuv(colour, yuv);
  // The hue direction in the chroma plane; a near grey has none.
  const double length2 = yuv[1] * yuv[1] + yuv[2] * yuv[2];
  // Keeps the division below away from a length near 0. Returning here leaves the matrix exactly
  // as it was, fourth column included, where a neutral YUV layer would still shift it.
  if (length2 < 0.001) return;
  const double length = std::sqrt(length2);
  const double k[3] = {0.0, yuv[1] / length, yuv[2] / length};
  const double m[3] = {0.0, -k[2], k[1]};
  // D = e0 e0' + along k k' + across m m' (symmetric).
  m3 d;
  // k and m are perpendicular unit vectors in the chroma plane, so equal factors s give the
  // diagonal (1, s, s), which is a saturation by s.
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col)
      d[r][col] = (r == 0 && col == 0 ? 1.0 : 0.0) + along * k[r] * k[col] + across * m[r] * m[col];
  compose_yuv(c, d, {0, 0, 0});
}

void AdjustmentArray::unmash(mash_info& info, void* owner, uint32_t section) {
  Adjustment::unmash(info, owner, section);
  // The count is read before the elements, after the base's own part.
  layers.unmash_count(info, this, section);
  layers.unmash(info, this, section);
}

void AdjustmentArray::post_unmash() {
  Adjustment::post_unmash();
  layers.post_unmash_elements();
}

void AdjustmentArray::release_members() {
  // The layers lie in the pack's block with the array: each gives back what
  // it took, then the vector is emptied.
  for (Adjustment* layer : layers)
    if (layer != nullptr && layers.lies_in_place(layer)) layer->release_members();
  // Cleared before the vector is emptied, since the layers lie in the pack's block.
  layers.owns_elements = 0;
  layers.clear();
  Adjustment::release_members();
}

void AdjustmentArray::apply(matrix4x4& c) const {
  // A layer may itself be an array; its apply then runs its own layers at this place in the order.
  for (const Adjustment* layer : layers)
    if (layer != nullptr) layer->apply(c);
}

// Adjustment and AdjustmentColor serve only as bases here and are not bound.
void bind_adjustment_layer_mash_classes() {
  mash_bind_class<AdjustmentSaturation>();
  mash_bind_class<AdjustmentValue>();
  mash_bind_class<AdjustmentBrightness>();
  mash_bind_class<AdjustmentContrast>();
  mash_bind_class<AdjustmentHue>();
  mash_bind_class<AdjustmentInvert>();
  mash_bind_class<AdjustmentInvertLuma>();
  mash_bind_class<AdjustmentDuotone>();
  mash_bind_class<AdjustmentMultiply>();
  mash_bind_class<AdjustmentAdd>();
  mash_bind_class<AdjustmentSubtract>();
  mash_bind_class<AdjustmentSet>();
  mash_bind_class<AdjustmentColorize>();
  mash_bind_class<AdjustmentBlend>();
  mash_bind_class<AdjustmentComplement>();
  mash_bind_class<AdjustmentArray>();
}
