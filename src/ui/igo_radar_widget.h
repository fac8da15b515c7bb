#pragma once
// The heads-up display's radar: when it draws it opens a scene of its own,
// hands the renderer its focus point and textures, and has the city view
// drawn into it (render/city/radar).
//
// TODO(ui): the widget's place among the overlay's widgets (its frame,
// zoom control, north-up option and the background and mask textures it
// loads); until then the game render draws it once a frame with the world.

#include "core/math/vector3d.h"

struct nglTexture;

class IGO3DRadarWidget {
 public:
  // The UI root's member while a root exists, else a radar of its own.
  static IGO3DRadarWidget& instance();
  static IGO3DRadarWidget* root_member;

  IGO3DRadarWidget() = default;
  ~IGO3DRadarWidget();
  IGO3DRadarWidget(const IGO3DRadarWidget&) = delete;
  IGO3DRadarWidget& operator=(const IGO3DRadarWidget&) = delete;
  void Init() {}
  // TODO(ui): the radar's frame update and its fog markers.
  void Update(float dt);
  void UpdateFogMarkers() {}

  // Opens the radar scene under the current one and sets it up; the
  // buildings are added unless setup_only is set.
  void draw();

  float zoom = 1.0f;
  bool north_up = false;
  bool setup_only = false;
  // The widget's own focus, used while focus_set is on; else the radar
  // follows the game's camera.
  bool focus_set = false;
  vector3d focus{0.0f, 0.0f, 0.0f};
  nglTexture* background = nullptr;
  nglTexture* mask = nullptr;
};
