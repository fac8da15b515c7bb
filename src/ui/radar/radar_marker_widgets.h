#pragma once
// The radar's shared marker widgets: for every marker the radar sets one of
// these widgets' scale, tint, position, orientation and pulse and draws it,
// so that a hundred markers cost a hundred mesh draws through three widgets.
// Each member is drawn at the widget's own transform (placement axes, scale,
// world position) in up to three passes: plain, a see-through highlight
// through the effect "poi_radar_zbias", and a grown pulse ring.

#include <cstdint>

#include "ui/widgets/widget.h"

// The member transform of a marker widget: the axes given (turned half a
// turn about y when asked), its uniform scale and its x, y and depth as the
// world position.
matrix4x4 radar_marker_transform(const IGO3DWidget& w, const matrix4x4& axes, bool half_turn);
// The axes of a widget's placement (the identity without one).
matrix4x4 radar_placement_axes(const IGO3DWidget& w);
// The instance record grown along its three axes by k, with no fourth word,
// from the frame's arena; the record itself when the arena is full.
const mesh_instance_record* radar_grown_record(const mesh_instance_record* f, float k);

class IGO3DRadarPoi : public IGO3DWidget {
 public:
  IGO3DRadarPoi();
  explicit IGO3DRadarPoi(const char* layout_name);

  // Shown, tinted white.
  void Init() override;
  // "ui_radar_poi" with its two arrow members.
  void BindAssets() override;
  // The arrows are left out; plain, highlight and pulse passes.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  int32_t up_arrow_member = -1, down_arrow_member = -1;
  float unused[2] = {0.0f, 0.0f};
  float layout_scale;
  float pulse_alpha = 1.0f;
  float pulse_value = 1.0f;
  float tint_alpha = 0.5f;
  // The axes the radar turns the marker by (the hero's for the hero's own
  // marker, else none); they stand for the placement's axes, which the
  // widget's placement recomputes from its record.
  matrix4x4 orientation;
};

class IGO3DRadarHeroPoi : public IGO3DRadarPoi {
 public:
  IGO3DRadarHeroPoi();
  // "ui_radar_hero_poi" only: its arrow members stay -1.
  void BindAssets() override;
};

class IGO3DRadarRingPoi : public IGO3DWidget {
 public:
  IGO3DRadarRingPoi();
  void Init() override;
  void BindAssets() override;
  // One opaque highlight pass, no plain pass; no arrows.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  int32_t up_arrow_member = -1, down_arrow_member = -1;
  uint32_t tail[2] = {0, 0};
};

class IGO3DRadarCityLifePoi : public IGO3DWidget {
 public:
  IGO3DRadarCityLifePoi();
  void Init() override;
  // "ui_radar_poi_city_life" and its 27 pictures.
  void BindAssets() override;
  // Only the selected picture: plain, half-see-through highlight and pulse.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // The picture's member is bound in the model.
  bool HasImage(int32_t index) const { return index >= 0 && index < 27 && image_members[index] >= 0; }

  int32_t selected_image = -1;
  int32_t image_members[27];
  float pulse_alpha = 1.0f;
  float pulse_value = 1.0f;
};

class IGO3DRadarCityLifeRingPoi : public IGO3DRadarCityLifePoi {
 public:
  // Only the selected picture, as the base draws it.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
};

class IGO3DRadarHeightLine : public IGO3DWidget {
 public:
  IGO3DRadarHeightLine();
  void Init() override;
  void BindAssets() override;
};

class IGO3DRadarRangeInfo : public IGO3DWidget {
 public:
  IGO3DRadarRangeInfo();
};
