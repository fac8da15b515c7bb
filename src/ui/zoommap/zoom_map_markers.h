#pragma once
// The small widgets the zoom map lays over the city: a mission marker for
// each mission or activity point (one picture of the radar's city-life set,
// pulsing without end), a safe-zone marker coloured by its state, a district
// name marker, and the meta tag: a plate that pops up with the selected
// point's title and text and an optional medal.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

// A picture index no picture has: the free-slot kind, as constructed.
inline constexpr int32_t zoom_map_poi_free_kind = 56;

class IGO3DZoomMapMissionMarker : public IGO3DWidget {
 public:
  static constexpr float pulse_length = 1.25f;

  IGO3DZoomMapMissionMarker();

  // Visible, scale 4.5, wide-screen alignment 3.
  void Init() override;
  // The pulse only (the base's update does not run): from 1 to 4 over
  // 1.25 s, then again from 1.
  void Update(float dt) override;
  // The model "ui_radar_poi_city_life" and its 27 pictures.
  void BindAssets() override;
  // The base part draws as the base does; of the rest only the chosen
  // picture draws, and again grown by the pulse as its ring while the ring
  // is on and the pulse is not exactly 1 (without a colour override when
  // the frame's arena has run out).
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // 0 while the pulse is off; else 1 - value / 4, kept to [0, 1].
  float GetPulseAlpha() const;
  void SetPicture(int32_t index) { picture = index; }
  // The radar's marker-type mapping (radar_marker_city_life_image).
  void SetPictureByType(int32_t type);

  int32_t picture = zoom_map_poi_free_kind;
  int32_t base_member = -1;  // never bound: the model itself
  int32_t picture_members[27];
  float pulse_value = 1.0f;
  float pulse_time = 0.0f;
  uint32_t pulse_on = 0;
};

class IGO3DZoomMapSafeZoneMarker : public IGO3DWidget {
 public:
  IGO3DZoomMapSafeZoneMarker();
  // Visible, scale 0.4, wide-screen alignment 3.
  void Init() override;
  void BindAssets() override;
  // 1 yellow, 2 red, any other state green: (0, 255, 0), which the colour
  // setter's clamp makes (0, 1, 0).
  void SetState(int32_t state);

  int32_t state = 0;
};

class IGO3DZoomMapDistrictMarker : public IGO3DWidget {
 public:
  IGO3DZoomMapDistrictMarker();
  ~IGO3DZoomMapDistrictMarker() override;
  // Visible, wide-screen alignment 3.
  void Init() override;
  // The model "ui_single_marker" with its text at "ui_text_marker".
  void BindAssets() override;
  // The width its text reports; 0 without a text.
  float GetTextWidth() const;

  IGO3DText* text = nullptr;
  int32_t district = 0;
  vector3d world_position{0.0f, 0.0f, 0.0f};
};

class IGO3DZoomMapMedalIcon : public IGO3DWidget {
 public:
  IGO3DZoomMapMedalIcon();
  // Hidden, scale 12.
  void Init() override;
  void BindAssets() override;
};

class IGO3DZoomMapMetaTag : public IGO3DWidget {
 public:
  static constexpr float pop_time = 0.25f;

  IGO3DZoomMapMetaTag();
  ~IGO3DZoomMapMetaTag() override;

  // Hidden; the medal's own start-up.
  void Init() override;
  // While visible: the pop tween scales the plate; once it has ended below
  // full size the tag hides.
  void Update(float dt) override;
  void BindAssets() override;
  // The hidden member never draws.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Only the medal draws among the children, at (0.3, 0, 0.32) in the plate.
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Pops up when hidden (no new pop while a tween runs), then sets the texts
  // that changed and the medal: kinds 1 to 3 show selectors 0 to 2, any
  // other kind hides it.
  void Show(const mString& title, const mString& body, int32_t medal_kind);
  // Shrinks when shown and no tween runs; Update hides it at the end.
  void Hide();

  IGO3DText* header = nullptr;
  IGO3DText* body = nullptr;
  float base_scale = 1.0f;
  IGOGenericDecayTimer pop;
  mString current_title;
  mString current_body;
  IGO3DZoomMapMedalIcon* medal = nullptr;
  int32_t hidden_member = -1;
  // The medal's selector (the base's mesh parameter B).
  int32_t medal_selector() const { return medal != nullptr ? medal->mesh_param_b : -1; }
};
