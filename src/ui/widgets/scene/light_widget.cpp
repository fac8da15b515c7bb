/*
 * Reads and writes the light's values in the widget's layout record, so the widget holds no copy
 * of its own. Without a record the setters do nothing and the getters give zeros. Colour channels
 * are clamped on the way in, while distances are stored as given.
 */
#include "ui/widgets/scene/light_widget.h"

#include "ui/widgets/widget_records.h"

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void IGO3DUILightWidget::SetColor(float r, float g, float b) {
  if (parameters == nullptr) return;
  parameters->light_r = clamp01(r);
  parameters->light_g = clamp01(g);
  parameters->light_b = clamp01(b);
}

void IGO3DUILightWidget::SetFirstDistance(float d) {
  if (parameters != nullptr) parameters->light_distance_a = d;
}

void IGO3DUILightWidget::SetSecondDistance(float d) {
  if (parameters != nullptr) parameters->light_distance_b = d;
}

float IGO3DUILightWidget::GetFirstDistance() const {
  return parameters != nullptr ? parameters->light_distance_a : 0.0f;
}

float IGO3DUILightWidget::GetSecondDistance() const {
  return parameters != nullptr ? parameters->light_distance_b : 0.0f;
}

// The caller's vector is overwritten in both cases, so no earlier value shows through.
vector3d& IGO3DUILightWidget::GetColor(vector3d& out) const {
  if (parameters == nullptr) {
    out = vector3d(0.0f, 0.0f, 0.0f);
    return out;
  }
  out = vector3d(parameters->light_r, parameters->light_g, parameters->light_b);
  return out;
}
